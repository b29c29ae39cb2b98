// The `living_room` unit: the fireplace, the coffee and end tables, the entertainment units,
// the video recorder, and the bouncy chairs and footstools of the fifteen colours.

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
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

// ---- fireplace, coffee and end tables, entertainment units, video recorder ----

namespace {

// Four legs `size` square in the corners of the cell, from `bottom` to `top`.
void add_corner_legs(std::vector<Aabb>& boxes, double size, double bottom, double top) {
  for (double x : {-0.5, 0.5 - size})
    for (double z : {-0.5, 0.5 - size}) boxes.push_back({x, bottom, z, x + size, top, z + size});
}

}  // namespace

void HollinFurniture::register_fireplace() {
  const std::string cold = node_name("fireplace");
  // Digging waits until the fuel slot is empty; the item already burning has left it.
  auto fuel_slot_empty = [this](engine::Pos pos, engine::ObjectRef) {
    const engine::NodeMeta* meta = server().map().find_meta(pos);
    return !meta || meta->inventory().is_empty("fuel");
  };

  engine::NodeDef off =
      mesh_node("Fireplace", "FM_fireplace_off.obj", {"default_brick.png", "xpanes_bar.png"},
                {{"cracky", 2}, {"oddly_breakable_by_hand", 6}, {"furniture", 1}});
  // Only the unlit fireplace is ever constructed: the burning one replaces it by a swap.
  off.on_construct = [this](engine::Pos pos) {
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    meta.inventory().set_size("fuel", 1);
    meta.inventory().set_size("main", 24);
    meta.set_string("formspec", fireplace_formspec);
    meta.set_string("infotext", "Fireplace");
  };
  off.can_dig = fuel_slot_empty;
  // An explosion would write air over the hearth and take the waiting fuel with it: the fuel
  // comes out with the node's own drop instead (the unlit fireplace, for either node).
  auto blast = [this](engine::Pos pos, double) {
    std::vector<engine::ItemStack> drops;
    const engine::Node node = server().map().get_node(pos);
    server().package<default_::Default>().get_inventory_drops(pos, "fuel", drops);
    if (server().core().get_node_drops)
      for (const engine::ItemStack& item : server().core().get_node_drops(node, ""))
        drops.push_back(item);
    server().map().remove_node(pos);
    return drops;
  };
  off.on_blast = blast;
  register_furniture_node("fireplace", std::move(off));

  engine::TileDef flames("fire_basic_flame_animated.png");
  flames.animation = "vertical_frames:16:16:1";
  engine::NodeDef on = mesh_node(
      "Fireplace", "FM_fireplace_on.obj",
      {"default_brick.png", "xpanes_bar.png", "default_tree.png", flames},
      {{"cracky", 2}, {"oddly_breakable_by_hand", 3}, {"furniture", 1}});
  on.light_source = 14;
  make_sibling(on, cold);
  on.can_dig = fuel_slot_empty;
  on.on_blast = blast;
  register_furniture_node("fireplace_on", std::move(on));
}

void HollinFurniture::register_living_pieces() {
  // Coffee table: a top at knee height over a shelf; end table: taller, the top at the node's
  // top. Clicking a coffee table with a coffee table of its wood turns it into an end table.
  std::vector<Aabb> coffee{{-0.5, 0, -0.5, 0.5, 0.1, 0.5}, {-0.5, -0.4, -0.5, 0.5, -0.3, 0.5}};
  add_corner_legs(coffee, 0.1, -0.5, 0);
  std::vector<Aabb> end{{-0.5, 0.4, -0.5, 0.5, 0.5, 0.5}, {-0.5, -0.3, -0.5, 0.5, -0.2, 0.5}};
  add_corner_legs(end, 0.1, -0.5, 0.5);
  const engine::Groups table_groups{
      {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}, {"flammable", 1}};
  for (const WoodRow& row : woods) {
    const std::string coffee_item = node_name("c_" + row.key);
    const std::string end_table = node_name("end_table_" + row.key);
    engine::NodeDef c = box_node(row.words + " Coffee Table", {row.image}, coffee, table_groups);
    c.on_rightclick = [this, coffee_item, end_table](engine::Pos pos, const engine::Node& node,
                                                     engine::ObjectRef, engine::ItemStack itemstack,
                                                     const engine::PointedThing&) {
      // The clicker's own stack decides; it is not used up.
      if (itemstack.name() == coffee_item)
        server().map().set_node(pos, engine::Node(end_table, node.param1, node.param2));
      return itemstack;
    };
    register_furniture_node("c_" + row.key, std::move(c));
    register_furniture_node("end_table_" + row.key,
                            box_node(row.words + " End Table", {row.image}, end, table_groups));
  }

  // Entertainment unit: an open shelf unit (side walls, top, a shelf through the middle and a
  // back wall) holding nine stacks.
  const std::vector<Aabb> unit{{-0.5, -0.5, -0.5, -0.4375, 0.5, 0.5},
                               {0.4375, -0.5, -0.5, 0.5, 0.5, 0.5},
                               {-0.4375, 0.4375, -0.5, 0.4375, 0.5, 0.5},
                               {-0.4375, -0.05, -0.5, 0.4375, 0.05, 0.5},
                               {-0.4375, -0.5, 0.4375, 0.4375, 0.4375, 0.5}};
  const StorageSpec unit_storage{9, "size [9,10]", "bgcolor[#080808BB;true]",
                                 "list[current_name;storage;3,1.5;3,3;]",
                                 "list[current_player;main;0.5,6.5;8,3;]"};
  for (const WoodRow& row : five_woods) {
    engine::NodeDef def = box_node(
        row.words + " Entertainment Unit", {row.image}, unit,
        {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}});
    install_storage(def, unit_storage);
    register_furniture_node("e_u_" + row.key, std::move(def));
  }

  // Video recorder: a flat box on a foot plate that a right-click switches on and off.
  const std::vector<Aabb> vcr{{-0.375, -0.5, -0.25, 0.375, -0.4375, 0.25},
                              {-0.4375, -0.4375, -0.3125, 0.4375, -0.25, 0.3125}};
  auto vcr_tiles = [](const char* front) {
    const std::string coal = "default_coal_block.png";
    return std::vector<engine::TileDef>{coal, coal, coal, coal, coal, coal + "^" + front};
  };
  const engine::Groups vcr_groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}};
  engine::NodeDef vcr_off = box_node("VCR", vcr_tiles("hf_vcr_off.png"), vcr, vcr_groups);
  install_state_switch(vcr_off, node_name("vcr_on"));
  register_furniture_node("vcr_off", std::move(vcr_off));
  engine::NodeDef vcr_on = box_node("VCR", vcr_tiles("hf_vcr_on.png"), vcr, vcr_groups);
  make_sibling(vcr_on, node_name("vcr_off"));
  install_state_switch(vcr_on, node_name("vcr_off"));
  register_furniture_node("vcr_on", std::move(vcr_on));
}

void HollinFurniture::load_living_room() {
  register_fireplace();
  register_living_pieces();
  register_soft_seats();
}

}  // namespace hollin_furniture
