// The entry: the privilege, the older homes file, and the two chat commands.

#include "engine/server/server.h"
#include "mods/sethome/sethome.h"

namespace sethome {

// Connects the package to the server: it registers the privilege, loads the table of older homes,
// then adds two commands whose handlers only turn the results of go and set into chat replies. The
// handlers capture this, so the package must outlive them.
void Sethome::load() {
  engine::PrivilegeDef priv;
  priv.description = S("Can use /sethome and /home");
  priv.give_to_singleplayer = false;
  priv.give_to_admin = false;
  server().register_privilege("home", std::move(priv));

  // A storage error is logged inside this call and not passed on, so the commands below are
  // registered either way.
  read_legacy_homes();

  engine::ChatCommandDef home;
  home.privs = {"home"};
  home.description = S("Teleport you to your home point");
  home.func = [this](const std::string& name, const std::string&) {
    if (go(name)) return engine::ChatCommandResult{true, S("Teleported to home!")};
    return engine::ChatCommandResult{false, S("Set a home using /sethome")};
  };
  server().register_chatcommand("home", std::move(home));

  engine::ChatCommandDef sethome;
  sethome.privs = {"home"};
  sethome.description = S("Set your home point");
  sethome.func = [this](const std::string& name, const std::string&) {
    engine::ObjectRef player = server().get_player_by_name(name);
    std::optional<engine::Vec3> pos;
    // For an absent player pos stays empty and set returns false.
    if (player.valid()) pos = player.get_pos();
    if (set(name, pos)) return engine::ChatCommandResult{true, S("Home set!")};
    return engine::ChatCommandResult{false, S("Player not found!")};
  };
  server().register_chatcommand("sethome", std::move(sethome));
}

}  // namespace sethome
