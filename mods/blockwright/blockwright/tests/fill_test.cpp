// Filling, mixing, second parameters, replacing, metadata deletion, relighting and object
// removal.

#include "engine/content/item_stack.h"
#include "engine/core/log.h"
#include "engine/objects/object_store.h"
#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;
using blockwright::Error;

TEST(Fill, SetWritesExactlyTheRegion) {
  World w;
  w.put({5, 0, 0}, "test:dirt");   // same map block, outside the region
  w.put({-1, 1, 1}, "test:glass");
  // The region is 4 * 3 * 2 nodes and its corners are given in reverse.
  EXPECT_EQ(w.bw.set({3, 2, 1}, {0, 0, 0}, "test:stone"), 4 * 3 * 2);
  // Walks past the region on each side, so a fill that is one node too wide, or that loses the
  // dirt or the glass, shows up.
  for (int z = -1; z <= 2; ++z)
    for (int y = -1; y <= 3; ++y)
      for (int x = -1; x <= 5; ++x) {
        bool inside = x >= 0 && x <= 3 && y >= 0 && y <= 2 && z >= 0 && z <= 1;
        std::string expected = inside ? "test:stone" : "air";
        if (Pos{x, y, z} == Pos{5, 0, 0}) expected = "test:dirt";
        if (Pos{x, y, z} == Pos{-1, 1, 1}) expected = "test:glass";
        EXPECT_EQ(w.name({x, y, z}), expected) << text({x, y, z});
      }
}

TEST(Fill, AListOfOneNameGivesTheSameWorld) {
  World one, list;
  // Both worlds get the same node with a param2 and the same tagged chest, so a difference in how
  // the two forms treat what was there before would show.
  for (World* w : {&one, &list}) {
    w->put({1, 1, 1}, "test:facing", 3);
    w->put_tagged({2, 0, 1}, "test:chest", "box");
  }
  EXPECT_EQ(one.bw.set({0, 0, 0}, {3, 3, 3}, "test:dirt"), 64);
  EXPECT_EQ(list.bw.set({0, 0, 0}, {3, 3, 3}, std::vector<std::string>{"test:dirt"}), 64);
  EXPECT_EQ(one.nodes_in({-2, -2, -2}, {5, 5, 5}), list.nodes_in({-2, -2, -2}, {5, 5, 5}));
}

TEST(Fill, SetKeepsParamsAndMetadataWhereItWrites) {
  World w;
  w.put({1, 1, 1}, "test:facing", 3);
  w.put_tagged({2, 0, 1}, "test:chest", "box");
  w.map().get_meta({2, 0, 1}).inventory().set_list("main", {engine::ItemStack("test:stone", 5)});
  w.bw.set({0, 0, 0}, {3, 3, 3}, "test:wall");
  // The 3 is the param2 of the earlier test:facing node; a fill changes the name and leaves it.
  EXPECT_EQ(w.at({1, 1, 1}), Node("test:wall", 0, 3));
  EXPECT_EQ(w.name({2, 0, 1}), "test:wall");
  EXPECT_EQ(w.tag({2, 0, 1}), "box") << "a fill leaves metadata in place";

  w.bw.set({0, 0, 0}, {3, 3, 3}, "air");
  // Even a fill with air keeps the metadata, so delete_meta has one position to clear. It counts
  // positions that hold metadata, not the volume, hence 0 the second time.
  EXPECT_TRUE(w.has_meta({2, 0, 1}));
  EXPECT_EQ(w.bw.delete_meta({3, 3, 3}, {0, 0, 0}), 1);
  EXPECT_FALSE(w.has_meta({2, 0, 1}));
  EXPECT_EQ(w.bw.delete_meta({0, 0, 0}, {3, 3, 3}), 0);
}

TEST(Fill, MixDrawsOnlyTheListedNodes) {
  World w;
  EXPECT_EQ(w.bw.set({0, 0, 0}, {9, 9, 9}, std::vector<std::string>{"test:stone", "test:dirt"}),
            1000);
  int64_t stone = w.count({0, 0, 0}, {9, 9, 9}, "test:stone");
  int64_t dirt = w.count({0, 0, 0}, {9, 9, 9}, "test:dirt");
  // The draw is random, so no exact split can be expected. A sum of 1000 rules out any third name
  // and any position left as air.
  EXPECT_EQ(stone + dirt, 1000);
  EXPECT_GT(stone, 0);
  EXPECT_GT(dirt, 0);
}

TEST(Fill, EmptyListAndUnknownNames) {
  World w;
  w.put({0, 0, 0}, "test:dirt");
  EXPECT_EQ(w.bw.set({0, 0, 0}, {2, 2, 2}, std::vector<std::string>{}), 0);
  EXPECT_EQ(w.name({0, 0, 0}), "test:dirt");
  // The names are checked before anything is written: the dirt in the region, which replace was
  // even asked to search for, still stands after both errors.
  EXPECT_THROW(w.bw.set({0, 0, 0}, {2, 2, 2}, "test:nothing"), Error);
  EXPECT_THROW(w.bw.replace({0, 0, 0}, {2, 2, 2}, "test:dirt", "test:nothing"), Error);
  EXPECT_EQ(w.name({0, 0, 0}), "test:dirt");
}

TEST(Fill, SetParam2LeavesNamesAndMetadata) {
  World w;
  w.put({0, 0, 0}, "test:stone", 1);
  w.put_tagged({1, 0, 0}, "test:chest", "box", 2);
  struct Case {
    int param2;
    uint8_t stored;
  };
  // Values are clamped to 0 to 255 and not wrapped, which would turn 300 into 44 and -5 into 251.
  for (Case c : {Case{9, 9}, Case{300, 255}, Case{-5, 0}}) {
    EXPECT_EQ(w.bw.set_param2({1, 1, 0}, {0, 0, 0}, c.param2), 4);
    EXPECT_EQ(w.at({0, 0, 0}), Node("test:stone", 0, c.stored));
    EXPECT_EQ(w.at({1, 0, 0}), Node("test:chest", 0, c.stored));
    // Air gets the param2 as well, and so it is part of the count of 4.
    EXPECT_EQ(w.at({0, 1, 0}).param2, c.stored);
    EXPECT_EQ(w.tag({1, 0, 0}), "box");
  }
  EXPECT_EQ(w.at({2, 0, 0}).param2, 0) << "outside the region";
}

TEST(Fill, ReplaceCases) {
  struct Case {
    const char* what;
    std::vector<std::string> row;  // x = 0, 1, ...
    const char* search;
    const char* repl;
    bool inverse;
    int64_t count;
    std::vector<std::string> after;
  };
  // Inverse replaces whatever is not the search name, air included: of stone, dirt, stone and air,
  // the dirt and the air change, giving 2. In the last row the glass is counted though it already
  // is the replacement.
  const Case cases[] = {
      {"plain", {"test:stone", "test:dirt", "test:stone", "air"}, "test:stone", "test:glass", false,
       2, {"test:glass", "test:dirt", "test:glass", "air"}},
      {"inverse", {"test:stone", "test:dirt", "test:stone", "air"}, "test:stone", "test:glass",
       true, 2, {"test:stone", "test:glass", "test:stone", "test:glass"}},
      {"search node absent", {"test:stone", "air"}, "test:glass", "test:dirt", false, 0,
       {"test:stone", "air"}},
      {"inverse over the search node only", {"test:stone", "test:stone"}, "test:stone",
       "test:dirt", true, 0, {"test:stone", "test:stone"}},
      {"inverse counts nodes already the replacement", {"test:stone", "test:glass", "air"},
       "test:stone", "test:glass", true, 2, {"test:stone", "test:glass", "test:glass"}},
  };
  for (const Case& c : cases) {
    World w;
    for (size_t x = 0; x < c.row.size(); ++x) w.put({int(x), 0, 0}, c.row[x]);
    // In the plain row this is the very name searched for, so a replace that runs one node too far
    // would change it.
    w.put({int(c.row.size()), 0, 0}, "test:stone");  // outside the region
    Pos hi{int(c.row.size()) - 1, 0, 0};
    EXPECT_EQ(w.bw.replace(hi, {0, 0, 0}, c.search, c.repl, c.inverse), c.count) << c.what;
    for (size_t x = 0; x < c.after.size(); ++x)
      EXPECT_EQ(w.name({int(x), 0, 0}), c.after[x]) << c.what << " x=" << x;
    EXPECT_EQ(w.name({int(c.row.size()), 0, 0}), "test:stone") << c.what;
  }
}

TEST(Fill, PositionsBeyondTheWorldAreNeitherWrittenNorCounted) {
  World w;
  // The map block holding x = 31000 ends at 31007; the next one lies wholly beyond the world
  // and reads "ignore".
  EXPECT_EQ(w.bw.replace({31006, 0, 0}, {31009, 0, 0}, "test:stone", "test:dirt", true), 2);
  // Inverse would take "ignore" for a node that is not stone, but only 31006 and 31007 count,
  // giving 2.
  EXPECT_EQ(w.name({31007, 0, 0}), "test:dirt");
  EXPECT_EQ(w.name({31008, 0, 0}), "ignore");
  // Unlike replace, set answers the volume of the region, 4, although x = 31009 still reads
  // "ignore" afterwards.
  EXPECT_EQ(w.bw.set({31006, 0, 0}, {31009, 0, 0}, "test:glass"), 4);
  EXPECT_EQ(w.name({31006, 0, 0}), "test:glass");
  EXPECT_EQ(w.name({31009, 0, 0}), "ignore");
}

TEST(Fill, FixlightRelightsAndAnswersTheVolume) {
  World w;
  Pos p{3, 40, 3};
  w.name(p);  // generate the block
  auto light = [&] { return w.map().get_node_light(p, 0.5); };
  ASSERT_EQ(light(), 15) << "open sky";
  // The answer is the volume, 3 * 2 * 3 = 18, whether or not any light changes.
  EXPECT_EQ(w.bw.fixlight({0, 40, 0}, {2, 41, 2}), 18) << "nothing to change";

  // Spoil the light with a raw write, then repair it.
  engine::VoxelManip vm(w.map());
  vm.read_from_map(p, p);
  std::fill(vm.buffer().param1.begin(), vm.buffer().param1.end(), 0);
  // The false leaves the light as written. Had the write relit the block, there would be nothing
  // for fixlight to repair, which the next assertion rules out.
  vm.write_to_map(false);
  ASSERT_NE(light(), 15);
  EXPECT_EQ(w.bw.fixlight(p, p), 1);
  EXPECT_EQ(light(), 15);
}

// Every node of the box with its params, light included.
std::vector<Node> all_nodes(World& w, Pos lo, Pos hi) {
  // Air is listed too, unlike in nodes_in, because the light that a fill changes around it is held
  // by air nodes.
  std::vector<Node> out;
  for (int z = lo.z; z <= hi.z; ++z)
    for (int y = lo.y; y <= hi.y; ++y)
      for (int x = lo.x; x <= hi.x; ++x) out.push_back(w.at({x, y, z}));
  return out;
}

TEST(Fill, SetLeavesWhatSettingEachNodeLeavesLightIncluded) {
  // Over a floor under the open sky: a solid block, then a hole through it.
  World bulk, each;
  for (World* w : {&bulk, &each}) {
    // Both worlds load the same area first, wider than the box compared below, so they start from
    // the same blocks.
    w->map().emerge_area({-16, -16, -16}, {47, 47, 47});
    w->bw.set({0, 0, 0}, {31, 0, 31}, "test:stone");
  }
  const struct {
    Pos lo, hi;
    const char* node;
  } steps[] = {{{4, 1, 4}, {20, 9, 20}, "test:stone"}, {{8, 2, 8}, {12, 9, 12}, "air"}};
  // The steps build on each other: the second cuts its hole into the block made by the first and
  // leaves the layer at y = 1 closed. The world filled node by node is the measure for the bulk
  // one.
  for (const auto& step : steps) {
    EXPECT_EQ(bulk.bw.set(step.lo, step.hi, step.node), Blockwright::volume(step.lo, step.hi));
    for (int z = step.lo.z; z <= step.hi.z; ++z)
      for (int y = step.lo.y; y <= step.hi.y; ++y)
        for (int x = step.lo.x; x <= step.hi.x; ++x) each.put({x, y, z}, step.node);
    // The box extends past the filled region, since light and shadow spread beyond the nodes
    // written.
    EXPECT_EQ(all_nodes(bulk, {-4, -2, -4}, {35, 14, 35}), all_nodes(each, {-4, -2, -4}, {35, 14, 35}))
        << step.node;
  }
  // Solid nodes written in bulk hold no light, as set one by one.
  EXPECT_EQ(bulk.at({4, 9, 4}), Node("test:stone", 0, 0));
  EXPECT_EQ(bulk.map().get_node_light({10, 3, 10}, 0.5), 15) << "down the hole";
}

TEST(Fill, ClearObjectsKeepsPlayersAndOwnMarkers) {
  World w;
  auto sam = w.s.join("sam");
  sam.set_pos({1, 0, 1});
  auto& objects = w.s->objects();
  engine::ObjectRef marker = objects.add_entity({1, 1, 1}, "blockwright:testmarker");
  // Without a valid marker here, the check at the end would say nothing about whether it was kept.
  ASSERT_TRUE(marker.valid());
  struct Item {
    engine::Vec3 pos;
    bool removed;
  };
  // The corners 0 and 2 reach half a node further, to -0.5 and 2.5, both included. So 2.5 is
  // removed and 2.51 stays, and -0.6 lies just outside.
  const Item items[] = {
      {{1, 1, 1}, true},        {{2.5, 2.5, 2.5}, true},  {{-0.5, -0.5, -0.5}, true},
      {{2.51, 1, 1}, false},    {{1, -0.6, 1}, false},
  };
  std::vector<engine::ObjectRef> refs;
  for (const Item& i : items) {
    refs.push_back(objects.add_item(i.pos, engine::ItemStack("test:stone")));
    ASSERT_TRUE(refs.back().valid());
  }
  // Only the three items count. The player and the marker stand inside the same region but are
  // neither removed nor counted.
  EXPECT_EQ(w.bw.clear_objects({2, 2, 2}, {0, 0, 0}), 3);
  for (size_t k = 0; k < refs.size(); ++k)
    EXPECT_EQ(refs[k].valid(), !items[k].removed) << "item " << k;
  EXPECT_TRUE(marker.valid());
  EXPECT_TRUE(sam.ref().valid());
}

}  // namespace
