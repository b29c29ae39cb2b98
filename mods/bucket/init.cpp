// The buckets of this game: the empty bucket, water, river water and lava, their recipe,
// aliases and fuel.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/bucket/bucket.h"
#include "mods/dungeon_loot/dungeon_loot.h"

namespace bucket {

// Registers the game's three liquids with their filled buckets, then the empty bucket, whose use
// leads to take(), and lastly aliases, a recipe, lava as fuel and dungeon loot. Taking looks
// liquids up when the bucket is used, so those added later by other packages work with the same
// empty bucket. The loot is skipped when its package is absent.
void Bucket::load() {
  engine::ContentRegistry& content = server().content();
  register_liquid("default:water_source", "default:water_flowing", "bucket:bucket_water",
                  "bucket_water.png", S_("Water Bucket"), {{"tool", 1}, {"water_bucket", 1}});
  // River water does not renew by itself; a bucket leaves it where another source touches it.
  register_liquid("default:river_water_source", "default:river_water_flowing",
                  "bucket:bucket_river_water", "bucket_river_water.png", S_("River Water Bucket"),
                  {{"tool", 1}, {"water_bucket", 1}}, true);
  // Lava stays out of the water_bucket group, so whatever asks for that group will not accept it.
  register_liquid("default:lava_source", "default:lava_flowing", "bucket:bucket_lava",
                  "bucket_lava.png", S_("Lava Bucket"), {{"tool", 1}});

  engine::ItemDef empty;
  empty.description = S_("Empty Bucket");
  empty.inventory_image = "bucket.png";
  empty.groups = {{"tool", 1}};
  // Without this the pointer would pass through liquids and the bucket could never reach a source.
  empty.liquids_pointable = true;
  empty.on_use = [this](engine::ItemStack itemstack, engine::ObjectRef user,
                        const engine::PointedThing& pointed) {
    return take(std::move(itemstack), user, pointed);
  };
  content.register_craftitem("bucket:bucket_empty", std::move(empty));

  content.register_alias("bucket", "bucket:bucket_empty");
  content.register_alias("bucket_water", "bucket:bucket_water");
  content.register_alias("bucket_lava", "bucket:bucket_lava");

  engine::CraftRecipe recipe;
  recipe.type = engine::CraftRecipe::Type::Shaped;
  recipe.output = "bucket:bucket_empty 1";
  // A V of three ingots; the empty strings are slots that must stay empty.
  recipe.recipe = {{"default:steel_ingot", "", "default:steel_ingot"},
                   {"", "default:steel_ingot", ""}};
  content.crafts().register_craft(std::move(recipe));

  engine::CraftRecipe fuel;
  fuel.type = engine::CraftRecipe::Type::Fuel;
  fuel.items = {"bucket:bucket_lava"};
  fuel.burntime = 60;
  // Burning uses up only the lava, and the bucket comes back empty.
  fuel.replacements = {{"bucket:bucket_lava", "bucket:bucket_empty"}};
  content.crafts().register_craft(std::move(fuel));

  // Dungeon loot, when that package is loaded (it loads before this one): one item each.
  if (auto* loot = server().find_package<dungeon_loot::DungeonLoot>()) {
    using dungeon_loot::LootEntry;
    const std::vector<std::string> dry = {"sandstone", "desert", "ice"};
    const std::vector<std::string> normal = {"normal"};
    // In "normal" dungeons the height ranges meet without overlap: water from 0 up, lava from -1
    // down. The dry types offer water at any height.
    loot->register_loot(std::vector<LootEntry>{
        {.name = "bucket:bucket_empty", .chance = 0.55},
        {.name = "bucket:bucket_water", .chance = 0.45, .types = dry},
        {.name = "bucket:bucket_water", .chance = 0.45, .y = std::pair{0, 32768}, .types = normal},
        {.name = "bucket:bucket_lava", .chance = 0.45, .y = std::pair{-32768, -1}, .types = normal},
    });
  }
}

}  // namespace bucket
