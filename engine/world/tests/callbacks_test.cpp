// Periodic node callbacks over active blocks and load-time node callbacks on activation.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/world/tests/world_fixture.h"

namespace engine::testing_world {
namespace {

// Exercises node callbacks by loading blocks, moving the active area and advancing the clock, then
// comparing the positions that recording callbacks collected. For load-time callbacks, a first
// world writes blocks into a store that is copied into later worlds, so activation meets saved
// nodes. For periodic ones, a patch of 64 dirt nodes is filled and activated, and step_abms()
// supplies the time. Callbacks are registered before start(). A range of 0 keeps activation to the
// block asked for, and the short unload timeout lets a test drop it again.
MapOptions one_block_range() {
  MapOptions o;
  o.active_block_range = 0;
  o.unload_timeout = 5;
  return o;
}

// ---- Load-time callbacks ----

struct LbmWorld : World {
  std::vector<Pos> runs, every;
  std::vector<double> dtimes;
  // False registers nothing, which lets a test write blocks older than the callbacks or add its
  // own.
  explicit LbmWorld(bool with_lbm) {
    if (!with_lbm) return;
    LbmDef once;
    once.name = "test:convert";
    once.nodenames = {"test:dirt"};
    once.action = [this](Pos p, const Node& n, double dtime_s) {
      EXPECT_EQ(n.name, "test:dirt");
      runs.push_back(p);
      dtimes.push_back(dtime_s);
    };
    reg.register_lbm(once);
    LbmDef always;
    always.name = "test:always";
    always.nodenames = {"group:soil"};
    always.run_at_every_load = true;
    always.action = [this](Pos p, const Node&, double) { every.push_back(p); };
    reg.register_lbm(always);
  }
  // The clock is set before activation so that callbacks run at the new time. The point lies in
  // the middle of the block: for {1, 0, 0} the origin {16, 0, 0} gives {24, 8, 8}.
  void visit(Pos bp, double game_time) {
    map->set_game_time(game_time);
    map->update_active_blocks({Vec3(block_origin(bp) + Pos{8, 8, 8})}, 0);
  }
  void leave(double game_time) {
    map->set_game_time(game_time);
    // The first call, with no time passing, takes the block out of the active set; the second lets
    // 10 pass against a timeout of 5.
    map->update_active_blocks({}, 0);
    map->update_active_blocks({}, 10);  // past the unload timeout
  }
};

TEST(LoadTimeCallbacks, RunOncePerBlockStoredBeforeThem) {
  const Pos a{0, 0, 0}, b{1, 0, 0}, fresh{2, 0, 0};
  MemoryBlockStore stored;
  {
    LbmWorld old(false);
    old.start(one_block_range());
    old.map->set_node({1, 1, 1}, Node("test:dirt"));
    old.map->set_node({2, 1, 1}, Node("test:dirt"));
    old.map->set_node({17, 1, 1}, Node("test:dirt"));
    old.map->set_game_time(50);
    old.map->save_all();
    // Copied out because the old world and its store end with this scope.
    stored = old.store;
  }
  LbmWorld w(true);
  w.store = stored;
  w.start(one_block_range());
  w.map->set_node(block_origin(fresh) + Pos{1, 1, 1}, Node("test:dirt"));

  w.visit(a, 80);
  EXPECT_EQ(w.runs, (std::vector<Pos>{{1, 1, 1}, {2, 1, 1}}));
  EXPECT_EQ(w.every.size(), 2u);
  w.leave(81);
  // Without a real unload the next visit would not show what a load from the store does.
  ASSERT_EQ(w.map->get_block(a), nullptr);
  w.visit(a, 90);
  EXPECT_EQ(w.runs.size(), 2u);   // never again for that block
  EXPECT_EQ(w.every.size(), 4u);  // the every-load one runs at each activation
  w.visit(b, 91);
  EXPECT_EQ(w.runs.back(), (Pos{17, 1, 1}));
  w.visit(fresh, 92);  // generated after the callback existed: counts as applied
  EXPECT_EQ(w.runs.size(), 3u);

  // The record survives in the store: a later server does not run it either.
  w.map->save_all();
  LbmWorld later(true);
  later.store = w.store;
  later.start(one_block_range());
  later.visit(a, 200);
  later.visit(b, 201);
  EXPECT_TRUE(later.runs.empty());
  // Every-load callbacks ignore the record: two dirt nodes in a and one in b.
  EXPECT_EQ(later.every.size(), 3u);
}

// Stored nodes whose names are no longer registered load as unknown nodes keeping their
// names; load-time callbacks naming those old names convert them.
TEST(LoadTimeCallbacks, ConvertNodesWhoseNamesAreNoLongerRegistered) {
  const Pos a{0, 0, 0}, b{1, 0, 0};
  MemoryBlockStore stored;
  {
    LbmWorld old(false);
    old.reg.register_node("old:thing", solid());
    old.reg.register_node("old:other", solid());
    old.start(one_block_range());
    old.map->set_node({1, 1, 1}, Node("old:thing"));
    old.map->set_node({2, 1, 1}, Node("old:thing", 0, 5));  // one the callback leaves alone
    old.map->set_node({3, 1, 1}, Node("old:other"));
    old.map->set_node({4, 1, 1}, Node("test:dirt"));
    old.map->set_node({19, 1, 1}, Node("old:other"));
    old.map->set_node({20, 1, 1}, Node("test:dirt"));
    old.map->save_all();
    stored = old.store;
  }
  struct Run {
    Pos pos;
    std::string name;
    bool operator==(const Run&) const = default;
  };
  std::vector<Run> upgrades, every;
  // Registers none of the old names, so the stored old:thing and old:other nodes load as unknown;
  // the callbacks come from the test itself.
  LbmWorld w(false);
  w.reg.register_node("test:new", solid());
  LbmDef upgrade;
  upgrade.name = "test:upgrade";
  upgrade.nodenames = {"old:thing", "group:soil"};
  // The node passed in still has its old name, so the action can tell it from soil; with param2 =
  // 5 it is left alone.
  upgrade.action = [&](Pos p, const Node& n, double) {
    upgrades.push_back({p, n.name});
    if (n.name == "old:thing" && n.param2 != 5) w.map->set_node(p, Node("test:new"));
  };
  w.reg.register_lbm(upgrade);
  LbmDef always;
  always.name = "test:always";
  always.nodenames = {"old:other"};
  always.run_at_every_load = true;
  always.action = [&](Pos p, const Node& n, double) { every.push_back({p, n.name}); };
  w.reg.register_lbm(always);
  w.store = stored;
  w.start(one_block_range());
  // Unregistered names are no content ids: asking for them is harmless.
  EXPECT_TRUE(w.reg.content_ids_of({"old:thing"}).empty());
  EXPECT_EQ(w.reg.content_ids_of({"old:thing", "test:dirt"}), std::vector<ContentId>{w.reg.get_content_id("test:dirt")});

  w.visit(a, 10);
  // old:other at x = 3 is missing since the upgrade does not list it; dirt at x = 4 comes in
  // through group:soil.
  EXPECT_EQ(upgrades, (std::vector<Run>{{{1, 1, 1}, "old:thing"}, {{2, 1, 1}, "old:thing"},
                                        {{4, 1, 1}, "test:dirt"}}));
  EXPECT_EQ(w.name_at({1, 1, 1}), "test:new");
  EXPECT_EQ(w.name_at({2, 1, 1}), "old:thing");
  EXPECT_EQ(w.name_at({3, 1, 1}), "old:other");
  EXPECT_EQ(every, (std::vector<Run>{{{3, 1, 1}, "old:other"}}));
  w.visit(b, 11);  // nothing of the old name there: only the soil
  EXPECT_EQ(upgrades.back(), (Run{{20, 1, 1}, "test:dirt"}));
  EXPECT_EQ(upgrades.size(), 4u);
  EXPECT_EQ(w.name_at({19, 1, 1}), "old:other");

  // Once per block: the old node left alone is not offered again; the every-load one is.
  w.leave(20);
  ASSERT_EQ(w.map->get_block(a), nullptr);
  w.visit(a, 30);
  EXPECT_EQ(upgrades.size(), 4u);
  // One run each for a, b and the second load of a.
  EXPECT_EQ(every.size(), 3u);
  EXPECT_EQ(every.back(), (Run{{3, 1, 1}, "old:other"}));

  // Saving keeps the old names: a server that has them again finds its nodes.
  w.map->save_all();
  LbmWorld back(false);
  // Registered in a different order than in the first world, so the names must be matched without
  // relying on that order.
  back.reg.register_node("old:other", solid());
  back.reg.register_node("test:new", solid());
  back.reg.register_node("old:thing", solid());
  back.store = w.store;
  back.start(one_block_range());
  back.visit(a, 40);
  EXPECT_EQ(back.name_at({1, 1, 1}), "test:new");
  EXPECT_EQ(back.name_at({2, 1, 1}), "old:thing");
  EXPECT_EQ(back.map->get_node({2, 1, 1}).param2, 5);
  EXPECT_EQ(back.name_at({3, 1, 1}), "old:other");
}

// ---- Periodic callbacks ----

struct AbmWorld : World {
  std::vector<Pos> hits;
  std::vector<std::pair<int, int>> counts;
  // Fills in the recording action only when the definition has none, so a test can pass its own.
  AbmDef& add(AbmDef d) {
    if (!d.action)
      d.action = [this](Pos p, const Node&, int c, int cw) {
        hits.push_back(p);
        counts.push_back({c, cw});
      };
    return reg.register_abm(std::move(d));
  }
  // Callbacks are added before this, as it starts the map. The patch is 8 x 8 = 64 nodes at y = 0
  // and is in place before its block is activated.
  void go(MapOptions o = one_block_range()) {
    start(o);
    fill({0, 0, 0}, {7, 0, 7}, "test:dirt");
    map->update_active_blocks({Vec3(8, 8, 8)}, 0);
  }
};

AbmDef dirt_abm(double interval = 1, int chance = 1) {
  AbmDef d;
  d.label = "dirt";
  d.nodenames = {"group:soil"};
  d.interval = interval;
  d.chance = chance;
  return d;
}

TEST(PeriodicCallbacks, IntervalNeighboursAndHeights) {
  struct Case {
    const char* label;
    std::function<void(AbmDef&)> change;
    size_t hits;
  };
  // The water row touches 8 of the 64 nodes, leaving 56 without it. Glass is absent, so the mixed
  // list matches through group:liquid alone. The patch lies at y = 0, hence min_y = 1 shuts it out
  // and max_y = 0 lets it in.
  const std::vector<Case> cases{
      {"every dirt node", [](AbmDef&) {}, 64},
      {"beside water", [](AbmDef& d) { d.neighbors = {"test:water_source"}; }, 8},
      {"not beside water", [](AbmDef& d) { d.without_neighbors = {"test:water_source"}; }, 56},
      {"any listed neighbour", [](AbmDef& d) { d.neighbors = {"test:glass", "group:liquid"}; }, 8},
      {"below min_y", [](AbmDef& d) { d.min_y = 1; }, 0},
      {"within max_y", [](AbmDef& d) { d.max_y = 0; }, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AbmWorld w;
    AbmDef d = dirt_abm(1);
    c.change(d);
    w.add(d);
    w.go();
    // Water along one edge of the 8 x 8 dirt patch: the row z = 7 is beside it.
    w.fill({0, 0, 8}, {7, 0, 8}, "test:water_source");
    w.map->step_abms(0.5);
    EXPECT_TRUE(w.hits.empty());
    w.map->step_abms(0.5);
    EXPECT_EQ(w.hits.size(), c.hits);
  }
}

TEST(PeriodicCallbacks, ChanceIsDeterministicForASeed) {
  auto run = [](uint64_t seed) {
    AbmWorld w;
    w.add(dirt_abm(1, 4));
    MapOptions o = one_block_range();
    o.seed = seed;
    w.go(o);
    w.map->step_abms(1);
    return w.hits;
  };
  std::vector<Pos> first = run(7);
  EXPECT_EQ(first, run(7));
  // Strictly between 0 and 64 shows that chance 4 picked some nodes and passed over others.
  EXPECT_GT(first.size(), 0u);
  EXPECT_LT(first.size(), 64u);
  EXPECT_NE(first, run(8));
}

TEST(PeriodicCallbacks, CatchUpRaisesTheChanceForMissedRuns) {
  for (bool catch_up : {true, false}) {
    SCOPED_TRACE(catch_up);
    AbmWorld w;
    AbmDef d = dirt_abm(1, 10);
    d.catch_up = catch_up;
    w.add(d);
    w.go();
    // The block leaves the active set at 100, so the time away counts from here.
    w.map->set_game_time(100);
    w.map->update_active_blocks({}, 0);  // away for 10 intervals
    w.hits.clear();
    w.map->set_game_time(110);
    w.map->update_active_blocks({Vec3(8, 8, 8)}, 0);
    // No step_abms() is called, so without catch-up nothing has run yet.
    EXPECT_EQ(w.hits.size(), catch_up ? 64u : 0u);  // chance 10 / 10 missed runs = 1
  }
}

TEST(PeriodicCallbacks, ActiveObjectCountsAndFailingActions) {
  AbmWorld w;
  int calls = 0;
  AbmDef d = dirt_abm(1);
  d.action = [&](Pos p, const Node&, int c, int cw) {
    ++calls;
    w.counts.push_back({c, cw});
    if (p == Pos{0, 0, 0}) throw std::runtime_error("broken");
  };
  w.add(d);
  w.go();
  w.map->count_active_objects = [](Pos bp) { return bp == Pos{0, 0, 0} ? 3 : 1; };
  w.map->step_abms(1);
  EXPECT_EQ(calls, 64);  // the failure did not stop the pass
  // The second number covers the 3 x 3 x 3 blocks around the node's block: its own 3 objects plus
  // 1 from each of the other 26.
  EXPECT_EQ(w.counts.front(), (std::pair<int, int>{3, 3 + 26}));
  EXPECT_TRUE(w.log.captured_contains(LogLevel::Error, "broken"));
}

TEST(PeriodicCallbacks, ANodeChangedByOneCallbackSkipsTheRest) {
  AbmWorld w;
  AbmDef turn = dirt_abm(1);
  turn.action = [&](Pos p, const Node&, int, int) { w.map->set_node(p, Node("test:stone")); };
  w.add(turn);
  // Registered second, so it comes to each node after the first callback has changed it.
  w.add(dirt_abm(1));  // records hits
  w.go();
  w.map->step_abms(1);
  EXPECT_TRUE(w.hits.empty());
  // Shows that the first callback did run, so the empty hits are no accident.
  EXPECT_EQ(w.map->find_nodes_in_area({0, 0, 0}, {7, 0, 7}, {"test:stone"}).positions.size(), 64u);
}

TEST(PeriodicCallbacks, OnlyActiveBlocksRun) {
  AbmWorld w;
  w.add(dirt_abm(1));
  w.go();
  w.fill({32, 0, 0}, {32, 0, 0}, "test:dirt");  // loaded, two blocks away
  w.map->step_abms(1);
  EXPECT_EQ(w.hits.size(), 64u);
}

}  // namespace
}  // namespace engine::testing_world
