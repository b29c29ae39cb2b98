// The confirmation gate: operations counted at CONFIRMATION_COUNT nodes or more wait for the
// player's //y (or are dropped by //n). At most one action waits per player; it waits while
// the player is away too.

#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"

namespace blockwright_commands {

void BlockwrightCommands::safe_region(const std::string& name, int64_t count,
                                      std::function<void()> action) {
  if (count < CONFIRMATION_COUNT) {
    action();
    return;
  }
  // A newer large operation replaces the one waiting, without notice.
  pending_[name] = std::move(action);
  bw().player_notify(name, "WARNING: this operation could affect up to " + std::to_string(count) +
                               " nodes; type //y to continue or //n to cancel");
}

void BlockwrightCommands::reset_pending(const std::string& name) { pending_.erase(name); }

void BlockwrightCommands::register_confirmation() {
  engine::ChatCommandDef yes;
  yes.description = "Confirm a pending operation";
  yes.func = [this](const std::string& name, const std::string&) {
    auto it = pending_.find(name);
    if (it == pending_.end()) {
      bw().player_notify(name, "no operation pending");
    } else {
      // Dropped before it runs: the action may itself leave a new pending one.
      std::function<void()> action = std::move(it->second);
      pending_.erase(it);
      action();
    }
    return engine::ChatCommandResult{true, ""};
  };
  server().register_chatcommand("/y", std::move(yes));

  engine::ChatCommandDef no;
  no.description = "Abort a pending operation";
  no.func = [this](const std::string& name, const std::string&) {
    if (!pending_.erase(name)) bw().player_notify(name, "no operation pending");
    return engine::ChatCommandResult{true, ""};
  };
  server().register_chatcommand("/n", std::move(no));
}

}  // namespace blockwright_commands
