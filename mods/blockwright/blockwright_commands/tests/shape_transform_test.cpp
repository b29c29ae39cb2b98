// Shapes at position 1, and copying, moving, stacking and transforming the selection.

#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

// The number between the prefix and the next blank: P + "6 nodes added" gives "6". The search
// starts behind the prefix, so blanks inside it don't matter. The answer must begin with P, which
// callers check first.
std::string count_of(const std::string& answer) {
  return answer.substr(P.size(), answer.find(' ', P.size()) - P.size());
}

// Each shape is checked in two ways: sample nodes show where it lies relative to position 1, and a
// count of the stone in the world must equal the number in the answer.
TEST(Shapes, BuildAtPositionOneAndReportTheCount) {
  struct Case {
    const char* line;
    std::vector<Pos> stone;  // offsets from position 1
    std::vector<Pos> air;
  };
  // The samples sit on the edges of each shape. "//cube 3 2 3" spans -1..1 in x and z but 0..1 in
  // y, so it is centred sideways and rises from position 1; y = 2 is already air. A cylinder of
  // length -4 grows down to y = -3 instead.
  const Case cases[] = {
      {"//cube 3 2 3 stone", {{-1, 0, -1}, {1, 1, 1}}, {{0, 2, 0}, {2, 0, 0}}},
      {"//hollowcube 3 3 3 stone", {{-1, 0, -1}}, {{0, 1, 0}}},
      {"//sphere 2 stone", {{0, 0, 0}, {2, 0, 0}, {0, -2, 0}}, {{2, 2, 2}}},
      {"//hollowsphere 3 stone", {{3, 0, 0}}, {{0, 0, 0}}},
      {"//dome 2 stone", {{0, 2, 0}}, {{0, -1, 0}}},
      {"//cylinder y 4 1 stone", {{0, 0, 0}, {0, 3, 0}, {1, 0, 0}}, {{0, 4, 0}, {0, -1, 0}}},
      {"//cylinder y -4 1 stone", {{0, -3, 0}}, {{0, 1, 0}}},
      {"//pyramid y 3 stone", {{0, 0, 0}, {2, 0, 2}, {0, 2, 0}}, {{0, 3, 0}}},
      {"//spiral 5 2 1 stone", {{0, 0, 0}}, {}},
  };
  for (const Case& c : cases) {
    Editor e;
    // Raised above 0 to leave room below for the shapes that reach downwards.
    const Pos origin{0, 10, 0};
    e.bw.pos1["sam"] = origin;
    const std::string answer = e.answer(c.line);
    // Must hold before count_of and the substr below, which rely on the prefix and on the length
    // of a regular answer.
    ASSERT_EQ(answer.rfind(P, 0), 0u) << c.line << ": " << answer;
    // 12 is the length of " nodes added".
    EXPECT_EQ(answer.substr(answer.size() - 12), " nodes added") << c.line;
    // The box reaches 8 nodes from the origin in each direction. A larger shape in the table would
    // need a larger box, or the count would fall short of the answer.
    const int64_t built = e.count({-8, 2, -8}, {8, 18, 8}, "test:stone");
    EXPECT_EQ(count_of(answer), std::to_string(built)) << c.line;
    for (Pos d : c.stone)
      EXPECT_EQ(e.name(origin + d), "test:stone") << c.line << " at " << text(d);
    for (Pos d : c.air) EXPECT_EQ(e.name(origin + d), "air") << c.line << " at " << text(d);
    EXPECT_EQ(e.bw.pos2.count("sam"), 0u);  // position 2 plays no part
  }
}

TEST(Shapes, QuestionMarkAxisFollowsTheLook) {
  Editor e;
  e.bw.pos1["sam"] = {0, 10, 0};
  // The look gives both axis and sign: a length of 5 towards -z fills z = 0 to -4, so -4 is stone
  // while 1 and 4 stay air.
  e.sam.look(180, 0);  // towards -z
  e.say("//cylinder ? 5 1 stone");
  EXPECT_EQ(e.name({0, 10, -4}), "test:stone");
  EXPECT_EQ(e.name({0, 10, 1}), "air");
  EXPECT_EQ(e.name({0, 10, 4}), "air");

  // Two radii when a number follows radius1.
  auto r = e.bw.registered_commands.at("cylinder")->parse("x 5 3 2 stone");
  ASSERT_TRUE(r.ok);
  // The parsed values hold the radii at 2 and 3. With a single radius in the text, as in the next
  // parse, the second repeats the first.
  EXPECT_EQ(r.values.at(2).as_int(), 3);
  EXPECT_EQ(r.values.at(3).as_int(), 2);
  r = e.bw.registered_commands.at("cylinder")->parse("x 5 3 stone");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.values.at(3).as_int(), 3);
  EXPECT_TRUE(e.bw.registered_commands.at("pyramid")->parse("? -4 stone").ok);
  // Asks for the estimate straight from the parsed values, so no spiral is built for it.
  EXPECT_EQ(e.bw.registered_commands.at("spiral")->nodes_needed(
                "sam", e.bw.registered_commands.at("spiral")->parse("5 10 2 stone").values),
            70);
}

TEST(Transforms, CopyMoveAndCorners) {
  Editor e;
  e.put({0, 0, 0}, "test:stone");
  e.put({1, 0, 0}, "test:dirt");
  e.select({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(e.answer("//copy x 5"), P + "2 nodes copied");
  EXPECT_EQ(e.name({5, 0, 0}), "test:stone");
  EXPECT_EQ(e.name({6, 0, 0}), "test:dirt");
  EXPECT_EQ(e.name({0, 0, 0}), "test:stone");

  e.sam.look(90, 0);  // towards -x
  // The player looks towards -x, so 3 becomes -3: stone goes from 0 to -3 and dirt from 1 to -2.
  // Both corners shift by the same -3; the earlier copy at 5 and 6 is outside the selection and
  // plays no part.
  EXPECT_EQ(e.answer("//move ? 3"), P + "2 nodes moved");
  EXPECT_EQ(e.name({-3, 0, 0}), "test:stone");
  EXPECT_EQ(e.name({-2, 0, 0}), "test:dirt");
  EXPECT_EQ(e.name({0, 0, 0}), "air");
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{-3, 0, 0}));
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{-2, 0, 0}));
  // The markers followed the corners.
  ASSERT_EQ(e.entities("blockwright:pos1").size(), 1u);
  EXPECT_EQ(e.entities("blockwright:pos1")[0].get_pos(), (Vec3{-3, 0, 0}));
}

TEST(Transforms, StackReportsWhenTheLastCopyIsDone) {
  Editor e;
  e.put({0, 0, 0}, "test:stone");
  e.select({0, 0, 0}, {0, 1, 0});
  // The message comes once the last copy is done: at once or after some server steps.
  auto stacked = [&](const std::string& line) {
    std::vector<std::string> lines = e.say(line);
    e.s.step(1);
    for (std::string& l : e.sam.chats()) lines.push_back(l);
    return lines;
  };
  // The count is volume times copies, 2 * 3 = 6, and includes air: the upper node of the selection
  // was never filled.
  EXPECT_EQ(stacked("//stack x 3"), std::vector<std::string>{P + "6 nodes stacked"});
  for (int x : {1, 2, 3}) EXPECT_EQ(e.name({x, 0, 0}), "test:stone") << x;
  EXPECT_EQ(e.name({4, 0, 0}), "air");

  // Each copy is offset from the one before, so they land at y = 5 and y = 10.
  EXPECT_EQ(stacked("//stack2 2 0 5 0"), std::vector<std::string>{P + "4 nodes stacked"});
  EXPECT_EQ(e.name({0, 5, 0}), "test:stone");
  EXPECT_EQ(e.name({0, 10, 0}), "test:stone");
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{0, 1, 0}));  // stacking leaves the corners

  // Zero copies still have to report, or the player would get no answer at all.
  EXPECT_EQ(stacked("//stack x 0"), std::vector<std::string>{P + "0 nodes stacked"});
}

TEST(Transforms, StretchTransposeFlipRotateOrient) {
  Editor e;
  e.put({0, 0, 0}, "test:stone");
  e.put({1, 0, 0}, "test:dirt");
  e.select({1, 0, 0}, {0, 0, 0});
  // Two nodes times 2*2*2 make 16. The corners were given in reverse and come back sorted, from
  // (0,0,0) to (3,1,1); the dirt at x = 1 now fills x = 2..3.
  EXPECT_EQ(e.answer("//stretch 2 2 2"), P + "16 nodes stretched");
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{0, 0, 0}));
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{3, 1, 1}));
  EXPECT_EQ(e.name({3, 1, 1}), "test:dirt");

  Editor t;
  t.put({0, 0, 0}, "test:stone");
  t.put({1, 0, 0}, "test:dirt");
  t.select({0, 0, 0}, {1, 0, 0});
  // Swapping x and y turns the row into a column, so the dirt moves from (1,0,0) to (0,1,0) and
  // position 2 goes with it.
  EXPECT_EQ(t.answer("//transpose x y"), P + "2 nodes transposed");
  EXPECT_EQ(t.name({0, 1, 0}), "test:dirt");
  EXPECT_EQ(t.bw.pos2.at("sam"), (Pos{0, 1, 0}));
  // One exchange of the two nodes counts as 1, not 2.
  EXPECT_EQ(t.answer("//flip y"), P + "1 nodes flipped");
  EXPECT_EQ(t.name({0, 0, 0}), "test:dirt");
  EXPECT_EQ(t.answer("//rotate z 90"), P + "2 nodes rotated");
  EXPECT_EQ(t.bw.pos2.at("sam"), (Pos{1, 0, 0}));

  Editor o;
  o.put({0, 0, 0}, "test:facing", 0);
  o.select({0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(o.answer("//orient 90"), P + "1 nodes oriented");
  // A quarter turn takes param2 from 0 to 1. The node itself stays where it is.
  EXPECT_EQ(o.s.node({0, 0, 0}).param2, 1);
  EXPECT_EQ(o.answer("//orient 0"), P + "0 nodes oriented");
  // Angles below zero or beyond a full turn are accepted as long as they are quarter turns: 450
  // acts as 90.
  for (const char* ok : {"//rotate y -90", "//rotate y 450"})
    EXPECT_EQ(o.answer(ok), P + "1 nodes rotated") << ok;
}

// //stack2 takes the first digit run followed by anything as the count, and the first three
// numbers separated by single blanks after it as the offset.
TEST(Transforms, Stack2ReadsItsCountAndOffset) {
  struct Case {
    std::string param;
    std::vector<int64_t> values;  // count, x, y, z; empty: refused with `error`
    std::string error;
  };
  // Long enough that trying every digit as a new start would take billions of steps.
  const std::string ones(100000, '1');
  const std::vector<Case> cases = {
      {"3 1 2 3", {3, 1, 2, 3}, ""},
      {" 7 -1 +2 3", {7, -1, 2, 3}, ""},
      {"x12 3 4 5", {12, 3, 4, 5}, ""},
      {"9x1 2 3", {9, 1, 2, 3}, ""},
      {"3-1 2 3", {3, -1, 2, 3}, ""},
      {"6 x y z 1 2 3", {6, 1, 2, 3}, ""},
      {"6 11 22 x 44 55 66", {6, 44, 55, 66}, ""},
      {"7 1234 1234 x1 2 3", {7, 1, 2, 3}, ""},
      {"5 -12 -34a 5 6 7", {5, 5, 6, 7}, ""},
      {"3 1 2 3 1 2 3", {3, 1, 2, 3}, ""},
      {"99999999999999999999999 1 2 3", {62015, 1, 2, 3}, ""},  // bounded by the map
      {"abc", {}, "invalid count: abc"},
      {"1", {}, "invalid count: 1"},
      {"12", {}, "invalid increments: 12"},  // "1" counts, "2" is all that follows
      {"3 ", {}, "invalid increments: 3 "},
      {"9 1  2 3", {}, "invalid increments: 9 1  2 3"},
      {"3 1\t2 3", {}, "invalid increments: 3 1\t2 3"},
      {"3 1 2 -", {}, "invalid increments: 3 1 2 -"},
      // Long digit runs are read once each, not from every digit in them.
      {"3 " + ones + " 2 3", {3, 62015, 2, 3}, ""},
      {"3 " + ones + " " + ones + " x", {}, "invalid increments: 3 " + ones + " " + ones + " x"},
  };
  Editor e;
  for (const Case& c : cases) {
    auto r = e.bw.registered_commands.at("stack2")->parse(c.param);
    // Keeps the 100000-digit rows from flooding the failure labels.
    const std::string shown = c.param.substr(0, 40);
    if (c.values.empty()) {
      EXPECT_FALSE(r.ok) << shown;
      EXPECT_EQ(r.error.value_or(""), c.error) << shown;
      continue;
    }
    ASSERT_TRUE(r.ok) << shown;
    std::vector<int64_t> got;
    for (size_t i = 0; i < 4; ++i) got.push_back(r.values.at(i).as_int());
    EXPECT_EQ(got, c.values) << shown;
  }
}

}  // namespace
