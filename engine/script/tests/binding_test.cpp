// The C++ side of the bindings: the boundary of host functions, views of C++ maps, read-only
// tables, records in and out, and the limits around host code.

#include "engine/script/binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "engine/script/tests/script_fixture.h"

namespace engine::script::test {
namespace {

using ::testing::HasSubstr;
using Timing = ScriptFixture::Timing;

// A fixture with the global table `t` holding host functions made by each test.
struct Bound : ScriptFixture {
  explicit Bound(SettingList settings = {}) : ScriptFixture(std::move(settings)) {}
  void def(const char* name, HostFn fn) {
    lua_State* L = env.lua();
    // The table is now at -1 and the function goes above it, so set_field finds the table at -2.
    // The final pop leaves the stack as it was.
    push_global_table(L, "t");
    // The function is named with its table, and the expected messages below show that name, as in
    // 't.args'.
    push_function(L, std::string("t.") + name, std::move(fn));
    set_field(L, -2, name);
    lua_pop(L, 1);
  }
};

TEST(ScriptBinding, ExceptionsOfHostCodeBecomeErrorsOfTheCode) {
  Bound f;
  // The three throws take different paths: the message of a ScriptError stands alone, a standard
  // exception gets the function's name in front, and a thrown int, which has no message, reads
  // "unknown error".
  f.def("refuse", [](Call&) -> int { throw ScriptError("refused"); });
  f.def("fail", [](Call&) -> int { throw std::runtime_error("kaboom"); });
  f.def("odd", [](Call&) -> int { throw 42; });
  f.def("args", [](Call& c) {
    // Both readers convert as Lua does, so args('4', 12) adds 4 and the two characters of "12" and
    // gives 6.
    const int64_t n = c.integer(1, 0, 10);
    const std::string_view s = c.string(2);
    lua_pushinteger(c.L, lua_Integer(n + int64_t(s.size())));
    return 1;
  });
  struct Case {
    const char* code;
    const char* expected;
  };
  // Through pcall no line comes before the message, because the direct caller is pcall and not a
  // line of code. Out of coroutine.wrap the position appears twice, since wrap adds its own
  // caller's position to the text passing through.
  const Case cases[] = {
      {"t.refuse()", "error: code:1: refused"},
      {"\nt.fail()", "error: code:2: t.fail: kaboom"},
      {"t.odd()", "error: code:1: t.odd: unknown error"},
      {"print(pcall(t.fail))", "false\tt.fail: kaboom"},
      {"print(t.args(3, 'abc'), t.args('4', 12))", "6\t6"},
      {"t.args(11, '')",
       "error: code:1: bad argument #1 to 't.args' (out of range: a whole number from 0 to 10 "
       "expected)"},
      {"t.args(1.5, '')",
       "error: code:1: bad argument #1 to 't.args' (number has no integer representation)"},
      {"t.args(1, {})", "error: code:1: bad argument #2 to 't.args' (string expected, got table)"},
      {"t.args(1, core.ItemStack())",
       "error: code:1: bad argument #2 to 't.args' (string expected, got ItemStack)"},
      {"coroutine.wrap(function() t.fail() end)()", "error: code:1: code:1: t.fail: kaboom"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.run(c.code), c.expected) << c.code;
}

TEST(ScriptBinding, CodeRunFromHostCodeSharesTheRunsLimit) {
  Bound f;
  f.def("nested", [&f](Call& c) {
    auto err = f.env.run_chunk(c.string(1));
    // Returning no value shows up as nil in the middle of an argument list, which the first
    // expectation below relies on.
    if (!err) return 0;
    push_string(c.L, *err);
    return 1;
  });
  // Nested code runs on the thread that called it, inside a coroutine too.
  EXPECT_EQ(f.run("print(t.nested('x = 1'), x, t.nested('error(\"inner\")'))"),
            "nil\t1\tcode:1: inner");
  // The coroutine could yield, but nested code runs below a host function and cannot yield across
  // it, so y is false.
  EXPECT_EQ(f.run("print(coroutine.wrap(function() t.nested('y = coroutine.isyieldable()') return "
                  "y end)())"),
            "false");
  for (const Timing timing : {Timing::Signal, Timing::CountHook}) {
    f.time_by(timing);
    // The inner loop ends at the outer run's limit, and the outer code cannot go on after it.
    EXPECT_THAT(f.run("local err = t.nested('while true do end') print('after', err)"),
                HasSubstr("time limit"));
    // Nothing may be printed: if the nested error were returned like an ordinary one, the outer
    // code would reach its print.
    EXPECT_EQ(f.printed, std::vector<std::string>{});
    EXPECT_EQ(f.run("print('next run')"), "next run");
    // Code that stays within the limit runs without the debug hook when the signal keeps the
    // limit, in coroutines too.
    f.def("hooked", [](Call& c) { return lua_pushboolean(c.L, lua_gethook(c.L) != nullptr), 1; });
    // With the count hook the hook shows in both places, because a new Lua thread inherits the
    // hook of the thread creating it.
    const std::string hooked = timing == Timing::Signal ? "false" : "true";
    EXPECT_EQ(f.run("print(t.hooked(), coroutine.wrap(function() return t.hooked() end)())"),
              hooked + "\t" + hooked);
  }
}

TEST(ScriptBinding, MapViewsShowTheCppMapNow) {
  Bound f;
  std::map<std::string, int> scores{{"ann", 1}};
  MapView view;
  // The keys are copied out as a list, so a loop in code does not hold an iterator into the map.
  view.keys = [&scores] {
    std::vector<std::string> out;
    for (const auto& [k, v] : scores) out.push_back(k);
    return out;
  };
  // A missing key still pushes nil and returns 1, so reading it gives nil and not an error.
  view.get = [&scores](Call& c, const std::string& key) {
    auto it = scores.find(key);
    if (it == scores.end())
      lua_pushnil(c.L);
    else
      lua_pushinteger(c.L, it->second);
    return 1;
  };
  // Here value is a stack index, not the number itself. It is the third argument after table and
  // key, hence "bad argument #3" further down, and assigning nil counts as absent and erases the
  // entry.
  view.set = [&scores](Call& c, const std::string& key, int value) {
    if (c.absent(value))
      scores.erase(key);
    else
      scores[key] = int(c.integer(value, 0, 100));
  };
  lua_State* L = f.env.lua();
  push_map_view(L, "scores", view);
  lua_setglobal(L, "scores");
  // Clearing the setter after the first push makes the second view read-only. The writes to scores
  // below still work, so the first view keeps its own copy of the callbacks.
  view.set = nullptr;
  push_map_view(L, "fixed", view);
  lua_setglobal(L, "fixed");

  EXPECT_EQ(f.run("print(scores.ann, scores.bob, scores[1])"), "1\tnil\tnil");
  scores["bob"] = 7;  // changed in C++: code sees it at once
  // The keys are sorted in the code, so the test does not depend on the order in which pairs
  // visits them.
  EXPECT_EQ(
      f.run("scores.cid = 3 scores.ann = nil local keys = {} for k, v in pairs(scores) do "
            "keys[#keys + 1] = k .. '=' .. v end table.sort(keys) print(table.concat(keys, ','))"),
      "bob=7,cid=3");
  EXPECT_EQ(scores, (std::map<std::string, int>{{"bob", 7}, {"cid", 3}}));
  EXPECT_EQ(f.run("scores.bob = 101"),
            "error: code:1: bad argument #3 to 'scores' (out of range: a whole number from 0 to "
            "100 expected)");
  // Reading with a number gave nil above, but writing with one is an error.
  EXPECT_EQ(f.run("scores[1] = 1"), "error: code:1: scores: keys are strings (player names)");
  EXPECT_EQ(f.run("fixed.bob = 1"), "error: code:1: fixed is read-only");
  // Both views read the same map, so bob is 7 here too. The false in place of a metatable shows
  // that code cannot get hold of it.
  EXPECT_EQ(f.run("print(fixed.bob, getmetatable(fixed))"), "7\tfalse");
}

TEST(ScriptBinding, ReadOnlyTables) {
  Bound f;
  lua_State* L = f.env.lua();
  push_value(L, Value::record({{"a", 1}, {"list", Value::list({"x", "y"})}}));
  make_readonly(L, "frozen");
  lua_setglobal(L, "frozen");
  // Reading, the length operator on the inner list and pairs have to keep working on the frozen
  // table; n = 2 counts a and list.
  EXPECT_EQ(
      f.run("local n = 0 for k in pairs(frozen) do n = n + 1 end print(frozen.a, #frozen.list, n)"),
      "1\t2\t2");
  EXPECT_EQ(f.run("frozen.a = 2"), "error: code:1: frozen is read-only");
  // The refused write must leave the old value in place.
  EXPECT_EQ(f.run("print(frozen.a)"), "1");
}

TEST(ScriptBinding, RecordsInAndOut) {
  Bound f;
  const Value record = Value::record({{"n", 1.5},
                                      {"s", "text"},
                                      {"b", true},
                                      {"list", Value::list({1, 2, 3})},
                                      {"inner", Value::record({{"k", "v"}})}});
  f.env.set_global("r", record);
  EXPECT_EQ(f.env.get_global("r"), record);
  // Whole numbers have to arrive as Lua integers, not floats, which math.type shows.
  EXPECT_EQ(f.run("print(r.n, r.list[3], r.inner.k, math.type(r.list[1]))"), "1.5\t3\tv\tinteger");
  // Functions are left out; what is no data at all answers nothing.
  EXPECT_EQ(f.run("withfn = {a = 1, f = print} cyclic = {} cyclic.self = cyclic fn = print"), "");
  // The function field is dropped and the rest of the table kept, whereas a table holding itself
  // gives no value at all.
  EXPECT_EQ(f.env.get_global("withfn"), Value::record({{"a", 1}}));
  EXPECT_EQ(f.env.get_global("cyclic"), std::nullopt);
  EXPECT_EQ(f.env.get_global("fn"), std::nullopt);
  EXPECT_EQ(f.env.get_global("missing"), std::nullopt);
}

TEST(ScriptBinding, HostCodeKeepsToTheMemoryLimit) {
  Bound f(SettingList{{"script_memory_limit", "16"}});
  // A host function that builds a large result checks as it goes; one that does not is
  // stopped at the boundary.
  f.def("checked", [](Call& c) {
    lua_newtable(c.L);
    // The loop has no end condition: check_memory has to stop it. The return after it is not
    // reached but gives the lambda its int result.
    for (lua_Integer i = 1;; ++i) {
      lua_pushinteger(c.L, i);
      lua_rawseti(c.L, -2, i);
      c.check_memory();
    }
    return 1;
  });
  f.def("unchecked", [](Call& c) {
    lua_newtable(c.L);
    // With 16 bytes for a Lua value, 1,500,000 entries take about 24 million bytes, well past 16
    // MiB, which is 16,777,216.
    for (lua_Integer i = 1; i <= 1500000; ++i) {
      lua_pushinteger(c.L, i);
      lua_rawseti(c.L, -2, i);
    }
    return 1;
  });
  f.def("long_text", [](Call& c) {
    // 20 << 20 is 20 MiB, so this single string is over the limit by itself.
    push_string(c.L, std::string(size_t(20) << 20, 'x'));
    return 1;
  });
  const std::string limit = "not enough memory: the code may use 16 MiB (script_memory_limit)";
  EXPECT_EQ(f.run("t.long_text()"), "error: code:1: " + limit);
  EXPECT_EQ(f.run("t.checked()"), "error: code:1: " + limit);
  // Unlike the other two messages this one has no code position, as the excess is found at the
  // boundary after the function has finished.
  EXPECT_EQ(f.run("t.unchecked()"), "error: " + limit);

  // The environment has to remain usable after running into the limit three times.
  EXPECT_EQ(f.run("print(#{1, 2, 3})"), "3");
}

}  // namespace
}  // namespace engine::script::test
