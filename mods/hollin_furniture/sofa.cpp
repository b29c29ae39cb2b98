// The `sofa` unit: sofas in the fifteen colours, each in five shapes (single, left end,
// middle, right end, corner). Only the single sofa is an item; the hammer turns a sofa
// through the other shapes, which drop the single sofa of their colour.

#include "engine/server/server.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

using engine::Aabb;

// The seat is the top of the base (y 0), where a seated player's middle is.
const Aabb kBase{-0.5, -0.5, -0.5, 0.5, 0, 0.5};
const Aabb kBack{-0.5, 0, 0.2, 0.5, 0.5, 0.5};
// Arm rests reach 0.15 beyond the cell's side.
const Aabb kArmNegX{-0.65, -0.15, -0.45, -0.45, 0.3, 0.25};
const Aabb kArmPosX{0.45, -0.15, -0.45, 0.65, 0.3, 0.25};
// The corner's side block (selection only).
const Aabb kCornerSide{0.2, 0, -0.5, 0.5, 0.5, 0.2};

struct SofaShape {
  const char* prefix;  // own-name prefix
  const char* mesh;
  std::vector<Aabb> selection;
  std::vector<Aabb> collision;
  bool sibling;        // dropping the single sofa, hidden from the creative inventory
  bool furniture_tag;
};

std::vector<SofaShape> sofa_shapes() {
  return {
      {"sofa_", "FM_sofa.obj", {kBase, kBack, kArmNegX, kArmPosX}, {kBase, kBack, kArmNegX, kArmPosX}, false, true},
      {"sofa_l_", "FM_sofa_l.obj", {kBase, kBack, kArmPosX}, {kBase, kBack, kArmPosX}, true, false},
      {"sofa_m_", "FM_sofa_m.obj", {kBase, kBack}, {kBase, kBack}, true, false},
      {"sofa_r_", "FM_sofa_r.obj", {kBase, kBack, kArmNegX}, {kBase, kBack, kArmNegX}, true, false},
      {"sofa_c_", "FM_sofa_c.obj", {kBase, kBack, kCornerSide}, {kBase, kBack}, true, true},
  };
}

}  // namespace

void HollinFurniture::load_sofa() {
  for (const SofaShape& shape : sofa_shapes()) {
    for (const ColourRow& row : colours) {
      engine::Groups groups{{"cracky", 3},   {"oddly_breakable_by_hand", 2},
                            {"flammable", 1}, {"fall_damage_add_percent", -80},
                            {"bouncy", 80}};
      if (shape.furniture_tag) groups["furniture"] = 1;
      engine::NodeDef def =
          mesh_node(row.name + " Sofa", shape.mesh, {row.wool_image()}, std::move(groups));
      def.selection_box = engine::NodeBox::of_fixed(shape.selection);
      def.collision_box = engine::NodeBox::of_fixed(shape.collision);
      if (shape.sibling) make_sibling(def, node_name("sofa_" + row.key));
      install_seat(def);
      install_dye_recolouring(def, node_name(shape.prefix));
      register_furniture_node(shape.prefix + row.key, std::move(def));
    }
  }
}

}  // namespace hollin_furniture
