// Recipes and fuels of the farming content.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/farming/farming.h"

namespace farming {

namespace {

using engine::CraftRecipe;

// Fills the craft registry with the recipes that turn wheat and cotton into goods, and with the
// burn times of farming items. Two small helpers build the shaped and fuel entries; the single
// shapeless and cooking recipes are written out in place. A number after an output name is the
// count made, and without one a craft yields a single item.
CraftRecipe shaped(std::string output, std::vector<std::vector<std::string>> grid) {
  CraftRecipe r;
  r.type = CraftRecipe::Type::Shaped;
  r.output = std::move(output);
  r.recipe = std::move(grid);
  return r;
}

CraftRecipe fuel(std::string item, double burntime) {
  CraftRecipe r;
  r.type = CraftRecipe::Type::Fuel;
  r.items = {std::move(item)};
  r.burntime = burntime;
  return r;
}

}  // namespace

void Farming::register_recipes() {
  engine::CraftRegistry& crafts = server().content().crafts();

  CraftRecipe flour;
  flour.type = CraftRecipe::Type::Shapeless;
  flour.output = "farming:flour";
  // Each entry is one item used up, so four wheat make one flour in any arrangement.
  flour.items = {"farming:wheat", "farming:wheat", "farming:wheat", "farming:wheat"};
  crafts.register_craft(std::move(flour));

  CraftRecipe bread;
  bread.type = CraftRecipe::Type::Cooking;
  bread.output = "farming:bread";
  bread.items = {"farming:flour"};
  bread.cooktime = 15;
  crafts.register_craft(std::move(bread));

  crafts.register_craft(shaped(
      "wool:white", {{"farming:cotton", "farming:cotton"}, {"farming:cotton", "farming:cotton"}}));
  crafts.register_craft(shaped("farming:string 2", {{"farming:cotton"}, {"farming:cotton"}}));
  // Nine wheat make three straw, and the recipe below returns three wheat for each straw, so
  // packing and unpacking loses nothing.
  crafts.register_craft(
      shaped("farming:straw 3", {{"farming:wheat", "farming:wheat", "farming:wheat"},
                                 {"farming:wheat", "farming:wheat", "farming:wheat"},
                                 {"farming:wheat", "farming:wheat", "farming:wheat"}}));
  crafts.register_craft(shaped("farming:wheat 3", {{"farming:straw"}}));
}

void Farming::register_fuels() {
  // The straw's entry was registered with the straw, before its stair shapes.
  engine::CraftRegistry& crafts = server().content().crafts();
  // The crops and string burn for one second each, the wooden hoe for five.
  crafts.register_craft(fuel("farming:wheat", 1));
  crafts.register_craft(fuel("farming:cotton", 1));
  crafts.register_craft(fuel("farming:string", 1));
  crafts.register_craft(fuel("farming:hoe_wood", 5));
}

}  // namespace farming
