// The `living_room` unit: the bouncy chairs and footstools of the fifteen colours. The
// fireplace, the coffee and end tables, the entertainment units and the video recorder
// belong here too and are not built yet.

#include "engine/server/server.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using engine::Aabb;

// Four small feet from the floor to -0.4.
void add_feet(std::vector<Aabb>& boxes) {
  for (double x : {-0.45, 0.35})
    for (double z : {-0.45, 0.35}) boxes.push_back({x, -0.5, z, x + 0.1, -0.4, z + 0.1});
}

}  // namespace

void HollinFurniture::register_soft_seats() {
  // Bouncy chair: a cushion block up to the seat surface at 0.1, two arm rests and a back.
  std::vector<Aabb> chair;
  add_feet(chair);
  chair.push_back({-0.45, -0.4, -0.45, 0.45, 0.1, 0.45});
  chair.push_back({-0.5, 0.1, -0.5, -0.3, 0.3, 0});
  chair.push_back({0.3, 0.1, -0.5, 0.5, 0.3, 0});
  chair.push_back({-0.45, 0.1, 0, 0.45, 0.5, 0.45});
  // Footstool: a low cushion block.
  std::vector<Aabb> stool;
  add_feet(stool);
  stool.push_back({-0.45, -0.4, -0.45, 0.45, -0.1, 0.45});

  for (const ColourRow& row : colours) {
    const std::string w = row.wool_image();
    engine::NodeDef c = box_node(
        row.name + " Chair",
        {w, w + "^([combine:16x16:0,0=hf_cb.png^[mask:hf_mask.png)",
         w + "^([combine:16x16:0,0=hf_cf.png^[mask:hf_mask.png)",
         w + "^([combine:16x16:0,0=hf_cf.png^[mask:hf_mask.png)",
         w + "^([combine:16x16:0,0=hf_cf.png^[mask:hf_mask.png)",
         w + "^([combine:16x16:0,0=hf_cf.png^[mask:hf_mask.png)"},
        chair,
        {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1},
         {"fall_damage_add_percent", -80}, {"bouncy", 80}});
    install_seat(c);
    install_dye_recolouring(c, node_name("chair2_"));
    register_furniture_node("chair2_" + row.key, std::move(c));

    engine::NodeDef f = box_node(
        row.name + " Footstool",
        {w, w + "^hf_cb.png", w + "^hf_cf.png", w + "^hf_cf.png", w + "^hf_cf.png",
         w + "^hf_cf.png"},
        stool, {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}},
        false);
    install_dye_recolouring(f, node_name("fs_"));
    register_furniture_node("fs_" + row.key, std::move(f));
  }
}

void HollinFurniture::load_living_room() {
  register_soft_seats();
  // Not built yet: the fireplace, the coffee and end tables, the entertainment units and the
  // video recorder.
}

}  // namespace hollin_furniture
