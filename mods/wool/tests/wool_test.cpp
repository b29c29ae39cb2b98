// The wool nodes, dyeing wool, and the old colour names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "mods/default/default.h"
#include "mods/dye/dye.h"

namespace {

using engine::ItemStack;
using engine::testing::TestServer;

// Runs the wool package in a test server and compares what it registered with the dye package's
// own list, so the expected colours are not repeated here. Crafting is checked in two ways: this
// helper asks the craft registry for the result of a three-wide grid of nine cells, an empty
// string where nothing matches, while another case lets a joined player craft, which also shows
// what is used up. Old colour names are followed through alias lookup, item parsing and a node set
// in the world.
std::string craft(TestServer& s, const std::vector<std::pair<int, std::string>>& items) {
  std::vector<ItemStack> grid(9);
  for (const auto& [cell, item] : items) grid[size_t(cell)] = ItemStack(item);
  return s.content()
      .crafts()
      .get_craft_result(engine::CraftMethod::Normal, 3, grid, s.content())
      .item.to_string();
}

TEST(Wool, OneNodePerColourInTheDyeOrder) {
  TestServer s({"wool"});
  const dye::Dye& d = s->package<dye::Dye>();
  std::vector<std::string> registered;
  // Finding the prefix at position 0 keeps out names that merely contain it. The order of
  // node_names is kept, since the loop below compares by index.
  for (const std::string& name : s.content().node_names())
    if (name.rfind("wool:", 0) == 0) registered.push_back(name);
  // A different count has to end the case here, as registered[i] below could otherwise read past
  // the end.
  ASSERT_EQ(registered.size(), d.dyes.size());
  for (size_t i = 0; i < d.dyes.size(); ++i) {
    const dye::DyeColour& c = d.dyes[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(registered[i], "wool:" + c.name);
    const engine::NodeDef* def = s.content().find_node("wool:" + c.name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->description, c.description + " Wool");
    EXPECT_EQ(def->tiles, std::vector<engine::TileDef>{"wool_" + c.name + ".png"});
    EXPECT_FALSE(def->is_ground_content);
    EXPECT_EQ(def->groups, (engine::Groups{{"snappy", 2},
                                           {"choppy", 2},
                                           {"oddly_breakable_by_hand", 3},
                                           {"flammable", 3},
                                           {"wool", 1}}));
    EXPECT_EQ(def->sounds, default_::Default::node_sound_defaults());
  }
  EXPECT_EQ(s.content().find_node("wool:dark_grey")->description, "Dark Grey Wool");
}

TEST(Wool, AnyWoolWithADyeTakesTheDyesColour) {
  struct Case {
    const char* wool;
    const char* colouring;
    std::string result;
  };
  const Case cases[] = {
      {"wool:red", "dye:blue", "wool:blue"},
      {"wool:white", "dye:white", "wool:white"},  // its own colour: allowed, costs the dye
      {"wool:dark_green", "dye:dark_grey", "wool:dark_grey"},
      {"wool:pink", "dye:black", "wool:black"},
      {"wool:red", "flowers:geranium", ""},  // a flower is no dye
      {"default:dirt", "dye:blue", ""},
  };
  TestServer s({"wool", "flowers"});
  for (const Case& c : cases) {
    EXPECT_EQ(craft(s, {{0, c.wool}, {1, c.colouring}}), c.result) << c.wool << " " << c.colouring;
    // The same pair again in reverse order and in other cells, as a shapeless recipe must not care
    // about either.
    EXPECT_EQ(craft(s, {{8, c.colouring}, {3, c.wool}}), c.result) << c.wool << " " << c.colouring;
  }
  // Every colour can be reached from white wool.
  for (const dye::DyeColour& c : s->package<dye::Dye>().dyes)
    EXPECT_EQ(craft(s, {{4, "wool:white"}, {5, "dye:" + c.name}}), "wool:" + c.name);
}

TEST(Wool, DyeingUsesTheDyeAndTheWool) {
  TestServer s({"wool"});
  auto sam = s.join("sam");
  // Both stacks hold more than one item, so a single craft must take just one from each: 3 wool
  // leave 2, and 2 dyes leave 1, written without a count.
  sam.inv().set_stack("craft", 0, ItemStack("wool:red", 3));
  sam.inv().set_stack("craft", 4, ItemStack("dye:blue", 2));
  sam.craft();
  EXPECT_EQ(sam.inv().get_stack("craft", 0).to_string(), "wool:red 2");
  EXPECT_EQ(sam.inv().get_stack("craft", 4).to_string(), "dye:blue");
  EXPECT_TRUE(sam.inv().contains_item("main", ItemStack("wool:blue")));
}

TEST(Wool, OldColourNamesBecomeTheirWool) {
  struct Case {
    const char* old_name;
    const char* now;
  };
  const Case cases[] = {{"wool:gold", "wool:yellow"}, {"wool:dark_blue", "wool:blue"}};
  TestServer s({"wool"});
  auto sam = s.join("sam");
  for (const Case& c : cases) {
    EXPECT_EQ(s.content().resolve_alias(c.old_name), c.now);
    // Parsing is given the registry so that the old name is resolved on the way in and the stack
    // carries the new one.
    const std::optional<ItemStack> stack = ItemStack::parse(c.old_name, s.content());
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->name(), c.now);
    s.set_node({0, 0, 0}, engine::Node(c.old_name));
    EXPECT_EQ(s.node({0, 0, 0}).name, c.now);
  }
}

}  // namespace
