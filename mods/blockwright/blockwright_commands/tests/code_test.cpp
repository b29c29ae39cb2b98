// The code commands: the `server` privilege, success and error answers, the log, and the
// per-node walk of //luatransform.

#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

struct CodeEditor : Editor {
  CodeEditor() {
    s->grant_privilege("sam", "server", "");
    s.log().start_capture();
  }
};

TEST(CodeCommands, NeedTheServerPrivilege) {
  Editor e;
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
  const Case cases[] = {
      {"", true},
      {"core.set_node({x=0,y=0,z=0}, {name='test:stone'})", true},
      {"local x = = 1", false},
      {"error('stopped here')", false},
  };
  for (const Case& c : cases) {
    CodeEditor e;
    const std::string code = c.code;
    const std::string answer = e.answer("//lua " + code);
    if (c.ok) {
      EXPECT_EQ(answer, P + "code successfully executed") << code;
      EXPECT_TRUE(e.s.log().captured_contains(engine::LogLevel::Action, "sam executed " + code))
          << code;
    } else {
      EXPECT_EQ(answer.rfind(P + "code error: ", 0), 0u) << code << ": " << answer;
      EXPECT_GT(answer.size(), (P + "code error: ").size()) << code;
      EXPECT_TRUE(
          e.s.log().captured_contains(engine::LogLevel::Action, "sam tried to execute " + code))
          << code;
    }
  }
  CodeEditor e;
  e.say("//lua core.set_node({x=0,y=0,z=0}, {name='test:stone'})");
  EXPECT_EQ(e.name({0, 0, 0}), "test:stone");
  EXPECT_NE(e.answer("//lua error('stopped here')").find("stopped here"), std::string::npos);
}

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
  const Case cases[] = {
      {"blockwright.player_notify('sam', blockwright.version_string)", nullptr},
      {"local n = blockwright.set({x=0,y=0,z=0}, {x=1,y=0,z=1}, 'test:stone') "
       "core.chat_send_player('sam', 'set ' .. n)",
       "set 4"},
      {"local n = blockwright.replace({x=1,y=0,z=1}, {x=0,y=0,z=0}, 'test:stone', 'test:dirt') "
       "core.chat_send_player('sam', 'replaced ' .. n)",
       "replaced 4"},
      {"core.chat_send_player('sam', blockwright.normalize_nodename(' Steel '))",
       "test:metal"},
      {"local lo, hi = blockwright.sort_pos({x=3,y=-1,z=0}, {x=0,y=2,z=5}) "
       "core.chat_send_player('sam', core.pos_to_string(lo) .. core.pos_to_string(hi) .. "
       "blockwright.volume(lo, hi))",
       "(0,-1,0)(3,2,5)96"},
      {"blockwright.set({x=0,y=0}, {x=1,y=0,z=1}, 'test:stone')", "code error: "},
      {"blockwright.set({x=0,y=0,z=0}, {x=1,y=0,z=1}, 'no:such')", "code error: "},
  };
  CodeEditor e;
  for (const Case& c : cases) {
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
  EXPECT_EQ(e.count({0, 0, 0}, {1, 0, 1}, "test:dirt"), 4);
}

}  // namespace
