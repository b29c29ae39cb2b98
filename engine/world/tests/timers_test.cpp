// Node timers: firing, restarting, and the elapsed time across an unload and a reload.

#include <gtest/gtest.h>

#include <vector>

#include "engine/world/tests/world_fixture.h"

namespace engine::testing_world {
namespace {

// The clock's callback captures `this`, so `fired` and `restart` are read and written in this very
// object, which must not be copied or moved. `restart` is looked up at the moment a timer fires,
// so a test can set it after construction.
struct TimerWorld : World {
  std::vector<double> fired;
  bool restart = false;

  explicit TimerWorld(MapOptions opts = {}) {
    NodeDef clock = solid();
    clock.on_timer = [this](Pos, double elapsed) {
      fired.push_back(elapsed);
      return restart;
    };
    reg.register_node("test:clock", clock);
    // This overrides whatever range the caller passed; the other options, such as
    // `unload_timeout`, go through to the map unchanged.
    opts.active_block_range = 1;
    start(opts);
  }
};

TEST(NodeTimers, FiresWithElapsedAndRestartsOnTrue) {
  struct Case {
    const char* label;
    double timeout, elapsed;  // set(timeout, elapsed)
    std::vector<double> steps;
    bool restart;
    std::vector<double> fired;
    bool started_after;
  };
  // The times are sums of binary fractions, so comparing doubles exactly is sound. In "set with
  // elapsed" the timer begins at 8 and two steps of 1 bring it to 10. In "overshoot is reported"
  // 0.75 is below the timeout and the next step makes 1.5, which is passed to the callback whole
  // instead of being cut to 1.0. The fifth step of "fires once" comes after the firing and must
  // add nothing.
  const std::vector<Case> cases{
      {"fires once", 1.0, 0, {0.25, 0.25, 0.25, 0.25, 0.25}, false, {1.0}, false},
      {"true restarts", 1.0, 0, {0.5, 0.5, 0.5, 0.5}, true, {1.0, 1.0}, true},
      {"zero fires next pass", 0, 0, {0.125}, false, {0.125}, false},
      {"set with elapsed", 10, 8, {1, 1}, false, {10}, false},
      {"overshoot is reported", 1.0, 0, {0.75, 0.75}, false, {1.5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TimerWorld w;
    Map& map = *w.map;
    ASSERT_TRUE(map.set_node({1, 1, 1}, Node("test:clock")));
    // The block has to be active before the steps, since timers in inactive blocks stand still.
    map.update_active_blocks({Vec3(1, 1, 1)}, 0);
    w.restart = c.restart;
    map.get_node_timer({1, 1, 1}).set(c.timeout, c.elapsed);
    for (double s : c.steps) map.step_node_timers(s);
    EXPECT_EQ(w.fired, c.fired);
    EXPECT_EQ(map.get_node_timer({1, 1, 1}).is_started(), c.started_after);
  }
}

TEST(NodeTimers, StartReplacesAndStopCancels) {
  TimerWorld w;
  Map& map = *w.map;
  map.set_node({0, 0, 0}, Node("test:clock"));
  map.update_active_blocks({Vec3(0, 0, 0)}, 0);
  auto timer = map.get_node_timer({0, 0, 0});
  timer.start(1);
  map.step_node_timers(0.5);
  timer.start(2);  // replaces, elapsed back to 0
  EXPECT_EQ(timer.get_elapsed(), 0);
  // Had the restart kept the earlier 0.5, this step would reach 0.5 + 1.5 = 2 and fire, so the
  // empty list proves the reset.
  map.step_node_timers(1.5);
  EXPECT_TRUE(w.fired.empty());
  EXPECT_EQ(timer.get_elapsed(), 1.5);
  timer.stop();
  // Without the stop, 1.5 + 5 = 6.5 would be well past the timeout of 2.
  map.step_node_timers(5);
  EXPECT_TRUE(w.fired.empty());
  EXPECT_EQ(timer.get_timeout(), 0);
}

TEST(NodeTimers, OnlyActiveBlocksAdvance) {
  TimerWorld w;
  Map& map = *w.map;
  map.set_node({0, 0, 0}, Node("test:clock"));
  map.get_node_timer({0, 0, 0}).start(1);
  map.step_node_timers(5);  // nobody near: the block is loaded but not active
  EXPECT_TRUE(w.fired.empty());
  // Elapsed is checked as well as `fired`, so that time gathered silently in an inactive block
  // would also fail the test.
  EXPECT_EQ(map.get_node_timer({0, 0, 0}).get_elapsed(), 0);
}

TEST(NodeTimers, ElapsedCountsTheTimeTheBlockWasUnloaded) {
  struct Case {
    const char* label;
    double timeout;
    std::vector<double> fired;
    double elapsed_after;  // when still running
  };
  // Both cases see 5 s of steps plus 95 s away, 100 in total. That is past a timeout of 30, which
  // fires once with the full 100, and short of 200, which leaves the timer running at 100.
  for (const Case& c : {Case{"due while away", 30, {100}, 0}, Case{"not yet due", 200, {}, 100}}) {
    SCOPED_TRACE(c.label);
    MapOptions opts;
    opts.unload_timeout = 10;
    TimerWorld w(opts);
    Map& map = *w.map;
    const Pos p{4, 4, 4};
    const Vec3 far(5000, 0, 0);
    map.set_game_time(100);
    map.set_node(p, Node("test:clock"));
    map.update_active_blocks({Vec3(p)}, 0);
    map.get_node_timer(p).start(c.timeout);
    // Game time and timer steps are driven separately, so the test moves both by the same 5 s to
    // keep them in agreement.
    map.set_game_time(105);
    map.step_node_timers(5);

    map.update_active_blocks({far}, 0);   // the player leaves
    map.update_active_blocks({far}, 11);  // and the block is unloaded after the timeout
    ASSERT_EQ(map.get_block(block_of(p)), nullptr);
    // The block must have reached the store, because the timer's state has to come back from there
    // on the reload.
    ASSERT_TRUE(w.store.load(block_of(p)).has_value());
    EXPECT_FALSE(map.get_node_timer(p).is_started());  // not loaded: nothing to see

    map.set_game_time(200);
    // No `step_node_timers` follows: bringing the block back is itself what catches the timer up
    // and fires it if due.
    map.update_active_blocks({Vec3(p)}, 0);  // back after 95 s away
    EXPECT_EQ(w.fired, c.fired);
    if (c.fired.empty()) {
      EXPECT_EQ(map.get_node_timer(p).get_elapsed(), c.elapsed_after);
      EXPECT_EQ(map.get_node_timer(p).get_timeout(), c.timeout);
    }
  }
}

}  // namespace
}  // namespace engine::testing_world
