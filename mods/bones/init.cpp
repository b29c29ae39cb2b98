// The entry: the sharing times, the bones form, the node and the death hook.

#include "engine/server/server.h"
#include "mods/bones/bones.h"
#include "mods/default/default.h"

namespace bones {

void Bones::load() {
  const engine::Settings& settings = server().settings();
  // Seconds, held to a range the node timer's whole-second texts can carry.
  constexpr double kLongest = 1e9;
  share_time_ = settings.get_number({"share_bones_time", 1200, 0, kLongest});
  share_time_early_ = settings.get_number({"share_bones_time_early", share_time_ / 4, 0, kLongest});

  // The node's first 24 slots over the player's inventory.
  formspec_ = "size[8,9]"
              "list[current_name;main;0,0.3;8,3;]"
              "list[current_player;main;0,4.85;8,1;]"
              "list[current_player;main;0,6.08;8,3;8]"
              "listring[current_name;main]"
              "listring[current_player;main]" +
              default_::Default::get_hotbar_bg(0, 4.85);

  register_node();
  server().hooks().dieplayer.add(
      [this](engine::ObjectRef player, const engine::DeathReason&) { on_death(player); }, "bones");
}

}  // namespace bones
