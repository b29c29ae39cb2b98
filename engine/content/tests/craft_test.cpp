/*
 * Checks how the craft registry matches grids, consumes ingredients, answers recipe queries and
 * clears recipes. Small builders make CraftRecipe values, each test registers the ones it needs,
 * and the grids it then submits are compared with expected item texts, times and leftovers. Tests
 * share no recipes, because googletest builds a new fixture for each one. Within a test the
 * registration order matters: when several crafting recipes match, the later one wins. Item groups
 * such as wood or stone are not set up here but come from the content fixture.
 */
#include <gtest/gtest.h>

#include "engine/content/craft.h"
#include "engine/content/tests/fixture.h"

namespace engine {
namespace {

// Rows run top to bottom and cells left to right, with "" for a cell that must stay empty. {{W},
// {S}, {S}} is therefore one column, three cells high.
CraftRecipe shaped(std::string output, std::vector<std::vector<std::string>> rows) {
  CraftRecipe r;
  r.type = CraftRecipe::Type::Shaped;
  r.output = std::move(output);
  r.recipe = std::move(rows);
  return r;
}

CraftRecipe shapeless(std::string output, std::vector<std::string> items) {
  CraftRecipe r;
  r.type = CraftRecipe::Type::Shapeless;
  r.output = std::move(output);
  r.items = std::move(items);
  return r;
}

// A time of zero or less leaves cooktime at the value CraftRecipe starts with, so the default is
// tested rather than an explicit zero. CookingTimes expects 3.0 for such a recipe.
CraftRecipe cooking(std::string output, std::string input, double time = 0) {
  CraftRecipe r;
  r.type = CraftRecipe::Type::Cooking;
  r.output = std::move(output);
  r.items = {std::move(input)};
  if (time > 0) r.cooktime = time;
  return r;
}

// A fuel recipe has no output; a match is seen only in the result's time, which carries burntime.
CraftRecipe fuel(std::string input, double burntime) {
  CraftRecipe r;
  r.type = CraftRecipe::Type::Fuel;
  r.items = {std::move(input)};
  r.burntime = burntime;
  return r;
}

// A 3x3 grid from nine item texts ("" = empty).
std::vector<ItemStack> grid(const std::vector<std::string>& cells) {
  std::vector<ItemStack> out;
  // Each text must be one that ItemStack::parse accepts, since the result is dereferenced
  // unchecked. The number of cells is not checked either: callers also pass one cell with width 1
  // and four with width 2.
  for (const std::string& c : cells) out.push_back(*ItemStack::parse(c));
  return out;
}

// Keep the content before the reference: members are initialised in declaration order, and crafts
// binds to the registry inside c.
struct Crafts : ::testing::Test {
  test::Content c;
  CraftRegistry& crafts = c.reg.crafts();

  // Returns the output as text, "" when nothing matches. A count of one is not written, so a
  // single shovel reads "default:shovel_wood" while four planks read "default:wood 4". The grid
  // left after the craft is not requested here; tests that need it call get_craft_result
  // themselves.
  std::string craft(const std::vector<std::string>& cells, int width = 3) {
    return crafts.get_craft_result(CraftMethod::Normal, width, grid(cells), c.reg).item.to_string();
  }
};

TEST_F(Crafts, ShapedRecipesMatchAnywhereButNotMirrored) {
  // Capitals W and S are group patterns for recipes; the lower-case names below are real items for
  // the grids. M is cobble, which the axe cases rely on being in group:stone.
  const std::string W = "group:wood", S = "group:stick", M = "default:cobble";
  crafts.register_craft(shaped("default:shovel_wood", {{W}, {S}, {S}}));
  crafts.register_craft(shaped("default:axe_stone", {{"group:stone", "group:stone"}, {"group:stone", S}, {"", S}}));
  crafts.register_craft(shaped("default:pick_wood", {{W, W, W}, {"", S, ""}, {"", S, ""}}));
  crafts.register_craft(shaped("default:sandstone", {{"default:sand", "default:sand"}, {"default:sand", "default:sand"}}));
  const std::string w = "default:wood", j = "default:junglewood", s = "default:stick", sa = "default:sand";
  struct Case {
    const char* what;
    std::vector<std::string> cells;
    const char* output;
  };
  // Cells are listed row by row, so index 4 is the centre. The shovel in the middle column fills
  // indices 1, 4 and 7, a box one wide and three high, which is the recipe's own shape. A stray
  // item widens that box, and a missing stick shortens it, so neither matches.
  const Case cases[] = {
      {"shovel, left column", {w, "", "", s, "", "", s, "", ""}, "default:shovel_wood"},
      {"shovel, middle column", {"", j, "", "", s, "", "", s, ""}, "default:shovel_wood"},
      {"shovel, right column", {"", "", w, "", "", s, "", "", s}, "default:shovel_wood"},
      {"shovel with a stray item", {w, "", s, s, "", "", s, "", ""}, ""},
      {"shovel too short", {"", "", "", w, "", "", s, "", ""}, ""},
      {"axe", {M, M, "", M, s, "", "", s, ""}, "default:axe_stone"},
      {"axe shifted right", {"", M, "default:stone", "", M, s, "", "", s}, "default:axe_stone"},
      {"axe mirrored", {M, M, "", s, M, "", s, "", ""}, ""},
      {"axe upside down", {"", s, "", M, s, "", M, M, ""}, ""},
      {"pick, mixed planks", {w, j, w, "", s, "", "", s, ""}, "default:pick_wood"},
      {"pick missing a cell", {w, "", w, "", s, "", "", s, ""}, ""},
      {"pick with stone in the head", {w, M, w, "", s, "", "", s, ""}, ""},
      {"sandstone top left", {sa, sa, "", sa, sa, "", "", "", ""}, "default:sandstone"},
      {"sandstone bottom right", {"", "", "", "", sa, sa, "", sa, sa}, "default:sandstone"},
      {"sandstone split apart", {sa, sa, "", "", "", "", sa, sa, ""}, ""},
      {"empty grid", {"", "", "", "", "", "", "", "", ""}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(craft(k.cells), k.output);
  }
  // The same shape in a 2x2 grid.
  EXPECT_EQ(craft({sa, sa, sa, sa}, 2), "default:sandstone");
  // Wood above a single stick is only two rows high, and the shovel needs three.
  EXPECT_EQ(craft({"", w, "", s}, 2), "");
}

TEST_F(Crafts, OutputCountsAndGroupsWithSeveralNames) {
  crafts.register_craft(shaped("default:wood 4", {{"default:tree"}}));
  // A comma in a group ingredient means that the item must be in both groups, not in either one.
  crafts.register_craft(shapeless("dye:red 2", {"group:flower,color_red"}));
  EXPECT_EQ(craft({"", "", "", "", "default:tree", "", "", "", ""}), "default:wood 4");
  EXPECT_EQ(craft({"", "", "", "", "", "", "", "", "flowers:rose"}), "dye:red 2");
  EXPECT_EQ(craft({"flowers:tulip", "", "", "", "", "", "", "", ""}), "");  // a flower, not red
  EXPECT_EQ(craft({"dye:red", "", "", "", "", "", "", "", ""}), "");        // red, not a flower
}

TEST_F(Crafts, ShapelessMultisets) {
  // Position and order are free, but each filled cell must pair with exactly one ingredient. Two
  // sand and two sticks fail because a stick is left over. A stack counts as one cell whatever its
  // size, so "default:sand 40" stands for one sand.
  crafts.register_craft(shapeless("test:mix", {"default:sand", "default:sand", "default:stick"}));
  // Overlapping groups: the rose fits both; only one assignment of the two works.
  crafts.register_craft(shapeless("test:bouquet", {"group:color_red", "group:flower"}));
  const std::string sa = "default:sand", st = "default:stick";
  struct Case {
    std::vector<std::string> cells;
    const char* output;
  };
  // With a rose and a tulip, giving the rose to group:flower leaves the tulip facing
  // group:color_red, which it does not fit. The match exists only with the rose as the red item
  // and the tulip as the flower, so taking the first fit without backtracking would miss it in one
  // of the ingredient orders.
  const Case cases[] = {
      {{sa, st, sa, "", "", "", "", "", ""}, "test:mix"},
      {{"", "", "", "", "", "", st, sa, "default:sand 40"}, "test:mix"},
      {{sa, st, "", "", "", "", "", "", ""}, ""},
      {{sa, st, st, "", "", "", "", "", ""}, ""},
      {{sa, sa, st, st, "", "", "", "", ""}, ""},
      {{"flowers:rose", "dye:red", "", "", "", "", "", "", ""}, "test:bouquet"},
      {{"dye:red", "flowers:rose", "", "", "", "", "", "", ""}, "test:bouquet"},
      {{"flowers:rose", "flowers:tulip", "", "", "", "", "", "", ""}, "test:bouquet"},
      {{"dye:red", "dye:red", "", "", "", "", "", "", ""}, ""},
      {{"flowers:tulip", "flowers:tulip", "", "", "", "", "", "", ""}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cells[0] + " " + k.cells[1] + " " + k.cells[2]);
    EXPECT_EQ(craft(k.cells), k.output);
  }
}

TEST_F(Crafts, DecrementedGridAndReplacements) {
  CraftRecipe r = shaped("test:wet", {{"bucket:bucket_water", "default:sand"}});
  r.replacements = {{"bucket:bucket_water", "bucket:bucket_empty"}};
  crafts.register_craft(r);
  // Passing this vector asks for the grid as it is after the craft. It is reused for the later
  // calls, each of which replaces its contents.
  std::vector<ItemStack> left;
  CraftResult res = crafts.get_craft_result(
      CraftMethod::Normal, 3, grid({"", "", "", "bucket:bucket_water", "default:sand 5", "", "", "", ""}),
      c.reg, &left);
  EXPECT_EQ(res.item.to_string(), "test:wet");
  // The empty bucket went back into the grid, so nothing is left to hand out separately.
  EXPECT_TRUE(res.replacements.empty());
  EXPECT_EQ(left[3].to_string(), "bucket:bucket_empty");  // in place of the used bucket
  EXPECT_EQ(left[4].to_string(), "default:sand 4");
  EXPECT_TRUE(left[0].empty());

  // A cell that still holds items after the craft cannot take the replacement: it is handed out.
  res = crafts.get_craft_result(CraftMethod::Normal, 3,
                                grid({"bucket:bucket_water 2", "default:sand", "", "", "", "", "", "", ""}),
                                c.reg, &left);
  // One of the two full buckets is used and one remains, which keeps the cell occupied.
  EXPECT_EQ(left[0].to_string(), "bucket:bucket_water");
  EXPECT_TRUE(left[1].empty());
  ASSERT_EQ(res.replacements.size(), 1u);
  EXPECT_EQ(res.replacements[0].to_string(), "bucket:bucket_empty");

  // No match leaves the grid as it was.
  auto g = grid({"default:sand", "", "", "", "", "", "", "", ""});
  res = crafts.get_craft_result(CraftMethod::Normal, 3, g, c.reg, &left);
  EXPECT_TRUE(res.item.empty());
  // Before this call left still held the previous craft's grid, so equality shows that it is
  // overwritten even when nothing matches.
  EXPECT_EQ(left, g);
}

TEST_F(Crafts, ToolRepair) {
  CraftRecipe repair;
  repair.type = CraftRecipe::Type::ToolRepair;
  // Negative wear is a bonus: it gives life back to the repaired tool.
  repair.additional_wear = -0.02;
  crafts.register_craft(repair);
  struct Case {
    std::vector<std::string> cells;
    const char* output;
  };
  // Remaining life 25535 + 35535, plus 2 % of 65535 (1311): wear 65535 - 62381 = 3154.
  const Case cases[] = {
      {{"default:pick_wood 1 40000", "", "", "", "", "", "", "", "default:pick_wood 1 30000"},
       "default:pick_wood 1 3154"},
      {{"default:pick_wood 1 65000", "default:pick_wood 1 65000", "", "", "", "", "", "", ""},
       "default:pick_wood 1 63154"},
      {{"default:pick_wood", "default:pick_wood 1 100", "", "", "", "", "", "", ""}, "default:pick_wood"},
      {{"default:pick_wood 1 100", "default:pick_stone 1 100", "", "", "", "", "", "", ""}, ""},
      {{"default:stick", "default:stick", "", "", "", "", "", "", ""}, ""},
      {{"default:pick_wood 1 100", "", "", "", "", "", "", "", ""}, ""},
      {{"default:pick_wood 1 100", "default:pick_wood 1 100", "default:pick_wood 1 100", "", "", "", "", "", ""},
       ""},
  };
  // For the two picks at wear 65000 the life is 535 + 535 + 1311 = 2381, giving wear 65535 - 2381
  // = 63154. A new pick with one at wear 100 would exceed full life, so the wear stops at 0 and is
  // not written. Repair needs exactly two tools of the same name: different picks, sticks, a lone
  // pick and three picks all give nothing.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cells[0] + " " + k.cells[1] + " " + k.cells[8]);
    EXPECT_EQ(craft(k.cells), k.output);
  }
  std::vector<ItemStack> left;
  crafts.get_craft_result(CraftMethod::Normal, 3,
                          grid({"default:pick_wood 1 40000", "default:pick_wood 1 30000", "", "", "", "", "", "", ""}),
                          c.reg, &left);
  // Both tools are used up, as their remaining life went into the one result.
  EXPECT_TRUE(left[0].empty());
  EXPECT_TRUE(left[1].empty());
}

TEST_F(Crafts, CookingTimes) {
  // No time is given, so this recipe cooks for the default 3 seconds.
  crafts.register_craft(cooking("default:glass", "group:sand"));
  crafts.register_craft(cooking("default:stone", "default:cobble", 5));
  struct Case {
    const char* input;
    const char* output;
    double time;
  };
  const Case cases[] = {
      {"default:sand", "default:glass", 3.0},
      {"default:desert_sand 10", "default:glass", 3.0},
      {"default:cobble", "default:stone", 5.0},
      {"default:stick", "", 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    std::vector<ItemStack> left;
    CraftResult r = crafts.get_craft_result(CraftMethod::Cooking, 1, grid({k.input}), c.reg, &left);
    EXPECT_EQ(r.item.to_string(), k.output);
    EXPECT_EQ(r.time, k.time);
    // An empty output marks the row without a match, where nothing is consumed. Otherwise one item
    // goes per cook, so ten desert sand leave nine.
    if (*k.output) {
      EXPECT_EQ(left[0].count(), ItemStack::parse(k.input)->count() - 1);
    }
  }
  // Cooking is not crafting.
  EXPECT_EQ(craft({"default:cobble", "", "", "", "", "", "", "", ""}), "");
}

// Fuel lookup differs from crafting, where a later group recipe beats an earlier one naming the
// item. Here the entry naming the item wins in either order: jungletree burns 38 although
// group:tree was added later, and junglewood burns 9 rather than the 7 of group:wood.
TEST_F(Crafts, FuelPrefersTheItemsOwnEntry) {
  crafts.register_craft(fuel("default:jungletree", 38));  // before the group entry
  crafts.register_craft(fuel("group:tree", 30));
  crafts.register_craft(fuel("group:wood", 7));
  crafts.register_craft(fuel("default:junglewood", 9));   // after the group entry
  CraftRecipe lava = fuel("bucket:bucket_lava", 60);
  lava.replacements = {{"bucket:bucket_lava", "bucket:bucket_empty"}};
  crafts.register_craft(lava);
  struct Case {
    const char* item;
    double burntime;
    const char* left;
  };
  const Case cases[] = {
      {"default:jungletree", 38, ""},
      {"default:tree", 30, ""},
      {"default:junglewood 3", 9, "default:junglewood 2"},
      {"default:wood", 7, ""},
      {"bucket:bucket_lava", 60, "bucket:bucket_empty"},
      {"default:stone", 0, "default:stone"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.item);
    std::vector<ItemStack> left;
    CraftResult r = crafts.get_craft_result(CraftMethod::Fuel, 1, grid({k.item}), c.reg, &left);
    // Without a matching fuel the time is 0 and the item stays in the grid, as the stone row
    // expects.
    EXPECT_EQ(r.time, k.burntime);
    EXPECT_TRUE(r.item.empty());
    EXPECT_EQ(left[0].to_string(), k.left);
  }
}

TEST_F(Crafts, AliasesResolveInRecipesAndGrids) {
  crafts.register_craft(shaped("old:planks 4", {{"old:log"}}));
  // This lookup runs while "old:log" is still an unknown name. Whatever the registry remembers
  // from it must not survive the alias registrations that follow, or the next craft would fail.
  EXPECT_EQ(craft({"default:tree", "", "", "", "", "", "", "", ""}), "");
  c.reg.register_alias("old:log", "default:tree");  // registered after the recipe
  c.reg.register_alias("old:planks", "default:wood");
  EXPECT_EQ(craft({"default:tree", "", "", "", "", "", "", "", ""}), "default:wood 4");
  EXPECT_EQ(craft({"old:log", "", "", "", "", "", "", "", ""}), "default:wood 4");
  auto info = crafts.get_craft_recipe("default:wood", c.reg);
  ASSERT_TRUE(info.has_value());
  // Queries give the resolved names, not the "old:log" that the recipe was written with.
  EXPECT_EQ(info->items, std::vector<std::string>{"default:tree"});
}

TEST_F(Crafts, TheLatestMatchingRecipeWins) {
  crafts.register_craft(shapeless("test:first", {"default:stick"}));
  // The later recipe wins even though it names a group and the earlier one names the stick itself.
  crafts.register_craft(shapeless("test:second", {"group:stick"}));
  EXPECT_EQ(craft({"default:stick", "", "", "", "", "", "", "", ""}), "test:second");
  crafts.register_craft(shapeless("test:third", {"default:stick"}));
  EXPECT_EQ(craft({"default:stick", "", "", "", "", "", "", "", ""}), "test:third");
}

TEST_F(Crafts, RecipeQueries) {
  crafts.register_craft(shaped("default:ladder_wood 5", {{"group:stick", "", "group:stick"},
                                                          {"group:stick", "group:stick", "group:stick"},
                                                          {"group:stick", "", "group:stick"}}));
  crafts.register_craft(shapeless("default:wood", {"default:tree", "default:tree"}));
  crafts.register_craft(cooking("default:wood", "default:jungletree", 4.6));
  crafts.register_craft(fuel("default:wood", 7));

  auto all = crafts.get_all_craft_recipes("default:wood", c.reg);
  // The fuel entry is not listed, because it uses default:wood as input and does not produce it.
  // The other two come back in registration order.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].type, "normal");
  // Width 0 marks a shapeless recipe.
  EXPECT_EQ(all[0].width, 0);
  EXPECT_EQ(all[0].items, (std::vector<std::string>{"default:tree", "default:tree"}));
  EXPECT_EQ(all[1].method, CraftMethod::Cooking);
  EXPECT_EQ(all[1].type, "cooking");
  // Width is a whole number, so 4.6 shows as 5 here; the exact value is in time.
  EXPECT_EQ(all[1].width, 5);  // the cooking time carried in the width
  EXPECT_DOUBLE_EQ(all[1].time, 4.6);
  EXPECT_EQ(all[1].items, std::vector<std::string>{"default:jungletree"});
  EXPECT_EQ(all[1].output, "default:wood");

  // The lookup ignores the output count: the plain name finds the recipe that makes 5.
  auto ladder = crafts.get_craft_recipe("default:ladder_wood", c.reg);
  ASSERT_TRUE(ladder.has_value());
  EXPECT_EQ(ladder->width, 3);
  EXPECT_EQ(ladder->output, "default:ladder_wood 5");
  ASSERT_EQ(ladder->items.size(), 9u);
  // The rows are flattened in order, with empty cells kept: index 1 is the gap in the top row and
  // index 4 the centre of the middle row.
  EXPECT_EQ(ladder->items[1], "");
  EXPECT_EQ(ladder->items[4], "group:stick");
  EXPECT_FALSE(crafts.get_craft_recipe("default:nothing", c.reg).has_value());
}

TEST_F(Crafts, Clearing) {
  crafts.register_craft(shaped("default:wood 4", {{"default:tree"}}));
  crafts.register_craft(shaped("default:junglewood 4", {{"", "default:jungletree"}}));
  crafts.register_craft(shapeless("test:mix", {"default:sand", "default:stick"}));
  crafts.register_craft(cooking("default:glass", "group:sand"));
  crafts.register_craft(fuel("group:wood", 7));

  EXPECT_TRUE(crafts.clear_craft_by_output("default:wood"));
  // The first call removed the only recipe with this output, and the return value tells whether
  // anything was removed.
  EXPECT_FALSE(crafts.clear_craft_by_output("default:wood"));
  EXPECT_EQ(craft({"default:tree", "", "", "", "", "", "", "", ""}), "");

  // Grids are compared within their bounding boxes.
  EXPECT_TRUE(crafts.clear_craft_by_input(CraftMethod::Normal, {"default:jungletree", ""}, 2));
  EXPECT_EQ(craft({"default:jungletree", "", "", "", "", "", "", "", ""}), "");
  // Sand alone is only part of the shapeless recipe's input, so nothing is removed. The full set
  // in the next call does remove it, although the order is reversed.
  EXPECT_FALSE(crafts.clear_craft_by_input(CraftMethod::Normal, {"default:sand"}));
  EXPECT_TRUE(crafts.clear_craft_by_input(CraftMethod::Normal, {"default:stick", "default:sand"}));
  EXPECT_EQ(craft({"default:sand", "default:stick", "", "", "", "", "", "", ""}), "");

  // The input is given as the recipe states it, group included.
  EXPECT_TRUE(crafts.clear_craft_by_input(CraftMethod::Cooking, {"group:sand"}));
  EXPECT_TRUE(crafts.get_craft_result(CraftMethod::Cooking, 1, grid({"default:sand"}), c.reg).item.empty());
  // Clearing crafting and cooking recipes leaves the fuel entries alone until clear_all.
  EXPECT_EQ(crafts.get_craft_result(CraftMethod::Fuel, 1, grid({"default:wood"}), c.reg).time, 7);
  crafts.clear_all();
  EXPECT_EQ(crafts.get_craft_result(CraftMethod::Fuel, 1, grid({"default:wood"}), c.reg).time, 0);
  EXPECT_TRUE(crafts.recipes().empty());
}

TEST_F(Crafts, RecipesNamingUnknownItemsAreAcceptedAndMalformedOnesRefused) {
  // Ingredients and outputs need not be registered when the recipe is added, so a package can name
  // items of another one that may be absent.
  crafts.register_craft(shaped("optional:thing", {{"optional:part", "default:stick"}}));
  crafts.register_craft(shaped("optional:frame", {{"group:wood", "optional:part"}}));
  EXPECT_EQ(craft({"default:stick", "", "", "", "", "", "", "", ""}), "");
  // An unregistered item in the grid still matches a recipe naming it.
  EXPECT_EQ(craft({"optional:part", "default:stick", "", "", "", "", "", "", ""}), "optional:thing");
  EXPECT_EQ(craft({"", "", "", "default:wood", "optional:part", "", "", "", ""}), "optional:frame");
  // Refused in turn: a shape with no filled cell, an output count of zero, an empty output, an
  // empty ingredient list, a fuel without an item, a group without a name, and a group list
  // holding only empty names.
  EXPECT_THROW(crafts.register_craft(shaped("default:wood", {{"", ""}})), RegistrationError);
  EXPECT_THROW(crafts.register_craft(shaped("default:wood 0", {{"default:tree"}})), RegistrationError);
  EXPECT_THROW(crafts.register_craft(shaped("", {{"default:tree"}})), RegistrationError);
  EXPECT_THROW(crafts.register_craft(shapeless("default:wood", {})), RegistrationError);
  EXPECT_THROW(crafts.register_craft(fuel("", 3)), RegistrationError);
  EXPECT_THROW(crafts.register_craft(shapeless("default:wood", {"group:"})), RegistrationError);
  EXPECT_THROW(crafts.register_craft(shaped("default:wood", {{"group:,"}})), RegistrationError);
  // Only the two valid recipes remain, so a refused one leaves nothing behind.
  EXPECT_EQ(crafts.recipes().size(), 2u);
}

TEST_F(Crafts, ManyRecipesStayCorrect) {
  // Every pair of 40 distinct items as a shapeless recipe, plus group recipes over them.
  c.reg.set_current_package("many");
  std::vector<std::string> items;
  for (int i = 0; i < 40; ++i) {
    items.push_back("many:item" + std::to_string(i));
    // Odd and even items land in separate groups, which lets the column recipe below accept half
    // of them.
    c.craftitem(items.back(), {{i % 2 ? "odd" : "even", 1}});
  }
  // Starting b at a + 1 makes each unordered pair once: 40 * 39 / 2 = 780 recipes. The column
  // recipe brings the total to 781, hence the check for more than 780.
  for (int a = 0; a < 40; ++a)
    for (int b = a + 1; b < 40; ++b)
      crafts.register_craft(shapeless("many:out_" + std::to_string(a) + "_" + std::to_string(b), {items[a], items[b]}));
  crafts.register_craft(shaped("many:odd_column", {{"group:odd"}, {"group:odd"}, {"group:odd"}}));
  ASSERT_GT(crafts.recipes().size(), 780u);
  // Samples 28 of the pairs. The higher-numbered item is placed first, the reverse of the recipe's
  // order, and the two cells are far apart, so neither order nor position can help the match.
  for (int a = 0; a < 40; a += 7)
    for (int b = a + 1; b < 40; b += 5)
      EXPECT_EQ(craft({items[b], "", "", "", "", "", "", items[a], ""}),
                "many:out_" + std::to_string(a) + "_" + std::to_string(b));
  EXPECT_EQ(craft({items[4], "", "", items[4], "", "", items[4], "", ""}), "");  // no even column
  EXPECT_EQ(craft({"", items[1], "", "", items[5], "", "", items[7], ""}), "many:odd_column");
  // Item 2 is even and breaks the odd column, and three filled cells cannot match a recipe for a
  // pair.
  EXPECT_EQ(craft({"", items[1], "", "", items[2], "", "", items[7], ""}), "");
}

}  // namespace
}  // namespace engine
