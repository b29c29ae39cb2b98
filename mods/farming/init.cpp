// The entry: the framework's table, then the content in its fixed order.

#include "engine/server/server.h"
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
  // Dungeon loot: when the dungeon loot package is part of the game it loads before this one,
  // and these entries go into its table ("farming:string" 0.5 with 1 to 8 items and
  // "farming:wheat" 0.5 with 2 to 5, both in every dungeon type; "farming:seed_cotton" 0.4
  // with 1 to 4 in "normal" dungeons only). That package does not exist yet, so nothing is
  // registered here.
}

}  // namespace farming
