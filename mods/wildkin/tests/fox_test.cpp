// The fox: its definition, its flight from upright players, hunting, dropped food and the
// meal's despawn protection, the lasso, feeding and naming.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/objects/builtin_entities.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using movari::Mob;
using movari::UtilityScore;
using wildkin::Wildkin;

// Runs the registered fox kind on a small test server and checks what it decides and what it
// keeps. Each test builds its own Scene, spawns a fox and then either asks one utility for its
// score directly or steps the server and reads which utility was chosen. The scores explain the
// stepped tests: dropped food gives 0.7, a lasso holder 0.6, flight less than 0.5 and prey 0.4.
// Scoring also changes the mob, since it can clear _puncher and counts eat_cooldown down, so the
// number and order of score calls matter.
World fox_world() {
  World w;
  w.load = [](engine::Server&) {};  // only the package's own kinds
  return w;
}

// The members are built in order, so the server exists before watcher uses it, and the floor is
// laid last. The watcher stands 30 away while the fox tracks to 24, so this extra player never
// becomes something to flee from.
struct Scene {
  TestServer s{options(fox_world())};
  TestPlayer watch = watcher(s, {0, 1, -30});  // out of the fox's tracking range
  Scene() { stone_floor(s, 12); }
};

// Calls the entry's own scoring function without a server step, so no movement or choice of
// utility gets in between. A name that is not in the stack throws instead of passing for a score
// of 0.
UtilityScore score(Mob& m, const std::string& utility) {
  for (const auto& e : m.def().utility_stack)
    if (e.utility == utility) return e.get_score(m);
  throw std::out_of_range(utility);
}

// Gives the target a utility would act on. Missing args, an empty list or a first argument of
// another type all give an empty reference, so a comparison fails instead of crashing.
ObjectRef arg_object(const UtilityScore& s) {
  if (!s.args || s.args->empty()) return {};
  const ObjectRef* o = std::get_if<ObjectRef>(&s.args->front());
  return o ? *o : ObjectRef{};
}

// Selects a slot these tests leave unfilled, so the player holds nothing.
void empty_hand(TestPlayer& p) { p.wield(32); }

ObjectRef drop(TestServer& s, Vec3 pos, const std::string& item) {
  return s->objects().add_item(pos, engine::ItemStack::parse(item).value());
}

TEST(WildkinFox, Definition) {
  Scene sc;
  const movari::MobDef& d = *sc.s->package<movari::Movari>().registered_mobs.at("wildkin:fox");
  EXPECT_EQ(d.max_health, 15);
  EXPECT_EQ(d.armor_groups.at("fleshy"), 100);
  EXPECT_EQ(d.damage, 4);
  EXPECT_EQ(d.speed, 5);
  EXPECT_EQ(d.tracking_range, 24);
  EXPECT_EQ(d.despawn_after, std::optional<double>(2000));
  EXPECT_EQ(d.max_fall, 3);
  EXPECT_EQ(d.hitbox.width, 0.35);
  EXPECT_EQ(d.hitbox.height, 0.7);
  EXPECT_EQ(d.properties.mesh, "wildkin_fox.b3d");
  EXPECT_EQ(d.textures, (std::vector<movari::TextureVariant>{{"wildkin_fox_1.png"}}));
  EXPECT_TRUE(d.drops.empty());
  EXPECT_TRUE(d.sounds.count("hit") && d.sounds.size() == 1);
  EXPECT_EQ(d.follow, (std::vector<std::string>{"wildkin:rat_raw", "wildkin:mutton_raw",
                                                "wildkin:beef_raw", "wildkin:porkchop_raw",
                                                "wildkin:poultry_raw"}));
  std::vector<std::string> stack;
  for (const auto& e : d.utility_stack) stack.push_back(e.utility);
  // The comparison covers order as well as names, so moving an entry within the stack fails here.
  EXPECT_EQ(stack, (std::vector<std::string>{"wildkin:wander_skittish", "wildkin:swim_to_land",
                                             "wildkin:attack_target", "wildkin:flee_from_target",
                                             "wildkin:walk_to_food", "wildkin:follow_player"}));
  const wildkin::AnimalDef* a = d.ext.get<wildkin::AnimalDef>();
  // Stops the test when the extension or its callbacks are missing, because the lines below
  // dereference both.
  ASSERT_TRUE(a && a->head_data && a->on_eat_drop);
  EXPECT_EQ(a->head_data->pitch_correction, -67);
  EXPECT_TRUE(a->flee_puncher && a->catch_with_net && a->catch_with_lasso);
  EXPECT_TRUE(sc.s.content().find_item("wildkin:spawn_fox"));
}

TEST(WildkinFox, FlightGrowsAsAnUprightPlayerComesNear) {
  struct Case {
    double distance;
    bool sneaking;
    double score;
  };
  // The expected score is (24 - distance) / 48, which falls to 0 at the tracking range. At 4.8
  // that is 19.2 / 48 = 0.4, exactly the hunting score, so flight outweighs prey only when the
  // player is closer than that.
  const Case cases[] = {
      {0.5, false, 23.5 / 48}, {3, false, 21.0 / 48}, {4.8, false, 0.4}, {6, false, 0.375},
      {12, false, 0.25},       {20, false, 4.0 / 48}, {3, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    SCOPED_TRACE(c.sneaking);
    Scene sc;
    auto sam = sc.s.join("sam");
    sam.set_pos({c.distance, 0.5, 0}).sneak(c.sneaking);
    ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
    Mob& m = mob(fox);
    // No step runs in this test, so the list of nearby objects is gathered by hand before scoring.
    m.store_nearby_objects();
    const UtilityScore s = score(m, "wildkin:flee_from_target");
    EXPECT_NEAR(s.score, c.score, 1e-9);
    // Nobody has punched the fox here: merely being upright and near is enough for the player to
    // be held as _puncher.
    EXPECT_EQ(Wildkin::state(m)._puncher.valid(), !c.sneaking);
    if (c.score > 0) {
      EXPECT_EQ(arg_object(s), sam.ref());
    }
  }
}

TEST(WildkinFox, APunchBySneakingPlayerIsForgottenAndAnUprightOneIsFled) {
  for (bool sneaking : {true, false}) {
    SCOPED_TRACE(sneaking);
    Scene sc;
    auto sam = sc.s.join("sam");
    empty_hand(sam);
    ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
    Mob& m = mob(fox);
    sam.set_pos({1, 0.5, 0}).sneak(sneaking).punch(fox);
    // Must be read before the score below, which forgets a sneaking puncher. Up to this point both
    // cases look the same.
    EXPECT_EQ(Wildkin::state(m)._puncher, sam.ref());
    EXPECT_LT(m.hp, 15);
    const UtilityScore s = score(m, "wildkin:flee_from_target");
    EXPECT_EQ(s.score > 0, !sneaking);
    EXPECT_EQ(Wildkin::state(m)._puncher.valid(), !sneaking);
  }
}

TEST(WildkinFox, HuntsRatsAndChickensOnSafeGround) {
  struct Case {
    const char* prey;
    Vec3 pos;
    double score;
  };
  // The raised rat is about 10.4 away, well inside the range of 24, so its 0 comes from the height
  // and not from the distance. The cat stands where the rat scores 0.4, so only its kind rules it
  // out.
  const Case cases[] = {
      {"wildkin:rat", {3, 0.5, 0}, 0.4},
      {"wildkin:chicken", {3, 0.5, 0}, 0.4},
      {"wildkin:rat", {3, 0.5, 30}, 0},   // out of range
      {"wildkin:rat", {3, 10.5, 0}, 0},   // over a drop the fox would fall down
      {"wildkin:cat", {3, 0.5, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prey);
    Scene sc;
    ObjectRef prey = spawn(sc.s, c.pos, c.prey);
    ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
    const UtilityScore s = score(mob(fox), "wildkin:attack_target");
    EXPECT_DOUBLE_EQ(s.score, c.score);
    if (c.score > 0) {
      EXPECT_EQ(arg_object(s), prey);
    }
  }
}

TEST(WildkinFox, DroppedFoodIsWantedUnlessItHasJustEaten) {
  Scene sc;
  ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
  Mob& m = mob(fox);
  // Cobble is not in the follow list, so an item lying nearby is not enough. It stays on the
  // ground while the meat is scored, which shows that the fox picks out the food.
  drop(sc.s, {3, 0.6, 3}, "default:cobble");
  EXPECT_DOUBLE_EQ(score(m, "wildkin:walk_to_food").score, 0);
  ObjectRef meat = drop(sc.s, {4, 0.6, 0}, "wildkin:beef_raw");
  UtilityScore s = score(m, "wildkin:walk_to_food");
  EXPECT_DOUBLE_EQ(s.score, 0.7);
  EXPECT_EQ(arg_object(s), meat);

  // After a meal the entry stays silent for 60 evaluations.
  Wildkin::state(m).eat_cooldown = 60;
  // Each evaluation takes one off the cooldown, so exactly 60 calls bring it to 0 and the 61st
  // scores again. Another score call for this entry before the loop ends would shift the count.
  for (int i = 0; i < 60; ++i) ASSERT_DOUBLE_EQ(score(m, "wildkin:walk_to_food").score, 0) << i;
  EXPECT_EQ(Wildkin::state(m).eat_cooldown, 0);
  EXPECT_DOUBLE_EQ(score(m, "wildkin:walk_to_food").score, 0.7);
}

TEST(WildkinFox, FollowsOnlyAnOnlineLassoHolder) {
  Scene sc;
  auto bob = sc.s.join("bob");
  empty_hand(bob);
  ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
  Mob& m = mob(fox);
  EXPECT_DOUBLE_EQ(score(m, "wildkin:follow_player").score, 0);
  // Set directly, without the lasso item: a string names the holder, while a position stands for a
  // fence. The name is matched against the players online when the score is asked for.
  Wildkin::state(m)._lassod_to = std::string("bob");
  UtilityScore s = score(m, "wildkin:follow_player");
  EXPECT_DOUBLE_EQ(s.score, 0.6);
  EXPECT_EQ(arg_object(s), bob.ref());
  ASSERT_TRUE(s.args && s.args->size() == 2);
  EXPECT_EQ(std::get<bool>((*s.args)[1]), true);
  Wildkin::state(m)._lassod_to = std::string("carol");  // not online
  EXPECT_DOUBLE_EQ(score(m, "wildkin:follow_player").score, 0);
  Wildkin::state(m)._lassod_to = engine::Pos{1, 1, 1};  // tied to a fence
  EXPECT_DOUBLE_EQ(score(m, "wildkin:follow_player").score, 0);
}

TEST(WildkinFox, FeedingTamesAtTheFifthAndSparesItFromDespawning) {
  Scene sc;
  auto sam = sc.s.join("sam");
  sam.set_pos({1, 0.5, 0});
  sam.give("wildkin:rat_raw 5");
  ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
  Mob& m = mob(fox);
  // Four meals must leave the fox ownerless and still due to despawn. The fifth sets the owner,
  // clears the timer and uses up the last of the five rats.
  for (int i = 0; i < 4; ++i) sam.rightclick(fox);
  EXPECT_TRUE(m.despawn_after.has_value());
  EXPECT_EQ(Wildkin::state(m).owner, "");
  sam.rightclick(fox);
  EXPECT_EQ(Wildkin::state(m).owner, "sam");
  EXPECT_FALSE(m.despawn_after.has_value());
  EXPECT_EQ(sam.wielded().count(), 0);
}

TEST(WildkinFox, EatingAFindSparesItFromDespawning) {
  Scene sc;
  ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
  Mob& m = mob(fox);
  // Calls the callback alone, without any food or walking, so the result depends on nothing else.
  Wildkin::def_of(m).on_eat_drop(m);
  EXPECT_FALSE(m.despawn_after.has_value());
  // The memory holds an explicit false, not a missing entry, so the lifted timer is recorded along
  // with the fox.
  EXPECT_EQ(m.recall("despawn_after"), engine::Value(false));
}

TEST(WildkinFox, DiesOnceAndDropsNothing) {
  Scene sc;
  ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
  sc.s.step(0.3);
  mob(fox).hp = 0;
  sc.s.step(0.1);
  // Read after a short step, while the dying fox still exists; the longer step below removes it.
  EXPECT_EQ(mob(fox).get_utility(), std::optional<std::string>("wildkin:die"));
  sc.s.step(2);
  EXPECT_FALSE(fox.valid());
  // Dropped items would be found by this search as well, so an empty result also proves there was
  // no loot. The watcher is far outside the radius of 4.
  EXPECT_TRUE(sc.s->objects().get_objects_inside_radius({0, 0.5, 0}, 4).empty());
}

// ---- Behaviour ----

TEST(WildkinFox, FleesANearUprightPlayerRatherThanHuntButHuntsWhenThePlayerSneaks) {
  // At distance 3 an upright player gives 21 / 48 = 0.4375, just above the rat's 0.4, so the fox
  // flees. Sneaking brings flight to 0 and the rat wins.
  for (bool sneaking : {false, true}) {
    SCOPED_TRACE(sneaking);
    Scene sc;
    auto sam = sc.s.join("sam");
    empty_hand(sam);
    sam.set_pos({-3, 0.5, 0}).sneak(sneaking);
    spawn(sc.s, {2, 0.5, 0}, "wildkin:rat");
    ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
    sc.s.step(0.1);
    EXPECT_EQ(mob(fox).get_utility(),
              std::optional<std::string>(sneaking ? "wildkin:attack_target" : "wildkin:flee_from_target"));
  }
}

TEST(WildkinFox, GoesForMeatBeforeFleeingAndEatsOneOfTheStack) {
  Scene sc;
  auto sam = sc.s.join("sam");
  empty_hand(sam);
  // At distance 2 flight scores 22 / 48, about 0.46, which is still below the 0.7 for food.
  sam.set_pos({-2, 0.5, 0});
  ObjectRef meat = drop(sc.s, {3, 0.6, 0}, "wildkin:beef_raw 3");
  ObjectRef fox = spawn(sc.s, {0, 0.5, 0}, "wildkin:fox");
  Mob& m = mob(fox);
  sc.s.step(0.1);
  EXPECT_EQ(m.get_utility(), std::optional<std::string>("wildkin:walk_to_food"));
  // Ends as soon as the meal starts the cooldown, or after 60 steps if the fox never eats. The
  // player is put back two blocks away after each step, so the urge to flee lasts all the way to
  // the meat.
  for (int i = 0; i < 60 && Wildkin::state(m).eat_cooldown == 0; ++i) {
    sc.s.step(0.1);
    sam.set_pos(fox.get_pos() + Vec3{-2, 0, 0});
  }
  ASSERT_TRUE(meat.valid());
  EXPECT_EQ(meat.entity_as<engine::BuiltinItem>()->itemstring, "wildkin:beef_raw 2");
  EXPECT_FALSE(m.despawn_after.has_value());
  EXPECT_GT(Wildkin::state(m).eat_cooldown, 0);
}

}  // namespace
