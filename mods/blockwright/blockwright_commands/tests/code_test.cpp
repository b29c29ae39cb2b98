// The code commands: the `server` privilege, success and error answers, the log, and the
// per-node walk of //luatransform.

#include <gmock/gmock.h>

#include "engine/script/script.h"
#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

// An editor whose player "sam" also holds the `server` privilege, with log capture on from the
// start so that captured_contains has lines to search. Tests that need the refusal use the plain
// Editor.
struct CodeEditor : Editor {
  CodeEditor() {
    s->grant_privilege("sam", "server", "");
    s.log().start_capture();
  }
};

// Either line would put stone at the origin if it ran, so finding air there shows that the refusal
// came before the code and not after it.
TEST(CodeCommands, NeedTheServerPrivilege) {
  Editor e;
  // With both corners set, //luatransform cannot be turned down for a missing region, which leaves
  // the privilege as the reason.
  e.select({0, 0, 0}, {0, 0, 0});
  for (const char* line : {"//lua core.set_node({x=0,y=0,z=0}, {name='test:stone'})",
                           "//luatransform core.set_node(pos, {name='test:stone'})"}) {
    EXPECT_EQ(e.answer(line),
              "You don't have permission to run this command (missing privileges: server).")
        << line;
    EXPECT_EQ(e.name({0, 0, 0}), "air");
  }
}

TEST(CodeCommands, AnswersAndLogLines) {
  struct Case {
    const char* code;
    bool ok;
  };
  // An empty chunk is a success. The third entry fails when it is compiled and the fourth when it
  // runs; both have to be answered and logged in the same way.
  const Case cases[] = {
      {"", true},
      {"core.set_node({x=0,y=0,z=0}, {name='test:stone'})", true},
      {"local x = = 1", false},
      {"error('stopped here')", false},
  };
  for (const Case& c : cases) {
    // A new editor for each case, so a log line captured for one cannot satisfy the check of
    // another.
    CodeEditor e;
    const std::string code = c.code;
    const std::string answer = e.answer("//lua " + code);
    if (c.ok) {
      EXPECT_EQ(answer, P + "code successfully executed") << code;
      EXPECT_TRUE(e.s.log().captured_contains(engine::LogLevel::Action, "sam executed " + code))
          << code;
    } else {
      // rfind with position 0 is a test for "starts with"; the size check after it makes sure that
      // some error text follows the prefix.
      EXPECT_EQ(answer.rfind(P + "code error: ", 0), 0u) << code << ": " << answer;
      EXPECT_GT(answer.size(), (P + "code error: ").size()) << code;
      EXPECT_TRUE(
          e.s.log().captured_contains(engine::LogLevel::Action, "sam tried to execute " + code))
          << code;
    }
  }
  // The cases above look at answers and log only; here the world has to change and the chunk's own
  // error text has to reach the player.
  CodeEditor e;
  e.say("//lua core.set_node({x=0,y=0,z=0}, {name='test:stone'})");
  EXPECT_EQ(e.name({0, 0, 0}), "test:stone");
  EXPECT_NE(e.answer("//lua error('stopped here')").find("stopped here"), std::string::npos);
}

// The selection is a row of five nodes along z, walked upwards. The error at z = 2 is raised
// before that pass sets its node, so 0 and 1 are stone and stay so, while 2 and those after it
// remain air.
TEST(CodeCommands, LuatransformStopsAtTheFirstError) {
  CodeEditor e;
  e.select({0, 0, 0}, {0, 0, 4});
  const std::string code =
      "if pos.z == 2 then error('third') end core.set_node(pos, {name='test:stone'})";
  const std::string answer = e.answer("//luatransform " + code);
  EXPECT_EQ(answer.rfind(P + "code error: ", 0), 0u) << answer;
  EXPECT_NE(answer.find("third"), std::string::npos) << answer;
  EXPECT_TRUE(e.s.log().captured_contains(engine::LogLevel::Action,
                                          "sam tried to execute luatransform " + code));
  EXPECT_EQ(e.name({0, 0, 0}), "test:stone");
  EXPECT_EQ(e.name({0, 0, 1}), "test:stone");
  EXPECT_EQ(e.name({0, 0, 2}), "air");
  EXPECT_EQ(e.name({0, 0, 4}), "air");

  // A flat 2 by 1 by 2 region one node higher, apart from the row above, so the count of 4 comes
  // from this walk alone.
  e.select({0, 1, 0}, {1, 1, 1});
  EXPECT_EQ(e.answer("//luatransform core.set_node(pos, {name='test:dirt'})"),
            P + "code successfully executed");
  EXPECT_EQ(e.count({0, 1, 0}, {1, 1, 1}, "test:dirt"), 4);
  EXPECT_EQ(e.answer("//luatransform local = 3").rfind(P + "code error: ", 0), 0u);
}

}  // namespace

namespace {

using namespace bwc_test;

// Code reaches the family's table: its operations act on the world and answer their counts,
// and bad arguments are errors of the code, not of the server.
TEST(CodeCommands, TheFamilysTableIsInTheGlobalEnvironment) {
  struct Case {
    const char* code;
    const char* answer;  // the chat line the code sends itself, or the error's start
  };
  // The cases run in order in one world: `replace` finds the four stones that `set` placed, with
  // its corners given in reverse. For sort_pos the box is 4 * 4 * 6 = 96 nodes. The last two lack
  // a z and name an unknown node.
  const Case cases[] = {
      {"blockwright.player_notify('sam', blockwright.version_string)", nullptr},
      {"local n = blockwright.set({x=0,y=0,z=0}, {x=1,y=0,z=1}, 'test:stone') "
       "core.chat_send_player('sam', 'set ' .. n)",
       "set 4"},
      {"local n = blockwright.replace({x=1,y=0,z=1}, {x=0,y=0,z=0}, 'test:stone', 'test:dirt') "
       "core.chat_send_player('sam', 'replaced ' .. n)",
       "replaced 4"},
      {"core.chat_send_player('sam', blockwright.normalize_nodename(' Steel '))", "test:metal"},
      {"local lo, hi = blockwright.sort_pos({x=3,y=-1,z=0}, {x=0,y=2,z=5}) "
       "core.chat_send_player('sam', core.pos_to_string(lo) .. core.pos_to_string(hi) .. "
       "blockwright.volume(lo, hi))",
       "(0,-1,0)(3,2,5)96"},
      {"blockwright.set({x=0,y=0}, {x=1,y=0,z=1}, 'test:stone')", "code error: "},
      {"blockwright.set({x=0,y=0,z=0}, {x=1,y=0,z=1}, 'no:such')", "code error: "},
  };
  CodeEditor e;
  for (const Case& c : cases) {
    // A chunk's own message arrives before the command's closing answer, so it is looked for at
    // the front and the success line at the back.
    auto lines = e.say(std::string("//lua ") + c.code);
    ASSERT_FALSE(lines.empty()) << c.code;
    if (!c.answer) {
      EXPECT_EQ(lines.front(), P + e.bw.version_string) << c.code;
    } else if (std::string(c.answer) == "code error: ") {
      EXPECT_EQ(lines.front().rfind(P + "code error: ", 0), 0u) << c.code << ": " << lines[0];
    } else {
      EXPECT_EQ(lines.front(), c.answer) << c.code;
      EXPECT_EQ(lines.back(), P + "code successfully executed") << c.code;
    }
  }
  // Four dirt nodes at the end also show that the two failing `set` calls placed nothing over
  // them.
  EXPECT_EQ(e.count({0, 0, 0}, {1, 0, 1}, "test:dirt"), 4);
}

}  // namespace

namespace {

using namespace bwc_test;
using ::testing::HasSubstr;

// Shared by the tests below. In CoreOperationsThroughTheTable `answer` may be null, which asks
// only for the success line, and `part` there means that the answer starts with the text.
struct CodeCase {
  const char* code;
  const char* answer;  // the whole answer after the prefix ("code error: ..." or success)
  bool part = false;   // the answer only contains `answer`
};

// Chunks typed as //lua and what the editor answers: the command's edge cases, the standard
// libraries, the sandbox's refusals and the limits. After each the server steps on and keeps
// what it had.
TEST(CodeCommands, ChunksAndTheirAnswers) {
  // "code:1:" is the chunk's name and line. The refusals come from globals and fields that are
  // simply nil in this environment; the endless loop and the growing table are ended by the limits
  // set up for each case below.
  const CodeCase cases[] = {
      {"", "code successfully executed"},
      {"x = = 1", "code error: code:1: unexpected symbol near '='"},
      {"local t = {3, 1, 2} table.sort(t) assert(table.concat(t) == '123')",
       "code successfully executed"},
      {"assert(('a-b-c'):gsub('%-', '+') == 'a+b+c' and string.format('%03d', 7) == '007')",
       "code successfully executed"},
      {"local function n(...) return select('#', ...) end assert(n(1, nil, 3) == 3 and 7 // 2 == "
       "3)",
       "code successfully executed"},
      {"local v = setmetatable({}, {__index = function() return 1 end}) local i = 0 ::again:: i = "
       "i + v.x "
       "if i < 3 then goto again end assert(i == 3)",
       "code successfully executed"},
      {"io.open('x')", "code error: code:1: attempt to index a nil value (global 'io')"},
      {"os.execute('ls')", "code error: code:1: attempt to call a nil value (field 'execute')"},
      {"require('socket')", "code error: code:1: attempt to call a nil value (global 'require')"},
      {"debug.sethook()", "code error: code:1: attempt to index a nil value (global 'debug')"},
      {"assert(load(string.dump(function() end)))",
       "code error: code:1: attempt to load a binary chunk (mode is 't')"},
      {"while true do end", "time limit", true},
      {"local t = {} while true do t[#t + 1] = {} end", "not enough memory", true},
      {"local function down() return 1 + down() end down()", "code error: ", true},
      {"string.rep('x', 2^40)", "code error: code:1: resulting string too large"},
  };
  for (const CodeCase& c : cases) {
    CodeEditor e;
    // Set before the first chunk runs; a low limit lets the growing table hit it soon.
    e.s->settings().set("script_memory_limit", "16");
    // The time limit is measured on the test server's clock, which moves 5 ms at each look, so the
    // endless loop reaches it without the test waiting in real time.
    e.cmd.script_env().set_time_source([&e] { return e.s.clock().micros(); });
    e.s.clock().set_auto_advance(5000);
    e.put({5, 5, 5}, "test:stone");
    // The global `kept` and the stone at (5, 5, 5) are witnesses: after the case's chunk, failed
    // or not, both must still be there.
    ASSERT_EQ(e.answer("//lua kept = 1"), P + "code successfully executed");
    const std::string answer = e.answer("//lua " + std::string(c.code));
    if (c.part)
      EXPECT_THAT(answer, HasSubstr(c.answer)) << c.code;
    else
      EXPECT_EQ(answer, P + c.answer) << c.code;
    // The log words depend on the outcome, so the expected line is built from the expected answer.
    const bool ok = std::string(c.answer) == "code successfully executed";
    const std::string logged =
        (ok ? "sam executed " : "sam tried to execute ") + std::string(c.code);
    EXPECT_TRUE(e.s.log().captured_contains(engine::LogLevel::Action, logged)) << c.code;
    // A chunk that was stopped must not keep the server from stepping on or from running the next
    // chunk.
    e.s.step(1);
    EXPECT_EQ(e.answer("//lua assert(kept == 1 and core.get_node({x = 5, y = 5, z = 5}).name == "
                       "'test:stone')"),
              P + "code successfully executed")
        << c.code;
  }
}

// The per-player tables are live views: code reads what C++ holds now and its assignments
// act as the commands do (moving the markers).
TEST(CodeCommands, PerPlayerTablesAreLiveViews) {
  CodeEditor e;
  e.select({1, 2, 3}, {4, 5, 6});
  // One chat line holds four results: both corners, the volume 4 * 4 * 4 = 64, and nil for "ann",
  // who has no corner.
  EXPECT_EQ(e.say("//lua core.chat_send_player('sam', core.pos_to_string(blockwright.pos1.sam) .. "
                  "core.pos_to_string(blockwright.pos2['sam']) .. "
                  "blockwright.volume(blockwright.pos1.sam, "
                  "blockwright.pos2.sam) .. tostring(blockwright.pos1.ann))")
                .front(),
            "(1,2,3)(4,5,6)64nil");
  EXPECT_EQ(e.answer("//lua blockwright.pos1.sam = {x = 7, y = 8, z = 9}"),
            P + "code successfully executed");
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{7, 8, 9}));
  // Exactly one marker entity, at the new place: the assignment moved the marker and left no
  // second one behind.
  ASSERT_EQ(e.entities("blockwright:pos1").size(), 1u);
  EXPECT_EQ(e.entities("blockwright:pos1")[0].get_pos(), (Vec3{7, 8, 9}));
  EXPECT_EQ(e.say("//lua core.chat_send_player('sam', blockwright.marker1.sam:get_entity_name())")
                .front(),
            "blockwright:pos1");
  // Assigning nil takes the corner away, and its marker with it.
  EXPECT_EQ(e.answer("//lua blockwright.pos2.sam = nil"), P + "code successfully executed");
  EXPECT_EQ(e.bw.pos2.count("sam"), 0u);
  EXPECT_TRUE(e.entities("blockwright:pos2").empty());
  // Other per-player state.
  EXPECT_EQ(e.answer("//lua blockwright.set_pos.sam = 'prob' blockwright.inspect.sam = true "
                     "blockwright.prob_list.sam = {{pos = {x = 1, y = 1, z = 1}, prob = 128}}"),
            P + "code successfully executed");
  EXPECT_EQ(e.bw.set_pos.at("sam"), "prob");
  EXPECT_EQ(e.bw.inspect.count("sam"), 1u);
  ASSERT_EQ(e.bw.prob_list.at("sam").size(), 1u);
  EXPECT_EQ(e.bw.prob_list.at("sam")[0].prob, 128);
  // Added from C++ after Lua made the list: seeing two entries shows that the table is read anew
  // and not copied. The probability prints as "64.0" because it reaches Lua as a float, while the
  // coordinate is an integer.
  e.bw.prob_list["sam"].push_back({Pos{2, 2, 2}, 64});
  EXPECT_EQ(e.say("//lua local l = blockwright.prob_list.sam core.chat_send_player('sam', #l .. ' "
                  "' .. l[2].prob "
                  ".. ' ' .. l[2].pos.x .. ' ' .. tostring(blockwright.inspect.sam))")
                .front(),
            "2 64.0 2 true");
  // The bad argument is number 3 because an assignment to such a table is a call with the table,
  // the key and the value. The last two tables can be read but not assigned to.
  const CodeCase refusals[] = {
      {"blockwright.pos1.sam = {x = 1e9, y = 0, z = 0}",
       "code error: code:1: bad argument #3 to 'blockwright.pos1' (position outside the map)"},
      {"blockwright.pos1.sam = 'here'",
       "code error: code:1: bad argument #3 to 'blockwright.pos1' (position expected, got string)"},
      {"blockwright.set_pos.sam = 'everywhere'",
       "code error: code:1: bad argument #3 to 'blockwright.set_pos' (mode \"pos1\", \"pos1only\", "
       "\"pos2\" or \"prob\" expected)"},
      {"blockwright.prob_list.sam = {{prob = 1}}",
       "code error: code:1: bad argument #3 to 'blockwright.prob_list' (entry 1 needs a position "
       "'pos')"},
      {"blockwright.marker1.sam = nil", "code error: code:1: blockwright.marker1 is read-only"},
      {"blockwright.registered_commands.set = nil",
       "code error: code:1: blockwright.registered_commands is read-only"},
  };
  for (const CodeCase& c : refusals)
    EXPECT_EQ(e.answer(std::string("//lua ") + c.code), P + c.answer) << c.code;
  // The refused assignments to pos1 left the corner as the accepted one had set it.
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{7, 8, 9}));
  // Read-only still means readable: the entry tells that //luatransform needs two positions and
  // the `server` privilege.
  EXPECT_EQ(e.say("//lua local d = blockwright.registered_commands.luatransform "
                  "core.chat_send_player('sam', d.require_pos .. tostring(d.privs.server))")
                .front(),
            "2true");
}

// The core's operations through the table: counts, corners and the core's own error texts.
TEST(CodeCommands, CoreOperationsThroughTheTable) {
  CodeEditor e;
  // The order matters, as all cases share one world: the first fills the 2 by 2 by 2 cube that the
  // later ones serialize, hide and stack. The 5 in "8 5 8" is the header's version, between the
  // nodes written and the nodes read back at x = 10.
  const CodeCase cases[] = {
      {"local n = blockwright.set({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}, {'test:stone', "
       "'test:dirt'}) "
       "core.chat_send_player('sam', n)",
       "8"},
      {"local text, n = blockwright.serialize({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}) "
       "local v = blockwright.read_header(text) "
       "core.chat_send_player('sam', n .. ' ' .. v .. ' ' .. blockwright.deserialize({x = 10, y = "
       "0, z = 0}, text))",
       "8 5 8"},
      {"local n, p1, p2 = blockwright.rotate({x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 2}, 'y', "
       "90) "
       "core.chat_send_player('sam', n .. core.pos_to_string(p1) .. core.pos_to_string(p2))",
       nullptr},
      {"local a, b = blockwright.get_axis_others('y') core.chat_send_player('sam', a .. b)", "xz"},
      {"blockwright.get_axis_others('w')", "code error: code:1: Axis must be x, y, or z!"},
      {"blockwright.rotate({x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 2}, 'y', 45)",
       "code error: code:1: Only 90 degree increments are supported!"},
      {"blockwright.set({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}, 'no:such')",
       "code error: ", true},
      {"blockwright.copy({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}, 'w', 1)",
       "code error: code:1: bad argument #3 to 'blockwright.copy' (axis \"x\", \"y\" or \"z\" "
       "expected)"},
      {"local n = blockwright.hide({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}) "
       "local m = blockwright.restore({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}) "
       "core.chat_send_player('sam', n .. ' ' .. m)",
       "8 8"},
      // The code runner answers the error text, or nothing at all.
      {"core.chat_send_player('sam', blockwright.lua('error(\"inner\")') .. ' ' .. "
       "select('#', blockwright.lua('inner_ran = true')) .. ' ' .. tostring(inner_ran))",
       "code:1: inner 0 true"},
      {"core.chat_send_player('sam', select('#', blockwright.luatransform({x = 0, y = 5, z = 0}, "
       "{x = 1, y = 5, z = 0}, "
       "'core.set_node(pos, {name = \"test:stone\"})')))",
       "0"},
      {"blockwright.stack({x = 0, y = 0, z = 0}, {x = 1, y = 1, z = 1}, 'x', 1, function() "
       "core.chat_send_player('sam', 'stacked') end)",
       "stacked"},
  };
  for (const CodeCase& c : cases) {
    auto lines = e.say(std::string("//lua ") + c.code);
    // The stack's callback may come only after the command has answered, so the server steps once
    // and the later chat lines are added before anything is compared.
    e.s.step(1);
    auto later = e.sam.chats();
    lines.insert(lines.end(), later.begin(), later.end());
    ASSERT_FALSE(lines.empty()) << c.code;
    // Without an expected text only success is required; the corners that `rotate` returns are not
    // pinned down here.
    if (!c.answer) {
      EXPECT_EQ(lines.back(), P + "code successfully executed") << c.code;
    } else if (std::string(c.answer).rfind("code error: ", 0) == 0) {
      if (c.part)
        EXPECT_EQ(lines.front().rfind(P + c.answer, 0), 0u) << c.code << ": " << lines.front();
      else
        EXPECT_EQ(lines.front(), P + c.answer) << c.code;
    } else {
      EXPECT_EQ(lines.front(), c.answer) << c.code;
    }
  }
  // `set` was given two node names, so the copy may hold either at each place; only the sum of
  // both is certain.
  EXPECT_EQ(
      e.count({10, 0, 0}, {11, 1, 1}, "test:stone") + e.count({10, 0, 0}, {11, 1, 1}, "test:dirt"),
      8);
  EXPECT_EQ(e.count({0, 5, 0}, {1, 5, 0}, "test:stone"), 2);
  EXPECT_EQ(e.count({2, 0, 0}, {3, 1, 1}, "air"), 0);  // the stacked copy
}

// The time limit of //luatransform covers the whole walk: code that stays within the limit
// at every node is still stopped once the walk as a whole has run that long.
TEST(CodeCommands, LuatransformsTimeLimitCoversTheWholeCommand) {
  CodeEditor e;
  e.s->settings().set("script_time_limit", "1");
  // Three nodes a side, 27 in all, which at about 0.3 s each would take some 8 s against the limit
  // of 1 s.
  e.select({0, 0, 0}, {2, 2, 2});
  // The clock moves 0.3 s at each look, which comes after every ten thousand instructions:
  // one node's loop takes about one look, far below the limit, the 27 nodes far above it.
  e.cmd.script_env().set_time_source([&e] { return e.s.clock().micros(); });
  e.s.clock().set_auto_advance(300000);
  const std::string answer =
      e.answer("//luatransform core.set_node(pos, {name = 'test:stone'}) for i = 1, 10000 do end");
  EXPECT_EQ(answer, P + "code error: code:1: code stopped: it ran longer than the time limit of 1 "
                        "s (script_time_limit)");
  // The limit is passed at about the fourth look, 4 * 0.3 = 1.2 s, so about four nodes are done.
  // The bounds from 1 to 6 leave room for looks that do not fall evenly on the nodes.
  const int64_t done = e.count({0, 0, 0}, {2, 2, 2}, "test:stone");
  EXPECT_GE(done, 1);
  EXPECT_LE(done, 6);
  // A walk within the limit runs to its end.
  e.s.clock().set_auto_advance(0);
  EXPECT_EQ(
      e.answer("//luatransform core.set_node(pos, {name = 'test:dirt'}) for i = 1, 10000 do end"),
      P + "code successfully executed");
  EXPECT_EQ(e.count({0, 0, 0}, {2, 2, 2}, "test:dirt"), 27);
  // The same on the machine's clock, where a timer keeps the limit: 0.05 s for a walk of
  // 8000 nodes, each far shorter than that.
  e.cmd.script_env().set_time_source({});
  e.s->settings().set("script_time_limit", "0.05");
  e.select({0, 0, 0}, {19, 19, 19});
  EXPECT_EQ(
      e.answer("//luatransform core.set_node(pos, {name = 'test:stone'}) for i = 1, 10000 do end"),
      P + "code error: code:1: code stopped: it ran longer than the time limit of 0.05 s "
          "(script_time_limit)");
  // How far the walk gets depends on the machine, so the test asks only that it did not finish.
  EXPECT_LT(e.count({0, 0, 0}, {19, 19, 19}, "test:stone"), 8000);
}

// The console hands chat text on as typed, so a chunk with double quotes (and runs of blanks)
// reaches the command unchanged.
TEST(CodeCommands, TheConsoleKeepsQuotesInChat) {
  CodeEditor e;
  // After the C++ escapes the Lua string is "a  \"b\"", which prints as a, two blanks and b in
  // quotes. Losing a quote or a blank on the way would change the first line of the output.
  auto out = e.s.run("@sam chat //lua core.chat_send_player(\"sam\", \"a  \\\"b\\\"\")");
  EXPECT_EQ(out, (std::vector<std::string>{"<- sam chat: a  \"b\"",
                                           "<- sam chat: " + P + "code successfully executed"}));
  // Extra blanks before the word chat and before the command are dropped, while the code itself
  // stays as typed, as the log line shows. print sends nothing to the chat, so the success answer
  // stands alone.
  out = e.s.run("@sam  chat   //lua print(\"a\")");
  EXPECT_EQ(out, (std::vector<std::string>{"<- sam chat: " + P + "code successfully executed"}));
  EXPECT_TRUE(e.s.log().captured_contains(engine::LogLevel::Action, "sam executed print(\"a\")"));
}

}  // namespace
