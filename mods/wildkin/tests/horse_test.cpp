// The horse: its definition, the stats and coat pattern each horse rolls once and keeps,
// saddling and mounting on right-click, the rider's punches, and its taming and riding scores.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/record_text.h"
#include "engine/objects/builtin_entities.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using wildkin::Wildkin;

// Spawns horses on a test server and follows their state through activation, clicks, punches,
// riding and death. A horse's stats, coat, owner and saddle live in its stored memory, and its
// look and drops are rebuilt from that memory at activation. Tests therefore either write the
// memory by hand and spawn from it, or save a horse, remove it and spawn it again from its own
// data. Tests that compare an exact look store pattern number 0, since a fresh horse may roll a
// pattern. The saddle is registered here only if the content does not have it yet.
void ensure_items(engine::Server& s) {
  if (!s.content().find_item("wildkin:saddle"))
    s.content().register_craftitem(":wildkin:saddle", engine::ItemDef{});
}

// The settings travel with the world because they must be in place before the server is built from
// it.
World ranch(std::vector<std::pair<std::string, std::string>> settings = {}) {
  World w;
  w.settings = std::move(settings);
  w.load = [](engine::Server& s) { ensure_items(s); };
  return w;
}

// The whole look is one texture string, with pattern and saddle appended as overlays, so comparing
// this string checks all the layers and their order.
std::string look(ObjectRef ref) {
  const auto t = ref.get_properties().textures;
  return t.empty() ? "" : t.front();
}

// A horse from a stored record: memory entries and the base coat.
ObjectRef horse_with(TestServer& s, const engine::Value& memory, int coat = 0, Vec3 pos = {0, 0.5, 0}) {
  engine::Value rec = engine::Value::table();
  rec.set("perm_data", memory);
  // Coats count from 1, so 0 means that no coat is stored in the record.
  if (coat > 0) rec.set("texture_no", coat);
  return spawn(s, pos, "wildkin:horse", engine::serialize_record(rec));
}

engine::Value memory_of(std::initializer_list<std::pair<const char*, engine::Value>> entries) {
  engine::Value m = engine::Value::table();
  m.set("gender", "male");  // keeps the stored coat (a new gender draws a new one)
  // The entries are set after the gender, so a caller could replace it.
  for (const auto& [k, v] : entries) m.set(k, v);
  return m;
}

// Saves and respawns a horse as an unload and load would. Position and data are read before the
// removal, because the old reference is dead afterwards. Callers must use the returned reference
// and fetch the Mob again.
ObjectRef reload(TestServer& s, ObjectRef ref) {
  const Vec3 pos = ref.get_pos();
  const std::string data = mob(ref).get_staticdata();
  ref.remove();
  return spawn(s, pos, "wildkin:horse", data);
}

// Counts entries in the drop table, not items on the ground, so a saddle entry added twice shows
// up as 2.
int saddles_in(const Mob& m) {
  int n = 0;
  for (const auto& d : m.drops) n += d.name == "wildkin:saddle" ? 1 : 0;
  return n;
}

// ---- Definition ----

TEST(WildkinHorse, Definition) {
  // Only the registered definition is read, so neither floor nor watcher is needed.
  TestServer s(options(ranch()));
  const movari::MobDef& d = *s->package<movari::Movari>().registered_mobs.at("wildkin:horse");
  EXPECT_EQ(d.max_health, 40);
  EXPECT_EQ(d.armor_groups.at("fleshy"), 100);
  EXPECT_EQ(d.damage, 0);
  EXPECT_EQ(d.speed, 10);
  EXPECT_EQ(d.tracking_range, 24);
  EXPECT_EQ(d.despawn_after, std::optional<double>(2000));
  EXPECT_EQ(d.turn_rate, 8);
  EXPECT_EQ(d.boid_seperation, std::optional<double>(1.5));
  EXPECT_EQ(d.hitbox.width, 0.65);
  EXPECT_EQ(d.hitbox.height, 1.95);
  EXPECT_EQ(d.properties.mesh, "wildkin_horse.b3d");
  EXPECT_TRUE(d.properties.makes_footstep_sound);
  // The size is asserted first because the next line indexes the last coat.
  ASSERT_EQ(d.textures.size(), 6u);
  EXPECT_EQ(d.textures[5], movari::TextureVariant{"wildkin_horse_6.png"});
  const movari::AnimationDef& kick = d.animations.at("punch_aoe").front();
  EXPECT_EQ(kick.x, 161);
  EXPECT_EQ(kick.y, 180);
  EXPECT_EQ(kick.frame_blend, 0.2);
  EXPECT_FALSE(kick.loop);
  EXPECT_TRUE(d.animations.at("run").front().loop);
  EXPECT_TRUE(d.animations.count("rear") && d.animations.count("eat"));
  ASSERT_EQ(d.drops.size(), 1u);
  EXPECT_EQ(d.drops[0].name, "wildkin:leather");
  EXPECT_EQ(d.drops[0].max, 4);
  const wildkin::AnimalDef* a = d.ext.get<wildkin::AnimalDef>();
  ASSERT_TRUE(a && a->head_data);
  EXPECT_EQ(a->head_data->bone, "Neck.CTRL");
  EXPECT_EQ(a->head_data->pivot_v, 1.75);
  EXPECT_TRUE(a->wander_action);
  EXPECT_EQ(a->consumable_nodes.at("default:dirt_with_grass"), "default:dirt");
  std::vector<std::string> stack;
  for (const auto& e : d.utility_stack) stack.push_back(e.utility);
  // The order matters beyond this test: the score test below picks flight, taming and riding by
  // their positions 4, 5 and 6 in this stack.
  EXPECT_EQ(stack, (std::vector<std::string>{"wildkin:wander_group", "wildkin:eat_turf",
                                             "wildkin:swim_to_land", "wildkin:follow_player",
                                             "wildkin:flee_from_target_defend",
                                             "wildkin:tame_horse", "wildkin:mount_horse"}));
  EXPECT_TRUE(s.content().find_item("wildkin:spawn_horse"));
}

// ---- Stats and coat ----

TEST(WildkinHorse, StatsAreRolledOnceAndKept) {
  TestServer s(options(ranch()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  sam.set_pos({0, 0.5, 1.5});
  // The rolls are random, so the ranges are checked on twelve horses instead of one.
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    ObjectRef horse = spawn(s, {0, 0.5, 0}, "wildkin:horse");
    Mob& m = mob(horse);
    // A new horse has the definition's 40 health points, whatever it rolled.
    EXPECT_EQ(m.hp, 40);
    EXPECT_GE(m.max_health, 30);
    EXPECT_LE(m.max_health, 45);
    EXPECT_GE(m.speed, 5);
    EXPECT_LE(m.speed, 10);
    // A horse without a jump power counts as 0 here and so fails the lower bound of 2.
    const double jump = Wildkin::state(m).jump_power.value_or(0);
    EXPECT_GE(jump, 2);
    EXPECT_LE(jump, 5);
    // The live values must equal the remembered ones, since the memory is what brings them back
    // after a reload.
    EXPECT_EQ(m.recall("max_health"), engine::Value(m.max_health));
    EXPECT_EQ(m.recall("speed"), engine::Value(m.speed));
    EXPECT_EQ(m.recall("jump_power"), engine::Value(jump));
    // Copied now because m refers to the mob that the reload removes.
    const double max_health = m.max_health, speed = m.speed;
    const std::string coat = look(horse);
    const engine::Value pattern = m.recall("pattern_no");
    // A horse without a pattern stores a number too, namely 0. That is how "rolled none" differs
    // from "not rolled yet".
    EXPECT_TRUE(pattern.is_number());

    horse = reload(s, horse);
    Mob& again = mob(horse);
    EXPECT_EQ(again.max_health, max_health);
    EXPECT_EQ(again.speed, speed);
    EXPECT_EQ(Wildkin::state(again).jump_power, std::optional<double>(jump));
    EXPECT_EQ(look(horse), coat);
    EXPECT_EQ(again.recall("pattern_no"), pattern);

    // Feeding heals by a fifth of its own maximum, never above it.
    again.hp = 10;
    sam.give("farming:wheat 2");
    sam.rightclick(horse);
    // With a maximum of 40, for example, one wheat takes the horse from 10 to 18.
    EXPECT_DOUBLE_EQ(again.hp, 10 + max_health / 5);
    // From 40 a feeding passes the maximum for every possible roll: 40 + 30 / 5 = 46 is above 30,
    // and 40 + 45 / 5 = 49 is above 45. The result must therefore be the maximum itself.
    again.hp = 40;
    sam.rightclick(horse);
    EXPECT_DOUBLE_EQ(again.hp, max_health);
    // Clears the spot, as the next horse spawns in the same place.
    horse.remove();
  }
}

TEST(WildkinHorse, PatternIsLaidOverTheCoatMaskedWithThePatternCoat) {
  struct Case {
    const char* label;
    int coat;
    // An empty optional leaves its key out of the memory. Each case does set pattern_no, which the
    // check at the end of the loop relies on when it dereferences it.
    std::optional<int> pattern_no, color_no;
    std::string look;
  };
  // color_no is a position in the list of pattern coats that belongs to the base coat, not a coat
  // number: position 3 for coat 1 gives coat 6, and position 1 for coat 4 gives coat 2. A position
  // beyond the list, or a pattern below 1, leaves the plain coat.
  const Case cases[] = {
      {"no pattern", 1, 0, std::nullopt, "wildkin_horse_1.png"},
      {"pattern 2 in the third coat of coat 1", 1, 2, 3,
       "wildkin_horse_1.png^(wildkin_horse_pattern_2.png^[mask:wildkin_horse_6.png)"},
      {"pattern 1 in the first coat of coat 4", 4, 1, 1,
       "wildkin_horse_4.png^(wildkin_horse_pattern_1.png^[mask:wildkin_horse_2.png)"},
      {"coat 2 has only two pattern coats", 2, 3, 3, "wildkin_horse_2.png"},
      {"a stored pattern below 1", 3, -1, 1, "wildkin_horse_3.png"},
  };
  TestServer s(options(ranch()));
  watcher(s);
  stone_floor(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    engine::Value memory = memory_of({});
    if (c.pattern_no) memory.set("pattern_no", *c.pattern_no);
    if (c.color_no) memory.set("color_no", *c.color_no);
    ObjectRef horse = horse_with(s, memory, c.coat);
    EXPECT_EQ(look(horse), c.look);
    // The look is built anew at every activation: overlays never pile up.
    for (int i = 0; i < 3; ++i) horse = reload(s, horse);
    EXPECT_EQ(look(horse), c.look);
    // The stored number stays as it was even when it draws nothing, so -1 is still -1 after three
    // reloads.
    EXPECT_EQ(mob(horse).recall("pattern_no"), engine::Value(*c.pattern_no));
    horse.remove();
  }
}

TEST(WildkinHorse, OneHorseInThreeRollsAPatternAndItsCoatIsStored) {
  TestServer s(options(ranch()));
  watcher(s);
  stone_floor(s);
  int patterned = 0;
  for (int i = 0; i < 60; ++i) {
    ObjectRef horse = spawn(s, {0, 0.5, 0}, "wildkin:horse");
    Mob& m = mob(horse);
    // A missing entry reads as -1 and fails the next check, so only a pattern that was really
    // rolled or a stored 0 gets through.
    const int pattern = int(m.recall("pattern_no").as_int(-1));
    ASSERT_GE(pattern, 0);
    ASSERT_LE(pattern, 3);
    if (pattern > 0) {
      ++patterned;
      const int colour = int(m.recall("color_no").as_int(0));
      EXPECT_GE(colour, 1);
      // Coat 1 has three pattern coats to choose from, the others two.
      EXPECT_LE(colour, m.texture_no == 1 ? 3 : 2);
      EXPECT_NE(look(horse).find("^(wildkin_horse_pattern_" + std::to_string(pattern) + ".png^[mask:"),
                std::string::npos);
    } else {
      EXPECT_EQ(look(horse), "wildkin_horse_" + std::to_string(m.texture_no) + ".png");
    }
    horse.remove();
  }
  // With one in three, about 20 of 60 horses are patterned, give or take 3.7. The accepted 6 to 39
  // lies more than three such spreads away on both sides, so a chance failure is very unlikely.
  EXPECT_GT(patterned, 5);
  EXPECT_LT(patterned, 40);
}

// ---- Right-click ----

TEST(WildkinHorse, RightClickSaddlesAndMountsByOwnerSaddleAndHand) {
  struct Case {
    const char* label;
    const char* owner;
    bool saddled;
    const char* hand;  // "" = empty
    bool creative;
    bool mounted;
    bool saddled_after;
    int hand_left;
  };
  // The click depends on three things together. An ownerless horse can be mounted bare-handed, its
  // owner can saddle it or, once it is saddled, ride it bare-handed, and anyone else gets nothing
  // and keeps the item in hand.
  const Case cases[] = {
      {"wild, empty hand: taming ride", "", false, "", false, true, false, 0},
      {"wild, saddle: nothing", "", false, "wildkin:saddle", false, false, false, 1},
      {"owner, unsaddled, empty hand: nothing", "sam", false, "", false, false, false, 0},
      {"owner saddles", "sam", false, "wildkin:saddle", false, false, true, 0},
      {"owner saddles in creative mode too", "sam", false, "wildkin:saddle", true, false, true, 0},
      {"owner, saddled, empty hand: rides", "sam", true, "", false, true, true, 0},
      {"owner, saddled, a stick: nothing", "sam", true, "default:stick", false, false, true, 1},
      {"stranger, saddled, empty hand: nothing", "ann", true, "", false, false, true, 0},
      {"stranger, saddle: nothing", "ann", false, "wildkin:saddle", false, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case has its own server, because creative mode is a setting and has to be there before
    // the server starts.
    World w = ranch();
    if (c.creative) w.settings.emplace_back("creative_mode", "true");
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    // Storing pattern 0 keeps the horse from rolling one, so the look below can be compared
    // exactly.
    engine::Value memory = memory_of({{"pattern_no", 0}});
    // Tests the first character, so an empty name leaves the owner out of the memory altogether.
    if (*c.owner) memory.set("owner", c.owner);
    if (c.saddled) memory.set("saddled", true);
    ObjectRef horse = horse_with(s, memory, 1);
    auto sam = s.join("sam");
    sam.set_pos({0, 0.5, 1.5});
    if (*c.hand)
      sam.give(c.hand);
    else
      sam.wield(1);
    sam.rightclick(horse);

    Mob& m = mob(horse);
    // Mounting has two sides that must agree: the player is attached to the horse, and the horse
    // records the player as its rider.
    EXPECT_EQ(sam.ref().get_attach_parent() == horse, c.mounted);
    EXPECT_EQ(Wildkin::state(m).rider == sam.ref(), c.mounted);
    // An unsaddled horse has no entry at all rather than a stored false.
    EXPECT_EQ(m.recall("saddled"), c.saddled_after ? engine::Value(true) : engine::Value());
    EXPECT_EQ(look(horse), c.saddled_after ? "wildkin_horse_1.png^wildkin_horse_saddle.png"
                                           : "wildkin_horse_1.png");
    EXPECT_EQ(saddles_in(m), c.saddled_after ? 1 : 0);
    // In creative mode the saddle is used up as well, so that case also expects 0.
    EXPECT_EQ(sam.wielded().count(), c.hand_left);
    if (!c.mounted) continue;
    // The same click again sets the rider down.
    sam.rightclick(horse);
    EXPECT_FALSE(sam.ref().get_attach_parent().valid());
    EXPECT_FALSE(Wildkin::state(m).rider.valid());
  }
}

TEST(WildkinHorse, ASecondSaddleIsTakenButTheHorseDropsOne) {
  TestServer s(options(ranch()));
  watcher(s);
  stone_floor(s);
  ObjectRef horse = horse_with(s, memory_of({{"pattern_no", 0}, {"owner", "sam"}}), 2);
  auto sam = s.join("sam");
  sam.set_pos({0, 0.5, 1.5});
  // Two clicks take two of the three saddles, so one is left, while the drop table still lists a
  // single saddle.
  sam.give("wildkin:saddle 3");
  sam.rightclick(horse);
  sam.rightclick(horse);
  EXPECT_EQ(sam.wielded().count(), 1);
  EXPECT_EQ(saddles_in(mob(horse)), 1);
  // The saddle and its drops come back with the horse, without a second overlay.
  horse = reload(s, horse);
  EXPECT_EQ(look(horse), "wildkin_horse_2.png^wildkin_horse_saddle.png");
  // The leather from the definition plus one saddle. The size is asserted because the next lines
  // index the list.
  ASSERT_EQ(mob(horse).drops.size(), 2u);
  EXPECT_EQ(mob(horse).drops[0].name, "wildkin:leather");
  EXPECT_EQ(mob(horse).drops[0].chance, 2);
  EXPECT_EQ(saddles_in(mob(horse)), 1);
  // A rider is never kept.
  sam.wield(2);
  sam.rightclick(horse);
  // Makes sure there was a rider before the reload, as the check after it would otherwise prove
  // nothing.
  ASSERT_TRUE(Wildkin::state(mob(horse)).rider.valid());
  horse = reload(s, horse);
  EXPECT_FALSE(Wildkin::state(mob(horse)).rider.valid());
}

// ---- Punches and scores ----

TEST(WildkinHorse, TheRidersPunchesNeverHurtOrStartleTheHorse) {
  TestServer s(options(ranch()));
  watcher(s);
  stone_floor(s);
  ObjectRef horse = horse_with(s, memory_of({{"pattern_no", 0}}), 1);
  Mob& m = mob(horse);
  auto sam = s.join("sam");
  auto ann = s.join("ann");
  sam.set_pos({0, 0.5, 1.5});
  ann.set_pos({1.5, 0.5, 0});
  // The hand must be empty to mount, so the sword is given only once the rider is up.
  sam.wield(1);
  sam.rightclick(horse);
  ASSERT_TRUE(Wildkin::state(m).rider == sam.ref());
  const double hp = m.hp;
  sam.give("default:sword_steel");
  sam.punch(horse);
  EXPECT_EQ(m.hp, hp);
  EXPECT_FALSE(Wildkin::state(m)._puncher.valid());

  ann.give("default:sword_steel");
  // The same weapon from someone on the ground does hurt and is remembered. This shows that the
  // rider's punch was ignored because of the rider, not because swords do nothing here.
  ann.punch(horse);
  EXPECT_LT(m.hp, hp);
  EXPECT_TRUE(Wildkin::state(m)._puncher == ann.ref());
}

TEST(WildkinHorse, ScoresOfFlightTamingAndRiding) {
  TestServer s(options(ranch()));
  watcher(s);
  stone_floor(s);
  ObjectRef horse = horse_with(s, memory_of({{"pattern_no", 0}}), 1);
  Mob& m = mob(horse);
  const auto& stack = m.def().utility_stack;
  // Evaluates the entry against the horse's state at the moment of the call, so the same index
  // gives new results as owner, rider and puncher change below.
  auto score = [&](size_t i) { return stack[i].get_score(m).score; };
  // Positions in the stack whose order the definition test checks. A change to the stack has to be
  // followed here.
  constexpr size_t DEFEND = 4, TAME = 5, RIDE = 6;
  auto sam = s.join("sam");
  sam.set_pos({0, 0.5, 1.5});
  EXPECT_EQ(score(DEFEND), 0);
  EXPECT_EQ(score(TAME), 0);
  EXPECT_EQ(score(RIDE), 0);

  // A wild horse with a rider is being tamed.
  sam.wield(1);
  sam.rightclick(horse);
  EXPECT_EQ(score(TAME), 0.7);
  EXPECT_EQ(score(RIDE), 0);
  const movari::UtilityScore tame = stack[TAME].get_score(m);
  // The argument list is present but empty: taming gets no target passed to it, while riding below
  // passes the rider.
  EXPECT_TRUE(tame.args && tame.args->empty());

  // Its owner riding it rides.
  Wildkin::state(m).owner = "sam";
  EXPECT_EQ(score(TAME), 0);
  const movari::UtilityScore ride = stack[RIDE].get_score(m);
  EXPECT_EQ(ride.score, 0.8);
  ASSERT_TRUE(ride.args && ride.args->size() == 1);
  EXPECT_TRUE(std::get<ObjectRef>(ride.args->front()) == sam.ref());
  // Someone else riding an owned horse rides nothing.
  Wildkin::state(m).owner = "ann";
  EXPECT_EQ(score(RIDE), 0);

  // The last puncher is fled from and kicked while it is in the world, then forgotten.
  auto bob = s.join("bob");
  // Set by hand in place of a punch, so no damage or knockback is involved.
  Wildkin::state(m)._puncher = bob.ref();
  const movari::UtilityScore flee = stack[DEFEND].get_score(m);
  EXPECT_EQ(flee.score, 0.6);
  ASSERT_TRUE(flee.args && flee.args->size() == 1);
  EXPECT_TRUE(std::get<ObjectRef>(flee.args->front()) == bob.ref());
  // Leaving makes bob's reference invalid, and with no valid puncher the flight score falls back
  // to 0.
  bob.leave();
  EXPECT_EQ(score(DEFEND), 0);
  EXPECT_FALSE(Wildkin::state(m)._puncher.valid());
}

// ---- Riding and dying (with the package's utilities) ----

TEST(WildkinHorse, TheOwnerRidesAtTheHorsesOwnSpeed) {
  struct Case {
    const char* label;
    bool forward, run;
    double height;  // above the floor: in the air
    double speed;
  };
  // The horse's own speed is 10. Running multiplies it by 1.5 to 15, and being in the air takes a
  // quarter off that: 15 * 0.75 = 11.25.
  const Case cases[] = {
      {"standing", false, false, 0, 0},
      {"walking", true, false, 0, 10},
      {"running", true, true, 0, 15},
      {"running in the air", true, true, 6, 11.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(options(ranch()));
    watcher(s);
    stone_floor(s);
    // The stored speed replaces the random roll of 5 to 10, without which the expected speeds
    // could not be exact.
    ObjectRef horse = horse_with(
        s, memory_of({{"pattern_no", 0}, {"owner", "sam"}, {"saddled", true}, {"speed", 10}}), 1,
        {0, 0.5 + c.height, 0});
    horse.set_yaw(0);
    auto sam = s.join("sam");
    sam.set_pos({0, 0.5, 1.5});
    sam.look(0, 0);
    sam.wield(1);
    sam.rightclick(horse);
    ASSERT_TRUE(sam.ref().get_attach_parent() == horse);
    engine::PlayerControls keys;
    keys.up = c.forward;
    keys.aux1 = c.run;
    sam.controls(keys);
    // One step is enough for the horse to pick the riding utility and turn the keys into velocity.
    s.step(0.05);
    EXPECT_EQ(mob(horse).get_utility(), std::optional<std::string>("wildkin:mount_horse"));
    const Vec3 v = horse.get_velocity();
    // Only the horizontal part is measured, so falling does not count in the airborne case.
    EXPECT_NEAR(std::hypot(v.x, v.z), c.speed, 1e-6);
    // Sneaking gets the rider off.
    sam.sneak();
    s.step(0.05);
    EXPECT_FALSE(sam.ref().get_attach_parent().valid());
  }
}

TEST(WildkinHorse, ASaddledHorseDropsItsSaddleWhenItDies) {
  TestServer s(options(ranch()));
  watcher(s);
  stone_floor(s);
  ObjectRef horse =
      horse_with(s, memory_of({{"pattern_no", 0}, {"owner", "sam"}, {"saddled", true}}), 1);
  // Setting the health to 0 leaves the dying itself to the steps below, which must last long
  // enough for the horse to be removed and its drops to appear.
  mob(horse).hp = 0;
  s.step(2.5);
  EXPECT_FALSE(horse.valid());
  int saddles = 0;
  // Leather may lie here too, so items are filtered by name. Stack counts are added up rather than
  // entities, so two saddles in one stack would also be noticed.
  for (const ObjectRef& o : s->objects().get_objects_inside_radius({0, 0.5, 0}, 3))
    if (const auto* item = o.entity_as<engine::BuiltinItem>();
        item && engine::ItemStack::parse(item->itemstring)->name() == "wildkin:saddle")
      saddles += engine::ItemStack::parse(item->itemstring)->count();
  EXPECT_EQ(saddles, 1);
}

}  // namespace
