// Hostile code: endless loops, memory bombs, endless recursion. Each ends with an error text
// within its limit, and the environment and the server go on with their state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/script/tests/script_fixture.h"

namespace engine::script::test {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A fixture whose clock moves 5 ms at every look, so that the time limit (5 s by default) is
// reached after a thousand looks (ten million instructions), and whose code may use 16 MiB.
struct Hostile : ScriptFixture {
  Hostile() : ScriptFixture(SettingList{{"script_memory_limit", "16"}}) {
    server.set_node({0, 0, 0}, "test:stone");
    EXPECT_EQ(run("kept = 'still here'"), "");
    advance_clock_at_every_look(5000);
  }
  // The environment and the server still work and still hold what they held.
  void expect_intact() {
    EXPECT_EQ(run("print(kept, core.get_node({x = 0, y = 0, z = 0}).name)"),
              "still here\ttest:stone");
    server.step(1);
    EXPECT_EQ(server.node({0, 0, 0}).name, "test:stone");
  }
};

TEST(ScriptLimits, HostileChunksEndWithAnError) {
  const std::string time_limit =
      "code stopped: it ran longer than the time limit of 5 s (script_time_limit)";
  const std::string memory_limit =
      "not enough memory: the code may use 16 MiB (script_memory_limit)";
  struct Case {
    const char* code;
    std::string error;  // the whole error text, or a part of it when `part` is set
    bool part = false;
  };
  const Case cases[] = {
      {"while true do end", "code:1: " + time_limit},
      {"local i = 0\nrepeat i = i + 1 until false", "code:2: " + time_limit},
      // Catching the error does not help: every later instruction fails too.
      {"while true do pcall(function() while true do end end) end", time_limit, true},
      {"xpcall(function() error('x') end, function() while true do end end) while true do end",
       time_limit, true},
      {"coroutine.wrap(function() while true do end end)()", time_limit, true},
      {"local t = {} while true do t[#t + 1] = ('x'):rep(64) .. #t end", memory_limit},
      {"grown = {} for i = 1, 1e9 do grown[i] = i end", memory_limit},
      {"local s = 'x' while true do s = s .. s end", memory_limit},
      {"string.rep('x', 2^40)", "code:1: resulting string too large"},
      {"string.rep('x', 2^30)", memory_limit},
      {"local function down(n) return 1 + down(n + 1) end down(1)", "", true},
      {"local function f() return f() end f()", time_limit, true},  // a tail call loops
      {"table.move({}, 1, 1e15, 1)", time_limit, true},
  };
  for (const Case& c : cases) {
    Hostile f;
    const std::string got = f.run(c.code);
    if (c.part) {
      EXPECT_THAT(got, StartsWith("error: ")) << c.code;
      EXPECT_THAT(got, HasSubstr(c.error)) << c.code;
    } else {
      EXPECT_EQ(got, "error: " + c.error) << c.code;
    }
    f.expect_intact();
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
  Hostile f;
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

}  // namespace
}  // namespace engine::script::test
