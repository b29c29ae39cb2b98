// Steering and movement: the collision probes, context steering, the basic actions and the
// framework's movement methods walking, climbing and finding their way on small terrains.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using movari::MobDef;

constexpr double PI = 3.14159265358979323846;

MobDef sized(double width, double height) {
  MobDef def = basic_def();
  def.hitbox = {width, height};
  return def;
}

TEST(Probes, CollisionAheadOnlyAboveStepHeight) {
  struct Case {
    double height;
    bool collides;
  };
  for (const Case c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.height);
    TestServer s(with_mob(sized(0.5, c.height)));
    watcher(s, {0, 1, -10});
    stone_floor(s, 4);
    fill(s, {-2, 1, 2}, {2, 3, 2}, "test:stone");
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    tick(s);
    const std::optional<engine::Vec3> hit = movari_of(s).get_collision(mob(ref));
    EXPECT_EQ(hit.has_value(), c.collides);
    if (hit) {
      EXPECT_NEAR(hit->z, 1.5, 1e-9);
      EXPECT_GT(hit->y - ref.get_pos().y, 1.1);
    }
  }
}

TEST(Probes, RangedProbeFindsTheWallAhead) {
  TestServer s(with_mob(sized(1, 2)));
  watcher(s, {0, 1, -10});
  stone_floor(s, 8);
  fill(s, {-3, 1, 5}, {3, 4, 5}, "test:stone");
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  tick(s);
  movari::Movari& mv = movari_of(s);
  const std::optional<engine::Vec3> hit =
      mv.get_collision_ranged(mob(ref), engine::Vec3{0, 0, 1}, 6);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->z, 5, 0.6);
  EXPECT_FALSE(mv.get_collision_ranged(mob(ref), engine::Vec3{0, 0, -1}, 6));
}

// Above the mob's own height a column is sampled only when a low obstacle stands lower in it:
// a wall whose foot the mob could step onto counts, an overhang above a free foot does not,
// and a single step is never an obstacle.
TEST(Probes, RangedProbeLooksAboveTheBodyOnlyOverALowObstacle) {
  struct Case {
    const char* name;
    int bottom, top;  // the blocking nodes at z = 3
    bool collides;
  };
  const Case cases[] = {
      {"a wall two high", 1, 2, true},
      {"an overhang above a free foot", 2, 2, false},
      {"a single step", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer s(with_mob(sized(0.5, 1)));
    watcher(s, {0, 1, -10});
    stone_floor(s, 8);
    fill(s, {-3, c.bottom, 3}, {3, c.top, 3}, "test:stone");
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    tick(s);
    const std::optional<engine::Vec3> hit =
        movari_of(s).get_collision_ranged(mob(ref), engine::Vec3{0, 0, 1}, 4);
    EXPECT_EQ(hit.has_value(), c.collides);
    if (hit) {
      EXPECT_GT(hit->y - ref.get_pos().y, 1);  // above the body, where the danger is measured
      EXPECT_NEAR(hit->z, 3, 0.5 + 1e-9);
    }
  }
}

TEST(ContextSteering, ProbesOnlyDirectionsOfInterest) {
  TestServer s(with_mob(basic_def()));
  watcher(s, {0, 1, -10});
  stone_floor(s, 6);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  tick(s);
  movari::Movari& mv = movari_of(s);
  Mob& m = mob(ref);
  const engine::Vec3 goal{10, 0.5, 0};
  std::optional<engine::Vec3> out = mv.get_context_steering(m, goal);
  ASSERT_TRUE(out);
  EXPECT_NEAR(out->x, 2, 1e-9);
  EXPECT_NEAR(out->z, 0, 1e-9);
  // Walls due north and south are never probed for an eastward goal.
  s.set_node({0, 1, 1}, engine::Node("test:stone"));
  s.set_node({0, 1, -1}, engine::Node("test:stone"));
  out = mv.get_context_steering(m, goal);
  EXPECT_NEAR(out->x, 2, 1e-9);
  EXPECT_NEAR(out->z, 0, 1e-9);
  // A wall east pushes the eastward score below what it would have been.
  s.set_node({1, 1, 0}, engine::Node("test:stone"));
  out = mv.get_context_steering(m, goal);
  EXPECT_LT(out->x, 1);
}

TEST(ContextSteering, RangeBelowTwoActsAsTwo) {
  TestServer s(with_mob(sized(1, 2)));
  watcher(s, {0, 1, -10});
  stone_floor(s, 8);
  fill(s, {3, 1, -3}, {3, 3, 3}, "test:stone");
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  tick(s);
  movari::Movari& mv = movari_of(s);
  const engine::Vec3 goal{8, 0.5, 0};
  const engine::Vec3 r1 = *mv.get_context_steering(mob(ref), goal, 1);
  const engine::Vec3 r2 = *mv.get_context_steering(mob(ref), goal, 2);
  const engine::Vec3 r8 = *mv.get_context_steering(mob(ref), goal, 8);
  EXPECT_EQ(r1, r2);
  EXPECT_NE(r2, r8);
}

// ---- Actions ----

struct CountingMethod {
  int made = 0, calls = 0;
};

TEST(Actions, MoveIdleAndFallover) {
  CountingMethod counting;
  WorldSetup setup;
  setup.load = [&counting](engine::Server&, movari::Movari& m) {
    m.register_mob("test:mob", basic_def());
    m.register_movement_method("test:count", [&counting](Mob&, engine::Vec3, double) {
      ++counting.made;
      return movari::MoveStepFn([&counting](Mob&, engine::Vec3, double) {
        ++counting.calls;
        return false;
      });
    });
  };
  TestServer s(options(setup));
  watcher(s, {0, 1, -10});
  stone_floor(s, 4);
  s.set_node({3, 1, 0}, engine::Node("test:lava"));
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  tick(s);
  Mob& m = mob(ref);
  movari::Movari& mv = movari_of(s);
  m.dtime = 0.09;

  // Timeout 0: done in the first step without moving.
  mv.action_move(m, {2, 1, 0}, 0, "test:count", 1);
  EXPECT_TRUE((*m.get_action())(m));
  EXPECT_EQ(counting.calls, 0);
  // An unsafe goal ends the move too.
  mv.action_move(m, {3, 1, 0}, 4, "test:count", 1);
  EXPECT_TRUE((*m.get_action())(m));
  EXPECT_EQ(counting.calls, 0);
  // Otherwise it runs the method until the timeout.
  mv.action_move(m, {2, 1, 0}, 0.2, "test:count", 1);
  EXPECT_FALSE((*m.get_action())(m));
  EXPECT_FALSE((*m.get_action())(m));
  EXPECT_TRUE((*m.get_action())(m));
  EXPECT_EQ(counting.calls, 2);
  EXPECT_EQ(counting.made, 1);

  // A goal within reach: the new step function halts and reports arrival at once.
  m.clear_action();
  mv.action_move(m, {0.3, 0.5, 0}, 4, "movari:obstacle_avoidance", 1);
  EXPECT_TRUE((*m.get_action())(m));
  EXPECT_FALSE(m._movement_data.func);

  // Idle 0: done after one step that halted.
  m._movement_data.func =
      std::make_shared<movari::MoveStepFn>([](Mob&, engine::Vec3, double) { return false; });
  m.set_gravity(0);
  mv.action_idle(m, 0);
  EXPECT_TRUE((*m.get_action())(m));
  EXPECT_FALSE(m._movement_data.func);
  EXPECT_DOUBLE_EQ(m._movement_data.gravity, -9.8);

  // Falling over: a long step turns a quarter and ends.
  mv.action_fallover(m);
  m.dtime = 0.6;
  EXPECT_TRUE((*m.get_action())(m));
  EXPECT_NEAR(std::fabs(ref.get_rotation().z), PI / 2, 1e-9);
  ref.set_rotation({0, 0, 0});
  mv.action_fallover(m);
  m.dtime = 0.2;
  EXPECT_FALSE((*m.get_action())(m));
  EXPECT_FALSE((*m.get_action())(m));
  EXPECT_TRUE((*m.get_action())(m));
}

// ---- Movement methods on terrain ----

struct Trip {
  const char* name;
  double width, height, stepheight;
  const char* method;
  engine::Vec3 goal;
  std::function<void(TestServer&)> terrain;
};

TEST(MovementMethods, ReachTheirGoals) {
  const Trip trips[] = {
      {"straight over flat ground",
       0.5,
       1,
       1.1,
       "movari:obstacle_avoidance",
       {6, 0.5, 4},
       [](TestServer&) {}},
      {"steering by context",
       0.5,
       1,
       1.1,
       "movari:context_based_steering",
       {6, 0.5, 4},
       [](TestServer&) {}},
      {"climbing a step",
       0.5,
       1,
       1.1,
       "movari:obstacle_avoidance",
       {7, 1.5, 0},
       [](TestServer& s) {
         fill(s, {3, 1, -12}, {12, 1, 12}, "test:stone");
       }},
      // Without step height the wall holds the mob: it has to go around.
      {"around a wall by path",
       0.5,
       1,
       0,
       "movari:pathfind",
       {8, 0.5, 0},
       [](TestServer& s) {
         fill(s, {4, 1, -3}, {4, 3, 3}, "test:stone");
       }},
      {"around a block by any-angle path",
       0.5,
       1,
       0,
       "movari:theta_pathfind",
       {8, 0.5, 0},
       [](TestServer& s) {
         fill(s, {4, 1, -1}, {4, 2, 1}, "test:stone");
       }},
  };
  for (const Trip& t : trips) {
    SCOPED_TRACE(t.name);
    bool arrived = false;
    int steps = 0;
    MobDef def = sized(t.width, t.height);
    def.properties.stepheight = t.stepheight;
    def.speed = 2;
    const std::string method = t.method;
    const engine::Vec3 goal = t.goal;
    def.step_func = [&arrived, &steps, method, goal](Mob& m, double, const engine::MoveResult*) {
      if (arrived) return;
      ++steps;
      arrived = m.move_to(goal, method, 1);
    };
    TestServer s(with_mob(def));
    watcher(s, {0, 1, -10});
    stone_floor(s, 12);
    t.terrain(s);
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    for (int i = 0; i < 600 && !arrived; ++i) tick(s);
    EXPECT_TRUE(arrived) << "stopped at " << ref.get_pos().x << "," << ref.get_pos().y << ","
                         << ref.get_pos().z;
    if (arrived) {
      const double reach = std::string(t.method) == "movari:context_based_steering" ? 0.5 : 0.665;
      const engine::Vec3 p = ref.get_pos() + (std::string(t.method) == "movari:theta_pathfind"
                                                  ? engine::Vec3{0, 0.5, 0}
                                                  : engine::Vec3{});
      EXPECT_LT(p.distance(goal), reach + 1e-9);
    }
  }
}

}  // namespace
