#include "engine/server/scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/testing/test_server.h"

namespace engine {
namespace {

void run_tick(Scheduler& s, double dt) {
  s.tick(dt, [](Scheduler::Job& j) { j.fn(); });
}

TEST(Scheduler, ZeroDelayRunsAtTheNextTickNotTheOneThatArmedIt) {
  Scheduler s;
  std::vector<std::string> log;
  s.after(0, [&] {
    log.push_back("first");
    s.after(0, [&] { log.push_back("second"); });
  });
  run_tick(s, 0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  run_tick(s, 0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST(Scheduler, DueCallsRunByDueTimeThenArmingOrder) {
  Scheduler s;
  std::vector<int> order;
  s.after(0.5, [&] { order.push_back(3); });
  s.after(0.2, [&] { order.push_back(1); });
  s.after(0.2, [&] { order.push_back(2); });
  s.after(2.0, [&] { order.push_back(4); });
  run_tick(s, 0.1);
  EXPECT_TRUE(order.empty());
  run_tick(s, 0.5);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(s.pending(), 1u);
}

TEST(Scheduler, SelfRearmingCallRunsEveryInterval) {
  Scheduler s;
  int runs = 0;
  std::function<void()> every = [&] {
    ++runs;
    s.after(1.0, every);
  };
  s.after(1.0, every);
  for (int i = 0; i < 50; ++i) run_tick(s, 0.1);  // 5 seconds
  EXPECT_EQ(runs, 5);
}

TEST(Scheduler, CancelDropsOnlyThatCall) {
  Scheduler s;
  int a = 0, b = 0;
  auto id = s.after(0.1, [&] { ++a; });
  s.after(0.1, [&] { ++b; });
  EXPECT_TRUE(s.cancel(id));
  EXPECT_FALSE(s.cancel(id));
  run_tick(s, 0.2);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST(Scheduler, NegativeAndNanDelaysCountAsZero) {
  Scheduler s;
  int runs = 0;
  s.after(-5, [&] { ++runs; });
  s.after(std::nan(""), [&] { ++runs; });
  run_tick(s, 0);
  EXPECT_EQ(runs, 2);
}

TEST(ServerTick, DeferredCallThatThrowsIsLoggedWithItsOwnerAndTheTickGoesOn) {
  testing::TestServer s;
  s.log().start_capture();
  int later = 0;
  s->scheduler().after(0, [] { throw std::runtime_error("boom"); }, "somepkg");
  s->scheduler().after(0, [&] { ++later; }, "otherpkg");
  s.step(0.1);
  EXPECT_EQ(later, 1);
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Error, "somepkg"));
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Error, "boom"));
}

// Whatever arms a call with 0 s during a tick, it runs at the next tick, not in that one.
TEST(ServerTick, ZeroDelayCallsArmedDuringATickRunAtTheNextOne) {
  struct Case {
    const char* armed_from;
    std::function<void(testing::TestServer&, std::function<void()> arm)> setup;
  } cases[] = {
      {"a global step",
       [](testing::TestServer& s, std::function<void()> arm) {
         auto once = std::make_shared<bool>(false);
         s->hooks().globalstep.add([once, arm](double) {
           if (!*once) arm();
           *once = true;
         });
       }},
      {"a deferred call",
       [](testing::TestServer& s, std::function<void()> arm) { s->after(0, arm); }},
      {"a node timer",
       [](testing::TestServer& s, std::function<void()>) {
         // The node's timer arms the call (its callback is registered below).
         s.join("sam");
         s.set_node({0, 0, 0}, "test:clock");
         s->map().get_node_timer({0, 0, 0}).start(0.01);
       }},
  };
  for (const auto& c : cases) {
    int tick = 0, armed_at = -1, ran_at = -1;
    auto arm_holder = std::make_shared<std::function<void()>>();
    testing::TestServer s(testing::TestOptions{.load = [arm_holder](Server& server) {
      NodeDef clock;
      clock.on_timer = [arm_holder](Pos, double) {
        (*arm_holder)();
        return false;
      };
      server.content().register_node("test:clock", clock);
    }});
    // Counts ticks; registered first, so it runs first in every tick.
    s->hooks().globalstep.add([&](double) { ++tick; });
    *arm_holder = [&] {
      armed_at = tick;
      s->after(0, [&] { ran_at = tick; });
    };
    c.setup(s, *arm_holder);
    for (int i = 0; i < 5; ++i) s.step(s->tick_length());
    ASSERT_GE(armed_at, 1) << c.armed_from;
    EXPECT_EQ(ran_at, armed_at + 1) << c.armed_from;
  }
}

TEST(ServerTick, ADeferredCallThatReArmsItselfWithZeroRunsOncePerTick) {
  testing::TestServer s;
  int tick = 0;
  std::vector<int> runs;
  s->hooks().globalstep.add([&](double) { ++tick; });
  std::function<void()> again = [&] {
    runs.push_back(tick);
    s->after(0, again);
  };
  // Armed from a global step of the first tick.
  s->hooks().globalstep.add([&](double) {
    if (tick == 1) s->after(0, again);
  });
  for (int i = 0; i < 5; ++i) s.step(s->tick_length());
  EXPECT_EQ(runs, (std::vector<int>{2, 3, 4, 5}));
}

TEST(ServerTick, TimeOfDayAndGameTimeFollowTimeSpeed) {
  testing::TestServer s(testing::TestOptions{.settings = {{"time_speed", "72"}}});
  s->set_time_of_day(0.5);
  double t0 = s->game_time();
  s.step(600);  // 600 s at 72x is 12 game hours
  EXPECT_NEAR(s->game_time() - t0, 600, 1e-6);
  EXPECT_NEAR(s->time_of_day(), 0.0, 1e-6);
  EXPECT_EQ(s->day_count(), 1);
}

// Number settings from a configuration or the console cannot drive the tick into a hang or
// a broken clock: an extreme value counts as the end of its range.
TEST(ServerTick, ExtremeNumberSettingsAreHeldToTheirRange) {
  testing::TestServer s(testing::TestOptions{.settings = {{"time_speed", "1e300"},
                                                          {"dedicated_server_step", "0"},
                                                          {"liquid_loop_max", "1e30"}}});
  EXPECT_DOUBLE_EQ(s->tick_length(), 0.01);
  s->set_time_of_day(0.25);
  s.step(0.1);  // ten ticks at a million times real speed
  EXPECT_GE(s->time_of_day(), 0.0);
  EXPECT_LT(s->time_of_day(), 1.0);
  EXPECT_EQ(s->day_count(), 1);  // 0.25 + 0.1 * 1e6 / 86400 days
  EXPECT_NEAR(s->time_of_day(), 0.25 + 1e5 / 86400 - 1, 1e-9);

  // The console refuses such a value outright, and the server goes on at the one it had.
  EXPECT_EQ(s.run("setting time_speed 1e300"),
            std::vector<std::string>{"error: time_speed takes a number from 0 to 1000000"});
  EXPECT_EQ(s.run("setting time_speed -1")[0].rfind("error: ", 0), 0u);
  EXPECT_EQ(s.run("setting time_speed fast")[0].rfind("error: ", 0), 0u);
  EXPECT_EQ(s.run("setting active_block_range 2.5")[0].rfind("error: ", 0), 0u);
  EXPECT_EQ(s->settings().get_string("time_speed"), "1e300");
  EXPECT_EQ(s.run("setting time_speed 1000000"),
            std::vector<std::string>{"setting time_speed=1000000"});
  EXPECT_TRUE(s.run("step 0.1").empty());
  EXPECT_LT(s->time_of_day(), 1.0);
  EXPECT_EQ(s->day_count(), 2);
}

// A signal to stop (the program's stop check) is honoured between the ticks of a long step.
TEST(ServerTick, AStopCheckEndsALongStepBetweenTicks) {
  testing::TestServer s;
  int ticks = 0, asked = 0;
  s->hooks().globalstep.add([&](double) { ++ticks; });
  s->set_stop_check([&] { return ++asked > 3; });
  s.run("step 1000000");
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(s->shutdown_requested());
  s->set_stop_check(nullptr);
}

TEST(ServerTick, GlobalStepsRunBeforeDeferredCallsEachTick) {
  testing::TestServer s;
  std::vector<std::string> order;
  s->hooks().globalstep.add([&](double) { order.push_back("global"); });
  s->after(0, [&] { order.push_back("deferred"); });
  s.step(s->tick_length());
  EXPECT_EQ(order, (std::vector<std::string>{"global", "deferred"}));
}

TEST(ServerTick, StepAdvancesInTicksOfTheServerStep) {
  testing::TestServer s(testing::TestOptions{.settings = {{"dedicated_server_step", "0.25"}}});
  std::vector<double> dts;
  s->hooks().globalstep.add([&](double dt) { dts.push_back(dt); });
  uint64_t before = s->get_us_time();
  s.step(1.1);
  ASSERT_EQ(dts.size(), 5u);
  EXPECT_DOUBLE_EQ(dts[0], 0.25);
  EXPECT_NEAR(dts[4], 0.1, 1e-9);
  // The microsecond clock moved with the game.
  EXPECT_GE(s->get_us_time() - before, 1099000u);
}

}  // namespace
}  // namespace engine
