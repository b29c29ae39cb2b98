// Node arithmetic is defined for every input: sums wrap around at the ends of the 32-bit
// range (a position far outside any map stays far outside it), scaling saturates (a block
// position far out never gives an origin inside the map).
#include "engine/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;

TEST(PosArithmetic, SumsWrapAndScalingSaturatesAtTheEndsOfTheRange) {
  struct Case {
    const char* what;
    Pos got, want;
  } cases[] = {
      {"a face below the lowest y", Pos{-31000, kMin, -1} + Pos{0, -1, 0}, {-31000, kMax, -1}},
      {"a face beyond the highest x", Pos{kMax, 0, 0} + Pos{1, 0, 0}, {kMin, 0, 0}},
      {"difference across the range", Pos{kMax, kMin, 0} - Pos{kMin, kMax, 0}, {-1, 1, 0}},
      {"negated lowest", -Pos{kMin, kMax, 0}, {kMin, -kMax, 0}},
      {"a block origin far out", Pos{kMax / 8, kMin / 8, -3} * kBlockSize, {kMax, kMin, -48}},
      {"a block origin at 2^28 blocks", Pos{1 << 28, -(1 << 28), 0} * kBlockSize, {kMax, kMin, 0}},
      {"inside the range unchanged", Pos{31007, -31007, 7} + Pos{0, 0, -1}, {31007, -31007, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  Pos p{kMax, kMin, 0};
  p += Pos{1, -1, 1};
  EXPECT_EQ(p, (Pos{kMin, kMax, 1}));
  p -= Pos{1, -1, 0};
  EXPECT_EQ(p, (Pos{kMax, kMin, 1}));
  // The block of the lowest position, and that block's origin, stay defined.
  EXPECT_EQ(block_of(Pos{kMin, kMin, kMin}), (Pos{kMin / 16, kMin / 16, kMin / 16}));
  EXPECT_EQ(block_origin(block_of(Pos{kMin, 0, kMax})), (Pos{kMin, 0, kMax - 15}));
}

TEST(PosArithmetic, RealPositionsBecomeNodesForEveryInput) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Vec3 v;
    Pos want;
  } cases[] = {
      {"ordinary, with halves", {1.5, -0.5, -0.51}, {2, 0, -1}},
      {"beyond the range", {1e300, -1e300, 3e9}, {kMax, kMin, kMax}},
      {"infinities", {inf, -inf, 0}, {kMax, kMin, 0}},
      {"no number is nowhere in any map", {nan, 0, nan}, {kMin, 0, kMin}},
      {"the ends themselves", {2147483647.0, -2147483648.0, 0}, {kMax, kMin, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(to_node_pos(c.v), c.want) << c.what;
}

TEST(BoxSize, VolumeAndExtentOfBoxesSpanningTheRange) {
  const Box all({kMin, kMin, kMin}, {kMax, kMax, kMax});
  EXPECT_EQ(all.volume(), INT64_MAX);
  EXPECT_EQ(Box({kMin, 0, -5}, {-1, 9, 5}).extent(), (Pos{kMin, 10, 11}));  // 2^31 wraps
  const Box slab({kMin, 0, 0}, {kMax, 0, 1});
  EXPECT_EQ(slab.volume(), int64_t(1) << 33);
  const Box wide({kMin, kMin, 0}, {kMax, kMax, 0});
  EXPECT_EQ(wide.volume(), INT64_MAX);  // 2^64 positions
  EXPECT_EQ(Box({-2, 0, 0}, {2, 1, 2}).volume(), 30);
  EXPECT_EQ(Box({1, 0, 0}, {0, 0, 0}).volume(), 0);
}

}  // namespace
}  // namespace engine
