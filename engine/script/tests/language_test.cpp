// The language itself: expressions, statements, closures, tables and the plain libraries.

#include <gtest/gtest.h>

#include "engine/core/value.h"
#include "engine/script/interpreter.h"
#include "engine/script/tests/script_fixture.h"

namespace engine::script::test {
namespace {

struct Case {
  const char* code;
  const char* expected;
};

TEST(ScriptLanguage, Expressions) {
  const Case cases[] = {
      // Arithmetic and precedence.
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"10 - 4 - 3", "3"},
      {"2 ^ 3 ^ 2", "512"},
      {"-2 ^ 2", "-4"},
      {"2 ^ -1", "0.5"},
      {"7 / 2", "3.5"},
      {"10 / 2", "5"},
      {"7 % 3", "1"},
      {"-7 % 3", "2"},
      {"5 % -3", "-1"},
      {"5.5 % 2", "1.5"},
      {"1 / 0", "inf"},
      {"-1 / 0", "-inf"},
      {"2 ^ 53", "9007199254740992"},
      {"123456789 * 1000", "123456789000"},
      {"0.1 + 0.2", "0.3"},
      {"0x10 + 1e2 + .5", "116.5"},
      {"- - 3", "3"},
      // Strings and concatenation.
      {"'a' .. 'b' .. 1 .. 2", "ab12"},
      {"1.5 .. 'x'", "1.5x"},
      {"'x' .. 2 ^ 2", "x4"},
      {"'x' .. 1 + 2", "x3"},
      {"'a\\tb' == 'a' .. string.char(9) .. 'b'", "true"},
      {"\"\\65\\x42\\\"\"", "AB\""},
      {"[[two\nlines]]", "two\nlines"},
      {"[==[a]]b]==]", "a]]b"},
      // Comparison.
      {"1 == 1.0", "true"},
      {"'1' == 1", "false"},
      {"1 ~= 2", "true"},
      {"'a' < 'b'", "true"},
      {"'Z' < 'a'", "true"},
      {"'abc' <= 'abd'", "true"},
      {"2 <= 2 and 3 > 2 and 2 >= 3", "false"},
      {"1 .. 2 == '12'", "true"},
      {"1 < 2 == true", "true"},
      {"{} == {}", "false"},
      {"print == print", "true"},
      // Logic and short-circuit: the right side of a decided `and`/`or` never runs.
      {"nil or 'x'", "x"},
      {"false and error('evaluated')", "false"},
      {"1 or error('evaluated')", "1"},
      {"1 and 2", "2"},
      {"nil and 1", "nil"},
      {"false or nil", "nil"},
      {"not nil", "true"},
      {"not 0", "false"},
      {"not 1 == 2", "false"},
      {"1 < 2 and 'yes' or 'no'", "yes"},
      // Length.
      {"#'hello'", "5"},
      {"#''", "0"},
      {"#{1, 2, 3}", "3"},
      {"#{1, nil, 3}", "3"},
      {"#{1, 2, nil}", "2"},
      {"#{}", "0"},
      {"#{n = 1}", "0"},
      {"#{[1] = 'a', [2] = 'b'}", "2"},
      // Base functions.
      {"type(nil), type(true), type(1), type('s'), type({}), type(print), type(function() end)",
       "nil boolean number string table function function"},
      {"tostring(nil) .. tostring(false) .. tostring(12.25)", "nilfalse12.25"},
      {"tonumber('0x1A'), tonumber('  12  '), tonumber('-5'), tonumber('1e3'), tonumber(7)",
       "26 12 -5 1000 7"},
      {"tonumber('12a'), tonumber(''), tonumber({}), tonumber('ff', 16), tonumber('777', 8)",
       "nil nil nil 255 511"},
      // math.
      {"math.floor(-3.5), math.ceil(-3.5), math.abs(-2), math.sqrt(16)", "-4 -3 2 4"},
      {"math.max(1, 5, 3), math.min(4, -1, 2), math.huge > 1e308", "5 -1 true"},
      // string, also as methods of string values.
      {"string.sub('hello', 2, -2), string.sub('hello', -3), string.sub('hello', 4, 100)",
       "ell llo lo"},
      {"string.sub('hello', 3, 2) == '', string.len('abc'), ('abc'):len()", "true 3 3"},
      {"('Hello'):upper() .. string.lower('ABC')", "HELLOabc"},
      {"string.rep('ab', 3), string.rep('x', 0) == ''", "ababab true"},
      {"string.find('hello', 'l'), string.find('hello', 'l', 4), string.find('a.b', '.')",
       "3 4 2 2"},  // a call short of the last place gives one value
      {"string.find('hello', 'z')", "nil"},
      {"string.byte('A'), string.char(104, 105)", "65 hi"},
      {"string.format('%d-%s-%.2f-%f', 3, 'x', 1.5, 2)", "3-x-1.50-2.000000"},
      {"string.format('[%5d|%-3s|%3s|%05.1f|%%]', 42, 'a', 'b', 2.25)", "[   42|a  |  b|002.2|%]"},
      {"string.format('%s %s %s', nil, true, {1} ~= nil)", "nil true true"},
      {"string.format('%.3s', 'abcdef')", "abc"},
      // table.
      {"table.concat({1, 2, 'x'}, ','), table.concat({}), table.concat({'a', 'b'})", "1,2,x  ab"},
      {"table.concat({1, 2, 3, 4}, '-', 2, 3)", "2-3"},
  };
  ScriptFixture f;
  for (const Case& c : cases)
    EXPECT_EQ(f.run(std::string("print(") + c.code + ")"), c.expected) << c.code;
}

TEST(ScriptLanguage, Statements) {
  const Case cases[] = {
      // Loops and break.
      {"local i = 0 while true do i = i + 1 if i == 5 then break end end print(i)", "5"},
      {"local i = 0 while i < 3 do i = i + 1 end print(i)", "3"},
      {"local s = 0 for i = 1, 10 do s = s + i end print(s)", "55"},
      {"local t = {} for i = 10, 1, -3 do t[#t + 1] = i end print(table.concat(t, ','))",
       "10,7,4,1"},
      {"local n = 0 for x = 0, 1, 0.25 do n = n + 1 end print(n)", "5"},
      {"for i = 1, 0 do print('never') end print('done')", "done"},
      {"local c = 0 for i = 1, 3 do i = 10 c = c + 1 end print(c)", "3"},
      {"for i = 1, 3 do for j = 1, 3 do if j == 2 then break end print(i .. j) end end",
       "11\n21\n31"},
      {"local function f() for i = 1, 10 do if i == 4 then return i end end end print(f())",
       "4"},
      {"do local x = 1 print(x) end", "1"},
      {"if false then print(1) elseif nil then print(2) else print(3) end", "3"},
      {"for _, v in ipairs({1, 5, 10}) do if v < 3 then print('small') elseif v < 7 then "
       "print('mid') else print('big') end end",
       "small\nmid\nbig"},
      // Scopes.
      {"local x = 1 do local x = 2 print(x) end print(x)", "2\n1"},
      {"local x = 1 local x = x + 1 print(x)", "2"},
      {"x = 'global' local function f() return x end local x = 'local' print(f(), x)",
       "global local"},
      {"local a, b, c = 1, 2 print(a, b, c)", "1 2 nil"},
      {"local a, b = 1, 2 a, b = b, a print(a, b)", "2 1"},
      {"local t = {} local i = 1 i, t[i] = i + 1, 'x' print(i, t[1], t[2])", "2 x nil"},
      // Closures capture variables, not values; each loop turn has its own variable.
      {"local function counter() local n = 0 return function() n = n + 1 return n end end "
       "local a, b = counter(), counter() a() a() print(a(), b())",
       "3 1"},
      {"local fs = {} for i = 1, 3 do fs[i] = function() return i end end "
       "print(fs[1](), fs[2](), fs[3]())",
       "1 2 3"},
      {"local fs = {} for _, v in ipairs({'a', 'b'}) do fs[#fs + 1] = function() return v end "
       "end print(fs[1](), fs[2]())",
       "a b"},
      {"local fs = {} local i = 0 while i < 2 do i = i + 1 local j = i fs[i] = function() "
       "return j end end print(fs[1](), fs[2]())",
       "1 2"},
      {"local x = 1 local function get() return x end x = 5 print(get())", "5"},
      {"local x = 1 local function f() return function() x = x + 1 return x end end "
       "local g = f() g() print(g(), x)",
       "3 3"},
      {"local function mk() local v = 0 return function() v = v + 1 return v end, "
       "function() return v end end local inc, get = mk() inc() inc() print(get())",
       "2"},
      {"local function outer(p) return function() return p * 2 end end print(outer(21)())",
       "42"},
      // Recursion.
      {"local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
       "print(fib(20))",
       "6765"},
      {"function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end print(fact(10))",
       "3628800"},
      {"local function depth(n) if n == 0 then return 0 end return 1 + depth(n - 1) end "
       "print(depth(150))",
       "150"},
      // Several results.
      {"local function f() return 1, 2, 3 end local a, b, c, d = f() print(a, b, c, d)",
       "1 2 3 nil"},
      {"local function f() return 1, 2, 3 end print((f()))", "1"},
      {"local function f() return 1, 2, 3 end print(#{f()}, #{f(), f()}, #{f(), 10})", "3 4 2"},
      {"local function f() return 1, 2 end print(f(), f())", "1 1 2"},
      {"local function f() end print(f())", ""},
      {"local function f() return end local x = f() print(x)", "nil"},
      // Tables.
      {"local t = {x = 1, ['y z'] = 2, 10, 20} t.w = 3 t[1] = 11 "
       "print(t.x, t['y z'], t[1], t[2], t.w, t.none)",
       "1 2 11 20 3 nil"},
      {"local t = {} t[1.0] = 'a' print(t[1]) t[-0] = 'z' print(t[0])", "a\nz"},
      {"local k = {} local t = {[k] = 'v', [true] = 'b'} print(t[k], t[true], t[{}])",
       "v b nil"},
      {"local t = {} t[1] = 'a' t[2] = 'b' t[3] = 'c' t[3] = nil print(#t)", "2"},
      {"local t = {} t[3] = 'c' t[2] = 'b' print(#t) t[1] = 'a' print(#t)", "0\n3"},
      {"local t = {1, 2, 3} t[2] = nil print(#t, t[3])", "3 3"},
      {"local t = {1, 2, 3} t[3] = nil t[2] = nil print(#t)", "1"},
      {"local a = {} local b = a b.x = 1 print(a.x)", "1"},
      {"local t = {n = {m = {v = 7}}} print(t.n.m.v) t.n.m.v = 8 print(t['n']['m']['v'])",
       "7\n8"},
      {"local t = {} for i = 1, 100 do t[i] = i end for i = 1, 100 do t[i] = nil end print(#t, "
       "next(t))",
       "0 nil"},
      // pairs walks the list part in order, then the other keys as they were added.
      {"local t = {10, 20, 30, z = 1, a = 2, m = 3} local ks = {} for k, v in pairs(t) do "
       "ks[#ks + 1] = k .. '=' .. v end print(table.concat(ks, ' '))",
       "1=10 2=20 3=30 z=1 a=2 m=3"},
      {"local t = {} for i = 1, 20 do t['k' .. i] = i end t.k5 = nil local s = 0 local n = 0 "
       "for k, v in pairs(t) do s = s + v n = n + 1 end print(n, s)",
       "19 205"},
      {"local t = {a = 1, b = 2, c = 3} for k in pairs(t) do t[k] = nil end print(next(t))",
       "nil"},
      {"local t = {1, 2, nil, 4} local n = 0 for i, v in ipairs(t) do n = i end print(n, #t)",
       "2 4"},
      {"local t = {'a', 'b'} local k, v = next(t) print(k, v, next(t, 2))", "1 a nil"},
      {"local n = 0 for k, v in next, {5, 6} do n = n + k * v end print(n)", "17"},
      // Methods and dotted function names.
      {"local obj = {n = 0} function obj:add(k) self.n = self.n + k return self end "
       "obj:add(2):add(3) print(obj.n)",
       "5"},
      {"local m = {sub = {}} function m.sub.f(x) return x * 2 end print(m.sub.f(4))", "8"},
      {"local s = 'abc' print(s:len(), s:sub(2), s:upper())", "3 bc ABC"},
      // table.insert and table.remove.
      {"local t = {1, 2, 3} table.insert(t, 1, 0) table.insert(t, 4) "
       "print(table.concat(t, ',')) print(table.remove(t, 1), table.remove(t), "
       "table.concat(t, ','))",
       "0,1,2,3,4\n0 4 1,2,3"},
      {"local t = {} print(table.remove(t), #t)", "nil 0"},
      // Errors and protected calls.
      {"local ok, e = pcall(error, 'boom') print(ok, e)", "false line 1: boom"},
      {"local ok, e = pcall(error, 'plain', 0) print(e)", "plain"},
      {"local ok, e = pcall(function() error({code = 7}) end) print(ok, e.code)", "false 7"},
      {"print(pcall(function(a, b) return a + b end, 2, 3))", "true 5"},
      {"local ok, e = pcall(function()\n local t = nil\n return t.x\nend) print(ok, e)",
       "false line 3: cannot index a nil value (local 't')"},
      {"print(pcall(nil))", "false line 1: cannot call a nil value"},
      {"print(select ~= nil, assert(1, 'm'))", "false 1 m"},
      {"print(pcall(assert, false, 'custom'))", "false line 1: custom"},
      {"print(pcall(assert, nil))", "false line 1: assertion failed"},
      // Comments, separators, and a parenthesis on a new line starting a new statement.
      {"-- comment\nprint(1) --[[ long\ncomment ]] print(2)", "1\n2"},
      {"local a = 1; local b = 2; print(a + b);", "3"},
      {"local f = print\n(f)('x')", "x"},
      {"", ""},
      {"return", ""},
      {"print('before') do return end", "before"},
  };
  for (const Case& c : cases) {
    ScriptFixture f;
    EXPECT_EQ(f.run(c.code), c.expected) << c.code;
  }
}

TEST(ScriptLanguage, GlobalsLastAcrossRuns) {
  ScriptFixture f;
  EXPECT_EQ(f.run("count = 1 function bump() count = count + 1 end"), "");
  EXPECT_EQ(f.run("bump() bump() print(count)"), "3");
  f.env.set_global_string("player", "sam");
  EXPECT_EQ(f.run("print('hello ' .. player)"), "hello sam");
}

TEST(ScriptLanguage, RecordsCrossTheBoundary) {
  ScriptFixture f;
  Value cfg = Value::record({{"name", "x"}, {"size", 3}, {"list", Value::list({1, Value(), 3})}});
  f.env.set_global("cfg", cfg);
  EXPECT_EQ(f.run("print(cfg.name, cfg.size, #cfg.list, cfg.list[2], cfg.list[3])"),
            "x 3 3 nil 3");
  EXPECT_EQ(f.run("cfg.size = cfg.size + 1 cfg.fn = print cfg[2.5] = 'half' cfg[{}] = 1"), "");
  auto back = f.env.get_global("cfg");
  ASSERT_TRUE(back);
  Value expected = Value::record(
      {{"name", "x"}, {"size", 4}, {"list", Value::list({1, Value(), 3})}, {2.5, "half"}});
  EXPECT_EQ(*back, expected);  // the function entry and the table key are left out
  EXPECT_FALSE(f.env.get_global("nothing"));
  EXPECT_EQ(f.run("loop = {} loop.self = loop fn = print"), "");
  EXPECT_FALSE(f.env.get_global("loop"));
  EXPECT_FALSE(f.env.get_global("fn"));
}

TEST(ScriptLanguage, UnreachableCyclesAreFreed) {
  Interpreter in(nullptr);
  std::string error;
  auto chunk = in.compile(
      "for i = 1, 200000 do local t = {} t.self = t local c = {} c.f = function() return c end "
      "end",
      {}, &error);
  ASSERT_TRUE(chunk) << error;
  size_t before = in.heap().tracked_count();
  EXPECT_EQ(in.run(in.closure_of(chunk), nullptr, 0, nullptr), std::nullopt);
  // Without the collector the 200000 tables holding themselves would all still be here.
  EXPECT_LT(in.heap().tracked_count(), before + 100000);
  in.heap().collect();
  EXPECT_LT(in.heap().tracked_count(), before + 10);
}

TEST(ScriptLanguage, LongChainsAreFreedWithoutDeepRecursion) {
  Interpreter in(nullptr);
  std::string error;
  auto chunk = in.compile(
      "local head = nil for i = 1, 1000000 do head = {next = head} end head = nil", {}, &error);
  ASSERT_TRUE(chunk) << error;
  EXPECT_EQ(in.run(in.closure_of(chunk), nullptr, 0, nullptr), std::nullopt);
}

TEST(ScriptLanguage, NoWayOutOfTheServer) {
  // The whole global environment: nothing reads files, starts processes, opens connections
  // or loads code.
  Interpreter in(nullptr);
  std::vector<std::string> globals;
  const Table* g = in.globals().table();
  for (const auto& e : g->entries)
    if (!e.value.is_nil()) globals.push_back(e.key.text());
  std::sort(globals.begin(), globals.end());
  EXPECT_EQ(globals, (std::vector<std::string>{"assert", "error", "ipairs", "math", "next",
                                               "pairs", "pcall", "print", "string", "table",
                                               "tonumber", "tostring", "type"}));
  ScriptFixture f;
  for (const char* name : {"io", "os", "require", "load", "loadstring", "dofile", "loadfile",
                           "package", "debug", "collectgarbage", "setmetatable", "rawset",
                           "_G", "_ENV"})
    EXPECT_EQ(f.run(std::string("print(type(") + name + "))"), "nil") << name;
}

}  // namespace
}  // namespace engine::script::test
