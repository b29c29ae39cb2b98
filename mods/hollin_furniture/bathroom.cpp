// The `bathroom` unit: the plain fixtures (faucet, paper dispenser, sink, shower base and
// head, tile), the toilet, whose lid a punch opens and closes, and the mirror cabinet, which a
// punch opens and closes together with the cabinets stacked directly on and under it and
// which stores items while open.
//
// Closing replaces the open cabinet by the closed one, which has no storage: an open cabinet
// that holds items stays open (the run switch also ends its run there), so nothing stored is
// ever lost, and since a punch starts every dig, such a cabinet is neither closed nor dug.

#include "engine/server/server.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using engine::Aabb;
using engine::Node;
using engine::NodeDef;
using engine::Pos;

// The six faces of a stem: stem + "top.png", ... + "front.png".
std::vector<engine::TileDef> stem_faces(const std::string& stem) {
  std::vector<engine::TileDef> out;
  for (const char* face : {"top", "bottom", "right", "left", "back", "front"})
    out.emplace_back(stem + face + ".png");
  return out;
}

struct Fixture {
  const char* own;
  const char* description;
  std::vector<engine::TileDef> faces;
  std::vector<Aabb> boxes;
};

std::vector<Fixture> fixtures() {
  const std::string tray = "hf_showbas_top.png";
  const std::string rim = "hf_showbas_sides.png";
  return {
      {"bath_faucet", "Bathroom Faucet", stem_faces("hf_knob_"),
       {// the spout and two knobs on the back face, low in the cell
        {-0.0625, -0.3125, 0.125, 0.0625, -0.25, 0.5},
        {-0.0625, -0.375, 0.125, 0.0625, -0.3125, 0.1875},
        {-0.3125, -0.3125, 0.375, -0.1875, -0.1875, 0.5},
        {0.1875, -0.3125, 0.375, 0.3125, -0.1875, 0.5}}},
      {"toilet_paper_roll_dispenser", "Toilet Paper Roll Dispenser", stem_faces("hf_tp_"),
       {// the holder on the back face at mid height and the roll on it
        {-0.25, -0.0625, 0.4375, 0.25, 0.0625, 0.5},
        {-0.1875, -0.1875, 0.125, 0.1875, 0.1875, 0.4375}}},
      {"br_sink", "Sink (Bathroom)", stem_faces("hf_hw_"),
       {// the basin over the top quarter, reaching the back face, on a narrow pedestal
        {-0.375, 0.25, -0.1875, 0.375, 0.5, 0.5},
        {-0.125, -0.5, 0.0625, 0.125, 0.25, 0.3125}}},
      {"shower_base", "Shower Base", {tray, tray, rim, rim, rim, rim},
       {// the tray, a rim on each edge and the drain
        {-0.5, -0.5, -0.5, 0.5, -0.4375, 0.5},
        {-0.5, -0.4375, -0.5, 0.5, -0.375, -0.4375},
        {-0.5, -0.4375, 0.4375, 0.5, -0.375, 0.5},
        {-0.5, -0.4375, -0.4375, -0.4375, -0.375, 0.4375},
        {0.4375, -0.4375, -0.4375, 0.5, -0.375, 0.4375},
        {-0.0625, -0.4375, -0.0625, 0.0625, -0.4375 + 1.0 / 64, 0.0625}}},
      {"shower_top", "Shower Head", stem_faces("hf_shk_"),
       {// the plate on the back face, the arm at its top with the head, two handles
        {-0.1875, -0.125, 0.4375, 0.1875, 0.5, 0.5},
        {-0.0625, 0.375, 0.0625, 0.0625, 0.4375, 0.4375},
        {-0.1875, 0.3125, -0.125, 0.1875, 0.375, 0.25},
        {-0.3125, -0.0625, 0.375, -0.1875, 0.0625, 0.4375},
        {0.1875, -0.0625, 0.375, 0.3125, 0.0625, 0.4375}}},
  };
}

}  // namespace

void HollinFurniture::load_bathroom() {
  const engine::Groups plain{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
  for (const Fixture& f : fixtures())
    register_furniture_node(f.own, box_node(f.description, f.faces, f.boxes, plain));

  {
    NodeDef tile;
    tile.description = "Bathroom Tile";
    tile.tiles = {"hf_bathroom_tile.png"};
    tile.groups = {{"cracky", 2}, {"oddly_breakable_by_hand", 5}, {"furniture", 1}};
    register_furniture_node("br_tile", std::move(tile));
  }

  // The toilet: a seat (no digging check) whose punch opens or closes the lid.
  {
    const std::vector<Aabb> shape{{-0.3125, -0.5, -0.4375, 0.3125, 0, 0.5},
                                  {-0.3125, 0, 0.1875, 0.3125, 0.5, 0.5}};
    const std::string closed = node_name("toilet_close");
    const std::string open = node_name("toilet_open");
    for (bool is_open : {false, true}) {
      NodeDef def = mesh_node("Toilet", is_open ? "FM_toilet_open.obj" : "FM_toilet_close.obj",
                              {"default_coral_skeleton.png", "default_wood.png"},
                              {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}});
      def.selection_box = engine::NodeBox::of_fixed(shape);
      def.collision_box = engine::NodeBox::of_fixed(shape);
      if (is_open) make_sibling(def, closed);
      install_seat(def, false);
      def.on_punch = [this, other = is_open ? closed : open](Pos pos, const Node& node,
                                                             engine::ObjectRef,
                                                             const engine::PointedThing&) {
        switch_state(pos, node, other);
      };
      register_furniture_node(is_open ? "toilet_open" : "toilet_close", std::move(def));
    }
  }

  // The mirror cabinet: closed (no storage) and open (16 slots, nine of them shown).
  {
    const std::string closed = node_name("mirror_closed");
    const std::string open = node_name("mirror");
    const engine::Groups groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
    const Aabb body{-0.5, -0.375, 0.25, 0.5, 0.5, 0.5};

    NodeDef shut = box_node(
        "Mirror",
        {"hf_mirror_top.png", "hf_mirror_bottom.png", "hf_mirror_right.png", "hf_mirror_left.png",
         "default_wood.png", "hf_mirror_front.png"},
        {body,
         {-0.4375, -0.3125, 0.1875, -0.03125, 0.4375, 0.25},
         {0.03125, -0.3125, 0.1875, 0.4375, 0.4375, 0.25}},
        groups);
    shut.on_punch = [this, closed, open](Pos pos, const Node& node, engine::ObjectRef,
                                         const engine::PointedThing&) {
      switch_state(pos, node, open);
      if (window_operate) window_operate(pos, closed, open);
    };
    register_furniture_node("mirror_closed", std::move(shut));

    NodeDef opened = box_node(
        "Mirror (Open)",
        {"hf_mirror_open_top.png", "hf_mirror_open_bottom.png", "hf_mirror_open_right.png",
         "hf_mirror_open_left.png", "hf_mirror_front.png", "hf_mirror_open_front.png"},
        {body,
         {-0.5, -0.3125, -0.25, -0.4375, 0.4375, 0.25},
         {0.4375, -0.3125, -0.25, 0.5, 0.4375, 0.25}},
        groups);
    make_sibling(opened, closed);
    install_storage(opened, {16, "size [9,10]", "bgcolor[#080808BB;true]",
                             "list[current_name;storage;3,2.5;3,3;]",
                             "list[current_player;main;0.5,6.5;8,3;]"});
    opened.on_punch = [this, closed, open](Pos pos, const Node& node, engine::ObjectRef,
                                           const engine::PointedThing&) {
      if (holds_items(pos)) return;  // closing would drop the stored items
      switch_state(pos, node, closed);
      if (window_operate) window_operate(pos, open, closed);
    };
    register_furniture_node("mirror", std::move(opened));
  }
}

}  // namespace hollin_furniture
