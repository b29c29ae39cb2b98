// Compile errors and runtime errors name their line; the bounds stop runaway code.

#include <gtest/gtest.h>

#include "engine/script/tests/script_fixture.h"

namespace engine::script::test {
namespace {

// The strings are owned, not plain pointers, because some codes are put together at run time.
// 'expected' lacks the "error: " that the loops add.
struct Case {
  std::string code;
  std::string expected;
};

// Gives an empty string when n is 0 or less.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ScriptErrors, CompileErrorsNameTheirLine) {
  std::string many_locals;
  for (int i = 0; i < 201; ++i) many_locals += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  const Case cases[] = {
      {"x = = 1", "line 1: expected an expression, found '='"},
      {"if x then\n  print(1)\n", "line 3: expected 'end' to close 'if' at line 1, found the end of the code"},
      {"while true do\nend end", "line 2: expected the end of the code, found 'end'"},
      {"f(1, 2", "line 1: expected ')', found the end of the code"},
      {"f(1,\n2", "line 2: expected ')' to close '(' at line 1, found the end of the code"},
      {"local 1 = 2", "line 1: expected a name, found '1'"},
      {"x = 'abc", "line 1: unfinished string"},
      {"x = 'abc\nd'", "line 1: unfinished string"},
      {"\n\nbreak", "line 3: 'break' outside a loop"},
      {"for i = 1, 2 do local f = function() break end end", "line 1: 'break' outside a loop"},
      {"return 1\nprint(2)", "line 2: 'return' must be the last statement of its block, found 'print'"},
      {"x", "line 1: expected '=' or a call, found the end of the code"},
      {"x y", "line 1: expected '=' or a call, found 'y'"},
      {"f() = 1", "line 1: cannot assign to this expression"},
      {"(x) = 1", "line 1: cannot assign to this expression"},
      {"x = 3x", "line 1: malformed number '3x'"},
      {"x = 1.2.3", "line 1: malformed number '1.2.3'"},
      {"x = 'a\\qb'", "line 1: invalid escape '\\q' in a string"},
      {"x = '\\300'", "line 1: invalid escape: \\300 is above 255"},
      {"x = 1 @ 2", "line 1: unexpected character '@'"},
      {"x = 1 ! 2", "line 1: unexpected character '!'"},
      {"x = a ... b", "line 1: unexpected '...': this language has no variable arguments"},
      {"for i = 1 do end", "line 1: expected ',', found 'do'"},
      {"for a, b = 1, 2 do end", "line 1: expected 'in', found '='"},
      {"function f(a, 1) end", "line 1: expected a name, found '1'"},
      {"t = {1, 2", "line 1: expected '}', found the end of the code"},
      {"--[[ never\nclosed", "line 1: unfinished comment (it never ends)"},
      {"x = [[ never", "line 1: unfinished long string (it never ends)"},
      {"x = " + repeat("(", 300) + "1" + repeat(")", 300),
       "line 1: the code is nested too deeply (more than 200 levels)"},
      {"x = 1" + repeat(" + 1", 300), "line 1: the expression is too complex (nested more than 200 deep)"},
      {"x = a" + repeat(".b", 300), "line 1: the expression is too complex (nested more than 200 deep)"},
      {many_locals, "line 201: too many local variables in one function (more than 200)"},
  };
  ScriptFixture f;
  for (const Case& c : cases) EXPECT_EQ(f.run(c.code), "error: " + c.expected) << c.code;
}

TEST(ScriptErrors, ACompileErrorRunsNothing) {
  ScriptFixture f;
  EXPECT_EQ(f.run("x = 1\nprint('ran')\ny = = 2"), "error: line 3: expected an expression, found '='");
  EXPECT_TRUE(f.printed.empty());
  EXPECT_FALSE(f.env.get_global("x"));
}

TEST(ScriptErrors, RuntimeErrorsNameTheirLine) {
  const Case cases[] = {
      {"local t = nil\nlocal x = t.field", "line 2: cannot index a nil value (local 't')"},
      {"x = nothing.field", "line 1: cannot index a nil value (global 'nothing')"},
      {"local t = {}\nx = t.a.b", "line 2: cannot index a nil value (field 'a')"},
      {"local n = 5\nlocal function f() return n.x end f()",
       "line 2: cannot index a number value (upvalue 'n')"},
      {"\nfoo()", "line 2: cannot call a nil value (global 'foo')"},
      {"local t = {}\nt.m()", "line 2: cannot call a nil value (field 'm')"},
      {"local t = {}\nt:m()", "line 2: cannot call a nil value (method 'm')"},
      {"local f = 3 f()", "line 1: cannot call a number value (local 'f')"},
      {"x = 1 + {}", "line 1: cannot do arithmetic on a table value"},
      {"local s = '1'\nx = s + 1", "line 2: cannot do arithmetic on a string value (local 's')"},
      {"x = -{}", "line 1: cannot do arithmetic on a table value"},
      {"x = 2 ^ nil", "line 1: cannot do arithmetic on a nil value"},
      {"x = 1 < 'a'", "line 1: cannot compare number with string"},
      {"x = {} <= {}", "line 1: cannot compare table with table"},
      {"x = 'a' .. {}", "line 1: cannot concatenate a table value"},
      {"local b = true x = 'a' .. b", "line 1: cannot concatenate a boolean value (local 'b')"},
      {"x = #5", "line 1: cannot take the length of a number value"},
      {"local t = {}\nt[nil] = 1", "line 2: a table key cannot be nil"},
      {"local t = {}\nt[0/0] = 1", "line 2: a table key cannot be NaN"},
      {"x = {[nil] = 1}", "line 1: a table key cannot be nil"},
      {"x = nil\nx.y = 1", "line 2: cannot set a field of a nil value (global 'x')"},
      {"error('custom')", "line 1: custom"},
      {"error('no line', 0)", "no line"},
      {"error({})", "line 1: error with a table value"},
      {"local function f()\n  return g()\nend\nf()", "line 2: cannot call a nil value (global 'g')"},
      {"string.sub()", "line 1: bad argument 1 to 'string.sub' (string expected, got no value)"},
      {"math.floor('x')", "line 1: bad argument 1 to 'math.floor' (number expected, got string)"},
      {"string.format('%d', 1.5)", "line 1: bad argument 2 to 'string.format' (number has no integer value)"},
      {"string.format('%x', 1)", "line 1: string.format: unknown conversion '%x' (only %d, %s and %f)"},
      {"string.format('%d %d', 1)", "line 1: bad argument 3 to 'string.format' (no value)"},
      {"pairs(nil)", "line 1: bad argument 1 to 'pairs' (table expected, got nil)"},
      {"next({}, 'missing')", "line 1: bad argument 2 to 'next' (the key is not in the table)"},
      {"table.insert({}, 5, 1)", "line 1: bad argument 2 to 'table.insert' (position out of bounds)"},
      {"table.concat({1, {}, 3})", "line 1: table.concat: the value at index 2 is a table, not a string or number"},
      {"math.random(5, 3)", "line 1: bad argument 2 to 'math.random' (the interval is empty)"},
      {"for i = 1, 'x' do end", "line 1: 'for' limit must be a number"},
      {"for i = {}, 2 do end", "line 1: 'for' start must be a number"},
      {"for i = 1, 2, 0 do end", "line 1: 'for' step is zero"},
      {"for k in {} do end", "line 1: 'for ... in' needs an iterator function such as pairs(t), got a table value"},
      {"local s = string.rep('ab', 1e9)", "line 1: string.rep: the string would be too long"},
      {"local s = string.rep('a', 40000000)\ns = s .. s", "line 2: the string would be too long"},
  };
  // The cases share one environment and its globals, which is why the case that sets a field of x
  // first sets x to nil itself.
  ScriptFixture f;
  for (const Case& c : cases) EXPECT_EQ(f.run(c.code), "error: " + c.expected) << c.code;
}

TEST(ScriptErrors, WorkDoneBeforeAnErrorStays) {
  ScriptFixture f;
  EXPECT_EQ(f.run("x = 1\nprint('first')\nerror('stop')\nx = 2"), "error: line 3: stop");
  EXPECT_EQ(f.printed, std::vector<std::string>{"first"});
  EXPECT_EQ(f.env.get_global("x"), Value(1));
}

TEST(ScriptBounds, TheStepBudgetStopsRunawayLoops) {
  // The loop over pcall(f) fails again and again from nesting too deep, and pcall catches that
  // error each time. The loop can end only because steps inside protected calls count towards the
  // same budget.
  const Case cases[] = {
      {"while true do end", "line 1: code stopped: too many steps"},
      {"\nlocal i = 0\nwhile true do i = i + 1 end", "line 3: code stopped: too many steps"},
      {"for i = 1, math.huge do end", "line 1: code stopped: too many steps"},
      {"local function f() return f() end while true do pcall(f) end", "line 1: code stopped: too many steps"},
      // A protected call cannot swallow the stop.
      {"pcall(function() while true do end end) print('after')", "line 1: code stopped: too many steps"},
      {"local t = {} while true do t[#t + 1] = math.floor(1.5) end", "line 1: code stopped: too many steps"},
  };
  ScriptFixture f;
  // The limit is low enough to end the endless loops quickly, yet leaves room for the 1000 turns
  // of the two runs at the end.
  f.env.set_step_limit(20000);
  for (const Case& c : cases) {
    EXPECT_EQ(f.run(c.code), "error: " + c.expected) << c.code;
    // For the case that prints 'after', this shows that the code behind the pcall was not reached.
    EXPECT_TRUE(f.printed.empty()) << c.code;
  }
  // Each run has a budget of its own.
  EXPECT_EQ(f.run("local s = 0 for i = 1, 1000 do s = s + i end print(s)"), "500500");
  EXPECT_EQ(f.run("local s = 0 for i = 1, 1000 do s = s + i end print(s)"), "500500");
}

TEST(ScriptBounds, TheBudgetComesFromTheSettings) {
  // The setting arrives as text and must be read as a number.
  ScriptFixture f(SettingList{{"script_step_limit", "500"}});
  // 100 turns and a print fit into 500 steps. 1000 turns do not, even at a single step a turn.
  EXPECT_EQ(f.run("for i = 1, 100 do end print('ok')"), "ok");
  EXPECT_EQ(f.run("for i = 1, 1000 do end"), "error: line 1: code stopped: too many steps");
}

TEST(ScriptBounds, CostlyBuiltinsPayForTheirWork) {
  // The cube is 200001 nodes wide. Its cost has to be charged before the search begins, since
  // charging afterwards would leave the test hanging. The limit here is the fixture's usual one.
  ScriptFixture f;
  // A search radius of 100000 would visit about 8e15 nodes: the budget refuses it at once.
  EXPECT_EQ(f.run("core.find_node_near({x = 0, y = 0, z = 0}, 100000, 'test:stone')"),
            "error: line 1: code stopped: too many steps");
}

TEST(ScriptBounds, NestedCallsAreBounded) {
  ScriptFixture f;
  // The call stands in a 'return', but it still counts as nested. If such calls reused their
  // frame, this would run on until the step budget ended it.
  EXPECT_EQ(f.run("local function f(n) return f(n + 1) end\nf(1)"),
            "error: line 1: too many nested calls (more than 200)");
  // Unlike the stop for too many steps, this error can be caught by pcall, and the code goes on.
  EXPECT_EQ(f.run("local function f() return f() end print(pcall(f))"),
            "false line 1: too many nested calls (more than 200)");
  // Mutual recursion through a protected call is bounded as well.
  EXPECT_EQ(f.run("local g function g() local ok, e = pcall(g) return e end print(g())"),
            "line 1: too many nested calls (more than 200)");
  // Deep expressions inside deep recursion use much machine stack per call: the run ends with
  // an error rather than overflowing the stack.
  std::string expr = "f(n - 1)";
  // 95 layers stay within the compiler's bounds of 200, so the code compiles and the failure comes
  // while it runs.
  for (int i = 0; i < 95; ++i) expr = "1 + (" + expr + ")";
  // f(198) makes 199 calls, from 198 down to 0, which is within the bound of 200. So the count
  // does not end this run, and the separate check on the machine stack has to.
  EXPECT_EQ(f.run("local function f(n) if n == 0 then return 0 end return " + expr +
                  " end print(f(198))"),
            "error: line 1: too many nested calls (the machine stack is full)");
  // The environment is whole afterwards.
  EXPECT_EQ(f.run("local function d(n) if n == 0 then return 0 end return 1 + d(n - 1) end "
                  "print(d(190))"),
            "190");
}

}  // namespace
}  // namespace engine::script::test
