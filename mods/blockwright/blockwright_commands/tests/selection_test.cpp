// Selecting, showing, measuring and clearing the region; punch selection and inspection.

#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

TEST(Selection, PosCommandsRoundThePlayersPosition) {
  struct Case {
    double x;
    int32_t stored;
  };
  const Case cases[] = {{2.5, 3}, {-2.5, -2}, {-0.5, 0}, {1.49, 1}};
  for (const Case& c : cases) {
    Editor e;
    e.sam.set_pos({c.x, 1.2, -3.7});
    const Pos want{c.stored, 1, -4};
    EXPECT_EQ(e.answer("//pos1"), P + "position 1 set to " + text(want)) << c.x;
    EXPECT_EQ(e.bw.pos1.at("sam"), want);
    EXPECT_EQ(e.answer("//pos2"), P + "position 2 set to " + text(want)) << c.x;
    EXPECT_EQ(e.bw.pos2.at("sam"), want);
  }
}

TEST(Selection, FixedposTakesSignedNumbers) {
  Editor e;
  EXPECT_EQ(e.answer("//fixedpos set1 -5 +6 7"), P + "position 1 set to (-5,6,7)");
  // Checked in the stored map as well as in the answer, so that the message can't be right while
  // the corner is wrong.
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{-5, 6, 7}));
  EXPECT_EQ(e.answer("//fixedpos set2 1\t2   3"), P + "position 2 set to (1,2,3)");
  // Corners stay inside the map whatever is typed.
  const std::string limit = std::to_string(e.s.map().options().map_limit);
  // The x typed here doesn't fit 64 bits, so it has to saturate while it is read and then be cut
  // to the map's limit. The 0 passes unchanged and z stops at the negative limit.
  EXPECT_EQ(e.answer("//fixedpos set2 99999999999999999999 0 -99999"),
            P + "position 2 set to (" + limit + ",0,-" + limit + ")");
}

TEST(Selection, VolumeAndGet) {
  Editor e;
  // Both corners belong to the region, so each side is the difference plus one: 0..2 is 3, -1..0
  // is 2 and 0..4 is 5, which makes 30.
  e.select({0, 0, 0}, {2, -1, 4});
  EXPECT_EQ(e.answer("//volume"), P + "current region has a volume of 30 nodes (3*2*5)");
  e.select({2, -1, 4}, {0, 0, 0});
  EXPECT_EQ(e.answer("//volume"), P + "current region has a volume of 30 nodes (3*2*5)");

  // With one corner gone the command still answers a line for each position. Position 1 reads
  // (2,-1,4), as last selected: corners are kept in the order given, not sorted.
  e.bw.pos2.erase("sam");
  EXPECT_EQ(e.say("//p get"),
            (std::vector<std::string>{P + "position 1: (2,-1,4)", P + "position 2 not set"}));
}

TEST(Selection, PunchModes) {
  Editor e;
  EXPECT_EQ(e.answer("//p set"), P + "select positions by punching two nodes");
  // Each read of chats() here expects only what came since the previous read, so the exact
  // comparisons also prove that a punch sends a single message.
  e.sam.punch({1, 0, 0});
  EXPECT_EQ(e.sam.chats(), std::vector<std::string>{P + "position 1 set to (1,0,0)"});
  e.sam.punch({3, 1, 0});
  EXPECT_EQ(e.sam.chats(), std::vector<std::string>{P + "position 2 set to (3,1,0)"});
  e.sam.punch({2, 2, 2});  // the mode ended with the second punch
  EXPECT_TRUE(e.sam.chats().empty());
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{1, 0, 0}));
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{3, 1, 0}));

  struct Case {
    const char* sub;
    const char* answer;
    bool first;
  };
  const Case cases[] = {{"set1", "select position 1 by punching a node", true},
                        {"set2", "select position 2 by punching a node", false}};
  // A fresh editor for each row keeps the first mode from leaking into the second. The corners
  // start at different places, so a write to the wrong one shows.
  for (const Case& c : cases) {
    Editor f;
    f.select({9, 9, 9}, {8, 8, 8});
    EXPECT_EQ(f.answer(std::string("//p ") + c.sub), P + c.answer);
    f.sam.punch({2, 0, 1});
    EXPECT_EQ((c.first ? f.bw.pos1 : f.bw.pos2).at("sam"), (Pos{2, 0, 1})) << c.sub;
    EXPECT_EQ((c.first ? f.bw.pos2 : f.bw.pos1).at("sam"),
              c.first ? (Pos{8, 8, 8}) : (Pos{9, 9, 9}));
    EXPECT_EQ(f.bw.set_pos.count("sam"), 0u) << c.sub;  // one punch ends the mode
  }
}

TEST(Selection, InspectionComesBeforeTheSelectionMessage) {
  Editor e;
  e.sam.look(0, 0);  // towards +z
  EXPECT_EQ(e.answer("//inspect"),
            P + "inspector: inspection enabled for sam, currently facing the z+ axis");
  e.put({1, 0, 0}, "test:stone", 3);
  e.say("//p set");
  e.sam.punch({1, 0, 0});
  // Both lines come from the one punch, and their order is what this test fixes.
  const auto lines = e.sam.chats();
  ASSERT_EQ(lines.size(), 2u);
  // rfind with start 0 is a prefix test. The values of param1 and of the received light are left
  // open, since they depend on the lighting.
  EXPECT_EQ(lines[0].rfind(P + "inspector: test:stone at (1,0,0) (param1=", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(", param2=3, received light="), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(") punched facing the z+ axis"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], P + "position 1 set to (1,0,0)");

  struct Case {
    const char* line;
    bool on;
  };
  // The rows share one editor and each starts from the state the previous one left: on, then off,
  // on, off, on. Reordering them could let a command that does nothing pass.
  const Case cases[] = {{"//inspect 0", false},
                        {"//inspect yes", true},
                        {"//inspect disable", false},
                        {"//inspect", true}};
  for (const Case& c : cases) {
    e.say(c.line);
    // Inspection is on for a player exactly when the name has an entry, so the count is compared
    // and not a stored value.
    EXPECT_EQ(e.bw.inspect.count("sam") != 0, c.on) << c.line;
  }
  EXPECT_EQ(e.answer("//inspect off"), P + "inspector: inspection disabled");
}

TEST(Selection, ResetMarkAndUnmark) {
  Editor e;
  e.select({0, 0, 0}, {2, 2, 2});
  EXPECT_EQ(e.answer("//mark"), P + "region marked");
  EXPECT_EQ(e.entities("blockwright:pos1").size(), 1u);
  EXPECT_EQ(e.entities("blockwright:region_cube").size(), 4u);

  EXPECT_EQ(e.answer("//unmark"), P + "region unmarked");
  EXPECT_TRUE(e.entities("blockwright:pos1").empty());
  EXPECT_TRUE(e.entities("blockwright:region_cube").empty());
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{2, 2, 2}));  // the selection stays
  e.say("//mark");
  // ASSERT rather than EXPECT, because the next line indexes the list and must not run on an empty
  // one.
  ASSERT_EQ(e.entities("blockwright:pos2").size(), 1u);
  EXPECT_EQ(e.entities("blockwright:pos2")[0].get_pos(), (Vec3{2, 2, 2}));

  // Starts a punch selection first, so that the reset has a pending mode to end as well as corners
  // and markers to remove.
  e.say("//p set");
  EXPECT_EQ(e.answer("//reset"), P + "region reset");
  EXPECT_EQ(e.bw.pos1.count("sam"), 0u);
  EXPECT_EQ(e.bw.pos2.count("sam"), 0u);
  EXPECT_EQ(e.bw.set_pos.count("sam"), 0u);
  EXPECT_TRUE(e.entities("blockwright:pos2").empty());
  EXPECT_TRUE(e.entities("blockwright:region_cube").empty());
}

}  // namespace
