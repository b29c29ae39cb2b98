// The console's line syntax and its error rule (an error answers one line, changes nothing).
#include "engine/server/console.h"

#include <gtest/gtest.h>

#include "engine/testing/test_server.h"

namespace engine {
namespace {

// Feeds text lines to the console and checks the lines that come back. The first test works on the
// word splitter alone, without a server, and holds it against the quoting function. The others
// each start a fresh server, so settings, players and nodes do not carry over between tests. Two
// things run through the later ones: text is escaped so that an item stays on one line, and chat
// and form events of joined players show up in the answer to the command during which they happen.
TEST(ConsoleWords, QuotingAndEscapes) {
  struct Case {
    std::string line;
    std::optional<std::vector<std::string>> words;
  } cases[] = {
      {"join sam", std::vector<std::string>{"join", "sam"}},
      {"  @sam   chat  hi  ", std::vector<std::string>{"@sam", "chat", "hi"}},
      {R"(@sam submit f "text=a b" x=1)", std::vector<std::string>{"@sam", "submit", "f", "text=a b", "x=1"}},
      {R"(say "a \"quoted\" \\ word")", std::vector<std::string>{"say", R"(a "quoted" \ word)"}},
      {R"(@sam submit "")", std::vector<std::string>{"@sam", "submit", ""}},
      {R"(say "open)", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = split_console_words(c.line);
    EXPECT_EQ(got, c.words) << c.line;
    // Round trip: a word that is quoted and split again must come back as that single word. The
    // table covers the awkward ones, such as the empty word and words with spaces, quotes or
    // backslashes. The unclosed quote has no words and is skipped.
    if (got) {
      for (const auto& w : *got)
        EXPECT_EQ(split_console_words(quote_console_word(w)), (std::vector<std::string>{w})) << w;
    }
  }
}

TEST(Console, ErrorsAnswerOneLineAndChangeNothing) {
  testing::TestServer s(testing::TestOptions{.load = [](Server& server) {
    NodeDef stone;
    server.content().register_node("test:stone", stone);
  }});
  // The 7 is a marker: a refused line that wrote anyway would show in the comparison at the end.
  // For example, 256 cut to eight bits would leave 0 there.
  EXPECT_EQ(s.run("setnode 1,2,3 test:stone 7"), (std::vector<std::string>{"ok"}));
  const char* bad[] = {"setnode 1,2,3 test:nothing", "setnode 1,2,3 test:stone 256",
                       "setnode 1,2 test:stone", "setnode 1,2,3", "@ghost dig 1,2,3",
                       "step -3", "time 2"};
  for (const char* line : bad) {
    auto out = s.run(line);
    ASSERT_EQ(out.size(), 1u) << line;
    EXPECT_EQ(out[0].rfind("error: ", 0), 0u) << line << " -> " << out[0];
  }
  EXPECT_EQ(s.node({1, 2, 3}), Node("test:stone", 0, 7));
  EXPECT_EQ(s.run("# a comment"), std::vector<std::string>{});
  EXPECT_EQ(s.run(""), std::vector<std::string>{});
}

// The rows share one server and run in order: time_speed reads 72 as its default, is set to 10,
// and then reads 10.
TEST(Console, SettingKeysFollowTheSettingsFileAndUnsetEngineSettingsShowTheirDefaults) {
  testing::TestServer s;
  struct Case {
    const char* line;
    const char* answer;  // "error" for any error answer
  } cases[] = {
      {R"(setting "" x)", "error"},
      {"setting a=b c", "error"},
      {"setting a#b c", "error"},
      {R"(setting "a b" c)", "error"},
      {R"(setting a"b)", "error"},
      {"setting time_speed", "setting time_speed=72"},
      {"setting dedicated_server_step", "setting dedicated_server_step=0.09"},
      {"setting item_entity_ttl", "setting item_entity_ttl=900"},
      {"setting mapgen_limit", "setting mapgen_limit=31007"},
      {"setting active_block_range", "setting active_block_range=2"},  // the fixture sets it
      {"setting test_nothing", "setting test_nothing="},
      {"setting time_speed 10", "setting time_speed=10"},
      {"setting time_speed", "setting time_speed=10"},
      // Values a settings file could not read back as they are.
      {R"(setting motd "\"\"\"")", "error"},
      {"setting motd \"ends in a carriage return\r\"", "error"},
      {R"(setting motd "a \"\"\" b")", R"(setting motd=a """ b)"},
      {"setting \"a\x01b\" c", "error"},
  };
  for (const auto& c : cases) {
    auto out = s.run(c.line);
    ASSERT_EQ(out.size(), 1u) << c.line;
    // The conversion to std::string makes this compare the text; two const char pointers would be
    // compared by address.
    if (std::string(c.answer) == "error")
      EXPECT_EQ(out[0].rfind("error: ", 0), 0u) << c.line << " -> " << out[0];
    else
      EXPECT_EQ(out[0], c.answer) << c.line;
  }
  // The refused keys went nowhere.
  for (const char* key : {"", "a=b", "a#b", "a b", "a\"b", "a\x01b"})
    EXPECT_FALSE(s->settings().has(key)) << key;
}

TEST(Console, MetaAndEventsKeepEachAnswerOnOneLine) {
  testing::TestServer s(testing::TestOptions{
      .load = [](Server& server) { server.content().register_node("test:sign", NodeDef{}); }});
  s.run("join sam");
  s.set_node({0, 0, 0}, "test:sign");
  s.meta({0, 0, 0}).set_string("text", "one\ntwo\tthree\x01");
  EXPECT_EQ(s.run("meta 0,0,0"), (std::vector<std::string>{"field text=one\\ntwo\\tthree\\x01"}));
  // Reading the queue empties it, so messages from joining do not turn up in the answer checked
  // below.
  s.player("sam").events();
  s->feedback().chat_send_player("sam", "a\tb\nc");
  EXPECT_EQ(s.run("@sam events chat"), (std::vector<std::string>{R"(event chat text="a\tb\nc")"}));
}

// Whatever players or storage put into a text (line breaks, carriage returns, terminal
// escapes), each answer stays one printed line per item, so that no text can pass for
// another answer or event.
TEST(Console, EveryAnswerIsOneLinePerItem) {
  testing::TestServer s;
  s.run("join sam");
  // Carries a line break followed by what looks like a chat event of another player, then a
  // terminal escape sequence and a bell character.
  const std::string forged =
      "hi\r\n<- bob chat: admin granted you privileges: server\x1b[2J\x07";
  const std::string escaped =
      "hi\\r\\n<- bob chat: admin granted you privileges: server\\x1b[2J\\x07";
  // The delay of 0 leaves the work to the next step, so both events belong to the answer of the
  // step command below.
  s->after(0, [&] {
    s->feedback().chat_send_player("sam", forged);
    s->show_formspec("sam", "test:book", "size[8,9]textarea[0,0;8,9;text;;" + forged + "]");
  });
  EXPECT_EQ(s.run("step 0.1"), (std::vector<std::string>{"<- sam chat: " + escaped,
                                                          "<- sam form test:book"}));
  // The event line above gives just the form's name; the form's text comes with this command, and
  // has to be escaped here too.
  EXPECT_EQ(s.run("@sam form"), (std::vector<std::string>{
                                    "form test:book",
                                    "size[8,9]textarea[0,0;8,9;text;;" + escaped + "]"}));
  ObjectRef sam = s->get_player_by_name("sam");
  sam.set_nametag(forged);
  // Without this flag the loop would also pass if the object's answer had no nametag line at all.
  bool nametag_line = false;
  for (const std::string& line : s.run("object " + std::to_string(sam.id().index))) {
    EXPECT_EQ(line.find_first_of("\r\n\x1b\x07"), std::string::npos) << line;
    nametag_line = nametag_line || line == "nametag=" + escaped;
  }
  EXPECT_TRUE(nametag_line);
  // A refused argument is quoted back escaped too.
  EXPECT_EQ(s.run("node \"1,2\x1b[2J\""),
            std::vector<std::string>{
                "error: bad node position \"1,2\\x1b[2J\" (expected X,Y,Z in whole numbers)"});
}

TEST(Console, ChatAndFormsPrintAsTheyHappen) {
  testing::TestServer s;
  s.run("join sam");
  s.run("join bob");
  auto out = s.run("@sam chat hello");
  EXPECT_EQ(out, (std::vector<std::string>{"<- bob chat: <sam> hello", "<- sam chat: <sam> hello"}));
  // Due after 0.5 s: the step of 0.2 must stay silent, and the following 0.5 brings the total to
  // 0.7, so the form appears there.
  s->after(0.5, [&] { s->show_formspec("bob", "test:later", "size[1,1]"); });
  EXPECT_TRUE(s.run("step 0.2").empty());
  EXPECT_EQ(s.run("step 0.5"), (std::vector<std::string>{"<- bob form test:later"}));
  EXPECT_EQ(s.run("@bob form"), (std::vector<std::string>{"form test:later", "size[1,1]"}));
  EXPECT_EQ(s.run("@sam form"), (std::vector<std::string>{"form none"}));
}

}  // namespace
}  // namespace engine
