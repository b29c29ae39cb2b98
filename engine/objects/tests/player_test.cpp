/*
 * Drives a player object through its calls and through simulated time, and checks what it stores,
 * what it queues for the client and how its surroundings hurt it. The first tests use setters and
 * getters directly, while PlayerEvents runs a table whose rows each make one change and name the
 * event it has to queue. Environment is the fixture for effects that need time: it stands a player
 * on a floor and records deaths through the world's hook. Falls extends it with a table of
 * landings. Players start with 20 health and 10 breath, and the expected numbers count down from
 * there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/objects/tests/objects_fixture.h"

namespace engine::objects_test {
namespace {

TEST(Player, StartsWithTheEngineInventoryAndVitals) {
  World w;
  w.start();
  ObjectRef sam = w.objects->add_player("sam", {0, 1, 0});
  ASSERT_TRUE(sam.is_player());
  EXPECT_EQ(sam.get_player_name(), "sam");
  EXPECT_EQ(sam.get_entity_name(), "");
  EXPECT_EQ(w.objects->find_player("sam"), sam);
  EXPECT_EQ(w.objects->add_player("sam", {9, 9, 9}), sam);  // one object per name
  Inventory* inv = sam.get_inventory();
  ASSERT_NE(inv, nullptr);
  const std::vector<std::pair<std::string, int>> lists = {
      {"main", 32}, {"craft", 9}, {"craftpreview", 1}, {"craftresult", 1}, {"hand", 1}};
  for (const auto& [name, size] : lists) EXPECT_EQ(inv->get_size(name), size) << name;
  // Nine slots at width 3 make a 3 by 3 grid.
  EXPECT_EQ(inv->get_width("craft"), 3);
  EXPECT_EQ(sam.get_hp(), 20);
  EXPECT_EQ(sam.get_breath(), 10);
  EXPECT_EQ(sam.get_properties().hp_max, 20);
  EXPECT_EQ(sam.get_properties().breath_max, 10);
  EXPECT_FALSE(sam.is_fake_player());
}

TEST(Player, WieldedItemIsTheSelectedMainSlot) {
  World w;
  w.start();
  ObjectRef sam = w.objects->add_player("sam", {0, 1, 0});
  // The index counts slots as get_stack does: 2 here is slot 2 of main below.
  sam.player()->wield_index = 2;
  EXPECT_TRUE(sam.set_wielded_item(ItemStack("test:stone", 5)));
  EXPECT_EQ(sam.get_inventory()->get_stack("main", 2).to_string(), "test:stone 5");
  EXPECT_EQ(sam.get_wielded_item().count(), 5);
  EXPECT_EQ(sam.get_wield_list(), "main");
  sam.player()->wield_index = 40;  // beyond the list
  // The main list has 32 slots, so index 40 names none and the call has to report failure.
  EXPECT_FALSE(sam.set_wielded_item(ItemStack("test:stone")));
}

TEST(Player, LookDirectionFollowsYawAndPitch) {
  World w;
  w.start();
  ObjectRef sam = w.objects->add_player("sam", {0, 1, 0});
  // A quarter turn in radians. Its cosine is not exactly zero in floating point, hence the small
  // tolerances below.
  sam.set_look_horizontal(3.14159265358979323846 / 2);  // faces -x
  sam.set_look_vertical(0);
  const Vec3 d = sam.get_look_dir();
  EXPECT_NEAR(d.x, -1, 1e-12);
  EXPECT_NEAR(d.z, 0, 1e-12);
  // Positive pitch looks down, so a quarter turn gives y = -1.
  sam.set_look_vertical(3.14159265358979323846 / 2);  // straight down
  EXPECT_NEAR(sam.get_look_dir().y, -1, 1e-12);
}

// `kind` selects the event and `key` the field to read from it. Values are compared as text, so a
// row also pins the formatting: an eye offset of {0, -3, 0} has to arrive as "0,-3,0" and a shadow
// intensity of 0.33 as "0.33".
struct EventCase {
  const char* name;
  std::function<void(ObjectRef&)> change;
  const char* kind;
  const char* key;
  const char* value;
};

const EventCase kEvents[] = {
    {"hud flags", [](ObjectRef& p) { p.hud_set_flags({{"minimap", false}}); }, "hud_flags",
     "minimap", "false"},
    {"hotbar size", [](ObjectRef& p) { p.hud_set_hotbar_itemcount(16); }, "hotbar_itemcount",
     "count", "16"},
    {"hotbar image", [](ObjectRef& p) { p.hud_set_hotbar_image("bg.png"); }, "hotbar_image",
     "image", "bg.png"},
    {"selected image", [](ObjectRef& p) { p.hud_set_hotbar_selected_image("sel.png"); },
     "hotbar_selected_image", "image", "sel.png"},
    {"form prepend", [](ObjectRef& p) { p.set_formspec_prepend("bgcolor[#080808BB;true]"); },
     "formspec_prepend", "text", "bgcolor[#080808BB;true]"},
    {"inventory form", [](ObjectRef& p) { p.set_inventory_formspec("size[8,9]"); },
     "inventory_formspec", "form", "size[8,9]"},
    {"sky", [](ObjectRef& p) { SkyParams s; s.type = "plain"; p.set_sky(s); }, "sky", "type", "plain"},
    {"clouds", [](ObjectRef& p) { CloudParams c; c.density = 0.5; p.set_clouds(c); }, "clouds",
     "density", "0.5"},
    {"shadows", [](ObjectRef& p) { LightingParams l; l.shadow_intensity = 0.33; p.set_lighting(l); },
     "lighting", "shadow_intensity", "0.33"},
    {"animation",
     [](ObjectRef& p) { p.set_animation({0, 79, 30, 0, true}); }, "animation", "frame_end", "79"},
    {"local animation",
     [](ObjectRef& p) { p.set_local_animation({0, 79}, {168, 187}, {189, 198}, {200, 219}, 30); },
     "local_animation", "walk", "168,187"},
    {"eye height",
     [](ObjectRef& p) { auto pr = p.get_properties(); pr.eye_height = 0.8; p.set_properties(pr); },
     "properties", "eye_height", "0.8"},
    {"zoom", [](ObjectRef& p) { p.set_fov(15, false, 0.2); }, "fov", "fov", "15"},
    {"physics", [](ObjectRef& p) { PhysicsOverride o; o.speed = 0; p.set_physics_override(o); },
     "physics_override", "speed", "0"},
    {"eye offset", [](ObjectRef& p) { p.set_eye_offset({0, -3, 0}); }, "eye_offset", "first",
     "0,-3,0"},
    {"health", [](ObjectRef& p) { p.set_hp(7); }, "hp", "hp", "7"},
    {"breath", [](ObjectRef& p) { p.set_breath(4); }, "breath", "breath", "4"},
};

class PlayerEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(PlayerEvents, EveryClientVisibleChangeIsQueued) {
  const EventCase& c = GetParam();
  World w;
  w.start();
  ObjectRef sam = w.objects->add_player("sam", {0, 1, 0});
  // Discards whatever joining has queued, so that the count below covers the row's change alone.
  sam.player()->take_events();
  c.change(sam);
  std::vector<PlayerEvent> events = sam.player()->take_events(c.kind);
  // Exactly one: none means the client would miss the change, two that it was sent twice.
  // Asserting also protects the access to events[0].
  ASSERT_EQ(events.size(), 1u) << c.name;
  EXPECT_EQ(events[0].get(c.key), c.value) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Player, PlayerEvents, ::testing::ValuesIn(kEvents),
                         [](const auto& info) {
                           // Spaces are not allowed in gtest names, so "hud flags" becomes
                           // hud_flags.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(Player, HealthAndBreathStayWithinTheirMaxima) {
  World w;
  w.start();
  ObjectRef sam = w.objects->add_player("sam", {0, 1, 0});
  sam.set_hp(500);
  EXPECT_EQ(sam.get_hp(), 20);
  sam.set_breath(-3);
  EXPECT_EQ(sam.get_breath(), 0);
  ObjectProperties p = sam.get_properties();
  p.hp_max = 12;
  // No set_hp follows: lowering the maximum has to pull the current 20 down to 12 by itself.
  sam.set_properties(p);
  EXPECT_EQ(sam.get_hp(), 12);
}

// Holds a started world with a player standing at the origin on the floor's top. Deaths are logged
// as name and cause, such as "sam node_damage".
struct Environment : ::testing::Test {
  World w;
  ObjectRef sam;
  std::vector<std::string> deaths;

  void SetUp() override {
    NodeDef straw = solid_node();
    straw.groups["fall_damage_add_percent"] = -50;
    // Node types are registered before the world starts; the tests only place them.
    w.reg.register_node("test:straw", straw);
    NodeDef trampoline = solid_node();
    trampoline.groups["fall_damage_add_percent"] = -80;
    trampoline.groups["bouncy"] = 80;
    w.reg.register_node("test:trampoline", trampoline);
    w.start();
    w.floor();
    sam = w.objects->add_player("sam", {0, 0.5, 0});
    w.objects->on_player_death = [this](ObjectRef p, const HpChangeReason& r) {
      deaths.push_back(p.get_player_name() + " " + r.type);
    };
  }
};

TEST_F(Environment, DamagePerSecondNodesHurtOncePerSecond) {
  // The player's feet are at y = 0.5, the bottom of the node at y = 1, so this fill puts the
  // player inside the hot node.
  w.fill({0, 1, 0}, {0, 1, 0}, "test:hot");
  // Two hits of 4 take 20 to 12. The extra 0.05 s makes sure that the second hit is not missed
  // through rounding of the tick sum.
  w.step(2.05);
  EXPECT_EQ(sam.get_hp(), 12);
  sam.set_armor_groups({{"immortal", 1}});
  w.step(2.0);
  EXPECT_EQ(sam.get_hp(), 12);
}

TEST_F(Environment, DrowningTakesBreathThenHealthAndAirGivesBreathBack) {
  // Three nodes of water reach from the feet at 0.5 up to 3.5, which keeps the head under as well.
  w.fill({0, 1, 0}, {0, 3, 0}, "test:water");
  w.step(10.05);  // one breath every 2 seconds
  EXPECT_EQ(sam.get_breath(), 5);
  EXPECT_EQ(sam.get_hp(), 20);
  w.step(10.0);   // breath runs out at 20 s, then 1 damage per 2 s
  EXPECT_EQ(sam.get_breath(), 0);
  // The tenth loss, at 20 s, empties the breath and already costs 1 health; the marks at 22 s and
  // 24 s then bring 19 down to 17.
  EXPECT_EQ(sam.get_hp(), 19);
  w.step(4.0);
  EXPECT_EQ(sam.get_hp(), 17);
  w.fill({0, 1, 0}, {0, 3, 0}, "air");
  w.step(1.0);  // one breath every half second
  EXPECT_EQ(sam.get_breath(), 2);
}

TEST_F(Environment, HealthReachingZeroRunsTheDeathHookWithTheCause) {
  // Exactly one hit's worth of health, so the first second is lethal.
  sam.set_hp(4);
  w.fill({0, 1, 0}, {0, 1, 0}, "test:hot");
  w.step(1.05);
  EXPECT_EQ(sam.get_hp(), 0);
  EXPECT_EQ(deaths, std::vector<std::string>{"sam node_damage"});
  w.step(3.0);  // the dead are not hurt again
  EXPECT_EQ(deaths.size(), 1u);
}

struct FallCase {
  const char* name;
  const char* ground;  // node at (0, 0, 0)
  double drop;
  Groups armor;
  // Has to match the row's ground and armour by hand: the node's group plus the armour's group, or
  // -100 where immortality cancels everything.
  double percent;      // the fall damage change applied
};

const FallCase kFalls[] = {
    {"a short drop is harmless", "test:stone", 5, {}, 0},
    {"a long drop onto stone", "test:stone", 25, {}, 0},
    {"straw softens it", "test:straw", 25, {}, -50},
    {"armour adds its percentage", "test:stone", 25, {{"fall_damage_add_percent", 100}}, 100},
    {"a trampoline softens it", "test:trampoline", 25, {}, -80},
    {"immortal players take none", "test:stone", 25, {{"immortal", 1}}, -100},
};

// Environment already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Falls : public Environment, public ::testing::WithParamInterface<FallCase> {};

TEST_P(Falls, LandingSpeedDecidesTheDamage) {
  const FallCase& c = GetParam();
  // Replaces the floor node the player will land on.
  w.map->set_node({0, 0, 0}, Node(c.ground));
  sam.set_armor_groups(c.armor);
  sam.set_pos({0, 0.5 + c.drop, 0});
  double vy_after_landing = 0;
  // Stops at the first landing, seen either as lost health or as ground contact. Both are needed:
  // harmless landings leave the health at 20, while a bounce may leave the player in the air. No
  // step has run since SetUp, so on_ground does not yet report the floor. The limit of 4 s is
  // ample for 25 nodes, which take about 2.26 s.
  for (int i = 0; i < 200 && sam.get_hp() == 20 && !sam.get()->on_ground; ++i) {
    w.objects->step(0.02);
    // Read after each step, so it ends up holding the velocity that the landing step left behind.
    vy_after_landing = sam.get_velocity().y;
  }
  // Landing speed of a free fall over the drop; the steps integrate it within a few percent.
  const double speed = std::sqrt(2 * 9.81 * c.drop);
  // Only speed above 14 hurts. A drop of 25 lands at about 22.1, giving 8.1 on stone, 4.1 on straw
  // and 16.3 with the armour; a drop of 5 lands at 9.9, and the maximum turns the negative result
  // into 0.
  const double expected = std::max(0.0, (speed - 14) * (1 + c.percent / 100));
  // Health is a whole number and the landing speed depends on the step, so a difference of up to 1
  // is accepted.
  EXPECT_NEAR(20 - sam.get_hp(), expected, 1.0) << c.name;
  if (std::string(c.ground) == "test:trampoline")
    EXPECT_NEAR(vy_after_landing, 0.8 * speed, 0.05 * speed);  // thrown back up
  else
    EXPECT_NEAR(sam.get_pos().y, 0.5, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Player, Falls, ::testing::ValuesIn(kFalls), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
}  // namespace engine::objects_test
