// The language as code sees it: Lua 5.4 with its standard libraries, the sandbox around them,
// error texts, and one global environment kept from run to run.

#include <gtest/gtest.h>

#include "engine/script/tests/script_fixture.h"

namespace engine::script::test {
namespace {

struct Case {
  const char* code;
  // What the chunk prints (lines joined by \n), or "error: ..."; nullptr: runs without error.
  const char* expected;
};

// The cases share one fixture and run in order, so a global set by one chunk would still be there
// for the next.
void run_cases(ScriptFixture& f, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::string got = f.run(c.code);
    // With nullptr only the front counts: rfind from position 0 gives 0 for a result that begins
    // with "error:" and npos for the rest, so printed text that holds the word further in still
    // passes.
    if (c.expected)
      EXPECT_EQ(got, c.expected) << c.code;
    else
      EXPECT_NE(got.rfind("error:", 0), 0u) << c.code << ": " << got;
  }
}

TEST(ScriptLanguage, StandardLibraries) {
  ScriptFixture f;
  // Floor division rounds down, so -7 // 2 is -4, and 7 % -3 is 7 - (-3 * -3) = -2. An overlapping
  // table.move must not read what it has already written: {1, 2, 3} moved up by one gives 1,1,2,3.
  // Where the output holds an address, as with a table passed to error, no exact text is expected.
  run_cases(
      f,
      {
          {"print(string.format('%5.2f|%-4d|%q', 3.14159, 42, 'a\"b'))", " 3.14|42  |\"a\\\"b\""},
          {"print(('hello world'):gsub('(%w+)', '<%1>'))", "<hello> <world>\t2"},
          {"print(string.find('abc123', '%d+'), ('abc'):reverse(), "
           "('key=val'):match('(%w+)=(%w+)'))",
           "4\tcba\tkey\tval"},  // a call inside the list gives one value
          {"local t = {5, 2, 8, 1} table.sort(t, function(a, b) return a > b end) "
           "print(table.concat(t, ','), table.unpack({1, 2}))",
           "8,5,2,1\t1\t2"},
          {"local function f(...) return select('#', ...), ... end print(f(1, nil, 3))",
           "3\t1\tnil\t3"},
          {"print(7 // 2, -7 // 2, 7.5 // 2, 7 % -3, 2^10, 5 & 3, 5 | 3, 5 ~ 3, 1 << 4, 256 >> 4)",
           "3\t-4\t3.0\t-2\t1024.0\t1\t7\t6\t16\t16"},
          {"local i = 0 ::top:: i = i + 1 if i < 3 then goto top end print(i)", "3"},
          {"local i = 0 repeat i = i + 1 until i >= 4 print(i)", "4"},
          {"local v = setmetatable({}, {__add = function() return 'added' end, "
           "__index = function(_, k) return k .. '!' end}) print(v + 1, v.foo)",
           "added\tfoo!"},
          {"print(xpcall(function() error('x') end, function(m) return 'handled: ' .. m end))",
           "false\thandled: code:1: x"},
          {"local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 "
           "end) "
           "print(co(1), co(10))",
           "2\t20"},
          {"local t = table.move({1, 2, 3}, 1, 3, 2) local big = {} for i = 1, 3000 do big[i] = i end "
       "table.move(big, 1, 3000, 2) local other = table.move(big, 2, 2001, 1, {}) "
       "print(table.concat(t, ','), big[1], big[2], big[3001], #other, other[2000])",
       "1,1,2,3\t1\t1\t3000\t2000\t2000"},
      {"table.move({}, 1, math.maxinteger, 2)", "error: code:1: bad argument #4 to 'move' (destination wrap around)"},
      {"local f = coroutine.wrap(function(a) coroutine.yield(a) return 'done' end) "
           "print(f(1), f(), pcall(f))",
           "1\tdone\tfalse\tcannot resume dead coroutine"},
          {"local f = coroutine.wrap(function() error('inside') end)\nf()",
           "error: code:2: code:1: inside"},
          {"local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
           "print(coroutine.close(co), coroutine.status(co))",
           "true\tdead"},
          {"print(coroutine.resume(coroutine.running()))",
           "false\tcannot resume non-suspended coroutine"},
          {"print(pcall(coroutine.resume, 1))",
           "false\tbad argument #1 to 'coroutine.resume' (coroutine expected, got number)"},
          {"print(pcall(coroutine.close, coroutine.running()))",
           "false\tcannot close a running coroutine"},
          {"local co = coroutine.create(function(...) return select('#', ...), ... end) "
           "print(coroutine.resume(co, 1, nil, 3))",
           "true\t3\t1\tnil\t3"},
          {"print(_G.print == print, _G._G == _G, type(_ENV))", "true\ttrue\ttable"},
          {"print(utf8.char(72, 228), utf8.len('h\\u{e4}\\u{20ac}'))", "H\xC3\xA4\t3"},
          {"print(math.type(1), math.type(1.0), math.tointeger(3.0), math.maxinteger)",
           "integer\tfloat\t3\t9223372036854775807"},
          {"print(os.time{year = 2020, month = 1, day = 1, hour = 12} > 0, type(os.clock()), "
           "os.date('!%Y-%m-%d', 0), os.difftime(10, 4))",
           "true\tnumber\t1970-01-01\t6.0"},
          {"local x <const> = 5 print(x, #'abc', 10 == 10.0, tonumber('0x10'), tonumber('z', 36))",
           "5\t3\ttrue\t16\t35"},
          {"print(load('return 1 + ...')(41), load('syntax error here'))",
           "42\tnil\t[string \"syntax error here\"]:1: syntax error near 'error'"},
          // Values that are not texts still make readable errors.
          {"print(pcall(error, {code = 1}))", nullptr},
          {"error(setmetatable({}, {__tostring = function() return 'custom' end}))",
           "error: custom"},
          {"error({})", "error: (error object is a table value)"},
          {"local t = nil\nreturn t.x", "error: code:2: attempt to index a nil value (local 't')"},
          {"x = = 1", "error: code:1: unexpected symbol near '='"},
          {"", ""},
      });
}

TEST(ScriptLanguage, TheGlobalEnvironmentPersists) {
  ScriptFixture f;
  EXPECT_EQ(f.run("function greet(n) return 'hi ' .. n end counter = 1"), "");
  EXPECT_EQ(f.run("counter = counter + 1 print(greet('sam'), counter)"), "hi sam\t2");
  // A failed run keeps what ran before the error.
  EXPECT_EQ(f.run("counter = 10 error('stop')"), "error: code:1: stop");
  EXPECT_EQ(f.run("print(counter)"), "10");
  // The host reads the same globals as the code, so C++ sees the 10 left by the failed run.
  EXPECT_EQ(f.env.get_global("counter"), Value(10));
  // A record turns into a table with named fields and a list into a table counted from 1, so
  // cfg.list[2] is b.
  f.env.set_global("cfg", Value::record({{"n", 3}, {"list", Value::list({"a", "b"})}}));
  EXPECT_EQ(f.run("print(cfg.n, cfg.list[2], #cfg.list)"), "3\tb\t2");
}

TEST(ScriptLanguage, TheSandboxRefuses) {
  ScriptFixture f;
  // What is left out is nil, so using it fails with Lua's ordinary errors: io is a nil global,
  // while os exists and its field execute is nil. load reports a refusal by returning nil and a
  // text instead of raising it. A reader that returns nil at once supplies an empty chunk, which
  // compiles.
  run_cases(
      f,
      {
          {"print(io, require, package, debug, dofile, loadfile)", "nil\tnil\tnil\tnil\tnil\tnil"},
          {"print(os.execute, os.exit, os.getenv, os.remove, os.rename, os.tmpname, os.setlocale)",
           "nil\tnil\tnil\tnil\tnil\tnil\tnil"},
          {"io.open('/etc/passwd')", "error: code:1: attempt to index a nil value (global 'io')"},
          {"os.execute('true')", "error: code:1: attempt to call a nil value (field 'execute')"},
          {"require('os')", "error: code:1: attempt to call a nil value (global 'require')"},
          // Binary chunks never load, whatever mode is asked for.
          {"print(load(string.dump(function() return 1 end), 'bin', 'b'))",
           "nil\tattempt to load a binary chunk (mode is 't')"},
          {"print(load(function() return nil end))", nullptr},
          {"collectgarbage('stop')", "error: code:1: collectgarbage: option 'stop' is not allowed"},
          {"collectgarbage('generational')",
           "error: code:1: collectgarbage: option 'generational' is not allowed"},
          {"print(collectgarbage('isrunning'), collectgarbage('count') > 0, collectgarbage())",
           "true\ttrue\t0"},
      });
}

TEST(ScriptLanguage, PrintAndWarningsGoToTheLogAsOneLineEach) {
  testing::TestServer s(testing::TestOptions{.load = register_test_nodes});
  // No output function is set here, unlike in the fixture, so print goes to the server's log.
  ScriptEnv env(s.server());
  s.log().start_capture();
  EXPECT_EQ(env.run_chunk("print('hello', 1, nil) print('two\\nlines')"), std::nullopt);
  // The C++ literal holds a backslash and a t: a tab or line break in the text is logged as two
  // visible characters, which keeps one print on one line.
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Action, "hello\\t1\\tnil"));
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Action, "two\\nlines"));
  EXPECT_EQ(env.run_chunk("warn('careful', ' now')"), std::nullopt);
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Warning, "careful now"));
}

TEST(ScriptLanguage, RandomDrawsRepeatWithTheServersSeed) {
  const char* code = "print(math.random(1, 1000000), math.random(1, 1000000))";
  // Each side builds its own server and environment from the same options. Plain Lua 5.4 seeds its
  // generator randomly at each start, so the outputs agree only if the seed comes from elsewhere.
  EXPECT_EQ(ScriptFixture().run(code), ScriptFixture().run(code));
}

TEST(ScriptLanguage, TwoEnvironmentsShareNothing) {
  testing::TestServer s(testing::TestOptions{.load = register_test_nodes});
  ScriptEnv a(s.server()), b(s.server());
  // This changes the math table itself and not just a global name, so it would reach b if the two
  // shared their library tables.
  EXPECT_EQ(a.run_chunk("shared = 1 math.floor = nil"), std::nullopt);
  EXPECT_FALSE(b.get_global("shared"));
  EXPECT_EQ(b.run_chunk("x = math.floor(1.5)"), std::nullopt);
  EXPECT_EQ(b.get_global("x"), Value(1));
}

TEST(ScriptFunction, CalledOverABoxWithOneRecord) {
  ScriptFixture f;
  Function fn;
  // The text becomes the body of a function with the parameter pos. Comparing last with pos tests
  // table identity, and same is overwritten at each call, so in the end it tells about the last
  // two. The 99 is gone at the next call because the coordinates are written anew before each one.
  ASSERT_EQ(f.env.compile_function("order = (order or '') .. pos.x .. pos.y .. pos.z .. ' '\n"
                                   "same = last == nil or last == pos last = pos\n"
                                   "pos.x = 99",  // changing the record does not move the walk
                                   "pos", fn),
            std::nullopt);
  ASSERT_TRUE(fn);
  // Both corners belong to the box: 2 * 2 * 2 gives eight calls, with z changing fastest and x
  // slowest, as order records.
  EXPECT_EQ(fn.call_over_box({0, 0, 0}, {1, 1, 1}), std::nullopt);
  EXPECT_EQ(f.env.get_global("order"), Value("000 001 010 011 100 101 110 111 "));
  EXPECT_EQ(f.env.get_global("same"), Value(true));
}

TEST(ScriptFunction, ErrorsAndCompileErrors) {
  ScriptFixture f;
  Function fn;
  // A failed compile answers with the error text and leaves fn empty; calling it then gives a text
  // as well.
  EXPECT_EQ(f.env.compile_function("if pos.x then", "pos", fn),
            "code:1: 'end' expected near <eof>");
  EXPECT_FALSE(fn);
  EXPECT_EQ(fn.call_over_box({0, 0, 0}, {0, 0, 0}), "no function was compiled");
  // The text must be a block of its own: it cannot close the function it is put in.
  EXPECT_EQ(f.env.compile_function("end local function g(pos)", "pos", fn),
            "code:1: <eof> expected near 'end'");
  // A whole chunk takes varargs, but this function has only pos, so the compiler refuses the dots.
  EXPECT_EQ(f.env.compile_function("return ...", "pos", fn),
            "code:1: cannot use '...' outside a vararg function near '...'");

  ASSERT_EQ(f.env.compile_function("if pos.x == 2 then\n  error('bad place ' .. pos.x)\nend\n"
                                   "core.set_node(pos, {name = 'test:stone'})",
                                   "pos", fn),
            std::nullopt);
  // The walk visits x = 0, 1, 2 and ends at the first error. What was set before it stays: 1 is
  // stone, while at 2 the error came ahead of set_node.
  EXPECT_EQ(fn.call_over_box({0, 0, 0}, {4, 0, 0}), "code:2: bad place 2");
  EXPECT_EQ(f.server.node({1, 0, 0}).name, "test:stone");
  EXPECT_EQ(f.server.node({2, 0, 0}).name, "air");
}

TEST(ScriptFunction, OutlivingItsEnvironmentFailsCleanly) {
  testing::TestServer s(testing::TestOptions{.load = register_test_nodes});
  Function fn;
  {
    ScriptEnv env(s.server());
    ASSERT_EQ(env.compile_function("keep = pos", "pos", fn), std::nullopt);
    EXPECT_EQ(fn.call_over_box({1, 1, 1}, {1, 1, 1}), std::nullopt);
  }
  // The block's end destroyed env while fn lives on. fn now tests as false and answers with a text
  // instead of running code in a Lua state that no longer exists.
  EXPECT_FALSE(fn);
  EXPECT_EQ(fn.call_over_box({1, 1, 1}, {1, 1, 1}),
            "the script environment of this function is gone");
}

}  // namespace
}  // namespace engine::script::test
