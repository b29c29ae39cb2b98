// The crops of this game, wheat and cotton, and the items made from them.

#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "mods/default/default.h"
#include "mods/farming/farming.h"

namespace farming {

// Fills one definition per crop and hands it to register_plant. The description names the seed and
// harvest_description names what is reaped.
void Farming::register_crops() {
  const engine::Translator& S = get_translator;

  PlantDef wheat;
  wheat.description = S("Wheat Seed");
  wheat.harvest_description = S("Wheat");
  wheat.paramtype2 = "meshoptions";
  wheat.inventory_image = "farming_wheat_seed.png";
  wheat.steps = 8;
  wheat.minlight = 13;
  wheat.maxlight = default_::Default::LIGHT_MAX;
  // These names are the fertility groups that register_farmland puts on its nodes. "grassland" is
  // on the dirt and savanna farmland. Wheat leaves out "desert", which cotton lists too.
  wheat.fertility = std::vector<std::string>{"grassland"};
  wheat.groups = engine::Groups{{"food_wheat", 1}, {"flammable", 4}};
  // Goes with the "meshoptions" paramtype2 above. Cotton sets neither and keeps the defaults of
  // PlantDef.
  wheat.place_param2 = 3;
  register_plant("farming:wheat", std::move(wheat));

  PlantDef cotton;
  cotton.description = S("Cotton Seed");
  cotton.harvest_description = S("Cotton");
  cotton.inventory_image = "farming_cotton_seed.png";
  cotton.steps = 8;
  cotton.minlight = 13;
  cotton.maxlight = default_::Default::LIGHT_MAX;
  cotton.fertility = std::vector<std::string>{"grassland", "desert"};
  cotton.groups = engine::Groups{{"flammable", 4}};
  register_plant("farming:cotton", std::move(cotton));
}

// Only bread gets a use of its own. The names must stay as they are, since the dungeon loot refers
// to farming:string by name.
void Farming::register_products() {
  const engine::Translator& S = get_translator;
  engine::ContentRegistry& content = server().content();

  engine::ItemDef flour;
  flour.description = S("Flour");
  flour.inventory_image = "farming_flour.png";
  flour.groups = {{"food_flour", 1}, {"flammable", 1}};
  content.register_craftitem("farming:flour", std::move(flour));

  engine::ItemDef bread;
  bread.description = S("Bread");
  bread.inventory_image = "farming_bread.png";
  bread.groups = {{"food_bread", 1}, {"flammable", 2}};
  // Eating gives 5 health points: a player at 10 ends at 15.
  bread.on_use = engine::item_eat(server(), 5);
  content.register_craftitem("farming:bread", std::move(bread));

  engine::ItemDef string;
  string.description = S("String");
  string.inventory_image = "farming_string.png";
  string.groups = {{"flammable", 2}};
  content.register_craftitem("farming:string", std::move(string));
}

}  // namespace farming
