// The steel bar door and the steel bar trapdoor, both locked.

#include <utility>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/default/default.h"
#include "mods/doors/doors.h"
#include "mods/xpanes/xpanes.h"

namespace xpanes {

// Registers a locked door and a locked trapdoor made of steel bars through the doors package, and
// does nothing when that package is not found. The door's definition carries its own recipe, while
// the trapdoor's recipe goes straight to the craft registry after the trapdoor itself. Both are
// crafted from the flat bar node, so the name used here must match the one the pane registration
// gives it.
void Xpanes::register_bar_door_and_trapdoor() {
  doors::Doors* doors = server().find_package<doors::Doors>();
  if (!doors) return;
  const engine::Translator& S = get_translator;
  const std::string bar = "xpanes:bar_flat";

  doors::DoorDef door;
  engine::TileDef tile("xpanes_door_steel_bar.png");
  tile.backface_culling = true;
  door.tiles = {tile};
  door.description = S("Steel Bar Door");
  door.inventory_image = "xpanes_item_steel_bar.png";
  door.protected_ = true;
  door.groups = {{"node", 1}, {"cracky", 1}, {"level", 2}};
  door.sounds = default_::Default::node_sound_metal_defaults();
  door.sound_open = "xpanes_steel_bar_door_open";
  door.sound_close = "xpanes_steel_bar_door_close";
  door.gain_open = 0.15;
  door.gain_close = 0.13;
  // Three rows of two bars; the trapdoor below takes two rows of two, so the two shapes do not
  // clash.
  door.recipe = {{bar, bar}, {bar, bar}, {bar, bar}};
  doors->register_("xpanes:door_steel_bar", std::move(door));

  doors::TrapdoorDef trapdoor;
  trapdoor.description = S("Steel Bar Trapdoor");
  trapdoor.inventory_image = "xpanes_trapdoor_steel_bar.png";
  trapdoor.wield_image = "xpanes_trapdoor_steel_bar.png";
  trapdoor.tile_front = "xpanes_trapdoor_steel_bar.png";
  trapdoor.tile_side = "xpanes_trapdoor_steel_bar_side.png";
  trapdoor.protected_ = true;
  // The door group is given by hand here; the steel bar door ends up with it without naming it
  // above.
  trapdoor.groups = {{"node", 1}, {"cracky", 1}, {"level", 2}, {"door", 1}};
  trapdoor.sounds = default_::Default::node_sound_metal_defaults();
  trapdoor.sound_open = "xpanes_steel_bar_door_open";
  trapdoor.sound_close = "xpanes_steel_bar_door_close";
  trapdoor.gain_open = 0.15;
  trapdoor.gain_close = 0.13;
  doors->register_trapdoor("xpanes:trapdoor_steel_bar", std::move(trapdoor));

  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shaped;
  recipe.output = "xpanes:trapdoor_steel_bar";
  recipe.recipe = {{bar, bar}, {bar, bar}};
  server().content().crafts().register_craft(std::move(recipe));
}

}  // namespace xpanes
