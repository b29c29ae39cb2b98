// The furniture recipes: each names registered items, gives its own piece from its own grid
// and gives nothing back; none takes the grid of another package's recipe; the recipes the
// players meet most.

#include <gtest/gtest.h>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::CraftRecipe;
using engine::ItemStack;

// Turns registered recipes back into crafting grids and asks the craft registry what those grids
// give. A sweep picks recipes by output prefix and type, grid_of lays each one out with concrete
// putting a real item in place of a group, and describe names the recipe when a check fails. The
// sweeps cover shaped and shapeless recipes, while a hand-written table and a player's own craft
// inventory cover chosen cases.
bool is_furniture(const std::string& itemstring) {
  // rfind from position 0 can only match at the start, so this is a prefix test, and a count after
  // the name, as in "hollin_furniture:stone_path_1 5", does not disturb it.
  return itemstring.rfind("hollin_furniture:", 0) == 0;
}

// The first registered item of "group:x", or the item named.
std::string concrete(const engine::ContentRegistry& content, const std::string& ingredient) {
  // A plain name comes back as it is, registered or not, so a caller that cares must look it up
  // itself.
  if (ingredient.rfind("group:", 0) != 0) return ingredient;
  const std::string group = ingredient.substr(6);
  for (const std::string& name : content.item_names())
    if (content.get_item_group(name, group) > 0) return name;
  // Empty means that no registered item has the group; EveryRecipeNamesRegisteredItems reports
  // this as an unknown ingredient.
  return "";
}

// A crafting grid holding the recipe's ingredients (a shapeless one's in a row of three).
struct Grid {
  int width = 0;
  // Row after row, with empty stacks for the gaps, so the number of cells is a multiple of width.
  std::vector<ItemStack> cells;
};
Grid grid_of(const engine::ContentRegistry& content, const CraftRecipe& r) {
  Grid g;
  auto cell = [&](const std::string& ingredient) {
    return ingredient.empty() ? ItemStack() : ItemStack(concrete(content, ingredient));
  };
  if (r.type == CraftRecipe::Type::Shaped) {
    // The widest row must be known before the first cell is pushed, because shorter rows are
    // padded on the right: rows of 3 and 1 items give width 3 and six cells.
    for (const auto& row : r.recipe) g.width = std::max(g.width, int(row.size()));
    for (const auto& row : r.recipe)
      for (int i = 0; i < g.width; ++i)
        g.cells.push_back(i < int(row.size()) ? cell(row[i]) : ItemStack());
  } else {
    g.width = 3;
    // The items fill rows of three and the last row is padded, so two items make three cells and
    // four make six.
    for (const std::string& item : r.items) g.cells.push_back(cell(item));
    while (g.cells.size() % 3) g.cells.emplace_back();
  }
  return g;
}

std::string describe(const CraftRecipe& r) {
  std::string out = r.output + " from";
  for (const auto& row : r.recipe) {
    out += " [";
    // An empty cell prints as "-", which keeps positions readable: a stick in the middle of a row
    // shows as [- default:stick - ].
    for (const auto& c : row) out += (c.empty() ? "-" : c) + " ";
    out += "]";
  }
  for (const auto& i : r.items) out += " " + i;
  return out;
}

// The result holds pointers to the recipes, not copies, so the server must outlive it and the
// recipe list must not change meanwhile. Recipe types other than shaped and shapeless are left
// out, since they have no place in a crafting grid.
std::vector<const CraftRecipe*> furniture_recipes(const engine::ContentRegistry& content) {
  std::vector<const CraftRecipe*> out;
  for (const CraftRecipe& r : content.crafts().recipes())
    if ((r.type == CraftRecipe::Type::Shaped || r.type == CraftRecipe::Type::Shapeless) &&
        is_furniture(r.output))
      out.push_back(&r);
  return out;
}

TEST(Recipes, EveryRecipeNamesRegisteredItems) {
  TestServer s({"hollin_furniture"});
  const engine::ContentRegistry& content = s.content();
  // Collected instead of checked one by one, so a single failure lists all the bad names.
  std::vector<std::string> unknown;
  for (const CraftRecipe* r : furniture_recipes(content)) {
    // The output is parsed first because it may carry a count, which is no part of the name to
    // look up.
    std::vector<std::string> names{ItemStack::parse(r->output)->name()};
    for (const auto& row : r->recipe) names.insert(names.end(), row.begin(), row.end());
    names.insert(names.end(), r->items.begin(), r->items.end());
    for (const std::string& n : names)
      if (!n.empty() && (concrete(content, n).empty() || !content.find_item(concrete(content, n))))
        unknown.push_back(n + " in " + describe(*r));
  }
  EXPECT_EQ(unknown, std::vector<std::string>{});
}

TEST(Recipes, EachGivesItsOwnPieceAndNothingBack) {
  TestServer s({"hollin_furniture"});
  const engine::ContentRegistry& content = s.content();
  for (const CraftRecipe* r : furniture_recipes(content)) {
    SCOPED_TRACE(describe(*r));
    // A group is tried with its first registered member only, so each recipe is tested with one of
    // its possible grids.
    const Grid g = grid_of(content, *r);
    std::vector<ItemStack> left;
    const engine::CraftResult got = content.crafts().get_craft_result(
        engine::CraftMethod::Normal, g.width, g.cells, content, &left);
    // Both sides go through an ItemStack, so they are written the same way and the count is
    // compared along with the name.
    EXPECT_EQ(got.item.to_string(), ItemStack::parse(r->output)->to_string());
    // Only a recipe that says what it leaves behind (the bread slicer's knife) leaves anything.
    if (!r->replacements.empty()) continue;
    EXPECT_TRUE(got.replacements.empty());
    for (const ItemStack& cell : left) EXPECT_TRUE(cell.empty()) << cell.to_string();
  }
}

TEST(Recipes, OnlyTheBarrelOverlapsAnotherPackagesRecipe) {
  TestServer s({"hollin_furniture"});
  const engine::ContentRegistry& content = s.content();
  auto craft = [&](int width, const std::vector<ItemStack>& cells) {
    return content.crafts()
        .get_craft_result(engine::CraftMethod::Normal, width, cells, content)
        .item.to_string();
  };
  std::vector<std::string> shadowed;
  // This time the recipes of other packages are laid out, to see whether a furniture recipe
  // answers in their place.
  for (const CraftRecipe& r : content.crafts().recipes()) {
    if ((r.type != CraftRecipe::Type::Shaped && r.type != CraftRecipe::Type::Shapeless) ||
        is_furniture(r.output))
      continue;
    const Grid g = grid_of(content, r);
    const std::string got = craft(g.width, g.cells);
    if (is_furniture(got)) shadowed.push_back(describe(r) + " gives " + got);
  }
  // The barrel's ring of the base planks around steel is also the locked chest's grid with
  // those planks; every other way to the locked chest stays open.
  ASSERT_EQ(shadowed.size(), 1u) << ::testing::PrintToString(shadowed);
  EXPECT_EQ(shadowed[0].rfind("default:chest_locked from", 0), 0u) << shadowed[0];
  // Acacia stands for planks other than the base ones: its ring around steel must still give the
  // locked chest, and so must a chest beside an ingot.
  const ItemStack a("default:acacia_wood"), steel("default:steel_ingot");
  EXPECT_EQ(craft(3, {a, a, a, a, steel, a, a, a, a}), "default:chest_locked");
  EXPECT_EQ(craft(2, {ItemStack("default:chest"), steel}), "default:chest_locked");
}

TEST(Recipes, GridsPlayersMeet) {
  struct Case {
    const char* what;
    // The width gives the cells their shape: two cells are side by side at width 2 and one above
    // the other at width 1.
    int width;
    std::vector<std::string> cells;  // "" = empty
    std::string output;              // "" = no recipe
  };
  const std::string slab_c = "stairs:slab_cobble", slab_w = "stairs:slab_wood",
                    st = "default:stick";
  const std::string w = "default:wood";
  // Rows with an empty output pin refusals: a red chair takes green dye but not dark green, while
  // a white chair does take dark green. The barrel rows use it as an ingredient, in the last one
  // as one of the eight planks around the dye.
  const Case cases[] = {
      {"cobble slabs over sticks",
       3,
       {slab_c, slab_c, slab_c, "", st, "", "", st, ""},
       hf("table_cobble")},
      {"wood slabs over sticks",
       3,
       {slab_w, slab_w, slab_w, "", st, "", "", st, ""},
       hf("table_wood")},
      {"red chair, green dye", 2, {hf("chair2_red"), "dye:green"}, hf("chair2_green")},
      {"red chair, dark green dye", 2, {hf("chair2_red"), "dye:dark_green"}, ""},
      {"red chair, red dye", 2, {hf("chair2_red"), "dye:red"}, hf("chair2_red")},
      {"white chair, dark green dye",
       2,
       {hf("chair2_white"), "dye:dark_green"},
       hf("chair2_dark_green")},
      {"grey footstool, white dye", 2, {hf("fs_grey"), "dye:white"}, hf("fs_white")},
      {"white sofa, blue dye", 2, {hf("sofa_white"), "dye:blue"}, hf("sofa_blue")},
      {"blue sofa, white dye", 2, {hf("sofa_blue"), "dye:white"}, ""},
      {"two stone", 2, {"default:stone", "default:stone"}, hf("stone_path_1 5")},
      {"stone over mese", 1, {"default:stone", "default:mese_crystal"}, hf("doorbell 4")},
      {"a plain counter alone", 1, {hf("counter2_wood")}, hf("counter1_wood")},
      {"a plain counter and a barrel",
       3,
       {hf("barrel"), "", "", "", "", hf("counter2_wood")},
       hf("counter3_wood")},
      {"pink dye and a white fridge apart",
       3,
       {"dye:pink", "", "", "", "", "", "", "", hf("fridge_white")},
       hf("fridge_pink")},
      {"a pink fridge and white dye", 2, {hf("fridge_pink"), "dye:white"}, ""},
      {"a barrel in the ring of a red counter",
       3,
       {hf("barrel"), w, w, w, "dye:red", w, w, w, w},
       hf("counter2_red")},
  };
  TestServer s({"hollin_furniture"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ItemStack> grid;
    for (const std::string& cell : c.cells)
      grid.push_back(cell.empty() ? ItemStack() : ItemStack(cell));
    // The output is compared as an item string, so the count is part of it where there is more
    // than one: two stone must give exactly five path pieces.
    EXPECT_EQ(s.content()
                  .crafts()
                  .get_craft_result(engine::CraftMethod::Normal, c.width, grid, s.content())
                  .item.to_string(),
              c.output);
  }
}

TEST(Recipes, TheHammerIsUsedUpForAFloorTile) {
  TestServer s({"hollin_furniture"});
  TestPlayer sam = s.join("sam");
  // Slots count from 0, so 3 and 4 are neighbours in the middle row of a three-wide grid.
  sam.inv().set_stack("craft", 3, ItemStack("default:stone_block"));
  // The hammer is given 30000 of wear to show that a used one still fits the recipe.
  sam.inv().set_stack("craft", 4, ItemStack(hf("hammer"), 1, 30000));
  sam.craft();
  EXPECT_TRUE(sam.inv().contains_item("main", ItemStack(hf("tile_floor_kitchen"))));
  // An empty grid means that the hammer went with the block and was not handed back with more
  // wear.
  EXPECT_TRUE(sam.inv().is_empty("craft"));
}

}  // namespace
