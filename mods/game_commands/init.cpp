// The entry: the "killme" command.

#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/game_commands/game_commands.h"

namespace game_commands {

engine::ChatCommandResult GameCommands::killme(const std::string& name) {
  engine::ObjectRef player = server().get_player_by_name(name);
  if (!player.valid()) return {false, S("You need to be online to be killed!")};

  if (server().settings().get_bool("enable_damage", true)) {
    // The death and the respawn then run as for any death.
    player.set_hp(0);
    return {true, ""};
  }

  // Without damage the player goes where a respawn would put it: the respawn hooks first
  // (bed respawn, the spawn search), then a configured static spawn point.
  if (server().run_hooks_until_true(server().hooks().respawnplayer, "a respawn hook", player))
    return {true, ""};
  if (std::optional<std::string> text = server().settings().get("static_spawnpoint")) {
    if (engine::parse_pos(*text)) {
      player.set_pos(server().spawn_position());
      return {true, ""};
    }
  }
  return {false, S("No static_spawnpoint defined")};
}

void GameCommands::load() {
  engine::ChatCommandDef def;
  def.description = S("Kill yourself to respawn");
  def.func = [this](const std::string& name, const std::string&) { return killme(name); };
  server().register_chatcommand("killme", std::move(def));
}

}  // namespace game_commands
