// The mapping kit with its recipe and fuel value, and the HUD refresh: at join, every
// REFRESH_INTERVAL seconds for everyone connected, and when the kit is used.

#include <optional>
#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "engine/content/inventory.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/map/map.h"

namespace map {

namespace {

const std::string ITEM = "map:mapping_kit";

}  // namespace

void Map::set_flags(engine::ObjectRef player) {
  if (!player.valid() || !player.is_player()) return;
  // Creative mode alone switches on both flags. The kit gives the minimap but not radar.
  const bool creative = server().is_creative_enabled(player.get_player_name());
  const engine::Inventory* inv = player.get_inventory();
  // Only the main list counts, so a kit lying in the crafting grid does not show the minimap.
  const bool has_kit = inv && inv->contains_item("main", engine::ItemStack(ITEM));
  // Both flags are written on each call, including false ones. That is how the minimap goes away
  // after the kit is dropped.
  player.hud_set_flags({{"minimap", creative || has_kit}, {"minimap_radar", creative}});
}

void Map::refresh(engine::ObjectRef player) {
  // The member may have been cleared, and calling an empty std::function throws.
  if (update_hud_flags) update_hud_flags(player);
}

void Map::refresh_all_and_rearm() {
  // Armed first, so that a failing refresh cannot end the cycle.
  server().after(REFRESH_INTERVAL, [this] { refresh_all_and_rearm(); });
  for (engine::ObjectRef player : server().connected_players()) refresh(player);
}

void Map::load() {
  // Set before the hook and the timer are added, so both find a function to call. They look it up
  // through refresh each time, so a later replacement takes effect at once.
  update_hud_flags = [this](engine::ObjectRef player) { set_flags(player); };

  server().hooks().joinplayer.add(
      [this](engine::ObjectRef player, std::optional<int64_t>) { refresh(player); }, "map");

  // Starts the cycle; each run then arms the next, giving refreshes at 5.3 s, 10.6 s and so on.
  server().after(REFRESH_INTERVAL, [this] { refresh_all_and_rearm(); });

  engine::ItemDef def;
  def.description = S_("Mapping Kit") + "\n" + S_("Use with 'Minimap' key");
  def.inventory_image = "map_mapping_kit.png";
  def.stack_max = 1;
  def.groups = {{"flammable", 3}, {"tool", 1}};
  def.on_use = [this](engine::ItemStack, engine::ObjectRef user,
                      const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    refresh(user);
    return std::nullopt;  // the kit stays as it is
  };
  server().content().register_craftitem(ITEM, std::move(def));

  engine::CraftRegistry& crafts = server().content().crafts();
  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shaped;
  recipe.output = ITEM;
  const std::string paper = "default:paper";
  const std::string steel = "default:steel_ingot";
  // The group entries accept any member, such as default:pine_wood for group:wood, while the other
  // cells need the exact item.
  recipe.recipe = {{"default:glass", paper, "group:stick"},
                   {steel, paper, steel},
                   {"group:wood", paper, "dye:black"}};
  crafts.register_craft(std::move(recipe));

  engine::CraftRecipe fuel;
  fuel.type = engine::CraftRecipe::Type::Fuel;
  fuel.items = {ITEM};
  fuel.burntime = 5;
  crafts.register_craft(std::move(fuel));
}

}  // namespace map
