// The shared life-cycle and interaction helpers: names and means, gender and looks, growth,
// naming, head movement, trust, feeding and taming, riding, punches, dropped food, drops,
// particle bursts, the collision ray and entity aliases.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/record_text.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/value_text.h"
#include "mods/player_api/player_api.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using wildkin::Wildkin;

// ---- Texts and means ----

TEST(WildkinNames, TitlesFromItemAndEntityNames) {
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  // A title is made from the part after the colon, or from the whole name if it has none, with
  // underscores turned into spaces. An empty name stays an empty title, while a missing one gives
  // no title.
  const Case cases[] = {
      {"wildkin:tropical_fish", "Tropical Fish"},
      {"wildkin:bat", "Bat"},
      {"male", "Male"},
      {"a:b:c", "B"},             // the piece between the first colon and the next
      {"wildkin:x2y_z", "X2y Z"},  // a letter after a digit stays small
      {"", ""},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> in;
    // The view points into the case's own string, which outlives the call. A missing name leaves
    // the view unset, so the two kinds of "nothing" reach the function apart.
    if (c.in) in = *c.in;
    EXPECT_EQ(Wildkin::correct_name(in), c.out) << c.in.value_or("(nothing)");
  }
}

// Averages each axis by itself: (0, 0, 0) and (2, 4, -6) give (1, 2, -3). An empty list has no
// average and gives no value, not the origin.
TEST(WildkinNames, AveragePosition) {
  EXPECT_FALSE(Wildkin::get_average_pos({}));
  EXPECT_EQ(Wildkin::get_average_pos({{1, 2, 3}}), (Vec3{1, 2, 3}));
  EXPECT_EQ(Wildkin::get_average_pos({{0, 0, 0}, {2, 4, -6}}), (Vec3{1, 2, -3}));
}

// ---- Gender, looks and growth ----

movari::MobDef gendered_mob() {
  movari::MobDef def = basic_mob();
  // A look outside both gendered lists, starting with "p", so that an animal left with its plain
  // texture fails the letter check.
  def.textures = {{"plain.png"}};
  return def;
}

// The file names start with "m" or "f", which lets a test tell from the first letter which list a
// look was drawn from.
wildkin::AnimalDef gendered_animal() {
  wildkin::AnimalDef a;
  a.male_textures = {{"m1.png"}, {"m2.png"}};
  a.female_textures = {{"f1.png"}, {"f2.png"}};
  return a;
}

std::string texture_of(ObjectRef ref) {
  const auto t = ref.get_properties().textures;
  // An object without textures gives "" instead of reading past an empty list.
  return t.empty() ? "" : t.front();
}

bool starts_with(const std::string& s, char c) { return !s.empty() && s.front() == c; }

TEST(WildkinLooks, GenderAndTextureAreDrawnOnceAndKept) {
  World w;
  w.load = [](engine::Server& s) { register_kind(s, "test:animal", gendered_mob(), gendered_animal()); };
  TestServer s(options(w));
  watcher(s);
  stone_floor(s);
  // Gender and look are drawn at random, so several animals are checked, spread from x = -3 to x =
  // 2.
  for (int i = 0; i < 6; ++i) {
    ObjectRef ref = spawn(s, {double(i) - 3, 0.5, 0});
    Mob& m = mob(ref);
    const std::string gender = Wildkin::state(m).gender;
    ASSERT_TRUE(gender == "male" || gender == "female") << gender;
    // The live state and the memory must agree, since it is the memory that goes into the stored
    // data.
    EXPECT_EQ(m.recall("gender"), engine::Value(gender));
    const std::string tex = texture_of(ref);
    EXPECT_TRUE(starts_with(tex, gender == "male" ? 'm' : 'f')) << tex;

    // Stored and brought back: the same gender and look.
    const std::string data = m.get_staticdata();
    // Read while the animal still exists; its reference is of no use after the removal.
    const engine::Vec3 pos = ref.get_pos();
    ref.remove();
    ObjectRef again = spawn(s, pos, "test:animal", data);
    EXPECT_EQ(Wildkin::state(mob(again)).gender, gender);
    EXPECT_EQ(texture_of(again), tex);
  }
}

TEST(WildkinGrowth, YoungGrowEverySixtySecondsOfActiveTimeToAdult) {
  World w;
  w.load = [](engine::Server& s) {
    // Two kinds with the same adult textures, one with a child look and one without, so that
    // growing and changing the look can be told apart.
    wildkin::AnimalDef with_child;
    with_child.child_textures = {{"child.png"}};
    movari::MobDef def = basic_mob();
    def.textures = {{"adult_a.png"}, {"adult_b.png"}};
    register_kind(s, "test:young", def, with_child);
    register_kind(s, "test:plain", def);  // no child look
  };
  TestServer s(options(w));
  watcher(s);
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef young = wk.add_young({0, 0.5, 0}, "test:young");
  ObjectRef plain = wk.add_young({2, 0.5, 0}, "test:plain");
  ASSERT_TRUE(young.valid() && plain.valid());
  // Kept to show later that growing leaves the number alone when there is no child look to swap
  // out.
  const int plain_texture = mob(plain).texture_no;

  struct Case {
    double until;  // seconds since spawning
    double scale;
    bool child_look;
  };
  // The scale starts at 0.7 and gains 0.1 for each 60 s, and the checks fall just after the marks:
  // 61 gives 0.8, 121 gives 0.9, 181 gives 1.0. At 300 it is still 1.0, so growth stops there. The
  // child look goes with the first gain, long before full size.
  const Case cases[] = {{30, 0.7, true},  {61, 0.8, false},  {121, 0.9, false},
                        {181, 1.0, false}, {300, 1.0, false}};
  double now = 0;
  for (const Case& c : cases) {
    // The times count from the spawning, so only the difference is stepped: 30, 31, 60, 60 and 119
    // s.
    s.step(c.until - now);
    now = c.until;
    SCOPED_TRACE(c.until);
    for (ObjectRef ref : {young, plain}) {
      Mob& m = mob(ref);
      EXPECT_DOUBLE_EQ(*Wildkin::state(m).growth_scale, c.scale);
      EXPECT_DOUBLE_EQ(m.recall("growth_scale").as_number(), c.scale);
      // Size and collision box shrink by the same scale: at 0.7 the visual size is 1.4 instead of
      // 2 and the box is 0.56 high instead of 0.8.
      EXPECT_NEAR(ref.get_properties().visual_size.x, 2 * c.scale, 1e-9);
      EXPECT_NEAR(ref.get_properties().collisionbox.max.y, 0.8 * c.scale, 1e-9);
    }
    const std::string tex = texture_of(young);
    if (c.child_look) {
      EXPECT_EQ(tex, "child.png");
    } else {
      EXPECT_TRUE(tex == "adult_a.png" || tex == "adult_b.png") << tex;
    }
    // Without a child look the texture number never changes.
    EXPECT_EQ(mob(plain).texture_no, plain_texture);
  }

  // A grown-up scale comes back with the animal.
  const std::string data = mob(young).get_staticdata();
  young.remove();
  ObjectRef again = spawn(s, {0, 0.5, 0}, "test:young", data);
  EXPECT_NEAR(again.get_properties().visual_size.x, 2.0, 1e-9);
  EXPECT_NE(texture_of(again), "child.png");
}

// ---- Naming ----

engine::ItemStack nametag(const std::string& name, int count = 1) {
  engine::ItemStack tag("wildkin:nametag", count);
  // An empty name is left out of the item's data altogether, which gives a tag that was never
  // written on.
  if (!name.empty()) tag.meta().set_string("name", name);
  return tag;
}

TEST(WildkinNaming, NamedNametagNamesAndIsUsedUpUnlessCreative) {
  struct Case {
    const char* label;
    engine::ItemStack held;
    bool creative;
    bool named;
    int left;
  };
  // Two items are held in each case, so that using one up (1 left), keeping it in creative mode
  // and refusing it (2 left) can be told apart.
  const Case cases[] = {
      {"named tag", nametag("Rex", 2), false, true, 1},
      {"named tag, creative", nametag("Rex", 2), true, true, 2},
      {"empty name", nametag("", 2), false, false, 2},
      {"another item", engine::ItemStack("default:stick", 2), false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World w;
    if (c.creative) w.settings.emplace_back("creative_mode", "true");
    w.load = [](engine::Server& srv) {
      movari::MobDef def = basic_mob();
      // The kind needs a despawn time of its own, or the checks could not show that naming takes
      // it away.
      def.despawn_after = 1000;
      register_kind(srv, "test:animal", def);
    };
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    auto sam = s.join("sam");
    sam.set_pos({0, 0.5, 1.5});
    sam.ref().set_wielded_item(c.held);
    sam.rightclick(ref);
    Mob& m = mob(ref);
    EXPECT_EQ(sam.wielded().count(), c.left);
    EXPECT_EQ(ref.get_properties().nametag, c.named ? "Rex" : "");
    EXPECT_EQ(Wildkin::state(m).nametag, c.named ? "Rex" : "");
    EXPECT_EQ(m.recall("nametag"), c.named ? engine::Value("Rex") : engine::Value());
    // Naming stores false rather than removing the entry. An unnamed animal has no entry, so the
    // two results differ.
    EXPECT_EQ(m.recall("despawn_after"), c.named ? engine::Value(false) : engine::Value());
    if (!c.named) continue;
    // The name comes back with the animal.
    const std::string data = m.get_staticdata();
    ref.remove();
    ObjectRef again = spawn(s, {0, 0.5, 0}, "test:animal", data);
    EXPECT_EQ(again.get_properties().nametag, "Rex");
    // The stored false wins over the kind's 1000 when the animal comes back, and no despawn time
    // is set.
    EXPECT_FALSE(mob(again).despawn_after.has_value());
  }
}

// ---- Head movement ----

movari::MobDef headed_mob() { return basic_mob(); }

wildkin::AnimalDef headed_animal() {
  wildkin::AnimalDef a;
  wildkin::HeadData head;
  head.offset = {0, 0.7, 0};
  head.pitch_correction = -45;
  head.pivot_h = 0.5;
  head.pivot_v = 0.75;
  a.head_data = head;
  return a;
}

TEST(WildkinHead, TurnsWithinItsLimits) {
  World w;
  w.load = [](engine::Server& s) { register_kind(s, "test:animal", headed_mob(), headed_animal()); };
  TestServer s(options(w));
  watcher(s);
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);

  struct Case {
    double yaw;    // target yaw relative to the body
    double pitch;  // asked pitch
    std::optional<double> z;  // expected settled bone yaw (degrees)
  };
  // The head takes half the angle: 0.5 rad gives 0.25 rad, or 14.3239 degrees, with the sign
  // turned round. 1.5 gives 42.9718, still within 45 degrees; 1.7 would need about 48.7 and so
  // turns the head straight ahead. The cases without a yaw test pitch and are checked for their
  // range alone.
  const Case cases[] = {
      {0.5, 0, -14.3239},  // half the angle, toward the target
      {-1.5, 0, 42.9718},
      {1.5, 0, -42.9718},
      {1.7, 0, 0},         // beyond the head's reach: straight ahead
      {PI, 0, 0},
      {0, 0.5, std::nullopt},
      {0, -1.2, std::nullopt},
      {0.3, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    Mob& m = mob(ref);
    // A body yaw other than 0 shows that the limits hold relative to the body and not to the
    // world.
    ref.set_yaw(0.2);
    // 300 turns of 0.1 s make 30 s, enough for a gradual turn to settle before the angles are
    // compared.
    for (int i = 0; i < 300; ++i) {
      m.dtime = 0.1;
      wk.move_head(m, 0.2 + c.yaw, c.pitch);
    }
    const std::optional<engine::BoneOverride> bone = ref.get_bone_override("Head.CTRL");
    ASSERT_TRUE(bone);
    EXPECT_EQ(bone->position, (Vec3{0, 0.7, 0}));
    EXPECT_LE(std::fabs(bone->rotation.z), 45.0);
    // With a pitch correction of -45 the range from -90 to 0 is 45 degrees either way around the
    // corrected rest position.
    EXPECT_GE(bone->rotation.x, -90.0);
    EXPECT_LE(bone->rotation.x, 0.0);
    if (c.z) {
      EXPECT_NEAR(bone->rotation.z, *c.z, 1e-3);
    }
    ref.remove();
  }
}

TEST(WildkinHead, TrackedPlayerIsFollowedUntilTheAnimalRuns) {
  World w;
  w.load = [](engine::Server& s) { register_kind(s, "test:animal", headed_mob(), headed_animal()); };
  TestServer s(options(w));
  // The watcher stands about 20 nodes off, outside the 6 nodes for tracking, so that sam is the
  // player to be picked.
  watcher(s, {0, 1, -20});
  stone_floor(s, 10);
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  auto sam = s.join("sam");
  // About 4.2 nodes from the animal, within the range for being picked.
  sam.set_pos({3, 0.5, 3});

  // A player within 6 nodes is picked at some 6-second mark, one draw in four.
  s.step(120);
  // 120 s hold twenty of the marks, so one draw in four leaves a chance of about 0.3 percent that
  // nobody is picked. The rest of the test needs sam tracked and stops here otherwise.
  ASSERT_EQ(Wildkin::state(m).head_tracking, sam.ref());

  // Far away, the player stays tracked and the head turns toward them.
  sam.set_pos({5, 0.5, 12});
  ref.set_yaw(0);
  m._anim = "walk";  // only a standing animal turns its body
  for (int i = 0; i < 100; ++i) {
    m.dtime = 0.1;
    wk.head_tracking(m);
  }
  EXPECT_EQ(Wildkin::state(m).head_tracking, sam.ref());
  EXPECT_DOUBLE_EQ(ref.get_yaw(), 0);
  // Half the yaw toward the player (about -0.41 from the body), turned as the bone turns.
  EXPECT_NEAR(ref.get_bone_override("Head.CTRL")->rotation.z, 11.7, 0.5);

  // Running faster than 2 drops the player.
  ref.set_velocity({3, 0, 0});
  m.dtime = 0.1;
  wk.head_tracking(m);
  EXPECT_FALSE(Wildkin::state(m).head_tracking.valid());
}

// ---- Trust ----

TEST(WildkinTrust, ClimbsToFiveAndAlwaysRestartsTheCooldown) {
  struct Case {
    int before;
    int amount;
    int after;
  };
  // The limit is tested against the trust before the gain: 5 stays 5, but 4 is still below it and
  // takes the whole amount, so 4 + 3 gives 7.
  const Case cases[] = {{0, 1, 1}, {3, 1, 4}, {4, 1, 5}, {5, 1, 5}, {4, 3, 7}};
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  auto sam = s.join("sam");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    Mob& m = mob(ref);
    wildkin::AnimalState& st = Wildkin::state(m);
    // No entry is made for 0, so the first case also covers a player the animal has no trust
    // record of.
    if (c.before > 0) st.trust["sam"] = c.before;
    // Starts at 0 so that the 60 found afterwards comes from this call, also in the case where the
    // trust itself does not change.
    st.trust_cooldown = 0;
    wk.add_trust(m, sam.ref(), c.amount);
    EXPECT_EQ(st.trust["sam"], c.after);
    EXPECT_DOUBLE_EQ(st.trust_cooldown, 60);
    // Stored, and kept across activations by the kinds that keep trust.
    if (c.after != c.before) {
      EXPECT_EQ(m.recall("trust").get("sam"), engine::Value(c.after));
      const std::string data = m.get_staticdata();
      ref.remove();
      ObjectRef again = spawn(s, {0, 0.5, 0}, "test:animal", data);
      // Called by hand, because this test kind does not restore trust in its own activation.
      wk.restore_trust(mob(again));
      EXPECT_EQ(Wildkin::state(mob(again)).trust["sam"], c.after);
      again.remove();
    } else {
      ref.remove();
    }
  }
}

// Counts 0.25 down by 0.1: 0.15, 0.05, then -0.05. The value may dip below 0 once; the next call
// sets it to exactly 0 and leaves 0 in memory.
TEST(WildkinTrust, CooldownCountsDownEveryStepAndStopsAtZero) {
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  Mob& m = mob(spawn(s, {0, 0.5, 0}));
  wildkin::AnimalState& st = Wildkin::state(m);
  st.trust_cooldown = 0.25;
  m.dtime = 0.1;
  wk.step_timers(m);
  EXPECT_NEAR(st.trust_cooldown, 0.15, 1e-12);
  wk.step_timers(m);
  wk.step_timers(m);
  EXPECT_NEAR(st.trust_cooldown, -0.05, 1e-12);
  wk.step_timers(m);
  EXPECT_DOUBLE_EQ(st.trust_cooldown, 0);
  EXPECT_EQ(m.recall("trust_cooldown"), engine::Value(0));
  // In the world the kinds' step does it.
  st.trust_cooldown = 60;
  s.step(30);
  // The tolerance leaves room for server steps that do not add up to exactly 30 s.
  EXPECT_NEAR(st.trust_cooldown, 30, 0.2);
}

// ---- Feeding and taming ----

TEST(WildkinFeeding, HealsTamesAtTheFifthFeedingAndTakesTheFood) {
  struct Case {
    const char* label;
    double hp;
    int feedings;
    const char* owner_before;
    bool creative;
    double hp_after;
    const char* owner_after;
    bool protected_after;
  };
  // One feeding heals 4 of the 20 health: 1 becomes 5 and two feedings make 9. Five feedings would
  // take 10 to 30, which is capped at 20. A healthy animal still uses up the food.
  const Case cases[] = {
      {"one feeding at 1 of 20", 1, 1, "", false, 5, "", false},
      {"healthy", 20, 1, "", false, 20, "", false},
      {"fifth feeding tames", 10, 5, "", false, 20, "sam", true},
      {"fifth feeding takes another's pet", 10, 5, "ann", false, 20, "sam", true},
      {"creative keeps the food", 1, 2, "", true, 9, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World w;
    if (c.creative) w.settings.emplace_back("creative_mode", "true");
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    Mob& m = mob(ref);
    m.hp = c.hp;
    // Only the live state gets the owner; the "sam" found in memory later must have been written
    // by the taming.
    Wildkin::state(m).owner = c.owner_before;
    auto sam = s.join("sam");
    sam.set_pos({0, 0.5, 1.5});
    // More apples than the five feedings need, so the count left tells exactly how many were
    // taken.
    sam.give("default:apple 10");
    for (int i = 0; i < c.feedings; ++i) sam.rightclick(ref);
    EXPECT_DOUBLE_EQ(m.hp, c.hp_after);
    EXPECT_EQ(Wildkin::state(m).owner, c.owner_after);
    EXPECT_EQ(m.recall("owner"), *c.owner_after ? engine::Value(c.owner_after) : engine::Value());
    // Both entries are stored as false when the fifth feeding protects the animal, and neither
    // exists before that.
    EXPECT_EQ(m.recall("_despawn"), c.protected_after ? engine::Value(false) : engine::Value());
    EXPECT_EQ(m.recall("despawn_after"), c.protected_after ? engine::Value(false) : engine::Value());
    EXPECT_EQ(sam.wielded().count(), c.creative ? 10 : 10 - c.feedings);
  }
}

TEST(WildkinFeeding, SixthToNinthOnlyHealAndUnfollowedItemsFeedNothing) {
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  auto sam = s.join("sam");
  sam.set_pos({0, 0.5, 1.5});
  sam.give("default:apple 20");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(wk.feed(m, sam.ref(), false, true));
  EXPECT_EQ(Wildkin::state(m).owner, "sam");
  // Handing the animal to another owner makes a renewed taming visible: if feedings 6 to 9 tamed,
  // "ann" would be replaced by "sam".
  Wildkin::state(m).owner = "ann";
  for (int i = 0; i < 4; ++i) {
    // Set back before each feeding, so each one must heal from 1 to 5 by itself.
    m.hp = 1;
    EXPECT_TRUE(wk.feed(m, sam.ref(), false, true));
    EXPECT_DOUBLE_EQ(m.hp, 5);
  }
  EXPECT_EQ(Wildkin::state(m).owner, "ann");

  // Without taming the fifth feeding only protects.
  ObjectRef other = spawn(s, {1, 0.5, 0});
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(wk.feed(mob(other), sam.ref(), false, false));
  EXPECT_EQ(Wildkin::state(mob(other)).owner, "");
  // Turning the last flag off stops the change of owner but not the protection from despawning.
  EXPECT_EQ(mob(other).recall("_despawn"), engine::Value(false));

  sam.ref().set_wielded_item(engine::ItemStack("default:stick", 3));
  m.hp = 1;
  // An item the animal does not follow makes feed return false, with no health gained and nothing
  // taken from the stack. Callers rely on that result to try other uses of a click.
  EXPECT_FALSE(wk.feed(m, sam.ref(), false, true));
  EXPECT_DOUBLE_EQ(m.hp, 1);
  EXPECT_EQ(sam.wielded().count(), 3);
}

// ---- Riding ----

TEST(WildkinRiding, SeatsAndUnseatsThroughTheAttachmentTable) {
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  player_api::PlayerApi& pa = s->package<player_api::PlayerApi>();
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  auto sam = s.join("sam");
  sam.set_pos({0, 0.5, 1});
  // Gives the animal a running utility, so that its absence after mounting shows that mount
  // cleared it.
  m._utility_data = movari::UtilityRecord{};
  m._utility_data->utility = "wildkin:wander";

  wk.mount(m, sam.ref(), wildkin::Seat{{0, 8, 2}, {0, 90, 0}});
  EXPECT_TRUE(pa.player_attached["sam"]);
  EXPECT_EQ(Wildkin::state(m).rider, sam.ref());
  const std::optional<engine::Attachment> at = sam.ref().get_attach();
  ASSERT_TRUE(at);
  EXPECT_EQ(at->parent, ref.id());
  EXPECT_EQ(at->bone, "Torso");
  EXPECT_EQ(at->position, (Vec3{0, 8, 2}));
  EXPECT_EQ(at->rotation, (Vec3{0, 90, 0}));
  EXPECT_EQ(sam.ref().get_eye_offset().first, (Vec3{0, 25, 0}));
  EXPECT_EQ(sam.ref().get_eye_offset().second, (Vec3{0, 15, 15}));
  EXPECT_FALSE(m.get_utility());
  // "sit" plays 0.3 s after seating.
  s.step(0.2);
  EXPECT_NE(pa.get_animation(sam.ref())->animation, std::optional<std::string>("sit"));
  s.step(0.2);
  EXPECT_EQ(pa.get_animation(sam.ref())->animation, std::optional<std::string>("sit"));
  EXPECT_EQ(pa.get_animation(sam.ref())->animation_speed, std::optional<double>(30));

  // Mounting the animal one rides unseats.
  engine::ObjectProperties props = sam.ref().get_properties();
  // Shrinks the player on purpose; unseating has to bring the visual size back to 1, which would
  // go unnoticed if it had never changed.
  props.visual_size = {0.5, 0.5, 1};
  sam.ref().set_properties(props);
  // The same call that seated the player. Since sam is already this animal's rider, it undoes the
  // attachment, the table entry, the rider and the eye offset.
  wk.mount(m, sam.ref(), wildkin::Seat{{0, 8, 2}, {0, 90, 0}});
  EXPECT_FALSE(sam.ref().get_attach());
  EXPECT_FALSE(pa.player_attached["sam"]);
  EXPECT_FALSE(Wildkin::state(m).rider.valid());
  EXPECT_EQ(sam.ref().get_eye_offset().first, (Vec3{}));
  EXPECT_EQ(sam.ref().get_properties().visual_size.x, 1);
  EXPECT_EQ(sam.ref().get_properties().visual_size.y, 1);
  EXPECT_EQ(pa.get_animation(sam.ref())->animation, std::optional<std::string>("stand"));

  // No seat given: unseat, whatever the player sits on.
  wk.mount(m, sam.ref(), wildkin::Seat{});
  wk.mount(m, sam.ref());
  EXPECT_FALSE(sam.ref().get_attach());
  EXPECT_FALSE(pa.player_attached["sam"]);

  // A dead player is not seated.
  sam.set_hp(0);
  wk.mount(m, sam.ref(), wildkin::Seat{});
  EXPECT_FALSE(sam.ref().get_attach());
  EXPECT_FALSE(Wildkin::state(m).rider.valid());
}

// The sit animation is started 0.3 s after seating, by which time the player may be gone. The test
// steps past that moment and expects neither a warning about an offline player nor a leftover
// table entry.
TEST(WildkinRiding, RiderLeavingBeforeTheSitAnimationIsSafe) {
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  Mob& m = mob(spawn(s, {0, 0.5, 0}));
  auto sam = s.join("sam");
  wk.mount(m, sam.ref(), wildkin::Seat{});
  // Capturing begins before the player leaves, so warnings from the leaving and from the delayed
  // animation are both caught.
  s.log().start_capture();
  sam.leave();
  s.step(0.5);
  EXPECT_FALSE(s.log().captured_contains(engine::LogLevel::Warning, "offline player"));
  // Asks with count, because the index operator would create the entry whose absence is being
  // checked.
  EXPECT_FALSE(s->package<player_api::PlayerApi>().player_attached.count("sam"));
}

// ---- Punches ----

TEST(WildkinPunch, PuncherIsRememberedAndFleeingKindsScoreAfresh) {
  struct Case {
    bool flee_puncher;
    const char* running;
    bool cleared;
  };
  // The running utility is dropped only when the kind flees its puncher and is not fleeing
  // already; otherwise the hit would start the same flight over again.
  const Case cases[] = {
      {true, "wildkin:wander", true},
      {true, "wildkin:flee_from_target", false},  // already fleeing
      {false, "wildkin:wander", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running);
    World w;
    // Holds the case by reference, which works because the server that runs this function is made
    // and used within the same turn of the loop.
    w.load = [&c](engine::Server& s) {
      wildkin::AnimalDef a;
      a.flee_puncher = c.flee_puncher;
      register_kind(s, "test:animal", basic_mob(), a);
    };
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    ObjectRef ref = spawn(s, {0, 0.5, 0});
    Mob& m = mob(ref);
    // Written in directly, so that the punch meets exactly the utility named in the case, whatever
    // the animal would have chosen.
    m._utility_data = movari::UtilityRecord{};
    m._utility_data->utility = c.running;
    auto sam = s.join("sam");
    sam.set_pos({0, 0.5, 1.5});
    sam.punch(ref);
    EXPECT_EQ(Wildkin::state(m)._puncher, sam.ref());
    EXPECT_LT(m.hp, 20);  // the framework's punch handling ran
    EXPECT_EQ(!m.get_utility(), c.cleared);
  }
}

// ---- Despawning, drops, food, particles, rays, aliases ----

TEST(WildkinQueries, DroppedFoodByTextOrFollowedItem) {
  TestServer s(options());
  watcher(s);
  stone_floor(s, 12);
  wildkin::Wildkin& wk = wildkin_of(s);
  Mob& m = mob(spawn(s, {0, 0.5, 0}));

  EXPECT_FALSE(wk.get_dropped_food(m));
  ObjectRef stick = s->objects().add_item({3, 1, 0}, engine::ItemStack("default:stick", 2));
  EXPECT_FALSE(wk.get_dropped_food(m));                      // not followed
  // A text given by the caller replaces the list of followed items, so the stick that was passed
  // over a moment ago is found.
  std::optional<wildkin::DroppedFood> f = wk.get_dropped_food(m, "default:stick");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->object, stick);
  EXPECT_FALSE(wk.get_dropped_food(m, "stick]"));            // plain text, never a pattern
  s->objects().add_item({20, 1, 0}, engine::ItemStack("default:apple", 1));  // out of range
  // The kind follows apples, so distance alone rules this one out; the apple 2 nodes away is found
  // below.
  EXPECT_FALSE(wk.get_dropped_food(m));
  ObjectRef apple = s->objects().add_item({-2, 1, 0}, engine::ItemStack("default:apple", 1));
  f = wk.get_dropped_food(m);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->object, apple);
  EXPECT_EQ(f->pos, apple.get_pos());
}

TEST(WildkinQueries, RandomDropProtectionAndCollisionRay) {
  TestServer s(options());
  watcher(s);
  stone_floor(s, 12);
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);

  // A chance of 1 makes the drop certain, which the search for the item below needs.
  wk.random_drop_item(m, "default:stick", 1);
  ObjectRef dropped;
  for (ObjectRef o : s->objects().get_objects_inside_radius({0, 0.5, 0}, 1))
    if (o.entity_as<engine::BuiltinItem>()) dropped = o;
  ASSERT_TRUE(dropped.valid());
  EXPECT_EQ(dropped.entity_as<engine::BuiltinItem>()->itemstring, "default:stick");
  EXPECT_DOUBLE_EQ(dropped.get_velocity().y, 1.5);

  // A despawn time of 10 s against the 30 s stepped below: the animal would be gone by then if the
  // protection failed.
  m.despawn_after = 10;
  wk.protect_from_despawn(m);
  EXPECT_FALSE(m.despawn_after);
  EXPECT_FALSE(m._despawn);
  EXPECT_EQ(m.recall("despawn_after"), engine::Value(false));
  s.step(30);
  EXPECT_TRUE(ref.valid());

  // A wall 5 nodes east, water in between: the ray passes liquids and objects.
  ref.set_pos({0, 1.2, 0});
  // The wall crosses the ray's path at x = 5. The calls show that the ray is 16 times as long as
  // the vector given: 0.5 makes 8 nodes and gets there, 0.25 makes 4 and falls short.
  fill(s, {5, 1, -1}, {5, 2, 1}, "default:stone");
  s.set_node({3, 1, 0}, engine::Node("default:water_source"));
  // An animal in the ray's way, which must not be reported as the collision.
  spawn(s, {2, 0.5, 0});
  EXPECT_EQ(wk.find_collision(m, {1, 0, 0}), (engine::Pos{5, 1, 0}));
  EXPECT_EQ(wk.find_collision(m, {0.5, 0, 0}), (engine::Pos{5, 1, 0}));  // 8 nodes long
  EXPECT_FALSE(wk.find_collision(m, {0.25, 0, 0}));                      // 4 nodes: short
  EXPECT_FALSE(wk.find_collision(m, {0, 0, -1}));
}

TEST(WildkinQueries, ParticleBursts) {
  TestServer s(options());
  auto sam = s.join("sam");
  wildkin::Wildkin& wk = wildkin_of(s);
  // Takes the events from joining off the queue before the bursts are counted.
  sam.events();
  struct Case {
    const char* type;
    std::optional<Vec3> lo, hi;
    bool made;
    Vec3 minpos, maxpos;
    int amount;
  };
  const Vec3 p{10, 5, -3};
  // Without corners "float" fills a box of 2 nodes either way around the position: x from 8 to 12.
  // "splash" makes its own flat square, 7/16 either way and 0.6 up: x from 9.5625 to 10.4375 at
  // height 5.6. A type that is not known makes no spawner.
  const Case cases[] = {
      {"float", std::nullopt, std::nullopt, true, {8, 3, -5}, {12, 7, -1}, 16},
      {"float", Vec3{9, 5, -3}, Vec3{11, 6, -3}, true, {9, 5, -3}, {11, 6, -3}, 16},
      {"splash", Vec3{0, 0, 0}, Vec3{1, 1, 1}, true,  // the corners are not used
       {10 - 7.0 / 16, 5.6, -3 - 7.0 / 16}, {10 + 7.0 / 16, 5.6, -3 + 7.0 / 16}, 6},
      {"smoke", std::nullopt, std::nullopt, false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    wk.particle_spawner(p, "heart.png", c.type, c.lo, c.hi);
    std::vector<engine::PlayerEvent> ev = sam.events("particlespawner");
    // Must hold before the first event is read, so a missing burst ends the test here rather than
    // in an access to an empty list.
    ASSERT_EQ(ev.size(), c.made ? 1u : 0u);
    if (!c.made) continue;
    EXPECT_EQ(ev[0].get("minpos"), engine::vec_text(c.minpos));
    EXPECT_EQ(ev[0].get("maxpos"), engine::vec_text(c.maxpos));
    EXPECT_EQ(ev[0].get("amount"), std::to_string(c.amount));
    EXPECT_EQ(ev[0].get("texture"), "heart.png");
  }
}

TEST(WildkinQueries, AliasedEntityReplacesItselfByTheNewKind) {
  World w;
  w.load = [](engine::Server& s) {
    register_kind(s, "test:animal", basic_mob());
    s.package<Wildkin>().alias_mob("test:old_animal", "test:animal");
  };
  TestServer s(options(w));
  watcher(s);
  stone_floor(s);
  // The old entity swaps itself out while it is being spawned, so the reference that comes back is
  // already invalid.
  ObjectRef old = spawn(s, {1, 0.5, 1}, "test:old_animal");
  EXPECT_FALSE(old.valid());
  std::vector<ObjectRef> found;
  // A radius of 0.1 proves that the new animal stands on the old one's spot, and counting the
  // finds proves that there is just one.
  for (ObjectRef o : s->objects().get_objects_inside_radius({1, 0.5, 1}, 0.1))
    if (o.get_entity_name() == "test:animal") found.push_back(o);
  ASSERT_EQ(found.size(), 1u);
  // The name alone would not tell whether the framework runs the newcomer as a mob.
  EXPECT_TRUE(movari::Movari::get_mob(found[0]));
}

}  // namespace
