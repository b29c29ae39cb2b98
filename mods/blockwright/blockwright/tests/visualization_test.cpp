// Hiding, suppressing, highlighting and restoring.

#include "engine/content/item_stack.h"
#include "engine/content/registry.h"
#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;

// Taken from the class, so the tests follow if the name or the key is changed there.
const std::string PH(Blockwright::PLACEHOLDER);
const std::string KEY(Blockwright::PLACEHOLDER_KEY);

// A 2 x 2 x 2 region with five nodes (one a chest with an inventory) and three air.
void five_nodes(World& w) {
  w.put({0, 0, 0}, "test:stone");
  // The params that are not 0, here and on the chest, would reveal a swap that resets them.
  w.put({1, 0, 0}, "test:facing", 3);
  w.put({0, 1, 0}, "test:dirt");
  w.put({1, 1, 1}, "test:stone");
  w.put_tagged({0, 0, 1}, "test:chest", "box", 2);
  w.map().get_meta({0, 0, 1}).inventory().set_list(
      "main", {engine::ItemStack("test:stone", 5), engine::ItemStack()});
}

TEST(Hide, HideAndRestoreKeepParamsAndMetadata) {
  World w;
  five_nodes(w);
  auto before = w.looks_in({0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(before.size(), 5u);

  // The answer is the volume of the region, air included, not the five nodes that are swapped.
  EXPECT_EQ(w.bw.hide({1, 1, 1}, {0, 0, 0}), 8);
  for (auto& [p, n] : before) {
    Pos q{p[0], p[1], p[2]};
    EXPECT_EQ(w.name(q), PH) << text(q);
    // Each entry pairs a name with a param2: the name has to be in the metadata now, the param2
    // still on the node.
    EXPECT_EQ(w.at(q).param2, n.second) << text(q);
    EXPECT_EQ(w.map().get_meta(q).get_string(KEY), n.first) << text(q);
  }
  EXPECT_EQ(w.name({1, 0, 1}), "air");
  EXPECT_EQ(w.count({0, 0, 0}, {1, 1, 1}, PH), 5);

  // Hiding again finds only placeholders and air: the stored names stay the real ones.
  EXPECT_EQ(w.bw.hide({0, 0, 0}, {1, 1, 1}), 8);
  // If placeholders were hidden like other nodes, this would hold the placeholder's own name and
  // the real one would be lost.
  EXPECT_EQ(w.map().get_meta({0, 0, 0}).get_string(KEY), "test:stone");

  // Unlike hide, restore counts only the nodes it brings back.
  EXPECT_EQ(w.bw.restore({0, 0, 0}, {1, 1, 1}), 5);
  EXPECT_EQ(w.looks_in({0, 0, 0}, {1, 1, 1}), before);
  EXPECT_EQ(w.tag({0, 0, 1}), "box");
  EXPECT_EQ(w.map().get_meta({0, 0, 1}).inventory().get_stack("main", 0).to_string(),
            "test:stone 5");
  // The stored name is taken out of the fields before they are written back, so the chest keeps
  // only its own metadata.
  EXPECT_FALSE(w.map().get_meta({0, 0, 1}).contains(KEY));
  EXPECT_FALSE(w.has_meta({0, 0, 0})) << "a node without metadata has none again";
}

TEST(Hide, SuppressHighlightAndOneRestore) {
  World w;
  for (int x = 0; x < 4; ++x) w.put({x, 0, 0}, x % 2 ? "test:dirt" : "test:stone");
  // x = 4 stays air
  EXPECT_EQ(w.bw.suppress({0, 0, 0}, {4, 0, 0}, PH), 0);
  EXPECT_EQ(w.count({0, 0, 0}, {4, 0, 0}, PH), 0);

  EXPECT_EQ(w.bw.suppress({0, 0, 0}, {4, 0, 0}, "test:dirt"), 2);
  // The count is of the nodes left visible, the stone at x = 0 and 2. The air at x = 4 is hidden
  // as well.
  EXPECT_EQ(w.bw.highlight({0, 0, 0}, {4, 0, 0}, "test:stone"), 2);
  EXPECT_EQ(w.name({0, 0, 0}), "test:stone");
  EXPECT_EQ(w.name({4, 0, 0}), PH);
  EXPECT_EQ(w.map().get_meta({4, 0, 0}).get_string(KEY), "air");
  EXPECT_EQ(w.map().get_meta({1, 0, 0}).get_string(KEY), "test:dirt")
      << "highlighting does not hide a suppressed node again";

  // The dirt at x = 1 and 3, hidden by suppress, and the air at x = 4, hidden by highlight, come
  // back in one call.
  EXPECT_EQ(w.bw.restore({0, 0, 0}, {4, 0, 0}), 3);
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(w.name({x, 0, 0}), x % 2 ? "test:dirt" : "test:stone") << x;
  EXPECT_EQ(w.name({4, 0, 0}), "air");
  EXPECT_FALSE(w.has_meta({4, 0, 0}));
}

TEST(Hide, PlaceholderWithoutANameIsCleared) {
  World w;
  // Filling a region directly stores no names, so restore has nothing to bring back and clears
  // both nodes to air.
  w.bw.set({0, 0, 0}, {1, 0, 0}, PH);
  EXPECT_EQ(w.bw.restore({0, 0, 0}, {1, 0, 0}), 2);
  EXPECT_EQ(w.name({0, 0, 0}), "air");
  EXPECT_EQ(w.name({1, 0, 0}), "air");
}

TEST(Hide, HiddenRegionTravelsAsRegionText) {
  World w;
  five_nodes(w);
  auto before = w.looks_in({0, 0, 0}, {1, 1, 1});
  w.bw.hide({0, 0, 0}, {1, 1, 1});
  std::string text = w.bw.serialize({0, 0, 0}, {1, 1, 1}).text;

  // A separate world can learn the real names only from the text, which must therefore carry the
  // metadata along with the placeholders.
  World other;
  EXPECT_EQ(other.bw.deserialize({10, 0, 0}, text), 5);
  EXPECT_EQ(other.bw.restore({10, 0, 0}, {11, 1, 1}), 5);
  auto after = other.looks_in({10, 0, 0}, {11, 1, 1});
  std::map<std::vector<int>, std::pair<std::string, int>> shifted;
  // The region was placed 10 further along x; taking that off again makes the two maps comparable.
  for (auto& [p, n] : after) shifted[{p[0] - 10, p[1], p[2]}] = n;
  EXPECT_EQ(shifted, before);
  EXPECT_EQ(other.tag({10, 0, 1}), "box");
}

TEST(Hide, PlaceholderNode) {
  World w;
  const engine::NodeDef* def = w.s.content().find_node(PH);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->drawtype, "airlike");
  // Light has to pass through, or hiding nodes would cast shadows where nothing can be seen.
  EXPECT_TRUE(def->sunlight_propagates);
  EXPECT_FALSE(def->diggable);
  EXPECT_FALSE(def->pointable);
  EXPECT_FALSE(def->walkable);
  EXPECT_EQ(engine::group_rating(def->groups, "not_in_creative_inventory"), 1);
}

}  // namespace
