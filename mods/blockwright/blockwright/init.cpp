// The core's entry: the version, the message channel and the placeholder node. The library
// operations live in the units common, manipulations, primitives, visualization,
// serialization, compatibility and cuboid; they need no load-time set-up of their own.

#include "engine/core/settings.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"

namespace blockwright {

void Blockwright::load() {
  version_string = "1.3";
  player_notify = [this](const std::string& name, const std::string& message) {
    server().feedback().chat_send_player(name, "Blockwright -!- " + message);
  };
  register_placeholder();
  // The self-check run is a mode of its own for a dedicated world, never ordinary start-up.
  if (server().settings().get_bool("blockwright_self_check", false)) {
    load_self_check();
    server().after(0, [this] { run_tests(); });
  }
}

}  // namespace blockwright
