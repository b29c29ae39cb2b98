// The engine's interface as code sees it, against a test server.

#include <gtest/gtest.h>

#include "engine/core/value.h"
#include "engine/script/tests/script_fixture.h"

namespace engine::script::test {
namespace {

TEST(ScriptBindings, NodesWrittenByCodeReadBackInTheWorld) {
  ScriptFixture f;
  EXPECT_EQ(f.run("print(core.set_node({x = 1, y = 2, z = 3}, {name = 'test:stone', param2 = 5}))"),
            "true");
  // The code gave no param1, so it is expected to be 0.
  EXPECT_EQ(f.server.node({1, 2, 3}), Node("test:stone", 0, 5));
  // Coordinates round to the nearest node.
  EXPECT_EQ(f.run("core.set_node({x = 1.6, y = -0.4, z = 0}, {name = 'test:dirt'})"), "");
  EXPECT_EQ(f.server.node({2, 0, 0}).name, "test:dirt");

  f.server.set_node({4, 0, 0}, Node("test:dirt", 3, 7));
  EXPECT_EQ(f.run("local n = core.get_node({x = 4, y = 0, z = 0}) print(n.name, n.param1, n.param2)"),
            "test:dirt 3 7");
  // A position this far up answers a node named "ignore" instead of raising an error.
  EXPECT_EQ(f.run("print(core.get_node({x = 0, y = 10000, z = 0}).name)"), "ignore");

  EXPECT_EQ(f.run("print(core.remove_node({x = 4, y = 0, z = 0}))"), "true");
  // Removing a node leaves air in its place.
  EXPECT_EQ(f.server.node({4, 0, 0}).name, "air");
}

TEST(ScriptBindings, SwapKeepsMetadataAndSetResetsIt) {
  ScriptFixture f;
  f.server.set_node({0, 0, 0}, "test:stone");
  // Reading the text 'sam' as an integer gives 0, and a missing key gives an empty string and not
  // nil, so neither raises an error.
  EXPECT_EQ(f.run("local p = {x = 0, y = 0, z = 0}\n"
                  "local m = core.get_meta(p)\n"
                  "m:set_string('owner', 'sam') m:set_int('count', 5) m:set_float('f', 0.5)\n"
                  "print(m:get_string('owner'), m:get_int('count'), m:get_float('f'), "
                  "m:get_string('missing') == '', m:get_int('owner'))"),
            "sam 5 0.5 true 0");
  // The value written by code is read back through the server, which shows that both sides use the
  // same metadata.
  EXPECT_EQ(f.server.meta({0, 0, 0}).get_string("owner"), "sam");
  // The swap changes the node's name but must leave the owner in place; set_node below then has to
  // clear it.
  EXPECT_EQ(f.run("core.swap_node({x = 0, y = 0, z = 0}, {name = 'test:dirt'})"), "");
  EXPECT_EQ(f.server.node({0, 0, 0}).name, "test:dirt");
  EXPECT_EQ(f.server.meta({0, 0, 0}).get_string("owner"), "sam");
  EXPECT_EQ(f.run("core.set_node({x = 0, y = 0, z = 0}, {name = 'test:stone'})\n"
                  "print(core.get_meta({x = 0, y = 0, z = 0}):get_string('owner') == '')"),
            "true");
}

TEST(ScriptBindings, BadArgumentsAndEngineFailuresAreErrorsOfTheCode) {
  struct Case {
    const char* code;
    const char* expected;
  };
  // The expected texts leave out the "error: " that run puts in front. In the get_string case the
  // method is called with '.', so 'k' arrives where the metadata object belongs. The last case
  // starts with a line break to show that the line reported is that of the call.
  const Case cases[] = {
      {"core.set_node({x = 0, y = 0, z = 0}, {name = 'test:nope'})",
       "line 1: bad argument 2 to 'core.set_node' ('test:nope' is not a registered node)"},
      {"core.set_node({x = 0, y = 0}, {name = 'test:stone'})",
       "line 1: bad argument 1 to 'core.set_node' (position expected: field 'z' is nil)"},
      {"core.get_node(nil)", "line 1: bad argument 1 to 'core.get_node' (position expected, got nil)"},
      {"core.set_node({x = 0, y = 0, z = 0}, {name = 'test:stone', param2 = 300})",
       "line 1: bad argument 2 to 'core.set_node' (node field 'param2' must be a whole number 0..255)"},
      {"core.set_node({x = 0, y = 0, z = 0}, 'test:stone')",
       "line 1: bad argument 2 to 'core.set_node' (node table expected, got string)"},
      {"core.get_meta({x = 0, y = 0, z = 0}).get_string('k')",
       "line 1: bad argument 1 to 'meta:get_string' (metadata object expected; call the method with ':')"},
      {"core.find_node_near({x = 0, y = 0, z = 0}, -1, 'air')",
       "line 1: bad argument 2 to 'core.find_node_near' (the radius must not be negative)"},
      {"core.log('loud', 'x')", "line 1: bad argument 1 to 'core.log' (unknown log level 'loud')"},
      // A node callback that throws: the engine's exception becomes the error of the call.
      {"\ncore.set_node({x = 0, y = 0, z = 0}, {name = 'test:bomb'})", "line 2: core.set_node: kaboom"},
  };
  // One fixture serves all cases, so each error also has to leave the environment able to run the
  // next one.
  ScriptFixture f;
  for (const Case& c : cases) EXPECT_EQ(f.run(c.code), std::string("error: ") + c.expected) << c.code;
  // The same failure can be caught by the code: pcall answers false and the message, still with
  // its line.
  EXPECT_EQ(f.run("print(pcall(core.set_node, {x = 5, y = 0, z = 0}, {name = 'test:bomb'}))"),
            "false line 1: core.set_node: kaboom");
}

TEST(ScriptBindings, FindNodeNear) {
  ScriptFixture f;
  // The stone is 3 away from the origin and the dirt 2. The search for both names therefore has to
  // find the dirt, although the stone comes first in the list, and a radius of 1 reaches neither.
  f.server.set_node({3, 0, 0}, "test:stone");
  f.server.set_node({0, 0, 2}, "test:dirt");
  EXPECT_EQ(f.run("local p = core.find_node_near({x = 0, y = 0, z = 0}, 5, 'test:stone') "
                  "print(p.x, p.y, p.z)"),
            "3 0 0");
  EXPECT_EQ(f.run("local p = core.find_node_near({x = 0, y = 0, z = 0}, 5, {'test:stone', "
                  "'test:dirt'}) print(core.pos_to_string(p))"),
            "(0,0,2)");
  EXPECT_EQ(f.run("print(core.find_node_near({x = 0, y = 0, z = 0}, 1, 'test:stone'))"), "nil");
  EXPECT_EQ(f.run("print(core.is_registered_node('test:stone'), core.is_registered_node('air'), "
                  "core.is_registered_node('test:nope'))"),
            "true true false");
}

TEST(ScriptBindings, PlayersChatLogSettingsAndTime) {
  ScriptFixture f(SettingList{{"script_test_setting", "on"}});
  auto sam = f.server.join("sam");
  f.server.join("ann");
  // Reading the chats empties sam's list, so the expectations below see just the messages sent
  // after this.
  sam.chats();
  f.server.log().start_capture();

  // A message to a player who is not there is dropped without an error.
  EXPECT_EQ(f.run("core.chat_send_player('sam', 'hi sam') core.chat_send_player('nobody', 'x')"), "");
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"hi sam"});
  EXPECT_EQ(f.run("core.chat_send_all('all of you')"), "");
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"all of you"});
  EXPECT_EQ(f.server.player("ann").chats(), std::vector<std::string>{"all of you"});

  // The names are expected in alphabetical order although sam joined first.
  EXPECT_EQ(f.run("print(table.concat(core.get_player_names(), ','))"), "ann,sam");
  sam.set_pos({1.5, 2, -3});
  EXPECT_EQ(f.run("local p = core.get_player_pos('sam') print(p.x, p.y, p.z, "
                  "core.get_player_pos('nobody'))"),
            "1.5 2 -3 nil");

  // With a single argument there is no level, and the text is logged as an action.
  EXPECT_EQ(f.run("core.log('warning', 'careful') core.log('plain')"), "");
  EXPECT_TRUE(f.server.log().captured_contains(LogLevel::Warning, "careful"));
  EXPECT_TRUE(f.server.log().captured_contains(LogLevel::Action, "plain"));

  EXPECT_EQ(f.run("print(core.settings_get('script_test_setting'), core.settings_get('nothing'))"),
            "on nil");

  f.server->set_time_of_day(0.25);
  EXPECT_EQ(f.run("print(core.get_timeofday())"), "0.25");
  // The game time has to have advanced before the code asks whether it is above 0.
  f.server.step(1);
  EXPECT_EQ(f.run("print(core.get_gametime() > 0)"), "true");
  // Unlike node positions, the text form keeps fractions: 3.5 is not rounded.
  EXPECT_EQ(f.run("print(core.pos_to_string({x = 1, y = -2, z = 3.5}))"), "(1,-2,3.5)");
}

TEST(ScriptBindings, PrintWritesToTheLogWithoutASink) {
  // The environment is built directly and not through the fixture, so print has no sink and its
  // line goes to the log.
  testing::TestServer s(testing::TestOptions{.load = register_test_nodes});
  ScriptEnv env(s.server());
  s.log().start_capture();
  EXPECT_EQ(env.run_chunk("print('hello', 1, nil)"), std::nullopt);
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Action, "hello 1 nil"));
}

TEST(ScriptBindings, RandomDrawsFromTheServerGenerator) {
  ScriptFixture f;
  // With 200 draws from three values, the chance that one of them is missing is about 2 in 10^35,
  // so the test does not fail by bad luck. The assert inside the loop checks range and wholeness
  // for each draw.
  EXPECT_EQ(f.run("local seen = {} for i = 1, 200 do local r = math.random(3, 5) "
                  "assert(r >= 3 and r <= 5 and r == math.floor(r)) seen[r] = true end "
                  "local x = math.random() local d = math.random(2) "
                  "print(seen[3], seen[4], seen[5], x >= 0 and x < 1, d == 1 or d == 2)"),
            "true true true true true");
  // The same seed gives the same draws: the generator is the server's, not the process's.
  std::string a = ScriptFixture().run("print(math.random(1, 1000000), math.random(1, 1000000))");
  // Each side uses a new fixture and so a newly seeded server. Two draws out of a million each
  // make an accidental match practically impossible.
  std::string b = ScriptFixture().run("print(math.random(1, 1000000), math.random(1, 1000000))");
  EXPECT_EQ(a, b);
}

TEST(ScriptFunction, CalledOverABox) {
  ScriptFixture f;
  Function fn;
  // param2 is computed from pos.x, so a call that got the wrong coordinates shows up in the node
  // written. The global count goes up by one per call.
  ASSERT_EQ(f.env.compile_function("core.set_node(pos, {name = 'test:stone', param2 = pos.x + 1})\n"
                                   "count = (count or 0) + 1",
                                   "pos", fn),
            std::nullopt);
  ASSERT_TRUE(fn);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z) EXPECT_EQ(fn.call_with_pos(x, y, z), std::nullopt);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z)
        EXPECT_EQ(f.server.node({x, y, z}), Node("test:stone", 0, uint8_t(x + 1)));
  // 3 * 3 * 3 calls make 27, and the global survives from one call to the next.
  EXPECT_EQ(f.env.get_global("count"), Value(27));
}

TEST(ScriptFunction, ThePositionRecordIsReused) {
  ScriptFixture f;
  Function fn;
  // Lua compares tables by identity, so last == pos in the second call holds only if both calls
  // got the same table. The code copies the fields for the same reason: a kept pos changes with
  // the next call.
  ASSERT_EQ(f.env.compile_function("same = last == nil or last == pos last = pos "
                                   "copy = {x = pos.x, y = pos.y, z = pos.z}",
                                   "pos", fn),
            std::nullopt);
  EXPECT_EQ(fn.call_with_pos(1, 2, 3), std::nullopt);
  EXPECT_EQ(fn.call_with_pos(4, 5, 6), std::nullopt);
  EXPECT_EQ(f.env.get_global("same"), Value(true));
  // The copy holds the second call's coordinates, so the reused record was filled anew.
  EXPECT_EQ(f.env.get_global("copy"), Value::record({{"x", 4}, {"y", 5}, {"z", 6}}));
}

TEST(ScriptFunction, ErrorsAndCompileErrors) {
  ScriptFixture f;
  Function fn;
  EXPECT_EQ(f.env.compile_function("if pos.x then", "pos", fn),
            "line 1: expected 'end', found the end of the code");
  // After a failed compilation the function is empty, and calling it returns a message instead of
  // crashing.
  EXPECT_FALSE(fn);
  EXPECT_EQ(fn.call_with_pos(0, 0, 0), "no function was compiled");

  ASSERT_EQ(f.env.compile_function("if pos.x == 2 then\n  error('bad place ' .. pos.x)\nend\n"
                                   "core.set_node(pos, {name = 'test:stone'})",
                                   "pos", fn),
            std::nullopt);
  EXPECT_EQ(fn.call_with_pos(0, 0, 0), std::nullopt);
  EXPECT_EQ(fn.call_with_pos(1, 0, 0), std::nullopt);
  EXPECT_EQ(fn.call_with_pos(2, 0, 0), "line 2: bad place 2");
  EXPECT_EQ(f.server.node({1, 0, 0}).name, "test:stone");
  // At x = 2 the error comes before set_node, so the place stays air, while x = 1 got its stone.
  EXPECT_EQ(f.server.node({2, 0, 0}).name, "air");

  // Each call has its own step budget.
  f.env.set_step_limit(1000);
  // Compiling into fn again replaces the function it held.
  ASSERT_EQ(f.env.compile_function("for i = 1, 100 do end", "pos", fn), std::nullopt);
  // The 50 calls make 5000 loop turns together, far above 1000, so a budget shared between calls
  // would run out on the way.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(fn.call_with_pos(i, 0, 0), std::nullopt);
}

TEST(ScriptFunction, OutlivingItsEnvironmentFailsCleanly) {
  testing::TestServer s(testing::TestOptions{.load = register_test_nodes});
  Function fn;
  {
    // The inner block destroys the environment while fn lives on outside it. The function has to
    // notice this, turn false and answer with a message.
    ScriptEnv env(s.server());
    ASSERT_EQ(env.compile_function("keep = pos", "pos", fn), std::nullopt);
    EXPECT_EQ(fn.call_with_pos(1, 1, 1), std::nullopt);
  }
  EXPECT_FALSE(fn);
  EXPECT_EQ(fn.call_with_pos(1, 1, 1), "the script environment of this function is gone");
}

TEST(ScriptEnvs, TwoEnvironmentsShareNothing) {
  testing::TestServer s(testing::TestOptions{.load = register_test_nodes});
  ScriptEnv a(s.server()), b(s.server());
  // Removing math.floor here shows that library tables are separate too, not just the globals: the
  // other environment can still call it.
  EXPECT_EQ(a.run_chunk("shared = 1 math.floor = nil"), std::nullopt);
  EXPECT_FALSE(b.get_global("shared"));
  EXPECT_EQ(b.run_chunk("x = math.floor(1.5)"), std::nullopt);
  EXPECT_EQ(b.get_global("x"), Value(1));
}

TEST(ScriptEnvs, HostFunctionsTakeAndAnswerData) {
  ScriptFixture f;
  std::vector<Value> seen;
  // The callback writes to seen by reference, so the test can compare what C++ received with what
  // the code passed.
  f.env.set_global_function("blockwright", "notify", [&](const std::vector<Value>& args) {
    seen = args;
    return std::vector<Value>{Value("done"), Value(2)};
  });
  // An empty table name makes the function a plain global, and its errors carry the bare name.
  f.env.set_global_function("", "fail", [](const std::vector<Value>&) -> std::vector<Value> {
    throw std::runtime_error("refused");
  });
  EXPECT_EQ(f.run("print(blockwright.notify('sam', {x = 1, f = print}, nil))"), "done 2");
  // The function inside the table was left out, and the nil at the end still counts as a third
  // argument.
  EXPECT_EQ(seen, (std::vector<Value>{Value("sam"), Value::record({{"x", 1}}), Value()}));
  EXPECT_EQ(f.run("\nfail()"), "error: line 2: fail: refused");
  // A function passed directly is refused, unlike one in a table field, and a table holding itself
  // is refused as well.
  EXPECT_EQ(f.run("blockwright.notify(print)"),
            "error: line 1: bad argument 1 to 'blockwright.notify' (data expected, got a function)");
  EXPECT_EQ(f.run("local t = {} t.t = t blockwright.notify(t)"),
            "error: line 1: bad argument 1 to 'blockwright.notify' (data expected, the table is "
            "nested too deep or holds itself)");
}

}  // namespace
}  // namespace engine::script::test
