// Craft items: the groups other parts and packages recognise them by, and eating blueberries.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/testing/test_server.h"

namespace {

using engine::ItemStack;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

TEST(CraftItems, GroupsAndStackSizes) {
  struct Case {
    std::string item;
    std::string group;
    int rating;
  };
  // A rating of 0 states that the item is not in the group. The two rows at the end use this to
  // check that steel does not burn and that a plain book stays in the creative inventory.
  const std::vector<Case> cases = {
      {"default:stick", "stick", 1},
      {"default:stick", "flammable", 2},
      {"default:coal_lump", "coal", 1},
      {"default:coal_lump", "flammable", 1},
      {"default:paper", "flammable", 3},
      {"default:book", "book", 1},
      {"default:book", "flammable", 3},
      {"default:book_written", "book", 1},
      {"default:book_written", "not_in_creative_inventory", 1},
      {"default:blueberries", "food_berry", 1},
      {"default:blueberries", "food_blueberries", 1},
      {"default:steel_ingot", "flammable", 0},
      {"default:book", "not_in_creative_inventory", 0},
  };
  TestServer s({"default"});
  for (const Case& c : cases)
    EXPECT_EQ(s.content().get_item_group(c.item, c.group), c.rating) << c.item << " " << c.group;

  // A written book must not stack, while a blank one stacks to 99.
  EXPECT_EQ(ItemStack("default:book_written").get_stack_max(s.content()), 1);
  EXPECT_EQ(ItemStack("default:book").get_stack_max(s.content()), 99);
  const engine::ItemDef* ingot = s.content().find_item("default:bronze_ingot");
  // The assertion ends the test when the item is not registered, before the pointer is used below.
  ASSERT_TRUE(ingot);
  EXPECT_EQ(ingot->description, "Bronze Ingot");
  EXPECT_EQ(ingot->inventory_image, "default_bronze_ingot.png");
}

TEST(CraftItems, BlueberriesAreEaten) {
  TestServer s({"default"});
  TestPlayer sam = s.join("sam");
  // Health starts low enough for the gain to be visible: eating one of the five berries raises 10
  // to 12 and leaves four.
  sam.set_hp(10).give("default:blueberries 5").use();
  EXPECT_EQ(sam.hp(), 12);
  EXPECT_EQ(sam.wielded().to_string(), "default:blueberries 4");
}

// A mineral block put anywhere in the grid alone breaks down into nine of its items.
TEST(CraftItems, BlocksBreakDownIntoNine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"default:copperblock", "default:copper_ingot 9"},
      {"default:diamondblock", "default:diamond 9"},
      {"default:goldblock", "default:gold_ingot 9"},
      {"default:obsidian", "default:obsidian_shard 9"},
      {"default:steelblock", "default:steel_ingot 9"},
      {"default:tinblock", "default:tin_ingot 9"},
      {"default:bronzeblock", "default:bronze_ingot 9"},
  };
  TestServer s({"default"});
  for (const auto& [block, output] : cases) {
    // The first cell, the middle and the last cell stand for the whole grid, so a recipe tied to
    // one position would fail in at least two of them.
    for (size_t cell : {size_t(0), size_t(4), size_t(8)}) {
      // The other eight cells stay empty, because the block has to be the sole item in the grid.
      std::vector<ItemStack> grid(9);
      grid[cell] = ItemStack(block);
      engine::CraftResult r = s.content().crafts().get_craft_result(engine::CraftMethod::Normal,
                                                                     3, grid, s.content());
      EXPECT_EQ(r.item.to_string(), output) << block << " in cell " << cell;
    }
  }
}

}  // namespace
