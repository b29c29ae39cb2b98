// The entry: the framework's table, then the content in its fixed order.

#include <string>
#include <utility>
#include <vector>

#include "engine/server/server.h"
#include "mods/dungeon_loot/dungeon_loot.h"
#include "mods/farming/farming.h"

namespace farming {

void Farming::load() {
  path = server().data_path("farming");

  // Soils, straw and the grasses' drops.
  register_soils();
  register_farmland();
  register_soil_wetness();
  register_straw();
  override_grass_drops();
  // Hoes, then the crops and what is made of them.
  register_hoes();
  register_crops();
  register_products();
  register_wild_cotton();
  register_recipes();
  register_fuels();
  // Dungeon loot, when that package is loaded (it loads before this one).
  if (auto* loot = server().find_package<dungeon_loot::DungeonLoot>()) {
    using dungeon_loot::LootEntry;
    loot->register_loot(std::vector<LootEntry>{
        {.name = "farming:string", .chance = 0.5, .count = std::pair{1, 8}},
        {.name = "farming:wheat", .chance = 0.5, .count = std::pair{2, 5}},
        {.name = "farming:seed_cotton",
         .chance = 0.4,
         .count = std::pair{1, 4},
         .types = std::vector<std::string>{"normal"}},
    });
  }
}

}  // namespace farming
