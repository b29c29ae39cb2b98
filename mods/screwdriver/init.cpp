// The entry: the screwdriver tool, its recipe and the names of older screwdrivers.

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/screwdriver/screwdriver.h"

namespace screwdriver {

// Registers a tool whose two clicks both end in handler, which takes the stack by value and
// answers the one to keep. Left-click asks for a face turn and right-click for an axis turn, and a
// successful turn costs one of 200 uses. Both callbacks capture this package object, so it must
// live as long as they can be called.
void Screwdriver::load() {
  const engine::Translator& S = get_translator;
  engine::ContentRegistry& content = server().content();

  engine::ItemDef tool;
  tool.description =
      S("Screwdriver") + "\n" + S("(left-click rotates face, right-click rotates axis)");
  tool.inventory_image = "screwdriver.png";
  tool.groups = {{"tool", 1}};
  tool.on_use = [this](engine::ItemStack itemstack, engine::ObjectRef user,
                       const engine::PointedThing& pointed) {
    return handler(std::move(itemstack), user, pointed, ROTATE_FACE, 200);
  };
  // No right-click passthrough: right-clicking a chest turns it instead of opening it.
  tool.on_place = [this](engine::ItemStack itemstack, engine::ObjectRef placer,
                         const engine::PointedThing& pointed) {
    return handler(std::move(itemstack), placer, pointed, ROTATE_AXIS, 200);
  };
  content.register_tool("screwdriver:screwdriver", std::move(tool));

  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shaped;
  recipe.output = "screwdriver:screwdriver";
  // Two rows of one column: the ingot lies above the stick.
  recipe.recipe = {{"default:steel_ingot"}, {"group:stick"}};
  content.crafts().register_craft(std::move(recipe));

  // Stacks that still carry one of the four older names resolve to the present tool.
  for (const char* old : {"screwdriver:screwdriver1", "screwdriver:screwdriver2",
                          "screwdriver:screwdriver3", "screwdriver:screwdriver4"})
    content.register_alias(old, "screwdriver:screwdriver");
}

}  // namespace screwdriver
