// The animals' movement methods and actions on a small terrain: arrival distances, speeds
// and lift of the four methods, a flight to a goal, pursuit with and without sight, the
// diving attack, flock and boid moves, floating, clinging, the jumping punch and the kick.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mods/player_api/player_api.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using wildkin::Wildkin;

// Checks movement methods and actions by driving them by hand on small test servers. A movement
// method is fetched by name, its factory builds a step function, and the test calls that step and
// reads the velocity. An action is installed through Wildkin and advanced with run_action, whose
// true result means that it has ended; the flight to a goal runs through server ticks instead.
// Headings are compared as yaws, where 0 faces +z and a direction toward +x is negative.
double yaw_of(Vec3 d) { return -std::atan2(d.x, d.z); }

// Folds the difference into half a turn either way before taking its size, so yaws on both sides
// of the wrap compare as close: 3.1 and -3.1 are about 0.083 apart, not 6.2.
double angle_between(double a, double b) { return std::fabs(std::atan2(std::sin(b - a), std::cos(b - a))); }

// The test kind with a utility that only holds its place, so that the framework runs
// whatever action a test installs.
World holding_world() {
  World w;
  w.load = [](engine::Server& s) {
    movari::Movari& fw = s.package<movari::Movari>();
    fw.register_utility("test:hold", [](Mob& m, const movari::UtilityArgs&) {
      // The function reports false each time, so the utility does not finish by itself and stays
      // in place under the action being tested.
      m.set_utility([](Mob&) { return false; });
    });
    movari::MobDef def = basic_mob();
    movari::UtilityStackEntry hold;
    hold.utility = "test:hold";
    hold.get_score = [](Mob&) { return movari::UtilityScore{0.1, movari::UtilityArgs{}}; };
    // Replaces the whole stack, so that no other utility can compete with the holding one and
    // install an action of its own.
    def.utility_stack = {hold};
    register_kind(s, "test:animal", def);
  };
  return w;
}

// ---- Movement methods ----

TEST(WildkinMethods, ArrivalDistances) {
  struct Case {
    const char* method;
    double width;
    double distance;
    bool arrives;
  };
  // The cases come in pairs just inside and just outside a limit. For fly_simple at width 0.3 it
  // lies between 0.66 and 0.67, for swim_simple at width 1 between 1.32 and 1.34. The swimming
  // avoidance method no longer arrives at exactly 2.0, and the flying one reaches farther for a
  // wide animal: about 2 at width 0.4, about 2.5 at width 1.2.
  const Case cases[] = {
      {"wildkin:fly_simple", 0.3, 0.66, true},  {"wildkin:fly_simple", 0.3, 0.67, false},
      {"wildkin:swim_simple", 1.0, 1.32, true}, {"wildkin:swim_simple", 1.0, 1.34, false},
      {"wildkin:swim_obstacle_avoidance", 2.0, 1.99, true},
      {"wildkin:swim_obstacle_avoidance", 2.0, 2.0, false},
      {"wildkin:fly_obstacle_avoidance", 0.4, 1.99, true},
      {"wildkin:fly_obstacle_avoidance", 0.4, 2.01, false},
      {"wildkin:fly_obstacle_avoidance", 1.2, 2.49, true},
      {"wildkin:fly_obstacle_avoidance", 1.2, 2.51, false},
  };
  TestServer s(options());
  watcher(s);
  movari::Movari& fw = s->package<movari::Movari>();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.distance));
    ObjectRef ref = spawn(s, {0, 3, 0});
    Mob& m = mob(ref);
    m.width = c.width;
    // The step is called outside the server's own loop here, so the time it works with has to be
    // set by hand.
    m.dtime = 0.1;
    // Starts from a gravity other than 0, so that the check after the factory call shows a real
    // change.
    m.set_gravity(-9.8);
    const Vec3 goal = ref.get_pos() + Vec3{c.distance, 0, 0};
    movari::MoveStepFn step = fw.registered_movement_methods.at(c.method)(m, goal, 1);
    EXPECT_DOUBLE_EQ(m._movement_data.gravity, 0);  // every factory turns gravity off
    EXPECT_EQ(step(m, goal, 1), c.arrives);
    // Clears the spot, since the next case spawns its animal at the same place.
    ref.remove();
  }
}

TEST(WildkinMethods, ForwardSpeedVerticalSpeedAndLift) {
  struct Case {
    const char* method;
    Vec3 goal;  // from the mob, which faces +z
    double speed_factor;
    bool on_ground;
    // Horizontal speed, the length of x and z together. A climb does not reduce it: the goal (0,
    // 4, 3) still gives the full 4. With the goal straight behind, the expected share is 0.33 for
    // fly_simple (1.32) and 0.66 for swim_simple (2.64).
    double forward;
    // Speed times the goal's height over its distance: (0, 4, 3) is 5 away, so 4 * 4 / 5 = 3.2,
    // and (0, -3, 4) gives 4 * -3 / 5 = -2.4. A flier on the ground gets 2 more, hence 5.2.
    double vertical;
  };
  // The test kind's speed is 4.
  const Case cases[] = {
      {"wildkin:fly_simple", {0, 4, 3}, 1, false, 4, 3.2},
      {"wildkin:fly_simple", {0, 4, 3}, 1, true, 4, 5.2},  // pushed up off the ground
      {"wildkin:fly_simple", {0, 0, -5}, 1, false, 1.32, 0},
      {"wildkin:fly_simple", {0, 0, 5}, 0.5, false, 2, 0},
      {"wildkin:swim_simple", {0, 0, -5}, 1, false, 2.64, 0},
      {"wildkin:swim_simple", {0, 0, -5}, 1, true, 2.64, 0},  // no lift
      {"wildkin:swim_obstacle_avoidance", {0, 0, -5}, 1, false, 1.32, 0},
      {"wildkin:swim_obstacle_avoidance", {0, -3, 4}, 1, false, 4, -2.4},
      {"wildkin:fly_obstacle_avoidance", {0, 0, -5}, 1, false, 4, 0},  // full speed always
  };
  TestServer s(options());
  watcher(s);
  movari::Movari& fw = s->package<movari::Movari>();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " z=" + std::to_string(c.goal.z));
    ObjectRef ref = spawn(s, {0, 5, 0});
    Mob& m = mob(ref);
    // Yaw 0 faces +z, which puts the goals with z = -5 directly behind the animal.
    ref.set_yaw(0);
    ref.set_velocity({});
    m.dtime = 0.1;
    m.touching_ground = c.on_ground;
    // Each goal in the table lies 5 away, well outside the arrival distances, so the step must
    // report that it is not done.
    const Vec3 goal = ref.get_pos() + c.goal;
    movari::MoveStepFn step = fw.registered_movement_methods.at(c.method)(m, goal, c.speed_factor);
    EXPECT_FALSE(step(m, goal, c.speed_factor));
    const Vec3 v = ref.get_velocity();
    EXPECT_NEAR(std::hypot(v.x, v.z), c.forward, 1e-9);
    EXPECT_NEAR(v.y, c.vertical, 1e-9);
    ref.remove();
  }
}

TEST(WildkinMethods, AFlierReachesItsGoalHaltsAndKeepsGravityOff) {
  TestServer s(options(holding_world()));
  watcher(s);
  stone_floor(s);
  movari::Movari& fw = s->package<movari::Movari>();
  ObjectRef ref = spawn(s, {-3, 2.5, 0});
  Mob& m = mob(ref);
  tick(s, 0.09, 2);  // the holding utility starts
  const Vec3 goal{3, 2.5, 0};
  fw.action_move(m, goal, 10, "wildkin:fly_simple", 1, "fly");
  // Stops as soon as the action is gone; the limit of 100 ticks keeps a flier that never arrives
  // from hanging the test.
  for (int i = 0; i < 100 && m.get_action(); ++i) tick(s);
  EXPECT_FALSE(m.get_action());
  // 0.665 is the arrival distance, and 0.4 is slack for movement after arriving: what speed 4
  // covers in 0.1 s.
  EXPECT_LT(ref.get_pos().distance(goal), 0.665 + 0.4);
  EXPECT_DOUBLE_EQ(m._movement_data.gravity, 0);
  EXPECT_GT(ref.get_pos().y, 1.5);  // it flew, it did not fall
}

// ---- Pursuit ----

TEST(WildkinPursuit, HeadsForTheLastSpotWhereTheTargetWasSeen) {
  TestServer s(options());
  watcher(s, {0, 1, -7});
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  ObjectRef target = spawn(s, {0, 0.5, 6});
  Mob& m = mob(ref);
  ref.set_yaw(1);
  wk.action_pursue(m, target, 20);

  struct Case {
    Vec3 target_pos;
    bool wall;  // a wall between the two at x = -3
    Vec3 heading_to;
  };
  // The order of the cases matters, because one pursuit runs through them. The third expects the
  // spot seen in the second, (6, 1, 0), although its own target stands at x = -6 behind the wall;
  // the fourth takes the wall away and the goal jumps to the target.
  const Case cases[] = {
      {{0, 0.5, 6}, false, {0, 1, 6}},
      {{6, 0.5, 0}, false, {6, 1, 0}},   // seen moving: the goal follows
      {{-6, 0.5, 0}, true, {6, 1, 0}},   // out of sight: the last seen spot stays the goal
      {{-6, 0.5, 0}, false, {-6, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target_pos.x);
    target.set_pos(c.target_pos);
    fill(s, {-3, 1, -1}, {-3, 2, 1}, c.wall ? "default:stone" : "air");
    // The step before moved the animal; back at the origin, the wall again stands between it and a
    // target at x = -6.
    ref.set_pos({0, 0.5, 0});
    // With a step delay the turn is stored as the yaw to turn to: the goal's direction.
    m.step_delay = 0.25;
    // Emptied so that the yaw found after the step must come from this step and not from the case
    // before.
    m._tyaw.reset();
    EXPECT_FALSE(run_action(m, 0.1));
    ASSERT_TRUE(m._tyaw);
    EXPECT_LT(angle_between(*m._tyaw, yaw_of(c.heading_to - ref.get_pos())), 1e-9);
  }
}

TEST(WildkinPursuit, EndsWhenTheTargetGoesOrTheTimeRunsOut) {
  TestServer s(options());
  watcher(s, {0, 1, -7});
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  Mob& m = mob(spawn(s, {0, 0.5, 0}));
  ObjectRef target = spawn(s, {0, 0.5, 6});

  // Runs of 1 s against a limit of 2.5: 1 and 2 are within it, 3 is past it.
  wk.action_pursue(m, target, 2.5);
  EXPECT_FALSE(run_action(m, 1));
  EXPECT_FALSE(run_action(m, 1));
  EXPECT_TRUE(run_action(m, 1));

  wk.action_pursue(m, target, 20);
  EXPECT_FALSE(run_action(m, 0.1));
  target.remove();
  EXPECT_TRUE(run_action(m, 0.1));

  // The gliding pursuit ends the same way.
  ObjectRef other = spawn(s, {0, 0.5, 6});
  wk.action_pursue_glide(m, other, 20, "wildkin:fly_obstacle_avoidance", 0.5);
  EXPECT_FALSE(run_action(m, 0.1));
  // The object still exists here; a dead target ends the pursuit just as a removed one does.
  mob(other).hp = 0;
  EXPECT_TRUE(run_action(m, 0.1));
}

// ---- The diving attack ----

TEST(WildkinFlightAttack, EndsFarAwayAndAfterItsTimeAndClimbsAwayAfterAHit) {
  TestServer s(options());
  watcher(s, {0, 1, -7});
  stone_floor(s, 12);
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef attacker = spawn(s, {0, 1, 0});
  Mob& m = mob(attacker);

  // 39 nodes above the attacker, so the first step already gives up.
  ObjectRef far = spawn(s, {0, 40, 0});
  wk.action_flight_attack(m, far);
  EXPECT_TRUE(run_action(m, 0.1));  // more than 32 away

  ObjectRef near = spawn(s, {10, 0.5, 0});
  // Two halves make exactly the limit of 1 s and the attack still runs; the third goes past it and
  // ends the attack.
  wk.action_flight_attack(m, near, 1);
  EXPECT_FALSE(run_action(m, 0.5));
  EXPECT_FALSE(run_action(m, 0.5));
  EXPECT_TRUE(run_action(m, 0.5));  // the time is spent
  EXPECT_EQ(mob(near).hp, 20);

  ObjectRef prey = spawn(s, {1, 0.5, 0});
  // The attack before moved the attacker; here it is put within reach of the prey, 1 node to the
  // side, so the first step can hit.
  attacker.set_pos({0, 1, 0});
  wk.action_flight_attack(m, prey);
  EXPECT_FALSE(run_action(m, 0.1));
  EXPECT_EQ(mob(prey).hp, 18);  // hit for the kind's damage of 2
  EXPECT_FALSE(run_action(m, 0.1));
  EXPECT_EQ(m._anim, "fly_punch");
  // While it climbs away it does not hit again.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(run_action(m, 0.1));
  EXPECT_EQ(mob(prey).hp, 18);
}

// ---- Flock moves ----

TEST(WildkinFlock, BoidMoveHandsItsDirectionToFlockMatesForOneStep) {
  TestServer s(options());
  watcher(s, {0, 1, -7});
  stone_floor(s, 12);
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef a = spawn(s, {0, 0.5, 0});
  ObjectRef b = spawn(s, {1.5, 0.5, 0});
  ObjectRef c = spawn(s, {0, 0.5, 1.5});
  // The three start with the same yaw, so no difference in facing disturbs the shared direction.
  for (ObjectRef r : {a, b, c}) r.set_yaw(0.3);
  const Vec3 goal{0, 0.5, 10};

  wk.action_move_boid(mob(a), goal, 4);
  EXPECT_FALSE(run_action(mob(a)));
  const wildkin::HandedBoidDir* to_b = mob(b)._movement_data.ext.get<wildkin::HandedBoidDir>();
  const wildkin::HandedBoidDir* to_c = mob(c)._movement_data.ext.get<wildkin::HandedBoidDir>();
  ASSERT_TRUE(to_b && to_c);
  EXPECT_EQ(to_b->dir, to_c->dir);
  // The animal that works out the direction hands it to its mates and keeps none for itself.
  EXPECT_FALSE(mob(a)._movement_data.ext.has<wildkin::HandedBoidDir>());

  // b moves by the handed direction, hands nothing on and drops it after the step.
  wk.action_move_boid(mob(b), goal, 4);
  mob(b)._movement_data.ext.set(*to_b);
  EXPECT_FALSE(run_action(mob(b)));
  EXPECT_FALSE(mob(b)._movement_data.ext.has<wildkin::HandedBoidDir>());
  EXPECT_FALSE(mob(a)._movement_data.ext.has<wildkin::HandedBoidDir>());
  // c has taken no step, so its direction is still waiting: the receiver's own step uses it up,
  // and b's step leaves c's alone.
  EXPECT_TRUE(mob(c)._movement_data.ext.has<wildkin::HandedBoidDir>());
}

TEST(WildkinFlock, LoneAnimalsMoveStraightForTheGoal) {
  enum class Kind { Boid, Flock };
  for (Kind k : {Kind::Boid, Kind::Flock}) {
    SCOPED_TRACE(int(k));
    TestServer s(options());
    watcher(s, {0, 1, -7});
    stone_floor(s, 12);
    wildkin::Wildkin& wk = wildkin_of(s);
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    // Starts turned well away from the goal, whose yaw is about -0.79, so that the check below
    // proves a turn.
    ref.set_yaw(2);
    const Vec3 goal{6, 0.5, 6};
    if (k == Kind::Boid)
      wk.action_move_boid(mob(ref), goal, 4);
    else
      wk.action_move_flock(mob(ref), goal, 4);
    EXPECT_FALSE(run_action(mob(ref), 1));
    EXPECT_LT(angle_between(ref.get_yaw(), yaw_of(goal - ref.get_pos())), 0.4);
    // And ends when its time is spent.
    EXPECT_FALSE(run_action(mob(ref), 1));
    EXPECT_FALSE(run_action(mob(ref), 1));
    // Back at the start, far from the goal, so that the end can only come from the fourth second
    // reaching the limit of 4 and not from arriving.
    ref.set_pos({0, 0.5, 0});
    EXPECT_TRUE(run_action(mob(ref), 1));
  }
}

// ---- Floating and clinging ----

TEST(WildkinHover, FloatingSinksFaintlyForItsSeconds) {
  TestServer s(options());
  watcher(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  Mob& m = mob(spawn(s, {0, 3, 0}));
  wk.action_float(m, 0.5, "float");
  EXPECT_FALSE(run_action(m, 0.25));
  EXPECT_DOUBLE_EQ(m._movement_data.gravity, -0.14);
  // Two quarters make exactly 0.5 s, and floating ends on reaching its time.
  EXPECT_TRUE(run_action(m, 0.25));
}

TEST(WildkinHover, ClingingHangsUnderACeilingOrForgetsTheHome) {
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef ref = spawn(s, {0, 1.2, 0});
  Mob& m = mob(ref);
  const Vec3 home{0, 1.2, 0};
  m.memorize("home_position", engine::Value::record({{"x", 0}, {"y", 1.2}, {"z", 0}}));
  // The home is kept in memory and in the live state. Both are filled here because the end of the
  // test checks that both are emptied.
  Wildkin::state(m).home_position = home;

  s.set_node({0, 2, 0}, engine::Node("default:stone"));
  // Sideways speed to begin with, so that the expected (0, 1, 0) shows that clinging stops the
  // drift and presses the animal upward.
  ref.set_velocity({1, 0, 1});
  wk.action_cling(m, 0.5);
  ASSERT_TRUE(m.get_action());
  EXPECT_FALSE(run_action(m, 0.25));
  EXPECT_DOUBLE_EQ(m._movement_data.gravity, 0);
  EXPECT_EQ(ref.get_velocity(), (Vec3{0, 1, 0}));
  EXPECT_EQ(m._anim, "cling");
  EXPECT_TRUE(run_action(m, 0.25));
  EXPECT_TRUE(m.recall("home_position").is_table());

  // The ceiling is gone: the home is forgotten and nothing is installed.
  s.set_node({0, 2, 0}, engine::Node("air"));
  ref.set_pos({0, 1.2, 0});
  // Without this the finished action could still be installed, and the check that clinging
  // installs nothing would prove nothing.
  m.clear_action();
  wk.action_cling(m, 0.5);
  EXPECT_FALSE(m.get_action());
  EXPECT_TRUE(m.recall("home_position").is_nil());
  EXPECT_FALSE(Wildkin::state(m).home_position);
}

// ---- Punches ----

TEST(WildkinPunchAction, JumpingPunchPushesOnlyTargetsThatTakeDamage) {
  enum class Target { StandingPlayer, SeatedPlayer, Animal };
  struct Case {
    Target target;
    bool pushed;
  };
  const Case cases[] = {{Target::StandingPlayer, true}, {Target::SeatedPlayer, false},
                        {Target::Animal, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.target));
    TestServer s(options());
    watcher(s);
    stone_floor(s);
    wildkin::Wildkin& wk = wildkin_of(s);
    ObjectRef attacker = spawn(s, {0, 0.5, 0});
    Mob& m = mob(attacker);
    ObjectRef target;
    if (c.target == Target::Animal) {
      target = spawn(s, {0.8, 0.5, 0});
    } else {
      // A player target needs a joined player; an animal target is spawned as a mob and keeps its
      // health in its mob record, which is why health is read in two ways below.
      auto sam = s.join("sam");
      sam.set_pos({0.8, 0.5, 0});
      target = sam.ref();
      if (c.target == Target::SeatedPlayer)
        s->package<player_api::PlayerApi>().player_attached["sam"] = true;
    }
    target.set_velocity({});
    const int hp = target.get_hp();
    const double animal_hp = c.target == Target::Animal ? mob(target).hp : 0;
    // Off the ground, so that the punch is tested without a jump first.
    m.touching_ground = false;
    wk.action_punch(m, target);
    EXPECT_TRUE(run_action(m, 0.1));  // close enough: the punch lands at once
    if (c.target == Target::Animal)
      EXPECT_EQ(mob(target).hp, animal_hp - 2);
    else
      EXPECT_EQ(target.get_hp(), hp - 2);
    const Vec3 v = target.get_velocity();
    // The target stands toward +x, so a push away from the attacker shows as positive x speed. The
    // targets that are not pushed still lose their 2 health.
    EXPECT_EQ(v.x > 0.5, c.pushed) << v.x;
    EXPECT_NEAR(v.z, 0, 1e-9);
  }
}

TEST(WildkinPunchAction, JumpsOnceFromTheGroundAndGivesUpAfterTwoSeconds) {
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef attacker = spawn(s, {0, 0.5, 0});
  Mob& m = mob(attacker);
  ObjectRef target = spawn(s, {0, 0.5, 5});
  // Starts from rest, so that the velocity afterwards is the jump alone.
  attacker.set_velocity({});
  m.touching_ground = true;
  wk.action_punch(m, target);
  // Toward the target's position with its height rounded: (0, 1, 5) from (0, 0.5, 0).
  const Vec3 jump{0, 2, 3 * 5 / std::sqrt(25.25)};
  EXPECT_FALSE(run_action(m, 1));
  EXPECT_NEAR(attacker.get_velocity().distance(jump), 0, 1e-9);
  // The second run brings the total to the 2 s limit. The target is 5 nodes away and keeps its
  // full 20 health.
  EXPECT_TRUE(run_action(m, 1));  // two seconds without reaching the target
  EXPECT_NEAR(attacker.get_velocity().distance(jump), 0, 1e-9);  // no second jump
  EXPECT_EQ(mob(target).hp, 20);
}

TEST(WildkinPunchAction, KickHitsOnceInItsSecondHalfWithinReach) {
  struct Case {
    double distance;
    bool hit;
  };
  // One distance on each side of the kick's reach: 1.0 is hit, 1.5 is not.
  const Case cases[] = {{1.0, true}, {1.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    TestServer s(options());
    watcher(s);
    stone_floor(s);
    wildkin::Wildkin& wk = wildkin_of(s);
    Mob& m = mob(spawn(s, {0, 0.5, 0}));
    ObjectRef target = spawn(s, {c.distance, 0.5, 0});
    wk.action_punch_aoe(m, target);
    // The kick lasts 1 s ("punch_aoe" frames 0 to 10 at 10 per second).
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(run_action(m, 0.125)) << i;
    EXPECT_EQ(m._anim, "punch_aoe");
    EXPECT_EQ(mob(target).hp, 20);  // not in the first half
    for (int i = 5; i <= 7; ++i) EXPECT_FALSE(run_action(m, 0.125)) << i;
    EXPECT_EQ(mob(target).hp, c.hit ? 18 : 20);
    // The eighth step of 0.125 s completes the second. Steps 1 to 4 cover the first half, and the
    // hit falls somewhere in steps 5 to 7.
    EXPECT_TRUE(run_action(m, 0.125));
    EXPECT_EQ(m._anim, "stand");
    EXPECT_EQ(mob(target).hp, c.hit ? 18 : 20);  // once
  }
  // A gone target ends the kick at once.
  TestServer s(options());
  watcher(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  Mob& m = mob(spawn(s, {0, 3, 0}));
  ObjectRef target = spawn(s, {1, 3, 0});
  wk.action_punch_aoe(m, target);
  target.remove();
  EXPECT_TRUE(run_action(m, 0.125));
}

}  // namespace
