// Liquid spread, range, viscosity, renewal, draining and flooding on small pools.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/world/tests/world_fixture.h"
#include "engine/world/voxel_manip.h"

namespace engine::testing_world {
namespace {

// A stone floor at y = 0 over x, z in -16 .. 47.
struct Pool : World {
  // Passing false leaves the map unstarted, so a test can register its own nodes first.
  explicit Pool(bool start_now = true) {
    if (start_now) start();
  }
  void floor() {
    VoxelManip vm(*map);
    vm.read_from_map({-16, 0, -16}, {47, 0, 47});
    for (int32_t z = -16; z <= 47; ++z)
      for (int32_t x = -16; x <= 47; ++x) vm.set_node_at({x, 0, z}, {id("test:stone"), 0, 0});
    // The loop below works off whatever this write queued, so a test starts with an empty liquid
    // queue.
    vm.write_to_map();
    while (map->liquid_queue_size()) map->step_liquids();
  }
  // Passes until nothing is queued; fails the test when the flow does not settle.
  int settle() {
    int passes = 0;
    // The cap of 2000 passes turns a flow that never comes to rest into a failed expectation
    // instead of a hang.
    while (map->liquid_queue_size() > 0 && passes < 2000) {
      map->step_liquids(1 << 20);
      ++passes;
    }
    EXPECT_EQ(map->liquid_queue_size(), 0u) << "the liquid never settled";
    return passes;
  }
};

struct SpreadCase {
  const char* source;
  const char* flowing;
  int reach;  // nodes of flow beside the source
};

// GoogleTest finds this overload by argument type and prints the source name for a case instead of
// its raw bytes.
void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.source; }


class LiquidSpread : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(LiquidSpread, LevelsFallByOnePerNodeUpToTheRange) {
  const SpreadCase& c = GetParam();
  Pool w;
  w.floor();
  // Near the middle of the floor, so its edge, more than 30 nodes away, cannot cut the flow short.
  const Pos s{15, 1, 15};
  ASSERT_TRUE(w.map->set_node(s, Node(c.source)));
  w.settle();
  for (int k = 1; k <= c.reach; ++k) {
    SCOPED_TRACE(k);
    for (Pos d : {Pos{1, 0, 0}, Pos{0, 0, -1}}) {
      Node n = w.map->get_node(s + d * k);
      EXPECT_EQ(n.name, c.flowing);
      // The level falls by one per node: 7 beside the source, so water ends at 8 - 8 = 0, river at
      // 6 and lava at 4.
      EXPECT_EQ(n.param2, 8 - k);
    }
  }
  EXPECT_EQ(w.name_at(s + Pos{c.reach + 1, 0, 0}), "air");
  EXPECT_EQ(w.name_at(s + Pos{0, 1, 0}), "air");  // nothing climbs
  EXPECT_EQ(w.name_at(s), c.source);
}

INSTANTIATE_TEST_SUITE_P(Liquids, LiquidSpread,
                         ::testing::Values(SpreadCase{"test:water_source", "test:water_flowing", 8},
                                           SpreadCase{"test:river_source", "test:river_flowing", 2},
                                           SpreadCase{"test:lava_source", "test:lava_flowing", 4}));

TEST(Liquids, ViscositySlowsTheFlow) {
  struct Case {
    const char* source;
    const char* flowing;
    int passes_per_node;
  };
  for (Case c : {Case{"test:water_source", "test:water_flowing", 1},
                 Case{"test:lava_source", "test:lava_flowing", 7}}) {
    SCOPED_TRACE(c.source);
    Pool w;
    w.floor();
    const Pos s{15, 1, 15};
    w.map->set_node(s, Node(c.source));
    // Holds, for distance k, the first pass that showed flow there; -1 means not reached, and
    // index 0 is not filled.
    std::vector<int> reached(4, -1);
    for (int pass = 1; pass <= 100 && reached[3] < 0; ++pass) {
      w.map->step_liquids(1 << 20);
      for (int k = 1; k <= 3; ++k)
        if (reached[k] < 0 && w.name_at(s + Pos{k, 0, 0}) == c.flowing) reached[k] = pass;
    }
    ASSERT_GT(reached[3], 0);
    // Differences leave out the delay before the first node. Lava at 7 passes per node reaches the
    // third node 14 passes after the first.
    EXPECT_EQ(reached[2] - reached[1], c.passes_per_node);
    EXPECT_EQ(reached[3] - reached[2], c.passes_per_node);
  }
}

TEST(Liquids, RenewalNeedsTwoSourcesOverSolidGround) {
  struct Case {
    const char* source;
    bool solid_below;
    const char* gap;
  };
  // Only the water source over stone fills the gap with a new source; taking away the ground or
  // changing the liquid leaves plain flow there.
  for (Case c : {Case{"test:water_source", true, "test:water_source"},
                 Case{"test:water_source", false, "test:water_flowing"},
                 Case{"test:river_source", true, "test:river_flowing"},
                 Case{"test:lava_source", true, "test:lava_flowing"}}) {
    SCOPED_TRACE(std::string(c.source) + (c.solid_below ? " over stone" : " over a hole"));
    Pool w;
    w.floor();
    // A one-wide trench along x: walls at z = 4 and z = 6.
    w.fill({0, 1, 4}, {10, 1, 4}, "test:stone");
    // With both walls up, the gap at x = 5 has just the two sources beside it.
    w.fill({0, 1, 6}, {10, 1, 6}, "test:stone");
    if (!c.solid_below) w.fill({5, -3, 5}, {5, 0, 5}, "air");
    w.map->set_node({4, 1, 5}, Node(c.source));
    w.map->set_node({6, 1, 5}, Node(c.source));
    w.settle();
    EXPECT_EQ(w.name_at({5, 1, 5}), c.gap);
  }
}

TEST(Liquids, FlowDrainsWhenItsSourceGoes) {
  Pool w;
  w.floor();
  const Pos s{15, 1, 15};
  w.map->set_node(s, Node("test:water_source"));
  w.settle();
  // Makes sure there was flow to drain; otherwise the checks for air below would pass on a pool
  // that never filled.
  ASSERT_EQ(w.name_at(s + Pos{5, 0, 0}), "test:water_flowing");
  w.map->remove_node(s);
  w.settle();
  for (int k = 0; k <= 9; ++k) EXPECT_EQ(w.name_at(s + Pos{k, 0, 0}), "air") << k;
  // The loop looks along +x only; this search over the whole layer catches flow left in the other
  // directions.
  EXPECT_EQ(w.map->find_nodes_in_area({-16, 1, -16}, {47, 1, 47}, {"group:liquid"}).positions.size(), 0u);
}

TEST(Liquids, FallingColumnDoesNotSpreadSideways) {
  Pool w;
  w.floor();
  // A source walled in on its four sides can only fall.
  for (Pos d : {Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}})
    w.map->set_node(Pos{15, 6, 15} + d, Node("test:stone"));
  w.map->set_node({15, 6, 15}, Node("test:water_source"));
  w.settle();
  for (int y = 2; y <= 5; ++y) {
    Node n = w.map->get_node({15, y, 15});
    EXPECT_EQ(n.name, "test:water_flowing");
    // 7 | 8 = 15: the level 7 sits in the low three bits and 8 marks falling.
    EXPECT_EQ(n.param2, 7 | 8) << y;  // full and falling
    EXPECT_EQ(w.name_at({16, y, 15}), "air") << y;
  }
  Node bottom = w.map->get_node({15, 1, 15});
  EXPECT_EQ(bottom.param2, 7);  // on the floor: spreads
  // Two nodes out from a level of 7, so 7 - 2 = 5.
  EXPECT_EQ(w.map->get_node({17, 1, 15}).param2, 5);
}

TEST(Liquids, FloodableNodesAskOnFlood) {
  // Started later, after the two node types below are registered.
  Pool w(false);
  std::vector<std::string> asked;
  NodeDef keeper = see_through();
  keeper.floodable = true;
  keeper.walkable = false;
  // Returning true keeps the node in place against the liquid; test:washed returns false and gives
  // way.
  keeper.on_flood = [&](Pos, const Node& old, const Node& now) {
    asked.push_back("keep " + old.name + "->" + now.name);
    return true;
  };
  w.reg.register_node("test:keeper", keeper);
  NodeDef washed = see_through();
  washed.floodable = true;
  washed.walkable = false;
  washed.on_destruct = [&](Pos) { asked.push_back("destruct"); };
  washed.on_flood = [&](Pos p, const Node& old, const Node& now) {
    asked.push_back("wash " + old.name + "->" + now.name + " at " + std::to_string(p.x));
    return false;
  };
  w.reg.register_node("test:washed", washed);
  w.start();
  w.floor();
  w.map->set_node({16, 1, 15}, Node("test:keeper"));
  w.map->set_node({14, 1, 15}, Node("test:washed"));
  w.map->get_meta({14, 1, 15}).set_string("owner", "sam");
  w.map->get_node_timer({14, 1, 15}).start(10);
  w.map->set_node({15, 1, 16}, Node("test:plant"));
  // Placed last, so the three neighbours are already there when the flow starts.
  w.map->set_node({15, 1, 15}, Node("test:water_source"));
  w.settle();
  EXPECT_EQ(w.name_at({16, 1, 15}), "test:keeper");
  EXPECT_EQ(w.name_at({14, 1, 15}), "test:water_flowing");
  EXPECT_EQ(w.map->find_meta({14, 1, 15}), nullptr);
  EXPECT_FALSE(w.map->get_node_timer({14, 1, 15}).is_started());
  EXPECT_EQ(w.name_at({15, 1, 16}), "test:water_flowing");
  auto count = [&](const std::string& s) { return std::count(asked.begin(), asked.end(), s); };
  EXPECT_EQ(count("wash test:washed->test:water_flowing at 14"), 1);
  // A node that stays can be asked again in later passes, so only a lower bound is checked.
  EXPECT_GE(count("keep test:keeper->test:water_flowing"), 1);
  // Flooding replaces the node without running on_destruct, though its metadata and timer are
  // gone.
  EXPECT_EQ(count("destruct"), 0);
}

TEST(Liquids, BulkWritesQueueTheirLiquids) {
  Pool w;
  w.floor();
  VoxelManip vm(*w.map);
  vm.read_from_map({15, 1, 15}, {15, 1, 15});
  vm.set_node_at({15, 1, 15}, {w.id("test:water_source"), 0, 0});
  vm.write_to_map();
  // floor() left the queue empty, so this entry comes from the bulk write itself.
  EXPECT_GT(w.map->liquid_queue_size(), 0u);
  w.settle();
  EXPECT_EQ(w.name_at({18, 1, 15}), "test:water_flowing");
}

}  // namespace
}  // namespace engine::testing_world
