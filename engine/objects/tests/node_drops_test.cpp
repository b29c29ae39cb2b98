/*
 * Checks get_node_drops: which items a node gives for a tool, by its drop rule and a random
 * generator. Drops registers nodes with the different kinds of rule, and texts() turns a result
 * into item strings with a generator fresh from the seed, so the same call gives the same answer.
 * No map or world is needed; the registry is enough.
 */
#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/objects/node_drops.h"

namespace engine {
namespace {

struct Drops : ::testing::Test {
  Log log;
  ContentRegistry reg{log};

  void SetUp() override {
    for (const char* name : {"test:lump", "test:flint", "test:seed"}) reg.register_craftitem(name, ItemDef{});
    ItemDef shears;
    shears.groups["shears"] = 1;
    reg.register_tool("test:shears", shears);
    reg.register_tool("test:pick_steel", ItemDef{});
    reg.register_alias("test:old_lump", "test:lump");
    node("test:stone", NodeDrop::self());
    node("test:clay", NodeDrop::of_text("test:old_lump 4"));
    node("test:glass", NodeDrop::nothing());
    // The leading 1 stops the list after one entry taken. The flint has a chance of one in 16, and
    // the entry after it, with 0, takes without luck, so gravel is the fallback.
    node("test:gravel", NodeDrop::of_list(1, {{{"test:flint"}, 16, {}, false, {}},
                                               {{"test:gravel"}, 0, {}, false, {}}}));
    // A leading 0 sets no limit: the steel pick gets the first two entries, one by its full name
    // and one by "~pick". The third asks for a tool of the shears group.
    node("test:ore", NodeDrop::of_list(0, {{{"test:lump 2", "test:flint"}, 0, {"test:pick_steel"}, false, {}},
                                            {{"test:seed"}, 0, {"~pick"}, false, {}},
                                            {{"test:ore"}, 0, {}, false, {"shears"}}}));
    NodeDef wool;
    wool.paramtype2 = "color";
    wool.drop = NodeDrop::of_list(0, {{{"test:wool"}, 0, {}, true, {}}});
    reg.register_node("test:wool", wool);
  }
  void node(const char* name, NodeDrop drop) {
    NodeDef d;
    d.drop = std::move(drop);
    reg.register_node(name, d);
  }
  std::vector<std::string> texts(const Node& n, const std::string& tool, uint64_t seed = 1) {
    Random random(seed);
    std::vector<std::string> out;
    for (const ItemStack& s : get_node_drops(reg, n, tool, random)) out.push_back(s.to_string());
    return out;
  }
};

struct DropCase {
  const char* node;
  const char* tool;
  std::vector<std::string> expected;
};

TEST_F(Drops, RulesTextsListsAndToolFilters) {
  // test:pick_wood is not registered: the name filters work on the text of the tool name alone.
  const DropCase cases[] = {
      {"test:stone", "", {"test:stone"}},
      {"test:clay", "", {"test:lump 4"}},  // count kept, alias resolved
      {"test:glass", "", {}},
      {"nowhere:thing", "", {"nowhere:thing"}},  // unknown nodes give themselves
      {"test:ore", "", {}},
      {"test:ore", "test:pick_steel", {"test:lump 2", "test:flint", "test:seed"}},
      {"test:ore", "test:pick_wood", {"test:seed"}},  // "~pick" matches part of the name
      {"test:ore", "test:shears", {"test:ore"}},      // by the tool's group
  };
  for (const DropCase& c : cases) EXPECT_EQ(texts(Node(c.node), c.tool), c.expected) << c.node << " " << c.tool;
}

TEST_F(Drops, RarityIsDrawnFromTheGivenGeneratorAndMaxItemsStopsTheList) {
  int flint = 0;
  // 400 fixed seeds at 1 in 16 make about 25 flints, well inside the bounds of 10 and 45 below.
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    const std::vector<std::string> got = texts(Node("test:gravel"), "", seed);
    ASSERT_EQ(got.size(), 1u);  // at most one entry, and the second always takes
    // The same seed makes the same first draw: the flint comes exactly when it is 1.
    Random twin(seed);
    const bool lucky = twin.next(1, 16) == 1;
    EXPECT_EQ(got[0], lucky ? "test:flint" : "test:gravel") << seed;
    flint += lucky;
  }
  // About one in sixteen.
  EXPECT_GT(flint, 10);
  EXPECT_LT(flint, 45);
}

TEST_F(Drops, InheritedColourGoesIntoThePaletteIndex) {
  Random random(1);
  const std::vector<ItemStack> got = get_node_drops(reg, Node("test:wool", 0, 37), "", random);
  ASSERT_EQ(got.size(), 1u);
  // A node of paramtype2 "color" uses param2 as the index, so 37 comes through unchanged.
  EXPECT_EQ(got[0].meta().get_int("palette_index"), 37);
}

}  // namespace
}  // namespace engine
