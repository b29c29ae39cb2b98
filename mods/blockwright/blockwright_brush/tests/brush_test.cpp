// The brush: binding with //brush, and the use that runs the bound command at the node the
// player looks at.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/testing/test_server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_brush/blockwright_brush.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"

namespace {

using blockwright::Blockwright;
using blockwright::CommandDef;
using blockwright::CommandResult;
using blockwright::ParseResult;
using blockwright_brush::BlockwrightBrush;
using engine::Node;
using engine::Pos;
using engine::Value;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

const std::string P = "Blockwright -!- ";

// What the test commands saw.
struct Probe {
  int runs = 0;
  bool pos2_set = true;
  Pos pos1;
  std::vector<std::string> params;
};

// A command needing position 1 that reports what it got. Its parser accepts texts starting
// with "ok"; it notifies a count message and a plain one and returns a message of its own.
CommandDef probe_command(Blockwright& bw, Probe& probe, bool throws = false) {
  CommandDef d;
  d.privs = {"blockwright"};
  d.params = "ok ...";
  d.require_pos = 1;
  d.parse = [](const std::string& param) {
    ParseResult r;
    if (param.rfind("ok", 0) != 0) {
      r.error = "bad probe";
      return r;
    }
    r.ok = true;
    r.values = Value::list({Value(param)});
    return r;
  };
  // Far beyond the confirmation count: the brush must not ask.
  d.nodes_needed = [](const std::string&, const Value&) { return int64_t(1) << 40; };
  d.func = [&bw, &probe, throws](const std::string& name, const Value& v) {
    ++probe.runs;
    probe.pos1 = bw.pos1.at(name);
    probe.pos2_set = bw.pos2.count(name) != 0;
    probe.params.push_back(v.at(0).as_string(""));
    bw.player_notify(name, "42 nodes probed");
    bw.player_notify(name, "probe ran");
    if (throws) throw std::runtime_error("probe failed");
    return CommandResult{true, "returned text"};
  };
  return d;
}

struct Brusher {
  Probe probe, zero_probe;
  TestServer s;
  Blockwright& bw;
  TestPlayer sam;

  Brusher() : s(options(*this)), bw(s->package<Blockwright>()), sam(s.join("sam")) {
    s->grant_privilege("sam", "blockwright", "");
    // Feet on the node below, eyes at y 2.125, looking along +z.
    sam.set_pos({0, 0.5, 0}).look(0, 0);
    sam.chats();
  }

  static TestOptions options(Brusher& self) {
    TestOptions o;
    o.packages = {"blockwright_brush"};
    o.load = [&self](engine::Server& s) {
      s.content().register_node("test:stone", engine::NodeDef{});
      engine::NodeDef water;
      water.drawtype = "liquid";
      water.liquidtype = "source";
      water.pointable = false;
      water.walkable = false;
      s.content().register_node("test:water", std::move(water));
      auto& bw = s.package<Blockwright>();
      bw.alias_command("spr", "sphere");
      bw.register_command("probe", probe_command(bw, self.probe));
      bw.register_command("throwing", probe_command(bw, self.probe, true));
      CommandDef secret = probe_command(bw, self.probe);
      secret.privs = {"blockwright", "server"};
      bw.register_command("secret", std::move(secret));
      // A command without a position requirement, which //brush never binds.
      CommandDef zero = probe_command(bw, self.zero_probe);
      zero.require_pos = 0;
      bw.register_command("zero", std::move(zero));
    };
    return o;
  }

  std::vector<std::string> say(const std::string& line) {
    sam.chats();
    sam.chat(line);
    return sam.chats();
  }
  std::string answer(const std::string& line) {
    auto lines = say(line);
    std::string all;
    for (size_t i = 0; i < lines.size(); ++i) all += (i ? "|" : "") + lines[i];
    return all;
  }
  // Puts a fresh, unbound brush in sam's hand.
  void hold_brush() { sam.give("blockwright:brush"); }
  // Writes the brush's metadata directly, as anything else than //brush might.
  void forge(const std::string& command, const std::string& params) {
    engine::ItemStack st = sam.wielded();
    st.meta().set_string("command", command);
    st.meta().set_string("params", params);
    sam.ref().set_wielded_item(st);
  }
  std::vector<std::string> click() {
    sam.chats();
    sam.use();
    return sam.chats();
  }
  std::string name(Pos p) { return s.node(p).name; }
};

TEST(BrushBinding, SplitsCommandAndParameters) {
  struct Case {
    const char* text;
    const char* command;
    const char* params;
  };
  const Case cases[] = {
      {"sphere 5 default:stone", "sphere", "5 default:stone"},
      {"sphere", "sphere", ""},
      {"a\t \tb c ", "a", "b c "},
      {"a  ", "a", " "},  // the blanks give one back: parameters never come out empty
      {"a ", "a ", ""},   // one trailing blank: no parameters at all, the text is the name
  };
  for (const Case& c : cases) {
    auto r = BlockwrightBrush::split_binding(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->first, c.command) << c.text;
    EXPECT_EQ(r->second, c.params) << c.text;
  }
  EXPECT_FALSE(BlockwrightBrush::split_binding(""));
}

TEST(BrushBinding, AnswersAndStoredMetadata) {
  struct Case {
    const char* line;
    std::string answer;
    const char* command;  // nullptr: the brush stays unbound
    const char* description;
  };
  const Case cases[] = {
      {"//brush sphere 5 test:stone", P + "Brush assigned to command: //sphere 5 test:stone",
       "sphere", "Blockwright Brush: //sphere 5 test:stone"},
      {"//brush Sphere 5 test:stone", P + "Brush assigned to command: //sphere 5 test:stone",
       "sphere", "Blockwright Brush: //sphere 5 test:stone"},
      {"//brush spr 5 test:stone", P + "Brush assigned to command: //spr 5 test:stone", "spr",
       "Blockwright Brush: //spr 5 test:stone"},
      {"//brush cubeapply 3 set test:stone",
       P + "Brush assigned to command: //cubeapply 3 set test:stone", "cubeapply",
       "Blockwright Brush: //cubeapply 3 set test:stone"},
      {"//brush sphere", P + "Error with brush command: invalid usage", nullptr, nullptr},
      {"//brush probe nope", P + "Error with brush command: bad probe", nullptr, nullptr},
      {"//brush set test:stone", P + "//set cannot be used with brushes", nullptr, nullptr},
      {"//brush pos1", P + "//pos1 cannot be used with brushes", nullptr, nullptr},
      {"//brush NoSuch 1", P + "//nosuch cannot be used with brushes", nullptr, nullptr},
      {"//brush", P + "invalid usage", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Brusher b;
    b.hold_brush();
    EXPECT_EQ(b.answer(c.line), c.answer) << c.line;
    engine::ItemStack st = b.sam.wielded();
    EXPECT_EQ(st.name(), "blockwright:brush") << c.line;
    if (!c.command) {
      EXPECT_TRUE(st.meta().empty()) << c.line;
      continue;
    }
    EXPECT_EQ(st.meta().get_string("command"), c.command) << c.line;
    EXPECT_EQ(st.meta().get_string("description"), c.description) << c.line;
    EXPECT_EQ(st.get_description(b.s.content()), c.description) << c.line;
  }
}

TEST(BrushBinding, ParametersKeptAsTypedAndClearing) {
  Brusher b;
  b.hold_brush();
  b.say("//brush probe ok  two  blanks");
  EXPECT_EQ(b.sam.wielded().meta().get_string("params"), "ok  two  blanks");

  EXPECT_EQ(b.answer("//brush NONE"), P + "Brush assignment cleared.");
  EXPECT_TRUE(b.sam.wielded().meta().empty());
  EXPECT_EQ(b.sam.wielded().get_description(b.s.content()), "Blockwright Brush");
}

TEST(BrushBinding, OnlyTheHeldBrush) {
  Brusher b;
  EXPECT_EQ(b.answer("//brush sphere 5 test:stone"), P + "Not holding brush item.");
  b.sam.give("test:stone 3");
  EXPECT_EQ(b.answer("//brush none"), P + "Not holding brush item.");
  EXPECT_EQ(b.sam.wielded().to_string(), "test:stone 3");
  // A failed binding leaves an earlier one in place.
  b.hold_brush();
  b.say("//brush probe ok 1");
  b.say("//brush probe nope");
  EXPECT_EQ(b.sam.wielded().meta().get_string("params"), "ok 1");
}

TEST(BrushUse, RunsAtTheHitNodeWithoutCountsOrConfirmation) {
  Brusher b;
  b.s.set_node({0, 2, 10}, Node("test:stone"));
  b.bw.pos2["sam"] = {5, 5, 5};
  b.hold_brush();
  b.say("//brush probe ok go");
  b.s.log().start_capture();
  // The count message is held back, the plain one passes, the returned one is not shown.
  EXPECT_EQ(b.click(), (std::vector<std::string>{P + "probe ran"}));
  EXPECT_EQ(b.probe.runs, 1);
  EXPECT_EQ(b.probe.pos1, (Pos{0, 2, 10}));
  EXPECT_FALSE(b.probe.pos2_set);
  EXPECT_EQ(b.probe.params, (std::vector<std::string>{"ok go"}));
  EXPECT_FALSE(b.s->package<blockwright_commands::BlockwrightCommands>().has_pending("sam"));
  EXPECT_TRUE(b.s.log().captured_contains(engine::LogLevel::Action,
                                          "sam uses Blockwright brush (//probe) at (0,2,10)"));
  // The brush is unchanged and the channel lets counts through again afterwards.
  EXPECT_EQ(b.sam.wielded().meta().get_string("command"), "probe");
  b.bw.player_notify("sam", "7 nodes");
  EXPECT_EQ(b.sam.chats(), (std::vector<std::string>{P + "7 nodes"}));
  // The region commands want a region again.
  EXPECT_EQ(b.answer("//set test:stone"), P + "no region selected");
}

TEST(BrushUse, ShapesAndCubeapplyChangeTheWorld) {
  Brusher b;
  b.s.set_node({0, 2, 30}, Node("test:stone"));
  b.hold_brush();
  // Radius 20 counts far over the confirmation limit: it runs at once and reports nothing.
  b.say("//brush spr 20 test:stone");
  EXPECT_TRUE(b.click().empty());
  EXPECT_EQ(b.name({0, 22, 30}), "test:stone");
  EXPECT_EQ(b.name({20, 2, 30}), "test:stone");
  EXPECT_EQ(b.name({0, 23, 30}), "air");

  Brusher c;
  c.s.set_node({0, 2, 10}, Node("test:water"));
  c.hold_brush();
  c.say("//brush cubeapply 3 set test:stone");
  EXPECT_TRUE(c.click().empty());
  EXPECT_EQ(c.name({0, 2, 10}), "test:stone");  // the water surface was the target
  EXPECT_EQ(c.name({1, 3, 11}), "test:stone");
  EXPECT_EQ(c.name({-1, 1, 9}), "test:stone");
  EXPECT_EQ(c.name({2, 2, 10}), "air");
  EXPECT_EQ(c.bw.pos1.at("sam"), (Pos{-1, 1, 9}));
  EXPECT_EQ(c.bw.pos2.at("sam"), (Pos{1, 3, 11}));
}

TEST(BrushUse, ReachOfTheRay) {
  struct Case {
    int z;
    bool hit;
  };
  // The eye is at z 0; a node's near face lies half a node before its centre.
  const Case cases[] = {{150, true}, {151, false}};
  for (const Case& c : cases) {
    Brusher b;
    b.s.set_node({0, 2, c.z}, Node("test:stone"));
    b.bw.pos1["sam"] = {1, 1, 1};
    b.bw.pos2["sam"] = {2, 2, 2};
    b.hold_brush();
    b.say("//brush probe ok");
    auto chat = b.click();
    if (c.hit) {
      EXPECT_EQ(b.probe.runs, 1) << c.z;
      EXPECT_EQ(b.bw.pos1.at("sam"), (Pos{0, 2, c.z})) << c.z;
    } else {
      EXPECT_EQ(chat, (std::vector<std::string>{P + "Too far away."})) << c.z;
      EXPECT_EQ(b.probe.runs, 0);
      EXPECT_EQ(b.bw.pos1.at("sam"), (Pos{1, 1, 1}));
      EXPECT_EQ(b.bw.pos2.at("sam"), (Pos{2, 2, 2}));
    }
  }
  Brusher sky;
  sky.hold_brush();
  sky.say("//brush probe ok");
  sky.sam.look(0, -90);
  EXPECT_EQ(sky.click(), (std::vector<std::string>{P + "Too far away."}));
}

TEST(BrushUse, RefusalsChangeNothing) {
  Brusher b;
  b.s.set_node({0, 2, 10}, Node("test:stone"));
  b.bw.pos1["sam"] = {1, 1, 1};
  b.hold_brush();
  EXPECT_EQ(b.click(), (std::vector<std::string>{
                           P + "This brush is not bound, use //brush to bind a command to it."}));

  b.say("//brush secret ok");
  EXPECT_EQ(b.click(), (std::vector<std::string>{P + "Missing privileges: server"}));
  EXPECT_EQ(b.probe.runs, 0);

  // Metadata not written by //brush: a command that is gone, and one that does not work on
  // position 1 alone, do nothing at all.
  b.forge("ghost", "ok");
  EXPECT_TRUE(b.click().empty());
  b.forge("zero", "ok");
  EXPECT_TRUE(b.click().empty());
  EXPECT_EQ(b.zero_probe.runs, 0);
  b.forge("set", "test:stone");
  EXPECT_TRUE(b.click().empty());
  EXPECT_EQ(b.name({0, 2, 11}), "air");
  EXPECT_EQ(b.bw.pos1.at("sam"), (Pos{1, 1, 1}));

  // Parameters the command's parser refuses: position 1 has moved, nothing else happens.
  b.forge("probe", "nope");
  EXPECT_TRUE(b.click().empty());
  EXPECT_EQ(b.probe.runs, 0);
  EXPECT_EQ(b.bw.pos1.at("sam"), (Pos{0, 2, 10}));
}

// A brush bound to work that needs the server privilege runs only for the player who bound
// it: passed on through a chest, it must not run its binder's command in the clicker's name.
TEST(BrushUse, ServerWorkRunsOnlyForTheBinder) {
  Brusher b;
  b.s->grant_privilege("sam", "server", "");
  b.s.set_node({0, 2, 10}, Node("test:stone"));
  b.hold_brush();
  b.say("//brush secret ok");
  b.click();
  EXPECT_EQ(b.probe.runs, 1);

  struct Case {
    const char* command;
    const char* params;
  };
  const Case cases[] = {{"secret", "ok"},
                        {"cubeapply", "3 SECRET ok"},
                        {"cubeapply", "3\tsecret ok"},
                        {"cubeapply", "3 3 3\n\vsecret\tok"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    b.bw.pos1["sam"] = {1, 1, 1};
    b.forge(c.command, c.params);
    engine::ItemStack st = b.sam.wielded();
    st.meta().set_string("owner", "bob");
    b.sam.ref().set_wielded_item(st);
    EXPECT_EQ(b.click(), (std::vector<std::string>{
                             P + "This brush was bound by bob to a command that needs the server "
                                 "privilege; bind it yourself with //brush to use it."}));
    EXPECT_EQ(b.probe.runs, 1);
    EXPECT_EQ(b.bw.pos1.at("sam"), (Pos{1, 1, 1}));
  }

  // Work that needs no more than editing may be passed on.
  b.forge("probe", "ok");
  engine::ItemStack st = b.sam.wielded();
  st.meta().set_string("owner", "bob");
  b.sam.ref().set_wielded_item(st);
  b.click();
  EXPECT_EQ(b.probe.runs, 2);
}

TEST(BrushUse, FilterLiftedWhenTheCommandFails) {
  Brusher b;
  b.s.set_node({0, 2, 10}, Node("test:stone"));
  b.hold_brush();
  b.say("//brush throwing ok");
  b.click();
  EXPECT_EQ(b.probe.runs, 1);
  b.bw.player_notify("sam", "3 nodes");
  EXPECT_EQ(b.sam.chats(), (std::vector<std::string>{P + "3 nodes"}));
}

TEST(BrushTool, Definition) {
  Brusher b;
  const engine::ItemDef* def = b.s.content().find_item("blockwright:brush");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->type, engine::ItemType::Tool);
  EXPECT_EQ(def->description, "Blockwright Brush");
  EXPECT_EQ(def->inventory_image, "blockwright_brush.png");
  EXPECT_EQ(def->stack_max, 1);
  EXPECT_EQ(def->range, 0);
}

}  // namespace
