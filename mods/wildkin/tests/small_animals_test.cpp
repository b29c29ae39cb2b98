// The chicken, the turkey, the frog, the rat and the tropical fish: definitions, the seed
// list, the gliding fall and laying, the frog's flight, trust, bugs and croak, the rat's raids
// and flight, the fish's looks, flopping and old names, right-click, punch, death and drops.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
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

// Searches the stack in its order and calls the scorer of the first entry with that name, so no
// behaviour is started. The call is a real one and keeps its side effects: scoring a stranded
// fish's flop costs it health, and scoring a frog's flight fixes its target. The order and number
// of calls in a test therefore matter.
movari::UtilityScore score(Mob& m, const std::string& utility) {
  for (const movari::UtilityStackEntry& e : m.def().utility_stack)
    if (e.utility == utility) return e.get_score(m);
  // This failure does not stop the test; the caller goes on with a default score.
  ADD_FAILURE() << "no stack entry " << utility;
  return {};
}

// The reference points into the server's own registry, so the server has to outlive it. An
// unregistered name throws from at() instead of returning something empty.
const movari::MobDef& def_named(TestServer& s, const std::string& name) {
  return *s->package<movari::Movari>().registered_mobs.at(name);
}

// Runs the kind's own step once so that the active time crosses `mark` seconds.
void step_at(Mob& m, double mark) {
  // A mark of 60 puts the active time at 59.95, and a step of 0.1 then reaches 60.05. The mob's
  // own dtime is set to the same step as the argument so that the two agree.
  m.active_time = mark - 0.05;
  m.dtime = 0.1;
  m.def().step_func(m, 0.1, nullptr);
}

// A whole second that every croak interval (5 to 15 s) divides.
constexpr double EVERY_INTERVAL = 360360;

// Static data with the given memory and texture number.
std::string record(engine::Value memory, int texture_no = 0) {
  engine::Value rec = engine::Value::table();
  rec.set("perm_data", memory);
  // Texture number 0 means that the field is left out of the record altogether, not stored as 0.
  if (texture_no > 0) rec.set("texture_no", texture_no);
  return engine::serialize_record(rec);
}

// The dropped items near a position, by item name (counts summed); removes them.
std::map<std::string, int> take_drops(TestServer& s, Vec3 pos, double radius = 3) {
  // Because the items are removed as they are counted, a second call reports only what was dropped
  // since the first. The laying test relies on this to tell one step's egg from the next.
  std::map<std::string, int> out;
  for (ObjectRef o : s->objects().get_objects_inside_radius(pos, radius)) {
    const engine::BuiltinItem* item = o.entity_as<engine::BuiltinItem>();
    // Other objects in the radius, such as the animal itself, are not builtin items and stay where
    // they are.
    if (!item) continue;
    const std::optional<engine::ItemStack> stack = engine::ItemStack::parse(item->itemstring);
    if (stack) out[stack->name()] += stack->count();
    o.remove();
  }
  return out;
}

// ---- Definitions ----

TEST(SmallAnimals, Definitions) {
  // One row per kind, with the columns in the order of the checks below. An empty move_chance or
  // idle_time means that the definition must leave the value unset, which is not the same as 0.
  struct Case {
    const char* name;
    double hp, breath, fleshy, speed, range, despawn, stepheight, max_fall, turn_rate, bouyancy,
        hydro, width, height, scale;
    const char* mesh;
    bool footsteps, flee_puncher, lasso, head;
    std::optional<int> move_chance, idle_time;
    const char* col1;
    const char* col2;
  };
  const Case cases[] = {
      {"wildkin:chicken", 5, 30, 150, 4, 4, 1500, 1.1, 8, 7, 1, 1, 0.15, 0.3, 7, "wildkin_chicken.b3d",
       true, true, true, true, 2, 1, "c6c6c6", "d22222"},
      {"wildkin:turkey", 10, 30, 150, 4, 16, 1500, 1.1, 8, 5, 1, 1, 0.3, 0.6, 7, "wildkin_turkey.b3d",
       true, true, true, true, 2, 1, "352b22", "2f2721"},
      {"wildkin:frog", 5, 30, 200, 4, 16, 2500, 1.1, 0, 10, 0, 0.3, 0.15, 0.3, 7, "wildkin_frog.b3d",
       true, false, true, true, std::nullopt, std::nullopt, "67942e", "294811"},
      {"wildkin:rat", 5, 30, 100, 3, 12, 2500, 1.1, 0, 12, 0.5, 1, 0.15, 0.3, 10, "wildkin_rat.b3d",
       false, true, false, false, std::nullopt, std::nullopt, "605a55", "ff936f"},
      {"wildkin:tropical_fish", 5, 0, 150, 2, 6, 2500, 0.1, 0, 8, 0, 1, 0.15, 0.3, 7,
       "wildkin_clownfish.b3d", false, false, false, false, std::nullopt, std::nullopt, "e28821",
       "f6e5d2"},
  };
  // One server serves all rows, since this test only reads definitions and spawns nothing.
  TestServer s(options());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const movari::MobDef& d = def_named(s, c.name);
    EXPECT_EQ(d.max_health, c.hp);
    EXPECT_EQ(d.max_breath, c.breath);
    EXPECT_EQ(d.armor_groups.at("fleshy"), c.fleshy);
    EXPECT_EQ(d.damage, 0);
    EXPECT_EQ(d.speed, c.speed);
    EXPECT_EQ(d.tracking_range, c.range);
    EXPECT_EQ(d.despawn_after, c.despawn);
    EXPECT_DOUBLE_EQ(d.properties.stepheight, c.stepheight);
    EXPECT_EQ(d.max_fall, c.max_fall);
    EXPECT_EQ(d.turn_rate, c.turn_rate);
    EXPECT_EQ(d.bouyancy_multiplier, c.bouyancy);
    EXPECT_EQ(d.hydrodynamics_multiplier, c.hydro);
    EXPECT_EQ(d.hitbox.width, c.width);
    EXPECT_EQ(d.hitbox.height, c.height);
    EXPECT_EQ(d.properties.visual_size.x, c.scale);
    EXPECT_EQ(d.properties.mesh, c.mesh);
    EXPECT_EQ(d.properties.makes_footstep_sound, c.footsteps);
    const wildkin::AnimalDef* a = d.ext.get<wildkin::AnimalDef>();
    // Fatal, because the pointer is dereferenced on the lines that follow.
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->catch_with_net);
    EXPECT_EQ(a->catch_with_lasso, c.lasso);
    EXPECT_EQ(a->flee_puncher, c.flee_puncher);
    EXPECT_EQ(a->head_data.has_value(), c.head);
    EXPECT_EQ(a->move_chance, c.move_chance);
    EXPECT_EQ(a->idle_time, c.idle_time);
    const std::string name = c.name;
    // The first 8 characters are the prefix "wildkin:", so "wildkin:rat" gives
    // "wildkin:spawn_rat".
    const engine::ItemDef* egg = s.content().find_item("wildkin:spawn_" + name.substr(8));
    ASSERT_TRUE(egg);
    // Both colours are only searched for inside the image string; the rest of the string is free
    // to change.
    EXPECT_NE(egg->inventory_image.find(c.col1), std::string::npos);
    EXPECT_NE(egg->inventory_image.find(c.col2), std::string::npos);
  }

  // Looks by gender, with one child look.
  const wildkin::AnimalDef& chicken = *def_named(s, "wildkin:chicken").ext.get<wildkin::AnimalDef>();
  EXPECT_EQ(chicken.female_textures.size(), 3u);
  EXPECT_EQ(chicken.male_textures.at(2), movari::TextureVariant{"wildkin_rooster_3.png"});
  EXPECT_EQ(chicken.child_textures, std::vector<movari::TextureVariant>{{"wildkin_chicken_child.png"}});
  EXPECT_EQ(chicken.head_data->pitch_correction, 40);
  EXPECT_EQ(def_named(s, "wildkin:tropical_fish").textures.at(2),
            movari::TextureVariant{"wildkin_angelfish.png"});

  // The chicken's wandering and swimming run every 0.25 s, the turkey's at every step.
  for (const auto& [kind, delay] : {std::pair<const char*, std::optional<double>>{"wildkin:chicken", 0.25},
                                    {"wildkin:turkey", std::nullopt}}) {
    const auto& stack = def_named(s, kind).utility_stack;
    // Fatal, since the entries are then read by index. The order counts too: the two movement
    // entries come first, then following, then flight.
    ASSERT_EQ(stack.size(), 4u);
    EXPECT_EQ(stack[0].step_delay, delay) << kind;
    EXPECT_EQ(stack[1].step_delay, delay) << kind;
    EXPECT_EQ(stack[2].utility, "wildkin:follow_player");
    EXPECT_EQ(stack[3].utility, "wildkin:flee_from_target");
  }

  // Drops, sounds and the tongue frames.
  const auto& turkey_drops = def_named(s, "wildkin:turkey").drops;
  ASSERT_EQ(turkey_drops.size(), 2u);
  EXPECT_EQ(turkey_drops[1].name, "wildkin:feather");
  EXPECT_EQ(turkey_drops[1].min, 2);
  EXPECT_EQ(turkey_drops[1].max, 4);
  EXPECT_EQ(turkey_drops[1].chance, 2);
  EXPECT_EQ(def_named(s, "wildkin:turkey").sounds.at("death").name, "wildkin_turkey_death");
  EXPECT_EQ(def_named(s, "wildkin:turkey").sounds.at("death").gain, 1.0);
  const movari::MobDef& frog = def_named(s, "wildkin:frog");
  EXPECT_EQ(frog.sounds.at("random").distance, 32);
  EXPECT_FALSE(frog.sounds.count("hurt"));
  for (int n = 1; n <= 15; ++n) {
    const movari::AnimationDef& t = frog.animations.at("tongue_" + std::to_string(n)).front();
    // Each tongue animation is a single still frame: tongue_1 is frame 121 and tongue_15 is frame
    // 135. Start and end are equal, and it must not loop.
    EXPECT_EQ(t.x, 120 + n);
    EXPECT_EQ(t.y, 120 + n);
    EXPECT_FALSE(t.loop);
  }
  EXPECT_FALSE(frog.animations.count("tongue_16"));
  EXPECT_TRUE(def_named(s, "wildkin:rat").sounds.size() == 1);  // the framework's hit only
}

// ---- Chicken and turkey ----

TEST(SmallAnimals, SeedEatersFollowAPlayerHoldingACactusSeedling) {
  for (const char* kind : {"wildkin:chicken", "wildkin:turkey"}) {
    SCOPED_TRACE(kind);
    TestServer s(options());
    engine::testing::TestPlayer sam = watcher(s, {0, 1, 2});
    stone_floor(s);
    Mob& m = mob(spawn(s, {0, 1, 0}, kind));
    // The player is already standing two nodes away here, so the zero shows that nearness alone is
    // not enough without the right item in hand.
    EXPECT_EQ(score(m, "wildkin:follow_player").score, 0);
    sam.give("default:large_cactus_seedling");
    const movari::UtilityScore follow = score(m, "wildkin:follow_player");
    EXPECT_DOUBLE_EQ(follow.score, 0.4);
    // The score carries its target as the first argument. Both parts of the condition are needed
    // before front() may be read.
    ASSERT_TRUE(follow.args && !follow.args->empty());
    EXPECT_EQ(std::get<ObjectRef>(follow.args->front()), sam.ref());
    // The liquid is set by hand, with no water in the world, because the scorers read this field.
    // Following scores 0.4 and swimming 0.5, so a wet bird leaves the player and makes for land.
    m.in_liquid = "default:water_source";
    EXPECT_DOUBLE_EQ(score(m, "wildkin:swim_to_land").score, 0.5);  // swimming wins
  }
}

TEST(SmallAnimals, FallingFowlGlideAndLongFallsStillHurt) {
  // The heights lie on both sides of the max_fall of 8 that both birds have: a fall of 4 must not
  // hurt, one of 8.6 must.
  struct Case {
    const char* kind;
    double height;  // above the floor's top
    bool hurt;
  };
  const Case cases[] = {
      {"wildkin:chicken", 4, false},
      {"wildkin:turkey", 4, false},
      {"wildkin:turkey", 8.6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.height));
    TestServer s(options());
    watcher(s);
    stone_floor(s);
    // The floor's top is at y 0.5, so a height of 4 spawns the bird at y 4.5.
    ObjectRef ref = spawn(s, {0, 0.5 + c.height, 0}, c.kind);
    Mob& m = mob(ref);
    const double full = m.hp;
    bool glided = false;
    // Ends once the bird has been seen gliding and is on the ground; 300 ticks is the limit if
    // that does not happen. Touching the ground before any glide does not end the loop.
    for (int i = 0; i < 300 && !(glided && m.touching_ground); ++i) {
      tick(s);
      if (m._fall_start) {
        EXPECT_EQ(m._movement_data.gravity, -4.9);
        EXPECT_EQ(m._anim, "fall");
        glided = true;
      }
    }
    // Without this, a bird that did not glide at all would skip the checks inside the loop and go
    // unnoticed.
    EXPECT_TRUE(glided);
    // A few more steps let the landing be dealt with: the fall start has to be cleared before
    // health is compared.
    tick(s, 0.09, 3);
    EXPECT_FALSE(m._fall_start);
    EXPECT_EQ(m.hp < full, c.hurt);
  }
}

TEST(SmallAnimals, GrownHensLayAboutOneEggInTenMinutes) {
  // The scales bracket the age limit: a hen at 0.9 lays, while one at exactly 0.8 does not. A male
  // at full size does not lay either.
  struct Case {
    const char* kind;
    const char* egg;
    const char* gender;
    double scale;
    bool lays;
  };
  const Case cases[] = {
      {"wildkin:chicken", "wildkin:chicken_egg", "female", 1.0, true},
      {"wildkin:turkey", "wildkin:turkey_egg", "female", 0.9, true},
      {"wildkin:chicken", "wildkin:chicken_egg", "female", 0.8, false},
      {"wildkin:chicken", "wildkin:chicken_egg", "female", 0.7, false},
      {"wildkin:turkey", "wildkin:turkey_egg", "male", 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.gender + " " + std::to_string(c.scale));
    TestServer s(options());
    watcher(s);
    stone_floor(s);
    Mob& m = mob(spawn(s, {0, 1, 0}, c.kind));
    wildkin::AnimalState& st = Wildkin::state(m);
    st.gender = c.gender;
    int eggs = 0;
    // Two hundred one-minute marks at about one egg in ten minutes give some 20 eggs. The bounds
    // below accept 6 to 44, wide enough for a random draw yet far from none or one at each mark.
    for (int i = 0; i < 200; ++i) {
      // Set again before each step, as the step may change the scale and carry a young bird over
      // the limit partway through the count.
      st.growth_scale = c.scale;  // growing is another matter
      step_at(m, 60.0 * (i + 1));
      const std::map<std::string, int> drops = take_drops(s, {0, 1, 0});
      // One mark may yield at most one sort of item.
      EXPECT_LE(drops.size(), 1u);
      if (drops.count(c.egg)) eggs += drops.at(c.egg);
      // Between marks: nothing.
      m.active_time = 30;
      // An active time of 30 with a step of 0.1 is nowhere near a multiple of 60, so no laying
      // draw may take place.
      m.def().step_func(m, 0.1, nullptr);
      EXPECT_TRUE(take_drops(s, {0, 1, 0}).empty());
    }
    if (c.lays) {
      EXPECT_GT(eggs, 5);
      EXPECT_LT(eggs, 45);
    } else {
      EXPECT_EQ(eggs, 0);
    }
  }
}

TEST(SmallAnimals, FeedingTamesFowlAndFrogsAtTheFifthMeal) {
  // Trust is the value expected after five meals. The frog gains one point per meal, while the
  // fowl keep no trust at all.
  struct Case {
    const char* kind;
    const char* food;
    int trust;
  };
  const Case cases[] = {
      {"wildkin:chicken", "farming:seed_wheat", 0},
      {"wildkin:turkey", "farming:seed_cotton", 0},
      {"wildkin:frog", "butterflies:butterfly_white", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    World w;
    // The butterflies package supplies the frog's food.
    w.packages = {"wildkin", "butterflies"};
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    ObjectRef ref = spawn(s, {0, 1, 0}, c.kind);
    Mob& m = mob(ref);
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 1.5}).give(std::string(c.food) + " 9");
    // Four meals must leave the animal without an owner; the fifth, below, is the one that tames
    // it.
    for (int i = 0; i < 4; ++i) sam.rightclick(ref);
    EXPECT_EQ(Wildkin::state(m).owner, "");
    sam.rightclick(ref);
    EXPECT_EQ(Wildkin::state(m).owner, "sam");
    // The owner is held twice, in the live state and in the mob's stored memory, and the two must
    // agree.
    EXPECT_EQ(m.recall("owner"), engine::Value("sam"));
    // Nine given and five eaten leaves four, so each meal used up exactly one item.
    EXPECT_EQ(sam.wielded().count(), 4);
    const auto& trust = Wildkin::state(m).trust;
    // A missing entry counts as 0, so a kind that records no trust passes without at() throwing.
    EXPECT_EQ(trust.count("sam") ? trust.at("sam") : 0, c.trust);
  }
}

TEST(SmallAnimals, PunchedFowlAndRatsScoreAfreshAndFlee) {
  // The rescored column follows the flee_puncher flag in the definitions: true for both birds and
  // the rat, false for the fish.
  struct Case {
    const char* kind;
    bool rescored;
  };
  const Case cases[] = {
      {"wildkin:chicken", true},
      {"wildkin:turkey", true},
      {"wildkin:rat", true},
      {"wildkin:tropical_fish", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TestServer s(options());
    watcher(s);
    stone_floor(s);
    ObjectRef ref = spawn(s, {0, 1, 0}, c.kind);
    Mob& m = mob(ref);
    // A behaviour is made to look as if it were running, so that the punch has something to clear.
    // Otherwise an empty utility afterwards would prove nothing.
    m._utility_data = movari::UtilityRecord{};
    m._utility_data->utility = "wildkin:wander";
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 1.5});
    const double before = m.hp;
    sam.punch(ref);
    EXPECT_LT(m.hp, before);
    EXPECT_EQ(!m.get_utility(), c.rescored);
    // The puncher is remembered for all four kinds, even for the fish, which does not break off
    // what it is doing.
    EXPECT_EQ(Wildkin::state(m)._puncher, sam.ref());
  }
  // The fowl's shared flight entry then wants to flee from the puncher.
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  ObjectRef ref = spawn(s, {0, 1, 0}, "wildkin:chicken");
  auto sam = s.join("sam");
  sam.set_pos({0, 1, 1.5}).punch(ref);
  const movari::UtilityScore flee = score(mob(ref), "wildkin:flee_from_target");
  EXPECT_DOUBLE_EQ(flee.score, 0.6);
}

// ---- The frog ----

struct FrogWorld {
  // The server has to be declared before the watcher, since members are initialised in that order
  // and the watcher joins this server.
  TestServer s{options(World{{}, {}, {"wildkin", "butterflies"}})};
  // The watcher is the first player every frog notices.
  engine::testing::TestPlayer w = watcher(s, {0, 1, 6});
  // The floor is laid in the constructor body, when both members already exist.
  FrogWorld() { stone_floor(s, 12); }
};

TEST(SmallAnimals, FrogFleesLessEagerlyFromThoseItTrusts) {
  struct Case {
    int trust;
    double distance;
    double expected;  // (10 − (distance + trust)) × 0.1
  };
  // Trust acts as extra distance. Trust 5 at distance 4 gives (10 − 9) × 0.1 = 0.1, and at
  // distance 6 it gives −0.1: the score is not cut off at zero.
  const Case cases[] = {
      {0, 6, 0.4}, {0, 9, 0.1}, {0, 9.5, 0.05}, {5, 4, 0.1}, {5, 4.5, 0.05}, {5, 6, -0.1}, {3, 6, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.trust) + " at " + std::to_string(c.distance));
    FrogWorld f;
    Mob& m = mob(spawn(f.s, {0, 1, 0}, "wildkin:frog"));
    // Trust is keyed by player name, so this has to match the name the watcher joined under.
    if (c.trust > 0) Wildkin::state(m).trust["watcher"] = c.trust;
    f.w.set_pos({0, 1, c.distance});
    const movari::UtilityScore flee = score(m, "wildkin:flee_from_target");
    EXPECT_NEAR(flee.score, c.expected, 1e-9);
    // The target comes along even when the score is negative.
    ASSERT_TRUE(flee.args && flee.args->size() == 1);
    EXPECT_EQ(std::get<ObjectRef>(flee.args->front()), f.w.ref());
    // No water near: no run to it.
    EXPECT_EQ(score(m, "wildkin:run_to_pos").score, 0);
  }
}

TEST(SmallAnimals, FrogKeepsItsFirstTargetAndRunsForNearbyWater) {
  FrogWorld f;
  Mob& m = mob(spawn(f.s, {0, 1, 0}, "wildkin:frog"));
  // This first scoring is what fixes the watcher as the target: at distance 6, (10 − 6) × 0.1 =
  // 0.4. The later checks in this test depend on it having run before the second player joins.
  EXPECT_NEAR(score(m, "wildkin:flee_from_target").score, 0.4, 1e-9);
  EXPECT_EQ(Wildkin::state(m)._target, f.w.ref());

  // Water within 1.5: the run scores as the flight, towards the water.
  f.s.set_node({1, 1, 1}, engine::Node("default:water_source"));
  const movari::UtilityScore run = score(m, "wildkin:run_to_pos");
  EXPECT_NEAR(run.score, 0.4, 1e-9);
  ASSERT_TRUE(run.args && run.args->size() == 1);
  EXPECT_EQ(std::get<Vec3>(run.args->front()), (Vec3{1, 1, 1}));

  // In water: neither; it swims.
  m.in_liquid = "default:water_source";
  EXPECT_EQ(score(m, "wildkin:flee_from_target").score, 0);
  EXPECT_EQ(score(m, "wildkin:run_to_pos").score, 0);
  EXPECT_DOUBLE_EQ(score(m, "wildkin:aquatic_wander").score, 0.2);
  m.in_liquid.clear();

  // A closer player changes nothing; once the first one is gone the frog flees from nobody.
  auto sam = f.s.join("sam");
  sam.set_pos({0, 1, 1});
  // Refreshes the mob's list of nearby objects so that the new player is known to it. At distance
  // 1 he would score 0.9; the 0.4 that follows shows that the watcher is still the target.
  m.store_nearby_objects();
  EXPECT_NEAR(score(m, "wildkin:flee_from_target").score, 0.4, 1e-9);
  f.w.leave();
  // The second player still stands right beside the frog, yet is not taken as a replacement
  // target.
  EXPECT_EQ(score(m, "wildkin:flee_from_target").score, 0);
  EXPECT_EQ(score(m, "wildkin:run_to_pos").score, 0);
}

TEST(SmallAnimals, PunchTakesThePunchersTrustAwayAndRestartsKeepIt) {
  FrogWorld f;
  auto sam = f.s.join("sam");
  sam.set_pos({0, 1, 1.5}).give("butterflies:butterfly_violet 3");
  f.w.set_pos({0, 1, 40});  // out of sight
  ObjectRef ref = spawn(f.s, {0, 1, 0}, "wildkin:frog");
  Mob& m = mob(ref);
  // Two meals, one point of trust each, and too few to tame the frog.
  sam.rightclick(ref).rightclick(ref);
  EXPECT_EQ(Wildkin::state(m).trust.at("sam"), 2);

  // Trust survives a restart.
  ObjectRef again = spawn(f.s, {2, 1, 0}, "wildkin:frog", m.get_staticdata());
  EXPECT_EQ(Wildkin::state(mob(again)).trust.at("sam"), 2);

  const double before = m.hp;
  sam.punch(ref);
  EXPECT_LT(m.hp, before);
  // The entry is set to 0, not erased, as at() would throw on a missing name.
  EXPECT_EQ(Wildkin::state(m).trust.at("sam"), 0);
  // The stored copy has to drop along with the live one.
  EXPECT_EQ(m.recall("trust").get("sam"), engine::Value(0));
  // The punch chose no flight target and remembered no puncher.
  EXPECT_EQ(Wildkin::state(m)._target.store(), nullptr);
  // This agrees with the frog's definition, where flee_puncher is false.
  EXPECT_FALSE(Wildkin::state(m)._puncher.valid());
}

TEST(SmallAnimals, FrogGoesForButterfliesWithinReachOnOneScoringInTwelve) {
  FrogWorld f;
  f.w.set_pos({0, 1, 40});
  Mob& m = mob(spawn(f.s, {0, 1, 0}, "wildkin:frog"));
  int none = 0;
  // Each scoring that gives zero adds one. Many tries are needed because a single zero could just
  // be an unlucky draw.
  for (int i = 0; i < 120; ++i) none += score(m, "wildkin:eat_bug").score == 0;
  EXPECT_EQ(none, 120);  // no bug near

  f.s.set_node({1, 2, -1}, engine::Node("butterflies:butterfly_red"));
  int hits = 0;
  // At one in twelve, 240 scorings give about 20 hits; anything from 7 to 44 passes.
  for (int i = 0; i < 240; ++i) {
    const movari::UtilityScore bug = score(m, "wildkin:eat_bug");
    if (bug.score == 0) continue;
    ++hits;
    EXPECT_DOUBLE_EQ(bug.score, 0.3);
    ASSERT_TRUE(bug.args && bug.args->size() == 1);
    EXPECT_EQ(std::get<Vec3>(bug.args->front()), (Vec3{1, 2, -1}));
  }
  EXPECT_GT(hits, 6);
  EXPECT_LT(hits, 45);
}

TEST(SmallAnimals, FrogCroaksAtItsMarksOnly) {
  FrogWorld f;
  Mob& m = mob(spawn(f.s, {0, 1, 0}, "wildkin:frog"));
  // Counts the croaks heard by the watcher since the last call, because reading the events also
  // uses them up.
  auto croaks = [&] {
    int n = 0;
    for (const auto& e : f.w.events("sound")) n += e.get("name") == "wildkin_frog";
    return n;
  };
  // Throws away the sounds made while spawning, so that the next count starts from zero.
  croaks();
  // 360360 is a multiple of every whole number from 5 to 15, so this is a croak mark whichever
  // interval the frog has.
  step_at(m, EVERY_INTERVAL);
  EXPECT_EQ(croaks(), 1);
  // Half a second later the step runs from 360360.45 to 360360.55 and crosses no whole second, so
  // no interval can fall due.
  step_at(m, EVERY_INTERVAL + 0.5);
  EXPECT_EQ(croaks(), 0);
}

// ---- The rat ----

TEST(SmallAnimals, RatFleesFromFoxesCatsAndPlayersBeforeRaiding) {
  TestServer s(options());
  engine::testing::TestPlayer w = watcher(s, {0, 1, -20});  // out of the rat's sight
  stone_floor(s, 12);
  Mob& m = mob(spawn(s, {0, 1, 0}, "wildkin:rat"));
  EXPECT_EQ(score(m, "wildkin:flee_from_target").score, 0);

  // Raids start on their own draws; a running raid keeps its score.
  int crops = 0, chests = 0;
  // Both raids are random, so only their rates are checked: 61 to 144 crop raids and 26 to 79
  // chest raids in 600 scorings, which makes crops the more frequent choice.
  for (int i = 0; i < 600; ++i) {
    crops += score(m, "wildkin:eat_crop").score > 0;
    chests += score(m, "wildkin:steal_from_chest").score > 0;
  }
  EXPECT_GT(crops, 60);
  EXPECT_LT(crops, 145);
  EXPECT_GT(chests, 25);
  EXPECT_LT(chests, 80);
  // Pretends that the chest raid is under way. All twenty scorings must then give 0.2; if the draw
  // were repeated, a raid would soon be dropped.
  m._utility_data = movari::UtilityRecord{};
  m._utility_data->utility = "wildkin:steal_from_chest";
  for (int i = 0; i < 20; ++i) EXPECT_DOUBLE_EQ(score(m, "wildkin:steal_from_chest").score, 0.2);

  // A player in range, then a cat, which comes first.
  w.set_pos({0, 1, 8});
  // The scorers work from the stored list of nearby objects, so it is refreshed after each change
  // to who is near.
  m.store_nearby_objects();
  movari::UtilityScore flee = score(m, "wildkin:flee_from_target");
  EXPECT_DOUBLE_EQ(flee.score, 0.6);
  ASSERT_TRUE(flee.args && flee.args->size() == 1);
  EXPECT_EQ(std::get<ObjectRef>(flee.args->front()), w.ref());
  ObjectRef cat = spawn(s, {3, 1, 3}, "wildkin:cat");
  m.store_nearby_objects();
  flee = score(m, "wildkin:flee_from_target");
  ASSERT_TRUE(flee.args && flee.args->size() == 1);
  EXPECT_EQ(std::get<ObjectRef>(flee.args->front()), cat);
}

// ---- The tropical fish ----

TEST(SmallAnimals, FishLooksFollowItsStoredTextureNumber) {
  // Numbers count from 1. The first two looks share one mesh and differ in texture; the third has
  // a mesh of its own.
  struct Case {
    int texture_no;
    const char* mesh;
    const char* texture;
  };
  const Case cases[] = {
      {1, "wildkin_clownfish.b3d", "wildkin_clownfish.png"},
      {2, "wildkin_clownfish.b3d", "wildkin_blue_tang.png"},
      {3, "wildkin_angelfish.b3d", "wildkin_angelfish.png"},
  };
  TestServer s(options());
  watcher(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture_no);
    engine::Value memory = engine::Value::table();
    memory.set("gender", "female");
    ObjectRef fish = spawn(s, {0, 1, 0}, "wildkin:tropical_fish", record(memory, c.texture_no));
    const engine::ObjectProperties props = fish.get_properties();
    EXPECT_EQ(props.mesh, c.mesh);
    ASSERT_FALSE(props.textures.empty());
    EXPECT_EQ(props.textures.front(), c.texture);
    // Kept across a restart.
    ObjectRef again = spawn(s, {0, 1, 0}, "wildkin:tropical_fish", mob(fish).get_staticdata());
    EXPECT_EQ(again.get_properties().mesh, c.mesh);
  }
}

TEST(SmallAnimals, OldFishNamesBecomeTropicalFish) {
  for (const char* old_name : {"wildkin:clownfish", "wildkin:blue_tang", "wildkin:angelfish"}) {
    SCOPED_TRACE(old_name);
    TestServer s(options());
    watcher(s);
    ObjectRef old_fish = spawn(s, {2, 3, 2}, old_name);
    // The old object is gone by the time the spawn returns, leaving only its replacement.
    EXPECT_FALSE(old_fish.valid());
    int found = 0;
    // The tiny radius also checks that the new fish stands exactly where the old one was asked
    // for.
    for (ObjectRef o : s->objects().get_objects_inside_radius({2, 3, 2}, 0.1))
      found += o.get_entity_name() == "wildkin:tropical_fish";
    EXPECT_EQ(found, 1);
  }
}

TEST(SmallAnimals, StrandedFishFlopsAndSuffocatesInWaterItSwims) {
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  fill(s, {-3, 1, -3}, {3, 3, 3}, "default:water_source");
  ObjectRef ref = spawn(s, {0, 2, 0}, "wildkin:tropical_fish");
  Mob& m = mob(ref);
  ASSERT_FALSE(m.in_liquid.empty());
  // Scoring the flop in water must cost nothing, hence the check for full health right after it.
  EXPECT_EQ(score(m, "wildkin:flop").score, 0);
  EXPECT_EQ(m.hp, 5);
  EXPECT_DOUBLE_EQ(score(m, "wildkin:aquatic_wander_school").score, 0.1);

  m.in_liquid.clear();
  EXPECT_EQ(score(m, "wildkin:flop").score, 1);
  EXPECT_EQ(m.hp, 4);  // every scoring on land costs 1

  // Stranded for real: it dies after about five seconds.
  ObjectRef stranded = spawn(s, {6, 1, 6}, "wildkin:tropical_fish");
  Mob& f = mob(stranded);
  double t = 0;
  // It has 5 health and loses 1 per scoring on land. The 20-second limit keeps the loop from
  // running for ever if the fish does not die.
  while (f.hp > 0 && t < 20) {
    tick(s, 0.1);
    t += 0.1;
  }
  EXPECT_GT(t, 3.5);
  EXPECT_LT(t, 6.5);
  // Once health reaches zero, dying has to have replaced the flop as the running behaviour.
  EXPECT_EQ(f.get_utility(), std::optional<std::string>("wildkin:die"));
}

// ---- With the behaviours running ----

bool run_until(TestServer& s, double seconds, const std::function<bool()>& done) {
  // The condition is tested after each step of 0.1 s and not before the first, so at least one
  // step runs. It returns as soon as the condition holds, leaving the world in that state.
  for (double t = 0; t < seconds; t += 0.1) {
    s->step(0.1);
    if (done()) return true;
  }
  return false;
}

// Comparing as an optional string makes a mob with no running behaviour simply give false.
bool running(const Mob& m, const char* utility) {
  return m.get_utility() == std::optional<std::string>(utility);
}

TEST(SmallAnimals, FishPutBackInWaterSwimsWithItsSchoolAgain) {
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  fill(s, {-3, 1, -3}, {3, 3, 3}, "default:water_source");
  ObjectRef ref = spawn(s, {6, 1, 6}, "wildkin:tropical_fish");
  Mob& m = mob(ref);
  ASSERT_TRUE(run_until(s, 3, [&] { return running(m, "wildkin:flop"); }));
  // Taken after the flopping has already cost some health, and with no step before the fish is
  // moved, so any later loss would have happened in the water.
  const double hp = m.hp;
  ref.set_pos({0, 2, 0});
  EXPECT_TRUE(run_until(s, 3, [&] { return running(m, "wildkin:aquatic_wander_school"); }));
  s.step(3);
  EXPECT_EQ(m.hp, hp);
}

TEST(SmallAnimals, ChickenFollowsSeedsAndRatRunsFromPlayers) {
  TestServer s(options());
  // One player serves both animals: 3 nodes from the chicken, within its range of 4, and about 4.2
  // from the rat, within its 12.
  engine::testing::TestPlayer sam = watcher(s, {0, 1, 3});
  stone_floor(s, 12);
  sam.give("default:large_cactus_seedling");
  Mob& chicken = mob(spawn(s, {0, 1, 0}, "wildkin:chicken"));
  Mob& rat = mob(spawn(s, {-3, 1, 0}, "wildkin:rat"));
  EXPECT_TRUE(run_until(s, 3, [&] { return running(chicken, "wildkin:follow_player"); }));
  EXPECT_TRUE(run_until(s, 3, [&] { return running(rat, "wildkin:flee_from_target"); }));
}

TEST(SmallAnimals, FrogWandersUntilItsTargetComesNearEnough) {
  struct Case {
    int trust;
    double distance;
    bool flees;
  };
  // Distance plus trust is 8.5 or 9.5 in each case, so the flight scores 0.15 or 0.05. The first
  // is enough to win over the frog's other behaviours, the second is not.
  const Case cases[] = {{0, 8.5, true}, {0, 9.5, false}, {5, 3.5, true}, {5, 4.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.trust) + " at " + std::to_string(c.distance));
    FrogWorld f;
    f.w.set_pos({0, 1, c.distance});
    ObjectRef ref = spawn(f.s, {0, 1, 0}, "wildkin:frog");
    Mob& m = mob(ref);
    if (c.trust > 0) Wildkin::state(m).trust["watcher"] = c.trust;
    // The frog's own moves change the distance a little: keep the player where the case says.
    bool fled = false;
    // Up to three seconds of steps, ending early at the first flight. The cases that expect none
    // run the full time.
    for (int i = 0; i < 30 && !fled; ++i) {
      f.w.set_pos(ref.get_pos() + Vec3{0, 0, c.distance});
      f.s.step(0.1);
      fled = running(m, "wildkin:flee_from_target");
    }
    EXPECT_EQ(fled, c.flees);
  }
}

// ---- Right-click without food, death and drops ----

TEST(SmallAnimals, RatsAndFishTakeNoFoodButANametag) {
  for (const char* kind : {"wildkin:rat", "wildkin:tropical_fish"}) {
    SCOPED_TRACE(kind);
    TestServer s(options());
    watcher(s);
    stone_floor(s);
    ObjectRef ref = spawn(s, {0, 1, 0}, kind);
    Mob& m = mob(ref);
    // Below the full 5, so that healing by food would show.
    m.hp = 2;
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 1.5}).give("farming:seed_wheat 5");
    sam.rightclick(ref);
    EXPECT_EQ(m.hp, 2);
    EXPECT_EQ(sam.wielded().count(), 5);
    engine::ItemStack tag("wildkin:nametag", 1);
    tag.meta().set_string("name", "Nib");
    // The nametag replaces the seeds in hand, so the next right-click uses the tag.
    sam.ref().set_wielded_item(tag);
    sam.rightclick(ref);
    EXPECT_EQ(Wildkin::state(m).nametag, "Nib");
  }
}

TEST(SmallAnimals, DeadAnimalsLeaveTheirDrops) {
  struct Drop {
    const char* item;
    int min, max;
  };
  // Items under always must be present within their range; those under sometimes may be missing,
  // but if present must also be within it.
  struct Case {
    const char* kind;
    std::vector<Drop> always;
    std::vector<Drop> sometimes;
  };
  const Case cases[] = {
      {"wildkin:chicken", {{"wildkin:poultry_raw", 1, 3}}, {{"wildkin:feather", 1, 3}}},
      {"wildkin:turkey", {{"wildkin:poultry_raw", 2, 4}}, {{"wildkin:feather", 2, 4}}},
      {"wildkin:rat", {{"wildkin:rat_raw", 1, 1}}, {}},
      {"wildkin:frog", {}, {}},
      {"wildkin:tropical_fish", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TestServer s(options());
    watcher(s);
    stone_floor(s);
    fill(s, {-2, 1, -2}, {2, 2, 2}, "default:water_source");  // keeps the fish alive till then
    ObjectRef ref = spawn(s, {0, 1, 0}, c.kind);
    // Only the health is set; the steps that follow have to notice it, run the death and remove
    // the object, within four seconds.
    mob(ref).hp = 0;
    for (int i = 0; i < 40 && ref.valid(); ++i) tick(s, 0.1);
    EXPECT_FALSE(ref.valid());
    std::map<std::string, int> drops = take_drops(s, {0, 1, 0}, 4);
    for (const Drop& d : c.always) {
      // Fatal and checked first, because operator[] below would quietly insert a missing item with
      // a count of 0.
      ASSERT_TRUE(drops.count(d.item)) << d.item;
      EXPECT_GE(drops[d.item], d.min);
      EXPECT_LE(drops[d.item], d.max);
      // Items that were expected are struck off, so whatever is left at the end is a drop the kind
      // should not have. For the frog and the fish that means any item at all.
      drops.erase(d.item);
    }
    for (const Drop& d : c.sometimes) {
      if (!drops.count(d.item)) continue;
      EXPECT_GE(drops[d.item], d.min);
      EXPECT_LE(drops[d.item], d.max);
      drops.erase(d.item);
    }
    EXPECT_TRUE(drops.empty());
  }
}

}  // namespace
