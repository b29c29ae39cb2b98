// The dye items, and the dyes that flowers, coal, blueberries and mixing give.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "mods/dye/dye.h"

namespace {

using engine::ItemStack;
using engine::testing::TestServer;

// The result of a 3 by 3 grid holding `items` at the given cell indices (0 to 8).
std::string craft(TestServer& s, const std::vector<std::pair<int, std::string>>& items) {
  // All nine cells must exist, as the recipe lookup gets the grid as a flat list with a width of
  // 3; cells without an item stay empty stacks.
  std::vector<ItemStack> grid(9);
  for (const auto& [cell, item] : items) grid[size_t(cell)] = ItemStack(item);
  // The result comes back as an item string such as "dye:red 4", and as an empty string when no
  // recipe fits.
  return s.content()
      .crafts()
      .get_craft_result(engine::CraftMethod::Normal, 3, grid, s.content())
      .item.to_string();
}

TEST(Dyes, FifteenColoursInOrderEachWithItsItem) {
  struct Row {
    const char* name;
    const char* description;
  };
  // Written out again rather than taken from the package, so that a renamed, moved or missing
  // colour shows up as a difference.
  const Row rows[] = {
      {"white", "White"},   {"grey", "Grey"},     {"dark_grey", "Dark Grey"},
      {"black", "Black"},   {"violet", "Violet"}, {"blue", "Blue"},
      {"cyan", "Cyan"},     {"dark_green", "Dark Green"},
      {"green", "Green"},   {"yellow", "Yellow"}, {"brown", "Brown"},
      {"orange", "Orange"}, {"red", "Red"},       {"magenta", "Magenta"},
      {"pink", "Pink"},
  };
  TestServer s({"dye"});
  const dye::Dye& d = s->package<dye::Dye>();
  // Both size checks stop the test on a mismatch, because the loop uses one index for all three
  // lists.
  ASSERT_EQ(d.dyes.size(), std::size(rows));
  std::vector<std::string> registered;
  for (const std::string& name : s.content().item_names())
    if (name.rfind("dye:", 0) == 0) registered.push_back(name);
  ASSERT_EQ(registered.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(d.dyes[i].name, r.name);
    EXPECT_EQ(d.dyes[i].description, r.description);
    const std::string item = std::string("dye:") + r.name;
    EXPECT_EQ(registered[i], item);  // registered in list order
    const engine::ItemDef* def = s.content().find_item(item);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->type, engine::ItemType::Craft);
    EXPECT_EQ(def->description, std::string(r.description) + " Dye");
    EXPECT_EQ(def->inventory_image, std::string("dye_") + r.name + ".png");
    // Compares the full set of groups, so an extra group on a dye fails as well as a missing one.
    EXPECT_EQ(def->groups, (engine::Groups{{"dye", 1}, {std::string("color_") + r.name, 1}}));
  }
}

TEST(Dyes, FlowersCoalAndBlueberriesGiveDye) {
  struct Case {
    const char* item;
    std::string result;
  };
  // The flower recipes ask for the groups flower and color_ plus the name in one item. A rose has
  // both and gives four red dyes. Red dye is in color_red but is no flower, so on its own it gives
  // nothing.
  const Case cases[] = {
      {"flowers:rose", "dye:red 4"},
      {"flowers:tulip", "dye:orange 4"},
      {"flowers:dandelion_yellow", "dye:yellow 4"},
      {"flowers:chrysanthemum_green", "dye:green 4"},
      {"flowers:geranium", "dye:blue 4"},
      {"flowers:viola", "dye:violet 4"},
      {"flowers:dandelion_white", "dye:white 4"},
      {"flowers:tulip_black", "dye:black 4"},
      {"default:coal_lump", "dye:black 4"},
      {"default:blueberries", "dye:violet 2"},
      // A flower without a colour, a mushroom and a dye on its own give nothing.
      {"flowers:waterlily", ""},
      {"flowers:mushroom_red", ""},
      {"dye:red", ""},
  };
  // The dye package registers the recipes by group alone; the flowers package has to be loaded for
  // any item to match them.
  TestServer s({"dye", "flowers"});
  for (const Case& c : cases)
    for (int cell : {0, 4, 8})  // a one-cell recipe works in any cell
      EXPECT_EQ(craft(s, {{cell, c.item}}), c.result) << c.item << " in cell " << cell;
}

TEST(Dyes, NoFlowerGivesTheColoursThatOnlyMixingMakes) {
  TestServer s({"dye", "flowers"});
  // Seven of the fifteen colours. The package registers a flower recipe for these too, so each
  // would give 4 as soon as a flower joined its group; the test notices that.
  const std::set<std::string> mixed_only = {"dye:cyan 4",  "dye:dark_green 4", "dye:brown 4",
                                            "dye:magenta 4", "dye:pink 4", "dye:grey 4",
                                            "dye:dark_grey 4"};
  int flowers = 0;
  for (const std::string& name : s.content().item_names()) {
    // A group value of 0 means that the item is not in the group, so other items are passed over.
    if (s.content().get_item_group(name, "flower") == 0) continue;
    ++flowers;
    // A flower without a colour gives an empty string, which is not in the set either and passes.
    EXPECT_EQ(mixed_only.count(craft(s, {{0, name}})), 0u) << name;
  }
  // Makes sure the loop met some flowers, as it would otherwise prove nothing.
  EXPECT_GT(flowers, 0);
}

TEST(Dyes, TwoDyesMixInEitherOrderAndAnyCells) {
  struct Mix {
    const char* first;
    const char* second;
    const char* result;
  };
  // A second copy of the package's mixing table. A mix added there has to be added here by hand to
  // be tested.
  const Mix mixes[] = {
      {"red", "blue", "violet"},        {"yellow", "red", "orange"},
      {"yellow", "blue", "green"},      {"yellow", "violet", "dark_grey"},
      {"blue", "orange", "dark_grey"},  {"cyan", "yellow", "green"},
      {"cyan", "magenta", "blue"},      {"yellow", "magenta", "red"},
      {"red", "green", "brown"},        {"magenta", "blue", "violet"},
      {"green", "blue", "cyan"},        {"pink", "violet", "magenta"},
      {"white", "black", "grey"},       {"grey", "black", "dark_grey"},
      {"green", "black", "dark_green"}, {"orange", "black", "brown"},
      {"white", "red", "pink"},         {"white", "dark_grey", "grey"},
      {"white", "dark_green", "green"},
  };
  TestServer s({"dye"});
  for (const Mix& m : mixes) {
    const std::string a = std::string("dye:") + m.first, b = std::string("dye:") + m.second;
    const std::string want = std::string("dye:") + m.result + " 2";
    // First order, in neighbouring cells of the top row.
    EXPECT_EQ(craft(s, {{0, a}, {1, b}}), want) << a << " + " << b;
    // The other order, in the top right and bottom left corners. A shaped recipe would fail here,
    // since both the order and the distance differ.
    EXPECT_EQ(craft(s, {{2, b}, {6, a}}), want) << b << " + " << a;
  }
  // Pairs that are no mix, and a mix with a third item, give nothing.
  EXPECT_EQ(craft(s, {{0, "dye:red"}, {1, "dye:red"}}), "");
  // Each of the two takes part in other mixes, but no row pairs them.
  EXPECT_EQ(craft(s, {{0, "dye:red"}, {1, "dye:cyan"}}), "");
  // Red and blue alone make violet, and white and red make pink. The third dye has to block both,
  // as a shapeless recipe needs exactly its own items in the grid.
  EXPECT_EQ(craft(s, {{0, "dye:red"}, {1, "dye:blue"}, {2, "dye:white"}}), "");
}

}  // namespace
