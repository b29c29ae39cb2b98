// The package's recipes through the engine's craft queries: crafting grids, tool repair,
// cooking and fuel times (an item's own entry before its group's), and a check that every
// name the recipes use is registered.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/testing/test_server.h"

namespace {

using engine::CraftMethod;
using engine::CraftResult;
using engine::ItemStack;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

using Rows = std::vector<std::vector<std::string>>;

// Items of the test package standing for members of groups other parts or packages fill.
TestOptions with_group_items() {
  // The default package is loaded together with a callback that registers the extra items, so
  // recipes asking for a group can be tried with an item that no recipe names directly.
  TestOptions o;
  o.packages = {"default"};
  o.load = [](engine::Server& s) {
    // The definition holds nothing but groups, because group membership is what the recipes look
    // at. It is built anew for each item, so no group carries over from one to the next.
    auto item = [&](const char* name, engine::Groups groups) {
      engine::ItemDef def;
      def.groups = std::move(groups);
      s.content().register_craftitem(name, std::move(def));
    };
    // A rating of 1 is enough to be a member of a group.
    item("test:planks", {{"wood", 1}});
    item("test:cobble", {{"stone", 1}});
    item("test:sand", {{"sand", 1}, {"falling_node", 1}});
    item("test:log", {{"tree", 1}});
    item("test:leaves", {{"leaves", 1}});
    item("test:sapling", {{"sapling", 1}});
    item("test:twig", {{"stick", 1}});
  };
  return o;
}

// A 3 by 3 crafting grid holding `rows` with its top left cell at (`col`, `row`).
std::vector<ItemStack> grid(const Rows& rows, int col = 0, int row = 0) {
  // Cells are stored row by row, so a cell has the index (row + y) * 3 + col + x. One item with
  // col 1 and row 2 lands in 2 * 3 + 1 = 7, the middle of the bottom row. The offset and the shape
  // together must fit into three by three, since the index is not checked.
  std::vector<ItemStack> g(9);
  // An empty string is skipped and leaves the default, empty stack in its cell.
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (!rows[y][x].empty()) g[size_t((row + int(y)) * 3 + col + int(x))] = ItemStack(rows[y][x]);
  return g;
}

// A filled square: n = 2 gives four cells and n = 3 gives nine, which covers both the small and
// the large block recipes.
Rows same(const std::string& item, int n) {
  return Rows(size_t(n), std::vector<std::string>(size_t(n), item));
}

// Asks for the normal craft of a grid three wide and returns the result as an item string, with
// the count after the name when it is more than one. The tests expect an empty string when no
// recipe matches.
std::string craft_output(TestServer& s, const std::vector<ItemStack>& g) {
  CraftResult r = s.content().crafts().get_craft_result(CraftMethod::Normal, 3, g, s.content());
  return r.item.to_string();
}

TEST(Crafting, GridsGiveTheirOutputs) {
  // The position defaults to the top left, and the rows below vary it in places to show that a
  // shaped recipe may sit anywhere in the grid.
  struct Case {
    Rows rows;
    int col = 0, row = 0;
    std::string output;  // "" = nothing
  };
  const std::string steel = "default:steel_ingot", stick = "default:stick",
                    copper = "default:copper_ingot";
  const std::string planks = "test:planks", cobble = "test:cobble", cactus = "default:cactus";
  const std::string paper = "default:paper", papyrus = "default:papyrus";
  // Direction matters: three papers in a column give a book and three in a row give nothing, while
  // papyrus makes paper when laid in a row. Rows with test items prove that the recipe asks for a
  // group, as with the stone pickaxe, which also mixes two kinds of stick.
  const std::vector<Case> cases = {
      // Craft items.
      {{{planks}}, 1, 2, "default:stick 4"},
      {{{paper}, {paper}, {paper}}, 2, 0, "default:book"},
      {{{paper, paper, paper}}, 0, 0, ""},
      {{{papyrus, papyrus, papyrus}}, 0, 1, "default:paper"},
      {{{copper, copper, copper}, {copper, "default:tin_ingot", copper}, {copper, copper, copper}},
       0,
       0,
       "default:bronze_ingot 9"},
      {same("default:mese_crystal_fragment", 3), 0, 0, "default:mese_crystal"},
      {{{"default:mese_crystal"}}, 0, 0, "default:mese_crystal_fragment 9"},
      {{{"default:mese"}}, 0, 0, "default:mese_crystal 9"},
      {{{"default:coalblock"}}, 0, 0, "default:coal_lump 9"},
      {{{"default:brick"}}, 0, 0, "default:clay_brick 4"},
      {{{"default:clay"}}, 0, 0, "default:clay_lump 4"},
      // Tools, from any member of the material's group and sticks of any kind.
      {{{cobble, cobble, cobble}, {"", stick, ""}, {"", "test:twig", ""}},
       0,
       0,
       "default:pick_stone"},
      {{{planks, planks, planks}, {"", stick, ""}, {"", stick, ""}}, 0, 0, "default:pick_wood"},
      {{{planks}, {stick}, {stick}}, 1, 0, "default:shovel_wood"},
      {{{steel, steel}, {steel, stick}, {"", stick}}, 1, 0, "default:axe_steel"},
      {{{"default:diamond"}, {"default:diamond"}, {stick}}, 2, 0, "default:sword_diamond"},
      {{{"default:mese_crystal"}, {stick}, {stick}}, 0, 0, "default:shovel_mese"},
      {{{"default:bronze_ingot", "default:bronze_ingot", "default:bronze_ingot"},
        {"", stick, ""},
        {"", stick, ""}},
       0,
       0,
       "default:pick_bronze"},
      // The axe does not mirror, and a pickaxe head needs its handle.
      {{{steel, steel}, {stick, steel}, {stick, ""}}, 0, 0, ""},
      {{{steel, steel, steel}, {"", stick, ""}}, 0, 0, ""},
      // Base recipes: one cell, squares and their own shapes.
      {{{"default:tree"}}, 2, 2, "default:wood 4"},
      {{{"default:jungletree"}}, 0, 0, "default:junglewood 4"},
      {{{"default:bush_stem"}}, 0, 0, "default:wood"},
      {{{"default:acacia_bush_stem"}}, 0, 0, "default:acacia_wood"},
      {{{"default:bronzeblock"}}, 0, 0, "default:bronze_ingot 9"},
      {{{"default:snowblock"}}, 0, 0, "default:snow 9"},
      {{{"default:sandstone"}}, 0, 0, "default:sand 4"},
      {same("default:sand", 2), 1, 1, "default:sandstone"},
      {{{"default:sand", "default:sand"}, {"default:sand", ""}}, 0, 0, ""},
      {same("default:sandstone", 2), 0, 0, "default:sandstonebrick 4"},
      {same("default:sandstone", 3), 0, 0, "default:sandstone_block 9"},
      {same("default:silver_sand", 2), 0, 0, "default:silver_sandstone"},
      {same("default:clay_lump", 2), 0, 0, "default:clay"},
      {same("default:clay_brick", 2), 0, 0, "default:brick"},
      {same("default:stone", 2), 0, 0, "default:stonebrick 4"},
      {same("default:desert_stone", 3), 0, 0, "default:desert_stone_block 9"},
      {same("default:coal_lump", 3), 0, 0, "default:coalblock"},
      {same("default:steel_ingot", 3), 0, 0, "default:steelblock"},
      {same("default:obsidian_shard", 3), 0, 0, "default:obsidian"},
      {same("default:obsidian", 3), 0, 0, "default:obsidian_block 9"},
      {same("default:junglesapling", 3), 0, 0, "default:emergent_jungle_sapling"},
      {{{steel, steel, steel}, {steel, steel, steel}, {"", stick, ""}},
       0,
       0,
       "default:sign_wall_steel 3"},
      {{{planks, planks, planks}, {planks, planks, planks}, {"", "test:twig", ""}},
       0,
       0,
       "default:sign_wall_wood 3"},
      {{{planks, planks, planks},
        {"default:book", "default:book", "default:book"},
        {planks, planks, planks}},
       0,
       0,
       "default:bookshelf"},
      {{{stick, "", stick}, {stick, stick, stick}, {stick, "", stick}},
       0,
       0,
       "default:ladder_wood 5"},
      {{{steel, "", steel}, {steel, steel, steel}, {steel, "", steel}},
       0,
       0,
       "default:ladder_steel 15"},
      {{{"default:glass"}, {"default:mese_crystal"}}, 1, 1, "default:meselamp"},
      {{{"", cactus, ""}, {cactus, cactus, cactus}, {"", cactus, ""}},
       0,
       0,
       "default:large_cactus_seedling"},
  };
  // One server serves the whole table, because each row only queries a grid of its own and takes
  // nothing from an inventory.
  TestServer s(with_group_items());
  for (const Case& c : cases) {
    std::string where;
    // Builds a readable label from the cells for a failing row, with a dash for an empty cell, so
    // an axe shape reads as its items in order and the gap stays visible.
    for (const auto& r : c.rows)
      for (const auto& cell : r) where += (cell.empty() ? "-" : cell) + " ";
    EXPECT_EQ(craft_output(s, grid(c.rows, c.col, c.row)), c.output) << where;
  }
}

TEST(Crafting, SticksFromPlanksInThePlayersGrid) {
  TestServer s(with_group_items());
  TestPlayer sam = s.join("sam");
  // Index 4 is the middle cell of the three by three grid. Two planks go in, so that one craft can
  // be told apart from using up the whole stack.
  sam.inv().set_stack("craft", 4, ItemStack("test:planks", 2));
  sam.craft();
  EXPECT_TRUE(sam.inv().contains_item("main", ItemStack("default:stick", 4)));
  // One plank pays for the four sticks and the other stays in its cell.
  EXPECT_EQ(sam.inv().get_stack("craft", 4), ItemStack("test:planks"));
}

TEST(Crafting, ToolRepairAddsTwoPercent) {
  struct Case {
    std::string a, b;
    int wear_a, wear_b;
    std::string output;
  };
  // The second row, traced: 65535 - 65000 leaves 535 uses on each axe, twice that is 1070, plus
  // 1311 gives 2381, and 65535 - 2381 is a wear of 63154. For the swords the sum goes past 65535,
  // so it is capped at an unworn tool, whose string shows neither count nor wear.
  const std::vector<Case> cases = {
      // Two thirds worn: 2 x 25535 left plus 1311 (2 % of 65535) -> wear 13154, where the plain
      // sum would give 14465.
      {"default:pick_steel", "default:pick_steel", 40000, 40000, "default:pick_steel 1 13154"},
      {"default:axe_wood", "default:axe_wood", 65000, 65000, "default:axe_wood 1 63154"},
      // Never better than new.
      {"default:sword_mese", "default:sword_mese", 0, 1000, "default:sword_mese"},
      // Different tools do not combine.
      {"default:pick_steel", "default:pick_stone", 40000, 40000, ""},
      {"default:pick_steel", "default:axe_steel", 40000, 40000, ""},
  };
  TestServer s({"default"});
  for (const Case& c : cases) {
    std::vector<ItemStack> g(9);
    // Cells 0 and 5 are in different rows and do not touch, so the repair must not depend on where
    // the two tools lie. The wear is held in sixteen bits, so the table's values have to stay at
    // or below 65535.
    g[0] = ItemStack(c.a, 1, uint16_t(c.wear_a));
    g[5] = ItemStack(c.b, 1, uint16_t(c.wear_b));
    EXPECT_EQ(craft_output(s, g), c.output) << c.a << " + " << c.b;
  }
}

TEST(Crafting, CookingRecipes) {
  struct Case {
    std::string input, output;
  };
  // The last two rows are results of cooking themselves and must not cook any further.
  const std::vector<Case> cases = {
      {"test:sand", "default:glass"},  // any member of the group
      {"default:obsidian_shard", "default:obsidian_glass"},
      {"default:cobble", "default:stone"},
      {"default:mossycobble", "default:stone"},
      {"default:desert_cobble", "default:desert_stone"},
      {"default:clay_lump", "default:clay_brick"},
      {"default:copper_lump", "default:copper_ingot"},
      {"default:gold_lump", "default:gold_ingot"},
      {"default:iron_lump", "default:steel_ingot"},
      {"default:tin_lump", "default:tin_ingot"},
      {"default:stone", ""},
      {"default:steel_ingot", ""},
  };
  // The group items are needed for the first row, which has to match through the sand group and
  // not through a recipe for that one item.
  TestServer s(with_group_items());
  for (const Case& c : cases) {
    // Cooking takes a single input, so the grid is one cell wide and holds one stack.
    CraftResult r = s.content().crafts().get_craft_result(CraftMethod::Cooking, 1,
                                                          {ItemStack(c.input)}, s.content());
    EXPECT_EQ(r.item.to_string(), c.output) << c.input;
    // The time is compared just for rows that cook, since a row without a recipe has no cooking
    // time to speak of.
    if (!c.output.empty()) {
      EXPECT_EQ(r.time, 3.0) << c.input << ": the default cooking time";
    }
  }
}

TEST(Crafting, FuelTimesWithOwnEntriesBeforeGroupEntries) {
  struct Case {
    std::string item;
    double burntime;  // 0 = not fuel
  };
  // A jungle trunk burns for 38 by its own entry, although as a trunk it could also match the
  // group's 30, which is what the plain test log gets. Planks work alike: 5 for aspen and 9 for
  // jungle, against 7 for the group. An own entry that lost to its group would show up here as the
  // group's number.
  const std::vector<Case> cases = {
      // Trunks: own entries, and the group entry for the apple tree and foreign trunks.
      {"default:jungletree", 38},
      {"default:aspen_tree", 22},
      {"default:acacia_tree", 34},
      {"default:pine_tree", 26},
      {"test:log", 30},
      {"default:aspen_wood", 5},
      {"default:junglewood", 9},
      {"test:planks", 7},
      {"default:pine_sapling", 5},
      {"default:junglesapling", 6},
      {"test:sapling", 5},
      {"default:emergent_jungle_sapling", 7},
      {"default:pine_bush_sapling", 2},
      {"default:bush_stem", 7},
      {"default:acacia_bush_stem", 8},
      {"default:fence_wood", 7},
      {"default:fence_rail_aspen_wood", 3},
      {"test:leaves", 4},
      {"default:junglegrass", 3},
      {"default:cactus", 15},
      {"default:large_cactus_seedling", 5},
      {"default:papyrus", 3},
      {"default:bookshelf", 30},
      {"default:ladder_wood", 7},
      {"default:lava_source", 60},
      {"default:sign_wall_wood", 10},
      {"default:coalblock", 370},
      {"default:dry_shrub", 2},
      // Only the first height of the grasses burns.
      {"default:grass_1", 2},
      {"default:grass_2", 0},
      {"default:fern_1", 2},
      {"default:fern_3", 0},
      {"default:dry_grass_1", 2},
      {"default:marram_grass_1", 2},
      // Craft items and books.
      {"default:coal_lump", 40},
      {"default:book", 3},
      {"default:book_written", 3},
      {"default:paper", 1},
      {"default:stick", 1},
      {"test:twig", 1},
      // Not fuel.
      {"default:sign_wall_steel", 0},
      {"default:ladder_steel", 0},
      {"default:stone", 0},
      {"test:cobble", 0},
      {"default:steel_ingot", 0},
      {"default:lava_flowing", 0},
  };
  TestServer s(with_group_items());
  for (const Case& c : cases) {
    // For fuel the burn time comes back in the result's time field, and 0 stands for an item that
    // does not burn.
    CraftResult r = s.content().crafts().get_craft_result(CraftMethod::Fuel, 1, {ItemStack(c.item)},
                                                          s.content());
    // Comparing doubles exactly works here, because the burn times are whole numbers and those
    // have an exact representation.
    EXPECT_EQ(r.time, c.burntime) << c.item;
  }
}

// Names the recipes use that other parts of this package register, for the parts not built
// yet. A part counts as built as soon as one of its item names is registered; from then on
// every one of its names must be.
struct PendingPart {
  const char* part;
  // Item names and group names stand in one list. Both are excused while the part is pending, but
  // item names alone decide whether it counts as built.
  std::vector<std::string> names;
};

// The list is built on the first call and then kept for the rest of the run, so the returned
// reference stays valid.
const std::vector<PendingPart>& pending_parts() {
  static const std::vector<PendingPart> parts = {
      {"tree and bush nodes",
       {"default:tree",
        "default:jungletree",
        "default:pine_tree",
        "default:acacia_tree",
        "default:aspen_tree",
        "default:wood",
        "default:junglewood",
        "default:pine_wood",
        "default:acacia_wood",
        "default:aspen_wood",
        "default:bush_stem",
        "default:acacia_bush_stem",
        "default:pine_bush_stem",
        "default:aspen_sapling",
        "default:pine_sapling",
        "default:acacia_sapling",
        "default:junglesapling",
        "default:emergent_jungle_sapling",
        "default:pine_bush_sapling",
        "default:bush_sapling",
        "default:acacia_bush_sapling",
        "group:tree",
        "group:wood",
        "group:sapling",
        "group:leaves"}},
      {"building nodes",
       {"default:glass", "default:obsidian_glass", "default:bookshelf", "default:brick",
        "default:sign_wall_steel", "default:sign_wall_wood", "default:ladder_wood",
        "default:ladder_steel", "default:meselamp", "default:fence_wood",
        "default:fence_junglewood", "default:fence_pine_wood", "default:fence_acacia_wood",
        "default:fence_aspen_wood", "default:fence_rail_wood", "default:fence_rail_junglewood",
        "default:fence_rail_pine_wood", "default:fence_rail_acacia_wood",
        "default:fence_rail_aspen_wood"}},
      {"cactus, papyrus and grass nodes",
       {"default:cactus", "default:large_cactus_seedling", "default:papyrus", "default:junglegrass",
        "default:grass_1", "default:dry_grass_1", "default:fern_1", "default:marram_grass_1",
        "default:dry_shrub"}},
  };
  return parts;
}

// Gathers what is registered, sets aside the names of parts that are still pending, then walks
// through the recipes and collects each name that falls in neither set. Failing once at the end
// shows the whole list instead of stopping at the first name.
TEST(Crafting, EveryNameInTheRecipesIsRegistered) {
  TestServer s({"default"});
  const engine::ContentRegistry& reg = s.content();
  // Holds names in the form the recipes use, with the group: prefix, so a recipe cell can be
  // looked up as it stands.
  std::set<std::string> groups_with_members;
  // A group counts as known when at least one registered item is in it. A rating of 0 means not a
  // member, so such an entry does not make the group known.
  for (const std::string& name : reg.item_names())
    if (const engine::ItemDef* def = reg.find_item(name))
      for (const auto& [group, rating] : def->groups)
        if (rating != 0) groups_with_members.insert("group:" + group);

  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix. Group names go to the collected set and the others to the registry.
  auto known = [&](const std::string& name) {
    if (name.rfind("group:", 0) == 0) return groups_with_members.count(name) > 0;
    return reg.is_known_item(name);
  };
  std::set<std::string> pending;
  for (const PendingPart& p : pending_parts()) {
    bool built = false;
    // Group names are left out of this decision: an item of another part may already belong to the
    // wood group, for example, and that says nothing about the tree nodes being there.
    for (const std::string& name : p.names)
      built = built || (name.rfind("group:", 0) != 0 && reg.is_known_item(name));
    // The excuse holds for a whole part or not at all. Once default:glass is registered, a missing
    // default:meselamp is no longer pending and gets reported.
    if (!built) pending.insert(p.names.begin(), p.names.end());
  }
  std::map<std::string, std::string> missing;  // name -> a recipe using it
  auto check = [&](const std::string& name, const engine::CraftRecipe& r) {
    // Empty names are the gaps in a shaped recipe and need no item.
    if (name.empty() || known(name) || pending.count(name)) return;
    // Inserting into the map keeps the first entry for a name, so a name missing from many recipes
    // is reported once, with the first recipe that used it.
    missing.emplace(name, r.output.empty() ? "a fuel or cooking input" : r.output);
  };
  // Both the rows of a shaped recipe and the flat item list are checked, so the loop need not know
  // which of them a recipe fills.
  for (const engine::CraftRecipe& r : reg.crafts().recipes()) {
    for (const auto& row : r.recipe)
      for (const std::string& cell : row) check(cell, r);
    for (const std::string& item : r.items) check(item, r);
    // The output may carry a count, so it is cut at the first space: default:stick 4 becomes
    // default:stick. Without a space the search finds nothing and the whole string is taken.
    if (!r.output.empty()) check(r.output.substr(0, r.output.find(' ')), r);
  }
  std::string report;
  // The map is sorted, so the report lists the names in alphabetical order.
  for (const auto& [name, used_by] : missing) report += "\n  " + name + " (in " + used_by + ")";
  EXPECT_TRUE(missing.empty()) << "unregistered names in recipes:" << report;
}

}  // namespace
