// The companion, rider and raider utilities: following with and without food, staying
// seated, playing and pestering, smashing vessels, taming and riding, hunting, eating
// dropped food, and raiding crops and chests.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/builtin_entities.h"
#include "mods/wildkin/tests/utilities_fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using movari::UtilityArgs;
using wildkin::Wildkin;

// ---- Following ----

TEST(WildkinCompanionUtilities, FollowEndsWithoutFoodUnlessForced) {
  struct Case {
    bool forced;
    bool holds_food;
    bool ends;
  };
  const Case cases[] = {
      {false, true, false}, {false, false, true}, {true, false, false}, {true, true, false}};
  // Either food in the hand or the forced flag keeps the run alive, so the case with both false is
  // the one that ends on its first tick.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.forced) + std::to_string(c.holds_food));
    TestServer s(options(utility_world()));
    stone_floor(s);
    s->objects().player_physics = false;
    auto sam = s.join("sam");
    sam.set_pos({5, 0.5, 0});
    if (c.holds_food) sam.give("default:apple");
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    Mob& m = mob(ref);
    start(m, "wildkin:follow_player", {sam.ref(), c.forced});
    EXPECT_EQ(tick_utility(m), c.ends);
    if (!c.ends) {
      EXPECT_EQ(m._anim, "walk");  // the pursuit
    }
  }
}

TEST(WildkinCompanionUtilities, FollowStandsStillCloseToThePlayer) {
  TestServer s(options(utility_world()));
  stone_floor(s);
  s->objects().player_physics = false;
  auto sam = s.join("sam");
  sam.set_pos({1.2, 0.5, 0});  // within the half-width 0.4 plus 1
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.width = 0.4;
  start(m, "wildkin:follow_player", {sam.ref(), true});
  EXPECT_FALSE(tick_utility(m, 0.5));
  EXPECT_EQ(m._anim, "stand");
  EXPECT_FALSE(tick_utility(m, 0.4));
  // The limit is 0.4 + 1 = 1.4, so 1.5 is just out of it. The mob does not react at once: the idle
  // begun on the first tick has run 0.5 + 0.4 = 0.9 s and must reach its full second before the
  // next tick can choose the walk.
  sam.set_pos({1.5, 0.5, 0});
  EXPECT_FALSE(tick_utility(m, 0.1));  // the idle second is over
  EXPECT_FALSE(tick_utility(m, 0.1));
  EXPECT_EQ(m._anim, "walk");
  // The run was started as forced, yet a player with no hit points left still ends it.
  sam.set_hp(0);
  EXPECT_TRUE(tick_utility(m, 0.1));
}

// ---- Staying seated ----

TEST(WildkinCompanionUtilities, StaySitsWhileOrderedTo) {
  struct Case {
    const char* order;
    bool ends;
  };
  const Case cases[] = {{"sit", false}, {"", true}, {"wander", true}, {"follow", true}};
  TestServer s(options(utility_world()));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    Wildkin::state(m).order = c.order;
    // One mob serves all the cases, so the animation is emptied to make sure that a "sit" seen
    // below was set by this run.
    m._anim = "";
    start(m, "wildkin:stay");
    EXPECT_EQ(tick_utility(m), c.ends);
    if (!c.ends) {
      EXPECT_EQ(m._anim, "sit");
    }
  }
}

// ---- Playing and pestering ----

TEST(WildkinCompanionUtilities, PlayHopsShowsHeartsAndAddsTrustUpToFive) {
  TestServer s(options(utility_world()));
  stone_floor(s);
  s->objects().player_physics = false;
  auto sam = s.join("sam");
  sam.set_pos({0.5, 0.5, 0});
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.width = 0.4;
  wildkin::AnimalState& st = Wildkin::state(m);
  // Six rounds go one past the cap: trust follows the round number from 1 to 5, and the sixth play
  // must leave it at 5.
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    // The previous round left the cooldown at 60, which would refuse the next play, so it is taken
    // back to 0 by hand.
    st.trust_cooldown = 0;
    // The hop is compared as an exact upward speed of 2, so nothing may be left over from the last
    // round's hop.
    ref.set_velocity({});
    // Reading the events also discards them. Without this, the count of one heart spawner below
    // could include events from before this round.
    sam.events();
    start(m, "wildkin:play_with_player", {sam.ref()});
    EXPECT_FALSE(step_only(m, 0.1));
    EXPECT_DOUBLE_EQ(ref.get_velocity().y, 2);  // the hop
    const std::vector<engine::PlayerEvent> hearts = sam.events("particlespawner");
    ASSERT_EQ(hearts.size(), 1u);
    EXPECT_EQ(hearts[0].get("texture"), "heart.png");
    EXPECT_EQ(st.trust["sam"], std::min(round, 5));
    // The cooldown is written in the same step as the hop and the trust, and still holds its full
    // 60 here because no further step has run.
    EXPECT_DOUBLE_EQ(st.trust_cooldown, 60);
    // The pause of 0.5 s, then the play is over.
    EXPECT_FALSE(tick_utility(m, 0.5));
    EXPECT_TRUE(tick_utility(m, 0.1));
  }
  // While the trust cooldown runs, no play starts.
  start(m, "wildkin:play_with_player", {sam.ref()});
  // The last round's cooldown was not cleared, and trust is already at its cap. The refusal shows
  // as a run that ends on its first step.
  EXPECT_TRUE(step_only(m, 0.1));
}

// Two separate runs cover the two ways out: a player 6 nodes off who is not reached before time
// runs out, and one at 0.3 who is played with at once.
TEST(WildkinCompanionUtilities, BotherEndsAfterOnePlayOrFiveSeconds) {
  TestServer s(options(utility_world()));
  stone_floor(s);
  s->objects().player_physics = false;
  auto sam = s.join("sam");
  sam.set_pos({6, 0.5, 0});
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.width = 0.4;
  start(m, "wildkin:bother_player", {sam.ref()});
  // Four steps of 1 s leave the run at 4 s, still under its limit. The utility is stepped alone
  // here, so the passing time is what ends it and not an arrival at the player.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(step_only(m, 1));
  EXPECT_TRUE(step_only(m, 1));  // 5 s

  sam.set_pos({0.3, 0.5, 0});
  // Starting again also starts the 5 seconds afresh; otherwise the run that has just timed out
  // would leave no time for this play.
  start(m, "wildkin:bother_player", {sam.ref()});
  EXPECT_FALSE(tick_utility(m, 0.3));
  EXPECT_EQ(m._anim, "play");
  EXPECT_FALSE(tick_utility(m, 0.3));  // the pause is over
  EXPECT_TRUE(tick_utility(m, 0.1));
}

// ---- Smashing glass ----

TEST(WildkinCompanionUtilities, VesselIsSmashedIntoFragmentsOnce) {
  World w = utility_world();
  // The bottle, the drinking glass and the fragments are named under "vessels", so that package is
  // loaded beside the mod under test.
  w.packages = {"wildkin", "vessels"};
  TestServer s(options(w));
  watcher(s);
  stone_floor(s);
  s.set_node({0, 1, 0}, engine::Node("vessels:glass_bottle"));
  // The cat starts 0.3 from the bottle, within reach, so the first tick already smashes it without
  // a walk.
  ObjectRef ref = spawn(s, {0.3, 0.5, 0});
  Mob& m = mob(ref);
  m.width = 0.4;
  start(m, "wildkin:destroy_nearby_vessel");
  EXPECT_FALSE(tick_utility(m, 0.3));
  EXPECT_EQ(s.node({0, 1, 0}).name, "air");
  EXPECT_EQ(m._anim, "smack");
  std::vector<std::string> dropped;
  // The search also returns objects that are not items, such as the cat itself about 0.6 away; the
  // cast gives null for those and they are skipped. Comparing the whole list then proves that
  // exactly one item dropped.
  for (ObjectRef o : s->objects().get_objects_inside_radius({0, 1, 0}, 1))
    if (const auto* item = o.entity_as<engine::BuiltinItem>()) dropped.push_back(item->itemstring);
  EXPECT_EQ(dropped, std::vector<std::string>{"vessels:glass_fragments"});
  // The smack was set in the tick of 0.3 s, so 0.3 + 0.5 = 0.8 s takes it past its pause. The run
  // reports its end one tick later.
  EXPECT_FALSE(tick_utility(m, 0.5));  // the 0.7 s pause is over
  EXPECT_TRUE(tick_utility(m, 0.1));

  // Nothing left within 6: ends at once.
  start(m, "wildkin:destroy_nearby_vessel");
  EXPECT_TRUE(tick_utility(m, 0.1));

  // A vessel replaced before the cat arrives ends the raid and the node stays.
  s.set_node({4, 1, 0}, engine::Node("vessels:drinking_glass"));
  // The glass is 4 nodes away, inside the search distance of 6 but out of reach, which leaves time
  // to swap the node during the walk.
  start(m, "wildkin:destroy_nearby_vessel");
  EXPECT_FALSE(tick_utility(m, 0.1));  // walks there
  s.set_node({4, 1, 0}, engine::Node("default:stone"));
  // Moving the cat to 0.3 from the node and dropping the walk makes the next tick behave as an
  // arrival. The node has to be looked at again there, or the stone would be removed in place of
  // the glass.
  ref.set_pos({4.3, 0.5, 0});
  m.clear_action();
  EXPECT_TRUE(tick_utility(m, 0.1));
  EXPECT_EQ(s.node({4, 1, 0}).name, "default:stone");
}

// ---- Taming and riding ----

struct Ride {
  // The order of these members matters: they are initialised as declared, and sam joins through s.
  // On destruction the order is reversed, so the player goes before the server.
  TestServer s;
  engine::testing::TestPlayer sam;
  ObjectRef horse;
  // Points into the entity behind `horse`, so it can be used for as long as that object exists.
  Mob* m;
  explicit Ride(World w = utility_world())
      : s(options(std::move(w))), sam(s.join("sam")) {
    stone_floor(s);
    s->objects().player_physics = false;
    horse = spawn(s, {0, 0.5, 0});
    // With the horse facing 0, a look angle given by a test is at the same time the angle between
    // the rider's look and the horse's heading.
    horse.set_yaw(0);
    m = &mob(horse);
    // Seating comes before any utility starts, because taming takes its rider from the horse's
    // state and not from an argument.
    wildkin_of(s).mount(*m, sam.ref(), wildkin::Seat{{0, 0.6, 0.5}, {-75, 180, 0}});
  }
};

// At 0.5 s a step, 10 steps are 5 s of looking the horse's way until it is tamed, and 20 steps are
// 10 s of looking away until it throws the rider off. Sneaking gets the rider down in the first
// step, with no owner and no particles.
TEST(WildkinCompanionUtilities, TamingByLookingTheHorsesWay) {
  struct Case {
    const char* name;
    double look_yaw_deg;
    bool sneak;
    int steps;  // of 0.5 s until the rider is set down
    bool tamed;
    const char* particles;
  };
  const Case cases[] = {
      {"looking its way the whole time", 0, false, 10, true, "movari_particle_green.png"},
      {"looking within 45 degrees", 40, false, 10, true, "movari_particle_green.png"},
      {"looking away the whole time", 180, false, 20, false, "movari_particle_red.png"},
      {"sneaking", 0, true, 1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ride r;
    wildkin::AnimalState& st = Wildkin::state(*r.m);
    ASSERT_TRUE(st.rider.valid());
    r.sam.look(c.look_yaw_deg, 0);
    r.sam.sneak(c.sneak);
    start(*r.m, "wildkin:tame_horse");
    ASSERT_TRUE(installed(*r.m));
    // The rider keeps its size on the horse's double-size model.
    EXPECT_DOUBLE_EQ(r.sam.ref().get_properties().visual_size.x, 0.5);
    // Drops what was sent while mounting and starting, so that the particles read after the loop
    // belong to the outcome of the taming.
    r.sam.events();
    // Counting starts at 1 because the call that ends the loop is itself a step: an end on the
    // very first call gives 1, as in the sneaking case. The bound of 40 turns a run that does not
    // end into a failure instead of a hang.
    int n = 1;
    while (!step_only(*r.m, 0.5)) ASSERT_LT(++n, 40);
    EXPECT_EQ(n, c.steps);
    EXPECT_FALSE(st.rider.valid());
    EXPECT_FALSE(r.sam.ref().get_attach_parent().valid());
    EXPECT_DOUBLE_EQ(r.sam.ref().get_properties().visual_size.x, 1);
    EXPECT_EQ(st.owner, c.tamed ? "sam" : "");
    // The owner is held twice, in the live state and in the mob's remembered values. Both must
    // agree, and a failed taming leaves the remembered one empty.
    EXPECT_EQ(r.m->recall("owner"), c.tamed ? engine::Value(std::string("sam")) : engine::Value());
    std::string shown;
    // Keeps the texture of the last spawner; with no spawner at all the string stays empty, which
    // is what the sneaking case expects.
    for (const engine::PlayerEvent& e : r.sam.events("particlespawner")) shown = e.get("texture");
    EXPECT_EQ(shown, c.particles);
  }
}

TEST(WildkinCompanionUtilities, TamingEndsWhenTheRiderIsGone) {
  Ride r;
  start(*r.m, "wildkin:tame_horse");
  EXPECT_FALSE(step_only(*r.m, 0.1));
  // The rider is cleared from the state directly, without setting them down, so the step has to
  // notice the empty reference by itself.
  Wildkin::state(*r.m).rider = {};
  EXPECT_TRUE(step_only(*r.m, 0.1));

  // Without a rider at the start there is no step.
  start(*r.m, "wildkin:tame_horse");
  EXPECT_FALSE(installed(*r.m));
}

TEST(WildkinCompanionUtilities, RiderKeepsItsSizeWhenTamingOrRidingStartsAgain) {
  // A punch clears the horse's utility and the next evaluation starts the same one again,
  // with the rider still seated at the size the first start gave them.
  for (const char* utility : {"wildkin:tame_horse", "wildkin:mount_horse"}) {
    SCOPED_TRACE(utility);
    Ride r;
    // Riding is given its player as an argument, while taming finds the rider in the horse's
    // state.
    const UtilityArgs args = std::string(utility) == "wildkin:mount_horse"
                                 ? UtilityArgs{r.sam.ref()}
                                 : UtilityArgs{};
    // Halving the current size on each start would give 0.5, 0.25 and then 0.125. The size must
    // stay at 0.5 through all three starts.
    for (int start_no = 1; start_no <= 3; ++start_no) {
      SCOPED_TRACE(start_no);
      start(*r.m, utility, args);
      ASSERT_TRUE(installed(*r.m));
      EXPECT_DOUBLE_EQ(r.sam.ref().get_properties().visual_size.x, 0.5);
      EXPECT_DOUBLE_EQ(r.sam.ref().get_properties().visual_size.y, 0.5);
      EXPECT_FALSE(step_only(*r.m, 0.1));
      // Ends the utility without setting the rider down, so the next start meets a player who is
      // still attached and already at half size.
      r.m->clear_utility();
    }
    // Set down, the rider is back to full size; seated again, halved once more from there.
    wildkin_of(r.s).mount(*r.m, r.sam.ref());
    // The rider was still seated, so the mount call above without a seat served to set them down,
    // and that restores the full size. The next halving therefore starts from 1 and gives 0.5 once
    // more.
    EXPECT_DOUBLE_EQ(r.sam.ref().get_properties().visual_size.x, 1);
    wildkin_of(r.s).mount(*r.m, r.sam.ref(), wildkin::Seat{{0, 0.6, 0.5}, {-75, 180, 0}});
    start(*r.m, utility, args);
    EXPECT_DOUBLE_EQ(r.sam.ref().get_properties().visual_size.x, 0.5);
  }
}

TEST(WildkinCompanionUtilities, RidingSpeedsByKeysAndGround) {
  struct Case {
    const char* name;
    engine::PlayerControls keys;
    bool on_ground;
    double forward;  // the horse's speed is 4
    const char* anim;
  };
  engine::PlayerControls none, up, run;
  up.up = true;
  // The run key is held together with forward; running alone is not among the cases.
  run.up = run.aux1 = true;
  const Case cases[] = {
      {"no keys", none, true, 0, "stand"},
      {"forward", up, true, 4, "walk"},
      {"forward and run", run, true, 6, "run"},
      {"forward and run in the air", run, false, 4.5, "run"},
  };
  // Running raises the speed from 4 to 6, one and a half times. Off the ground the same keys give
  // 4.5, three quarters of the running speed, while the animation stays "run".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ride r;
    r.sam.look(0, 0);
    r.sam.controls(c.keys);
    start(*r.m, "wildkin:mount_horse", {r.sam.ref()});
    // The ground contact is set by hand after the start and before the step that reads it.
    r.m->touching_ground = c.on_ground;
    r.horse.set_velocity({});
    EXPECT_FALSE(step_only(*r.m, 0.1));
    const Vec3 v = r.horse.get_velocity();
    // Just the horizontal length is compared, so neither the heading nor a vertical speed can
    // affect the result. The tolerance covers rounding when the speed is split into x and z.
    EXPECT_NEAR(std::hypot(v.x, v.z), c.forward, 1e-9);
    EXPECT_EQ(r.m->_anim, c.anim);
  }
}

TEST(WildkinCompanionUtilities, RidingJumpsTurnsAndDismountsOnSneak) {
  Ride r;
  Wildkin::state(*r.m).jump_power = 3;
  engine::PlayerControls jump;
  jump.jump = true;
  r.sam.controls(jump);
  // The look is a quarter turn from the horse's heading of 0, which gives the step something to
  // turn toward.
  r.sam.look(90, 0);
  start(*r.m, "wildkin:mount_horse", {r.sam.ref()});
  r.m->touching_ground = true;
  r.horse.set_velocity({});
  EXPECT_FALSE(step_only(*r.m, 0.1));
  EXPECT_DOUBLE_EQ(r.horse.get_velocity().y, 3);
  EXPECT_GT(r.horse.get_yaw(), 0.1);  // turning toward the look
  // Rising in the air plays "rear".
  r.m->touching_ground = false;
  // The horse still has the upward speed of 3 from the jump. Being off the ground while rising is
  // what selects "rear" over the standing and walking animations.
  EXPECT_FALSE(step_only(*r.m, 0.1));
  EXPECT_EQ(r.m->_anim, "rear");

  // Sneaking ends the ride within the same step, and the player must be released on both sides:
  // the horse's rider reference and the player's attachment.
  r.sam.sneak(true);
  EXPECT_TRUE(step_only(*r.m, 0.1));
  EXPECT_FALSE(Wildkin::state(*r.m).rider.valid());
  EXPECT_FALSE(r.sam.ref().get_attach_parent().valid());
}

// ---- Hunting ----

TEST(WildkinCompanionUtilities, AttackPunchesOnceThenResets) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s, 20);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  ObjectRef prey = spawn(s, {0.8, 0.5, 0});
  Mob& m = mob(ref);
  m.width = 0.4;
  wildkin::AnimalState& st = Wildkin::state(m);
  st._target = prey;
  start(m, "wildkin:attack_target", {prey});
  EXPECT_FALSE(step_only(m, 0.1));
  // The cooldown is charged when the punch starts, before its action has run. While the run lasts
  // it marks that the punch has been made.
  EXPECT_DOUBLE_EQ(st.punch_cooldown, 1.5);
  ASSERT_TRUE(m.get_action());
  // The jump and punch lands at once at this distance; the run then ends and resets.
  run_action(m, 0.1);
  m.clear_action();
  // The prey is alive and still close, yet the run ends because its one punch is spent. Both
  // fields live in the mob's state and outlast the utility, so they have to be reset here or the
  // next hunt would begin with them.
  EXPECT_TRUE(step_only(m, 0.1));
  EXPECT_DOUBLE_EQ(st.punch_cooldown, 0);
  EXPECT_FALSE(st._target.valid());
}

// The cooldown belongs to the mob and not to the run, so a hunt that was replaced before its end
// can leave some behind. The new run counts it down before it punches.
TEST(WildkinCompanionUtilities, AttackWaitsForALeftoverCooldownAndStopsOutOfRange) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s, 20);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  ObjectRef prey = spawn(s, {0.8, 0.5, 0});
  Mob& m = mob(ref);
  m.width = 0.4;
  wildkin::AnimalState& st = Wildkin::state(m);
  st.punch_cooldown = 1;  // left over from a replaced run
  st._target = prey;
  start(m, "wildkin:attack_target", {prey});
  EXPECT_FALSE(step_only(m, 0.5));
  // The first 0.5 s takes the leftover from 1 to 0.5 and no punch begins. The next 0.5 s brings it
  // to 0, and the punch then sets it to 1.5.
  EXPECT_DOUBLE_EQ(st.punch_cooldown, 0.5);
  m.clear_action();
  EXPECT_FALSE(step_only(m, 0.5));
  EXPECT_DOUBLE_EQ(st.punch_cooldown, 1.5);  // the punch started

  // The prey beyond the tracking range: stop, forget it, cooldown back to 0.
  start(m, "wildkin:attack_target", {prey});
  // The prey is moved after the start, so it is the running step that must find it out of range,
  // with the punch cooldown still at 1.5.
  prey.set_pos({17, 0.5, 0});
  EXPECT_TRUE(step_only(m, 0.1));
  EXPECT_DOUBLE_EQ(st.punch_cooldown, 0);
  EXPECT_FALSE(st._target.valid());
}

// ---- Eating dropped food ----

TEST(WildkinCompanionUtilities, DroppedFoodLosesOneItemPerMeal) {
  struct Case {
    const char* utility;
    const char* stack;
    const char* left;  // "" = the dropped item is gone
    const char* anim;
  };
  const Case cases[] = {
      {"wildkin:walk_to_food", "default:apple 3", "default:apple 2", "eat"},
      {"wildkin:walk_to_food", "default:apple", "", "eat"},
      {"wildkin:fly_to_food", "default:apple 2", "default:apple", "eat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.utility) + " " + c.stack);
    auto meals = std::make_shared<int>(0);
    wildkin::AnimalDef animal;
    // The counter is shared by value with the callback, which goes into the server's world, so it
    // stays alive for as long as either the callback or the test holds it.
    animal.on_eat_drop = [meals](Mob&) { ++*meals; };
    TestServer s(options(utility_world(animal)));
    watcher(s);
    stone_floor(s);
    ObjectRef food = s->objects().add_item({0.6, 0.5, 0}, *engine::ItemStack::parse(c.stack));
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    Mob& m = mob(ref);
    start(m, c.utility, {food});
    // The food lies 0.6 away, within reach, so the first tick eats: one item goes, the callback
    // runs and the cooldown is set together.
    EXPECT_FALSE(tick_utility(m, 0.5));
    EXPECT_EQ(*meals, 1);
    EXPECT_DOUBLE_EQ(Wildkin::state(m).eat_cooldown, 60);
    EXPECT_EQ(m._anim, c.anim);
    // An empty expected string means that the last item was eaten and the whole object removed.
    // Otherwise the object stays with its stack one smaller, and a single remaining item is
    // written without a count.
    if (*c.left) {
      ASSERT_TRUE(food.valid());
      EXPECT_EQ(food.entity_as<engine::BuiltinItem>()->itemstring, c.left);
    } else {
      EXPECT_FALSE(food.valid());
    }
    EXPECT_FALSE(tick_utility(m, 0.5));  // the meal's second is over
    EXPECT_TRUE(tick_utility(m, 0.1));
    // The stacks of 3 and 2 still have food in reach when the run ends, so the count shows that
    // the run does not take a second bite.
    EXPECT_EQ(*meals, 1);  // one meal per run
  }
}

// The utility holds a reference to an object that others can remove at any moment. It has to be
// checked during the walk, not just at the start, and a lost one ends the run.
TEST(WildkinCompanionUtilities, VanishedFoodEndsTheWalk) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  ObjectRef food = s->objects().add_item({5, 0.5, 0}, engine::ItemStack("default:apple", 1));
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:walk_to_food", {food});
  EXPECT_FALSE(tick_utility(m, 0.1));
  EXPECT_EQ(m._anim, "walk");
  food.remove();
  EXPECT_TRUE(tick_utility(m, 0.1));
}

// ---- Raiding crops ----

TEST(WildkinCompanionUtilities, CropRaidTakesOneStageOff) {
  struct Case {
    const char* crop;
    const char* after;
    uint8_t param2;
    bool eats;
  };
  const Case cases[] = {
      {"farming:wheat_5", "farming:wheat_4", 3, true},
      {"farming:wheat_2", "farming:wheat_1", 3, true},
      {"farming:wheat_1", "farming:wheat_1", 0, false},  // stage 0 does not exist
  };
  // wheat_5 becomes wheat_4, and wheat_2 becomes wheat_1. For wheat_1 the next name down would be
  // wheat_0, which is no node, so the crop is left as it is and the run ends in its first tick.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crop);
    TestServer s(options(utility_world()));
    watcher(s);
    stone_floor(s);
    s.set_node({0, 1, 0}, engine::Node(c.crop));
    ObjectRef ref = spawn(s, {0.3, 0.5, 0});
    Mob& m = mob(ref);
    m.width = 0.4;
    start(m, "wildkin:eat_crop");
    // Holds for wheat_1 too: the utility is installed, and the refusal comes from its first step.
    ASSERT_TRUE(installed(m));
    EXPECT_EQ(tick_utility(m, 0.3), !c.eats);
    EXPECT_EQ(s.node({0, 1, 0}).name, c.after);
    // The crop is placed without a param2. A bitten one must come back with 3, while the refused
    // one keeps 0, which shows that its node was not rewritten.
    EXPECT_EQ(s.node({0, 1, 0}).param2, c.param2);
    if (!c.eats) continue;
    EXPECT_EQ(m._anim, "eat");
    EXPECT_FALSE(tick_utility(m, 0.3));
    EXPECT_TRUE(tick_utility(m, 0.1));
    EXPECT_EQ(s.node({0, 1, 0}).name, c.after);  // one stage per raid
  }
}

// With nothing to raid the utility still starts, and its first tick reports the end.
TEST(WildkinCompanionUtilities, CropRaidWithoutCropsEnds) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:eat_crop");
  EXPECT_TRUE(tick_utility(m, 0.1));
}

// ---- Raiding chests ----

// Puts a chest at `p` holding `items` in its first slots; with an owner it is locked.
void chest(TestServer& s, engine::Pos p, const std::vector<std::string>& items,
           const std::string& owner = "") {
  // The node has to be in place before its metadata is filled, since the owner and the "main" list
  // belong to the chest at that position.
  s.set_node(p, engine::Node(owner.empty() ? "default:chest" : "default:chest_locked"));
  engine::NodeMetaRef meta = s.meta(p);
  if (!owner.empty()) meta.set_string("owner", owner);
  // Stacks go into slots 0, 1, 2 and so on in the order given. The strings must be valid item
  // strings, because the parse result is dereferenced straight away.
  for (size_t i = 0; i < items.size(); ++i)
    meta.inventory().set_stack("main", int(i), *engine::ItemStack::parse(items[i]));
}

// Returns the filled slots in order and leaves out the empty ones, so a stack that was eaten up
// vanishes from the list and the later ones close up.
std::vector<std::string> chest_items(TestServer& s, engine::Pos p) {
  std::vector<std::string> out;
  engine::Inventory& inv = s.meta(p).inventory();
  for (int i = 0; i < inv.get_size("main"); ++i)
    if (!inv.get_stack("main", i).empty()) out.push_back(inv.get_stack("main", i).to_string());
  return out;
}

// Runs one raid from `from` to its end, the rat brought next to its target.
void raid(Mob& m, Vec3 from, engine::Pos target) {
  // Repeated raids leave the rat beside the last chest, so it is put back first and every raid
  // starts from the same place.
  m.object().set_pos(from);
  start(m, "wildkin:steal_from_chest");
  // A failed ASSERT returns from this helper alone and the calling test carries on. GoogleTest
  // also requires the function to return void for it.
  ASSERT_TRUE(installed(m));
  m.object().set_pos(Vec3(target) + Vec3{0.9, -0.5, 0});
  // Drops the action in progress so that the next tick decides from the new position beside the
  // chest.
  m.clear_action();
  // Allows for about 10 s, 40 ticks of 0.25 s, before an unending raid counts as a failure.
  int n = 0;
  while (!tick_utility(m, 0.25)) ASSERT_LT(++n, 40);
}

TEST(WildkinCompanionUtilities, ChestRaidTakesFoodOneAtATimeFromTheLastUnownedChest) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  // Listed by z, y, x: the locked chest comes last, the unowned one at z = 2 before it.
  chest(s, {3, 1, -2}, {"default:apple 5"});
  chest(s, {3, 1, 2}, {"default:stone 4", "farming:bread 2", "default:apple"});
  chest(s, {3, 1, 4}, {"default:apple 9"}, "kim");
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.width = 0.4;

  // The stone in the first slot is passed over as no food. The bread after it goes from 2 to 1,
  // then disappears, then the apple goes: three raids for three items, one in each.
  raid(m, {0, 0.5, 0}, {3, 1, 2});
  EXPECT_EQ(chest_items(s, {3, 1, 2}),
            (std::vector<std::string>{"default:stone 4", "farming:bread", "default:apple"}));
  raid(m, {0, 0.5, 0}, {3, 1, 2});
  EXPECT_EQ(chest_items(s, {3, 1, 2}), (std::vector<std::string>{"default:stone 4", "default:apple"}));
  raid(m, {0, 0.5, 0}, {3, 1, 2});
  EXPECT_EQ(chest_items(s, {3, 1, 2}), (std::vector<std::string>{"default:stone 4"}));
  // Only stone left: the raid ends after the approach with nothing taken.
  raid(m, {0, 0.5, 0}, {3, 1, 2});
  EXPECT_EQ(chest_items(s, {3, 1, 2}), (std::vector<std::string>{"default:stone 4"}));
  // The other two chests are compared at the end, after four raids, so a bite taken from either of
  // them in any raid would show.
  EXPECT_EQ(chest_items(s, {3, 1, 4}), (std::vector<std::string>{"default:apple 9"}));
  EXPECT_EQ(chest_items(s, {3, 1, -2}), (std::vector<std::string>{"default:apple 5"}));
}

TEST(WildkinCompanionUtilities, ChestRaidLeavesAStoreThatGotAnOwnerOnTheWay) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  chest(s, {3, 1, 0}, {"default:apple 5"});
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.width = 0.4;
  start(m, "wildkin:steal_from_chest");
  ASSERT_TRUE(installed(m));
  EXPECT_FALSE(tick_utility(m, 0.1));  // on its way to the unowned chest
  // Just the metadata changes; the node is still a plain "default:chest". The owner must therefore
  // be read again on arrival, and the node's name would not give it away.
  s.meta({3, 1, 0}).set_string("owner", "kim");
  ref.set_pos({3.9, 0.5, 0});
  m.clear_action();
  int n = 0;
  while (!tick_utility(m, 0.25)) ASSERT_LT(++n, 40);
  EXPECT_EQ(chest_items(s, {3, 1, 0}), (std::vector<std::string>{"default:apple 5"}));
  // The unchanged contents show that nothing was taken, and this shows that the rat did not go
  // through the motions of eating either.
  EXPECT_NE(m._anim, "eat");
}

TEST(WildkinCompanionUtilities, ChestRaidNearOnlyALockedChestEnds) {
  TestServer s(options(utility_world()));
  watcher(s);
  stone_floor(s);
  chest(s, {2, 1, 0}, {"default:apple 9"}, "kim");
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  start(m, "wildkin:steal_from_chest");
  // A chest that is owned from the start is no target, so there is no approach and the run is over
  // on its first tick.
  EXPECT_TRUE(tick_utility(m, 0.1));
  EXPECT_EQ(chest_items(s, {2, 1, 0}), (std::vector<std::string>{"default:apple 9"}));
}

}  // namespace
