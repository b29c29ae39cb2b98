// The two pets: their definitions; the cat's trust, purring and orders; the wolf's orders,
// grudges and taming; the owners' pet lists; the pets' follow, stay, play and hunting
// choices; punches, death and the net.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/record_text.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using movari::Mob;
using movari::UtilityArgs;
using movari::UtilityScore;
using wildkin::Wildkin;

World pets_world() {
  World w;
  w.load = [](engine::Server&) {};  // only the package's own kinds
  return w;
}

// A stored pet's record: owner, trust map, order and grudges in its memory.
std::string pet_record(const std::string& owner, const std::map<std::string, int>& trust = {},
                       const std::string& order = "",
                       const std::vector<std::string>& enemies = {}) {
  // A key is written only when the caller gave it something, so pet_record("") describes a wild
  // animal with no "owner" key at all, not one whose owner is an empty name.
  engine::Value memory = engine::Value::table();
  if (!owner.empty()) memory.set("owner", owner);
  if (!trust.empty()) {
    engine::Value t = engine::Value::table();
    for (const auto& [who, value] : trust) t.set(who, value);
    memory.set("trust", t);
  }
  if (!order.empty()) memory.set("order", order);
  if (!enemies.empty()) {
    engine::Value list = engine::Value::table();
    for (const std::string& e : enemies) list.push_back(e);
    memory.set("enemies", list);
  }
  // The memory sits under "perm_data" of an outer record, and the result goes to spawn() as stored
  // data. Tests that reload a pet pass the text of get_staticdata() through the same parameter, so
  // both must have the same shape.
  engine::Value rec = engine::Value::table();
  rec.set("perm_data", memory);
  return engine::serialize_record(rec);
}

// The gain is kept as a number so that a purr's loudness can be compared with a tolerance.
struct Heard {
  std::string name;
  double gain;
};

// Reading takes the waiting sound events away. The tests depend on this: a bare sounds(sam) before
// a click throws older sounds out, so that what is read afterwards belongs to the click. std::stod
// throws if an event carries no readable gain.
std::vector<Heard> sounds(TestPlayer& p) {
  std::vector<Heard> out;
  for (const engine::PlayerEvent& e : p.events("sound"))
    out.push_back({e.get("name"), std::stod(e.get("gain"))});
  return out;
}

// This goes through sounds(), so it uses up the sounds of other names as well. A test that wants
// two names from one click must call sounds() once and filter the result itself.
std::vector<Heard> heard(TestPlayer& p, const std::string& name) {
  std::vector<Heard> out;
  for (const Heard& h : sounds(p))
    if (h.name == name) out.push_back(h);
  return out;
}

// Gives one entry for each spawner event, in the order they came, with repeats kept. The callers
// search the list for one texture instead of comparing it whole, so other bursts from the same
// click do no harm.
std::vector<std::string> spawner_textures(TestPlayer& p) {
  std::vector<std::string> out;
  for (const engine::PlayerEvent& e : p.events("particlespawner")) out.push_back(e.get("texture"));
  return out;
}

// The clicker steps beside the pet (which may have wandered) and right-clicks it.
void click(TestPlayer& p, ObjectRef pet, bool sneaking = false) {
  // The position is read at the moment of the click, one node to the side and half a node up, so
  // the pet is beside the player even after a long step.
  p.set_pos(pet.get_pos() + Vec3{1, 0.5, 0});
  p.sneak(sneaking).rightclick(pet);
  // The player is left standing upright, so the next click or punch does not inherit the sneaking.
  p.sneak(false);
}

// Empties the player's hand (the first slot is left empty by the tests).
void empty_hand(TestPlayer& p) { p.wield(32); }

// Reads the grudges from the mob's memory, which is what goes into its record, and not from the
// live state. The order is kept, because the tests check which name is the oldest.
std::vector<std::string> enemies_of(Mob& m) {
  std::vector<std::string> out;
  m.recall("enemies").for_each([&out](const engine::Value&, const engine::Value& v) {
    out.push_back(v.as_string());
  });
  return out;
}

// Finds the first entry of that name in the kind's own stack and returns a reference into the
// definition. A name the kind does not have throws, so a misspelt utility fails the test instead
// of looking like a score of 0.
const movari::UtilityStackEntry& entry(Mob& m, const std::string& utility) {
  for (const auto& e : m.def().utility_stack)
    if (e.utility == utility) return e;
  throw std::out_of_range(utility);
}

// Asks a single entry for its score at once. The entry's step delay, the scores of its rivals and
// the utility now running play no part, so a test can check one choice without stepping the
// server.
UtilityScore score(Mob& m, const std::string& utility) { return entry(m, utility).get_score(m); }

// Missing arguments, too few of them or another type at that place give an empty reference, so the
// caller's comparison fails instead of throwing. With the arguments {player, true}, index 0 gives
// the player and index 1 an empty reference.
ObjectRef arg_object(const UtilityScore& s, size_t i = 0) {
  if (!s.args || s.args->size() <= i) return {};
  const ObjectRef* o = std::get_if<ObjectRef>(&(*s.args)[i]);
  return o ? *o : ObjectRef{};
}

// Keeps "no such flag" apart from a flag that is false: a missing argument gives nullopt, which
// does not equal an expected false.
std::optional<bool> arg_flag(const UtilityScore& s, size_t i) {
  if (!s.args || s.args->size() <= i) return std::nullopt;
  const bool* b = std::get_if<bool>(&(*s.args)[i]);
  return b ? std::optional<bool>(*b) : std::nullopt;
}

// Members are built in the order they are declared, so the server must stay above the watcher that
// joins it. The floor is laid last, in the constructor's body. The watcher keeps the ground around
// the origin loaded; the test of unloading sends it far away for just that reason.
struct Scene {
  TestServer s{options(pets_world())};
  TestPlayer watch = watcher(s, {0, 1, -30});  // out of the pets' tracking range
  Scene() { stone_floor(s, 12); }
};

// ---- Definitions ----

TEST(WildkinPets, Definitions) {
  Scene sc;
  const auto& mobs = sc.s->package<movari::Movari>().registered_mobs;
  // Holds the values in which the two kinds differ. What they share, such as speed 5 and tracking
  // range 24, is written directly into the checks in the loop below.
  struct Case {
    const char* kind;
    double max_health, fleshy, damage, turn_rate, max_fall, width, height;
    const char* mesh;
    size_t textures;
    const char* last_texture;
    std::vector<std::string> follow;
    double head_y, pitch_correction;
    bool assist_owner;
    std::vector<std::pair<std::string, std::optional<double>>> stack;
    const char* egg;
  };
  // These stand for the step delay of a stack entry: q is a delay of 0.25 s, none is an entry
  // without a delay of its own.
  const std::optional<double> q = 0.25, none;
  const Case cases[] = {
      {"wildkin:cat", 10, 200, 1, 9, 3, 0.2, 0.4, "wildkin_cat.b3d", 11, "wildkin_cat_birch.png",
       {"wildkin:poultry_raw"}, 0.18, -20, false,
       {{"wildkin:wander_skittish", q}, {"wildkin:swim_to_land", q},
        {"wildkin:destroy_nearby_vessel", q}, {"wildkin:bother_player", q}, {"wildkin:stay", q},
        {"wildkin:play_with_player", q}, {"wildkin:follow_player", none},
        {"wildkin:attack_target", none}},
       "wildkin:spawn_cat"},
      {"wildkin:wolf", 25, 100, 4, 5, 3, 0.35, 0.7, "wildkin_wolf.b3d", 4, "wildkin_wolf_4.png",
       {"wildkin:mutton_raw", "wildkin:beef_raw", "wildkin:porkchop_raw", "wildkin:poultry_raw"},
       0.33, -67, true,
       {{"wildkin:wander_skittish", q}, {"wildkin:swim_to_land", q},
        {"wildkin:attack_target", none}, {"wildkin:stay", q}, {"wildkin:follow_player", none}},
       "wildkin:spawn_wolf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The assertion comes before the lookup because at() throws for an unknown kind. A failed
    // ASSERT leaves the whole test, so the second kind is then not checked.
    ASSERT_TRUE(mobs.count(c.kind));
    const movari::MobDef& d = *mobs.at(c.kind);
    EXPECT_EQ(d.max_health, c.max_health);
    EXPECT_EQ(d.armor_groups.at("fleshy"), c.fleshy);
    EXPECT_EQ(d.damage, c.damage);
    EXPECT_EQ(d.speed, 5);
    EXPECT_EQ(d.tracking_range, 24);
    EXPECT_EQ(d.despawn_after, std::optional<double>(2000));
    EXPECT_EQ(d.turn_rate, c.turn_rate);
    EXPECT_EQ(d.max_fall, c.max_fall);
    EXPECT_EQ(d.properties.stepheight, 1.1);
    EXPECT_EQ(d.hitbox.width, c.width);
    EXPECT_EQ(d.hitbox.height, c.height);
    EXPECT_EQ(d.properties.visual_size.x, 10);
    EXPECT_EQ(d.properties.visual_size.y, 10);
    EXPECT_EQ(d.properties.mesh, c.mesh);
    EXPECT_TRUE(d.properties.makes_footstep_sound);
    // The number of textures and the last one together pin the list's length and its end without
    // naming each variant.
    ASSERT_EQ(d.textures.size(), c.textures);
    EXPECT_EQ(d.textures.back(), movari::TextureVariant{c.last_texture});
    EXPECT_TRUE(d.drops.empty());
    EXPECT_EQ(d.follow, c.follow);
    const wildkin::AnimalDef* a = d.ext.get<wildkin::AnimalDef>();
    // Both the extension and its head data are pointer-like and are followed below, so the test
    // must stop here if either is missing.
    ASSERT_TRUE(a && a->head_data);
    EXPECT_EQ(a->head_data->offset, (Vec3{0, c.head_y, 0}));
    EXPECT_EQ(a->head_data->pitch_correction, c.pitch_correction);
    EXPECT_EQ(a->head_data->pivot_h, 0.65);
    EXPECT_EQ(a->head_data->pivot_v, 0.65);
    EXPECT_TRUE(a->catch_with_net && a->catch_with_lasso);
    EXPECT_EQ(a->assist_owner, c.assist_owner);
    // The stack is compared as an ordered list of name and delay. An entry that is moved, added,
    // dropped or given another delay therefore shows up in this one comparison.
    std::vector<std::pair<std::string, std::optional<double>>> stack;
    for (const auto& e : d.utility_stack) stack.emplace_back(e.utility, e.step_delay);
    EXPECT_EQ(stack, c.stack);
    const engine::ItemDef* egg = sc.s.content().find_item(c.egg);
    ASSERT_TRUE(egg);
    // Only a part of the image text is looked for, since the text may hold more than the file's
    // name.
    EXPECT_NE(egg->inventory_image.find("movari_spawning_crystal_primary.png"), std::string::npos);
  }
  const movari::MobDef& cat = *mobs.at("wildkin:cat");
  EXPECT_FALSE(cat.animations.at("play").front().loop);
  EXPECT_EQ(cat.animations.at("smack").front().frame_blend, 0.1);
  EXPECT_EQ(cat.animations.at("run").front().x, 42);
  EXPECT_EQ(cat.sounds.at("random").name, "wildkin_cat_idle");
  // The cat has no separate death sound: its "death" entry plays the sound of being hurt.
  EXPECT_EQ(cat.sounds.at("death").name, "wildkin_cat_hurt");
  EXPECT_EQ(cat.sounds.at("hurt").gain, 0.25);
  const movari::MobDef& wolf = *mobs.at("wildkin:wolf");
  EXPECT_EQ(wolf.animations.at("sit").front().x, 61);
  EXPECT_FALSE(wolf.sounds.count("random"));
}

// ---- The cat's trust ----

TEST(WildkinCat, FeedingGainsTrustOncePerMinuteUpToTenAndTamesAtTheFifth) {
  Scene sc;
  auto sam = sc.s.join("sam");
  // More than the twelve clicks below can use up, so the hand still holds food at the last one.
  sam.give("wildkin:poultry_raw 40");
  ObjectRef cat = spawn(sc.s, {0, 0.5, 0}, "wildkin:cat");
  Mob& m = mob(cat);
  // Reads the memory anew on each call, so the same lambda can be used before and after a step.
  auto trust = [&m] { return m.recall("trust").get("sam"); };

  // Throws away what sam saw while joining, so that the bursts read next come from the click.
  sam.events();
  click(sam, cat);
  EXPECT_EQ(trust(), engine::Value(1));
  // The point just gained starts a wait of 60 s, and until it has run out further food brings no
  // trust.
  EXPECT_EQ(m.recall("trust_cooldown"), engine::Value(60));
  const auto first = spawner_textures(sam);
  EXPECT_NE(std::find(first.begin(), first.end(), "movari_particle_green.png"), first.end());

  // A second feeding within the minute heals but gains nothing and shows no green burst.
  sc.s.step(30);
  sam.events();
  click(sam, cat);
  EXPECT_EQ(trust(), engine::Value(1));
  const auto second = spawner_textures(sam);
  EXPECT_EQ(std::find(second.begin(), second.end(), "movari_particle_green.png"), second.end());

  // Spaced feedings: one point each, up to ten. The fifth feeding of all made sam the owner.
  for (int i = 0; i < 10; ++i) {
    // One second more than the wait of 60, so each of these ten feedings counts. With the point
    // from the first click that would make 11, and the limit holds it at 10.
    sc.s.step(61);
    click(sam, cat);
    // The third round is the fifth feeding: the first click, the one within the minute, then three
    // here. The feeding that gained no trust still counts towards taming.
    if (i == 2) {
      EXPECT_EQ(Wildkin::state(m).owner, "sam");
      EXPECT_EQ(m.recall("owner"), engine::Value("sam"));
    }
  }
  EXPECT_EQ(trust(), engine::Value(10));
  // The live state and the memory must agree, since choices are made from the one and the record
  // is written from the other.
  EXPECT_EQ(Wildkin::state(m).trust.at("sam"), 10);
}

TEST(WildkinCat, ClicksPurrByTrustAndOnlyATrustingOwnerGivesOrders) {
  struct Case {
    const char* name;
    std::string owner;
    int trust;
    bool sneak;
    // The length of this list sets the number of clicks, and the sounds are read with the same
    // index, so both lists of a row must be equally long.
    std::vector<std::string> orders;  // the stored order after each click, 3 s apart
    std::vector<std::string> sound;   // what each click sounds like ("" = nothing)
    double purr_gain;
  };
  // The expected purr gain is 0.15 for each point of the clicker's trust and not below 0: trust 5
  // gives 0.75, 6 gives 0.9, 10 gives 1.5, and -2 gives 0.
  const Case cases[] = {
      // Trust 5: the owner's click purrs (sneaking) or plays the idle sound, never an order.
      {"owner trust 5 sneaking", "sam", 5, true, {"", ""}, {"wildkin_cat_purr", "wildkin_cat_purr"}, 0.75},
      {"owner trust 5 upright", "sam", 5, false, {"", ""}, {"wildkin_cat_idle", "wildkin_cat_idle"}, 0},
      // Trust 6: each sneaking click moves the order on and purrs.
      {"owner trust 6 sneaking", "sam", 6, true, {"follow", "sit", "wander"},
       {"wildkin_cat_purr", "wildkin_cat_purr", "wildkin_cat_purr"}, 0.9},
      {"owner trust 6 upright", "sam", 6, false, {"", ""}, {"", ""}, 0},
      // Not the owner: purrs by its own trust, gives no orders.
      {"stranger trust 10 sneaking", "bob", 10, true, {"", ""}, {"wildkin_cat_purr", "wildkin_cat_purr"}, 1.5},
      {"no trust sneaking", "", 0, true, {""}, {"wildkin_cat_purr"}, 0},
      {"distrusted sneaking: silent, not negative", "", -2, true, {""}, {"wildkin_cat_purr"}, 0},
      {"wild cat upright", "", 3, false, {""}, {""}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene sc;
    auto sam = sc.s.join("sam");
    // The hand must be empty because a held item can give the click another meaning, as food and
    // the net do.
    empty_hand(sam);
    // The trust is stored under sam in each row, whoever owns the cat, because the clicker's own
    // trust sets the purr.
    ObjectRef cat = spawn(sc.s, {0, 0.5, 0}, "wildkin:cat", pet_record(c.owner, {{"sam", c.trust}}));
    Mob& m = mob(cat);
    for (size_t i = 0; i < c.orders.size(); ++i) {
      SCOPED_TRACE(i);
      // Drops the sounds that came while waiting after the click before.
      sounds(sam);
      click(sam, cat, c.sneak);
      const std::vector<Heard> got = sounds(sam);
      // Other sounds are left out, so the first entry here is either the purr or the idle sound of
      // this click.
      std::vector<Heard> cat_sounds;
      for (const Heard& h : got)
        if (h.name == "wildkin_cat_purr" || (h.name == "wildkin_cat_idle")) cat_sounds.push_back(h);
      if (c.sound[i].empty()) {
        EXPECT_TRUE(cat_sounds.empty());
      } else {
        // front() on an empty vector is undefined, so a missing sound has to stop the test here.
        ASSERT_FALSE(cat_sounds.empty());
        EXPECT_EQ(cat_sounds.front().name, c.sound[i]);
        if (c.sound[i] == "wildkin_cat_purr") {
          EXPECT_NEAR(cat_sounds.front().gain, c.purr_gain, 1e-9);
        }
      }
      // An order that was never stored reads as "", which is how the table writes "no order". At
      // trust 6 three sneaking clicks give follow, sit and wander in turn.
      EXPECT_EQ(m.recall("order").as_string(""), c.orders[i]);
      EXPECT_EQ(m.recall("trust").get("sam"), engine::Value(c.trust));
      // Longer than the three seconds in which a second click is ignored, so the next click
      // counts.
      sc.s.step(3.5);
    }
  }
}

TEST(WildkinCat, ASecondClickWithinThreeSecondsIsSilent) {
  Scene sc;
  auto sam = sc.s.join("sam");
  empty_hand(sam);
  // Trust 5 is one too low for giving orders, so the purr is the only answer a click can bring.
  ObjectRef cat = spawn(sc.s, {0, 0.5, 0}, "wildkin:cat", pet_record("sam", {{"sam", 5}}));
  sounds(sam);
  click(sam, cat, true);
  EXPECT_EQ(heard(sam, "wildkin_cat_purr").size(), 1u);
  sc.s.step(1.5);
  sounds(sam);
  click(sam, cat, true);
  EXPECT_TRUE(heard(sam, "wildkin_cat_purr").empty());
  // This click comes 4 s after the first but only 2.5 s after the silent one. That it purrs shows
  // that an ignored click does not start the wait again.
  sc.s.step(2.5);
  click(sam, cat, true);
  EXPECT_EQ(heard(sam, "wildkin_cat_purr").size(), 1u);
  EXPECT_EQ(mob(cat).recall("order").as_string(""), "");
}

TEST(WildkinCat, FirstPlainClickOrPunchGivesTrustZeroAndPunchesLowerIt) {
  Scene sc;
  auto sam = sc.s.join("sam");
  auto bob = sc.s.join("bob");
  empty_hand(sam);
  empty_hand(bob);
  ObjectRef cat = spawn(sc.s, {0, 0.5, 0}, "wildkin:cat");
  Mob& m = mob(cat);

  click(sam, cat);
  // The entry now exists with the value 0, which is not the same as no entry: from here on a punch
  // takes a point away.
  EXPECT_EQ(m.recall("trust").get("sam"), engine::Value(0));

  bob.events();
  // Bob has no entry yet, so his first punch only creates one.
  bob.set_pos(cat.get_pos() + Vec3{1, 0.5, 0}).punch(cat);
  EXPECT_EQ(m.recall("trust").get("bob"), engine::Value(0));  // not -1
  const auto bursts = spawner_textures(bob);
  EXPECT_NE(std::find(bursts.begin(), bursts.end(), "movari_particle_red.png"), bursts.end());
  EXPECT_LT(m.hp, 10);

  for (int i = 0; i < 2; ++i) {
    sc.s.step(1);
    // The cat flees when punched, so sam is put beside it again before each punch. His click
    // already gave him an entry of 0, so both punches count and he ends at -2.
    sam.set_pos(cat.get_pos() + Vec3{1, 0.5, 0}).punch(cat);
  }
  EXPECT_EQ(m.recall("trust").get("sam"), engine::Value(-2));  // no lower limit
}

TEST(WildkinCat, ANetClickNeitherFeedsNorNamesNorPurrs) {
  Scene sc;
  auto sam = sc.s.join("sam");
  // With trust 8 a sneaking click would purr clearly if the hand were empty, so the silence below
  // comes from the net.
  ObjectRef cat = spawn(sc.s, {0, 0.5, 0}, "wildkin:cat", pet_record("", {{"sam", 8}}));
  sam.give("wildkin:net");
  sounds(sam);
  click(sam, cat, true);
  EXPECT_TRUE(heard(sam, "wildkin_cat_purr").empty());
  // The net's own use took the cat away with everything it had.
  EXPECT_FALSE(cat.valid());
  // The net itself now carries the animal: its metadata names the kind that was caught.
  EXPECT_EQ(sam.wielded().meta().get_string("mob"), "wildkin:cat");
}

// ---- Orders, pet lists ----

TEST(WildkinWolf, OwnerSneakClicksCycleTheOrderWithChatAndOthersCannot) {
  Scene sc;
  auto sam = sc.s.join("sam");
  auto bob = sc.s.join("bob");
  empty_hand(sam);
  empty_hand(bob);
  ObjectRef wolf = spawn(sc.s, {0, 0.5, 0}, "wildkin:wolf", pet_record("sam"));
  Mob& m = mob(wolf);
  // Lets the wolf run for a moment, then the chats read so far are thrown away, so the checks see
  // only what the clicks bring.
  sc.s.step(0.2);
  sam.chats();
  bob.chats();

  // Strangers and the upright owner change nothing and hear nothing.
  click(bob, wolf, true);
  // Each of the two lacks one condition: bob sneaks but is not the owner, sam is the owner but
  // stands upright.
  click(sam, wolf, false);
  EXPECT_TRUE(bob.chats().empty());
  EXPECT_TRUE(sam.chats().empty());
  EXPECT_EQ(m.recall("order").as_string(""), "");

  // What one click must bring. An empty utility means that only the score is checked, since after
  // "wander" no particular utility is asked for.
  struct Step {
    const char* order;
    const char* chat;
    std::optional<std::string> utility;
    double score;
  };
  // The score of 0.7 for following is above the 0.6 that the stack gives in FollowChoice: the
  // click starts the utility itself, before any step has run.
  const Step steps[] = {{"follow", "Wolf is following", "wildkin:follow_player", 0.7},
                        {"sit", "Wolf is sitting", "wildkin:stay", 0.5},
                        {"wander", "Wolf is wandering", std::nullopt, 0}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.order);
    click(sam, wolf, true);
    // Reading the chats empties them, so this means exactly one message for each click.
    EXPECT_EQ(sam.chats(), std::vector<std::string>{st.chat});
    EXPECT_EQ(m.recall("order"), engine::Value(st.order));
    EXPECT_EQ(Wildkin::state(m).order, st.order);
    if (st.utility) {
      EXPECT_EQ(m.get_utility(), st.utility);
      EXPECT_DOUBLE_EQ(m.get_utility_score(), st.score);
    } else {
      EXPECT_DOUBLE_EQ(m.get_utility_score(), 0);
    }
    // Half a second is enough here. Unlike the cat, the wolf takes a new order without a wait of
    // three seconds.
    sc.s.step(0.5);
  }
}

TEST(WildkinPets, OrdersSurviveUnloading) {
  Scene sc;
  auto sam = sc.s.join("sam");
  empty_hand(sam);
  // Trust 7 is high enough for the cat to take the order.
  ObjectRef cat = spawn(sc.s, {0, 0.5, 0}, "wildkin:cat", pet_record("sam", {{"sam", 7}}));
  click(sam, cat, true);
  EXPECT_EQ(mob(cat).recall("order"), engine::Value("follow"));
  // The record has to be taken before remove(), because the reference cannot be used afterwards.
  const std::string data = mob(cat).get_staticdata();
  cat.remove();
  ObjectRef again = spawn(sc.s, {0, 0.5, 0}, "wildkin:cat", data);
  // No step has run since the spawn, so the live state must be filled from the record during
  // activation.
  EXPECT_EQ(Wildkin::state(mob(again)).order, "follow");
  EXPECT_EQ(Wildkin::state(mob(again)).owner, "sam");
  EXPECT_EQ(Wildkin::state(mob(again)).trust.at("sam"), 7);
}

TEST(WildkinPets, PetListsFollowActivationAndDeactivationWhileTheOwnerIsOnline) {
  for (const char* kind : {"wildkin:cat", "wildkin:wolf"}) {
    SCOPED_TRACE(kind);
    Scene sc;
    Wildkin& wk = wildkin_of(sc.s);
    auto sam = sc.s.join("sam");
    ObjectRef pet = spawn(sc.s, {0, 0.5, 0}, kind, pet_record("sam"));
    // This one has no owner and serves as a counter-check: it must not turn up in sam's list.
    ObjectRef wild = spawn(sc.s, {2, 0.5, 0}, kind);
    EXPECT_EQ(wk.pets.at("sam"), std::vector<ObjectRef>{pet});

    // Unloaded: off the list; back: on it once.
    const std::string data = mob(pet).get_staticdata();
    pet.remove();
    sc.s.step(0.1);
    // at() throws for a missing key, so this also proves that an online owner keeps a list, though
    // an empty one.
    EXPECT_TRUE(wk.pets.at("sam").empty());
    pet = spawn(sc.s, {0, 0.5, 0}, kind, data);
    EXPECT_EQ(wk.pets.at("sam"), std::vector<ObjectRef>{pet});

    // The owner leaves: the list goes and the pet's unloading leaves the lists alone.
    sam.leave();
    // Here count() is needed, because the key itself must be gone. An empty list means an owner
    // who is online without pets, no key means an owner who is away.
    EXPECT_FALSE(wk.pets.count("sam"));
    const std::string data2 = mob(pet).get_staticdata();
    pet.remove();
    sc.s.step(0.1);
    EXPECT_FALSE(wk.pets.count("sam"));
    // Activated while the owner is away: not listed, also not once the owner is back.
    pet = spawn(sc.s, {0, 0.5, 0}, kind, data2);
    EXPECT_FALSE(wk.pets.count("sam"));
    sam = sc.s.join("sam");
    // Joining creates an empty list and does not search for pets that are already active.
    EXPECT_TRUE(wk.pets.at("sam").empty());
    (void)wild;
  }
}

// ---- Wolf grudges ----

TEST(WildkinWolf, StrangersPunchesMakeGrudgesThatBlockTamingButNotHealing) {
  Scene sc;
  auto sam = sc.s.join("sam");
  auto bob = sc.s.join("bob");
  empty_hand(sam);
  empty_hand(bob);
  ObjectRef wolf = spawn(sc.s, {0, 0.5, 0}, "wildkin:wolf", pet_record("sam"));
  Mob& m = mob(wolf);

  // The owner's punch hurts but leaves no grudge and no target.
  sam.set_pos(wolf.get_pos() + Vec3{1, 0.5, 0}).punch(wolf);
  EXPECT_LT(m.hp, 25);
  EXPECT_TRUE(enemies_of(m).empty());
  // `_target` belongs to the live state and the grudges to the memory, so both are checked after
  // each punch.
  EXPECT_FALSE(Wildkin::state(m)._target.valid());

  bob.set_pos(wolf.get_pos() + Vec3{1, 0.5, 0}).punch(wolf);
  EXPECT_EQ(enemies_of(m), std::vector<std::string>{"bob"});
  EXPECT_EQ(Wildkin::state(m)._target, bob.ref());
  // While wandering the wolf goes for the one who hurt it.
  const UtilityScore attack = score(m, "wildkin:attack_target");
  // The record holds no order, and a wolf without one chooses as if it were wandering.
  EXPECT_DOUBLE_EQ(attack.score, 0.4);
  EXPECT_EQ(arg_object(attack), bob.ref());

  // Bob's food heals but five feedings never tame.
  m.hp = 5;
  bob.give("wildkin:beef_raw 5");
  // Health was set to 5 of 25, so there is room for the food to show its effect.
  for (int i = 0; i < 5; ++i) click(bob, wolf);
  EXPECT_GT(m.hp, 5);
  EXPECT_EQ(Wildkin::state(m).owner, "sam");
  // The five pieces are gone, which proves that the clicks were real feedings and that the wolf
  // did not refuse them.
  EXPECT_EQ(bob.wielded().count(), 0);
}

TEST(WildkinWolf, GrudgeListKeepsFifteenAndTheFirstPuncherMayTameItAgain) {
  Scene sc;
  ObjectRef wolf = spawn(sc.s, {0, 0.5, 0}, "wildkin:wolf");
  Mob& m = mob(wolf);
  std::vector<std::string> names;
  for (int i = 1; i <= 16; ++i) {
    names.push_back("p" + std::to_string(i));
    // p is only a handle. When it goes out of scope the player stays on the server, which is why
    // p5 and p1 can be fetched by name further down.
    auto p = sc.s.join(names.back());
    empty_hand(p);
    p.set_pos(wolf.get_pos() + Vec3{1, 0.5, 0}).punch(wolf);
    m.hp = 25;  // keep it alive
    p.set_pos({0, 1, -20});
  }
  // Sixteen names for fifteen places: p1, the oldest, has been pushed out and p2 to p16 are left.
  std::vector<std::string> last15(names.begin() + 1, names.end());
  EXPECT_EQ(enemies_of(m), last15);

  // A listed name punching again: the oldest goes and the name is appended once more.
  auto p5 = sc.s.player("p5");
  p5.set_pos(wolf.get_pos() + Vec3{1, 0.5, 0}).punch(wolf);
  // The list does not look for repeats. p2 drops out and p5 is added at the end, giving p3 to p16
  // and p5, again fifteen entries with p5 in it twice.
  std::vector<std::string> expect(names.begin() + 2, names.end());
  expect.push_back("p5");
  EXPECT_EQ(enemies_of(m), expect);

  // The first puncher is forgiven: five feedings tame the wolf.
  auto p1 = sc.s.player("p1");
  // p1 can tame the wolf because the full list no longer holds that name, not because of any time
  // that has passed.
  p1.give("wildkin:mutton_raw 5");
  for (int i = 0; i < 5; ++i) click(p1, wolf);
  EXPECT_EQ(Wildkin::state(m).owner, "p1");

  // Carried off in its stored record (as a net does) is no unloading: nothing is forgiven.
  const std::string data = m.get_staticdata();
  // remove() differs from the unloading of a block: only the latter makes the wolf forgive, as the
  // next test shows.
  wolf.remove();
  ObjectRef again = spawn(sc.s, {0, 0.5, 0}, "wildkin:wolf", data);
  EXPECT_EQ(enemies_of(mob(again)), expect);
}

TEST(WildkinWolf, ForgivenessReachesStorageWhenTheBlockUnloads) {
  // The wolf forgives while it is being unloaded: the forgiving must come out in the wolf
  // that is loaded again.
  Scene sc;
  ObjectRef wolf = spawn(sc.s, {0, 0.5, 0}, "wildkin:wolf");
  for (const char* name : {"a", "b", "c"}) {
    auto p = sc.s.join(name);
    empty_hand(p);
    p.set_pos(wolf.get_pos() + Vec3{1, 0.5, 0}).punch(wolf);
    // The punchers leave so that the watcher is the only player left near the wolf and can let its
    // block unload by going away.
    p.leave();
  }
  // Makes up for the three punches, so the wolf is healthy when it is stored.
  mob(wolf).hp = 25;
  ASSERT_EQ(enemies_of(mob(wolf)), (std::vector<std::string>{"a", "b", "c"}));

  sc.watch.set_pos({400, 1, 400});
  sc.s.step(3);
  // If the wolf were still active, the search below would find the old object and the test would
  // prove nothing.
  ASSERT_FALSE(wolf.valid());
  sc.watch.set_pos({0, 1, -30});
  std::vector<ObjectRef> wolves;
  // Loading may take a while, so the test looks up to twenty times, 10 s in total, and stops as
  // soon as a wolf is found. The old reference stays invalid, so the search goes by name, with a
  // wide radius in case the wolf has walked.
  for (int i = 0; i < 20 && wolves.empty(); ++i) {
    sc.s.step(0.5);
    for (const ObjectRef& o : sc.s->objects().get_objects_inside_radius({0, 0.5, 0}, 30))
      if (o.get_entity_name() == "wildkin:wolf") wolves.push_back(o);
  }
  // There must be exactly one wolf: none would mean it was lost, two that it was stored twice.
  ASSERT_EQ(wolves.size(), 1u);
  // One unloading forgives one grudge, the oldest: "a" goes, "b" and "c" stay.
  EXPECT_EQ(enemies_of(mob(wolves.front())), (std::vector<std::string>{"b", "c"}));
}

// ---- Choices of the stacks ----

TEST(WildkinPets, FollowChoice) {
  struct Case {
    const char* name;
    const char* kind;
    std::string order;
    int owner_trust;
    bool owner_food;    // the owner holds food
    bool lasso_by_bob;  // bob holds the pet on a lasso
    double score;
    const char* player;  // who is followed
    // True when the pet follows because of an order or a lasso, false when food lures it. This and
    // the player are compared only in rows with a score above 0.
    bool forced;
  };
  // The rows fix the precedence: an order that is obeyed leads to the owner even if bob holds the
  // lasso, and then comes the lasso. The cat obeys from trust 5, so at 4 its order is ignored and
  // the lasso decides.
  const Case cases[] = {
      {"wolf ordered to follow, empty hand", "wildkin:wolf", "follow", 0, false, false, 0.6, "sam", true},
      {"wolf wandering, empty hand", "wildkin:wolf", "wander", 0, false, false, 0, "", false},
      {"wolf wandering, food", "wildkin:wolf", "wander", 0, true, false, 0.6, "sam", false},
      {"wolf on a lasso", "wildkin:wolf", "wander", 0, false, true, 0.6, "bob", true},
      {"wolf ordered and lassoed: the owner", "wildkin:wolf", "follow", 0, false, true, 0.6, "sam", true},
      {"cat ordered, trust 5", "wildkin:cat", "follow", 5, false, false, 0.6, "sam", true},
      {"cat ordered, trust 4", "wildkin:cat", "follow", 4, false, false, 0, "", false},
      {"cat ordered, trust 4, lassoed", "wildkin:cat", "follow", 4, false, true, 0.6, "bob", true},
      {"cat on a lasso", "wildkin:cat", "wander", 9, false, true, 0.6, "bob", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene sc;
    auto sam = sc.s.join("sam");
    auto bob = sc.s.join("bob");
    sam.set_pos({2, 1, 0});
    bob.set_pos({0, 1, 6});
    empty_hand(bob);
    // Raw poultry is on the follow list of both kinds, so one item serves any row.
    if (c.owner_food) sam.give("wildkin:poultry_raw"); else empty_hand(sam);
    ObjectRef pet = spawn(sc.s, {0, 0.5, 0}, c.kind, pet_record("sam", {{"sam", c.owner_trust}}, c.order));
    Mob& m = mob(pet);
    // No step runs before the score is asked, so the mob's list of nearby objects has to be filled
    // by hand.
    m.store_nearby_objects();
    // The lasso is set straight in the live state, by the holder's name, so no item has to be
    // used.
    if (c.lasso_by_bob) Wildkin::state(m)._lassod_to = std::string("bob");
    const UtilityScore s = score(m, "wildkin:follow_player");
    EXPECT_DOUBLE_EQ(s.score, c.score);
    if (c.score > 0) {
      EXPECT_EQ(arg_object(s), sc.s->get_player_by_name(c.player));
      EXPECT_EQ(arg_flag(s, 1), c.forced);
    }
  }
}

TEST(WildkinWolf, AttackChoiceByOrderTargetAndSharedOwner) {
  struct Case {
    const char* name;
    std::string order;
    std::string sheep_owner;  // "" = a wild sheep
    bool hurt_by_sheep;       // the sheep is its `_target`
    double score;
  };
  // Sitting and following both rule out an attack, even on the animal that hurt the wolf. A shared
  // owner does so too, and it outweighs `_target` in the last row.
  const Case cases[] = {
      {"wandering, wild sheep", "", "", false, 0.4},
      {"sitting", "sit", "", false, 0},
      {"following", "follow", "", true, 0},
      {"the owner's own sheep", "wander", "sam", false, 0},
      {"another player's sheep", "wander", "bob", false, 0.4},
      {"the owner's sheep that hurt it", "wander", "sam", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene sc;
    ObjectRef sheep = spawn(sc.s, {3, 0.5, 0}, "wildkin:sheep", pet_record(c.sheep_owner));
    ObjectRef wolf = spawn(sc.s, {0, 0.5, 0}, "wildkin:wolf", pet_record("sam", {}, c.order));
    Mob& m = mob(wolf);
    // Takes the place of a blow from the sheep, which would be hard to bring about in a test.
    if (c.hurt_by_sheep) Wildkin::state(m)._target = sheep;
    const UtilityScore s = score(m, "wildkin:attack_target");
    EXPECT_DOUBLE_EQ(s.score, c.score);
    if (c.score > 0) {
      EXPECT_EQ(arg_object(s), sheep);
    }
  }
}

TEST(WildkinCat, StayPlayBotherAndHuntChoices) {
  Scene sc;
  auto sam = sc.s.join("sam");
  sam.set_pos({2, 1, 0});
  empty_hand(sam);
  ObjectRef cat = spawn(sc.s, {0, 0.5, 0}, "wildkin:cat", pet_record("sam", {{"sam", 5}}, "sit"));
  Mob& m = mob(cat);
  // A reference to the live state, so each change below counts at the next call of score().
  wildkin::AnimalState& st = Wildkin::state(m);

  EXPECT_DOUBLE_EQ(score(m, "wildkin:stay").score, 0.5);
  st.trust["sam"] = 4;
  // Staying has the same limit as following: at trust 4 the stored "sit" is not obeyed.
  EXPECT_DOUBLE_EQ(score(m, "wildkin:stay").score, 0);

  // Play: only with the toy in the owner's hand and no trust cooldown running.
  EXPECT_DOUBLE_EQ(score(m, "wildkin:play_with_player").score, 0);
  // Trust is still 4 here, so playing does not need the 5 that orders need.
  sam.give("wildkin:cat_toy");
  const UtilityScore play = score(m, "wildkin:play_with_player");
  EXPECT_DOUBLE_EQ(play.score, 0.6);
  EXPECT_EQ(arg_object(play), sam.ref());
  // No step runs in this test, so the wait stays at 10 to the end. The draws below still score, so
  // it does not hold back bothering.
  st.trust_cooldown = 10;
  EXPECT_DOUBLE_EQ(score(m, "wildkin:play_with_player").score, 0);

  // Bothering: one draw in 24, and only an online owner trusted above 3 within 24 nodes.
  auto bother_hits = [&] {
    int hits = 0;
    // With one chance in 24, 480 draws bring about 20 hits. The limits of 5 and 50 are wide enough
    // for chance, while a score that is blocked gives exactly 0.
    for (int i = 0; i < 480; ++i) hits += score(m, "wildkin:bother_player").score > 0;
    return hits;
  };
  const int near_hits = bother_hits();
  EXPECT_GT(near_hits, 5);
  EXPECT_LT(near_hits, 50);
  st.trust["sam"] = 3;
  EXPECT_EQ(bother_hits(), 0);
  st.trust["sam"] = 4;
  // Trust is back at 4, so only the distance can now stop the cat: 30 nodes against a range of 24.
  sam.set_pos({30, 1, 0});
  EXPECT_EQ(bother_hits(), 0);

  // A rat on safe ground is hunted; nothing else is.
  EXPECT_DOUBLE_EQ(score(m, "wildkin:attack_target").score, 0);
  ObjectRef rat = spawn(sc.s, {3, 0.5, 0}, "wildkin:rat");
  // The rat came after the list of nearby objects was last looked at, so the list is renewed by
  // hand.
  m.store_nearby_objects();
  const UtilityScore hunt = score(m, "wildkin:attack_target");
  // Hunting at 0.7 beats playing at 0.6 and staying at 0.5.
  EXPECT_DOUBLE_EQ(hunt.score, 0.7);
  EXPECT_EQ(arg_object(hunt), rat);
}

// ---- Behaviour ----

TEST(WildkinCat, APunchedCatFleesAndIgnoresRatsAndTheToy) {
  Scene sc;
  auto sam = sc.s.join("sam");
  ObjectRef cat = spawn(sc.s, {0, 0.5, 0}, "wildkin:cat", pet_record("sam", {{"sam", 5}}));
  // The rat and the toy are the two temptations. Undisturbed, they would score 0.7 and 0.6 in the
  // cat's stack.
  spawn(sc.s, {3, 0.5, 2}, "wildkin:rat");
  sc.s.step(0.5);
  Mob& m = mob(cat);
  sam.give("wildkin:cat_toy");
  sam.set_pos(cat.get_pos() + Vec3{1, 0.5, 0}).punch(cat);
  // Checked without a step in between: the punch itself starts the flight.
  EXPECT_EQ(m.get_utility(), std::optional<std::string>("wildkin:flee_from_target"));
  for (int i = 0; i < 10; ++i) {
    sc.s.step(0.3);
    // Sam follows at two nodes with the toy in his hand, so for 3 s both the danger and the
    // temptation stay close.
    sam.set_pos(cat.get_pos() + Vec3{2, 0.5, 0});
    ASSERT_EQ(m.get_utility(), std::optional<std::string>("wildkin:flee_from_target")) << i;
  }
}

TEST(WildkinWolf, AStrangerWhoPunchesIsAttackedUnlessTheWolfSits) {
  for (const char* order : {"wander", "sit"}) {
    SCOPED_TRACE(order);
    Scene sc;
    auto bob = sc.s.join("bob");
    empty_hand(bob);
    ObjectRef wolf = spawn(sc.s, {0, 0.5, 0}, "wildkin:wolf", pet_record("sam", {}, order));
    Mob& m = mob(wolf);
    sc.s.step(1.1);
    // A punch from within reach; then bob stands back.
    bob.set_pos(wolf.get_pos() + Vec3{2, 0.5, 0}).punch(wolf);
    // Ten nodes are out of reach but well within the tracking range of 24, so the wolf can still
    // choose him as a target.
    bob.set_pos(wolf.get_pos() + Vec3{10, 0.5, 0});
    sc.s.step(1.1);
    // order is a plain char pointer, so it is made a string to compare the text and not the
    // address.
    if (std::string(order) == "wander")
      EXPECT_EQ(m.get_utility(), std::optional<std::string>("wildkin:attack_target"));
    else
      EXPECT_EQ(m.get_utility(), std::optional<std::string>("wildkin:stay"));
  }
}

TEST(WildkinPets, AnOrderedPetKeepsFollowingItsEmptyHandedOwner) {
  for (const char* kind : {"wildkin:cat", "wildkin:wolf"}) {
    SCOPED_TRACE(kind);
    Scene sc;
    auto sam = sc.s.join("sam");
    empty_hand(sam);
    sam.set_pos({7, 0.5, 0});
    // The cat needs trust 5 or more to obey, so 6 is enough. The wolf follows its order without
    // regard to trust.
    ObjectRef pet = spawn(sc.s, {0, 0.5, 0}, kind, pet_record("sam", {{"sam", 6}}, "follow"));
    sc.s.step(4);
    EXPECT_EQ(mob(pet).get_utility(), std::optional<std::string>("wildkin:follow_player"));
    // The owner stood 7 nodes away, so the pet must have walked and not merely chosen to follow.
    EXPECT_LT(pet.get_pos().distance(sam.ref().get_pos()), 4);
  }
}

TEST(WildkinPets, DeathStartsDyingOnceAndDropsNothing) {
  for (const char* kind : {"wildkin:cat", "wildkin:wolf"}) {
    SCOPED_TRACE(kind);
    Scene sc;
    ObjectRef pet = spawn(sc.s, {0, 0.5, 0}, kind);
    sc.s.step(0.3);
    // Health is set directly, so there is no attacker whose punch could start another utility
    // first.
    mob(pet).hp = 0;
    sc.s.step(0.1);
    EXPECT_EQ(mob(pet).get_utility(), std::optional<std::string>("wildkin:die"));
    sc.s.step(2);
    EXPECT_FALSE(pet.valid());
    // Objects that are not entities have an empty name and pass. A dropped item or a remaining pet
    // has a name and fails. The watcher stands far outside the radius.
    for (const ObjectRef& o : sc.s->objects().get_objects_inside_radius({0, 0.5, 0}, 4))
      EXPECT_EQ(o.get_entity_name(), "") << o.get_entity_name();
  }
}

}  // namespace
