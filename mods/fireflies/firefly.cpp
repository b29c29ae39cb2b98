// The firefly and its hidden twin, swapping by the light.

#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/server/server_util.h"
#include "engine/world/map.h"
#include "mods/fireflies/fireflies.h"

namespace fireflies {

namespace {

constexpr const char* FIREFLY = "fireflies:firefly";
constexpr const char* HIDDEN = "fireflies:hidden_firefly";

}  // namespace

bool Fireflies::swap_by_light(engine::Pos pos) {
  engine::Map& map = server().map();
  const engine::Node node = map.get_node(pos);
  if (std::optional<int> light = map.get_node_light(pos, server().time_of_day())) {
    if (node.name == FIREFLY && *light > SHOW_LIGHT)
      map.set_node(pos, engine::Node(HIDDEN));
    else if (node.name == HIDDEN && *light <= SHOW_LIGHT)
      map.set_node(pos, engine::Node(FIREFLY));
  }
  // Whether or not it swapped: the node keeps looking at the light while it exists.
  map.get_node_timer(pos).start(SWAP_INTERVAL);
  return false;
}

void Fireflies::register_fireflies() {
  engine::NodeDef def;
  def.description = S_("Firefly");
  def.drawtype = "plantlike";
  engine::TileDef tile("fireflies_firefly_animated.png");
  tile.animation = "vertical_frames:16:16:1.5";
  def.tiles = {tile};
  def.inventory_image = def.wield_image = "fireflies_firefly.png";
  def.waving = 1;
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.buildable_to = true;
  def.walkable = false;
  def.groups = {{"catchable", 1}};
  def.selection_box = engine::NodeBox::of_fixed({engine::Aabb(-0.1, -0.1, -0.1, 0.1, 0.1, 0.1)});
  def.light_source = 6;
  def.floodable = true;
  def.on_place = [this](engine::ItemStack stack, engine::ObjectRef placer,
                        const engine::PointedThing& pointed) {
    // The first look at the light comes a second later.
    return engine::place_in_air_with_timer(server(), FIREFLY, std::move(stack), placer, pointed, 1);
  };
  def.on_timer = [this](engine::Pos pos, double) { return swap_by_light(pos); };

  // The hidden twin cannot be seen, pointed at or dug; building into its node replaces it.
  engine::NodeDef twin;
  twin.description = S_("Hidden Firefly");
  twin.drawtype = "airlike";
  twin.inventory_image = twin.wield_image =
      "fireflies_firefly.png^default_invisible_node_overlay.png";
  twin.paramtype = "light";
  twin.sunlight_propagates = true;
  twin.walkable = false;
  twin.pointable = false;
  twin.diggable = false;
  twin.buildable_to = true;
  twin.drop = engine::NodeDrop::nothing();
  twin.groups = {{"not_in_creative_inventory", 1}};
  twin.floodable = true;
  twin.on_place = [this](engine::ItemStack stack, engine::ObjectRef placer,
                         const engine::PointedThing& pointed) {
    // The first look at the light comes a second later.
    return engine::place_in_air_with_timer(server(), HIDDEN, std::move(stack), placer, pointed, 1);
  };
  twin.on_timer = [this](engine::Pos pos, double) { return swap_by_light(pos); };

  server().content().register_node(FIREFLY, std::move(def));
  server().content().register_node(HIDDEN, std::move(twin));
}

}  // namespace fireflies
