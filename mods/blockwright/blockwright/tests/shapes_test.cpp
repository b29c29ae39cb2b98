// Shapes: the counts they answer match the nodes they place, for small sizes solid and
// hollow, and they touch nothing else.

#include <functional>

#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;
using blockwright::Blockwright;

// Each shape is built at this position in a world of its own or clear of the others, so that every
// node found near it can be charged to the shape.
const Pos C{0, 20, 0};  // the shapes' position
// A search box of 25 nodes a side. The longest shape below, the cone of length 10, ends at C.y +
// 9, so a margin stays in which stray nodes would show up.
const Pos FAR_LO = C - Pos{12, 12, 12}, FAR_HI = C + Pos{12, 12, 12};

TEST(Shapes, CountsForSmallSizes) {
  struct Case {
    const char* what;
    std::function<int64_t(Blockwright&, bool)> build;
    // A negative count means that the variant is not checked, as for the hollow cone.
    int64_t solid, hollow;
  };
  const char* N = "test:stone";
  // The round counts equal the offsets with a squared length of at most r * (r + 1): for radius 2
  // that is 6, giving 81 nodes in a sphere and 21 in a disc, so a cylinder of length 3 has 63.
  // Hollow ones lack the offsets below r * (r - 1): for radius 2 the centre and its 6 neighbours,
  // 81 - 7 = 74. The pyramid of height 3 is 25 + 9 + 1 = 35. The cone adds discs of radius 1 to 5:
  // 9 + 21 + 37 + 69 + 97 = 233.
  const Case cases[] = {
      {"sphere 0", [&](Blockwright& b, bool h) { return b.sphere(C, 0, N, h); }, 1, 1},
      {"sphere 1", [&](Blockwright& b, bool h) { return b.sphere(C, 1, N, h); }, 19, 19},
      {"sphere 2", [&](Blockwright& b, bool h) { return b.sphere(C, 2, N, h); }, 81, 74},
      {"sphere 3", [&](Blockwright& b, bool h) { return b.sphere(C, 3, N, h); }, 179, 122},
      {"sphere -1", [&](Blockwright& b, bool h) { return b.sphere(C, -1, N, h); }, 0, 0},
      {"dome 2", [&](Blockwright& b, bool h) { return b.dome(C, 2, N, h); }, 51, 45},
      {"dome -2", [&](Blockwright& b, bool h) { return b.dome(C, -2, N, h); }, 51, 45},
      {"cube 3", [&](Blockwright& b, bool h) { return b.cube(C, 3, 3, 3, N, h); }, 27, 26},
      {"cube 2", [&](Blockwright& b, bool h) { return b.cube(C, 2, 2, 2, N, h); }, 8, 8},
      {"cube 4x1x4", [&](Blockwright& b, bool h) { return b.cube(C, 4, 1, 4, N, h); }, 16, 16},
      {"cube 0", [&](Blockwright& b, bool h) { return b.cube(C, 0, 3, 3, N, h); }, 0, 0},
      {"pyramid 3", [&](Blockwright& b, bool h) { return b.pyramid(C, "y", 3, N, h); }, 35, 34},
      {"pyramid -3", [&](Blockwright& b, bool h) { return b.pyramid(C, "x", -3, N, h); }, 35, 34},
      {"pyramid 1", [&](Blockwright& b, bool h) { return b.pyramid(C, "z", 1, N, h); }, 1, 1},
      {"pyramid -1", [&](Blockwright& b, bool h) { return b.pyramid(C, "y", -1, N, h); }, 1, 1},
      {"pyramid 0", [&](Blockwright& b, bool h) { return b.pyramid(C, "y", 0, N, h); }, 0, 0},
      {"cylinder 1 r1", [&](Blockwright& b, bool h) { return b.cylinder(C, "x", 1, 1, N, h); }, 9, 9},
      {"cylinder 3 r2", [&](Blockwright& b, bool h) { return b.cylinder(C, "y", 3, 2, N, h); }, 63, 48},
      {"cylinder 0", [&](Blockwright& b, bool h) { return b.cylinder(C, "y", 0, 2, N, h); }, 0, 0},
      {"cone 5", [&](Blockwright& b, bool h) { return b.cylinder(C, "z", 5, 0, 5, N, h); }, 233, -1},
  };
  for (const Case& c : cases) {
    for (bool hollow : {false, true}) {
      int64_t expected = hollow ? c.hollow : c.solid;
      if (expected < 0) continue;
      // A new world for each variant, since nodes left by the solid shape would be counted with
      // the hollow one.
      World w;
      EXPECT_EQ(c.build(w.bw, hollow), expected) << c.what << (hollow ? " hollow" : "");
      // The answer alone could be right while nodes were missing or written twice to one place, so
      // the map is counted too.
      EXPECT_EQ(int64_t(w.nodes_in(FAR_LO, FAR_HI).size()), expected)
          << c.what << (hollow ? " hollow" : "") << ": nodes placed";
    }
  }
}

// The extent of the placed nodes along each axis.
std::pair<Pos, Pos> extent(World& w) {
  auto nodes = w.nodes_in(FAR_LO, FAR_HI);
  // The bounds start reversed so that the first node replaces both. With no nodes they stay
  // reversed and fail the comparison with the expected corners.
  Pos lo{INT32_MAX, INT32_MAX, INT32_MAX}, hi{INT32_MIN, INT32_MIN, INT32_MIN};
  for (auto& [p, n] : nodes) {
    lo = {std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2])};
    hi = {std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2])};
  }
  return {lo, hi};
}

TEST(Shapes, WhereTheyStand) {
  struct Case {
    const char* what;
    std::function<void(Blockwright&)> build;
    // An even width reaches one node further to the low side: width 4 covers -2..1, width 3 covers
    // -1..1. A negative length leaves out the position itself, so -5 covers -5..-1.
    Pos lo, hi;  // relative to C
  };
  const char* N = "test:stone";
  const Case cases[] = {
      {"cube of width 4", [&](Blockwright& b) { b.cube(C, 4, 2, 3, N); }, {-2, 0, -1}, {1, 1, 1}},
      {"dome", [&](Blockwright& b) { b.dome(C, 2, N); }, {-2, 0, -2}, {2, 2, 2}},
      {"bowl", [&](Blockwright& b) { b.dome(C, -2, N); }, {-2, -2, -2}, {2, 0, 2}},
      {"pyramid down", [&](Blockwright& b) { b.pyramid(C, "y", -3, N); }, {-2, -2, -2}, {2, 0, 2}},
      {"cylinder along -x", [&](Blockwright& b) { b.cylinder(C, "x", -5, 1, N); }, {-5, -1, -1}, {-1, 1, 1}},
      {"spiral", [&](Blockwright& b) { b.spiral(C, 10, 2, 0, N); }, {-5, 0, -5}, {5, 1, 5}},
  };
  for (const Case& c : cases) {
    World w;
    c.build(w.bw);
    auto [lo, hi] = extent(w);
    EXPECT_EQ(lo, C + c.lo) << c.what;
    EXPECT_EQ(hi, C + c.hi) << c.what;
  }
}

TEST(Shapes, HollowShapesKeepWhatIsInside) {
  World w;
  // The cube stands on C and is centred in x and z, so its only inner node is one above C.
  w.put(C + Pos{0, 1, 0}, "test:dirt");
  w.put(C + Pos{5, 0, 0}, "test:glass");  // beside the shape, in the same map block
  EXPECT_EQ(w.bw.cube(C, 3, 3, 3, "test:stone", true), 26);
  EXPECT_EQ(w.name(C + Pos{0, 1, 0}), "test:dirt");
  EXPECT_EQ(w.name(C + Pos{5, 0, 0}), "test:glass");
  // The pyramid starts at C.y + 5, clear of the cube, which ends at C.y + 2.
  EXPECT_EQ(w.bw.pyramid(C + Pos{0, 5, 0}, "y", 3, "test:stone", true), 34);
  EXPECT_EQ(w.name(C + Pos{0, 5, 0}), "air") << "only the base's centre is left out";
}

TEST(Shapes, ConeLayerRadii) {
  struct Case {
    int length, r1, r2;
    std::vector<int> radii;  // layer by layer from the position outward
    int first;               // the first layer's offset from the position along the axis
  };
  const Case cases[] = {
      {5, 0, 5, {1, 2, 3, 4, 5}, 0},
      {10, 0, 5, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, 0},
      {5, 5, 0, {4, 3, 2, 1, 0}, 0},
      {-5, 0, 5, {4, 3, 2, 1, 0}, -5},  // from pos - 5 up to pos - 1
  };
  for (const Case& c : cases) {
    World w;
    w.bw.cylinder(C, "y", c.length, c.r1, c.r2, "test:stone");
    auto nodes = w.nodes_in(FAR_LO, FAR_HI);
    // Layers are read by rising y from the first offset. For length -5 the radius 4 therefore
    // belongs to C.y - 5 and the radius 0 to C.y - 1, next to the position.
    for (int i = 0; i < int(c.radii.size()); ++i) {
      int y = C.y + c.first + i;
      // Starting at -1 tells an empty layer from one of radius 0, whose single node gives a reach
      // of 0.
      int reach = -1;
      for (auto& [p, n] : nodes)
        if (p[1] == y) reach = std::max(reach, p[0] - C.x);
      EXPECT_EQ(reach, c.radii[i]) << "length " << c.length << " layer " << i;
    }
    // The searched box is one node high, at C.y, so it sees the position's own layer and no other.
    EXPECT_EQ(w.count(C - Pos{9, 0, 9}, C + Pos{9, 0, 9}, "test:stone") > 0, c.first == 0)
        << "the position's own layer is built only for positive lengths";
  }
}

TEST(Shapes, SpiralHook) {
  World w;
  EXPECT_EQ(w.bw.spiral(C, 3, 1, 2, "test:stone"), 10);
  std::map<std::vector<int>, std::pair<std::string, int>> expected;
  auto col = [&](int x, int z) { expected[{C.x + x, C.y, C.z + z}] = {"test:stone", 0}; };
  // The path is the centre, then three arms of 3 nodes, each turning at the end of the last: 1 + 3
  // * 3 = 10.
  col(0, 0);
  for (int i = 1; i <= 3; ++i) col(i, 0);
  for (int i = 1; i <= 3; ++i) col(3, i);
  for (int i = 1; i <= 3; ++i) col(3 - i, 3);
  // Comparing whole maps catches extra nodes as well as missing ones.
  EXPECT_EQ(w.looks_in(FAR_LO, FAR_HI), expected);

  World big;
  // Without a gap between the arms the spiral fills an 11 x 11 square, and two layers of it make 2
  // * 121 = 242.
  EXPECT_EQ(big.bw.spiral(C, 10, 2, 0, "test:stone"), 242);
  EXPECT_EQ(big.nodes_in(FAR_LO, FAR_HI).size(), 242u);
}

}  // namespace
