// Torches: one item placing a floor, wall or ceiling sibling by the face it is placed on.
// Every sibling gives back the one item and goes out when a liquid flows into it.

#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/server/feedback.h"
#include "engine/server/package_helpers.h"
#include "engine/server/placement.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/craft_recipes.h"
#include "mods/default/default.h"

namespace default_ {

namespace {

// Builds one shared torch definition, copies it into floor, wall and ceiling nodes, and registers
// all three. A player holds just the floor item: its place handler picks the sibling from the
// pointed face, places it under that name and hands the rest of the stack back as the floor item.
// The load-time callback uses the same choice to convert stored nodes, so torch_for is the one
// place that ties a direction to a sibling.
constexpr const char* FLOOR = "default:torch";
constexpr const char* WALL = "default:torch_wall";
constexpr const char* CEILING = "default:torch_ceiling";

// The sibling for a wall-mounted value: 0 hangs from a ceiling, 1 stands on a floor.
const char* torch_for(int wallmounted) {
  if (wallmounted == 0) return CEILING;
  if (wallmounted == 1) return FLOOR;
  return WALL;
}

}  // namespace

void Default::load_torch() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;

  // Everything the siblings share has to be set on base before the three copies below are made; a
  // later change to base reaches none of them.
  engine::NodeDef base;
  base.drawtype = "mesh";
  engine::TileDef flame("default_torch_on_floor_animated.png");
  flame.animation = "vertical_frames:16:16:3.3";
  base.tiles = {flame};
  base.use_texture_alpha = "clip";
  base.paramtype = "light";
  base.paramtype2 = "wallmounted";
  base.sunlight_propagates = true;
  base.walkable = false;
  base.liquids_pointable = false;
  base.light_source = 12;
  base.groups = {{"choppy", 2},    {"dig_immediate", 3}, {"flammable", 1},
                 {"attached_node", 1}, {"torch", 1}};
  // A dug wall or ceiling torch yields the floor item too, so the sibling names stay out of
  // inventories.
  base.drop = engine::NodeDrop::of_text(FLOOR);
  base.sounds = node_sound_wood_defaults();
  base.floodable = true;
  base.on_flood = [this](engine::Pos pos, const engine::Node&, const engine::Node& newnode) {
    engine::Server& s = server();
    s.core().add_item(engine::Vec3(pos), engine::ItemStack(FLOOR));
    // Water puts it out with a hiss; lava just swallows it.
    if (s.content().get_item_group(newnode.name, "igniter") <= 0) {
      engine::SoundParams p;
      p.pos = engine::Vec3(pos);
      p.gain = 0.07;
      p.max_hear_distance = 16;
      s.feedback().sound_play({"default_cool_lava"}, p, true);
    }
    // False lets the liquid take the node's place. The torch item was already dropped above, so
    // keeping the node as well would duplicate it.
    return false;
  };
  base.on_rotate.kind = engine::RotateRule::Kind::Forbid;

  engine::NodeDef floor = base;
  floor.description = S("Torch");
  floor.inventory_image = "default_torch_on_floor.png";
  floor.wield_image = "default_torch_on_floor.png";
  floor.mesh = "torch_floor.obj";
  floor.selection_box = engine::NodeBox{};
  floor.selection_box->type = engine::NodeBox::Type::Wallmounted;
  floor.selection_box->wall_bottom = {engine::Aabb(-1.0 / 8, -0.5, -1.0 / 8, 1.0 / 8, 2.0 / 16, 1.0 / 8)};
  floor.on_place = [this](engine::ItemStack itemstack, engine::ObjectRef placer,
                          const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
    engine::Server& s = server();
    if (auto handled = engine::rightclick_pointed_node(s, placer, itemstack, pointed)) return handled;

    // The direction runs from the free node to the one pointed at. Placing on top of a block gives
    // (0, -1, 0), which is value 1 and so the floor torch; the underside of a block gives 0 and
    // the ceiling torch.
    const int wdir = engine::dir_to_wallmounted(engine::Vec3(pointed.under - pointed.above));
    engine::ItemStack fakestack = itemstack;
    fakestack.set_name(torch_for(wdir));
    // wdir is passed on as well, so the stored param2 agrees with the sibling chosen from it.
    engine::ItemStack left = s.core().item_place(fakestack, placer, pointed, wdir).stack;
    // The player only ever holds the one torch item, also when placing failed.
    if (!left.empty()) left.set_name(FLOOR);
    return left;
  };

  engine::NodeDef wall = base;
  wall.mesh = "torch_wall.obj";
  wall.selection_box = engine::NodeBox{};
  wall.selection_box->type = engine::NodeBox::Type::Wallmounted;
  wall.selection_box->wall_side = {engine::Aabb(-0.5, -0.5, -1.0 / 8, -1.0 / 8, 1.0 / 8, 1.0 / 8)};
  wall.groups["not_in_creative_inventory"] = 1;

  engine::NodeDef ceiling = base;
  ceiling.mesh = "torch_ceiling.obj";
  ceiling.selection_box = engine::NodeBox{};
  ceiling.selection_box->type = engine::NodeBox::Type::Wallmounted;
  ceiling.selection_box->wall_top = {
      engine::Aabb(-1.0 / 8, -1.0 / 16, -5.0 / 16, 1.0 / 8, 0.5, 1.0 / 8)};
  ceiling.groups["not_in_creative_inventory"] = 1;

  content.register_node(FLOOR, std::move(floor));
  content.register_node(WALL, std::move(wall));
  content.register_node(CEILING, std::move(ceiling));

  // Older versions kept one node for all three mountings.
  engine::LbmDef lbm;
  lbm.name = "default:3dtorch";
  lbm.nodenames = {FLOOR, "torches:floor", "torches:wall"};
  // Param2 selects the node and is kept with param1: a "default:torch" stored with 0 becomes the
  // ceiling node, one with 4 the wall node, and one with 1 stays what it is.
  lbm.action = [this](engine::Pos pos, const engine::Node& node, double) {
    server().map().set_node(pos, engine::Node(torch_for(node.param2), node.param1, node.param2));
  };
  content.register_lbm(std::move(lbm));

  content.crafts().register_craft(
      recipes::shaped("default:torch 4", {{"default:coal_lump"}, {"group:stick"}}));
  content.crafts().register_craft(recipes::fuel(FLOOR, 4));
}

}  // namespace default_
