/*
 * Checks what a punch does: the damage it deals, the hooks that see it, the knockback it gives a
 * player and the cases in which it is refused. Entity rows read the probe's record and journal.
 * The player tests share a fixture whose hooks append to one list, so comparing that list checks
 * the order of the hooks as well as their arguments. Where a test prepares its target with further
 * calls, it clears the log just before the punch, so that only the punch is compared.
 */
#include <gtest/gtest.h>

#include "engine/objects/tests/objects_fixture.h"

namespace engine::objects_test {
namespace {

// With the default interval of 1, the time since the last punch is directly the fraction of full
// strength.
ToolCapabilities fists(int fleshy, double interval = 1.0) {
  ToolCapabilities caps;
  caps.full_punch_interval = interval;
  caps.damage_groups["fleshy"] = fleshy;
  return caps;
}

// The damage is the fleshy value times the armour rating in percent times the elapsed share of the
// interval: 4 at rating 100 after 0.5 s gives 2, and so does 4 at rating 50 after a full second. A
// target without a fleshy rating takes 0.
struct EntityPunch {
  const char* name;
  Groups armor;
  int hp;
  int fleshy;
  double time_from_last_punch;
  // Cancelling happens after the damage is worked out: on_punch is still told 4, but the health
  // stays at 10.
  bool cancel;
  int seen_damage;  // what on_punch is told
  int hp_after;     // -1: dead and removed
};

const EntityPunch kEntityPunches[] = {
    {"full strength", {{"fleshy", 100}}, 10, 4, 1.0, false, 4, 6},
    {"half the interval", {{"fleshy", 100}}, 10, 4, 0.5, false, 2, 8},
    {"armour rating halves it", {{"fleshy", 50}}, 10, 4, 1.0, false, 2, 8},
    {"a group the target lacks", {{"cracky", 100}}, 10, 4, 1.0, false, 0, 10},
    {"immortal", {{"fleshy", 100}, {"immortal", 1}}, 10, 4, 1.0, false, 0, 10},
    {"on_punch cancels the damage", {{"fleshy", 100}}, 10, 4, 1.0, true, 4, 10},
    {"a lethal punch", {{"fleshy", 100}}, 3, 4, 1.0, false, 4, -1},
};

class EntityPunches : public ::testing::TestWithParam<EntityPunch> {};

TEST_P(EntityPunches, DamageFollowsArmourAndInterval) {
  const EntityPunch& c = GetParam();
  World w;
  std::vector<std::string> journal;
  register_probe(w, "test:mob", {}, &journal);
  w.start();
  ObjectRef puncher = w.objects->add_player("sam", {1, 0, 0});
  ObjectRef mob = w.objects->add_entity({0, 0, 0}, "test:mob");
  mob.set_armor_groups(c.armor);
  mob.set_hp(c.hp);
  Probe* probe = mob.entity_as<Probe>();
  probe->cancel_punch = c.cancel;
  // Drops the entries made while the mob was set up; the lethal row compares the whole journal.
  journal.clear();
  mob.punch(puncher, c.time_from_last_punch, fists(c.fleshy));
  // The probe is told the full damage even when the target has less health: 4 against 3 in the
  // lethal row.
  EXPECT_EQ(probe->punch_damage, c.seen_damage);
  if (c.hp_after < 0) {
    EXPECT_FALSE(mob.valid());
    // The order matters: on_punch runs before the death callback, and the death names an object as
    // its cause.
    EXPECT_EQ(journal, (std::vector<std::string>{"test:mob punch " + std::to_string(c.seen_damage),
                                                 "test:mob death by-object"}));
  } else {
    EXPECT_EQ(mob.get_hp(), c.hp_after);
  }
}

INSTANTIATE_TEST_SUITE_P(Punch, EntityPunches, ::testing::ValuesIn(kEntityPunches),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(Punch, TheWearOfTheHitIsReturnedForTheCaller) {
  World w;
  register_probe(w, "test:mob", {}, nullptr);
  w.start();
  ObjectRef mob = w.objects->add_entity({0, 0, 0}, "test:mob");
  ToolCapabilities caps = fists(1);
  caps.punch_attack_uses = 10;
  // The punch has no puncher, so there is no wielded item in play; the wear comes back as the
  // return value.
  EXPECT_EQ(mob.punch({}, 1, caps), ItemStack::wear_for_uses(10));
}

// Player and mob stand one node apart on x. Each hook logs its arguments in `calls`, and the tests
// replace a hook when they need another answer.
struct PlayerPunch : ::testing::Test {
  World w;
  ObjectRef sam, mob;
  std::vector<std::string> calls;

  void SetUp() override {
    register_probe(w, "test:mob", {}, nullptr);
    w.start();
    sam = w.objects->add_player("sam", {0, 0, 0});
    mob = w.objects->add_entity({1, 0, 0}, "test:mob");
    w.objects->on_punchplayer = [this](ObjectRef, ObjectRef hitter, double, const ToolCapabilities&,
                                       Vec3, int damage) {
      calls.push_back("punchplayer " + std::to_string(damage) + (hitter == mob ? " by mob" : ""));
      // False leaves the punch to the engine, which then deals damage and knockback.
      return false;
    };
    w.objects->on_player_hpchange = [this](ObjectRef, int change, const HpChangeReason& r) {
      calls.push_back("hpchange " + std::to_string(change) + " " + r.type);
      // Hands the change back unaltered, so the fixture does not influence the damage.
      return change;
    };
    w.objects->on_player_death = [this](ObjectRef p, const HpChangeReason& r) {
      calls.push_back("death " + p.get_player_name() + " " + r.type);
    };
  }
};

TEST_F(PlayerPunch, HooksRunAndTheEngineKnocksBack) {
  sam.punch(mob, 1, fists(4));
  EXPECT_EQ(calls, (std::vector<std::string>{"punchplayer 4 by mob", "hpchange -4 punch"}));
  EXPECT_EQ(sam.get_hp(), 16);
  // Pushed away from the hitter along -x, by the engine's curve for 4 damage at 1 node.
  EXPECT_NEAR(sam.get_velocity().x, -4.0 * 1.1, 1e-9);
}

TEST_F(PlayerPunch, AHandledPunchHurtsNotAndAReplacedKnockbackIsUsed) {
  w.objects->on_punchplayer = [](ObjectRef, ObjectRef, double, const ToolCapabilities&, Vec3, int) {
    // True marks the punch as handled, so the 4 damage is not taken.
    return true;
  };
  w.objects->calculate_knockback = [](ObjectRef, ObjectRef, double, const ToolCapabilities&, Vec3,
                                      double, int) { return 0.0; };
  sam.punch(mob, 1, fists(4));
  EXPECT_EQ(sam.get_hp(), 20);
  EXPECT_EQ(sam.get_velocity(), Vec3{});
}

TEST_F(PlayerPunch, DeathRunsTheDeathHookOnce) {
  sam.set_hp(3);
  // Setting the health is a change of its own and must not show up in the comparison below.
  calls.clear();
  sam.punch(mob, 1, fists(5));
  EXPECT_EQ(sam.get_hp(), 0);
  // The punch hook sees the raw 5, but the health change is limited to the 3 that are left.
  EXPECT_EQ(calls, (std::vector<std::string>{"punchplayer 5 by mob", "hpchange -3 punch",
                                             "death sam punch"}));
  calls.clear();
  sam.punch(mob, 1, fists(5));  // already dead: no second death
  // Counts death entries only, so the test leaves open which other hooks a punch on a dead player
  // runs.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "death sam punch"), 0);
}

struct Refusal {
  const char* name;
  const char* setting;
  const char* value;
  Groups armor;
  bool by_player;
};

const Refusal kRefusals[] = {
    {"immortal armour", "", "", {{"fleshy", 100}, {"immortal", 1}}, false},
    {"damage off", "enable_damage", "false", {{"fleshy", 100}}, false},
    {"no player against player", "enable_pvp", "false", {{"fleshy", 100}}, true},
};

// Combines the fixture with a parameter; PlayerPunch already supplies the testing::Test base.
class PlayerRefusals : public PlayerPunch, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PlayerRefusals, NothingHappens) {
  const Refusal& c = GetParam();
  // An empty setting name means that the row changes armour only. The world is already running, so
  // a setting has to take effect without a restart.
  if (*c.setting) w.settings.set(c.setting, c.value);
  sam.set_armor_groups(c.armor);
  // Bob joins in every row but punches only where the refusal depends on the hitter being a
  // player.
  ObjectRef bob = w.objects->add_player("bob", {1, 0, 0});
  calls.clear();
  sam.punch(c.by_player ? bob : mob, 1, fists(4));
  EXPECT_EQ(sam.get_hp(), 20);
  EXPECT_EQ(sam.get_velocity(), Vec3{});
  // A refused punch must not even reach the hooks.
  EXPECT_TRUE(calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Punch, PlayerRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Calls the default curve directly, with distance and damage as the last two arguments, so no real
// punch or position is involved.
TEST(Punch, KnockbackCurve) {
  World w;
  w.start();
  ObjectRef sam = w.objects->add_player("sam", {0, 0, 0});
  ToolCapabilities caps;
  EXPECT_EQ(default_calculate_knockback(sam, {}, 1, caps, {1, 0, 0}, 3, 0), 0);
  EXPECT_NEAR(default_calculate_knockback(sam, {}, 1, caps, {1, 0, 0}, 3, 4), 4, 1e-9);
  // From 3 to 5 nodes the push for 4 damage falls from 4 to 4 * 0.9 = 3.6.
  EXPECT_NEAR(default_calculate_knockback(sam, {}, 1, caps, {1, 0, 0}, 5, 4), 3.6, 1e-9);
  // Even extreme damage may not push harder than 8.
  EXPECT_LE(default_calculate_knockback(sam, {}, 1, caps, {1, 0, 0}, 3, 1000), 8);
  sam.set_armor_groups({{"immortal", 1}});
  EXPECT_EQ(default_calculate_knockback(sam, {}, 1, caps, {1, 0, 0}, 3, 4), 0);
}

}  // namespace
}  // namespace engine::objects_test
