// The mob class: registration, activation from stored records, the order of work in a step,
// the memory across an unload and reload, the interval timer, death and despawning.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/record_text.h"
#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using movari::MobDef;

// ---- Registration ----

TEST(MobRegistration, CompletesTheDefinition) {
  // The box given here contradicts the hitbox and must lose to it. The hitbox holds half the width
  // and the height, so {0.3, 0.8} gives a box from -0.3 to 0.3 in x and z and from 0 to 0.8 in y.
  // The static_save = false, by contrast, must come through registration unchanged.
  MobDef own;
  own.hitbox = {0.3, 0.8};
  own.properties.collisionbox = {-2, -2, -2, 2, 2, 2};
  own.properties.static_save = false;
  own.sounds["hit"] = movari::MobSound::file("own_hit");
  TestServer s(with_mob(own));
  const engine::EntityDef* def = s.content().find_entity("test:mob");
  ASSERT_NE(def, nullptr);
  const engine::ObjectProperties& p = def->initial_properties;
  EXPECT_EQ(p.collisionbox, (engine::Aabb{-0.3, 0, -0.3, 0.3, 0.8, 0.3}));
  EXPECT_TRUE(p.physical);
  EXPECT_FALSE(p.collide_with_objects);
  EXPECT_EQ(p.visual, "mesh");
  EXPECT_FALSE(p.static_save);
  // The kind is read back through the entity definition's ext slot. This assertion ends the test
  // before the next line would dereference a null pointer.
  ASSERT_NE(def->ext.get<movari::MobKind>(), nullptr);
  const MobDef& reg = *def->ext.get<movari::MobKind>()->def;
  EXPECT_TRUE(reg._movari_mob);
  EXPECT_EQ(reg.sounds.at("hit").name, "own_hit");

  // This definition sets neither a hit sound nor a hitbox, so the values checked below are the
  // defaults that registration fills in, among them a box one node wide and one node high.
  TestServer plain(with_mob(basic_def()));
  const MobDef& d = *plain.content().find_entity("test:mob")->ext.get<movari::MobKind>()->def;
  const movari::MobSound& hit = d.sounds.at("hit");
  EXPECT_EQ(hit.name, "movari_hit");
  EXPECT_DOUBLE_EQ(hit.gain, 0.5);
  EXPECT_DOUBLE_EQ(hit.distance, 16);
  EXPECT_TRUE(plain.content().find_entity("test:mob")->initial_properties.static_save);
  EXPECT_EQ(plain.content().find_entity("test:mob")->initial_properties.collisionbox,
            (engine::Aabb{-0.5, 0, -0.5, 0.5, 1, 0.5}));
}

// ---- Activation ----

TEST(MobActivation, NewMobStartsFresh) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 1, 0});
  ASSERT_TRUE(ref.valid());
  Mob& m = mob(ref);
  EXPECT_TRUE(m.perm_data.is_table());
  EXPECT_TRUE(m.perm_data.empty());
  EXPECT_GE(m.texture_no, 1);
  EXPECT_LE(m.texture_no, 3);
  // texture_no counts from 1 while the vector counts from 0, hence the subtraction: variant 3 is
  // textures[2].
  EXPECT_EQ(ref.get_properties().textures, m.textures[size_t(m.texture_no) - 1]);
  EXPECT_DOUBLE_EQ(m.hp, 20);
  EXPECT_DOUBLE_EQ(m.active_time, 0);
  EXPECT_DOUBLE_EQ(m._breath, 30);
  const engine::Groups armor = ref.get_armor_groups();
  EXPECT_EQ(engine::group_rating(armor, "immortal"), 1);
  EXPECT_EQ(engine::group_rating(armor, "fleshy"), 100);
}

TEST(MobActivation, RestoresStoredRecords) {
  struct Case {
    const char* name;
    std::string staticdata;
    double hp;
    int texture_no;  // 0: any drawn variant
    double active_time;
    const char* remembered_key;  // a key the memory holds afterwards ("" for none)
  };
  const Case cases[] = {
      {"current record", "return {perm_data = {active_time = 12.4, a = 1}, hp = 7, texture_no = 2}",
       7, 2, 12.4, "a"},
      // The older form keeps its memory and draws a variant although it names one (only one
      // variant exists here, so the draw gives 1).
      {"older record", "return {memory = {b = true}, hp = 9, texture_no = 3}", 9, 1, 0, "b"},
      {"unreadable text", "return {perm_data = ", 20, 1, 0, ""},
      {"empty text", "", 20, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MobDef def = basic_def();
    // Only the case that expects variant 2 keeps the three variants of basic_def(). With a single
    // variant a random draw can give nothing but 1, which makes the expected number exact.
    if (c.texture_no != 2) def.textures = {{"only.png"}};
    TestServer s(with_mob(def));
    watcher(s);
    ObjectRef ref = spawn(s, {0, 1, 0}, "test:mob", c.staticdata);
    ASSERT_TRUE(ref.valid());
    Mob& m = mob(ref);
    EXPECT_DOUBLE_EQ(m.hp, c.hp);
    EXPECT_EQ(m.texture_no, c.texture_no);
    EXPECT_DOUBLE_EQ(m.active_time, c.active_time);
    if (*c.remembered_key) {
      // The records store different types under their keys, the number 1 and the boolean true, so
      // the check asks for truthiness and not for one value.
      EXPECT_TRUE(m.recall(c.remembered_key).truthy());
    }
  }
}

TEST(MobActivation, ForeignFieldsLandOnTheMob) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 1, 0}, "test:mob",
                        "return {perm_data = {}, hp = 4, owner_name = \"sam\", timer = 5}");
  Mob& m = mob(ref);
  EXPECT_EQ(m.fields.get_string("owner_name"), "sam");
  // A stored number under "timer" does not stop the interval timer from working.
  m.active_time = 4.95;
  // No step runs here, so both inputs of timer() are set by hand. The step from 4.95 to 5.04
  // passes 5.
  m.dtime = 0.09;
  EXPECT_TRUE(m.timer(5));
}

// timer(n) is true when a multiple of n lies between active_time and active_time + dtime, with the
// start left out. 14.95 + 0.09 = 15.04 passes 15, 14.9 + 0.09 = 14.99 falls short, and a step that
// begins at exactly 15.0 does not count that multiple again.
TEST(MobTimer, TrueOnlyInTheStepThatPassesAMultiple) {
  struct Case {
    double active_time, dtime, n;
    bool expected;
  };
  const Case cases[] = {
      {14.95, 0.09, 5, true},  {14.9, 0.09, 5, false},  {15.0, 0.09, 5, false},
      {9.99, 0.02, 10, true},  {10.5, 0.09, 10, false}, {0.95, 0.09, 1, true},
      {13.95, 0.09, 5, false},
  };
  TestServer s(with_mob(basic_def()));
  watcher(s);
  Mob& m = mob(spawn(s, {0, 1, 0}));
  for (const Case& c : cases) {
    m.active_time = c.active_time;
    m.dtime = c.dtime;
    EXPECT_EQ(m.timer(c.n), c.expected) << c.active_time << " + " << c.dtime << " / " << c.n;
  }
}

TEST(MobTimer, RhythmGoesOnFromARestoredActiveTime) {
  std::vector<double> fired_at;
  MobDef def = basic_def();
  def.step_func = [&fired_at](Mob& m, double, const engine::MoveResult*) {
    // step_func runs before active_time is advanced, so the sum is the time at the end of the
    // current step, where the multiple has just been passed.
    if (m.timer(5)) fired_at.push_back(m.active_time + m.dtime);
  };
  TestServer s(with_mob(def));
  watcher(s);
  fill(s, {-2, 0, -2}, {2, 0, 2}, "test:stone");
  spawn(s, {0, 0.5, 0}, "test:mob", "return {perm_data = {active_time = 12.4}, hp = 7}");
  // Starting from 12.4, a hundred steps of 0.09 add 9 seconds and end near 21.4, which covers the
  // multiples 15 and 20 but not 25.
  tick(s, 0.09, 100);
  ASSERT_GE(fired_at.size(), 2u);
  // Each recorded time lies less than one step past its multiple, with 1e-9 of room for rounding
  // in the summed steps. A timer that counted from activation instead would first fire near 17.4.
  EXPECT_GE(fired_at[0], 15);
  EXPECT_LT(fired_at[0], 15.09 + 1e-9);
  EXPECT_GE(fired_at[1], 20);
  EXPECT_LT(fired_at[1], 20.09 + 1e-9);
}

// ---- The step ----

TEST(MobStep, WorkRunsInItsOrder) {
  // The callbacks below capture these locals by reference and are held by the server. They are
  // declared before it, so they are destroyed after it.
  std::vector<std::string> trace;
  double active_seen_by_score = -1, active_seen_by_step_func = -1;
  MobDef def = basic_def();
  def.utility_stack = {{"test:u",
                        [&](Mob& m) {
                          // Stand position, physics and the stored velocity come first.
                          const engine::Vec3 v = m.object().get_velocity();
                          // Each word is added only if that state is already in place when the
                          // score runs, so one string comparison checks the order of several parts
                          // of the step. The limit 2.999 sits just below the forward speed of 3
                          // that the utility sets.
                          trace.push_back(
                              std::string("score") + (m.stand_pos ? " stand" : "") +
                              (m.object().get_acceleration().y == -9.8 ? " physics" : "") +
                              (std::hypot(v.x, v.z) > 2.999 ? " velocity" : ""));
                          active_seen_by_score = m.active_time;
                          return movari::UtilityScore{1, movari::UtilityArgs{}};
                        },
                        0.5}};
  def.step_func = [&](Mob& m, double, const engine::MoveResult*) {
    trace.push_back("step_func");
    active_seen_by_step_func = m.active_time;
  };
  TestServer s(with_mob(def));
  // The definition refers to this utility by name only. The function behind the name has to be
  // registered before the first tick scores and starts it.
  movari_of(s).register_utility("test:u", [&](Mob& m, const movari::UtilityArgs&) {
    trace.push_back("start");
    m.set_utility([&](Mob& mm) {
      trace.push_back("utility_step");
      mm.set_forward_velocity(3);  // stored: a step delay runs
      if (!mm.get_action())
        mm.set_action([&](Mob&) {
          trace.push_back("action");
          return false;
        });
      return false;
    });
  });
  watcher(s);
  stone_floor(s, 3);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  tick(s);
  ASSERT_EQ(trace.size(), 5u);
  // The word "velocity" is missing here because no utility has run yet and so no forward velocity
  // has been stored.
  EXPECT_EQ(trace[0], "score stand physics");
  EXPECT_EQ(trace[1], "start");
  EXPECT_EQ(trace[2], "utility_step");
  EXPECT_EQ(trace[3], "action");
  EXPECT_EQ(trace[4], "step_func");
  // step_func still saw 0, while after the step both the field and the memory hold 0.09. Code in
  // step_func therefore works with the time at the start of the step.
  EXPECT_DOUBLE_EQ(active_seen_by_step_func, 0);
  EXPECT_NEAR(m.active_time, 0.09, 1e-12);
  EXPECT_NEAR(m.recall("active_time").as_number(), 0.09, 1e-12);

  // Crossing the next whole second scores again: the stored forward velocity was applied
  // before the utilities ran, after friction.
  trace.clear();
  m.active_time = 0.95;
  // With the acceleration cleared, "physics" in the next trace proves that this step set gravity
  // again; otherwise the value could be left over from the first tick.
  ref.set_acceleration({0, 0, 0});
  tick(s);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace[0], "score stand physics velocity");
  EXPECT_NEAR(active_seen_by_score, 0.95, 1e-12);
}

TEST(MobStep, NearbyStoreRefillsEveryTenSeconds) {
  TestServer s(with_mob(basic_def()));
  watcher(s, {30, 1, 0});
  stone_floor(s, 3);
  Mob& first = mob(spawn(s, {0, 0.5, 0}));
  EXPECT_TRUE(first._nearby_objs.empty());
  ObjectRef second = spawn(s, {1, 0.5, 0});
  // 5 + 0.09 passes no multiple of ten, so the second mob stays out of the store although it is
  // one node away. Only the later step, from 9.95 to 10.04, refills it.
  first.active_time = 5;
  tick(s);
  EXPECT_TRUE(first._nearby_objs.empty());
  first.active_time = 9.95;
  tick(s);
  ASSERT_EQ(first._nearby_objs.size(), 1u);
  EXPECT_EQ(first._nearby_objs[0], second);
}

TEST(MobStep, DeadMobRunsDeathAndHaltEveryStep) {
  int deaths = 0, steps = 0;
  MobDef def = basic_def();
  def.death_func = [&deaths](Mob&) { ++deaths; };
  def.step_func = [&steps](Mob&, double, const engine::MoveResult*) { ++steps; };
  TestServer s(with_mob(def));
  watcher(s);
  stone_floor(s, 3);
  // A stored hp of 0 makes the mob dead from its activation on, so all four steps below take the
  // death path.
  ObjectRef ref =
      spawn(s, {0, 0.5, 0}, "test:mob", "return {perm_data = {active_time = 3}, hp = 0}");
  Mob& m = mob(ref);
  // This gives the halt something to clear. Without it the null check at the end would pass even
  // if no halt had run.
  m._movement_data.func =
      std::make_shared<movari::MoveStepFn>([](Mob&, engine::Vec3, double) { return false; });
  tick(s, 0.09, 4);
  // death_func is called once per step and not once per death, so a real one must cope with
  // repeated calls. Meanwhile step_func is skipped and active_time stays at the stored 3.
  EXPECT_EQ(deaths, 4);
  EXPECT_EQ(steps, 0);
  EXPECT_DOUBLE_EQ(m.active_time, 3);
  EXPECT_EQ(m._movement_data.func, nullptr);  // halted
  EXPECT_TRUE(ref.valid());                   // stays until something removes it
}

// ---- Despawning ----

TEST(MobDespawn, MarkThenRemove) {
  struct Case {
    const char* name;
    std::optional<double> despawn_after;
    std::string staticdata;
    bool removed_at_activation;
    // Steps of 0.09 seconds each: four add 0.36, which takes 499.8 to 500.16, past the limit of
    // 500, and 999.8 to 1000.16, past twice the limit.
    int ticks;
    bool marked;
    bool removed;
  };
  // In the fourth case the false stored in the memory outweighs the definition's 500. The mob is
  // already marked and passes 1000, yet it survives both activation and the steps, and its mark
  // stays set.
  const Case cases[] = {
      {"marked in the step reaching the limit", 500,
       "return {perm_data = {active_time = 499.8}, hp = 20}", false, 4, true, false},
      {"removed in the step reaching twice the limit", 500,
       "return {perm_data = {active_time = 999.8}, hp = 20}", false, 4, true, true},
      {"marked mob is removed when activated", 500,
       "return {perm_data = {active_time = 600, _despawn = true}, hp = 20}", true, 0, true, true},
      {"false in the memory switches it off", 500,
       "return {perm_data = {active_time = 999.8, despawn_after = false, _despawn = true}, hp = "
       "20}",
       false, 4, true, false},
      {"no limit", std::nullopt, "return {perm_data = {active_time = 5000}, hp = 20}", false, 4,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int activations = 0;
    MobDef def = basic_def();
    def.despawn_after = c.despawn_after;
    def.activate_func = [&activations](Mob&, const std::string&, double) { ++activations; };
    TestServer s(with_mob(def));
    watcher(s);
    stone_floor(s, 3);
    ObjectRef ref = spawn(s, {0, 0.5, 0}, "test:mob", c.staticdata);
    EXPECT_EQ(!ref.valid(), c.removed_at_activation);
    // The removal of a marked mob comes before activate_func, so that callback never sees a mob
    // that is about to vanish.
    EXPECT_EQ(activations, c.removed_at_activation ? 0 : 1);
    // mob() dereferences what get_mob returns, so a case whose mob is already gone must end here.
    if (!ref.valid()) continue;
    Mob& m = mob(ref);
    tick(s, 0.09, c.ticks);
    EXPECT_EQ(!ref.valid(), c.removed);
    // The mob may be read only while its reference is valid, so the marked column goes unchecked
    // in the cases that end in removal.
    if (ref.valid()) {
      EXPECT_EQ(m._despawn, c.marked);
      EXPECT_EQ(m.recall("_despawn").as_bool(false), c.marked);
    }
  }
}

// ---- Memory across an unload ----

TEST(MobMemory, SurvivesUnloadAndReload) {
  int deactivations = 0;
  MobDef def = basic_def();
  def.deactivate_func = [&deactivations](Mob&) { ++deactivations; };
  TestServer s(with_mob(def));
  auto w = watcher(s);
  stone_floor(s, 3);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  m.memorize("milked", true);
  // The list mixes a number, a string and a nested record, so the comparison after the reload
  // covers nested values as well as flat ones.
  engine::Value list = engine::Value::list({1, "two", engine::Value::record({{"x", 3}})});
  m.memorize("things", list);
  m.hp = 5;
  // The values needed later are copied into locals, because m must not be used once the unload has
  // made ref invalid.
  const int texture = m.texture_no;
  tick(s, 0.09, 20);
  const double active = m.active_time;

  // The watcher is what keeps the mob's block active. Once it is 500 nodes away, three steps are
  // enough for the mob to be unloaded.
  w.set_pos({500, 1, 0});
  tick(s, 0.09, 3);
  EXPECT_FALSE(ref.valid());
  EXPECT_EQ(deactivations, 1);

  w.set_pos({0, 1, 0});
  tick(s, 0.09, 3);
  // The reloaded mob has a new reference, so it is looked up by place and name. Requiring exactly
  // one match also shows that the reload leaves no duplicate.
  std::vector<ObjectRef> found;
  for (const ObjectRef& o : s->objects().get_objects_inside_radius({0, 0.5, 0}, 3))
    if (o.get_entity_name() == "test:mob") found.push_back(o);
  ASSERT_EQ(found.size(), 1u);
  Mob& back = mob(found[0]);
  EXPECT_TRUE(back.recall("milked").as_bool());
  EXPECT_EQ(back.recall("things"), list);
  EXPECT_DOUBLE_EQ(back.hp, 5);
  EXPECT_EQ(back.texture_no, texture);
  // The time is compared with "at least" because steps around the unload and after the reload go
  // on counting.
  EXPECT_GE(back.active_time, active);
}

TEST(MobMemory, StaticDataIsTheThreeFieldRecord) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  Mob& m = mob(spawn(s, {0, 1, 0}));
  m.memorize("k", "v");
  m.forget("gone");
  // memorize() returns the value it stored. The key is then forgotten again and must not turn up
  // in the written record.
  EXPECT_EQ(m.memorize("n", 3).as_number(), 3);
  m.forget("n");
  // The text is parsed back instead of being compared as a string, so the check does not depend on
  // field order or formatting.
  std::optional<engine::Value> rec = engine::deserialize_record(m.staticdata());
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->get("perm_data").get_string("k"), "v");
  EXPECT_FALSE(rec->get("perm_data").has("n"));
  EXPECT_DOUBLE_EQ(rec->get_number("hp"), 20);
  EXPECT_EQ(rec->get_int("texture_no"), m.texture_no);
}

}  // namespace
