// Fence gates: a closed and an open node swapped in place by anyone's right-click; both
// join fence lines at their left and right sides.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/doors/doors.h"

namespace doors {

// Builds a fence gate as two nodes that each store the other's name, so a right-click just looks
// up the clicked node's partner, swaps to it and plays the stored sound. Both nodes are copied
// from one shared base and differ in mesh, collision box, partner and creative listing. The state
// lives in the node name alone; no metadata is read or written. The tall-fence height is read
// while registering, so it has to be set beforehand. The package's own gates take the same route
// as those of other callers and additionally become fuel.
void Doors::register_fencegate(const std::string& name, FenceGateDef def) {
  engine::Server& s = server();
  const std::string name_closed = name + "_closed";
  const std::string name_opened = name + "_open";

  engine::TileDef tile = def.texture;
  if (!tile.backface_culling) tile.backface_culling = true;

  // The copy keeps only the node part of the record; `texture` and `material` are not in it and
  // are read from `def` itself.
  engine::NodeDef base = def;  // the node fields of the caller's record
  base.drawtype = "mesh";
  base.tiles = {tile};
  base.paramtype = "light";
  base.paramtype2 = "facedir";
  base.sunlight_propagates = true;
  base.is_ground_content = false;
  // Both nodes drop the closed gate, so digging an open one returns the item that the recipe
  // makes.
  base.drop = engine::NodeDrop::of_text(name_closed);
  base.connect_sides = {"left", "right"};
  base.groups["fence"] = 1;
  if (base.sounds == engine::NodeSounds{})
    base.sounds = default_::Default::node_sound_wood_defaults();
  base.selection_box =
      engine::NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -1.0 / 4, 0.5, 0.5, 1.0 / 4)});
  // No owner, protection or privilege: anyone opens and closes any gate.
  base.on_rightclick = [this](engine::Pos pos, const engine::Node& node, engine::ObjectRef,
                              engine::ItemStack itemstack, const engine::PointedThing&) {
    const engine::NodeDef* d = server().content().find_node(node.name);
    const GateField* gate = d ? d->ext.get<GateField>() : nullptr;
    // A node without the gate field is left alone and the stack goes back unchanged.
    if (!gate) return itemstack;
    // Both param values carry over, so the gate keeps its facing.
    server().map().swap_node(pos, engine::Node(gate->gate, node.param1, node.param2));
    play(gate->gate_sound, 0.15, pos, 8);
    return itemstack;
  };

  // With the extra at its default of 0 the boxes end at the top of the cell, 0.5; a larger value
  // raises the closed gate and the open gate's post, but not the swung leaf.
  const double top = 0.5 + fence_extra_;
  engine::NodeDef closed = base;
  closed.mesh = "doors_fencegate_closed.obj";
  // The sound belongs to the change that is about to happen: the closed node holds the opening
  // sound, the open node the closing one.
  closed.ext.set(GateField{name_opened, "doors_fencegate_open"});
  closed.collision_box =
      engine::NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -1.0 / 8, 0.5, top, 1.0 / 8)});

  engine::NodeDef opened = base;
  opened.mesh = "doors_fencegate_open.obj";
  opened.ext.set(GateField{name_closed, "doors_fencegate_close"});
  // The first box is the post at the left edge, the second the leaf swung back along it from z
  // -0.5 to 0. Both end at x -3/8, which leaves a passage 7/8 wide.
  opened.collision_box = engine::NodeBox::of_fixed(
      {engine::Aabb(-0.5, -0.5, -1.0 / 8, -3.0 / 8, top, 1.0 / 8),
       engine::Aabb(-0.5, -3.0 / 8, -0.5, -3.0 / 8, 3.0 / 8, 0)});
  opened.groups["not_in_creative_inventory"] = 1;

  s.content().register_node(":" + name_closed, std::move(closed));
  s.content().register_node(":" + name_opened, std::move(opened));

  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shaped;
  recipe.output = name_closed;
  // Four sticks and two pieces of the material make one gate.
  recipe.recipe = {{"group:stick", def.material, "group:stick"},
                   {"group:stick", def.material, "group:stick"}};
  s.content().crafts().register_craft(std::move(recipe));
}

void Doors::register_package_gates() {
  const engine::Translator& S = get_translator;
  struct Gate {
    const char* name;
    const char* description;
    const char* texture;
    const char* material;
    int choppy, flammable;
    double burntime;
  };
  constexpr Gate gates[] = {
      {"doors:gate_wood", "Apple Wood Fence Gate", "default_wood.png", "default:wood", 2, 2, 7},
      {"doors:gate_acacia_wood", "Acacia Wood Fence Gate", "default_acacia_wood.png",
       "default:acacia_wood", 2, 2, 8},
      {"doors:gate_junglewood", "Jungle Wood Fence Gate", "default_junglewood.png",
       "default:junglewood", 2, 2, 9},
      {"doors:gate_pine_wood", "Pine Wood Fence Gate", "default_pine_wood.png",
       "default:pine_wood", 3, 3, 6},
      {"doors:gate_aspen_wood", "Aspen Wood Fence Gate", "default_aspen_wood.png",
       "default:aspen_wood", 3, 3, 5},
  };
  engine::CraftRegistry& crafts = server().content().crafts();
  for (const Gate& g : gates) {
    FenceGateDef d;
    d.description = S(g.description);
    d.texture = engine::TileDef(g.texture);
    d.material = g.material;
    d.groups = {{"choppy", g.choppy}, {"oddly_breakable_by_hand", 2}, {"flammable", g.flammable}};
    register_fencegate(g.name, std::move(d));

    engine::CraftRecipe fuel;
    fuel.type = engine::CraftRecipe::Type::Fuel;
    // Only the closed node burns, which suffices because the open one drops as closed.
    fuel.items = {std::string(g.name) + "_closed"};
    fuel.burntime = g.burntime;
    crafts.register_craft(std::move(fuel));
  }
}

}  // namespace doors
