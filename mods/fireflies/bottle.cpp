// The firefly in a bottle: a small lamp that lets its firefly out when right-clicked.

#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/fireflies/fireflies.h"

namespace fireflies {

// Turns a lit bottle back into an empty one on a right click and sets a firefly free above it.
// register_bottle() defines the node and its recipe and hands clicks to release_firefly(), which
// settles protection and space before it changes the map. The clicker's stack comes back
// unchanged.
void Fireflies::release_firefly(engine::Pos pos, engine::ObjectRef clicker) {
  const std::string name = clicker.valid() ? clicker.get_player_name() : std::string();
  engine::Map& map = server().map();
  const engine::Pos lower = pos + engine::Pos{0, 1, 0};
  if (server().is_protected(pos, name) || map.get_node(lower).name != "air") return;

  // Two above when there is room there, else directly above.
  const engine::Pos upper = pos + engine::Pos{0, 2, 0};
  // For a bottle at 0,5,0 this is 0,7,0, or 0,6,0 when the upper place is taken or protected. The
  // lower one is already known to be air, so only its protection is checked.
  std::optional<engine::Pos> release;
  if (!server().is_protected(upper, name) && map.get_node(upper).name == "air")
    release = upper;
  else if (!server().is_protected(lower, name))
    release = lower;
  if (!release) return;

  // The empty bottle first: only a bottle that was emptied lets a firefly out.
  if (!map.set_node(pos, engine::Node("vessels:glass_bottle"))) return;
  map.set_node(*release, engine::Node("fireflies:firefly"));
  // Placing the node starts no timer. This one leads to swap_by_light(), which renews it; without
  // it the firefly would never hide in bright light.
  map.get_node_timer(*release).start(1);
}

void Fireflies::register_bottle() {
  engine::NodeDef def;
  def.description = S_("Firefly in a Bottle");
  def.inventory_image = def.wield_image = "fireflies_bottle.png";
  def.drawtype = "plantlike";
  engine::TileDef tile("fireflies_bottle_animated.png");
  tile.animation = "vertical_frames:16:16:1.5";
  def.tiles = {tile};
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.light_source = 9;
  def.walkable = false;
  def.groups = {{"vessel", 1}, {"dig_immediate", 3}, {"attached_node", 1}};
  def.selection_box =
      engine::NodeBox::of_fixed({engine::Aabb(-0.25, -0.5, -0.25, 0.25, 0.3, 0.25)});
  def.sounds = default_::Default::node_sound_glass_defaults();
  def.on_rightclick = [this](engine::Pos pos, const engine::Node&, engine::ObjectRef clicker,
                             engine::ItemStack itemstack, const engine::PointedThing&) {
    release_firefly(pos, clicker);
    return itemstack;
  };
  server().content().register_node("fireflies:firefly_bottle", std::move(def));

  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shaped;
  r.output = "fireflies:firefly_bottle";
  // One column, with the firefly above the bottle.
  r.recipe = {{"fireflies:firefly"}, {"vessels:glass_bottle"}};
  server().content().crafts().register_craft(std::move(r));
}

}  // namespace fireflies
