// Region arithmetic on the selection, and //cubeapply.

#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

// A table test: every case gets an Editor of its own, so no selection or marker carries over, and
// each failure prints the command line to tell the cases apart.
TEST(RegionArithmetic, CommandsMoveTheCorners) {
  struct Case {
    Pos p1, p2;
    // In degrees. Yaw 0 faces +z, 180 faces -z and 270 faces +x, so "left" at yaw 180 is +x. At
    // pitch 89 "front" is refused, while "up" needs no facing and still works.
    double yaw, pitch;  // where sam looks
    const char* line;
    const char* answer;  // "" = not checked
    // Kept per position, not sorted into lower and upper: with position 1 at 9 and position 2 at
    // 0, an outset of 1 must give 10 and -1, in that order.
    Pos want1, want2;
  };
  // With two amounts the first applies to the named side and the second to the opposite one: "-y 4
  // 2" takes y from 0..9 to -4..11 and reports the sum, 6. A contraction may push a corner past
  // the other: x 0..1 less 3 leaves 0 and -2.
  const Case cases[] = {
      {{0, 0, 0},
       {9, 9, 9},
       0,
       0,
       "//outset 2",
       "Region outset by 2 blocks",
       {-2, -2, -2},
       {11, 11, 11}},
      {{-2, -2, -2},
       {11, 11, 11},
       0,
       0,
       "//inset 2",
       "Region inset by 2 blocks",
       {0, 0, 0},
       {9, 9, 9}},
      {{9, 9, 9}, {0, 0, 0}, 0, 0, "//outset 1", "", {10, 10, 10}, {-1, -1, -1}},
      {{5, 5, 5}, {5, 5, 5}, 0, 0, "//outset h 3", "", {2, 5, 2}, {8, 5, 8}},
      {{5, 5, 5}, {5, 5, 5}, 0, 0, "//outset v 1", "", {5, 4, 5}, {5, 6, 5}},
      {{0, 0, 0},
       {9, 9, 9},
       0,
       0,
       "//outset -3",
       "Region outset by -3 blocks",
       {3, 3, 3},
       {6, 6, 6}},
      {{0, 0, 0},
       {9, 9, 9},
       0,
       0,
       "//outset hh 3",
       "Invalid number of arguments",
       {0, 0, 0},
       {9, 9, 9}},
      {{0, 0, 0},
       {9, 9, 9},
       0,
       0,
       "//shift x -5",
       "Region shifted by -5 nodes",
       {-5, 0, 0},
       {4, 9, 9}},
      {{0, 0, 0},
       {9, 9, 9},
       180,
       0,
       "//shift left 2",
       "Region shifted by 2 nodes",
       {2, 0, 0},
       {11, 9, 9}},
      {{0, 0, 0},
       {9, 9, 9},
       180,
       0,
       "//expand front 3",
       "Region expanded by 3 nodes",
       {0, 0, -3},
       {9, 9, 9}},
      {{0, 0, 0},
       {9, 9, 9},
       0,
       89,
       "//shift front 1",
       "Invalid if looking straight up or down",
       {0, 0, 0},
       {9, 9, 9}},
      {{0, 0, 0},
       {9, 9, 9},
       0,
       89,
       "//shift up 1",
       "Region shifted by 1 nodes",
       {0, 1, 0},
       {9, 10, 9}},
      {{0, 0, 0},
       {9, 9, 9},
       0,
       0,
       "//expand -y 4 2",
       "Region expanded by 6 nodes",
       {0, -4, 0},
       {9, 11, 9}},
      {{0, 0, 0},
       {9, 9, 9},
       0,
       0,
       "//expand lazy 4",
       "Invalid if looking straight up or down",
       {0, 0, 0},
       {9, 9, 9}},
      {{0, 0, 0},
       {9, 9, 9},
       270,
       0,
       "//expand ? 2",
       "Region expanded by 2 nodes",
       {0, 0, 0},
       {11, 9, 9}},
      {{0, 0, 0},
       {1, 9, 9},
       0,
       0,
       "//contract x 3",
       "Region contracted by 3 nodes",
       {0, 0, 0},
       {-2, 9, 9}},
      {{0, 0, 0},
       {9, 9, 9},
       0,
       0,
       "//contract z 1 2",
       "Region contracted by 3 nodes",
       {0, 0, 2},
       {9, 9, 8}},
  };
  for (const Case& c : cases) {
    Editor e;
    e.select(c.p1, c.p2);
    e.sam.look(c.yaw, c.pitch);
    const std::string answer = e.answer(c.line);
    if (*c.answer) {
      EXPECT_EQ(answer, c.answer) << c.line;  // a func message: no prefix
    }
    EXPECT_EQ(e.bw.pos1.at("sam"), c.want1) << c.line;
    EXPECT_EQ(e.bw.pos2.at("sam"), c.want2) << c.line;
    // A refused command has already been checked for leaving both corners alone. The marker check
    // below is for commands that took effect.
    if (answer.rfind("Invalid", 0) == 0) continue;
    // The markers follow the new corners.
    auto m1 = e.entities("blockwright:pos1");
    // This has to stop the test, since the next line reads the first element. Exactly one also
    // means that no marker is left at the old corner.
    ASSERT_EQ(m1.size(), 1u) << c.line;
    EXPECT_EQ(m1[0].get_pos(), Vec3(c.want1)) << c.line;
  }
}

TEST(RegionArithmetic, CornersStayInsideTheMap) {
  Editor e;
  const int32_t limit = e.s.map().options().map_limit;
  e.select({0, 0, 0}, {9, 9, 9});
  // The amount does not fit in 32 bits. Both x corners end on the limit, so the region shrinks to
  // one node wide there, and the next command starts from that state.
  e.say("//shift x 99999999999999");
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{limit, 0, 0}));
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{limit, 9, 9}));
  // Inset far beyond the selection: the corners cross and stop at the map's edges (on x,
  // where they were equal, position 1 counts as the larger one).
  e.say("//outset -99999999999");
  // On y, position 1 is the lower corner (0), so the inset drives it up to the limit while
  // position 2 goes down from 9 to the opposite edge.
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{-limit, limit, limit}));
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{limit, -limit, -limit}));
}

TEST(Cubeapply, SelectsACubeAroundPositionOneAndRuns) {
  struct Case {
    const char* line;
    Pos want1, want2;
  };
  // An odd size is centred: 3 around 10 gives 9..11. An even size puts its extra node on the lower
  // side: 4 gives 8..11, 2 gives 9..10 and 6 gives 7..12.
  const Case cases[] = {
      {"//cubeapply 3 set stone", {9, 9, 9}, {11, 11, 11}},
      {"//cubeapply 4 2 6 set stone", {8, 9, 7}, {11, 10, 12}},
  };
  for (const Case& c : cases) {
    Editor e;
    e.sam.set_pos({10, 10, 10});
    // Position 2 is left unset, because the command derives both corners from position 1 alone.
    e.bw.pos1["sam"] = {10, 10, 10};
    const int64_t volume = Blockwright::volume(c.want1, c.want2);
    EXPECT_EQ(e.answer(c.line), P + std::to_string(volume) + " nodes set") << c.line;
    EXPECT_EQ(e.bw.pos1.at("sam"), c.want1) << c.line;
    EXPECT_EQ(e.bw.pos2.at("sam"), c.want2) << c.line;
    EXPECT_EQ(e.count(c.want1, c.want2, "test:stone"), volume) << c.line;
    // Counting inside the box cannot show an overrun, so the node just past its +x face is checked
    // too.
    EXPECT_EQ(e.name(c.want2 + Pos{1, 0, 0}), "air");
  }
}

TEST(Cubeapply, ChecksTheTargetsPrivileges) {
  Editor e;
  e.bw.pos1["sam"] = {10, 10, 10};
  EXPECT_EQ(e.answer("//cubeapply 3 luatransform core.set_node(pos, {name='test:stone'})"),
            P + "Missing privileges: server");
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{10, 10, 10}));
  // Still absent, so the privilege check comes before the selection is changed, not just before
  // the target command runs.
  EXPECT_EQ(e.bw.pos2.count("sam"), 0u);
  EXPECT_EQ(e.name({10, 10, 10}), "air");
}

// The region commands find their parameters anywhere in the text, each run of letters or
// digits read once: long texts are answered at once.
TEST(RegionArithmetic, LongParametersAreReadInOnePass) {
  Editor e;
  // Long enough that a search restarting at each letter of the run would need about 20 billion
  // steps.
  const std::string letters(200000, 'a');
  const std::string words(200000, 'x');
  struct Case {
    const char* command;
    std::string param;
    bool ok;
  };
  const Case cases[] = {
      {"outset", letters, false},
      {"outset", letters + " " + letters + " 3", false},  // found, and no direction
      {"outset", letters + " h3", true},
      {"inset", letters + "-", false},
      {"shift", words + " " + words, false},
      {"shift", words + " " + words + " -2", true},
      {"expand", "+" + words + " +" + words, false},
      {"contract", words + " " + words + " 5 1", true},
  };
  for (const Case& c : cases) {
    // Only the parameters are parsed and the command is not run, so no selection is needed.
    auto r = e.bw.registered_commands.at(c.command)->parse(c.param);
    EXPECT_EQ(r.ok, c.ok) << c.command << " " << c.param.size();
  }
}

}  // namespace
