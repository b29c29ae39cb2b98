// Hostile code: endless loops, memory bombs, endless recursion. Each ends with an error text
// within its limit, and the environment and the server go on with their state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "engine/script/tests/script_fixture.h"

namespace engine::script::test {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using Timing = ScriptFixture::Timing;
constexpr Timing kTimings[] = {Timing::Signal, Timing::CountHook};

// A fixture whose code may use 16 MiB and whose time limit is kept in one of the two ways.
struct Hostile : ScriptFixture {
  explicit Hostile(Timing timing = Timing::CountHook)
      : ScriptFixture(SettingList{{"script_memory_limit", "16"}}), timing(timing) {
    server.set_node({0, 0, 0}, "test:stone");
    EXPECT_EQ(run("kept = 'still here'"), "");
    time_by(timing);
  }
  // The environment and the server still work and still hold what they held.
  void expect_intact() {
    EXPECT_EQ(run("print(kept, core.get_node({x = 0, y = 0, z = 0}).name)"),
              "still here\ttest:stone");
    server.step(1);
    EXPECT_EQ(server.node({0, 0, 0}).name, "test:stone");
  }
  std::string time_limit() const { return time_limit_text(timing); }
  const Timing timing;
};

TEST(ScriptLimits, HostileChunksEndWithAnError) {
  const std::string memory_limit =
      "not enough memory: the code may use 16 MiB (script_memory_limit)";
  enum class Ends { TimeLimit, MemoryLimit, Other };
  struct Case {
    const char* code;
    Ends ends;
    // The text in front of the limit's text, or the whole error (Other); with `part` the
    // error only has to hold the limit's text (or this text).
    std::string error;
    bool part = false;
  };
  const Case cases[] = {
      {"while true do end", Ends::TimeLimit, "code:1: "},
      {"local i = 0\nrepeat i = i + 1 until false", Ends::TimeLimit, "code:2: "},
      // Catching the error does not help: every later instruction fails too.
      {"while true do pcall(function() while true do end end) end", Ends::TimeLimit, "", true},
      {"xpcall(function() error('x') end, function() while true do end end) while true do end",
       Ends::TimeLimit, "", true},
      {"coroutine.wrap(function() while true do end end)()", Ends::TimeLimit, "", true},
      // Nor does switching between coroutines, at any depth, with pcall at each level.
      {"local co = coroutine.wrap(function() while true do coroutine.yield() end end) "
       "while true do co() end",
       Ends::TimeLimit, "", true},
      {"local function nest(n) if n == 0 then while true do end end "
       "local co = coroutine.create(function() while true do pcall(nest, n - 1) end end) "
       "while true do pcall(coroutine.resume, co) end end nest(3)",
       Ends::TimeLimit, "", true},
      // Code called back from a library function, and code that spends its time in the engine.
      {"local t = {} for i = 1, 100 do t[i] = i end "
       "table.sort(t, function(a, b) while true do end end)",
       Ends::TimeLimit, "", true},
      {"while true do core.get_node({x = 0, y = 0, z = 0}) end", Ends::TimeLimit, "", true},
      {"local t = {} while true do t[#t + 1] = ('x'):rep(64) .. #t end", Ends::MemoryLimit, ""},
      {"grown = {} for i = 1, 1e9 do grown[i] = i end", Ends::MemoryLimit, ""},
      {"local s = 'x' while true do s = s .. s end", Ends::MemoryLimit, ""},
      {"string.rep('x', 2^40)", Ends::Other, "code:1: resulting string too large"},
      {"string.rep('x', 2^30)", Ends::MemoryLimit, ""},
      {"local function down(n) return 1 + down(n + 1) end down(1)", Ends::Other, "", true},
      {"local function f() return f() end f()", Ends::TimeLimit, "", true},  // a tail call loops
      {"table.move({}, 1, 1e15, 1)", Ends::TimeLimit, "", true},
  };
  for (const Timing timing : kTimings) {
    for (const Case& c : cases) {
      Hostile f(timing);
      // With the signal only the chunks meant to meet the time limit get the short one: the
      // others must meet their own limit first, also on a slow machine.
      if (timing == Timing::Signal && c.ends != Ends::TimeLimit)
        f.server->settings().set("script_time_limit", "60");
      const std::string limit = c.ends == Ends::TimeLimit     ? f.time_limit()
                                : c.ends == Ends::MemoryLimit ? memory_limit
                                                              : "";
      const std::string got = f.run(c.code);
      if (c.part) {
        EXPECT_THAT(got, StartsWith("error: ")) << c.code;
        EXPECT_THAT(got, HasSubstr(c.error + limit)) << c.code;
      } else {
        EXPECT_EQ(got, "error: " + c.error + limit) << c.code;
      }
      f.expect_intact();
    }
  }
}

TEST(ScriptLimits, EndlessRecursionOverflowsTheStack) {
  ScriptFixture f;
  const std::string got = f.run("local function down(n) return 1 + down(n + 1) end down(1)");
  EXPECT_THAT(got, AnyOf(HasSubstr("stack overflow"), HasSubstr("not enough memory"))) << got;
  EXPECT_EQ(f.run("print(1 + 1)"), "2");
}

TEST(ScriptLimits, AGameClockThatStandsStillDoesNotHoldTheCode) {
  // The test server's clock moves only when told (as in a scripted run): the limit is then
  // measured on the machine's clock.
  ScriptFixture f(SettingList{{"script_time_limit", "0.05"}});
  EXPECT_THAT(f.run("while true do end"), HasSubstr("time limit of 0.05 s"));
}

TEST(ScriptLimits, TheTimeLimitIsPerRunAndReadFromTheSettings) {
  Hostile f;
  EXPECT_THAT(f.run("while true do end"), HasSubstr("time limit of 5 s"));
  // The next run has its own time: a short chunk runs to its end.
  EXPECT_EQ(f.run("local n = 0 for i = 1, 100 do n = n + i end print(n)"), "5050");
  f.server->settings().set("script_time_limit", "2.5");
  EXPECT_THAT(f.run("while true do end"), HasSubstr("time limit of 2.5 s"));
  // The same with the signal: the timer of a run that was stopped does not reach into the
  // next runs, also one that lasts longer than the timer's repeats.
  Hostile by_signal(Timing::Signal);
  EXPECT_THAT(by_signal.run("while true do end"), HasSubstr("time limit of 0.05 s"));
  EXPECT_EQ(by_signal.run("print(1)"), "1");
  by_signal.server->settings().set("script_time_limit", "60");
  EXPECT_EQ(by_signal.run("local n = 0 for i = 1, 3e6 do n = n + 1 end print(n)"), "3000000");
  // Values outside the bounds are brought into them; what is no number keeps the default.
  const std::pair<const char*, uint64_t> times[] = {
      {"0", 10000}, {"1e9", 3600000000}, {"soon", 5000000}};
  for (const auto& [text, us] : times) {
    f.server->settings().set("script_time_limit", text);
    EXPECT_EQ(ScriptEnv::limits_from_settings(f.server.server()).time_us, us) << text;
  }
  const std::pair<const char*, size_t> sizes[] = {
      {"1", size_t(8) << 20}, {"512", size_t(512) << 20}, {"-3", size_t(8) << 20}};
  for (const auto& [text, bytes] : sizes) {
    f.server->settings().set("script_memory_limit", text);
    EXPECT_EQ(ScriptEnv::limits_from_settings(f.server.server()).memory_bytes, bytes) << text;
  }
}

TEST(ScriptLimits, MemoryHeldByAGlobalCanBeLetGo) {
  Hostile f;
  EXPECT_THAT(f.run("grown = {} for i = 1, 1e9 do grown[i] = {} end"),
              HasSubstr("not enough memory"));
  const size_t full = f.env.state().memory_used();
  // Dropping the table needs no memory; the collector then gives it back.
  EXPECT_EQ(f.run("grown = nil collectgarbage()"), "");
  EXPECT_LT(f.env.state().memory_used(), full / 4);
  EXPECT_EQ(f.run("local t = {} for i = 1, 1000 do t[i] = i end print(#t)"), "1000");
  f.expect_intact();
}

TEST(ScriptLimits, CodeRunWithTheHookOffCannotBeMade) {
  for (const Timing timing : kTimings) {
  Hostile f(timing);
  // The collector runs finalizers without the debug hook: code may not make any.
  EXPECT_EQ(f.run("setmetatable({}, {__gc = function() while true do end end})"),
            "error: code:1: setmetatable: finalizers (__gc) are not allowed");
  EXPECT_EQ(
      f.run(
          "local mt = {} local t = setmetatable({}, mt) mt.__gc = function() while true do end end "
          "t = nil collectgarbage() print('collected')"),
      "collected");
  // Closing handlers still run, also when the limit ends the code.
  EXPECT_THAT(
      f.run("local x <close> = setmetatable({}, {__close = function() while true do end end}) "
            "while true do end"),
      HasSubstr("time limit"));
  EXPECT_THAT(
      f.run("coroutine.wrap(function() local x <close> = setmetatable({}, {__close = function() "
            "while true do end end}) while true do end end)()"),
      HasSubstr("time limit"));
  EXPECT_THAT(f.run("local co = coroutine.create(function() local x <close> = setmetatable({}, "
                    "{__close = function() while true do end end}) coroutine.yield() end) "
                    "coroutine.resume(co) coroutine.close(co) while true do end"),
              HasSubstr("time limit"));
  // An error object whose text never comes.
  EXPECT_THAT(f.run("error(setmetatable({}, {__tostring = function() while true do end end}))"),
              HasSubstr("time limit"));
  EXPECT_EQ(f.run("print(xpcall(function(a) error(a .. '!', 0) end, function(m) return 'got ' .. m "
                  "end, 'x'))"),
            "false\tgot x!");
  EXPECT_EQ(f.run("print(xpcall(function(...) return ... end, print, 1, 2))"), "true\t1\t2");
  EXPECT_EQ(f.run("xpcall(print)"),
            "error: code:1: bad argument #2 to 'xpcall' (function expected, got nil)");
  f.expect_intact();
  }
}

// Two servers in one process, each on its own thread: the limit of one stops only its own
// code, also while the other's code runs past that limit.
TEST(ScriptLimits, EnvironmentsOnTwoThreadsKeepTheirOwnLimits) {
  std::string endless, finite;
  std::thread a([&endless] {
    ScriptFixture f(SettingList{{"script_time_limit", "0.05"}});
    endless = f.run("while true do end");
  });
  std::thread b([&finite] {
    ScriptFixture f(SettingList{{"script_time_limit", "600"}});
    finite = f.run("local n = 0 for i = 1, 1e7 do n = n + 1 end print(n)");
  });
  a.join();
  b.join();
  EXPECT_EQ(endless, "error: code:1: " + ScriptFixture::time_limit_text(Timing::Signal));
  EXPECT_EQ(finite, "10000000");
}

// A coroutine made under one way of timing and resumed under the other is still stopped.
TEST(ScriptLimits, ACoroutineKeepsTheLimitWhenTheTimingChanges) {
  for (const Timing first : kTimings) {
    const Timing second = first == Timing::Signal ? Timing::CountHook : Timing::Signal;
    ScriptFixture f;
    f.time_by(first);
    EXPECT_EQ(f.run("co = coroutine.create(function() coroutine.yield() while true do end end) "
                    "coroutine.resume(co)"),
              "");
    f.time_by(second);
    EXPECT_EQ(f.run("print(coroutine.resume(co))"),
              "error: code:1: " + ScriptFixture::time_limit_text(second));
  }
}

}  // namespace
}  // namespace engine::script::test
