#include "engine/server/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <tuple>

#include "engine/world/node_boxes.h"

namespace engine {
namespace {

constexpr Pos kAxes[6] = {{0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}};

Pos cross(Pos a, Pos b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

TEST(Facedir, HorizontalRule) {
  struct Case {
    Vec3 dir;
    int facedir;
  } cases[] = {
      {{0, 0, 1}, 0},   {{1, 0, 0}, 1},  {{0, 0, -1}, 2},      {{-1, 0, 0}, 3},
      {{2, 0, 1}, 1},   {{-2, 5, 1}, 3}, {{1, 0, 1}, 0},        // equal |x| and |z|: z decides
      {{-1, 0, -1}, 2}, {{0, 0, 0}, 0},  {{0.1, -9, -0.2}, 2},  // y ignored without is6d
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dir_to_facedir(c.dir), c.facedir) << c.dir.x << "," << c.dir.y << "," << c.dir.z;
    EXPECT_EQ(dir_to_fourdir(c.dir), c.facedir);
  }
}

TEST(Facedir, EveryFacingIsADistinctFrame) {
  // Back and top of each facing are perpendicular unit axes, and no two facings share both:
  // the 24 facings are exactly the 24 orientations of a cube.
  std::set<std::tuple<int, int, int, int, int, int>> frames;
  for (int f = 0; f < 24; ++f) {
    Pos back = facedir_to_dir(f), top = facedir_to_top(f);
    EXPECT_EQ(back.x * top.x + back.y * top.y + back.z * top.z, 0) << f;
    EXPECT_EQ(top, kAxes[f / 4]) << f;
    frames.insert({back.x, back.y, back.z, top.x, top.y, top.z});
  }
  EXPECT_EQ(frames.size(), 24u);
}

TEST(Facedir, TurningAboutOneAxisIsTheSameWayRound) {
  // Within each axis group the next rotation turns the back a quarter the same way about the
  // top (top x back keeps pointing at the next back), so the screwdriver's face turn is
  // consistent on every axis.
  for (int axis = 0; axis < 6; ++axis) {
    for (int r = 0; r < 4; ++r) {
      int f = axis * 4 + r, next = axis * 4 + (r + 1) % 4;
      Pos turned = cross(facedir_to_top(f), facedir_to_dir(f));
      EXPECT_EQ(turned, facedir_to_dir(next)) << "facedir " << f;
    }
  }
}

TEST(Facedir, RoundTrips) {
  for (int f = 0; f < 4; ++f) EXPECT_EQ(dir_to_facedir(Vec3(facedir_to_dir(f))), f);
  // Six-sided: the back follows the dominant axis.
  for (Pos axis : kAxes) EXPECT_EQ(facedir_to_dir(dir_to_facedir(Vec3(axis), true)), axis);
  // Colour bits above the facing are ignored; the unused 24..31 count as facing 0.
  EXPECT_EQ(facedir_to_dir(32 + 1), facedir_to_dir(1));
  EXPECT_EQ(facedir_to_dir(160 + 7), facedir_to_dir(7));
  EXPECT_EQ(facedir_to_dir(24), facedir_to_dir(0));
  EXPECT_EQ(facedir_to_top(31), facedir_to_top(0));
  for (int f = 0; f < 4; ++f) EXPECT_EQ(dir_to_fourdir(Vec3(fourdir_to_dir(f))), f);
}

TEST(Facedir, AgreesWithTheNodeBoxRotation) {
  // The map turns node boxes with its own helpers; both must mean the same facings.
  for (int f = 0; f < 24; ++f) EXPECT_EQ(facedir_to_dir(f), facedir_to_dir(uint8_t(f))) << f;
  for (int w = 0; w < 8; ++w) EXPECT_EQ(wallmounted_to_dir(w), wallmounted_to_dir(uint8_t(w))) << w;
  // The tops come from a table of their own here: they must follow the box rotation too.
  for (int f = 0; f < 24; ++f) {
    Vec3 top = rotate_by_facedir({0, 1, 0}, uint8_t(f));
    EXPECT_EQ(Pos(int(std::lround(top.x)), int(std::lround(top.y)), int(std::lround(top.z))),
              facedir_to_top(f))
        << f;
  }
}

TEST(Facedir, SixSidedTopFollowsTheHorizontalLook) {
  struct Case {
    Vec3 dir;
    Pos back, top;
  } cases[] = {
      {{0, -2, 1}, {0, -1, 0}, {0, 0, 1}},  // looking down northwards: top away
      {{0, -2, -1}, {0, -1, 0}, {0, 0, -1}},
      {{1, -2, 0}, {0, -1, 0}, {1, 0, 0}},
      {{-1, -2, 0}, {0, -1, 0}, {-1, 0, 0}},
      {{0, 2, 1}, {0, 1, 0}, {0, 0, -1}},  // looking up: top towards the viewer
      {{0, 2, -1}, {0, 1, 0}, {0, 0, 1}},
      {{1, 2, 0}, {0, 1, 0}, {-1, 0, 0}},
      {{-1, 2, 0}, {0, 1, 0}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    int f = dir_to_facedir(c.dir, true);
    EXPECT_EQ(facedir_to_dir(f), c.back) << f;
    EXPECT_EQ(facedir_to_top(f), c.top) << f;
  }
}

TEST(Facedir, UpsideDownKeepsTheHorizontalDirection) {
  // Upside down: add 20, then exchange 21 and 23; the back keeps pointing the same way.
  for (int f = 0; f < 4; ++f) {
    int upside = f + 20;
    if (upside == 21)
      upside = 23;
    else if (upside == 23)
      upside = 21;
    EXPECT_EQ(facedir_to_dir(upside), facedir_to_dir(f)) << f;
    EXPECT_EQ(ceiling_facedir(f), upside);
  }
}

TEST(Facedir, WallAndCeilingPlacements) {
  for (int f = 0; f < 4; ++f) {
    Pos look = fourdir_to_dir(f);
    // Lying on its side: the axis along the look, the top towards the placer.
    EXPECT_EQ(facedir_to_top(wall_facedir(f)), -look) << f;
    EXPECT_EQ(facedir_to_top(ceiling_facedir(f)), (Pos{0, -1, 0})) << f;
  }
}

TEST(Wallmounted, DirectionsAndRoundTrip) {
  struct Case {
    Vec3 dir;
    int value;
  } cases[] = {
      {{0, 1, 0}, 0},        {{0, -1, 0}, 1}, {{1, 0, 0}, 2}, {{-1, 0, 0}, 3},
      {{0, 0, 1}, 4},        {{0, 0, -1}, 5}, {{1, 1, 0}, 2},  // y wins only when it exceeds both
      {{0.2, -0.9, 0.5}, 1}, {{1, 0, 1}, 4},  {{0, 0, 0}, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(dir_to_wallmounted(c.dir), c.value);
  for (int w = 0; w < 6; ++w) EXPECT_EQ(dir_to_wallmounted(Vec3(wallmounted_to_dir(w))), w);
  EXPECT_EQ(wallmounted_to_dir(6), (Pos{0, 1, 0}));
  EXPECT_EQ(wallmounted_to_dir(7), (Pos{0, -1, 0}));
  EXPECT_EQ(wallmounted_to_dir(8 + 3), wallmounted_to_dir(3));  // colour bits ignored
}

TEST(Yaw, FacesMinusSinCos) {
  const double pi = std::numbers::pi;
  struct Case {
    double yaw;
    Vec3 dir;
  } cases[] = {{0, {0, 0, 1}}, {pi / 2, {-1, 0, 0}}, {pi, {0, 0, -1}}, {-pi / 2, {1, 0, 0}}};
  for (const auto& c : cases) {
    Vec3 d = yaw_to_dir(c.yaw);
    EXPECT_NEAR(d.x, c.dir.x, 1e-12);
    EXPECT_NEAR(d.z, c.dir.z, 1e-12);
    EXPECT_NEAR(std::remainder(dir_to_yaw(c.dir) - c.yaw, 2 * pi), 0, 1e-12);
  }
  // Length and height do not matter; straight up has no yaw.
  EXPECT_NEAR(dir_to_yaw({-3, 7, 0}), pi / 2, 1e-12);
  EXPECT_EQ(dir_to_yaw({0, 1, 0}), 0);
}

TEST(FacePos, WhereTheSightMeetsTheFace) {
  struct Case {
    const char* what;
    Vec3 eye, look;
    PointedThing pointed;
    Vec3 expected;
  } cases[] = {
      {"side face, sight going down",
       {0, 1.5, -3},
       Vec3{0, -0.5, 2.5}.normalize(),
       PointedThing::node({0, 0, 0}, {0, 0, -1}),
       {0, 1.0, -0.5}},
      {"side face hit off centre",
       {-2, 0.25, 0},
       {1, 0, 0.25},
       PointedThing::node({0, 0, 0}, {-1, 0, 0}),
       {-0.5, 0.25, 0.375}},
      {"top face",
       {0.3, 3, 0},
       {0, -1, 0},
       PointedThing::node({0, 0, 0}, {0, 1, 0}),
       {0.3, 0.5, 0}},
      {"underside",
       {2, -3, 5},
       Vec3{-0.5, 1, 0},
       PointedThing::node({2, 0, 5}, {2, -1, 5}),
       {0.75, -0.5, 5}},
      {"sight along the face: its centre",
       {0, 3, -3},
       {1, 0, 0},
       PointedThing::node({0, 0, 0}, {0, 0, -1}),
       {0, 0, -0.5}},
      {"inside the node",
       {0, 0, 0},
       {1, 0, 0},
       PointedThing::node({4, 5, 6}, {4, 5, 6}),
       {4, 5, 6}},
  };
  for (const auto& c : cases) {
    Vec3 p = pointed_thing_to_face_pos(c.eye, c.look, c.pointed);
    EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.what;
    EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.what;
    EXPECT_NEAR(p.z, c.expected.z, 1e-9) << c.what;
  }
}

}  // namespace
}  // namespace engine
