// The engine's own chat commands.
#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/server/server_util.h"
#include "engine/world/map.h"

namespace engine {

namespace {

ChatCommandResult fail(std::string m) { return {false, std::move(m)}; }
ChatCommandResult ok(std::string m) { return {true, std::move(m)}; }

// Privileges a holder of "basic_privs" may hand out.
PrivSet basic_privs(const Settings& settings) {
  // The setting is read on each check, and "interact, shout" stands in when it is not set.
  return parse_privs(settings.get_string("basic_privs", "interact, shout"));
}

// May `caller` grant or revoke every privilege of `privs`? Empty answer: yes; otherwise the
// refusal message.
std::string check_may_change(Server& server, const std::string& caller, const PrivSet& privs) {
  // Holding "privs" settles the matter before the names are looked at. Without it, every requested
  // privilege must be in the basic set and the caller must hold "basic_privs".
  if (server.privileges().has_priv(caller, "privs")) return "";
  PrivSet basic = basic_privs(server.settings());
  bool basic_holder = server.privileges().has_priv(caller, "basic_privs");
  // The first privilege that fails refuses the whole request. With the default basic set, a
  // "basic_privs" holder asking for "shout,kick" is turned down over "kick", and "shout" is not
  // granted either. The callers therefore run this before they change anything.
  for (const auto& p : privs)
    if (!basic_holder || !basic.count(p))
      return "Your privileges are insufficient. '" + p + "' requires the privilege 'privs'.";
  return "";
}

// "name priv1,priv2" or "name all": the grantee and the privileges named.
bool parse_grant_param(Server& server, const std::string& param, std::string& name,
                       PrivSet& privs, std::string& error) {
  // At most one split, so a list written with blanks, as in "bob fly, fast", stays together in
  // parts[1].
  auto parts = split(param, " ", false, 1);
  if (parts.size() != 2) {
    error = "Invalid parameters (see /help grant).";
    return false;
  }
  // `name` is filled in before the checks, so it may be set even when the answer is false. Callers
  // should use the outputs only after a true answer.
  name = parts[0];
  if (!server.privileges().auth_exists(name)) {
    error = "Player " + name + " does not exist.";
    return false;
  }
  std::string list = trim(parts[1]);
  if (list == "all") {
    // "all" expands to the registered privileges at this moment. It only adds to `privs`, so the
    // set has to come in empty, as both callers pass it.
    for (const auto& [p, d] : server.privileges().all()) privs.insert(p);
    return true;
  }
  privs = parse_privs(list);
  // One unknown name rejects the entire list, so a typing error never leads to a partial grant or
  // revoke.
  for (const auto& p : privs)
    if (!server.privileges().find(p)) {
      error = "Unknown privilege: " + p;
      return false;
    }
  // A list can parse to no names at all. Without this test the empty set would pass
  // check_may_change, whose loop would find nothing to refuse.
  if (privs.empty()) {
    error = "Invalid parameters (see /help grant).";
    return false;
  }
  return true;
}

// Turns a fraction of a day into "h:mm": 0.25 * 1440 = 360 minutes gives "6:00". The hour is not
// padded, the minutes are. The small addend keeps a product such as 454.9999999 from being floored
// to the minute before, and the modulo shows a full day (1.0) as "0:00".
std::string time_text(double fraction) {
  int minutes = int(std::floor(fraction * 1440.0 + 1e-6)) % 1440;
  std::string mm = std::to_string(minutes % 60);
  if (mm.size() < 2) mm = "0" + mm;
  return std::to_string(minutes / 60) + ":" + mm;
}

}  // namespace

// Fills chat_ with the handlers below. Each one captures `this` and reads the server's members
// when it runs, so the registered commands must not be called once the server is gone. Privileges
// passed to `add` are stored in the definition; rules that depend on the parameters, such as who
// may be teleported, are tested inside the handlers.
void Server::register_builtin_commands() {
  auto add = [this](const char* name, PrivSet privs, const char* params, const char* description,
                    std::function<ChatCommandResult(const std::string&, const std::string&)> fn) {
    ChatCommandDef def;
    def.privs = std::move(privs);
    def.params = params;
    def.description = description;
    def.func = std::move(fn);
    chat_.register_chatcommand(name, std::move(def));
  };

  add("help", {}, "[<command>]", "Get help for commands",
      [this](const std::string& name, const std::string& param) {
        if (param.empty()) {
          std::vector<std::string> usable;
          // check_player_privs answers with what the player lacks, so an empty answer means the
          // command is usable. Only the list is filtered this way: "/help <command>" also
          // describes commands the player may not run.
          for (const auto& [cmd, def] : chat_.all())
            if (privileges_->check_player_privs(name, def.privs).empty()) usable.push_back(cmd);
          return ok("Available commands: " + join(usable, " ") +
                    "\nUse '/help <command>' to get more information.");
        }
        const ChatCommandDef* def = chat_.find(param);
        if (!def) return fail("Command not available: " + param);
        // Empty parts of the definition are left out along with their punctuation. For "time",
        // which has no required privileges, the text is "/time [<0..23>:<0..59> | <0..24000>]:
        // Show or set time of day".
        std::string text = "/" + param;
        if (!def->params.empty()) text += " " + def->params;
        if (!def->description.empty()) text += ": " + def->description;
        if (!def->privs.empty()) text += " (" + privs_to_string(def->privs) + ")";
        return ok(text);
      });

  // The answer of privs, grant and revoke: the player's privileges as they stand.
  auto privileges_of = [this](const std::string& who) {
    return "Privileges of " + who + ": " + privs_to_string(privileges_->get_player_privs(who));
  };

  add("privs", {}, "[<name>]", "Show privileges of yourself or another player",
      [this, privileges_of](const std::string& name, const std::string& param) {
        // split_command_line drops the blanks before the parameter but keeps those after it, hence
        // the trim before the account lookup.
        std::string who = param.empty() ? name : trim(param);
        if (!privileges_->auth_exists(who)) return fail("Player " + who + " does not exist.");
        return ok(privileges_of(who));
      });

  // No privilege is listed here because the right to grant depends on which privileges are named;
  // check_may_change decides that once they are parsed.
  add("grant", {}, "<name> (<privilege> [, <privilege2> [<...>]] | all)",
      "Give privileges to player",
      [this, privileges_of](const std::string& name, const std::string& param) {
        std::string who, error;
        PrivSet privs;
        if (!parse_grant_param(*this, param, who, privs, error)) return fail(error);
        if (std::string refusal = check_may_change(*this, name, privs); !refusal.empty())
          return fail(refusal);
        std::vector<std::string> granted;
        // Only privileges for which grant_privilege answers true are collected. If there are none,
        // nothing is logged and nobody is notified, yet the command still succeeds and shows the
        // player's privileges.
        for (const auto& p : privs)
          if (grant_privilege(who, p, name)) granted.push_back(p);
        if (!granted.empty()) {
          log_.action(name + " granted (" + join(granted, ", ") + ") privileges to " + who);
          if (who != name)
            feedback_.chat_send_player(who, name + " granted you privileges: " + join(granted, ", "));
        }
        return ok(privileges_of(who));
      });

  add("revoke", {}, "<name> (<privilege> [, <privilege2> [<...>]] | all)",
      "Remove privileges from player",
      [this, privileges_of](const std::string& name, const std::string& param) {
        std::string who, error;
        PrivSet privs;
        if (!parse_grant_param(*this, param, who, privs, error)) return fail(error);
        // Taking away follows the same rule as giving: a "basic_privs" holder can revoke basic
        // privileges only.
        if (std::string refusal = check_may_change(*this, name, privs); !refusal.empty())
          return fail(refusal);
        std::vector<std::string> revoked;
        for (const auto& p : privs)
          if (revoke_privilege(who, p, name)) revoked.push_back(p);
        if (!revoked.empty()) {
          log_.action(name + " revoked (" + join(revoked, ", ") + ") privileges from " + who);
          if (who != name)
            feedback_.chat_send_player(who, name + " revoked privileges from you: " + join(revoked, ", "));
        }
        // Privileges given automatically (administrator, single player) stay.
        return ok(privileges_of(who));
      });

  // Shared by give and giveme, which differ only in whether `who` is the caller. Captured by value
  // for the same reason as privileges_of.
  auto give_to = [this](const std::string& giver, const std::string& who,
                        const std::string& itemstring) -> ChatCommandResult {
    GiveResult r = give_item(*this, who, itemstring);
    // Only an error fails the command. Items that did not fit are still a success, reported
    // through `leftover`.
    if (!r.error.empty()) return fail(r.error);
    log_.action(giver + " gives " + who + " " + r.given.to_string());
    std::string msg = "\"" + r.given.to_string() + "\" added to inventory.";
    if (!r.leftover.empty())
      msg = "\"" + r.given.to_string() + "\" added to inventory; \"" + r.leftover.to_string() +
            "\" did not fit.";
    if (giver != who) {
      feedback_.chat_send_player(who, giver + " gave you \"" + r.given.to_string() + "\".");
      // Both forms of `msg` contain " added to inventory", which is 19 characters long, so the
      // search always succeeds. Replacing just that piece keeps the ending: with a leftover the
      // giver reads "... given to bob; ... did not fit."
      return ok(msg.replace(msg.find(" added to inventory"), 19, " given to " + who));
    }
    return ok(msg);
  };

  add("give", {"give"}, "<name> <ItemString> [<count> [<wear>]]", "Give item to player",
      [give_to](const std::string& name, const std::string& param) {
        auto parts = split(param, " ", false, 1);
        if (parts.size() != 2) return fail("Name and ItemString required.");
        return give_to(name, parts[0], trim(parts[1]));
      });

  add("giveme", {"give"}, "<ItemString> [<count> [<wear>]]", "Give item to yourself",
      [give_to](const std::string& name, const std::string& param) {
        if (trim(param).empty()) return fail("ItemString required.");
        return give_to(name, name, trim(param));
      });

  add("teleport", {"teleport"}, "<X>,<Y>,<Z> | <to_name> | <name> <X>,<Y>,<Z> | <name> <to_name>",
      "Teleport to position or player (moving others needs 'server')",
      [this](const std::string& name, const std::string& param) {
        auto parts = split(trim(param), " ");
        std::string who = name;
        std::string target;
        if (parts.size() == 1) {
          target = parts[0];
        } else if (parts.size() == 2) {
          who = parts[0];
          target = parts[1];
        } else {
          return fail("Invalid parameters (see /help teleport).");
        }
        // Naming yourself in the two-part form needs no extra privilege, since only a different
        // name counts as moving others.
        if (who != name && !privileges_->has_priv(name, "server"))
          return fail("You don't have permission to teleport other players (missing privilege: server).");
        ObjectRef obj = get_player_by_name(who);
        if (!obj.valid()) return fail("Player " + who + " is not online.");
        Vec3 dest;
        // The target is tried as a position first and as a player name only if that fails.
        if (auto p = parse_pos(target, double(map_->options().map_limit))) {
          dest = *p;
        } else {
          ObjectRef to = get_player_by_name(target);
          if (!to.valid()) return fail("Cannot teleport to " + target + ": no such position or online player.");
          // Beside the other player, but never past the map's edge.
          const double limit = map_->options().map_limit;
          // One node along x keeps the two players from standing in the same spot. With a limit of
          // 100, a target at x = 99.5 gives 100 instead of 100.5.
          dest = to.get_pos() + Vec3(1, 0, 0);
          dest.x = std::min(dest.x, limit);
        }
        // Detaching comes first so that the new position is set on an object that no longer hangs
        // on a parent.
        obj.set_detach();
        obj.set_pos(dest);
        return ok("Teleported " + who + " to " + pos_to_string(dest, 1) + ".");
      });

  add("time", {}, "[<0..23>:<0..59> | <0..24000>]", "Show or set time of day",
      [this](const std::string& name, const std::string& param) {
        std::string p = trim(param);
        if (p.empty()) return ok("Current time is " + time_text(time_of_day_) + ".");
        // Reading the time is open to everyone, so "settime" is tested here and not in the
        // definition.
        if (!privileges_->has_priv(name, "settime"))
          return fail("You don't have permission to run this command (missing privileges: settime).");
        double fraction;
        // A colon selects clock time, otherwise the number counts 24000 units to the day. "6:30"
        // gives 390 / 1440, about 0.271, and "6000" gives 0.25, which is 6:00. "24:00" is refused
        // while 24000 is accepted.
        if (auto colon = p.find(':'); colon != std::string::npos) {
          auto h = parse_int(p.substr(0, colon));
          auto m = parse_int(p.substr(colon + 1));
          if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59)
            return fail("Invalid hour (must be between 0 and 23 inclusive) or minute (0 to 59).");
          fraction = double(*h * 60 + *m) / 1440.0;
        } else {
          auto t = parse_int(p);
          if (!t || *t < 0 || *t > 24000) return fail("Invalid time (must be between 0 and 24000).");
          fraction = double(*t) / 24000.0;
        }
        set_time_of_day(fraction);
        log_.action(name + " sets time to " + time_text(time_of_day_));
        return ok("Time of day changed to " + time_text(time_of_day_) + ".");
      });

  add("status", {}, "", "Show server status", [this](const std::string&, const std::string&) {
    return ok("# Server: uptime=" + format_number(std::round(scheduler_.now())) +
              "s, game_time=" + format_number(std::round(game_time_)) + "s, clients={" +
              join(player_names(), ", ") + "}");
  });

  add("msg", {"shout"}, "<name> <message>", "Send a direct message to a player",
      [this](const std::string& name, const std::string& param) {
        auto parts = split(param, " ", false, 1);
        if (parts.size() != 2 || trim(parts[1]).empty()) return fail("Invalid usage, see /help msg.");
        if (!is_connected(parts[0])) return fail("The player " + parts[0] + " is not online.");
        // Control characters are escaped for the log, so a message cannot add line breaks of its
        // own to it.
        log_.action("DM from " + name + " to " + parts[0] + ": " + escape_control_chars(parts[1]));
        feedback_.chat_send_player(parts[0], "DM from " + name + ": " + trim(parts[1]));
        return ok("Message sent.");
      });

  add("kick", {"kick"}, "<name> [<reason>]", "Kick a player",
      [this](const std::string& name, const std::string& param) {
        auto parts = split(param, " ", false, 1);
        if (parts.empty()) return fail("Invalid usage, see /help kick.");
        std::string who = parts[0];
        if (!is_connected(who)) return fail("Failed to kick player " + who + ": not online.");
        std::string reason = parts.size() > 1 ? trim(parts[1]) : "";
        // The event is queued before leave_player, while the player is still connected, so the
        // reason can reach them.
        push_event(who, PlayerEvent("kick").with("reason", reason));
        // The kicking player's own session may end here: answer through the result only.
        leave_player(who);
        log_.action(name + " kicks " + who + (reason.empty() ? "" : " (" + reason + ")"));
        return ok("Kicked " + who + ".");
      });

  add("spawnentity", {"give", "interact"}, "<EntityName> [<X>,<Y>,<Z>]",
      "Spawn entity at given (or your) position",
      [this](const std::string& name, const std::string& param) {
        auto parts = split(trim(param), " ", false, 1);
        if (parts.empty()) return fail("EntityName required.");
        // The name is checked before the position, so an unknown entity is reported even when the
        // coordinates are wrong too.
        if (!content_.find_entity(parts[0])) return fail("Cannot spawn an unknown entity.");
        Vec3 pos;
        if (parts.size() > 1) {
          auto p = parse_pos(parts[1], double(map_->options().map_limit));
          if (!p) return fail("Invalid parameters (see /help spawnentity).");
          pos = *p;
        } else {
          ObjectRef me = get_player_by_name(name);
          if (!me.valid()) return fail("Unable to spawn entity, player is nil.");
          // Without coordinates the entity appears one node above the caller's position, which
          // requires the caller to have a player object.
          pos = me.get_pos() + Vec3(0, 1, 0);
        }
        ObjectRef obj = objects_->add_entity(pos, parts[0]);
        if (!obj.valid()) return fail("Cannot spawn " + parts[0] + ".");
        log_.action(name + " spawns " + parts[0] + " at " + pos_to_string(pos, 1));
        return ok(parts[0] + " spawned.");
      });

  add("clearobjects", {"server"}, "", "Clear all objects in the loaded world",
      [this](const std::string& name, const std::string&) {
        int n = 0;
        for (ObjectRef obj : objects_->all_objects())
          if (!obj.is_player()) {
            obj.remove();
            ++n;
          }
        // Removal is completed once, after the loop has marked every object that is not a player.
        objects_->flush_removed();
        log_.action(name + " clears all objects");
        return ok("Cleared " + std::to_string(n) + " objects.");
      });

  add("shutdown", {"server"}, "[<message>]", "Shut down the server",
      [this](const std::string& name, const std::string& param) {
        log_.action(name + " shuts down the server");
        feedback_.chat_send_all("*** Server shutting down (operator request)." +
                                (trim(param).empty() ? std::string() : " " + trim(param)));
        request_shutdown();
        // The broadcast has already told everyone, the caller included, so the result carries no
        // text.
        return ok("");
      });
}

}  // namespace engine
