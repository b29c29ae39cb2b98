// Mob motion, looks and targets: turning, halting, wander targets, the safety test,
// animations, textures, scaling, sounds, following and targets.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using movari::MobDef;

constexpr double PI = 3.14159265358979323846;

TEST(MobMotion, TurningNowOrThroughTheStepDelay) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 1, 0});
  Mob& m = mob(ref);
  m.dtime = 0.1;
  // Without a step delay: at once, by min(dtime × rate, |Δ|).
  m.turn_to(1.0, 5);
  // The new yaw is the angle of a weighted sum of two unit vectors, the current heading and the
  // target. The target's weight is min(0.1 × 5, 1.0) = 0.5, so yaw 0 and yaw 1.0 count equally and
  // the result is 0.5.
  EXPECT_NEAR(ref.get_yaw(), std::atan2(0.5 * std::sin(1.0), 0.5 + 0.5 * std::cos(1.0)), 1e-12);
  // With one: stored, applied by do_turn.
  ref.set_yaw(0);
  m.step_delay = 0.25;
  m.turn_to(-1.0, 2);
  EXPECT_DOUBLE_EQ(ref.get_yaw(), 0);
  m.do_turn();
  // Here the target's weight is 0.1 × 2 = 0.2, and the current yaw of 0 keeps the remaining 0.8.
  EXPECT_NEAR(ref.get_yaw(),
              std::atan2(0.8 * std::sin(0.0) + 0.2 * std::sin(-1.0), 0.8 + 0.2 * std::cos(-1.0)),
              1e-12);
  // Forward velocity likewise.
  m.set_forward_velocity(3);
  EXPECT_DOUBLE_EQ(ref.get_velocity().length(), 0);
  m.do_velocity();
  const engine::Vec3 v = ref.get_velocity();
  EXPECT_NEAR(std::hypot(v.x, v.z), 3, 1e-9);
}

TEST(MobMotion, HaltKeepsGravityAndVelocity) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 1, 0});
  Mob& m = mob(ref);
  m.set_gravity(0);
  m.move({3, 1, 3}, "movari:pathfind", 2, "walk");
  // The third argument of move() is not stored as the speed itself: 2 comes out as 8 in the
  // movement data.
  EXPECT_DOUBLE_EQ(m._movement_data.speed, 8);
  // Set directly, so that there is an active path for halt() to end.
  m._path_data.active = true;
  ref.set_velocity({1, 2, 3});
  ref.set_yaw(1.5);
  m.halt();
  EXPECT_DOUBLE_EQ(m._movement_data.gravity, 0);
  EXPECT_FALSE(m._movement_data.goal);
  EXPECT_FALSE(m._path_data.active);
  // halt() ends the movement order, not the motion. The velocity stays as it was, and the target
  // yaw becomes the current yaw of 1.5, so no older turn is carried on.
  EXPECT_EQ(ref.get_velocity(), (engine::Vec3{1, 2, 3}));
  EXPECT_DOUBLE_EQ(*m._tyaw, 1.5);
}

TEST(MobMotion, WanderTargetsGrowByTriangularSteps) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  stone_floor(s, 12);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  tick(s, 0.09, 3);
  Mob& m = mob(ref);
  // The result varies from call to call, so the test samples it thirty times and accepts each
  // permitted distance.
  for (int i = 0; i < 30; ++i) {
    const engine::Vec3 start = {0, 1, 0};
    const engine::Vec3 p = m.get_wander_pos(2, 3);
    const double d = std::hypot(p.x - start.x, p.z - start.z);
    // The first offset is 0.6 and the steps after it are 1, 2 and 3 nodes long. Two steps give 0.6
    // + 1 + 2 = 3.6, three give 6.6, and a distance of 0 means the start itself was returned.
    EXPECT_TRUE(std::fabs(d - 3.6) < 1e-9 || std::fabs(d - 6.6) < 1e-9 || d < 1e-9) << d;
    EXPECT_DOUBLE_EQ(p.y, 1);
  }
}

TEST(MobMotion, WanderStopsAtWalls) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  stone_floor(s, 8);
  // Thick enough that no growing step jumps over it.
  fill(s, {3, 1, -8}, {5, 3, 8}, "test:stone");
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  tick(s, 0.09, 3);
  Mob& m = mob(ref);
  // Unhindered, three steps of 1, 2 and 3 nodes would end more than five nodes to the east. The
  // near face of the wall is at x = 2.5, so a smaller x shows that the walk stopped in front of
  // it.
  const engine::Vec3 p = m.get_wander_pos(3, 3, engine::Vec3{1, 0, 0});
  EXPECT_LT(p.x, 2.5);
  EXPECT_FALSE(movari_of(s).get_node_def(p).walkable);
}

// A mob pressed against a fence rounds into the fence node: the wander starts from the ground
// 1.5 nodes back toward where the mob really stands.
TEST(MobMotion, WanderFromInsideAFenceStartsBesideIt) {
  TestServer s(with_mob(basic_def()));
  watcher(s, {0, 1, -10});
  stone_floor(s, 8);
  s.set_node({0, 1, 0}, engine::Node("test:stone"));
  ObjectRef ref = spawn(s, {0.45, 0.5, 0});
  Mob& m = mob(ref);
  for (int i = 0; i < 20; ++i) {
    // 0.45 rounds to 0, which is the column of the stone, although the mob stands on the stone's
    // east side.
    ref.set_pos({0.45, 0.5, 0});
    // Start (1, 1, 0), its first offset at most 0.6 away, then one step east.
    const engine::Vec3 p = m.get_wander_pos(1, 1, engine::Vec3{1, 0, 0});
    // One step of 1 node from x = 1 leads to x = 2, and the tolerance of 0.6 leaves room for the
    // first offset.
    EXPECT_LE(std::hypot(p.x - 2, p.z), 0.6 + 1e-9) << p.x << "," << p.z;
    EXPECT_DOUBLE_EQ(p.y, 1);
  }
}

TEST(MobMotion, SafetyOfAPosition) {
  struct Case {
    const char* name;
    // The limit is inclusive: from y 3 the floor at y 0 is 3 below and passes with a limit of 3,
    // while y 4 fails. A value of 0 turns the fall test off, so the same y 4 passes.
    double max_fall;
    engine::Vec3 pos;
    bool safe;
  };
  // Columns: x = 0 ground 3 below (y 0, pos y 3), x = 2 ground 4 below (pos y 4),
  // x = 4 lava at the position, x = 6 a flame, x = 8 beside lava, x = 10 water below.
  const Case cases[] = {
      {"ground three below", 3, {0, 3, 0}, true}, {"ground four below", 3, {2, 4, 0}, false},
      {"no fall test", 0, {2, 4, 0}, true},       {"in lava", 3, {4, 1, 0}, false},
      {"in a flame", 3, {6, 1, 0}, false},        {"beside lava", 3, {8, 1, 0}, true},
      {"over water", 3, {10, 2, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MobDef def = basic_def();
    def.max_fall = c.max_fall;
    TestServer s(with_mob(def));
    watcher(s);
    fill(s, {-1, 0, -1}, {11, 0, 1}, "test:stone");
    s.set_node({4, 1, 0}, engine::Node("test:lava"));
    s.set_node({6, 1, 0}, engine::Node("test:flame"));
    // This lava touches the tested position at x = 8, which still counts as safe: a burning node
    // to the side does not matter.
    s.set_node({9, 1, 0}, engine::Node("test:lava"));
    // The floor is only 2 below the tested y of 2, well within max_fall, so it is the water in
    // between that fails this position.
    s.set_node({10, 1, 0}, engine::Node("test:water"));
    // The mob stands away from the tested columns, because is_pos_safe() judges the position
    // passed to it and not the mob's own.
    Mob& m = mob(spawn(s, {0, 5, 5}));
    EXPECT_EQ(m.is_pos_safe(c.pos), c.safe);
  }
}

TEST(MobLooks, AnimateDoesNotRestartWhatPlays) {
  MobDef def = basic_def();
  def.animations["walk"] = {{1, 20, 30}, {21, 40, 30}};
  def.animations["stand"] = {{50, 60, 10, 0, false}};
  TestServer s(with_mob(def));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 1, 0});
  Mob& m = mob(ref);
  m.animate("stand");
  EXPECT_EQ(ref.get_animation().frame_start, 50);
  EXPECT_FALSE(ref.get_animation().loop);
  m.animate("walk");
  const double chosen = ref.get_animation().frame_start;
  // The walk animation has two entries and animate() picks one of them, so either start frame is
  // right.
  EXPECT_TRUE(chosen == 1 || chosen == 21);
  // An animation set through the reference, without the mob knowing, makes a restart visible. If
  // animate("walk") applied its animation again, the start frame would go back to 1 or 21 instead
  // of staying 99.
  engine::Animation other;
  other.frame_start = 99;
  ref.set_animation(other);
  m.animate("walk");
  EXPECT_EQ(ref.get_animation().frame_start, 99);
  m.animate("fly");  // not defined: nothing
  EXPECT_EQ(m._anim, "walk");
}

TEST(MobLooks, TexturesAndScale) {
  MobDef def = basic_def();
  def.textures = {{"one.png"}, {"two.png", "two_b.png"}};
  def.properties.visual_size = {2, 3, 2};
  TestServer s(with_mob(def));
  watcher(s);
  ObjectRef ref = spawn(s, {0, 1, 0});
  Mob& m = mob(ref);
  ASSERT_TRUE(m.set_texture(2));
  EXPECT_EQ(ref.get_properties().textures, (std::vector<std::string>{"two.png", "two_b.png"}));
  // Variants count from 1 and only two exist. A number out of range returns false and leaves the
  // current textures alone.
  EXPECT_FALSE(m.set_texture(3));
  EXPECT_EQ(ref.get_properties().textures, (std::vector<std::string>{"two.png", "two_b.png"}));
  // The scale multiplies the definition's sizes: {2, 3, 2} becomes {1, 1.5, 1}, and the default
  // box with half width 0.5 and height 1 shrinks to 0.25 and 0.5.
  m.set_scale(0.5);
  EXPECT_EQ(ref.get_properties().visual_size, (engine::Vec3{1, 1.5, 1}));
  EXPECT_EQ(ref.get_properties().collisionbox, (engine::Aabb{-0.25, 0, -0.25, 0.25, 0.5, 0.25}));
  // width and height follow at the next whole second of active time.
  EXPECT_DOUBLE_EQ(m.width, 0.5);
  // The step from 0.95 to 1.04 crosses a whole second, so a single tick brings width and height up
  // to date.
  m.active_time = 0.95;
  tick(s);
  EXPECT_DOUBLE_EQ(m.width, 0.25);
  EXPECT_DOUBLE_EQ(m.height, 0.5);
}

TEST(MobLooks, SoundsPlayOnlyWhenDefined) {
  MobDef def = basic_def();
  def.sounds["random"] = movari::MobSound{"test_moo", 0.7, 10, 1, false};
  TestServer s(with_mob(def));
  watcher(s);
  auto listener = s.player("watcher");
  Mob& m = mob(spawn(s, {0, 1, 0}));
  // Reading the events discards what has gathered so far, so the count below starts from here.
  listener.events();
  EXPECT_FALSE(m.play_sound("hurt"));
  EXPECT_TRUE(m.play_sound("random"));
  // The definition's gain is heard once, not multiplied with itself.
  auto heard = listener.events("sound");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].get("name"), "test_moo");
  EXPECT_EQ(heard[0].get("gain"), "0.7");
  // The definition above names no "hit" sound; it plays because registration adds a default one.
  EXPECT_TRUE(m.play_sound("hit"));
}

TEST(MobFollowing, FollowsNamesAndGroups) {
  struct Case {
    std::vector<std::string> follow;
    const char* item;
    bool follows;
  };
  // An entry matches the item of that name and also items in a group named like the part after the
  // colon, while "group:" asks for the group alone. The entry without a colon finds no match.
  const Case cases[] = {
      {{"test:wheat"}, "test:wheat", true},
      {{"test:wheat"}, "test:bundle", true},  // group `wheat`
      {{"group:flora"}, "test:daisy", true},
      {{"group:flora"}, "test:wheat", false},
      {{"nocolon"}, "test:wheat", false},
      {{"test:daisy", "test:apple"}, "test:apple", true},
      {{}, "test:apple", false},
  };
  WorldSetup setup;
  setup.load = [](engine::Server& s, movari::Movari& m) {
    // A custom load function replaces the fixture's default one, so the test mob has to be
    // registered here as well.
    m.register_mob("test:mob", basic_def());
    for (auto [name, group] :
         std::vector<std::pair<const char*, const char*>>{{"test:wheat", ""},
                                                          {"test:bundle", "wheat"},
                                                          {"test:daisy", "flora"},
                                                          {"test:apple", ""}}) {
      engine::ItemDef d;
      if (*group) d.groups[group] = 1;
      s.content().register_craftitem(name, d);
    }
  };
  TestServer s(options(setup));
  auto w = watcher(s);
  Mob& m = mob(spawn(s, {0, 1, 0}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // The list is replaced on the mob itself and not in its definition, so one mob can serve all
    // cases.
    m.follow = c.follow;
    EXPECT_EQ(m.follow_item(engine::ItemStack(c.item)).has_value(), c.follows);
  }
  m.follow = {"test:apple"};
  w.give("test:apple");
  auto held = m.follow_wielded_item(w.ref());
  ASSERT_TRUE(held);
  EXPECT_EQ(held->second, "test:apple");
}

TEST(MobTargets, AliveSightAndRoundedHeight) {
  TestServer s(with_mob(basic_def()));
  watcher(s, {30, 1, 0});
  stone_floor(s, 6);
  Mob& m = mob(spawn(s, {0, 0.5, 0}));
  ObjectRef seen = spawn(s, {3, 0.5, 0});
  ObjectRef hidden = spawn(s, {0, 0.5, 4});
  // The wall at z = 2 is two nodes high and stands between the mob at z = 0 and the hidden one at
  // z = 4. The view east to the other mob stays open.
  fill(s, {-1, 1, 2}, {1, 2, 2}, "test:stone");
  movari::TargetState t = m.get_target(seen);
  EXPECT_TRUE(t.alive);
  EXPECT_TRUE(t.line_of_sight);
  ASSERT_TRUE(t.pos);
  EXPECT_DOUBLE_EQ(t.pos->y, 1);
  t = m.get_target(hidden);
  EXPECT_TRUE(t.alive);
  EXPECT_FALSE(t.line_of_sight);
  // Zero hp is enough for get_target() to report the target as dead and leave out its position,
  // although the object still exists. Callers must check pos before they use it.
  mob(seen).hp = 0;
  t = m.get_target(seen);
  EXPECT_FALSE(t.alive);
  EXPECT_FALSE(t.pos);
}

TEST(MobPlaces, CentreAndBox) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  Mob& m = mob(spawn(s, {0, 1, 0}));
  EXPECT_EQ(*m.get_center_pos(), (engine::Vec3{0, 1.5, 0}));
  // The edges count as inside: 0.5 is exactly the half width, and y 2 is the top of a box one node
  // high standing at y 1.
  EXPECT_TRUE(m.pos_in_box({0.5, 2, -0.5}));
  EXPECT_FALSE(m.pos_in_box({0.6, 1.5, 0}));
  // 0.9 lies beyond the mob's own half width of 0.5 and passes only because of the larger size
  // given as the second argument.
  EXPECT_TRUE(m.pos_in_box({0.9, 1.5, 0}, 1.0));
}

}  // namespace
