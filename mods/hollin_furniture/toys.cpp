// The `toys` unit: the loose cartridge and the handheld game lying flat. Decoration only;
// they have no recipes.

#include "engine/server/server.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_toys() {
  // Standing on the floor: half the node wide, a fifth deep, 0.31 high.
  register_furniture_node(
      "cartridge",
      box_node("cartridge",
               {"hf_cartridge.png", "hf_cartridge_bottom.png", "hf_cartridge.png",
                "hf_cartridge.png", "hf_cartridge_back.png", "hf_cartridge_front.png"},
               {{-0.25, -0.5, -0.1, 0.25, -0.19, 0.1}},
               {{"snappy", 1}, {"bendy", 2}, {"cracky", 1}}));

  // A flat slab on the floor; each face shows the device over silver sandstone.
  const std::string ground = "default_silver_sandstone.png^";
  register_furniture_node(
      "boy_game",
      box_node("BoyGame",
               {ground + "hf_boygame.png", ground + "(hf_boygame_back.png^[transformR180)",
                ground + "hf_boygame_right.png", ground + "hf_boygame_left.png",
                ground + "hf_boygame_top.png", ground + "hf_boygame_front.png"},
               {{-0.3125, -0.5, -0.4375, 0.3125, -0.3125, 0.4375}},
               {{"choppy", 1}, {"oddly_breakable_by_hand", 1}}));
}

}  // namespace hollin_furniture
