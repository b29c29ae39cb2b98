// The binoculars item and its recipe, and the zoom refresh: at join, every REFRESH_INTERVAL
// seconds for everyone connected, and when the binoculars are used.

#include <optional>
#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "engine/content/inventory.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/binoculars/binoculars.h"

namespace binoculars {

namespace {

const std::string ITEM = "binoculars:binoculars";

}  // namespace

double Binoculars::wanted_fov(engine::ObjectRef player) {
  const engine::Inventory* inv = player.get_inventory();
  if (inv && inv->contains_item("main", engine::ItemStack(ITEM))) return ZOOM_FOV_BINOCULARS;
  if (server().is_creative_enabled(player.get_player_name())) return ZOOM_FOV_CREATIVE;
  return ZOOM_FOV_NONE;
}

void Binoculars::set_zoom(engine::ObjectRef player) {
  if (!player.valid() || !player.is_player()) return;
  const double fov = wanted_fov(player);
  engine::ObjectProperties props = player.get_properties();
  // Writing the properties makes the client reload the player's model: only on a change.
  if (props.zoom_fov == fov) return;
  props.zoom_fov = fov;
  player.set_properties(props);
}

void Binoculars::refresh(engine::ObjectRef player) {
  if (update_player_property) update_player_property(player);
}

void Binoculars::refresh_all_and_rearm() {
  // Armed first, so that a failing refresh cannot end the cycle.
  server().after(REFRESH_INTERVAL, [this] { refresh_all_and_rearm(); });
  for (engine::ObjectRef player : server().connected_players()) refresh(player);
}

void Binoculars::load() {
  update_player_property = [this](engine::ObjectRef player) { set_zoom(player); };

  server().hooks().joinplayer.add(
      [this](engine::ObjectRef player, std::optional<int64_t>) { refresh(player); },
      "binoculars");

  server().after(REFRESH_INTERVAL, [this] { refresh_all_and_rearm(); });

  engine::ItemDef def;
  def.description = S_("Binoculars") + "\n" + S_("Use with 'Zoom' key");
  def.inventory_image = "binoculars_binoculars.png";
  def.stack_max = 1;
  def.groups = {{"tool", 1}};
  def.on_use = [this](engine::ItemStack, engine::ObjectRef user,
                      const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    refresh(user);
    return std::nullopt;  // the binoculars stay as they are
  };
  server().content().register_craftitem(ITEM, std::move(def));

  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shaped;
  recipe.output = ITEM;
  const std::string glass = "default:obsidian_glass";
  const std::string bronze = "default:bronze_ingot";
  recipe.recipe = {{glass, "", glass}, {bronze, bronze, bronze}, {glass, "", glass}};
  server().content().crafts().register_craft(std::move(recipe));
}

}  // namespace binoculars
