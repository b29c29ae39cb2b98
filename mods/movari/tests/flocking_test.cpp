// Flocking: cached flock lists, the flock direction, the shared member lists and the older
// flock heading.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;

bool holds(const std::vector<ObjectRef>& list, const ObjectRef& o) {
  return std::find(list.begin(), list.end(), o) != list.end();
}

struct Flock {
  Flock() : s(with_mob(basic_def())) {
    watcher(s, {0, 1, -30});
    stone_floor(s, 10);
  }
  ObjectRef add(Vec3 pos) { return spawn(s, pos); }
  movari::Movari& mv() { return movari_of(s); }
  TestServer s;
};

TEST(Flocking, CachedListsHoldTheOthers) {
  Flock f;
  ObjectRef a = f.add({0, 0.5, 0}), b = f.add({2, 0.5, 0}), c = f.add({0, 0.5, 2});
  for (const ObjectRef& self : {a, b, c}) {
    const auto list = f.mv().get_boid_cached(mob(self));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_FALSE(holds(*list, self));
  }
  const auto dir = f.mv().get_boid_dir(mob(a));
  ASSERT_TRUE(dir);
  EXPECT_NEAR(dir->first.length(), 1, 1e-9);

  // A latecomer joins lists that are not full; a removed member leaves them.
  ObjectRef d = f.add({2, 0.5, 2});
  EXPECT_TRUE(holds(*f.mv().get_boid_cached(mob(a)), d));
  b.remove();
  const auto after = f.mv().get_boid_cached(mob(a));
  EXPECT_FALSE(holds(*after, b));
  EXPECT_TRUE(holds(*after, c));
}

TEST(Flocking, LoneMobHasNoDirection) {
  Flock f;
  ObjectRef a = f.add({0, 0.5, 0});
  f.add({9, 0.5, 0});  // beyond half the tracking range
  EXPECT_FALSE(f.mv().get_boid_dir(mob(a)));
}

TEST(Flocking, DirectionHeadsForTheFlock) {
  Flock f;
  ObjectRef a = f.add({0, 0.5, 0});
  ObjectRef b = f.add({4, 0.5, 0}), c = f.add({4, 0.5, 1});
  // Mates facing east (yaw −π/2) at a distance: steer toward them, aligned with them.
  b.set_yaw(-M_PI / 2);
  c.set_yaw(-M_PI / 2);
  const auto dir = f.mv().get_boid_dir(mob(a));
  ASSERT_TRUE(dir);
  EXPECT_GT(dir->first.x, 0.9);
  // Right beside a mate (within a tenth of the radius) the mob turns away from it.
  ObjectRef near = f.add({0, 0.5, 0.3});
  near.set_yaw(0);
  mob(near)._movement_data.boids.reset();
  Mob& n = mob(near);
  const auto away = f.mv().get_boid_dir(n);
  ASSERT_TRUE(away);
  EXPECT_GT(away->first.z, 0);  // the nearest mate lies to the south
}

TEST(Flocking, SharedMembersReachMaxBoidsPlusOne) {
  Flock f;
  std::vector<ObjectRef> all;
  for (int i = 0; i < 12; ++i) all.push_back(f.add({double(i % 4), 0.5, double(i / 4)}));
  const std::vector<ObjectRef> members = f.mv().get_boid_members({1, 0.5, 1}, 6, "test:mob");
  EXPECT_EQ(members.size(), 8u);
  for (const ObjectRef& m : members) {
    ASSERT_TRUE(mob(m)._movement_data.boids);
    EXPECT_EQ(*mob(m)._movement_data.boids, members);
  }
}

TEST(Flocking, OlderHeadingNeedsThreeMovingMates) {
  Flock f;
  ObjectRef a = f.add({0, 0.5, 0});
  std::vector<ObjectRef> members{a};
  for (int i = 1; i <= 3; ++i) members.push_back(f.add({double(i), 0.5, 2}));
  for (size_t i = 1; i < members.size(); ++i) {
    members[i].set_velocity({0, 0, 1});
    members[i].set_yaw(0);
  }
  const auto heading = f.mv().get_boid_angle(mob(a), &members);
  ASSERT_TRUE(heading);
  EXPECT_NEAR(std::sin(heading->first), 0, 0.5);  // roughly north, as the mates head
  members[3].set_velocity({0, 0, 0});
  EXPECT_FALSE(f.mv().get_boid_angle(mob(a), &members));
}

}  // namespace
