// The farming content: soils and their wetness, drops, straw and its shapes, recipes, fuels
// and food.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/farming/tests/fixture.h"

namespace {

using engine::CraftMethod;
using engine::Face;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestServer;
using farming_test::abm;
using farming_test::ground_at;
using farming_test::options;
using farming_test::player_near;
using farming_test::UP;

// Runs the soil callback once at `pos`.
void soil_step(TestServer& s, Pos pos) {
  // Calls the action directly, so the interval of 15 and the chance of 4 play no part and one call
  // is exactly one update. The two zeros fill arguments that the callback ignores.
  abm(s, "Farming soil").action(pos, s.map().get_node(pos), 0, 0);
}

// Checks the records that register_soils and register_farmland attach, on untilled nodes as well
// as on farmland.
TEST(Soils, UntilledNodesCarryTheirFamily) {
  TestServer s(options());
  struct Case {
    const char* node;
    farming::Soil soil;
  };
  // Untilled nodes name themselves as base, while farmland names the family's plain material. The
  // rows for default:dirt_with_grass and farming:soil_wet show the difference: same dry and wet
  // names, different base.
  const Case cases[] = {
      {"default:dirt", {"default:dirt", "farming:soil", "farming:soil_wet"}},
      {"default:dirt_with_grass", {"default:dirt_with_grass", "farming:soil", "farming:soil_wet"}},
      {"default:dry_dirt_with_dry_grass",
       {"default:dry_dirt_with_dry_grass", "farming:dry_soil", "farming:dry_soil_wet"}},
      {"default:desert_sand",
       {"default:desert_sand", "farming:desert_sand_soil", "farming:desert_sand_soil_wet"}},
      {"farming:soil_wet", {"default:dirt", "farming:soil", "farming:soil_wet"}},
      {"farming:dry_soil", {"default:dry_dirt", "farming:dry_soil", "farming:dry_soil_wet"}},
  };
  for (const Case& c : cases) {
    const farming::Soil* soil = s.content().find_node(c.node)->ext.get<farming::Soil>();
    // Stops the test here, because the lines below read through the pointer.
    ASSERT_NE(soil, nullptr) << c.node;
    EXPECT_EQ(soil->base, c.soil.base) << c.node;
    EXPECT_EQ(soil->dry, c.soil.dry) << c.node;
    EXPECT_EQ(soil->wet, c.soil.wet) << c.node;
  }
  // Snowy dirt is not among the nodes that register_soils overrides, so it must have no record.
  EXPECT_EQ(s.content().find_node("default:dirt_with_snow")->ext.get<farming::Soil>(), nullptr);
  const engine::Groups sand = s.content().find_node("default:desert_sand")->groups;
  // Compares the complete table, because the override replaces the groups of desert sand instead
  // of adding to them. A lost or extra group fails here.
  EXPECT_EQ(sand, (engine::Groups{{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}, {"soil", 1}}));
}

// Each row is one call of the callback on a fresh world, so the result is a single step: wet soil
// without water ends as dry soil, not as dirt.
TEST(Soils, WetnessFollowsWaterWithinThree) {
  struct Case {
    const char* what;
    const char* farmland;
    const char* above;  // nullptr: air
    bool water;         // a water source 3 nodes away
    const char* result;
  };
  // The rows cover each branch of update_soil that needs no unloaded block. "stone smothers it"
  // has water nearby on purpose, to show that the solid node wins over the water. "grass does not"
  // shows that a node which is neither walkable nor a seed or plant does not hold the soil.
  const Case cases[] = {
      {"dry gets wet", "farming:soil", nullptr, true, "farming:soil_wet"},
      {"wet stays wet", "farming:soil_wet", nullptr, true, "farming:soil_wet"},
      {"wet dries", "farming:soil_wet", nullptr, false, "farming:soil"},
      {"dry reverts", "farming:soil", nullptr, false, "default:dirt"},
      {"a seed keeps it", "farming:soil", "farming:seed_wheat", false, "farming:soil"},
      {"a stage keeps it", "farming:soil", "farming:wheat_3", false, "farming:soil"},
      {"grass does not", "farming:soil", "default:grass_2", false, "default:dirt"},
      {"stone smothers it", "farming:soil_wet", "default:stone", true, "default:dirt"},
      {"savanna dries", "farming:dry_soil_wet", nullptr, false, "farming:dry_soil"},
      {"savanna reverts", "farming:dry_soil", nullptr, false, "default:dry_dirt"},
      {"savanna gets wet", "farming:dry_soil", nullptr, true, "farming:dry_soil_wet"},
      {"desert reverts", "farming:desert_sand_soil", nullptr, false, "default:desert_sand"},
      {"desert smothered", "farming:desert_sand_soil_wet", "default:wood", false,
       "default:desert_sand"},
  };
  for (const Case& c : cases) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    player_near(s, pos);
    ground_at(s, pos, c.farmland);
    if (c.above) s.set_node(pos + UP, Node(c.above, 0, 1));
    // The source lies 3 away on both x and z, a corner of the searched cube. In a straight line
    // that is about 4.2 nodes, so the row also proves that the distance is counted per axis.
    if (c.water) farming_test::walled_water(s, pos + Pos{3, 0, -3});
    soil_step(s, pos);
    EXPECT_EQ(s.node(pos).name, c.result) << c.what;
  }
}

// The other side of the limit. The source is at x + 4 and its stone wall at x + 3, so the search
// meets only stone, and the wet soil dries by one step.
TEST(Soils, WaterFourNodesAwayDoesNotCount) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  player_near(s, pos);
  ground_at(s, pos, "farming:soil_wet");
  farming_test::walled_water(s, pos + Pos{4, 0, 0});
  soil_step(s, pos);
  EXPECT_EQ(s.node(pos).name, "farming:soil");
}

// Water may lie in the missing block, so neither drying nor reverting may happen, but water that
// is visible must still wet the soil.
TEST(Soils, AnUnloadedBlockNearbyStopsDryingButNotWetting) {
  struct Case {
    const char* farmland;
    bool water;
    const char* result;
  };
  // With everything loaded, the first row would end as farming:soil and the second as
  // default:dirt. Only the third may change.
  const Case cases[] = {
      {"farming:soil_wet", false, "farming:soil_wet"},
      {"farming:soil", false, "farming:soil"},
      {"farming:soil", true, "farming:soil_wet"},
  };
  for (const Case& c : cases) {
    TestServer s(options());
    const Pos pos{15, 5, 0};  // on the edge of its block: x + 1 lies in the next one
    player_near(s, pos);
    ground_at(s, pos, c.farmland);
    // The source at x = 13 and its walls at x = 12 to 14 stay inside the block that remains
    // loaded.
    if (c.water) farming_test::walled_water(s, pos + Pos{-2, 0, 0});
    const Pos next = engine::block_of(pos + Pos{1, 0, 0});
    // Done after the nodes are placed and right before the callback, so that nothing in between
    // brings the block back.
    s.map().delete_blocks(next, next);
    // Makes sure the setup holds. If the neighbour were still loaded, the results below would
    // prove nothing about missing blocks.
    ASSERT_FALSE(s.map().get_node_or_nil(pos + Pos{1, 0, 0}));
    soil_step(s, pos);
    EXPECT_EQ(s.map().get_node(pos).name, c.result) << c.farmland << " water " << c.water;
  }
}

// Covers the early return for an unreadable node above. Without that return the soil, which has no
// water, could be judged without knowing what grows on it.
TEST(Soils, NothingHappensUnderAnUnloadedBlock) {
  TestServer s(options());
  const Pos pos{0, 15, 0};  // the node above lies in the next block up
  player_near(s, pos);
  ground_at(s, pos, "farming:soil_wet");
  // The soil is at y = 15, the top of its block, so y = 16 belongs to the block that is removed.
  const Pos next = engine::block_of(pos + UP);
  s.map().delete_blocks(next, next);
  soil_step(s, pos);
  EXPECT_EQ(s.map().get_node(pos).name, "farming:soil_wet");
}

// Follows the whole way from grass to farmland and back. The record of the grass supplies the name
// farming:soil, and the record of farming:soil supplies default:dirt, so the grass is not
// restored.
TEST(Soils, TilledGrassRevertsToPlainDirt) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  ground_at(s, pos, "default:dirt_with_grass");
  sam.give("farming:hoe_stone").use(pos, Face::PosY);
  // Confirms that the hoe worked before the callback runs. Otherwise a failure at the end could
  // come from either step.
  ASSERT_EQ(s.node(pos).name, "farming:soil");
  soil_step(s, pos);
  EXPECT_EQ(s.node(pos).name, "default:dirt");
}

// The callback finds farmland through the "field" group alone, so the test checks both halves: the
// callback asks for that group, and all six nodes are in it.
TEST(Soils, TheCallbackWatchesEveryFarmland) {
  TestServer s(options());
  const engine::AbmDef& a = abm(s, "Farming soil");
  EXPECT_EQ(a.nodenames, std::vector<std::string>{"group:field"});
  EXPECT_EQ(a.interval, 15);
  EXPECT_EQ(a.chance, 4);
  for (const char* f :
       {"farming:soil", "farming:soil_wet", "farming:dry_soil", "farming:dry_soil_wet",
        "farming:desert_sand_soil", "farming:desert_sand_soil_wet"})
    EXPECT_EQ(s.content().get_item_group(f, "field"), 1) << f;
}

// Digs each farmland as a player would and looks into the inventory, so the drop is tested
// together with the way it reaches the player.
TEST(Drops, FarmlandGivesItsBaseMaterial) {
  const std::map<std::string, std::string> cases = {
      {"farming:soil", "default:dirt"},
      {"farming:soil_wet", "default:dirt"},
      {"farming:dry_soil", "default:dry_dirt"},
      {"farming:dry_soil_wet", "default:dry_dirt"},
      {"farming:desert_sand_soil", "default:desert_sand"},
      {"farming:desert_sand_soil_wet", "default:desert_sand"},
  };
  for (const auto& [farmland, base] : cases) {
    // A new world per row starts with a new inventory, so an earlier row's dirt cannot satisfy a
    // later one.
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    ground_at(s, pos, farmland);
    sam.give("test:pick").dig(pos);
    // Shows that the dig succeeded, apart from what it gave.
    EXPECT_EQ(s.node(pos).name, "air") << farmland;
    EXPECT_TRUE(sam.inv().contains_item("main", ItemStack(base))) << farmland;
    EXPECT_FALSE(sam.inv().contains_item("main", ItemStack(farmland))) << farmland;
  }
}

// The drop is random, so the test draws many times and asks that both outcomes turn up and no
// other does.
TEST(Drops, GrassesGiveOneItemSometimesASeed) {
  TestServer s(options());
  struct Case {
    const char* grass;
    const char* seed;
    const char* otherwise;
  };
  const Case cases[] = {
      {"default:grass_1", "farming:seed_wheat", "default:grass_1"},
      {"default:grass_3", "farming:seed_wheat", "default:grass_1"},
      {"default:grass_5", "farming:seed_wheat", "default:grass_1"},
      {"default:junglegrass", "farming:seed_cotton", "default:junglegrass"},
  };
  for (const Case& c : cases) {
    bool seed = false, other = false;
    // With a seed chance of 1 in 5, missing it 300 times in a row has a probability of about 10 to
    // the power -29, and for 1 in 8 about 4 times 10 to the power -18. A failure is therefore not
    // bad luck.
    for (int draw = 0; draw < 300; ++draw) {
      const auto drops = s->core().get_node_drops(Node(c.grass), "");
      // Checked on each draw, as the limit of one item must hold every time and the lines below
      // read the first entry.
      ASSERT_EQ(drops.size(), 1u) << c.grass;
      ASSERT_EQ(drops[0].count(), 1) << c.grass;
      if (drops[0].name() == c.seed)
        seed = true;
      else if (drops[0].name() == c.otherwise)
        other = true;
      else
        ADD_FAILURE() << c.grass << " dropped " << drops[0].to_string();
    }
    EXPECT_TRUE(seed) << c.grass;
    EXPECT_TRUE(other) << c.grass;
  }
}

// Unlike the grasses, this drop has no chance in it, so one draw compared with the full list is
// enough.
TEST(Drops, WildCottonGivesACottonSeed) {
  TestServer s(options());
  EXPECT_EQ(s->core().get_node_drops(Node("farming:cotton_wild"), ""),
            std::vector<ItemStack>{ItemStack("farming:seed_cotton")});
}

// A 3 x 3 grid from up to nine cells, row by row.
std::vector<ItemStack> grid(std::vector<std::string> cells) {
  // Fills the missing cells with empty strings, so a case may stop after its last used cell. {C,
  // C, "", C, C} fills cells 0, 1, 3 and 4, the upper left 2 x 2 square.
  cells.resize(9);
  std::vector<ItemStack> out;
  for (const std::string& c : cells) out.push_back(c.empty() ? ItemStack() : ItemStack(c));
  return out;
}

TEST(Recipes, WheatCottonAndStraw) {
  TestServer s(options());
  const std::string W = "farming:wheat", C = "farming:cotton";
  struct Case {
    std::vector<std::string> cells;
    const char* output;
  };
  // The string row uses cells 1 and 4, two cotton one above the other in the middle column. Nine
  // wheat give 3 straw and each straw gives 3 wheat back, so nothing is lost or gained. Three
  // wheat in a row match no recipe and yield an empty result.
  const Case cases[] = {
      {{W, "", "", W, "", "", "", W, W}, "farming:flour"},  // shapeless, anywhere
      {{C, C, "", C, C}, "wool:white"},
      {{"", C, "", "", C}, "farming:string 2"},
      {{W, W, W, W, W, W, W, W, W}, "farming:straw 3"},
      {{"farming:straw"}, "farming:wheat 3"},
      {{W, W, W}, ""},
  };
  for (const Case& c : cases) {
    auto r =
        s.content().crafts().get_craft_result(CraftMethod::Normal, 3, grid(c.cells), s.content());
    // The text form holds name and count together, so "farming:string 2" checks both at once.
    EXPECT_EQ(r.item.to_string(), c.output) << c.output;
  }
  auto bread = s.content().crafts().get_craft_result(CraftMethod::Cooking, 1,
                                                     {ItemStack("farming:flour")}, s.content());
  EXPECT_EQ(bread.item, ItemStack("farming:bread"));
  EXPECT_EQ(bread.time, 15);
}

TEST(Recipes, Fuels) {
  TestServer s(options());
  // The expected times of the shapes follow from their volume. A stair fills 6/8 of a node, and
  // 6/8 of 3 is 2.25, so 2. The inner stair has 7/8, 2.625, so 2. The outer stair has 5/8, 1.875,
  // so 1. The slab has 4/8, 1.5, so 1.
  const std::map<std::string, double> cases = {
      {"farming:wheat", 1},
      {"farming:cotton", 1},
      {"farming:string", 1},
      {"farming:hoe_wood", 5},
      {"farming:straw", 3},
      // The straw shapes burn their share of the straw's 3 s, rounded down.
      {"stairs:stair_straw", 2},
      {"stairs:stair_inner_straw", 2},
      {"stairs:stair_outer_straw", 1},
      {"stairs:slab_straw", 1},
  };
  for (const auto& [item, time] : cases) {
    auto r =
        s.content().crafts().get_craft_result(CraftMethod::Fuel, 1, {ItemStack(item)}, s.content());
    EXPECT_EQ(r.time, time) << item;
  }
}

// The shapes are registered by the stairs package from what register_straw passes in, so this
// checks that the names, descriptions and groups arrive there.
TEST(Straw, ShapesAndLooks) {
  TestServer s(options());
  const std::map<std::string, std::string> shapes = {
      {"stairs:stair_straw", "Straw Stair"},
      {"stairs:stair_inner_straw", "Inner Straw Stair"},
      {"stairs:stair_outer_straw", "Outer Straw Stair"},
      {"stairs:slab_straw", "Straw Slab"},
  };
  for (const auto& [name, description] : shapes) {
    const engine::NodeDef* def = s.content().find_node(name);
    ASSERT_NE(def, nullptr) << name;
    EXPECT_EQ(def->description, description);
    // The rating of 4 comes from the group table that the straw block and its shapes share.
    EXPECT_EQ(engine::group_rating(def->groups, "flammable"), 4) << name;
  }
  const engine::NodeDef* straw = s.content().find_node("farming:straw");
  // Checked on the full block only, since register_straw adds this group after copying the shared
  // table.
  EXPECT_EQ(engine::group_rating(straw->groups, "fall_damage_add_percent"), -30);
  EXPECT_FALSE(straw->is_ground_content);
}

TEST(Food, BreadRestoresFiveHealth) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  // Starts low enough that the 5 points are not cut off by a full health bar.
  sam.set_hp(10);
  sam.give("farming:bread 2").use();
  EXPECT_EQ(sam.hp(), 15);
  // One of the two loaves is left, so a use takes exactly one from the stack.
  EXPECT_EQ(sam.wielded(), ItemStack("farming:bread"));
}

TEST(WildCotton, GrowsOnSavannaGrass) {
  TestServer s(options());
  const engine::DecorationDef* deco = nullptr;
  for (const engine::DecorationDef& d : s->mapgen().registered_decorations())
    if (d.name == "farming:cotton_wild") deco = &d;
  // The loop leaves the pointer null if no decoration has the name, and the checks below read
  // through it.
  ASSERT_NE(deco, nullptr);
  EXPECT_EQ(deco->place_on, std::vector<std::string>{"default:dry_dirt_with_dry_grass"});
  EXPECT_EQ(deco->biomes, std::vector<std::string>{"savanna"});
  // The decoration refers to the node by name, so this text has to match the name under which
  // register_wild_cotton registers the node.
  EXPECT_EQ(deco->decoration, std::vector<std::string>{"farming:cotton_wild"});
}

}  // namespace
