// The utilities of fliers and swimmers: aerial wandering with its rising centre, coming down
// to land, the roost and its tests, the air attack, school and lone swimming over the water
// list, flopping on land and the frog's tongue.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mods/wildkin/tests/utilities_fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using movari::UtilityArgs;
using wildkin::Wildkin;

// ---- Aerial wandering ----

TEST(WildkinAirUtilities, AerialWanderHeadsBackTowardItsCentre) {
  auto calls = std::make_shared<std::vector<WanderCall>>();
  wildkin::AnimalDef animal;
  animal.wander_action = recording_wander(calls);
  TestServer s(options(utility_world(animal)));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 10, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:aerial_wander");
  ASSERT_TRUE(installed(m));
  step_only(m);
  ASSERT_EQ(calls->size(), 1u);
  EXPECT_DOUBLE_EQ((*calls)[0].timeout, 3);
  EXPECT_EQ((*calls)[0].method, "wildkin:fly_simple");
  EXPECT_DOUBLE_EQ((*calls)[0].speed_factor, 1);
  EXPECT_EQ((*calls)[0].anim, "fly");
  EXPECT_TRUE((*calls)[0].flag);

  // 12 nodes east of the centre, every next position lies westward of the flier.
  ref.set_pos({12, 10, 0});
  calls->clear();
  for (int i = 0; i < 20; ++i) {
    m.clear_action();
    step_only(m);
  }
  ASSERT_EQ(calls->size(), 20u);
  for (const WanderCall& c : *calls) EXPECT_LT(c.goal.x, 12 - 1.3);
}

TEST(WildkinAirUtilities, AerialWanderLiftsItsCentreOffTheFloorEvery30Steps) {
  auto calls = std::make_shared<std::vector<WanderCall>>();
  wildkin::AnimalDef animal;
  animal.wander_action = recording_wander(calls);
  TestServer s(options(utility_world(animal)));
  watcher(s);
  stone_floor(s, 16);
  // The flier rests 1 node above the floor's top: each correction adds 1 to the centre's
  // height; its positions are then chosen toward the centre once it is more than 8 above.
  ObjectRef ref = spawn(s, {0, 1.5, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:aerial_wander");
  int steps = 0;
  // Corrections at steps 1, 31, 61, ...: the centre is 9 above the flier after 9 of them.
  for (; steps < 30 * 8 + 1; ++steps) {
    m.clear_action();
    step_only(m);
  }
  calls->clear();
  int upward = 0;
  for (int i = 0; i < 20; ++i, ++steps) {
    m.clear_action();
    step_only(m);
  }
  for (const WanderCall& c : *calls) upward += c.goal.y > 1.5 + 1 ? 1 : 0;
  EXPECT_EQ(upward, 20);

  // High above the floor (2 or more nodes) the centre stays: the flier picks any way.
  ref.set_pos({0, 6, 0});
  start(m, "wildkin:aerial_wander");
  calls->clear();
  for (int i = 0; i < 300; ++i) {
    m.clear_action();
    step_only(m);
  }
  bool some_down = false;
  for (const WanderCall& c : *calls) some_down = some_down || c.goal.y < 5.5;
  EXPECT_TRUE(some_down);
}

// ---- Landing ----

TEST(WildkinAirUtilities, FlyToLandStandsOnceOnTheGroundThenEnds) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  ObjectRef ref = spawn(s, {0, 4, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:fly_to_land");
  m.touching_ground = false;
  EXPECT_FALSE(tick_utility(m, 0.1));
  EXPECT_EQ(m._anim, "fly");

  m.clear_action();
  m.touching_ground = true;
  EXPECT_FALSE(tick_utility(m, 0.3));
  EXPECT_EQ(m._anim, "stand");
  EXPECT_FALSE(tick_utility(m, 0.3));  // the 0.5 s pause is over
  EXPECT_TRUE(tick_utility(m, 0.1));
}

// ---- The roost ----

TEST(WildkinAirUtilities, FlyToRoostRoostsByTheKindsTestOrTheDefaultBox) {
  struct Case {
    const char* name;
    bool own_test;
    Vec3 offset;  // of the animal from its home
    bool roosts;
  };
  const Case cases[] = {
      {"default box, inside", false, {0.4, 0.7, -0.4}, true},
      {"default box, too far in x", false, {0.5, 0, 0}, false},
      {"default box, too high", false, {0, 0.75, 0}, false},
      {"own test accepts 2 nodes off", true, {2, 0, 0}, true},
      {"own test refuses the home itself", true, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto roosted = std::make_shared<int>(0);
    wildkin::AnimalDef animal;
    animal.roost_action = [roosted](Mob& m, double seconds, const std::string& anim) {
      EXPECT_DOUBLE_EQ(seconds, 1);
      EXPECT_EQ(anim, "stand");
      ++*roosted;
      m.set_action([](Mob&) { return false; });
    };
    if (c.own_test)
      animal.is_home = [](Vec3 pos, Vec3 home) { return std::fabs(pos.x - home.x - 2) < 0.1; };
    TestServer s(options(utility_world(animal)));
    watcher(s);
    const Vec3 home{0, 5, 0};
    ObjectRef ref = spawn(s, home + c.offset);
    Mob& m = mob(ref);
    Wildkin::state(m).home_position = home;
    start(m, "wildkin:fly_to_roost");
    EXPECT_FALSE(tick_utility(m, 0.1));
    EXPECT_EQ(*roosted, c.roosts ? 1 : 0);
    if (!c.roosts) {
      EXPECT_EQ(m._anim, "fly");
    }
  }
}

TEST(WildkinAirUtilities, FlyToRoostWithoutHomeEnds) {
  TestServer s(options(utility_world()));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 5, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:fly_to_roost");
  EXPECT_TRUE(tick_utility(m));
  // The home is taken at the start: one set later is not seen by the running roost.
  Wildkin::state(m).home_position.reset();
  start(m, "wildkin:fly_to_roost");
  Wildkin::state(m).home_position = Vec3{0, 5, 0};
  EXPECT_TRUE(tick_utility(m));
}

// Whether the animal sits on its roost by its kind's own test, else the default box.
bool on_roost(Mob& m, Vec3 home) {
  const Vec3 pos = m.get_pos();
  const wildkin::AnimalDef& d = Wildkin::def_of(m);
  if (d.is_home) return d.is_home(pos, home);
  return std::fabs(pos.x - home.x) < 0.5 && std::fabs(pos.z - home.z) < 0.5 &&
         std::fabs(pos.y - home.y) < 0.75;
}

// Roosting: the roost utility runs its roost action (an idle with "stand") on the roost.
bool roosting(Mob& m, Vec3 home) {
  return m.get_utility() == std::optional<std::string>("wildkin:fly_to_roost") && m.get_action() &&
         m._anim == "stand" && on_roost(m, home);
}

// The obstacle-avoiding flight halts up to 2 nodes short of its goal, short of what the roost
// tests accept; the real bird (at night) and owl (by day) must still get onto their roosts,
// from a few nodes off and from inside that last stretch, and stay there.
TEST(WildkinAirUtilities, BirdAndOwlFlyingHomeSettleOnTheirRoosts) {
  struct Case {
    const char* kind;
    double time_of_day;
    Vec3 offset;  // of the animal from its home at the start
  };
  const Case cases[] = {
      {"wildkin:bird", 0.0, {4, 1, 2}},
      {"wildkin:bird", 0.0, {-1.2, 0.4, 1.0}},  // where the flight already counts as arrived
      {"wildkin:bird", 0.0, {0.6, 1.5, -0.8}},
      {"wildkin:owl", 0.5, {-3, 2, -3}},
      {"wildkin:owl", 0.5, {1.5, 0.2, 0.5}},
  };
  constexpr double DTIME = 0.09;
  constexpr int MAX_STEPS = 112;  // 10 seconds
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " from " + std::to_string(c.offset.x) + "," +
                 std::to_string(c.offset.y) + "," + std::to_string(c.offset.z));
    TestServer s(options());
    s->set_time_of_day(c.time_of_day);
    wildkin_of(s).is_day = c.time_of_day == 0.5;
    watcher(s);
    // The roost: a nest on leaves for the bird, the free node on top of the leaves for the owl.
    const Vec3 home{0, 3, 0};
    s.set_node({0, 2, 0}, engine::Node("default:leaves"));
    if (std::string(c.kind) == "wildkin:bird")
      s.set_node({0, 3, 0}, engine::Node("wildkin:nest_song_bird"));
    ObjectRef ref = spawn(s, home + c.offset, c.kind);
    Mob& m = mob(ref);
    Wildkin::set_home(m, home);

    int steps = 0;
    while (steps < MAX_STEPS && !roosting(m, home)) {
      tick(s, DTIME);
      ++steps;
    }
    ASSERT_TRUE(roosting(m, home)) << "after " << steps << " steps at "
                                   << m.get_pos().distance(home) << " from home";
    // Once there it keeps roosting, one idle second after another.
    tick(s, DTIME, 40);
    EXPECT_TRUE(roosting(m, home)) << m.get_pos().distance(home) << " from home";
  }
}

// ---- The air attack ----

TEST(WildkinAirUtilities, GlideAttackDivesOnlyWithin14) {
  struct Case {
    double distance;
    bool dive;
  };
  const Case cases[] = {{10, true}, {14, true}, {14.5, false}, {20, false}};
  TestServer s(options(utility_world()));
  watcher(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    ObjectRef ref = spawn(s, {0, 5, 0});
    ObjectRef prey = spawn(s, {c.distance, 5, 0});
    Mob& m = mob(ref);
    start(m, "wildkin:glide_attack_target", {prey});
    EXPECT_FALSE(step_only(m, 0.1));
    ASSERT_TRUE(m.get_action());
    // The approach is a 3-second move; the dive lasts 12 seconds.
    EXPECT_EQ(run_action(m, 3.1), !c.dive);
    ref.remove();
    prey.remove();
  }
}

TEST(WildkinAirUtilities, GlideAttackForgetsADeadTarget) {
  TestServer s(options(utility_world()));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 5, 0});
  ObjectRef prey = spawn(s, {3, 5, 0});
  Mob& m = mob(ref);
  Wildkin::state(m)._target = prey;
  start(m, "wildkin:glide_attack_target", {prey});
  EXPECT_FALSE(step_only(m));
  mob(prey).hp = 0;
  EXPECT_TRUE(step_only(m));
  EXPECT_FALSE(Wildkin::state(m)._target.valid());
}

// ---- Swimming ----

TEST(WildkinAirUtilities, AquaticWanderKeepsALargeWaterListAndRenewsASmallOne) {
  TestServer s(options(utility_world()));
  watcher(s);
  // A pond of 27 water nodes around the origin, and a single water node far east.
  fill(s, {-1, 1, -1}, {1, 3, 1}, "default:water_source");
  s.set_node({20, 2, 0}, engine::Node("default:water_source"));
  ObjectRef ref = spawn(s, {0, 2, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:aquatic_wander_school");
  ASSERT_TRUE(installed(m));
  // Carried where there is no water, it keeps choosing among the pond's nodes.
  ref.set_pos({40, 2, 0});
  for (int i = 0; i < 10; ++i) {
    m.clear_action();
    EXPECT_FALSE(step_only(m));
    ASSERT_TRUE(m.get_action());
  }

  // Started by the single node: fewer than 10, so searched again wherever the fish is.
  ref.set_pos({20, 2, 0});
  start(m, "wildkin:aquatic_wander");
  ASSERT_TRUE(installed(m));
  EXPECT_FALSE(step_only(m));
  EXPECT_TRUE(m.get_action());
  ref.set_pos({40, 2, 0});
  m.clear_action();
  EXPECT_FALSE(step_only(m));  // searched again: empty now
  EXPECT_FALSE(m.get_action());
  EXPECT_TRUE(step_only(m));
}

TEST(WildkinAirUtilities, AquaticWanderWithoutWaterEnds) {
  TestServer s(options(utility_world()));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 2, 0});
  Mob& m = mob(ref);
  for (const char* u : {"wildkin:aquatic_wander_school", "wildkin:aquatic_wander"}) {
    SCOPED_TRACE(u);
    start(m, u);
    ASSERT_TRUE(installed(m));
    EXPECT_TRUE(step_only(m));
  }
}

TEST(WildkinAirUtilities, LoneSwimmerFloatsTwoDrawsInThree) {
  TestServer s(options(utility_world()));
  watcher(s);
  fill(s, {-2, 1, -2}, {2, 3, 2}, "default:water_source");
  ObjectRef ref = spawn(s, {0, 2, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:aquatic_wander");
  int swims = 0, floats = 0;
  for (int i = 0; i < 300; ++i) {
    m.clear_action();
    step_only(m);
    run_action(m, 0.01);
    if (m._anim == "swim") ++swims;
    if (m._anim == "float") ++floats;
    m._anim = "";
  }
  EXPECT_EQ(swims + floats, 300);
  EXPECT_GT(swims, 70);   // about 100
  EXPECT_LT(swims, 130);
}

// ---- Flopping ----

TEST(WildkinAirUtilities, FlopOnLandUntilBackInWater) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  ref.set_velocity({0, 3, 0});
  m.set_gravity(0);
  start(m, "wildkin:flop");
  EXPECT_FALSE(tick_utility(m, 0.05));
  EXPECT_EQ(m._anim, "flop");
  EXPECT_DOUBLE_EQ(ref.get_velocity().y, 0);
  EXPECT_DOUBLE_EQ(m._movement_data.gravity, -9.8);
  m.in_liquid = "default:water_source";
  EXPECT_TRUE(tick_utility(m, 0.05));
}

// ---- The tongue ----

TEST(WildkinAirUtilities, EatBugShowsTheTongueFrameAndEatsWhatIsStillThere) {
  struct Case {
    double distance;
    const char* bug_node;   // at the bug's position when the catch lands
    const char* anim;       // the tongue frame
    bool eaten;
  };
  const Case cases[] = {
      {0.5, "default:apple", "tongue_5", true},
      {0.95, "default:apple", "tongue_9", true},
      {0.5, "default:stone", "tongue_5", false},  // another node there now
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + " " + c.bug_node);
    TestServer s(options(utility_world()));
    watcher(s);
    stone_floor(s);
    const Vec3 bug{c.distance, 0.5, 0};
    s.set_node(engine::to_node_pos(bug), engine::Node("default:apple"));
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    Mob& m = mob(ref);
    start(m, "wildkin:eat_bug", {bug});
    EXPECT_FALSE(tick_utility(m, 0.1));
    EXPECT_EQ(m._anim, c.anim);
    s.set_node(engine::to_node_pos(bug), engine::Node(c.bug_node));
    EXPECT_TRUE(tick_utility(m, 0.1));  // 0.2 s after the catch
    EXPECT_EQ(s.node(engine::to_node_pos(bug)).name, c.eaten ? "air" : c.bug_node);
  }
}

TEST(WildkinAirUtilities, EatBugWalksUpToABugOutOfReach) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:eat_bug", {Vec3{3, 0.5, 0}});
  EXPECT_FALSE(tick_utility(m, 0.1));
  EXPECT_EQ(m._anim, "walk");
  start(m, "wildkin:eat_bug");
  EXPECT_TRUE(tick_utility(m, 0.1));  // no bug
}

}  // namespace
