// The rail nodes: register_rail with its defaults, and the plain, powered and brake rails
// with their recipes.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/carts/carts.h"
#include "mods/default/default.h"
#include "mods/dungeon_loot/dungeon_loot.h"

namespace carts {

// Registers this package's rail nodes and gives other packages the same entry point for their own.
// register_rail sets shared defaults, lets the caller overwrite them, fills in missing images and
// keeps the driving parameters twice: on the node and in railparams. load_rails runs a local table
// of rails through it, adding a recipe for each, then an alias and, if the loot package is
// present, a loot entry.
void Carts::register_rail(const std::string& name,
                          const std::function<void(engine::NodeDef&)>& def_overwrite,
                          std::optional<RailParams> params) {
  engine::NodeDef def;
  def.drawtype = "raillike";
  def.paramtype = "light";
  def.sunlight_propagates = true;
  def.is_ground_content = false;
  def.walkable = false;
  def.selection_box =
      engine::NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -0.5, 0.5, -0.5 + 1.0 / 16, 0.5)});
  def.sounds = default_::Default::node_sound_metal_defaults();
  // Runs after the defaults so that the caller's fields win, and before the image fallback so that
  // it sees the caller's tiles. An empty function leaves the defaults as they are.
  if (def_overwrite) def_overwrite(def);
  if (def.inventory_image.empty() && !def.tiles.empty()) {
    def.inventory_image = def.tiles.front().name;
    def.wield_image = def.tiles.front().name;
  }
  // Has to happen before registration, which moves def away.
  if (params) def.ext.set(*params);
  engine::NodeDef& stored = server().content().register_node(name, std::move(def));
  // Keyed by the name the registry stored. Registering that name again replaces the entry; a rail
  // without params gets none.
  if (params) railparams.insert_or_assign(stored.name, *params);
}

void Carts::load_rails() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;

  struct Rail {
    const char* name;
    std::string description;
    std::vector<engine::TileDef> tiles;
    const char* inventory_image;  // "" = the first tile
    RailParams params;
    const char* centre;  // the recipe's middle cell
  };
  // The plain rail passes an empty RailParams rather than nullopt, so it has a table entry too,
  // one without an acceleration.
  const Rail rails[] = {
      {"carts:rail", S("Rail"),
       {"carts_rail_straight.png", "carts_rail_curved.png", "carts_rail_t_junction.png",
        "carts_rail_crossing.png"},
       "carts_rail_straight.png", RailParams{}, ""},
      {"carts:powerrail", S("Powered Rail"),
       {"carts_rail_straight_pwr.png", "carts_rail_curved_pwr.png",
        "carts_rail_t_junction_pwr.png", "carts_rail_crossing_pwr.png"},
       "", RailParams{5.0, {}}, "default:mese_crystal"},
      {"carts:brakerail", S("Brake Rail"),
       {"carts_rail_straight_brk.png", "carts_rail_curved_brk.png",
        "carts_rail_t_junction_brk.png", "carts_rail_crossing_brk.png"},
       "", RailParams{-3.0, {}}, "default:coal_lump"},
  };
  for (const Rail& rail : rails) {
    // Capturing by reference is enough here, because register_rail calls the function before it
    // returns and does not keep it.
    register_rail(
        rail.name,
        [&](engine::NodeDef& def) {
          def.description = rail.description;
          def.tiles = rail.tiles;
          def.inventory_image = rail.inventory_image;
          def.wield_image = rail.inventory_image;
          def.groups = get_rail_groups();
        },
        rail.params);

    engine::CraftRecipe recipe;
    recipe.output = std::string(rail.name) + " 18";
    // For the plain rail the middle cell is "", an empty cell.
    recipe.recipe = {{"default:steel_ingot", "group:wood", "default:steel_ingot"},
                     {"default:steel_ingot", rail.centre, "default:steel_ingot"},
                     {"default:steel_ingot", "group:wood", "default:steel_ingot"}};
    content.crafts().register_craft(std::move(recipe));
  }
  content.register_alias("default:rail", "carts:rail");

  // Dungeon loot: when the loot table is loaded (it loads before this package), rails are
  // found in dungeon chests.
  if (auto* loot = server().find_package<dungeon_loot::DungeonLoot>()) {
    dungeon_loot::LootEntry rail;
    rail.name = "carts:rail";
    rail.chance = 0.35;
    rail.count = std::pair{1, 6};
    loot->register_loot(std::move(rail));
  }
}

}  // namespace carts
