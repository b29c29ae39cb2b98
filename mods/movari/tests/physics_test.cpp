// Physics, vitals and damage: falls, breath, burning, crowding, buoyancy, friction, punches
// with knockback and wear, the immortal armour group and loot.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/builtin_entities.h"
#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using movari::MobDef;

TEST(MobVitals, FallDamage) {
  struct Frame {
    double y;
    bool touching;
    bool liquid = false;
  };
  struct Case {
    const char* name;
    double max_fall, fall_resistance;
    std::vector<Frame> frames;
    double damage;
  };
  // The staircase loses 3 in total, but each touching frame restarts the measurement, so no single
  // drop exceeds 1. In the water case the frame in liquid ends the fall from 6.51, and the 2 left
  // below it stay under the limit.
  const Case cases[] = {
      {"a drop of three", 3, 0, {{3.5, false}, {0.5, true}}, 3},
      {"halved and rounded up", 3, 0.5, {{3.5, false}, {0.5, true}}, 2},
      {"below the limit", 3, 0, {{3.0, false}, {0.5, true}}, 0},
      {"a long drop", 3, 0, {{9.75, false}, {5, false}, {0.5, true}}, 10},
      {"switched off", 0, 0, {{9.5, false}, {0.5, true}}, 0},
      {"down a staircase of single steps",
       3,
       0,
       {{3.51, true},
        {3.4, false},
        {2.51, true},
        {2.4, false},
        {1.51, true},
        {1.4, false},
        {0.51, true}},
       0},
      {"climbing", 3, 0, {{0.51, false}, {3.51, true}}, 0},
      {"a fall into water ends there", 3, 0, {{6.51, false}, {2.51, false, true}, {0.51, true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MobDef def = basic_def();
    def.max_fall = c.max_fall;
    def.fall_resistance = c.fall_resistance;
    TestServer s(with_mob(def));
    watcher(s);
    Mob& m = mob(spawn(s, {0, 1, 0}));
    m.active_time = 0.2;  // no whole second passes
    m.dtime = 0.09;
    // The frames must run in order on one mob, since the height a fall started from is carried
    // between _vitals() calls.
    for (const Frame& f : c.frames) {
      m.stand_pos = engine::Vec3{0, f.y, 0};
      m.stand_node = engine::Node(f.liquid ? "test:water" : "air");
      m.touching_ground = f.touching;
      m.in_liquid = f.liquid ? "test:water" : "";
      m._vitals();
    }
    EXPECT_DOUBLE_EQ(20 - m.hp, c.damage);
  }
}

// Follows breath through whole-second marks: 23 ticks of 0.09 make 2.07 s, so marks 1 and 2 spend
// the stored breath of 2. Ticks up to 4.05 s pass marks 3 and 4, which cost 1 hp each. In air,
// marks 5 and 6 give back one breath each.
TEST(MobVitals, BreathUnderWaterAndBack) {
  MobDef def = basic_def();
  // Without buoyancy the mob stays at the bottom of the water column instead of rising to where it
  // could breathe.
  def.bouyancy_multiplier = 0;
  TestServer s(with_mob(def));
  watcher(s, {6, 1, 0});
  stone_floor(s, 2);
  // The stone block goes in first and the water then replaces its middle column, which leaves
  // walls holding both water and mob in place.
  fill(s, {-1, 1, -1}, {1, 2, 1}, "test:stone");
  fill(s, {0, 1, 0}, {0, 2, 0}, "test:water");
  ObjectRef ref = spawn(s, {0, 0.5, 0}, "test:mob", "return {perm_data = {_breath = 2}}");
  Mob& m = mob(ref);
  ASSERT_DOUBLE_EQ(m._breath, 2);
  tick(s, 0.09, 23);  // past 2 s: breath spent, no damage yet
  EXPECT_DOUBLE_EQ(m._breath, 0);
  EXPECT_DOUBLE_EQ(m.hp, 20);
  tick(s, 0.09, 22);  // past 4 s: 1 damage per second
  EXPECT_DOUBLE_EQ(m.hp, 18);
  // Breath is checked in the mob's memory as well as in the field, because the two must stay in
  // step.
  EXPECT_DOUBLE_EQ(m.recall("_breath").as_number(-1), 0);

  fill(s, {0, 1, 0}, {0, 2, 0}, "air");
  tick(s, 0.09, 23);
  EXPECT_DOUBLE_EQ(m._breath, 2);
  EXPECT_DOUBLE_EQ(m.recall("_breath").as_number(), 2);
  EXPECT_DOUBLE_EQ(m.hp, 18);
}

// A body whose top touches a ceiling (a bat hanging under stone) breathes: the head is the
// node just inside the top of the body, not the ceiling above it.
TEST(MobVitals, ABodyPressedAgainstACeilingBreathes) {
  // The body's top lies exactly on the boundary between two nodes. Taking the height off and
  // adding it back can round to either side of that boundary depending on the magnitude, hence
  // several ceiling heights.
  for (int ceiling : {3, 6, 17, 20, 33}) {
    SCOPED_TRACE(ceiling);
    TestServer s(with_mob(basic_def()));
    watcher(s);
    fill(s, {-1, ceiling, -1}, {1, ceiling, 1}, "test:stone");
    Mob& m = mob(spawn(s, {0, 1, 0}));
    for (int second = 0; second < 40; ++second) {
      const double top = ceiling - 0.5;
      m.object().set_pos({0, top - m.height, 0});
      m.stand_pos = m.object().get_pos() + engine::Vec3{0, 0.01, 0};
      m.stand_node = engine::Node("air");
      m.touching_ground = false;
      // 0.95 plus a dtime of 0.09 reaches past the next whole second, so each pass spans a second
      // mark, where breath is counted.
      m.active_time = second + 0.95;
      m.dtime = 0.09;
      m._vitals();
    }
    EXPECT_DOUBLE_EQ(m._breath, m.max_breath);
    EXPECT_DOUBLE_EQ(m.hp, m.max_health);
  }
}

// Damage comes once per whole second, scaled by what fire_resistance leaves over: lava costs 8 at
// resistance 0 and 4 at 0.5, and a resistance of 1 cancels it. The 12 ticks reach 1.08 s and the
// next 11 reach 2.07 s, one mark each.
TEST(MobVitals, Burning) {
  struct Case {
    const char* node;
    double fire_resistance;
    double damage_per_second;
  };
  const Case cases[] = {
      {"test:flame", 0.5, 2},
      {"test:lava", 0.5, 4},
      {"test:lava", 0, 8},
      {"test:flame", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " " + std::to_string(c.fire_resistance));
    MobDef def = basic_def();
    def.fire_resistance = c.fire_resistance;
    // With buoyancy off, a liquid node cannot lift the mob out of the burning cell between the two
    // checks.
    def.bouyancy_multiplier = 0;
    TestServer s(with_mob(def));
    watcher(s, {6, 1, 0});
    stone_floor(s, 2);
    s.set_node({0, 1, 0}, engine::Node(c.node));
    Mob& m = mob(spawn(s, {0, 0.5, 0}));
    tick(s, 0.09, 12);  // one whole second passes
    EXPECT_DOUBLE_EQ(20 - m.hp, c.damage_per_second);
    tick(s, 0.09, 11);
    EXPECT_DOUBLE_EQ(20 - m.hp, 2 * c.damage_per_second);
  }
}

// Eleven mobs on one spot are too many and ten are not, counting the first mob itself. The check
// falls on the five-second mark: 55 ticks end at 4.95 s with full health, and the 56th reaches
// 5.04 s.
TEST(MobVitals, CrowdingKillsAtTheFiveSecondMark) {
  struct Case {
    int others;
    bool dies;
  };
  for (const Case& c : {Case{10, true}, Case{9, false}}) {
    SCOPED_TRACE(c.others);
    // Declared before the server because death_func holds a reference to it; the server is
    // destroyed first and so cannot outlive the counter.
    int deaths = 0;
    MobDef def = basic_def();
    def.death_func = [&deaths](Mob&) { ++deaths; };
    TestServer s(with_mob(def));
    watcher(s, {20, 1, 0});
    stone_floor(s, 2);
    ObjectRef first = spawn(s, {0, 0.5, 0});
    for (int i = 0; i < c.others; ++i) spawn(s, {0, 0.5, 0});
    tick(s, 0.09, 55);  // 4.95 s
    EXPECT_DOUBLE_EQ(mob(first).hp, 20);
    tick(s, 0.09, 1);
    EXPECT_EQ(mob(first).hp, c.dies ? -1 : 20);
    // All the mobs share this definition and several may die in the same tick, so only whether
    // there was a death is compared, not how many.
    EXPECT_EQ(deaths > 0, c.dies);
  }
}

TEST(MobPhysics, BuoyancyTowardACappedRise) {
  struct Case {
    double height, multiplier;
    double expected;
  };
  // The target rise is 4.9 times the multiplier over the height, capped at 4.9: height 2 gives
  // 2.45, while height 0.5 would give 9.8 and is held at the cap. With multiplier 0 the starting
  // velocity of -1 stays.
  const Case cases[] = {{1, 1, 4.9}, {0.5, 1, 4.9}, {2, 1, 2.45}, {1, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    MobDef def = basic_def();
    def.bouyancy_multiplier = c.multiplier;
    TestServer s(with_mob(def));
    watcher(s, {6, 1, 0});
    fill(s, {0, 1, 0}, {0, 6, 0}, "test:water");
    ObjectRef ref = spawn(s, {0, 3, 0});
    Mob& m = mob(ref);
    m.height = c.height;
    m.dtime = 0.1;
    m.stand_pos = engine::Vec3{0, 3.01, 0};
    m.stand_node = engine::Node("test:water");
    ref.set_velocity({0, -1, 0});
    // Repeated calls let the velocity converge on its target. No server tick runs, so the mob
    // stays at its depth and the acceleration never feeds into the velocity.
    for (int i = 0; i < 400; ++i) m._physics(nullptr);
    EXPECT_NEAR(ref.get_velocity().y, c.expected, 1e-6);
    EXPECT_EQ(m.in_liquid, "test:water");
    EXPECT_EQ(ref.get_acceleration().y, c.multiplier > 0 ? 0 : -4.9);
  }
}

// Drag under water: the horizontal velocity always, the vertical one only while buoyancy is off;
// a wading mob (head above the surface) feels half gravity and no drag.
TEST(MobPhysics, DragInLiquids) {
  struct Case {
    const char* name;
    double multiplier, hydro;
    int water_top;  // highest water node
    engine::Vec3 velocity;
    double accel_y;
  };
  // dtime 0.1, start velocity (2, -1, 4), height 2: buoyancy 2.45 moves vy by (2.45 + 1) * 0.05.
  const Case cases[] = {
      {"submerged, buoyant", 1, 0.5, 6, {1, -1 + 3.45 * 0.05, 2}, 0},
      {"submerged, no buoyancy", 0, 0.5, 6, {1, -0.5, 2}, -4.9},
      {"wading", 1, 0.5, 3, {2, -1, 4}, -4.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MobDef def = basic_def();
    def.bouyancy_multiplier = c.multiplier;
    def.hydrodynamics_multiplier = c.hydro;
    TestServer s(with_mob(def));
    watcher(s, {6, 1, 0});
    // With feet at 3.01 and height 2, the deciding point is at 4.01, in node 4. Water up to 6
    // covers it; water up to 3 leaves it in air, which makes the mob a wader.
    fill(s, {0, 1, 0}, {0, c.water_top, 0}, "test:water");
    ObjectRef ref = spawn(s, {0, 3, 0});
    Mob& m = mob(ref);
    m.height = 2;  // the node half the height up is y = 4
    m.dtime = 0.1;
    m.stand_pos = engine::Vec3{0, 3.01, 0};
    m.stand_node = engine::Node("test:water");
    ref.set_velocity({2, -1, 4});
    m._physics(nullptr);
    const engine::Vec3 v = ref.get_velocity();
    EXPECT_NEAR(v.x, c.velocity.x, 1e-9);
    EXPECT_NEAR(v.y, c.velocity.y, 1e-9);
    EXPECT_NEAR(v.z, c.velocity.z, 1e-9);
    // Buoyancy steers the velocity directly and so needs zero acceleration. Otherwise half of the
    // 9.8 gravity pulls the mob down.
    EXPECT_DOUBLE_EQ(ref.get_acceleration().y, c.accel_y);
  }
}

// One step keeps half the horizontal velocity on the ground and three quarters in the air, and all
// of it when gravity is 0, even while touching. The vertical part is untouched. These factors are
// exact in binary, so the vectors can be compared for equality.
TEST(MobPhysics, Friction) {
  struct Case {
    bool touching;
    double gravity;
    double kept;
  };
  const Case cases[] = {{true, -9.8, 0.5}, {false, -9.8, 0.75}, {true, 0, 1}};
  for (const Case& c : cases) {
    TestServer s(with_mob(basic_def()));
    watcher(s);
    ObjectRef ref = spawn(s, {0, 1, 0});
    Mob& m = mob(ref);
    m.dtime = 0.09;
    m.stand_pos = engine::Vec3{0, 1.01, 0};
    m.stand_node = engine::Node("air");
    m.touching_ground = c.touching;
    m.set_gravity(c.gravity);
    ref.set_velocity({2, 1, -4});
    m._physics(nullptr);
    EXPECT_EQ(ref.get_velocity(), (engine::Vec3{2 * c.kept, 1, -4 * c.kept}));
  }
}

// Two mobs 0.3 apart must leave in opposite directions along x after one tick. Only the signs are
// checked, not the strength of the push.
TEST(MobPhysics, CrowdPushingPartsMobs) {
  MobDef def = basic_def();
  def.fancy_collide = true;
  TestServer s(with_mob(def));
  watcher(s, {10, 1, 0});
  stone_floor(s, 4);
  ObjectRef a = spawn(s, {0, 0.5, 0});
  ObjectRef b = spawn(s, {0.3, 0.5, 0});
  tick(s);
  EXPECT_LT(a.get_velocity().x, 0);
  EXPECT_GT(b.get_velocity().x, 0);
}

// ---- Punches ----

struct PunchCase {
  const char* name;
  bool creative = false;
  bool immune = false;
  bool in_air = false;
  // Expected health left out of 20, not the damage dealt.
  double hp;
  int wear;
  double push_x;  // velocity gained along x
};

// The sword's 5 fleshy damage against an armour value of 150 percent makes 7.5, rounded up to 8,
// which leaves 12. Immunity suppresses damage, wear, push and flash together, while being in the
// air suppresses only the push.
TEST(MobDamage, PunchesThroughTheFramework) {
  const PunchCase cases[] = {
      {"survival punch", false, false, false, 12, 108, -8},
      {"creative: no wear", true, false, false, 12, 0, -8},
      {"immune to the tool", false, true, false, 20, 0, 0},
      {"in the air: no knockback", false, false, true, 12, 108, 0},
  };
  for (const PunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    MobDef def = basic_def();
    def.armor_groups = {{"fleshy", 150}};
    if (c.immune) def.immune_to = {"test:sword"};
    def.on_punch = [](Mob& m, ObjectRef puncher, double tflp, const engine::ToolCapabilities& caps,
                      engine::Vec3 dir,
                      int) { m.movari().basic_punch_func(m, puncher, tflp, caps, dir); };
    WorldSetup setup;
    if (c.creative) setup.settings.emplace_back("creative_mode", "true");
    // The lambda keeps its own copy of def, so every change to the definition has to come before
    // this line.
    setup.load = [def](engine::Server& s, movari::Movari& m) {
      m.register_mob("test:mob", def);
      engine::ItemDef sword;
      sword.type = engine::ItemType::Tool;
      engine::ToolCapabilities caps;
      caps.full_punch_interval = 0.9;
      caps.damage_groups["fleshy"] = 5;
      sword.tool_capabilities = caps;
      s.content().register_tool("test:sword", sword);
    };
    TestServer s(options(setup));
    auto sam = watcher(s, {1, 0.5, 0});
    stone_floor(s, 3);
    ObjectRef ref = spawn(s, {0, c.in_air ? 3.0 : 0.5, 0});
    // The tick lets the mob work out touching_ground, which decides whether a punch knocks it
    // back.
    tick(s);
    Mob& m = mob(ref);
    ASSERT_EQ(m.touching_ground, !c.in_air);
    const int engine_hp = ref.get_hp();
    // Taken just before the punch so that speed already gained by falling is subtracted and only
    // the knockback is measured.
    const engine::Vec3 before = ref.get_velocity();
    sam.give("test:sword");
    sam.punch(ref);
    EXPECT_DOUBLE_EQ(m.hp, c.hp);
    EXPECT_EQ(sam.wielded().wear(), c.wear);
    EXPECT_NEAR(ref.get_velocity().x - before.x, c.push_x, 1e-9);
    if (c.push_x != 0) {
      EXPECT_NEAR(ref.get_velocity().y - before.y, 1.6, 1e-9);
    }
    EXPECT_EQ(ref.get_hp(), engine_hp);  // the engine never touches a mob's health
    const bool flashed = ref.get_texture_mod().find("^[colorize:#FF000040") != std::string::npos;
    EXPECT_EQ(flashed, !c.immune);
  }
}

TEST(MobDamage, FlashEndsAfterAFifthOfASecondAndUnchargedPunchesStillWear) {
  MobDef def = basic_def();
  def.on_punch = [](Mob& m, ObjectRef puncher, double tflp, const engine::ToolCapabilities& caps,
                    engine::Vec3 dir,
                    int) { m.movari().basic_punch_func(m, puncher, tflp, caps, dir); };
  WorldSetup setup;
  setup.load = [def](engine::Server& s, movari::Movari& m) {
    m.register_mob("test:mob", def);
    engine::ItemDef sword;
    sword.type = engine::ItemType::Tool;
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 1.0;
    caps.damage_groups["fleshy"] = 3;
    sword.tool_capabilities = caps;
    s.content().register_tool("test:sword", sword);
  };
  TestServer s(options(setup));
  auto sam = watcher(s, {1, 0.5, 0});
  stone_floor(s, 3);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  tick(s);
  sam.give("test:sword");
  sam.punch(ref);
  EXPECT_DOUBLE_EQ(mob(ref).hp, 17);
  // At once again: no charge, no damage, but wear and the flash.
  sam.punch(ref);
  EXPECT_DOUBLE_EQ(mob(ref).hp, 17);
  // Wear follows the punch interval, not the damage: 120 per punch at an interval of 1.0, twice
  // here, against 108 at 0.9 in the test above.
  EXPECT_EQ(sam.wielded().wear(), 240);
  EXPECT_NE(ref.get_texture_mod(), "");
  // Four ticks make 0.36 s, well past the 0.2 s the flash lasts.
  tick(s, 0.09, 4);
  EXPECT_EQ(ref.get_texture_mod(), "");
}

// Each step starts from the health the previous one left, so the order matters. Amounts act as
// whole points rounded up: 2.2 takes 3 and 0.5 gives 1. Health stays between 0 and the maximum of
// 20, and protected_ blocks hurt().
TEST(MobDamage, HealthMethods) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  Mob& m = mob(spawn(s, {0, 1, 0}));
  m.hurt(2.2);
  EXPECT_DOUBLE_EQ(m.hp, 17);
  m.hurt(50);
  EXPECT_DOUBLE_EQ(m.hp, 0);
  m.heal(0.5);
  EXPECT_DOUBLE_EQ(m.hp, 1);
  m.heal(100);
  EXPECT_DOUBLE_EQ(m.hp, 20);
  m.protected_ = true;
  m.hurt(5);
  EXPECT_DOUBLE_EQ(m.hp, 20);
}

TEST(MobDamage, PunchTargetHitsWithTheMobsDamage) {
  MobDef def = basic_def();
  def.damage = 3;
  TestServer s(with_mob(def, {{"enable_damage", "true"}}));
  auto sam = watcher(s, {1, 0.5, 0});
  Mob& m = mob(spawn(s, {0, 0.5, 0}));
  const int before = sam.hp();
  m.punch_target(sam.ref());
  EXPECT_EQ(before - sam.hp(), 3);
}

// The drop list is read in order and ends at the middle record, so the slab after it never appears
// although its own record is complete.
TEST(MobLoot, DropsStopAtARecordWithoutName) {
  MobDef def = basic_def();
  def.drops = {{"test:stone", 3, 3, 1}, {"", 1, 1, 1}, {"test:slab", 1, 1, 1}};
  TestServer s(with_mob(def));
  watcher(s);
  Mob& m = mob(spawn(s, {0, 1, 0}));
  movari_of(s).drop_items(m);
  std::vector<std::string> items;
  for (const ObjectRef& o : s->objects().get_objects_inside_radius({0, 1, 0}, 2))
    if (auto* item = o.entity_as<engine::BuiltinItem>()) items.push_back(item->itemstring);
  // The three stones lie as a single stack, so one item entity is expected rather than three.
  EXPECT_EQ(items, (std::vector<std::string>{"test:stone 3"}));
}

}  // namespace
