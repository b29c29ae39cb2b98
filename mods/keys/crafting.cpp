// The recipes: a skeleton key from a gold ingot, and both keys cooked back into gold.

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/keys/keys.h"

namespace keys {

void Keys::register_recipes() {
  engine::CraftRegistry& crafts = server().content().crafts();
  engine::CraftRecipe skeleton;
  skeleton.type = engine::CraftRecipe::Type::Shaped;
  skeleton.output = "keys:skeleton_key";
  skeleton.recipe = {{"default:gold_ingot"}};
  crafts.register_craft(std::move(skeleton));

  for (const char* input : {"keys:key", "keys:skeleton_key"}) {
    engine::CraftRecipe cooking;
    cooking.type = engine::CraftRecipe::Type::Cooking;
    cooking.items = {input};
    cooking.output = "default:gold_ingot";
    cooking.cooktime = 5;
    crafts.register_craft(std::move(cooking));
  }
}

}  // namespace keys
