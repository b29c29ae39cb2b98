// Stretching, transposing, flipping, rotating and orienting, compared node by node.

#include <functional>

#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;
using blockwright::Error;
using blockwright::RegionResult;

using Layout = std::map<std::vector<int>, Node>;

// Fills the box lo..hi with "test:tag" nodes whose param2 numbers them 1, 2, ...; the
// first node also carries metadata.
Layout tagged_box(World& w, Pos lo, Pos hi) {
  // The numbers rise along x first, then y, then z, and must fit in param2: a box of more than 255
  // nodes would repeat them. The largest one here has 3 * 4 * 2 = 24.
  int k = 1;
  for (int z = lo.z; z <= hi.z; ++z)
    for (int y = lo.y; y <= hi.y; ++y)
      for (int x = lo.x; x <= hi.x; ++x) w.put({x, y, z}, "test:tag", uint8_t(k++));
  // Only the lowest corner is tagged, so one lookup shows where metadata went.
  w.map().get_meta(lo).set_string("infotext", "first");
  return w.nodes_in(lo, hi);
}

// Where each node of the layout should be after the operation.
Layout moved(const Layout& before, const std::function<Pos(Pos)>& to) {
  Layout out;
  for (auto& [p, n] : before) {
    Pos q = to({p[0], p[1], p[2]});
    // The mapping must send no two nodes to one position, or the later one would replace the
    // earlier and the expected layout would come out short.
    out[{q.x, q.y, q.z}] = n;
  }
  return out;
}

// The position whose node carries the metadata tag "first".
std::optional<Pos> first_tag(World& w, Pos lo, Pos hi) {
  // Where several nodes carry the tag, the one with the lowest z, then y, then x is found.
  for (int z = lo.z; z <= hi.z; ++z)
    for (int y = lo.y; y <= hi.y; ++y)
      for (int x = lo.x; x <= hi.x; ++x)
        if (w.tag({x, y, z}) == "first") return Pos{x, y, z};
  return std::nullopt;
}

TEST(Flip, ReversesRowsAroundTheirMiddle) {
  struct Case {
    Pos hi;
    const char* axis;
    // Each row counts its pairs plus a middle node if there is one: 2 for a row of 4, 3 for a row
    // of 5. The y case has 3 * 2 rows of 4 nodes, which makes 12.
    int64_t count;
  };
  const Case cases[] = {
      {{3, 0, 0}, "x", 2}, {{4, 0, 0}, "x", 3}, {{2, 3, 1}, "y", 2 * 3 * 2},
      {{1, 2, 4}, "z", 3 * 2 * 3},
  };
  for (const Case& c : cases) {
    World w;
    Pos lo{0, 0, 0};
    Layout before = tagged_box(w, lo, c.hi);
    // The upper corner is passed first, so the corners must be sorted by the call.
    EXPECT_EQ(w.bw.flip(c.hi, lo, c.axis), c.count) << c.axis;
    int ax = c.axis[0] - 'x';
    // With the lower corner at 0, a coordinate p on the axis becomes hi - p; the other two stay.
    auto mirror = [&](Pos p) {
      (ax == 0 ? p.x : ax == 1 ? p.y : p.z) = (ax == 0 ? c.hi.x : ax == 1 ? c.hi.y : c.hi.z) -
                                               (ax == 0 ? p.x : ax == 1 ? p.y : p.z);
      return p;
    };
    // The box is one node wider on every side, so a node written outside the region would fail the
    // test.
    EXPECT_EQ(w.nodes_in({-1, -1, -1}, c.hi + Pos{1, 1, 1}), moved(before, mirror)) << c.axis;
    EXPECT_EQ(first_tag(w, lo, c.hi), mirror(lo)) << "metadata travels with its node";
  }
}

TEST(Transpose, ExchangesTwoAxesWithoutLosingNodes) {
  World w;
  Pos lo{0, 0, 0};
  Layout before = tagged_box(w, lo, {3, 0, 1});  // 4 along x, 2 along z
  RegionResult r = w.bw.transpose({3, 0, 1}, lo, "x", "z");
  EXPECT_EQ(r.count, 8);
  EXPECT_EQ(r.pos1, lo);
  EXPECT_EQ(r.pos2, (Pos{1, 0, 3}));
  // The box covers both the old 4 x 1 x 2 footprint and the new 2 x 1 x 4 one, so a node left
  // behind at x = 2 or 3 is noticed.
  EXPECT_EQ(w.nodes_in({-1, -1, -1}, {4, 1, 4}),
            moved(before, [](Pos p) { return Pos{p.z, p.y, p.x}; }));
  // The lowest corner lies on the diagonal of the exchange, so its metadata must stay in place.
  EXPECT_EQ(first_tag(w, lo, {4, 1, 4}), lo);

  // The same axis twice exchanges nothing.
  Layout now = w.nodes_in({-1, -1, -1}, {4, 1, 4});
  // The region is now 2 x 1 x 4. All 8 nodes are still counted although none of them moves.
  r = w.bw.transpose({0, 0, 0}, {1, 0, 3}, "y", "y");
  EXPECT_EQ(r.count, 8);
  EXPECT_EQ(r.pos2, (Pos{1, 0, 3}));
  EXPECT_EQ(w.nodes_in({-1, -1, -1}, {4, 1, 4}), now);
}

TEST(Rotate, QuarterTurnsAroundEachAxis) {
  // A 3 x 2 x 2 box, turned; offsets (a, b) along the first and second other axis of the
  // turning axis go to (b, e1 - a) for 90, (e2 - b, a) for 270 and (e1 - a, e2 - b) for 180.
  struct Case {
    const char* axis;
    int angle;
  };
  const Case cases[] = {{"y", 90},  {"y", 180}, {"y", 270}, {"y", -90}, {"y", 450},
                        {"x", 90},  {"z", 90},  {"x", 270}, {"z", 180}};
  const Pos hi{2, 1, 1};
  for (const Case& c : cases) {
    World w;
    Pos lo{0, 0, 0};
    Layout before = tagged_box(w, lo, hi);
    int ax = c.axis[0] - 'x';
    // The two axes that turn, in x, y, z order: y and z around x, x and z around y, x and y around
    // z.
    int o1 = ax == 0 ? 1 : 0, o2 = ax == 2 ? 1 : 2;
    // Returns a reference so that a component can be assigned as well as read; this is why hi is
    // copied to a variable that is not const.
    auto comp = [](Pos& p, int i) -> int& { return i == 0 ? p.x : i == 1 ? p.y : p.z; };
    Pos h = hi;
    const int e1 = comp(h, o1), e2 = comp(h, o2);
    // In C++ the remainder keeps the sign of the dividend, so -90 % 360 is -90; adding 360 and
    // reducing again gives 270. 450 becomes 90.
    const int turn = ((c.angle % 360) + 360) % 360;
    auto to = [&](Pos p) {
      // Both offsets are read before q is changed. Around y by 90, where e1 is 2, the corner (0,
      // 0, 0) goes to (0, 0, 2).
      int a = comp(p, o1), b = comp(p, o2);
      Pos q = p;
      if (turn == 90) comp(q, o1) = b, comp(q, o2) = e1 - a;
      if (turn == 270) comp(q, o1) = e2 - b, comp(q, o2) = a;
      if (turn == 180) comp(q, o1) = e1 - a, comp(q, o2) = e2 - b;
      return q;
    };
    RegionResult r = w.bw.rotate(hi, lo, c.axis, c.angle);
    std::string what = std::string(c.axis) + " " + std::to_string(c.angle);
    EXPECT_EQ(w.nodes_in({-1, -1, -1}, {4, 4, 4}), moved(before, to)) << what;
    EXPECT_EQ(first_tag(w, lo, {4, 4, 4}), to(lo)) << what;
    EXPECT_EQ(r.pos1, lo) << what;
    if (turn == 180) {
      EXPECT_EQ(r.pos2, hi) << what;
      // A half turn answers the count of a flip along the second axis: rows times pairs, a middle
      // node included. With e2 = 1 that is 12 / 2 * 1 = 6.
      EXPECT_EQ(r.count, 12 / (comp(h, o2) + 1) * ((comp(h, o2) + 2) / 2)) << what;
    } else {
      // A quarter turn exchanges the two extents: around y the box 3 x 2 x 2 becomes 2 x 2 x 3,
      // still starting at the lower corner.
      Pos expect_hi = hi;
      comp(expect_hi, o1) = e2;
      comp(expect_hi, o2) = e1;
      EXPECT_EQ(r.pos2, expect_hi) << what;
      EXPECT_EQ(r.count, 12) << what;
    }
  }
}

TEST(Rotate, RefusesOtherAngles) {
  World w;
  // Multiples of a full turn are refused here, while orient accepts them and changes nothing.
  for (int angle : {0, 360, 45, -30}) {
    try {
      w.bw.rotate({0, 0, 0}, {1, 1, 1}, "y", angle);
      ADD_FAILURE() << angle;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Only 90 degree increments are supported!") << angle;
    }
  }
  EXPECT_THROW(w.bw.rotate({0, 0, 0}, {1, 1, 1}, "w", 90), Error);
}

TEST(Orient, TurnsFacingsAndMountingsKeepingColour) {
  struct Case {
    const char* node;
    uint8_t param2;
    int angle;
    uint8_t after;
    // A node counts when its param2 is handled as a facing or mounting, even if the value stays
    // the same: a wall node at 0 counts 1. Facing 24 is past the last valid facing and counts 0,
    // as does plain stone.
    int64_t count;
  };
  // For coloured nodes the part above the direction must survive: 3 * 32 + 4 = 100 turns to 109,
  // where only the facing goes from 4 to 13, and 5 * 8 + 3 = 43 turns to 44. The angles -90 and
  // 270 must agree.
  const Case cases[] = {
      {"test:facing", 0, 90, 1, 1},      {"test:facing", 5, 180, 11, 1},
      {"test:facing", 5, 270, 16, 1},    {"test:facing", 5, -90, 16, 1},
      {"test:facing", 21, 90, 20, 1},    {"test:facing", 24, 90, 24, 0},
      {"test:wall", 2, 90, 5, 1},        {"test:wall", 3, 270, 5, 1},
      {"test:wall", 0, 90, 0, 1},        {"test:wall", 7, 180, 0, 1},
      {"test:cfacing", 3 * 32 + 4, 90, 3 * 32 + 13, 1},
      {"test:cwall", 5 * 8 + 3, 90, 5 * 8 + 4, 1},
      {"test:stone", 7, 90, 7, 0},       {"test:facing", 3, 0, 3, 0},
      {"test:facing", 3, 360, 3, 0},
  };
  for (const Case& c : cases) {
    World w;
    w.put_tagged({0, 0, 0}, c.node, "kept", c.param2);
    EXPECT_EQ(w.bw.orient({0, 0, 0}, {0, 0, 0}, c.angle), c.count) << c.node << " " << c.angle;
    EXPECT_EQ(w.at({0, 0, 0}), Node(c.node, 0, c.after)) << c.node << " " << c.angle;
    EXPECT_EQ(w.tag({0, 0, 0}), "kept");
  }
  World w;
  EXPECT_THROW(w.bw.orient({0, 0, 0}, {1, 1, 1}, 45), Error);
}

TEST(Orient, RotatingMovesNodesButNotTheirFacing) {
  World w;
  w.put({0, 0, 0}, "test:facing", 0);
  w.put({1, 0, 0}, "test:wall", 2);
  // The row along x turns into a column along z: (0, 0, 0) moves to (0, 0, 1) and (1, 0, 0) to (0,
  // 0, 0).
  w.bw.rotate({0, 0, 0}, {1, 0, 0}, "y", 90);
  EXPECT_EQ(w.at({0, 0, 1}), Node("test:facing", 0, 0));
  EXPECT_EQ(w.at({0, 0, 0}), Node("test:wall", 0, 2));
  // Only this second call turns the nodes themselves: facing 0 to 1, mounting 2 to 5.
  EXPECT_EQ(w.bw.orient({0, 0, 0}, {0, 0, 1}, 90), 2);
  EXPECT_EQ(w.at({0, 0, 1}).param2, 1);
  EXPECT_EQ(w.at({0, 0, 0}).param2, 5);
}

TEST(Stretch, ScalesFromTheLowerCorner) {
  World w;
  w.put_tagged({0, 0, 0}, "test:chest", "box", 4);
  RegionResult r = w.bw.stretch({0, 0, 0}, {0, 0, 0}, 2, 3, 1);
  EXPECT_EQ(r.count, 6);
  EXPECT_EQ(r.pos1, (Pos{0, 0, 0}));
  EXPECT_EQ(r.pos2, (Pos{1, 2, 0}));
  for (int x = 0; x <= 1; ++x)
    for (int y = 0; y <= 2; ++y) {
      EXPECT_EQ(w.at({x, y, 0}), Node("test:chest", 0, 4)) << x << "," << y;
      EXPECT_EQ(w.tag({x, y, 0}), "box") << x << "," << y;
    }
  EXPECT_EQ(w.nodes_in({-1, -1, -1}, {3, 4, 2}).size(), 6u);
}

TEST(Stretch, EveryNodeBecomesItsBlock) {
  World w;
  // A corner away from the origin, with a negative z, shows that distances are scaled from the
  // corner and not from zero.
  Pos lo{4, 0, -2};
  Layout before = tagged_box(w, lo, lo + Pos{1, 1, 0});
  RegionResult r = w.bw.stretch(lo + Pos{1, 1, 0}, lo, 2, 3, 2);
  EXPECT_EQ(r.count, 4 * 12);
  EXPECT_EQ(r.pos2, (lo + Pos{3, 5, 1}));
  Layout expected;
  // An offset is multiplied by the factor and then filled up to the next block: the node at lo +
  // (1, 1, 0) covers lo + (2..3, 3..5, 0..1).
  for (auto& [p, n] : before)
    for (int dz = 0; dz < 2; ++dz)
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 2; ++dx)
          expected[{lo.x + (p[0] - lo.x) * 2 + dx, lo.y + (p[1] - lo.y) * 3 + dy,
                    lo.z + (p[2] - lo.z) * 2 + dz}] = n;
  EXPECT_EQ(w.nodes_in(lo - Pos{1, 1, 1}, lo + Pos{5, 7, 3}), expected);
  // This is the far corner of the first node's block; the next check looks at the first node of
  // the neighbouring block, which must have no tag.
  EXPECT_EQ(w.tag(lo + Pos{1, 2, 1}), "first") << "the first node's metadata fills its block";
  EXPECT_EQ(w.tag(lo + Pos{2, 0, 0}), "");

  // Factors of 1 leave the map as it is but still count the whole region, 4 * 6 * 2 = 48.
  RegionResult same = w.bw.stretch(lo, lo + Pos{3, 5, 1}, 1, 1, 1);
  EXPECT_EQ(same.count, 48);
  EXPECT_EQ(same.pos2, (lo + Pos{3, 5, 1}));
  EXPECT_EQ(w.nodes_in(lo - Pos{1, 1, 1}, lo + Pos{5, 7, 3}), expected);
  EXPECT_THROW(w.bw.stretch(lo, lo, 0, 1, 1), Error);
}

}  // namespace
