// Arithmetic on a player's selection and relative directions.

#include <climits>

#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;
using blockwright::AxisSign;

// The corners as the player set them, not sorted, so a test can tell which of the two has moved.
struct Sel {
  Pos p1, p2;
};

// Writes the positions directly under the player's name; no such player needs to have joined.
void select(World& w, Pos p1, Pos p2) {
  w.bw.pos1["sam"] = p1;
  w.bw.pos2["sam"] = p2;
}

TEST(Cuboid, VolumetricExpand) {
  struct Case {
    Sel before;
    int amount;
    Sel after;
  };
  // On each axis the greater corner moves up by the amount and the smaller one down. Where they
  // are equal, position 1 counts as the greater, so 5 and 5 with amount 3 become 8 and 2. With -3
  // the x values 0 and 1 become 3 and -2, which is how corners cross.
  const Case cases[] = {
      {{{0, 0, 0}, {9, 9, 9}}, 2, {{-2, -2, -2}, {11, 11, 11}}},
      {{{-2, -2, -2}, {11, 11, 11}}, -2, {{0, 0, 0}, {9, 9, 9}}},
      {{{9, 9, 9}, {0, 0, 0}}, 1, {{10, 10, 10}, {-1, -1, -1}}},
      {{{5, 5, 5}, {5, 5, 5}}, 3, {{8, 8, 8}, {2, 2, 2}}},
      {{{0, 0, 0}, {1, 0, 0}}, -3, {{3, -3, -3}, {-2, 3, 3}}},  // corners may cross
      {{{INT32_MAX - 1, 0, 0}, {0, 0, 0}}, 5, {{INT32_MAX, 5, 5}, {-5, -5, -5}}},  // clamped
  };
  for (const Case& c : cases) {
    World w;
    select(w, c.before.p1, c.before.p2);
    auto r = w.bw.cuboid_volumetric_expand("sam", c.amount);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(w.bw.pos1["sam"], c.after.p1) << c.amount;
    EXPECT_EQ(w.bw.pos2["sam"], c.after.p2) << c.amount;
  }
  World w;
  // One position alone is not a selection. The error text is compared exactly, and it has a
  // capital here where the linear functions below have none.
  w.bw.pos1["sam"] = {0, 0, 0};
  auto r = w.bw.cuboid_volumetric_expand("sam", 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Undefined cuboid");
}

TEST(Cuboid, LinearExpandMovesTheSideItFaces) {
  World w;
  select(w, {5, 5, 5}, {5, 5, 5});
  // Outward on both horizontal axes, as "//outset h 3" does.
  for (auto [axis, dir] : {std::pair{"x", 1}, {"x", -1}, {"z", 1}, {"z", -1}})
    EXPECT_TRUE(w.bw.cuboid_linear_expand("sam", axis, dir, 3).ok);
  // With equal corners position 2 is taken as the upper side, the opposite of the volumetric
  // expansion.
  EXPECT_EQ(w.bw.pos2["sam"], (Pos{8, 5, 8}));
  EXPECT_EQ(w.bw.pos1["sam"], (Pos{2, 5, 2}));

  // "-y 4 2": the lower side down by 4, the upper side up by 2.
  select(w, {0, 10, 0}, {3, 0, 3});
  // The side is chosen by its value, not by its number: position 2 holds the lower y, so it goes
  // from 0 to -4, and position 1 goes from 10 to 12.
  w.bw.cuboid_linear_expand("sam", "y", -1, 4);
  w.bw.cuboid_linear_expand("sam", "y", 1, 2);
  EXPECT_EQ(w.bw.pos1["sam"], (Pos{0, 12, 0}));
  EXPECT_EQ(w.bw.pos2["sam"], (Pos{3, -4, 3}));

  struct Bad {
    const char* axis;
    int dir;
    bool selected;
    const char* error;
  };
  for (Bad b : {Bad{"x", 1, false, "undefined cuboid"}, Bad{"x", 0, true, "invalid marker"},
                Bad{"w", 1, true, "invalid axis"}}) {
    World v;
    if (b.selected) select(v, {0, 0, 0}, {1, 1, 1});
    auto r = v.bw.cuboid_linear_expand("sam", b.axis, b.dir, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, b.error);
    // A refused call must leave both corners as they were.
    if (b.selected) {
      EXPECT_EQ(v.bw.pos1["sam"], (Pos{0, 0, 0}));
      EXPECT_EQ(v.bw.pos2["sam"], (Pos{1, 1, 1}));
    }
  }
}

TEST(Cuboid, ShiftAndMarkerMove) {
  World w;
  select(w, {0, 0, 0}, {9, 2, 9});
  // Both corners move together, so the size stays: x from 0 to 9 becomes -5 to 4.
  EXPECT_TRUE(w.bw.cuboid_shift("sam", "x", -5).ok);
  EXPECT_EQ(w.bw.pos1["sam"], (Pos{-5, 0, 0}));
  EXPECT_EQ(w.bw.pos2["sam"], (Pos{4, 2, 9}));
  EXPECT_EQ(w.bw.cuboid_shift("sam", "v", 1).error, "invalid axis");
  EXPECT_EQ(w.bw.cuboid_shift("bob", "x", 1).error, "undefined cuboid");

  // Moves a single corner by a vector, {4, 2, 9} + {1, 2, 3}. Numbers other than 1 and 2 are
  // refused, as is a player without a selection.
  EXPECT_TRUE(w.bw.marker_move("sam", 2, {1, 2, 3}));
  EXPECT_EQ(w.bw.pos2["sam"], (Pos{5, 4, 12}));
  EXPECT_FALSE(w.bw.marker_move("sam", 3, {1, 1, 1}));
  EXPECT_FALSE(w.bw.marker_move("bob", 1, {1, 1, 1}));
}

TEST(Cuboid, ExpansionDirectionsAndClosestCorners) {
  // The signs point away from the other corner: on x 0 is below 2, giving -1, and on y 5 is above
  // 1, giving 1. On z both are 3, and the tie gives the first corner the plus.
  auto d = Blockwright::get_expansion_directions(Pos{0, 5, 3}, Pos{2, 1, 3});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->first, (Pos{-1, 1, 1}));
  EXPECT_EQ(d->second, (Pos{1, -1, -1}));
  EXPECT_FALSE(Blockwright::get_expansion_directions(std::nullopt, Pos{0, 0, 0}));

  World w;
  auto sam = w.s.join("sam");
  select(w, {0, 0, 0}, {10, 0, 0});
  // Distances 2 and 8 favour position 1; from x = 5 both are 5.
  sam.set_pos({2, 0, 0});
  EXPECT_EQ(w.bw.marker_get_closest_to_player("sam"), 1);
  sam.set_pos({5, 0, 0});
  EXPECT_EQ(w.bw.marker_get_closest_to_player("sam"), 2) << "a tie goes to position 2";
  // On x a direction of 1 picks the corner with the greater value and -1 the one with the smaller.
  // On y both corners are 0, and this tie goes to position 2 too.
  EXPECT_EQ(w.bw.marker_get_closest_to_axis("sam", "x", 1), 2);
  EXPECT_EQ(w.bw.marker_get_closest_to_axis("sam", "x", -1), 1);
  EXPECT_EQ(w.bw.marker_get_closest_to_axis("sam", "y", 1), 2);
  EXPECT_FALSE(w.bw.marker_get_closest_to_axis("sam", "x", 2));
  EXPECT_FALSE(w.bw.marker_get_closest_to_axis("sam", "q", 1));
}

TEST(Cuboid, RelativeDirections) {
  struct Case {
    double yaw, pitch;
    const char* word;
    std::optional<AxisSign> expected;
  };
  // Left, right, front and back follow the yaw, while up and down stay on the y axis even when the
  // player looks down. Front has no answer then. The last row looks level, so its empty result is
  // due to the unknown word.
  const Case cases[] = {
      {180, 0, "left", AxisSign{"x", 1}},  // looking along -z
      {180, 0, "right", AxisSign{"x", -1}},
      {180, 0, "front", AxisSign{"z", -1}},
      {180, 0, "back", AxisSign{"z", 1}},
      {270, 0, "left", AxisSign{"z", 1}},  // looking along +x
      {270, 0, "front", AxisSign{"x", 1}},
      {270, 0, "right", AxisSign{"z", -1}},
      {0, 89, "front", std::nullopt},      // looking down
      {0, 89, "up", AxisSign{"y", 1}},
      {0, 89, "down", AxisSign{"y", -1}},
      {0, 0, "lazy", std::nullopt},
  };
  World w;
  auto sam = w.s.join("sam");
  for (const Case& c : cases) {
    sam.look(c.yaw, c.pitch);
    EXPECT_EQ(w.bw.translate_direction("sam", c.word), c.expected) << c.yaw << " " << c.word;
  }
}

}  // namespace
