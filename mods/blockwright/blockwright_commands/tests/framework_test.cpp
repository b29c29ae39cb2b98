// The command framework: privileges, position checks, parse failures, the confirmation
// gate with //y and //n, registration, aliases and help.

#include "engine/core/text.h"
#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

// The engine itself turns the line away before the mod sees it, which is why the expected answer
// lacks the prefix P that the mod's own messages carry.
TEST(Dispatcher, EngineRefusesPlayersWithoutThePrivilege) {
  Editor e;
  TestPlayer bob = e.s.join("bob");
  // Bob gets a full selection, so the missing privilege is the one reason left for nothing being
  // set.
  e.select({0, 0, 0}, {1, 1, 1}, "bob");
  EXPECT_EQ(
      e.say(bob, "//set stone"),
      std::vector<std::string>{
          "You don't have permission to run this command (missing privileges: blockwright)."});
  EXPECT_EQ(e.count({0, 0, 0}, {1, 1, 1}, "test:stone"), 0);
  // //about and //help need nothing.
  EXPECT_EQ(e.say(bob, "//help"),
            std::vector<std::string>{"You are not allowed to use any Blockwright commands."});
}

// Several lines here are wrong in two ways: "//set nosuchnode" has no region and an unknown node.
// The answer must be the one about positions, which shows that the check comes before the parser.
// The same lines with a selection appear in BadParametersAnswerAndChangeNothing and get the
// parser's answer instead.
TEST(Dispatcher, PositionsAreCheckedBeforeParsing) {
  struct Case {
    const char* line;
    // Left empty, sam has no position 1. Position 2 is not set in any case, so a command that
    // needs a region fails even where this is given.
    std::optional<Pos> pos1;
    const char* answer;
  };
  const Case cases[] = {
      {"//set stone", std::nullopt, "no region selected"},
      {"//set nosuchnode", std::nullopt, "no region selected"},
      {"//set stone", Pos{0, 0, 0}, "no region selected"},
      {"//volume", std::nullopt, "no region selected"},
      {"//sphere 3 stone", std::nullopt, "no position 1 selected"},
      {"//sphere -3 stone", std::nullopt, "no position 1 selected"},
      {"//load house", std::nullopt, "no position 1 selected"},
      {"//cubeapply 3 set stone", std::nullopt, "no position 1 selected"},
  };
  for (const Case& c : cases) {
    // A new server for each case keeps a selection or a waiting operation from leaking into the
    // next.
    Editor e;
    if (c.pos1) e.bw.pos1["sam"] = *c.pos1;
    EXPECT_EQ(e.answer(c.line), P + c.answer) << c.line;
    EXPECT_FALSE(e.cmd.has_pending("sam"));
  }
}

// Both corners are set here, so each line gets past the position check and the answer comes from
// reading its parameters.
TEST(Dispatcher, BadParametersAnswerAndChangeNothing) {
  struct Case {
    const char* line;
    const char* answer;
  };
  // Some refusals are easy to misread. "//set" alone reports an empty node name rather than wrong
  // usage. "//rotate y 0" and "//rotate y 360" are refused with the text about multiples of 90,
  // though both are multiples. "//cubeapply 5 pos1" names a real command and "//cubeapply 5
  // nosuch" an unknown one, yet both get the same wording.
  const Case cases[] = {
      {"//set nosuchnode", "invalid node name: nosuchnode"},
      {"//set", "invalid node name: "},
      {"//param2 256", "Param2 is out of range (must be between 0 and 255 inclusive!)"},
      {"//param2 -1", "Param2 is out of range (must be between 0 and 255 inclusive!)"},
      {"//param2 abc", "invalid usage"},
      {"//mix", "invalid usage"},
      {"//mix stone 3 nosuch", "invalid node name: nosuch"},
      {"//replace stone", "invalid usage"},
      {"//replace nosuch stone", "invalid search node name: nosuch"},
      {"//replace stone no such", "invalid replace node name: no such"},
      {"//p", "unknown subcommand: "},
      {"//p sett", "unknown subcommand: sett"},
      {"//fixedpos set1 1 2", "invalid usage"},
      {"//fixedpos set3 1 2 3", "invalid usage"},
      {"//fixedpos set1 1 2 3 4", "invalid usage"},
      {"//inspect maybe", "invalid usage"},
      {"//sphere -3 stone", "invalid usage"},
      {"//sphere 3 nosuch", "invalid node name: nosuch"},
      {"//cylinder w 5 3 stone", "invalid usage"},
      {"//pyramid y stone", "invalid usage"},
      {"//copy x", "invalid usage"},
      {"//copy x 3 4", "invalid usage"},
      {"//stack2 abc", "invalid count: abc"},
      {"//stack2 3 1 2", "invalid increments: 3 1 2"},
      {"//stretch 2 0 1", "invalid scaling factors: 2 0 1"},
      {"//stretch 2 -1 1", "invalid usage"},
      {"//transpose x x", "invalid usage: axes must be different"},
      {"//transpose ? ?", "invalid usage: axes must be different"},
      {"//flip w", "invalid usage"},
      {"//rotate y 0", "invalid usage: angle must be multiple of 90"},
      {"//rotate y 360", "invalid usage: angle must be multiple of 90"},
      {"//rotate y 45", "invalid usage: angle must be multiple of 90"},
      {"//orient 45", "invalid usage: angle must be multiple of 90"},
      {"//outset x 3", "Invalid direction."},
      {"//outset h", "invalid usage"},
      {"//shift", "invalid usage"},
      {"//expand x", "invalid usage"},
      {"//cubeapply 0 set stone", "invalid usage"},
      {"//cubeapply 5 pos1", "invalid usage: //pos1 cannot be used with cubeapply"},
      {"//cubeapply 5 nosuch", "invalid usage: //nosuch cannot be used with cubeapply"},
      {"//cubeapply 3 set nosuch", "invalid node name: nosuch"},
      {"//kvschemprob begin", "unknown subcommand: begin"},
  };
  for (const Case& c : cases) {
    Editor e;
    e.select({0, 0, 0}, {2, 2, 2});
    EXPECT_EQ(e.answer(c.line), P + c.answer) << c.line;
    // The counted box reaches three nodes beyond the selection 0..2 on each side, so it runs from
    // -3 to 5, 9 nodes an axis and 729 in all. A stray write just outside the region would show as
    // well.
    EXPECT_EQ(e.count({-3, -3, -3}, {5, 5, 5}, "air"), 9 * 9 * 9) << c.line;
    // A refused line must leave the corners alone too, which matters for //shift, //expand,
    // //outset and //cubeapply, whose work involves the selection.
    EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{0, 0, 0})) << c.line;
    EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{2, 2, 2})) << c.line;
  }
}

// The count each command puts before the gate: runs at once below 20000, else waits.
TEST(ConfirmationGate, CountsOfTheCommands) {
  // The limit is inclusive: 19999 nodes run and 20000 ask. For //set, {19998, 0, 0} is 19999 nodes
  // in a row, while {99, 199, 0} is 100 x 200 x 1 = 20000.
  struct Case {
    const char* line;
    Pos pos2;      // position 1 is the origin
    int64_t asks;  // the count of the warning, 0 when it runs at once
  };
  // Region commands multiply the volume: //stack x 20 on 10 x 10 x 10 gives 1000 x 20, a negative
  // count is taken without its sign, and //copy counts the region twice, 2 x 10000. //stretch 2 2
  // 2 gives 2500 x 8. Round shapes use the formula for the solid, rounded up: a dome of 22 is 2/3
  // x pi x 10648 = 22301.1, so 22302. A cylinder with radii 5 and 10 counts as if it were 10 wide
  // throughout. A pyramid of 25 is 25 x 51 x 51 / 3 = 21675.
  const Case cases[] = {
      {"//set stone", {19998, 0, 0}, 0},
      {"//set stone", {99, 199, 0}, 20000},
      {"//stack x 19", {9, 9, 9}, 0},
      {"//stack x 20", {9, 9, 9}, 20000},
      {"//stack x -20", {9, 9, 9}, 20000},
      {"//copy x 5", {99, 99, 0}, 20000},
      {"//stretch 2 2 2", {9, 9, 24}, 20000},
      {"//stack2 8 0 5 0", {49, 49, 0}, 20000},
      {"//sphere 17 stone", {0, 0, 0}, 20580},
      {"//dome 22 stone", {0, 0, 0}, 22302},
      {"//cube 28 28 28 stone", {0, 0, 0}, 21952},
      {"//cylinder x 64 10 stone", {0, 0, 0}, 20107},
      {"//cylinder x -64 10 stone", {0, 0, 0}, 20107},
      {"//cylinder x 64 5 10 stone", {0, 0, 0}, 20107},
      {"//pyramid y 25 stone", {0, 0, 0}, 21675},
      {"//pyramid y -25 stone", {0, 0, 0}, 21675},
      {"//spiral 1000 20 0 stone", {0, 0, 0}, 20000},
      {"//cubeapply 30 set stone", {0, 0, 0}, 27000},
      {"//cubeapply 10 20 100 set stone", {0, 0, 0}, 20000},
  };
  for (const Case& c : cases) {
    Editor e;
    e.select({0, 0, 0}, c.pos2);
    auto lines = e.say(c.line);
    if (c.asks) {
      // The warning has to be the whole answer: a second line would mean that the command had also
      // run.
      EXPECT_EQ(lines, std::vector<std::string>{P + "WARNING: this operation could affect up to " +
                                                std::to_string(c.asks) +
                                                " nodes; type //y to continue or //n to cancel"})
          << c.line;
      EXPECT_TRUE(e.cmd.has_pending("sam")) << c.line;
    } else {
      // What a command says when it runs at once differs from case to case, so only the absence of
      // a warning is checked.
      for (const std::string& l : lines) EXPECT_EQ(l.find("WARNING"), std::string::npos) << c.line;
      EXPECT_FALSE(e.cmd.has_pending("sam")) << c.line;
    }
  }
}

// By the same formulas these come to about 17158, 19397, 19683, 19793 and 19208 nodes. One step
// more in size takes each to 20000 or beyond, as the table of CountsOfTheCommands shows.
TEST(ConfirmationGate, ShapesJustBelowTheLimitRunAtOnce) {
  const char* lines[] = {"//sphere 16 stone", "//dome 21 stone", "//cube 27 27 27 stone",
                         "//cylinder x 63 10 stone", "//pyramid y 24 stone"};
  for (const char* line : lines) {
    Editor e;
    // Shapes need position 1 alone, so position 2 stays unset.
    e.bw.pos1["sam"] = {0, 0, 0};
    auto answer = e.answer(line);
    EXPECT_NE(answer.find(" nodes added"), std::string::npos) << line << ": " << answer;
    // Position 1 belongs to each of these shapes, so one node is enough to show that the map was
    // written.
    EXPECT_EQ(e.name({0, 0, 0}), "test:stone") << line;
  }
}

// Each player has one slot for a waiting operation. A new large command overwrites it, and both
// //y and //n empty it.
TEST(ConfirmationGate, YesRunsNoDropsAndTheNewestWins) {
  Editor e;
  EXPECT_EQ(e.answer("//y"), P + "no operation pending");
  EXPECT_EQ(e.answer("//n"), P + "no operation pending");

  e.select({0, 0, 0}, {99, 199, 0});
  e.say("//set stone");
  e.say("//set dirt");  // replaces the waiting //set stone
  // Two large commands have been typed by now and neither has touched the map.
  EXPECT_EQ(e.name({5, 5, 0}), "air");
  EXPECT_EQ(e.answer("//y"), P + "20000 nodes set");
  EXPECT_EQ(e.name({5, 5, 0}), "test:dirt");
  // Had the replaced //set stone been queued instead of dropped, the order of the two runs could
  // leave stone behind.
  EXPECT_EQ(e.count({0, 0, 0}, {99, 0, 0}, "test:stone"), 0);
  // The first //y used up the operation, so a repeated //y cannot run it twice.
  EXPECT_EQ(e.answer("//y"), P + "no operation pending");

  e.say("//set stone");
  EXPECT_EQ(e.say("//n"), std::vector<std::string>{});  // dropped without a word
  EXPECT_EQ(e.name({5, 5, 0}), "test:dirt");
  EXPECT_EQ(e.answer("//y"), P + "no operation pending");
}

// What waits is the command, not a copy of the region it was typed for. The position check and the
// work both use the selection as it stands at //y.
TEST(ConfirmationGate, ConfirmedActionReadsTheSelectionWhenItRuns) {
  Editor e;
  e.select({0, 0, 0}, {99, 199, 0});
  e.say("//set stone");
  // Erasing the corner directly leaves the operation waiting, unlike //reset, which drops it.
  e.bw.pos2.erase("sam");  // as the brush does
  EXPECT_EQ(e.answer("//y"), P + "no region selected");
  EXPECT_EQ(e.name({0, 0, 0}), "air");

  e.select({0, 0, 0}, {99, 199, 0});
  e.say("//set stone");
  e.select({0, 0, 0}, {1, 0, 0});  // a smaller region by the time of the answer
  // The warning spoke of 20000 nodes, but the region is now x 0..1, so just 2 are set and x = 2
  // stays air.
  EXPECT_EQ(e.answer("//y"), P + "2 nodes set");
  EXPECT_EQ(e.name({2, 0, 0}), "air");
}

// Revoking the privilege while a large operation waits: //y must not run it.
TEST(ConfirmationGate, ConfirmedActionNeedsThePrivilegesStill) {
  Editor e;
  e.select({0, 0, 0}, {99, 199, 0});
  e.say("//set stone");
  ASSERT_TRUE(e.cmd.has_pending("sam"));
  // The engine checked the privilege when //set was typed. Since then only //y is typed, so the
  // mod has to check the waiting command's privileges again.
  e.s->revoke_privilege("sam", "blockwright", "");
  // The prefix shows that the mod gave this refusal: //y itself still reaches it from a player
  // without `blockwright`.
  EXPECT_EQ(e.answer("//y"), P + "Missing privileges: blockwright");
  EXPECT_EQ(e.name({0, 0, 0}), "air");
  // The refused operation is dropped, so granting the privilege again later does not bring it
  // back.
  EXPECT_FALSE(e.cmd.has_pending("sam"));
}

TEST(ConfirmationGate, PendingActionsArePerPlayer) {
  Editor e;
  TestPlayer bob = e.s.join("bob");
  // Bob needs no selection, but he gets the privilege so that a missing one cannot be what stops
  // his //y.
  e.s->grant_privilege("bob", "blockwright", "");
  e.select({0, 0, 0}, {99, 199, 0});
  e.say("//set stone");
  EXPECT_EQ(e.say(bob, "//y"), std::vector<std::string>{P + "no operation pending"});
  EXPECT_EQ(e.name({0, 0, 0}), "air");
  // //reset drops the pending action.
  e.say("//reset");
  EXPECT_EQ(e.answer("//y"), P + "no operation pending");
}

TEST(Registry, DefinitionsAreCheckedAtRegistration) {
  Editor e;
  // The base definition is valid as it stands: no parameters, hence no parser needed, and a
  // function to call. Each bad variant below breaks one rule, so the exception can be traced to
  // that rule.
  auto def = [] {
    blockwright::CommandDef d;
    d.params = "";
    d.func = [](const std::string&, const engine::Value&) { return blockwright::CommandResult{}; };
    return d;
  };
  auto bad_pos = def();
  bad_pos.require_pos = 3;
  EXPECT_THROW(e.bw.register_command("bad", bad_pos), std::invalid_argument);
  auto no_func = def();
  no_func.func = nullptr;
  EXPECT_THROW(e.bw.register_command("bad", no_func), std::invalid_argument);
  auto no_parse = def();
  // Declaring parameters without giving a parser is refused, since nothing could turn the text
  // into values.
  no_parse.params = "<x>";
  EXPECT_THROW(e.bw.register_command("bad", no_parse), std::invalid_argument);
  EXPECT_THROW(e.bw.register_command("", def()), std::invalid_argument);
  // A refused definition must leave no entry behind under its name.
  EXPECT_EQ(e.bw.registered_commands.count("bad"), 0u);

  // Without parameters and without a parser, any text after the command is ignored.
  auto plain = def();
  // The function gets the player's name and the parsed values. With no parser the list of values
  // is empty, whatever was typed.
  plain.func = [&](const std::string& name, const engine::Value& v) {
    return blockwright::CommandResult{true,
                                      name + " ran with " + std::to_string(v.size()) + " values"};
  };
  e.bw.register_command("plain", plain);
  plain.description = "changed afterwards";
  EXPECT_EQ(e.answer("//plain some text"), "sam ran with 0 values");  // no prefix
  // The registry holds its own copy: a change to the definition after registration does not reach
  // it.
  EXPECT_EQ(e.bw.registered_commands.at("plain")->description, "");
  EXPECT_EQ(e.answer("//reset whatever"), P + "region reset");
}

TEST(Registry, AliasesShareTheCommand) {
  TestOptions o = options();
  // The loader is copied before o.load is replaced, and the lambda keeps that copy, so the new
  // loader can run the old one first to register the test nodes.
  auto base = o.load;
  o.load = [base](engine::Server& s) {
    base(s);
    auto& bw = s.package<Blockwright>();
    bw.alias_command("s", "set");
    bw.alias_command("1", "pos1");
    bw.alias_command("x", "nothing");  // logged, then the next still registers
    bw.alias_command("2", "pos2");
    bw.alias_command("s", "sphere");  // taken
  };
  Editor e(o);
  // The entries are pointers, so equality means one shared command and not two alike. It also
  // shows that the later attempt to point "s" at sphere did not win.
  EXPECT_EQ(e.bw.registered_commands.at("s"), e.bw.registered_commands.at("set"));
  EXPECT_EQ(e.bw.registered_commands.count("x"), 0u);
  EXPECT_EQ(e.bw.registered_commands.count("2"), 1u);
  // Both refusals are logged as errors and register nothing.
  e.s.log().start_capture();
  // The refusals made while loading came before the capture started, so both kinds are provoked
  // once more here.
  e.bw.alias_command("y2", "nothing");
  e.bw.alias_command("s", "sphere");
  EXPECT_TRUE(e.s.log().captured_contains(
      engine::LogLevel::Error, "blockwright_shortcommands: original nothing does not exist"));
  EXPECT_TRUE(e.s.log().captured_contains(engine::LogLevel::Error,
                                          "blockwright_shortcommands: alias s already exists"));
  EXPECT_EQ(e.bw.registered_commands.at("s"), e.bw.registered_commands.at("set"));

  // The alias runs the very command: positions, gate and messages.
  EXPECT_EQ(e.answer("//s stone"), P + "no region selected");
  e.select({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(e.answer("//s stone"), P + "2 nodes set");
  e.select({0, 0, 0}, {99, 199, 0});
  e.say("//s dirt");
  // The region holds 20000 nodes, so the alias meets the same limit as //set.
  EXPECT_TRUE(e.cmd.has_pending("sam"));
}

TEST(Help, ListsLinesAndUnknownCommands) {
  TestOptions o = options();
  auto base = o.load;
  o.load = [base](engine::Server& s) {
    base(s);
    auto& bw = s.package<Blockwright>();
    bw.alias_command("1", "pos1");
    bw.alias_command("s", "set");
  };
  Editor e(o);
  const std::string list = e.answer("//help");
  // The names are sorted, digits before letters, so the alias "1" comes first. Finding the text at
  // position 0 makes this a test of how the answer begins.
  ASSERT_EQ(list.rfind("Available commands: 1 about allocate ", 0), 0u) << list;
  EXPECT_NE(list.find(" s save "), std::string::npos);
  EXPECT_EQ(list.find(" lua "), std::string::npos);  // needs `server`
  EXPECT_NE(list.find("\nUse '//help <cmd>' to get more information, or '//help all' to list "
                      "everything."),
            std::string::npos);

  struct Case {
    const char* line;
    std::string answer;
  };
  // //y is no registered command, so help does not know it. //lua is left out of sam's lists, yet
  // asking for it by name still describes it.
  const Case cases[] = {
      {"//help y", "Command not available: y"},
      {"//help nothing", "Command not available: nothing"},
      {"//help set", engine::colorize("#00ffff", "//set") +
                         " <node>: Set the current Blockwright region to <node>"},
      {"//help reset",
       engine::colorize("#00ffff", "//reset") + ": Reset the region so that it is empty"},
      {"//help lua", engine::colorize("#00ffff", "//lua") +
                         " <code>: Executes <code> as a Lua chunk in the global namespace"},
  };
  for (const Case& c : cases) EXPECT_EQ(e.answer(c.line), c.answer) << c.line;

  const std::string all = e.answer("//help all");
  ASSERT_EQ(all.rfind("Available commands:\n" + engine::colorize("#00ffff", "//1") + ": ", 0), 0u)
      << all;
  // The long list leaves out commands the player lacks privileges for, just as the short one does.
  EXPECT_EQ(all.find("//lua"), std::string::npos);
  EXPECT_NE(all.find("\n" + engine::colorize("#00ffff", "//about") +
                     ": Get information about the Blockwright mod\n"),
            std::string::npos);
}

TEST(Help, About) {
  Editor e;
  TestPlayer bob = e.s.join("bob");  // no privilege needed
  auto lines = e.say(bob, "//about");
  ASSERT_EQ(lines.size(), 1u);
  // Only the start is compared; the text after "at " is left open.
  EXPECT_EQ(
      lines[0].rfind(P + "Blockwright " + e.bw.version_string +
                         " is available on this server. Type //help to get a list of commands, "
                         "or get more information at ",
                     0),
      0u)
      << lines[0];
}

// Work that would read more of the map at once than one voxel manipulator may is answered
// with the count and the limit: before the gate where the area is known from the selection,
// else when the work meets it.
TEST(Dispatcher, WorkBeyondOneReadOfTheMapSaysTheLimit) {
  // The region is 600 nodes an axis, but the count is 608 x 608 x 608: 608 is 600 rounded up to a
  // multiple of 16. The limit is 512 x 512 x 512.
  const std::string too_large = P + "region too large: 224755712 nodes, at most 134217728";
  const char* at_once[] = {
      "//set stone",     "//mix stone dirt", "//replace stone dirt", "//replaceinverse stone dirt",
      "//param2 3",      "//fixlight",       "//drain",              "//clearcut",
      "//hide",          "//suppress stone", "//highlight stone",    "//restore",
      "//copy x 1",      "//move x 1",       "//stack x 2",          "//stack2 1 0 5 0",
      "//stretch 1 1 1", "//transpose x y",  "//flip x",             "//rotate y 90",
      "//orient 90",     "//save big",
  };
  Editor e;
  for (const char* line : at_once) {
    // The selection is set again for each line, so no command depends on what the one before it
    // left.
    e.select({0, 0, 0}, {599, 599, 599});
    // The number is that of the selection even for //stack x 2, whose copies would reach much
    // further.
    EXPECT_EQ(e.answer(line), too_large) << line;
    EXPECT_FALSE(e.cmd.has_pending("sam")) << line;
  }
  // With a selection of one node, the refusal can only come from the 600 given to //cubeapply.
  e.select({0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(e.answer("//cubeapply 600 set stone"), too_large);
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{0, 0, 0}));  // the selection was left as it was

  // A shape's area shows only as it is built: the answer comes with //y.
  EXPECT_EQ(e.answer("//sphere 1000 stone").rfind(P + "WARNING", 0), 0u);
  // The gate only estimates a shape's nodes, so it lets sam confirm a sphere that then proves too
  // large to read.
  const std::string answer = e.answer("//y");
  EXPECT_EQ(answer.rfind(P + "region too large: ", 0), 0u) << answer;
  EXPECT_NE(answer.find(" nodes, at most 134217728"), std::string::npos) << answer;
  EXPECT_EQ(e.name({0, 0, 0}), "air");
}

}  // namespace
