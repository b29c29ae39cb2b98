// The package's general recipes, registered after all its nodes and craft items: trunks into
// planks, packing into blocks, sandstone, bricks and cut blocks, signs, ladders, the bookshelf
// and the mese lamp, the tool repair, cooking and fuels. Recipes of tools, chests, the furnace,
// torches, craft items, fences and mese posts are registered with those things.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/default/craft_recipes.h"
#include "mods/default/default.h"

namespace default_ {

namespace {

using recipes::cooking;
using recipes::fuel;
using recipes::shaped;
using recipes::square;

struct Pair {
  const char* input;
  const char* output;
};

// A single item anywhere in the grid.
constexpr Pair ONE_CELL[] = {
    {"default:tree", "default:wood 4"},
    {"default:jungletree", "default:junglewood 4"},
    {"default:pine_tree", "default:pine_wood 4"},
    {"default:acacia_tree", "default:acacia_wood 4"},
    {"default:aspen_tree", "default:aspen_wood 4"},
    {"default:bush_stem", "default:wood"},
    {"default:acacia_bush_stem", "default:acacia_wood"},
    {"default:pine_bush_stem", "default:pine_wood"},
    {"default:bronzeblock", "default:bronze_ingot 9"},
    {"default:snowblock", "default:snow 9"},
    {"default:sandstone", "default:sand 4"},
    {"default:desert_sandstone", "default:desert_sand 4"},
    {"default:silver_sandstone", "default:silver_sand 4"},
};

// Four of one item in a square.
constexpr Pair SQUARE_2[] = {
    {"default:sand", "default:sandstone"},
    {"default:desert_sand", "default:desert_sandstone"},
    {"default:silver_sand", "default:silver_sandstone"},
    {"default:clay_lump", "default:clay"},
    {"default:clay_brick", "default:brick"},
    {"default:sandstone", "default:sandstonebrick 4"},
    {"default:desert_sandstone", "default:desert_sandstone_brick 4"},
    {"default:silver_sandstone", "default:silver_sandstone_brick 4"},
    {"default:obsidian", "default:obsidianbrick 4"},
    {"default:stone", "default:stonebrick 4"},
    {"default:desert_stone", "default:desert_stonebrick 4"},
};

// Nine of one item in a square.
constexpr Pair SQUARE_3[] = {
    {"default:coal_lump", "default:coalblock"},
    {"default:steel_ingot", "default:steelblock"},
    {"default:copper_ingot", "default:copperblock"},
    {"default:tin_ingot", "default:tinblock"},
    {"default:bronze_ingot", "default:bronzeblock"},
    {"default:gold_ingot", "default:goldblock"},
    {"default:diamond", "default:diamondblock"},
    {"default:mese_crystal", "default:mese"},
    {"default:obsidian_shard", "default:obsidian"},
    {"default:snow", "default:snowblock"},
    {"default:junglesapling", "default:emergent_jungle_sapling"},
    {"default:sandstone", "default:sandstone_block 9"},
    {"default:desert_sandstone", "default:desert_sandstone_block 9"},
    {"default:silver_sandstone", "default:silver_sandstone_block 9"},
    {"default:obsidian", "default:obsidian_block 9"},
    {"default:stone", "default:stone_block 9"},
    {"default:desert_stone", "default:desert_stone_block 9"},
};

constexpr Pair COOKING[] = {
    {"group:sand", "default:glass"},
    {"default:obsidian_shard", "default:obsidian_glass"},
    {"default:cobble", "default:stone"},
    {"default:mossycobble", "default:stone"},
    {"default:desert_cobble", "default:desert_stone"},
};

struct Fuel {
  const char* input;
  double burntime;
};

// An item's own entry wins over a group entry (the engine's fuel lookup); the group entries
// serve the apple tree's trunk, planks and sapling and every other member without one.
constexpr Fuel FUELS[] = {
    // Trunks.
    {"default:aspen_tree", 22},
    {"default:pine_tree", 26},
    {"group:tree", 30},
    {"default:acacia_tree", 34},
    {"default:jungletree", 38},
    // Planks.
    {"default:aspen_wood", 5},
    {"default:pine_wood", 6},
    {"group:wood", 7},
    {"default:acacia_wood", 8},
    {"default:junglewood", 9},
    // Saplings.
    {"default:aspen_sapling", 4},
    {"default:pine_sapling", 5},
    {"group:sapling", 5},
    {"default:acacia_sapling", 6},
    {"default:junglesapling", 6},
    {"default:emergent_jungle_sapling", 7},
    // Fences.
    {"default:fence_aspen_wood", 5},
    {"default:fence_pine_wood", 6},
    {"default:fence_wood", 7},
    {"default:fence_acacia_wood", 8},
    {"default:fence_junglewood", 9},
    // Fence rails.
    {"default:fence_rail_aspen_wood", 3},
    {"default:fence_rail_pine_wood", 4},
    {"default:fence_rail_wood", 5},
    {"default:fence_rail_acacia_wood", 6},
    {"default:fence_rail_junglewood", 7},
    // Bush saplings and stems.
    {"default:pine_bush_sapling", 2},
    {"default:bush_sapling", 3},
    {"default:acacia_bush_sapling", 4},
    {"default:pine_bush_stem", 6},
    {"default:bush_stem", 7},
    {"default:acacia_bush_stem", 8},
    // The rest.
    {"group:leaves", 4},
    {"default:junglegrass", 3},
    {"default:cactus", 15},
    {"default:large_cactus_seedling", 5},
    {"default:papyrus", 3},
    {"default:bookshelf", 30},
    {"default:ladder_wood", 7},
    {"default:lava_source", 60},
    {"default:sign_wall_wood", 10},
    {"default:coalblock", 370},
    {"default:grass_1", 2},
    {"default:dry_grass_1", 2},
    {"default:fern_1", 2},
    {"default:marram_grass_1", 2},
    {"default:dry_shrub", 2},
};

}  // namespace

void Default::load_crafting() {
  engine::CraftRegistry& crafts = server().content().crafts();

  for (const Pair& p : ONE_CELL) crafts.register_craft(shaped(p.output, {{p.input}}));
  for (const Pair& p : SQUARE_2) crafts.register_craft(shaped(p.output, square(p.input, 2)));
  for (const Pair& p : SQUARE_3) crafts.register_craft(shaped(p.output, square(p.input, 3)));

  const std::string steel = "default:steel_ingot";
  const std::string wood = "group:wood";
  const std::string stick = "group:stick";
  const std::string cactus = "default:cactus";
  crafts.register_craft(shaped("default:sign_wall_steel 3",
                               {{steel, steel, steel}, {steel, steel, steel}, {"", stick, ""}}));
  crafts.register_craft(shaped("default:sign_wall_wood 3",
                               {{wood, wood, wood}, {wood, wood, wood}, {"", stick, ""}}));
  crafts.register_craft(shaped(
      "default:bookshelf",
      {{wood, wood, wood}, {"default:book", "default:book", "default:book"}, {wood, wood, wood}}));
  crafts.register_craft(shaped("default:ladder_wood 5",
                               {{stick, "", stick}, {stick, stick, stick}, {stick, "", stick}}));
  crafts.register_craft(shaped("default:ladder_steel 15",
                               {{steel, "", steel}, {steel, steel, steel}, {steel, "", steel}}));
  crafts.register_craft(shaped("default:meselamp", {{"default:glass"}, {"default:mese_crystal"}}));
  crafts.register_craft(shaped("default:large_cactus_seedling",
                               {{"", cactus, ""}, {cactus, cactus, cactus}, {"", cactus, ""}}));

  // Two worn tools of one kind combine, with a bonus of 2 % of a new tool's life.
  engine::CraftRecipe repair;
  repair.type = engine::CraftRecipe::Type::ToolRepair;
  repair.additional_wear = -0.02;
  crafts.register_craft(std::move(repair));

  for (const Pair& p : COOKING) crafts.register_craft(cooking(p.input, p.output));
  for (const Fuel& f : FUELS) crafts.register_craft(fuel(f.input, f.burntime));
}

}  // namespace default_
