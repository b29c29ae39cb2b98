// The short aliases: each is the very command it names, under a second name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/testing/test_server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_shortcommands/blockwright_shortcommands.h"

namespace {

using blockwright::Blockwright;
using blockwright_shortcommands::BlockwrightShortcommands;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// The prefix of the editor's chat messages, repeated here so that the tests compare whole lines.
const std::string P = "Blockwright -!- ";

TestOptions options() {
  TestOptions o;
  // The brush package is named as well because the last test assigns an alias to a brush.
  o.packages = {"blockwright_shortcommands", "blockwright_brush"};
  o.load = [](engine::Server& s) {
    s.content().register_node("test:stone", engine::NodeDef{});
    s.content().register_node("test:dirt", engine::NodeDef{});
  };
  return o;
}

// A server with one player allowed to edit. The members are built in the order they are declared,
// and `bw` and `sam` both need `s`, so it has to stay first.
struct Editor {
  TestServer s{options()};
  Blockwright& bw{s->package<Blockwright>()};
  TestPlayer sam{s.join("sam")};

  Editor() {
    // Only this privilege is granted. The lua commands also need `server`, so they are refused
    // here and missing from the help list.
    s->grant_privilege("sam", "blockwright", "");
    sam.set_pos({0, 0, 0});
    sam.chats();
  }
  // Empties the chat first, so that only answers to this line are returned. The brackets keep
  // message borders visible: two messages "a" and "b" give "[a][b]", not the same text as one
  // message "ab".
  std::string answer(const std::string& line) {
    sam.chats();
    sam.chat(line);
    std::string all;
    for (const std::string& l : sam.chats()) all += "[" + l + "]";
    return all;
  }
};

TEST(ShortCommands, EveryAliasIsItsTarget) {
  Editor e;
  for (const auto& [alias_v, target_v] : BlockwrightShortcommands::ALIASES) {
    const std::string alias(alias_v), target(target_v);
    auto a = e.bw.registered_commands.find(alias);
    auto t = e.bw.registered_commands.find(target);
    // Both iterators are checked with ASSERT before use, as reading through an end iterator is
    // undefined.
    ASSERT_NE(t, e.bw.registered_commands.end()) << target;
    ASSERT_NE(a, e.bw.registered_commands.end()) << alias;
    EXPECT_EQ(a->second, t->second) << alias;  // the very record
    // The chat system takes off one slash, so the command typed as "//s" is registered there as
    // "/s".
    const engine::ChatCommandDef* ac = e.s->chat().find("/" + alias);
    const engine::ChatCommandDef* tc = e.s->chat().find("/" + target);
    ASSERT_NE(ac, nullptr) << alias;
    ASSERT_NE(tc, nullptr) << target;
    EXPECT_EQ(ac->privs, tc->privs) << alias;
    EXPECT_EQ(ac->params, tc->params) << alias;
    EXPECT_EQ(ac->description, tc->description) << alias;
  }
}

TEST(ShortCommands, AnAliasLineDoesWhatItsTargetLineDoes) {
  struct Case {
    const char* alias_line;
    const char* target_line;
    bool region;  // select a region first
  };
  const Case cases[] = {
      {"//s test:stone", "//set test:stone", false},
      {"//s test:stone", "//set test:stone", true},
      {"//r test:stone test:dirt", "//replace test:stone test:dirt", true},
      {"//v", "//volume", true},
      {"//spr 2 test:stone", "//sphere 2 test:stone", true},
      {"//spr", "//sphere", true},
      {"//1", "//pos1", false},
      {"//l return 1", "//lua return 1", false},  // both need `server`
  };
  for (const Case& c : cases) {
    std::string answers[2];
    std::string nodes[2];
    const char* lines[2] = {c.alias_line, c.target_line};
    for (int i = 0; i < 2; ++i) {
      // A new server for each of the two lines; otherwise the second would start from the world
      // the first had changed.
      Editor e;
      e.s.set_node({1, 0, 0}, Node("test:stone"));
      // Cases without a region compare the refusals: the alias must complain in the same words as
      // its target.
      if (c.region) {
        e.bw.pos1["sam"] = {0, 0, 0};
        e.bw.pos2["sam"] = {2, 1, 0};
      }
      answers[i] = e.answer(lines[i]);
      // Samples 5 * 5 = 25 nodes in the plane z = 0, around the region and the stone placed above.
      for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y) nodes[i] += e.s.node({x, y, 0}).name + " ";
      // Added because "//1" changes no node, only the position. An unset position adds nothing to
      // the text.
      if (auto it = e.bw.pos1.find("sam"); it != e.bw.pos1.end())
        nodes[i] += engine::pos_to_string(it->second);
    }
    EXPECT_FALSE(answers[0].empty()) << c.alias_line;
    EXPECT_EQ(answers[0], answers[1]) << c.alias_line;
    EXPECT_EQ(nodes[0], nodes[1]) << c.alias_line;
  }
}

TEST(ShortCommands, GateAndHelp) {
  Editor e;
  // 100 along x and 200 along y, one layer deep: 20000.
  e.bw.pos1["sam"] = {0, 0, 0};
  e.bw.pos2["sam"] = {99, 199, 0};  // 20000 nodes
  EXPECT_EQ(e.answer("//s test:stone"),
            "[" + P +
                "WARNING: this operation could affect up to 20000 nodes; type //y to continue "
                "or //n to cancel]");
  // The operation waits under the player's name, just as it does when the full command was typed.
  EXPECT_TRUE(e.s->package<blockwright_commands::BlockwrightCommands>().has_pending("sam"));

  const std::string list = e.answer("//help");
  // Searching backwards from index 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(list.rfind("[Available commands: 1 2 about ", 0), 0u) << list;
  // The spaces on both sides make it match the whole word and not a part of a longer name.
  EXPECT_NE(list.find(" spr "), std::string::npos);
  EXPECT_EQ(list.find(" l "), std::string::npos);  // needs `server`
}

TEST(ShortCommands, TheBrushTakesAnAlias) {
  Editor e;
  e.sam.give("blockwright:brush");
  EXPECT_EQ(e.answer("//brush spr 1 test:stone"),
            "[" + P + "Brush assigned to command: //spr 1 test:stone]");
  e.s.set_node({0, 1, 6}, Node("test:dirt"));
  // The eye height falls into the node layer y 1, which spans 0.5 to 1.5, so the view meets the
  // dirt at z 6.
  e.sam.set_pos({0, -0.5, 0}).look(0, 0);  // eyes at y 1.125, looking along +z
  e.sam.use();
  // The sphere of radius 1 is centred on the node pointed at and reaches one node behind it, to z
  // 7.
  EXPECT_EQ(e.s.node({0, 1, 7}).name, "test:stone");
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{0, 1, 6}));
}

}  // namespace
