// The animals' ground utilities and the shared stack entries: the registered names, dying,
// swimming back to land, the three kinds of wandering, grazing, running to a place and
// fleeing with and without kicks.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/objects/builtin_entities.h"
#include "engine/objects/value_text.h"
#include "mods/wildkin/tests/utilities_fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using movari::UtilityArgs;
using wildkin::Wildkin;

double yaw_of(Vec3 d) { return -std::atan2(d.x, d.z); }
double angle_between(double a, double b) { return std::fabs(std::atan2(std::sin(b - a), std::cos(b - a))); }

// The dropped items lying within `r` of `pos`, by item text.
std::vector<std::string> dropped_near(TestServer& s, Vec3 pos, double r) {
  std::vector<std::string> out;
  for (ObjectRef o : s->objects().get_objects_inside_radius(pos, r))
    if (const auto* item = o.entity_as<engine::BuiltinItem>()) out.push_back(item->itemstring);
  return out;
}

// ---- Names ----

TEST(WildkinUtilities, EveryNameTheKindsUseIsRegistered) {
  TestServer s(options());
  const auto& registered = s->package<movari::Movari>().registered_utilities;
  for (const char* name :
       {"wildkin:die", "wildkin:swim_to_land", "wildkin:wander", "wildkin:wander_group",
        "wildkin:wander_skittish", "wildkin:eat_turf", "wildkin:run_to_pos",
        "wildkin:flee_from_target", "wildkin:flee_from_target_defend", "wildkin:aerial_wander",
        "wildkin:fly_to_land", "wildkin:fly_to_roost", "wildkin:glide_attack_target",
        "wildkin:aquatic_wander_school", "wildkin:aquatic_wander", "wildkin:flop",
        "wildkin:eat_bug", "wildkin:follow_player", "wildkin:stay", "wildkin:play_with_player",
        "wildkin:bother_player", "wildkin:destroy_nearby_vessel", "wildkin:attack_target",
        "wildkin:tame_horse", "wildkin:mount_horse", "wildkin:fly_to_food",
        "wildkin:walk_to_food", "wildkin:eat_crop", "wildkin:steal_from_chest"}) {
    SCOPED_TRACE(name);
    auto it = registered.find(name);
    ASSERT_NE(it, registered.end());
    EXPECT_TRUE(it->second);
  }
  const wildkin::GlobalUtils& g = wildkin_of(s).global_utils;
  EXPECT_EQ(g.basic_follow.utility, "wildkin:follow_player");
  EXPECT_EQ(g.basic_flee.utility, "wildkin:flee_from_target");
  EXPECT_FALSE(g.basic_follow.step_delay);
  EXPECT_FALSE(g.basic_flee.step_delay);
}

// ---- Shared entries ----

TEST(WildkinGlobalUtils, FollowScoresTheLassoHolderOrAPlayerHoldingFood) {
  struct Case {
    const char* name;
    bool holder_online;     // lassoed to "sam"
    bool other_holds_food;  // "kim", nearby, not holding the lasso
    double score;
    const char* player;
    bool forced;
  };
  const Case cases[] = {
      {"nobody holds food", false, false, 0, "", false},
      {"a nearby player holds food", false, true, 0.4, "kim", false},
      {"the holder leads without food", true, false, 0.4, "sam", true},
      {"the holder wins over a player with food", true, true, 0.4, "sam", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer s(options());
    stone_floor(s);
    auto kim = s.join("kim");
    s->objects().player_physics = false;
    kim.set_pos({2, 0.5, 0});
    if (c.other_holds_food) kim.give("default:apple");
    if (c.holder_online) {
      auto sam = s.join("sam");
      sam.set_pos({-40, 0.5, 0});  // far beyond the nearby store
    }
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    Mob& m = mob(ref);
    m.store_nearby_objects();
    if (c.holder_online) Wildkin::state(m)._lassod_to = std::string("sam");
    const movari::UtilityScore sc = wildkin_of(s).global_utils.basic_follow.get_score(m);
    EXPECT_DOUBLE_EQ(sc.score, c.score);
    if (c.score <= 0) continue;
    ASSERT_TRUE(sc.args);
    ASSERT_EQ(sc.args->size(), 2u);
    EXPECT_EQ(std::get<ObjectRef>((*sc.args)[0]).get_player_name(), c.player);
    EXPECT_EQ(std::get<bool>((*sc.args)[1]), c.forced);
  }

  // A holder who has left counts for nothing: the nearby player with food is followed.
  TestServer s(options());
  auto kim = s.join("kim");
  kim.give("default:apple");
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.store_nearby_objects();
  Wildkin::state(m)._lassod_to = std::string("gone");
  const movari::UtilityScore sc = wildkin_of(s).global_utils.basic_follow.get_score(m);
  EXPECT_DOUBLE_EQ(sc.score, 0.4);
  EXPECT_FALSE(std::get<bool>((*sc.args)[1]));
}

TEST(WildkinGlobalUtils, FleeScoresWhileThePuncherIsInTheWorld) {
  TestServer s(options());
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  ObjectRef other = spawn(s, {3, 0.5, 0});
  Mob& m = mob(ref);
  const movari::ScoreFn& score = wildkin_of(s).global_utils.basic_flee.get_score;
  EXPECT_DOUBLE_EQ(score(m).score, 0);

  Wildkin::state(m)._puncher = other;
  movari::UtilityScore sc = score(m);
  EXPECT_DOUBLE_EQ(sc.score, 0.6);
  ASSERT_TRUE(sc.args);
  EXPECT_EQ(std::get<ObjectRef>(sc.args->at(0)), other);

  other.remove();
  EXPECT_DOUBLE_EQ(score(m).score, 0);
  EXPECT_FALSE(Wildkin::state(m)._puncher.valid());
}

// ---- Dying ----

TEST(WildkinUtilities, DyingFallsOverThenVanishesInSmokeAndDrops) {
  TestServer s(options(utility_world()));
  auto w = watcher(s);
  stone_floor(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  w.events();
  start(m, "wildkin:die");
  ASSERT_TRUE(installed(m));

  EXPECT_FALSE(tick_utility(m, 0.5));
  EXPECT_EQ(w.events("sound").size(), 1u);  // the death sound, once
  EXPECT_TRUE(ref.valid());
  EXPECT_FALSE(tick_utility(m, 0.5));
  EXPECT_TRUE(ref.valid());  // 1 s of 1.5
  EXPECT_TRUE(w.events("sound").empty());
  EXPECT_TRUE(dropped_near(s, {0, 0.5, 0}, 2).empty());

  EXPECT_FALSE(tick_utility(m, 0.5));
  EXPECT_FALSE(ref.valid());
  std::vector<engine::PlayerEvent> smoke = w.events("particlespawner");
  ASSERT_EQ(smoke.size(), 1u);
  EXPECT_EQ(smoke[0].get("texture"), "movari_smoke_particle.png");
  EXPECT_EQ(smoke[0].get("animation"), "vertical_frames:4:4:1");
  EXPECT_EQ(smoke[0].get("amount"), "8");
  EXPECT_EQ(smoke[0].get("minacc"), engine::vec_text({0, 2, 0}));
  EXPECT_EQ(smoke[0].get("maxacc"), engine::vec_text({0, 3, 0}));
  EXPECT_EQ(dropped_near(s, {0, 0.5, 0}, 2), std::vector<std::string>{"default:apple"});
}

// ---- Swimming to land ----

TEST(WildkinUtilities, SwimToLandHeadsForTheFirstShoreWithAirAbove) {
  TestServer s(options(utility_world()));
  watcher(s);
  // A wall straight ahead (yaw 1°) with stone above it, and a step to the east with air above.
  fill(s, {-1, 1, 6}, {1, 2, 6}, "default:stone");
  s.set_node({5, 1, 0}, engine::Node("default:stone"));
  ObjectRef ref = spawn(s, {0, 1.2, 0});
  ref.set_yaw(0);
  Mob& m = mob(ref);
  m.in_liquid = "default:water_source";
  start(m, "wildkin:swim_to_land");
  ASSERT_TRUE(installed(m));
  EXPECT_FALSE(step_only(m, 0.1));
  // Turning toward the east (the yaw of +x is -90°).
  EXPECT_GT(angle_between(ref.get_yaw(), 0), 0.1);
  EXPECT_LT(angle_between(ref.get_yaw(), yaw_of({1, 0, 0})), angle_between(0, yaw_of({1, 0, 0})));
  const Vec3 v = ref.get_velocity();
  EXPECT_NEAR(std::hypot(v.x, v.z), 4 * 0.66, 1e-9);
  EXPECT_DOUBLE_EQ(m._movement_data.gravity, -9.8);

  // Standing on ground outside the water ends it, far from the shore.
  m.in_liquid = "";
  m.touching_ground = true;
  EXPECT_TRUE(step_only(m, 0.1));

  // Arriving within a node of the shore ends it too.
  start(m, "wildkin:swim_to_land");
  m.touching_ground = false;
  ref.set_pos({4.2, 1.2, 0});
  EXPECT_TRUE(step_only(m, 0.1));
}

TEST(WildkinUtilities, SwimToLandTakesTheFirstShoreInYawOrder) {
  // Two shores with air above, mirror images across the animal's facing: one on the ray at
  // yaw 31° (ahead and to the west, -x), one on the ray at yaw 331° (ahead and to the east).
  // The search runs from 1° upward, so the western one wins.
  TestServer s(options(utility_world()));
  watcher(s);
  s.set_node({-3, 1, 4}, engine::Node("default:stone"));
  s.set_node({2, 1, 4}, engine::Node("default:stone"));
  ObjectRef ref = spawn(s, {0, 1.2, 0});
  ref.set_yaw(0);
  Mob& m = mob(ref);
  m.in_liquid = "default:water_source";
  start(m, "wildkin:swim_to_land");
  EXPECT_FALSE(step_only(m, 0.1));
  EXPECT_GT(ref.get_yaw(), 0.05);  // turning west, toward yaw_of({-3, 0, 4}) = +0.64
  EXPECT_LE(ref.get_yaw(), yaw_of({-3, 0, 4}) + 1e-9);
}

TEST(WildkinUtilities, SwimToLandWithoutShoreEnds) {
  TestServer s(options(utility_world()));
  watcher(s);
  // A wall 17 nodes away is out of reach; a wall with a node above it is no shore.
  s.set_node({17, 1, 0}, engine::Node("default:stone"));
  fill(s, {-3, 1, 5}, {3, 2, 5}, "default:stone");
  ObjectRef ref = spawn(s, {0, 1.2, 0});
  Mob& m = mob(ref);
  m.in_liquid = "default:water_source";
  start(m, "wildkin:swim_to_land");
  EXPECT_TRUE(step_only(m, 0.1));
}

// ---- Wandering ----

// Runs `n` wander decisions (the action dropped after each) and counts the moves.
int count_moves(Mob& m, const std::shared_ptr<std::vector<WanderCall>>& calls, int n) {
  calls->clear();
  for (int i = 0; i < n; ++i) {
    m.clear_action();
    step_only(m, 0.1);
  }
  return int(calls->size());
}

TEST(WildkinUtilities, WanderMovesOneDrawInMoveChance) {
  struct Case {
    const char* utility;
    std::optional<int> move_chance;
    int lo, hi;  // moves out of 600
  };
  // Expected 120 (one in 5), 200 (one in 3), 300 (one in 2).
  const Case cases[] = {
      {"wildkin:wander", std::nullopt, 90, 150},
      {"wildkin:wander_skittish", std::nullopt, 165, 235},
      {"wildkin:wander_group", std::nullopt, 165, 235},
      {"wildkin:wander", 2, 260, 340},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utility) + " " + std::to_string(c.move_chance.value_or(0)));
    auto calls = std::make_shared<std::vector<WanderCall>>();
    wildkin::AnimalDef animal;
    animal.move_chance = c.move_chance;
    animal.wander_action = recording_wander(calls);
    TestServer s(options(utility_world(animal)));
    watcher(s);
    stone_floor(s);
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    Mob& m = mob(ref);
    start(m, c.utility);
    ASSERT_TRUE(installed(m));
    const int moves = count_moves(m, calls, 600);
    EXPECT_GE(moves, c.lo);
    EXPECT_LE(moves, c.hi);
    for (const WanderCall& call : *calls) {
      EXPECT_DOUBLE_EQ(call.timeout, 2);
      EXPECT_EQ(call.flag, std::string(c.utility) == "wildkin:wander_group");
    }
  }
}

TEST(WildkinUtilities, WanderIdlesWholeSecondsUpToIdleTime) {
  wildkin::AnimalDef animal;
  animal.idle_time = 3;
  TestServer s(options(utility_world(animal)));
  watcher(s);
  stone_floor(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.tracking_range = 2;  // every wander position lies beyond half of it: always idle
  start(m, "wildkin:wander");
  std::set<int> seen;
  for (int i = 0; i < 60; ++i) {
    m.clear_action();
    step_only(m, 0.1);
    ASSERT_TRUE(m.get_action());
    // Count the idle's length in steps of a quarter second.
    int quarters = 0;
    while (!run_action(m, 0.25)) ASSERT_LT(++quarters, 100);
    ++quarters;
    ASSERT_EQ(quarters % 4, 0);
    seen.insert(quarters / 4);
    EXPECT_EQ(m._anim, "stand");
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
}

TEST(WildkinUtilities, WanderStaysNearItsCentre) {
  auto calls = std::make_shared<std::vector<WanderCall>>();
  wildkin::AnimalDef animal;
  animal.move_chance = 1;
  animal.wander_action = recording_wander(calls);
  TestServer s(options(utility_world(animal)));
  watcher(s);
  stone_floor(s, 24);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:wander");
  EXPECT_EQ(count_moves(m, calls, 5), 5);
  // Carried 16 nodes off: every position (at most 0.6 + 1 + 2 + 3 away) lies more than 8,
  // half of 16, from the start.
  ref.set_pos({16, 0.5, 0});
  EXPECT_EQ(count_moves(m, calls, 20), 0);
  // A new start takes the new place as its centre.
  start(m, "wildkin:wander");
  EXPECT_EQ(count_moves(m, calls, 5), 5);
}

TEST(WildkinUtilities, WanderGroupRecentresOnItsKindEvery500Steps) {
  auto calls = std::make_shared<std::vector<WanderCall>>();
  wildkin::AnimalDef animal;
  animal.move_chance = 1;
  animal.wander_action = recording_wander(calls);
  TestServer s(options(utility_world(animal)));
  watcher(s);
  stone_floor(s, 24);
  // Two of the kind 18 nodes east: their mean is the centre after the 500th step, and every
  // wander position (at most 6.6 away) lies more than 10, half the tracking range, from it.
  ObjectRef a = spawn(s, {18, 0.5, 1});
  ObjectRef b = spawn(s, {18, 0.5, -1});
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.tracking_range = 20;
  m.store_nearby_objects();
  start(m, "wildkin:wander_group");
  EXPECT_EQ(count_moves(m, calls, 499), 499);
  EXPECT_EQ(count_moves(m, calls, 10), 0);  // the centre moved 18 nodes away

  // Alone, the animal keeps its own position as the centre and goes on moving.
  a.remove();
  b.remove();
  s.step(0.1);
  m.store_nearby_objects();
  start(m, "wildkin:wander_group");
  EXPECT_EQ(count_moves(m, calls, 520), 520);
}

TEST(WildkinUtilities, WanderSkittishMovesAwayFromASeenPlayer) {
  auto calls = std::make_shared<std::vector<WanderCall>>();
  wildkin::AnimalDef animal;
  animal.move_chance = 1;
  animal.wander_action = recording_wander(calls);
  TestServer s(options(utility_world(animal)));
  stone_floor(s, 16);
  s->objects().player_physics = false;
  auto sam = s.join("sam");
  sam.set_pos({-4, 0.5, 0});
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.store_nearby_objects();
  start(m, "wildkin:wander_skittish");
  // Until the 500th step the positions go every way; at it the player is seen to the west.
  count_moves(m, calls, 499);
  bool some_west = false;
  for (const WanderCall& c : *calls) some_west = some_west || c.goal.x < -0.5;
  EXPECT_TRUE(some_west);
  count_moves(m, calls, 1);
  ASSERT_EQ(calls->size(), 1u);
  EXPECT_GT((*calls)[0].goal.x, 1.3);  // east, 2 to 3 steps
  // The direction serves one move only.
  count_moves(m, calls, 40);
  some_west = false;
  for (const WanderCall& c : *calls) some_west = some_west || c.goal.x < -0.5;
  EXPECT_TRUE(some_west);
}

TEST(WildkinUtilities, WanderWithoutPositionInstallsNoStep) {
  TestServer s(options(utility_world()));
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  ref.remove();
  for (const char* u : {"wildkin:wander", "wildkin:wander_group", "wildkin:wander_skittish",
                        "wildkin:aerial_wander", "wildkin:aquatic_wander", "wildkin:eat_crop",
                        "wildkin:steal_from_chest"}) {
    SCOPED_TRACE(u);
    start(m, u);
    EXPECT_FALSE(installed(m));
  }
}

// ---- Grazing ----

TEST(WildkinUtilities, GrazingEatsTheTurfAheadOnce) {
  wildkin::AnimalDef animal;
  animal.consumable_nodes = {{"default:dirt_with_grass", "default:dirt"}};
  TestServer s(options(utility_world(animal)));
  auto w = watcher(s);
  stone_floor(s);
  s.set_node({0, 0, 1}, engine::Node("default:dirt_with_grass", 0, 3));
  ObjectRef ref = spawn(s, {0, 0.5, 0.6});  // the grass lies ahead (+z) of the feet
  ref.set_yaw(0);
  Mob& m = mob(ref);
  Wildkin::state(m).collected = true;
  w.events();
  start(m, "wildkin:eat_turf");
  EXPECT_FALSE(tick_utility(m, 0.5));
  EXPECT_EQ(s.node({0, 0, 1}).name, "default:dirt");
  EXPECT_EQ(s.node({0, 0, 1}).param2, 0);  // fresh parameters
  EXPECT_FALSE(Wildkin::state(m).collected);
  EXPECT_EQ(m.recall("collected"), engine::Value(false));
  EXPECT_EQ(m._anim, "eat");
  std::vector<engine::PlayerEvent> bits = w.events("particlespawner");
  ASSERT_EQ(bits.size(), 1u);
  const engine::NodeDef* grass = s.content().find_node("default:dirt_with_grass");
  EXPECT_EQ(bits[0].get("texture"), grass->tiles.front().name + "^[resize:8x8");
  EXPECT_EQ(bits[0].get("amount"), "6");
  EXPECT_EQ(bits[0].get("minpos"), engine::vec_text({0, -0.49, 1}));

  // More grass ahead is not eaten: the run ends once the pause is over.
  s.set_node({0, 0, 1}, engine::Node("default:dirt_with_grass"));
  EXPECT_FALSE(tick_utility(m, 0.4));
  EXPECT_FALSE(tick_utility(m, 0.4));  // the pause is over
  EXPECT_TRUE(tick_utility(m, 0.1));
  EXPECT_EQ(s.node({0, 0, 1}).name, "default:dirt_with_grass");

  // Stone ahead is not in the map: the run ends at once.
  s.set_node({0, 0, 1}, engine::Node("default:stone"));
  start(m, "wildkin:eat_turf");
  EXPECT_TRUE(tick_utility(m, 0.1));
}

// ---- Running to a place ----

TEST(WildkinUtilities, RunToPosRunsUntilItsTimeout) {
  struct Case {
    UtilityArgs args;
    int steps;  // of 1 s until it ends
  };
  const Case cases[] = {
      {{Vec3{5, 0.5, 0}}, 3},        // 3 s when no timeout is given
      {{Vec3{5, 0.5, 0}, 1.5}, 2},
      {{}, 1},                        // no goal: ends at once
  };
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    start(m, "wildkin:run_to_pos", c.args);
    int n = 1;
    while (!step_only(m, 1)) ASSERT_LT(++n, 10);
    EXPECT_EQ(n, c.steps);
  }
  start(m, "wildkin:run_to_pos", {Vec3{5, 0.5, 0}});
  step_only(m, 0.1);
  ASSERT_TRUE(m.get_action());
  run_action(m, 0.1);
  EXPECT_EQ(m._anim, "run");
}

// ---- Fleeing ----

TEST(WildkinUtilities, FleeEndsWhenTheAttackerIsGoneUnseenOrFar) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s, 20);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  ObjectRef attacker = spawn(s, {-3, 0.5, 0});
  Mob& m = mob(ref);
  wildkin::AnimalState& st = Wildkin::state(m);

  // Gone: ends and forgets.
  st._puncher = attacker;
  ObjectRef doomed = spawn(s, {-3, 0.5, 3});
  start(m, "wildkin:flee_from_target", {doomed});
  doomed.remove();
  EXPECT_TRUE(step_only(m));
  EXPECT_FALSE(st._puncher.valid());

  // In sight it runs away from the attacker.
  st._puncher = attacker;
  start(m, "wildkin:flee_from_target", {attacker});
  EXPECT_FALSE(step_only(m, 0.1));
  ASSERT_TRUE(m.get_action());
  run_action(m, 0.1);
  EXPECT_EQ(m._anim, "run");

  // Hidden behind a wall for 3 s: ends; a glimpse in between starts the 3 s again.
  fill(s, {-2, 1, -2}, {-2, 3, 2}, "default:stone");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(step_only(m, 0.5));  // 2.5 s unseen
  s.set_node({-2, 1, 0}, engine::Node("air"));
  s.set_node({-2, 2, 0}, engine::Node("air"));
  EXPECT_FALSE(step_only(m, 0.5));  // seen again
  s.set_node({-2, 1, 0}, engine::Node("default:stone"));
  s.set_node({-2, 2, 0}, engine::Node("default:stone"));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(step_only(m, 0.5));
  EXPECT_TRUE(step_only(m, 0.5));  // 3 s unseen
  EXPECT_FALSE(st._puncher.valid());

  // Farther than the tracking range: ends and forgets.
  fill(s, {-2, 1, -2}, {-2, 3, 2}, "air");
  st._puncher = attacker;
  start(m, "wildkin:flee_from_target", {attacker});
  EXPECT_FALSE(step_only(m, 0.1));
  ref.set_pos({14, 0.5, 0});  // 17 from the attacker, range 16
  EXPECT_TRUE(step_only(m, 0.1));
  EXPECT_FALSE(st._puncher.valid());
}

TEST(WildkinUtilities, HorseKicksOnlyWithinHalfWidthPlusHalf) {
  struct Case {
    double distance;
    const char* anim;  // after one action step
  };
  // The half-width is 0.4: the kick reaches 0.9, measured to the attacker's position with
  // its height rounded (0.5 above the horse's feet here).
  const Case cases[] = {{0.6, "punch_aoe"}, {0.8, "run"}, {3, "run"}};
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    ObjectRef attacker = spawn(s, {c.distance, 0.5, 0});
    Mob& m = mob(ref);
    m.width = 0.4;
    start(m, "wildkin:flee_from_target_defend", {attacker});
    EXPECT_FALSE(step_only(m, 0.1));
    ASSERT_TRUE(m.get_action());
    run_action(m, 0.1);
    EXPECT_EQ(m._anim, c.anim);
    ref.remove();
    attacker.remove();
  }
}

}  // namespace
