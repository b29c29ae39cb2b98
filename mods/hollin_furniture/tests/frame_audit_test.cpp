// Landing on the soft seats: they throw a falling player back and soften the fall.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;

struct Landing {
  double down = 0;  // the fastest fall before the first landing
  double up = 0;    // the fastest rise right after it
  int hp_lost = 0;
};

// Drops a player from high up onto `ground` (at the origin, on the stone floor) and watches
// the first landing.
Landing drop_onto(const std::string& ground) {
  Room room;
  if (!ground.empty()) room.s.set_node({0, 0, 0}, ground);
  TestPlayer sam = room.stand("sam", {0, 14, 0});
  const int hp = sam.ref().get_hp();
  Landing l;
  bool landed = false;
  for (int i = 0; i < 250; ++i) {
    room.s.step(0.02);
    const double vy = sam.ref().get_velocity().y;
    if (!landed) {
      if (vy < 0) l.down = std::max(l.down, -vy);
      else if (l.down > 0) landed = true;
    }
    if (landed) {
      if (vy < 0) break;  // falling again
      l.up = std::max(l.up, vy);
    }
  }
  l.hp_lost = hp - sam.ref().get_hp();
  return l;
}

TEST(SoftSeats, LandingBouncesBackAndSoftensTheFall) {
  const Landing stone = drop_onto("");
  ASSERT_GT(stone.hp_lost, 0) << "the drop is high enough to hurt on stone";
  EXPECT_EQ(stone.up, 0) << "stone throws nobody back";
  for (const std::string& seat : {hf("sofa_red"), hf("sofa_l_blue"), hf("chair2_white")}) {
    SCOPED_TRACE(seat);
    const Landing l = drop_onto(seat);
    ASSERT_GT(l.down, 0);
    // Thrown back with 80 percent of the landing speed (the last step before the landing
    // may fall a little short of the speed at the moment of impact).
    EXPECT_NEAR(l.up / l.down, 0.8, 0.05);
    EXPECT_LT(l.hp_lost, stone.hp_lost);
  }
}

}  // namespace
