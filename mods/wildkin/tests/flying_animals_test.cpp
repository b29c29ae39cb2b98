// The bat, the song bird and the owl: definitions, stack scores, roost tests, home searches,
// the bat's guano, the bird's songs, landings and nests, the owl's meals, unloading on the way
// home, right-click, punch and death handling, and the nest clean-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// The score the kind's own stack gives `utility` right now.
movari::UtilityScore score(Mob& m, const std::string& utility) {
  // The entry's own get_score is called, with whatever it does on the way. The owl's fly_to_food
  // entry lowers its eating cool-down on each call, so the number and order of score() calls
  // matter in a test.
  for (const movari::UtilityStackEntry& e : m.def().utility_stack)
    if (e.utility == utility) return e.get_score(m);
  // A missing entry is recorded as a failure but does not stop the test. The default score
  // returned here only lets the caller go on.
  ADD_FAILURE() << "no stack entry " << utility;
  return {};
}

// Static data whose memory holds the given home (and `_tp2home` when asked).
std::string with_home(Vec3 home, bool tp2home = false) {
  // Builds the same shape that activation reads back: a table whose perm_data holds the mob's
  // remembered values. Passing it to spawn() as static data makes the mob wake up with a home it
  // did not search for.
  engine::Value memory = engine::Value::table();
  memory.set("home_position", engine::Value::record({{"x", home.x}, {"y", home.y}, {"z", home.z}}));
  if (tp2home) memory.set("_tp2home", true);
  engine::Value rec = engine::Value::table();
  rec.set("perm_data", memory);
  return engine::serialize_record(rec);
}

std::optional<Vec3> stored_home(Mob& m) {
  // Two empty optionals compare equal, so the agreement check also holds for a mob without a home.
  const std::optional<Vec3> home = Wildkin::recall_home(m);
  EXPECT_EQ(home, Wildkin::state(m).home_position);  // memory and field agree
  return home;
}

// Runs the kind's own step once so that the active time crosses `mark` seconds.
void step_at(Mob& m, double mark) {
  // With mark 10 the time is set to 9.95 and the step of 0.1 carries it to 10.05. Only the kind's
  // step callback runs, not the server, so movement and behaviours do not disturb the result.
  m.active_time = mark - 0.05;
  m.dtime = 0.1;
  m.def().step_func(m, 0.1, nullptr);
}

// Runs the kind's own step once, away from any whole second.
void plain_step(Mob& m) {
  // From 0.2 to 0.3 no whole second is crossed, so work timed by whole seconds stays out of this
  // step. That makes it usable for reading state without causing a new draw.
  m.active_time = 0.2;
  m.dtime = 0.1;
  m.def().step_func(m, 0.1, nullptr);
}

// A whole second that every song or croak interval (5 to 15 s) divides.
constexpr double EVERY_INTERVAL = 360360;

// The reference points into the server's registry, so it must not outlive the server. An
// unregistered name throws in at() instead of giving an empty definition.
const movari::MobDef& def_named(TestServer& s, const std::string& name) {
  return *s->package<movari::Movari>().registered_mobs.at(name);
}

// ---- Definitions ----

TEST(FlyingAnimals, Definitions) {
  // Holds what differs between the three kinds. Values they share, such as the hitbox and step
  // height, are written straight into the checks below.
  struct Case {
    const char* name;
    double hp, fleshy, damage, speed, range, despawn, turn_rate, scale;
    const char* mesh;
    size_t textures;
    bool footsteps;
    int max_boids;
    const char* col1;
    const char* col2;
  };
  const Case cases[] = {
      {"wildkin:bat", 5, 100, 0, 6, 8, 500, 5, 10, "wildkin_bat.b3d", 3, false, 7, "392517", "321b0b"},
      {"wildkin:bird", 5, 200, 0, 4, 16, 750, 6, 7, "wildkin_bird.b3d", 3, true, 12, "ae2f2f", "f3ac1c"},
      {"wildkin:owl", 10, 100, 2, 5, 32, 1000, 4, 10, "wildkin_owl.b3d", 1, true, 7, "412918", "735b46"},
  };
  TestServer s(options());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const movari::MobDef& d = def_named(s, c.name);
    EXPECT_EQ(d.max_health, c.hp);
    EXPECT_EQ(d.armor_groups.at("fleshy"), c.fleshy);
    EXPECT_EQ(d.damage, c.damage);
    EXPECT_EQ(d.speed, c.speed);
    EXPECT_EQ(d.tracking_range, c.range);
    EXPECT_EQ(d.despawn_after, c.despawn);
    EXPECT_EQ(d.turn_rate, c.turn_rate);
    EXPECT_EQ(d.max_fall, 0);
    EXPECT_DOUBLE_EQ(d.properties.stepheight, 1.1);
    EXPECT_EQ(d.hitbox.width, 0.15);
    EXPECT_EQ(d.hitbox.height, 0.3);
    EXPECT_EQ(d.properties.visual_size.x, c.scale);
    EXPECT_EQ(d.properties.visual_size.y, c.scale);
    EXPECT_EQ(d.properties.mesh, c.mesh);
    EXPECT_EQ(d.textures.size(), c.textures);
    EXPECT_EQ(d.properties.makes_footstep_sound, c.footsteps);
    EXPECT_EQ(d.max_boids, c.max_boids);
    EXPECT_TRUE(d.drops.empty());
    // The pointer is null when the kind carries no animal fields, so the ASSERT must come before
    // the flags are read through it.
    const wildkin::AnimalDef* a = d.ext.get<wildkin::AnimalDef>();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->catch_with_net);
    EXPECT_FALSE(a->catch_with_lasso);
    EXPECT_FALSE(a->flee_puncher);
    EXPECT_FALSE(a->head_data);
    const std::string name = c.name;
    // The prefix "wildkin:" is 8 characters long, so substr(8) turns "wildkin:bat" into "bat" and
    // the item looked up is "wildkin:spawn_bat".
    const engine::ItemDef* egg = s.content().find_item("wildkin:spawn_" + name.substr(8));
    ASSERT_TRUE(egg);
    // The colours are searched for anywhere in the image string, which leaves the rest of the
    // texture expression free to change.
    EXPECT_NE(egg->inventory_image.find(c.col1), std::string::npos);
    EXPECT_NE(egg->inventory_image.find(c.col2), std::string::npos);
  }
  // Animations played once, and the songs.
  EXPECT_FALSE(def_named(s, "wildkin:bat").animations.at("cling").front().loop);
  EXPECT_FALSE(def_named(s, "wildkin:owl").animations.at("fly_punch").front().loop);
  EXPECT_FALSE(def_named(s, "wildkin:owl").animations.at("eat").front().loop);
  EXPECT_TRUE(def_named(s, "wildkin:owl").animations.at("glide").front().loop);
  for (const char* song : {"cardinal", "eastern_blue", "goldfinch"}) {
    const movari::MobSound& snd = def_named(s, "wildkin:bird").sounds.at(song);
    EXPECT_EQ(snd.name, std::string("wildkin_") + song);
    EXPECT_EQ(snd.distance, 63);
    EXPECT_EQ(snd.gain, 0.5);
  }
  EXPECT_EQ(def_named(s, "wildkin:owl").follow, std::vector<std::string>{"wildkin:rat_raw"});
}

TEST(FlyingAnimals, BirdFollowsEverySeedOnceAllPackagesLoaded) {
  TestServer s(options());
  const std::vector<std::string>& follow = def_named(s, "wildkin:bird").follow;
  for (const char* seed : {"farming:seed_wheat", "farming:seed_cotton", "default:large_cactus_seedling"})
    EXPECT_NE(std::find(follow.begin(), follow.end(), seed), follow.end()) << seed;
  // Either pattern is enough: "farming:seed_wheat" matches ":seed_", while
  // "default:large_cactus_seedling" matches only "_seed". A name with neither would mean that
  // something other than a seed got into the list.
  for (const std::string& name : follow)
    EXPECT_TRUE(name.find(":seed_") != std::string::npos || name.find("_seed") != std::string::npos) << name;
  // A bird spawned now follows them too: a player holding a seedling feeds it.
  watcher(s);
  ObjectRef bird = spawn(s, {0, 1, 0}, "wildkin:bird");
  Mob& m = mob(bird);
  // The bird has 5 health at most, so it is lowered first to leave room for healing. One feeding
  // then shows as 1 to 2, and as one seedling fewer in the hand.
  m.hp = 1;
  auto sam = s.join("sam");
  sam.set_pos({0, 1, 1.5}).give("default:large_cactus_seedling 3");
  sam.rightclick(bird);
  EXPECT_EQ(m.hp, 2);
  EXPECT_EQ(sam.wielded().count(), 2);
}

// ---- The bat ----

struct BatWorld {
  // Members are initialised in the order they are declared, and the watcher and the package
  // reference are both made from the server, so the server must stay first.
  TestServer s{options()};
  engine::testing::TestPlayer w = watcher(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  BatWorld() {
    // Dirt below, a stone ceiling at y = 6.
    fill(s, {-6, 0, -6}, {6, 0, 6}, "default:dirt");
    // The ceiling reaches only to x and z of 3 while the floor reaches to 6. Places such as (5, 5,
    // 0) therefore have open air above them, which the roost test needs.
    fill(s, {-3, 6, -3}, {3, 6, 3}, "default:stone");
  }
};

TEST(FlyingAnimals, BatChoosesTheAirBelowTheNearestStoneAndKeepsAWalkableHome) {
  BatWorld b;
  // The nearest stone is right above: the air under it is the roost.
  Mob& m = mob(spawn(b.s, {0, 3, 0}, "wildkin:bat"));
  EXPECT_EQ(stored_home(m), (Vec3{0, 5, 0}));

  struct Case {
    const char* label;
    Vec3 stored;
    bool walkable;
    Vec3 expected;
  };
  // The bat spawns at (2, 3, 2), below the stone at (2, 6, 2), so a new search gives (2, 5, 2). A
  // kept home gives (2, 2, 2), and the two outcomes cannot be mistaken for each other.
  const Case cases[] = {
      {"stored home in the air: searched again", {2, 2, 2}, false, {2, 5, 2}},
      {"stored home now walkable: kept", {2, 2, 2}, true, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Pos at = engine::to_node_pos(c.stored);
    // The node has to be in place before the spawn, because the stored home is judged during
    // activation.
    b.s.set_node(at, engine::Node(c.walkable ? "default:dirt" : "air"));
    Mob& again = mob(spawn(b.s, {2, 3, 2}, "wildkin:bat", with_home(c.stored)));
    EXPECT_EQ(stored_home(again), c.expected);
    // Put back to air so that the block does not carry over into the next case.
    b.s.set_node(at, engine::Node("air"));
  }

  // Nothing within 16 nodes: no home, and no roosting.
  Mob& lost = mob(spawn(b.s, {0, 40, 0}, "wildkin:bat"));
  // At y = 40 the bat is 34 nodes above the ceiling, well beyond the search.
  EXPECT_FALSE(stored_home(lost));
  // A bat with a home near it scores its roost by day, so daylight is set to leave the missing
  // home as the only reason for the 0.
  b.wk.is_day = true;
  EXPECT_EQ(score(lost, "wildkin:fly_to_roost").score, 0);
}

TEST(FlyingAnimals, BatRoostTest) {
  BatWorld b;
  Mob& m = mob(spawn(b.s, {0, 5, 0}, "wildkin:bat"));
  // The roost test takes both positions as arguments, so the cases need not move the mob. The
  // ASSERT makes sure the kind supplied a function before it is called.
  const wildkin::HomeTest& is_home = Wildkin::def_of(m).is_home;
  ASSERT_TRUE(is_home);
  struct Case {
    Vec3 pos, home;
    bool roosting;
  };
  // The ceiling ends at x = 3. A bat at x = 0 has stone above it and counts as roosting up to, but
  // not including, 4 nodes from home. At x = 5 it has none, so 2.5 is too far and 0.9 is near
  // enough.
  const Case cases[] = {
      {{0, 5, 0}, {3, 5, 0}, true},     // 3 away, the ceiling directly above
      {{0, 5, 0}, {3.9, 5, 0}, true},
      {{0, 5, 0}, {4, 5, 0}, false},    // 4 is too far even under a ceiling
      {{5, 5, 0}, {2.5, 5, 0}, false},  // 2.5 away with nothing above
      {{5, 5, 0}, {5.9, 5, 0}, true},   // within 1 in any case
  };
  for (const Case& c : cases) EXPECT_EQ(is_home(c.pos, c.home), c.roosting) << c.pos.x << " " << c.home.x;
}

TEST(FlyingAnimals, BatLeavesItsRoostForPlayersWhoDoNotSneak) {
  BatWorld b;
  // The watcher is the only player, so the first one the bat sees.
  engine::testing::TestPlayer& sam = b.w;
  // Two nodes away gives (8 − 2) ÷ 8 = 0.75, which beats the roost's 0.6 and makes the bat leave.
  // Sneaking drops the wander score to 0.1, so the roost wins again.
  sam.set_pos({2, 5, 0});
  Mob& m = mob(spawn(b.s, {0, 5, 0}, "wildkin:bat"));
  ASSERT_EQ(stored_home(m), (Vec3{0, 5, 0}));
  b.wk.is_day = true;
  EXPECT_DOUBLE_EQ(score(m, "wildkin:aerial_wander").score, 0.75);
  EXPECT_DOUBLE_EQ(score(m, "wildkin:fly_to_roost").score, 0.6);
  sam.sneak();
  EXPECT_DOUBLE_EQ(score(m, "wildkin:aerial_wander").score, 0.1);
  sam.sneak(false).set_pos({5, 5, 0});  // 5 away: (8 − 5) ÷ 8, below the roost's 0.6
  EXPECT_DOUBLE_EQ(score(m, "wildkin:aerial_wander").score, 3.0 / 8);
  // Only the flag changes here: the bat and its home are as they were when the roost scored 0.6,
  // so the 0 is due to night alone.
  b.wk.is_day = false;
  EXPECT_EQ(score(m, "wildkin:fly_to_roost").score, 0);
  b.wk.is_day = true;
  // Moving the object does not search for a home again, so the home stays at (0, 5, 0) and the
  // distance becomes 8.5.
  m.object().set_pos({0, 5, 8.5});  // 8.5 from home
  EXPECT_EQ(score(m, "wildkin:fly_to_roost").score, 0);
  EXPECT_EQ(score(m, "wildkin:swim_to_land").score, 0);
}

TEST(FlyingAnimals, BatSpeedIsFourFromItsFirstStep) {
  BatWorld b;
  Mob& m = mob(spawn(b.s, {0, 5, 0}, "wildkin:bat"));
  // Right after activation the mob still has the 6 of its definition. The step callback lowers it
  // to 4, so code that reads the speed before the first step sees the higher value.
  EXPECT_EQ(m.speed, 6);
  tick(b.s);
  EXPECT_EQ(m.speed, 4);
}

TEST(FlyingAnimals, ClingingColonyDropsGuanoOnTheGroundBelow) {
  struct Case {
    const char* label;
    const char* anim;
    bool protect;
    bool expect_some;
  };
  const Case cases[] = {
      {"clinging", "cling", false, true},
      {"flying", "fly", false, false},
      {"clinging over protected ground", "cling", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BatWorld b;
    // Every position counts as protected for everyone, so the bat gets no chance to place guano in
    // this case.
    if (c.protect) b.s->core().is_protected = [](Pos, const std::string&) { return true; };
    Mob& m = mob(spawn(b.s, {0, 5, 0}, "wildkin:bat"));
    spawn(b.s, {2, 5, 0}, "wildkin:bat");
    // No server step runs here, so the list of nearby objects must be refreshed by hand. Without
    // the second bat in it the centre would be the first bat's own position, and the guano would
    // land at (0, 1, 0).
    m.store_nearby_objects();
    m.animate(c.anim);
    int placed = 0;
    for (int i = 0; i < 200; ++i) {
      // The marks run 10, 20, up to 2000, which gives 200 separate ten-second marks.
      step_at(m, 10 * (i + 1));
      // The colony's centre is (1, 5, 0): the ground below it is (1, 1, 0).
      if (b.s.node({1, 1, 0}).name == "wildkin:guano") {
        ++placed;
        // Clearing the node lets the next drop be placed and keeps one drop from being counted
        // twice.
        b.s.set_node({1, 1, 0}, engine::Node("air"));
      }
      EXPECT_NE(b.s.node({0, 1, 0}).name, "wildkin:guano");
    }
    // 200 marks at one in 10 give about 20 drops. The accepted range of 6 to 44 is wide enough to
    // take the spread of the draws, yet it would catch a drop at every mark or at none.
    if (c.expect_some) {
      // One draw in 10 at each ten-second mark.
      EXPECT_GT(placed, 5);
      EXPECT_LT(placed, 45);
    } else {
      EXPECT_EQ(placed, 0);
    }
    // Between marks nothing falls.
    for (int i = 0; i < 50; ++i) plain_step(m);
    // The loop above cleared the last drop, so guano found here could only come from the steps
    // between marks.
    EXPECT_NE(b.s.node({1, 1, 0}).name, "wildkin:guano");
  }
}

// ---- The song bird ----

struct BirdWorld {
  TestServer s{options()};
  engine::testing::TestPlayer w = watcher(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  BirdWorld() {
    // Midday, set before a bird spawns, because a nest is taken as home only when it is in the
    // light.
    s->set_time_of_day(0.5);
    fill(s, {-8, 0, -8}, {8, 0, 8}, "default:dirt");
  }
  void nest(Pos p) { s.set_node(p, engine::Node("wildkin:nest_song_bird")); }
};

TEST(FlyingAnimals, BirdTakesANestNearbyInDaylightAsItsHome) {
  BirdWorld b;
  // The nest is 3 nodes aside and 1 down from the bird, about 3.2 away. The next bird is 5 nodes
  // aside and gets no home from the same nest.
  b.nest({3, 1, 0});
  Mob& m = mob(spawn(b.s, {0, 2, 0}, "wildkin:bird"));
  EXPECT_EQ(stored_home(m), (Vec3{3, 1, 0}));

  // Too far (5 nodes), or shut in the dark: no home.
  Mob& far = mob(spawn(b.s, {-2, 2, 0}, "wildkin:bird"));
  EXPECT_FALSE(stored_home(far));
  // A separate world keeps the lit nest above out of this search.
  BirdWorld dark;
  // A solid block is filled first and then hollowed out, which leaves walls and a roof one node
  // thick. The nest inside is only 1.5 below the bird, so darkness and not distance is what rules
  // it out.
  fill(dark.s, {-7, 1, -2}, {-3, 4, 2}, "default:stone");
  fill(dark.s, {-6, 1, -1}, {-4, 3, 1}, "air");
  dark.nest({-5, 1, 0});
  Mob& shut = mob(spawn(dark.s, {-5, 2.5, 0}, "wildkin:bird"));
  EXPECT_FALSE(stored_home(shut));
}

TEST(FlyingAnimals, BirdSingsItsOwnSongByDayAndFlipsItsLandingAtSongMarks) {
  BirdWorld b;
  auto sam = b.s.join("sam");
  sam.set_pos({0, 1, 3});
  Mob& m = mob(spawn(b.s, {0, 2, 0}, "wildkin:bird"));
  m.texture_no = 2;
  // Reading the events also uses them up, so each call reports only the songs since the last one.
  // The prefix test with rfind at position 0 leaves out sounds from elsewhere, such as footsteps.
  auto songs = [&] {
    std::vector<std::string> out;
    for (const auto& e : sam.events("sound"))
      if (e.get("name").rfind("wildkin_", 0) == 0) out.push_back(e.get("name"));
    return out;
  };
  // The flag is not read directly: a landed bird on the ground moves at speed 1. The step used
  // here crosses no whole second, so looking at the flag cannot flip it.
  auto landed_now = [&] {
    // The landed flag shows in the speed on the ground and in what the stack wants.
    m.touching_ground = true;
    plain_step(m);
    return m.speed == 1;
  };
  // Throws away what was sent while joining and spawning, so that the first check sees only the
  // song.
  sam.events();
  b.wk.is_day = true;
  // The mark is a multiple of every whole interval from 5 to 15, so the bird is due to sing
  // whichever one it uses.
  step_at(m, EVERY_INTERVAL);
  EXPECT_EQ(songs(), std::vector<std::string>{"wildkin_eastern_blue"});
  step_at(m, EVERY_INTERVAL + 0.5);  // no whole second passed
  EXPECT_TRUE(songs().empty());

  // By night the song is left out but the landing draw still happens, so the flips can be counted
  // without sound.
  b.wk.is_day = false;
  int flips = 0;
  bool landed = landed_now();
  for (int i = 0; i < 80; ++i) {
    // The same mark is crossed again on each pass, because step_at sets the time back first. 80
    // draws at one in 4 give about 20 flips, well inside the limits of 9 to 39.
    step_at(m, EVERY_INTERVAL);
    const bool now = landed_now();
    if (now != landed) ++flips;
    landed = now;
  }
  EXPECT_TRUE(songs().empty());
  EXPECT_GT(flips, 8);  // one draw in 4
  EXPECT_LT(flips, 40);
}

TEST(FlyingAnimals, BirdStackFollowsItsLandingFlag) {
  BirdWorld b;
  Mob& m = mob(spawn(b.s, {0, 6, 0}, "wildkin:bird"));
  // Not landed: flying about.
  EXPECT_DOUBLE_EQ(score(m, "wildkin:wander_group").score, 0.1);
  EXPECT_DOUBLE_EQ(score(m, "wildkin:aerial_wander").score, 0.2);
  EXPECT_EQ(score(m, "wildkin:fly_to_land").score, 0);
  // Flip the flag at a song mark (one draw in 4) until it is set.
  for (int i = 0; i < 100 && score(m, "wildkin:aerial_wander").score > 0; ++i) step_at(m, EVERY_INTERVAL);
  // The loop may also end by running out of tries. The chance of 100 draws in a row failing at one
  // in 4 is about 3 in 10 million million, so a stop here points to the flag and not to bad luck.
  ASSERT_EQ(score(m, "wildkin:aerial_wander").score, 0);
  m.touching_ground = false;
  EXPECT_DOUBLE_EQ(score(m, "wildkin:fly_to_land").score, 0.3);  // 6 up: more than 2 of floor
  m.object().set_pos({0, 2.5, 0});
  EXPECT_EQ(score(m, "wildkin:fly_to_land").score, 0);  // 1.5 of floor
  m.touching_ground = true;
  // Contact with the ground is set by hand while the bird hangs at y = 2.5. The step only reads
  // the field: a landed bird gets speed 1 with contact and 4 without.
  plain_step(m);
  EXPECT_EQ(m.speed, 1);
  m.touching_ground = false;
  plain_step(m);
  EXPECT_EQ(m.speed, 4);
  // Being in water overrides the landed flag: the wander score returns to 0.2 so that the bird
  // takes off instead of staying down.
  m.in_liquid = "default:water_source";
  EXPECT_DOUBLE_EQ(score(m, "wildkin:aerial_wander").score, 0.2);
}

TEST(FlyingAnimals, BirdRoostsAtNightUnlessAPlayerIsClose) {
  BirdWorld b;
  b.nest({3, 1, 0});
  engine::testing::TestPlayer& sam = b.w;
  sam.set_pos({0, 1, 6});
  Mob& m = mob(spawn(b.s, {0, 2, 0}, "wildkin:bird"));
  // The bird roosts by night, the reverse of the bat and the owl, so the daylight flag has the
  // opposite effect on this score.
  b.wk.is_day = false;
  EXPECT_DOUBLE_EQ(score(m, "wildkin:fly_to_roost").score, 0.6);
  b.wk.is_day = true;
  EXPECT_EQ(score(m, "wildkin:fly_to_roost").score, 0);
  b.wk.is_day = false;
  // The player is now about 2.7 from the bird, where the earlier place was about 6.1 away.
  // Everything else is as it was when the score was 0.6.
  sam.set_pos({0, 1, 2.5});
  EXPECT_EQ(score(m, "wildkin:fly_to_roost").score, 0);
}

TEST(FlyingAnimals, BirdFindsANewNestInItsHomesColumn) {
  BirdWorld b;
  b.wk.is_day = false;
  // The stored home is plain air with no nest in it. Activation still keeps it, which gives the
  // column search at the song marks something to start from.
  Mob& m = mob(spawn(b.s, {0, 2, 0}, "wildkin:bird", with_home({0, 9, 0})));
  ASSERT_EQ(stored_home(m), (Vec3{0, 9, 0}));
  step_at(m, EVERY_INTERVAL);
  EXPECT_EQ(stored_home(m), (Vec3{0, 9, 0}));  // no nest in the column: kept
  b.nest({1, 1, 0});                            // beside the column
  step_at(m, EVERY_INTERVAL);
  EXPECT_EQ(stored_home(m), (Vec3{0, 9, 0}));
  // This nest shares x and z with the home and lies 8 nodes below it, so the search has to go down
  // the column and not just look around the home.
  b.nest({0, 1, 0});
  step_at(m, EVERY_INTERVAL);
  EXPECT_EQ(stored_home(m), (Vec3{0, 1, 0}));
}

TEST(FlyingAnimals, BirdUnloadedOnTheWayHomeWakesUpAtItsNest) {
  struct Case {
    const char* label;
    const char* running;
    bool nest;
    bool tp2home;
  };
  const Case cases[] = {
      {"flying home to its nest", "wildkin:fly_to_roost", true, true},
      {"wandering", "wildkin:aerial_wander", true, false},
      {"nest gone", "wildkin:fly_to_roost", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BirdWorld b;
    b.nest({3, 1, 0});
    ObjectRef ref = spawn(b.s, {0, 2, 0}, "wildkin:bird");
    Mob& m = mob(ref);
    ASSERT_EQ(stored_home(m), (Vec3{3, 1, 0}));
    // Removed only after the bird has taken it as home, so the memory still points at a nest that
    // no longer exists.
    if (!c.nest) b.s.set_node({3, 1, 0}, engine::Node("air"));
    // The running behaviour is written in by hand. Deactivation looks at its name, so the bird
    // need not really be flying home.
    m._utility_data = movari::UtilityRecord{};
    m._utility_data->utility = c.running;
    m.on_deactivate(false);
    EXPECT_EQ(m.recall("_tp2home").truthy(), c.tp2home);
    // The next activation puts it at home.
    ObjectRef again = spawn(b.s, {-4, 3, 0}, "wildkin:bird", m.get_staticdata());
    // The second bird spawns about 7.3 from the nest, too far to find it by searching. Being at
    // (3, 1, 0) can therefore only come from the stored record, and otherwise it stays where it
    // was spawned.
    EXPECT_EQ(again.get_pos() == (Vec3{3, 1, 0}), c.tp2home);
    EXPECT_EQ(stored_home(mob(again)), (Vec3{3, 1, 0}));
  }
}

TEST(FlyingAnimals, NestsAreClearedByAPeriodicCheck) {
  BirdWorld b;
  const engine::AbmDef* cleanup = nullptr;
  // The check is found by its label, since the registry holds those of the other packages as well.
  // The pointer stays null if there is none, and the ASSERT stops the test before it is used.
  for (const auto& abm : b.s.content().abms())
    if (abm->label == "wildkin:nest_cleanup") cleanup = abm.get();
  ASSERT_TRUE(cleanup);
  EXPECT_EQ(cleanup->nodenames, std::vector<std::string>{"wildkin:nest_song_bird"});
  EXPECT_EQ(cleanup->interval, 900);
  // Compared with a freshly made definition, so the clean-up is expected to keep the engine's
  // default chance, whatever that is.
  EXPECT_EQ(cleanup->chance, engine::AbmDef{}.chance);
  b.nest({2, 1, 2});
  // The action is called directly, which avoids waiting out the 900 seconds. It removes the nest
  // it is given without needing a bird or anything else nearby.
  cleanup->action({2, 1, 2}, engine::Node("wildkin:nest_song_bird"), 0, 0);
  EXPECT_EQ(b.s.node({2, 1, 2}).name, "air");
}

// ---- The owl ----

struct OwlWorld {
  TestServer s{options()};
  engine::testing::TestPlayer w = watcher(s);
  wildkin::Wildkin& wk = wildkin_of(s);
  OwlWorld() {
    s->set_time_of_day(0.5);
    fill(s, {-8, 0, -8}, {8, 0, 8}, "default:dirt");
    // A roost is the free node on top of leaves, so these at y = 4 offer (6, 5, 0) and the next
    // ones (-3, 5, 0).
    s.set_node({6, 4, 0}, engine::Node("default:leaves"));
    s.set_node({-3, 4, 0}, engine::Node("default:leaves"));
    s.set_node({-3, 3, 0}, engine::Node("default:leaves"));  // covered: not a roost
    s.set_node({0, 7, 3}, engine::Node("default:leaves"));
    s.set_node({0, 8, 3}, engine::Node("default:stone"));    // covered
  }
};

TEST(FlyingAnimals, OwlRoostsOnTheNearestLeavesTop) {
  OwlWorld o;
  Mob& m = mob(spawn(o.s, {0, 4, 0}, "wildkin:owl"));
  // From (0, 4, 0) the leaves at x = -3 are 3 away and those at x = 6 are 6 away. The ones at (0,
  // 7, 3) are about 4.2 away but have stone on them, so they offer no roost.
  EXPECT_EQ(stored_home(m), (Vec3{-3, 5, 0}));

  struct Case {
    const char* label;
    Vec3 stored;
    const char* node;
    Vec3 expected;
  };
  // The kept home at (5, 2, 5) has no leaves under it: being free is enough for a stored home.
  // Once it is filled, the search starts from the owl at (5, 4, 1), and the leaves at x = 6 are
  // nearest.
  const Case cases[] = {
      {"free stored home: kept", {5, 2, 5}, "air", {5, 2, 5}},
      {"stored home now walkable: searched again", {5, 2, 5}, "default:dirt", {6, 5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    o.s.set_node(engine::to_node_pos(c.stored), engine::Node(c.node));
    Mob& again = mob(spawn(o.s, {5, 4, 1}, "wildkin:owl", with_home(c.stored)));
    EXPECT_EQ(stored_home(again), c.expected);
    o.s.set_node(engine::to_node_pos(c.stored), engine::Node("air"));
  }
}

TEST(FlyingAnimals, OwlRoostTest) {
  OwlWorld o;
  Mob& m = mob(spawn(o.s, {0, 4, 0}, "wildkin:owl"));
  const wildkin::HomeTest& is_home = Wildkin::def_of(m).is_home;
  ASSERT_TRUE(is_home);
  struct Case {
    Vec3 pos, home;
    bool roosting;
  };
  // For a home in free air the owl must be less than 0.5 off sideways and less than 0.8 off in
  // height, so 0.4 and 0.7 pass. When the home node is itself leaves only the sideways offset
  // counts, and 0.6 still fails.
  const Case cases[] = {
      {{0.4, 5.7, -0.4}, {0, 5, 0}, true},
      {{0.5, 5, 0}, {0, 5, 0}, false},
      {{0, 5.8, 0}, {0, 5, 0}, false},
      {{-3, 12, 0.2}, {-3, 4, 0}, true},  // leaves in the home itself: any height
      {{-3, 1, 0}, {-3, 4, 0}, true},
      {{-2.4, 12, 0}, {-3, 4, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_home(c.pos, c.home), c.roosting) << c.pos.x << " " << c.pos.y;
}

TEST(FlyingAnimals, OwlStackPrefersDroppedRatThenRoostThenPrey) {
  OwlWorld o;
  engine::testing::TestPlayer& sam = o.w;
  // About 7.7 from the owl, far enough not to lower the roost score in the first checks.
  sam.set_pos({0, 1, 7});
  Mob& m = mob(spawn(o.s, {-3, 6, 2}, "wildkin:owl"));
  ASSERT_EQ(stored_home(m), (Vec3{-3, 5, 0}));
  o.wk.is_day = true;
  EXPECT_DOUBLE_EQ(score(m, "wildkin:aerial_wander").score, 0.1);
  EXPECT_DOUBLE_EQ(score(m, "wildkin:fly_to_roost").score, 0.6);
  o.wk.is_day = false;
  EXPECT_EQ(score(m, "wildkin:fly_to_roost").score, 0);
  o.wk.is_day = true;
  sam.set_pos({-3, 6, 4.5});
  EXPECT_EQ(score(m, "wildkin:fly_to_roost").score, 0);  // a player within 3

  // The order of the expected scores is 0.7 for dropped food, 0.6 for the roost, 0.4 for prey and
  // 0.1 for wandering.
  EXPECT_EQ(score(m, "wildkin:glide_attack_target").score, 0);
  ObjectRef rat = spawn(o.s, {4, 1, 4}, "wildkin:rat");
  // Prey is looked up in the mob's stored list of nearby objects. No server step has refreshed it
  // since the rat appeared, so it is done by hand.
  m.store_nearby_objects();
  movari::UtilityScore prey = score(m, "wildkin:glide_attack_target");
  EXPECT_DOUBLE_EQ(prey.score, 0.4);
  // The score carries the target along as the behaviour's only argument, so the behaviour chases
  // the same rat that was scored.
  ASSERT_TRUE(prey.args && prey.args->size() == 1);
  EXPECT_EQ(std::get<ObjectRef>(prey.args->front()), rat);

  EXPECT_EQ(score(m, "wildkin:fly_to_food").score, 0);
  ObjectRef meat = o.s->objects().add_item({-1, 1, 1}, engine::ItemStack("wildkin:rat_raw", 3));
  // Each scoring takes one off the cool-down and gives 0 while doing so. From 2 it takes two calls
  // to reach 0, and only the third call gives the 0.7, so an extra score() in between would change
  // the outcome.
  Wildkin::state(m).eat_cooldown = 2;
  EXPECT_EQ(score(m, "wildkin:fly_to_food").score, 0);
  EXPECT_EQ(score(m, "wildkin:fly_to_food").score, 0);
  EXPECT_EQ(Wildkin::state(m).eat_cooldown, 0);
  movari::UtilityScore food = score(m, "wildkin:fly_to_food");
  EXPECT_DOUBLE_EQ(food.score, 0.7);
  ASSERT_TRUE(food.args && food.args->size() == 1);
  EXPECT_EQ(std::get<ObjectRef>(food.args->front()), meat);
}

TEST(FlyingAnimals, OwlMealKeepsItAndMovesItsRoostNearby) {
  OwlWorld o;
  Mob& m = mob(spawn(o.s, {0, 4, 0}, "wildkin:owl"));
  ASSERT_EQ(stored_home(m), (Vec3{-3, 5, 0}));
  // Now the leaves at (6, 4, 0) are 1 node away. The meal searches from where the owl is, not from
  // its old roost.
  m.object().set_pos({5, 4, 0});
  const wildkin::AnimalDef& a = Wildkin::def_of(m);
  ASSERT_TRUE(a.on_eat_drop);
  a.on_eat_drop(m);
  EXPECT_EQ(stored_home(m), (Vec3{6, 5, 0}));
  // The kind starts with a despawn time of 1000. The meal clears it in the running mob and also
  // stores false, so that the owl stays kept after it is unloaded and loaded again.
  EXPECT_FALSE(m.despawn_after);
  EXPECT_EQ(m.recall("despawn_after"), engine::Value(false));
}

TEST(FlyingAnimals, OwlUnloadedOnTheWayHomeWakesUpAtItsRoost) {
  OwlWorld o;
  Mob& m = mob(spawn(o.s, {0, 4, 0}, "wildkin:owl"));
  ASSERT_EQ(stored_home(m), (Vec3{-3, 5, 0}));
  m._utility_data = movari::UtilityRecord{};
  m._utility_data->utility = "wildkin:fly_to_roost";
  m.on_deactivate(false);
  EXPECT_TRUE(m.recall("_tp2home").truthy());
  ObjectRef again = spawn(o.s, {4, 3, 3}, "wildkin:owl", m.get_staticdata());
  // The owl was spawned at (4, 3, 3), where the leaves at x = 6 are nearest. Waking up at (-3, 5,
  // 0) shows that the stored home was used and no new search was made.
  EXPECT_EQ(again.get_pos(), (Vec3{-3, 5, 0}));

  // A roost that something fills is no place to wake up at.
  Mob& other = mob(spawn(o.s, {6, 5, 1}, "wildkin:owl"));
  ASSERT_EQ(stored_home(other), (Vec3{6, 5, 0}));
  // The roost is filled after the owl chose it and before it is unloaded, since deactivation is
  // where the decision to wake up at home is made.
  o.s.set_node({6, 5, 0}, engine::Node("default:dirt"));
  other._utility_data = movari::UtilityRecord{};
  other._utility_data->utility = "wildkin:fly_to_roost";
  other.on_deactivate(false);
  EXPECT_FALSE(other.recall("_tp2home").truthy());
}

// ---- With the behaviours running ----

// Steps the world until `done` holds or `seconds` have passed; true when it held.
bool run_until(TestServer& s, double seconds, const std::function<bool()>& done) {
  // The condition is tested after each step and not before the first, so the world moves at least
  // once even if it already holds.
  for (double t = 0; t < seconds; t += 0.1) {
    s->step(0.1);
    if (done()) return true;
  }
  return false;
}

TEST(FlyingAnimals, BatHangsAtItsRoostByDayUntilAPlayerWalksUp) {
  struct Case {
    bool sneaking;
    bool disturbed;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.sneaking ? "sneaking" : "walking");
    TestServer s(options());
    // The player starts 20 nodes off, beyond the distance at which it disturbs the bat, so that
    // the bat can settle first.
    engine::testing::TestPlayer w = watcher(s, {0, 1, -20});
    s->set_time_of_day(0.5);
    fill(s, {-6, 0, -6}, {6, 0, 6}, "default:dirt");
    fill(s, {-3, 6, -3}, {3, 6, 3}, "default:stone");
    wildkin::Wildkin& wk = wildkin_of(s);
    ObjectRef ref = spawn(s, {1, 4, 0}, "wildkin:bat");
    Mob& m = mob(ref);
    ASSERT_EQ(stored_home(m), (Vec3{1, 5, 0}));
    ASSERT_TRUE(wk.is_day);
    EXPECT_TRUE(run_until(s, 20, [&] { return m._anim == "cling"; }));
    EXPECT_EQ(m.get_utility(), std::optional<std::string>("wildkin:fly_to_roost"));

    // The player is put at the bat's own height, 2 nodes aside, and stays there because watcher()
    // turned player physics off. When not sneaking this scores (8 − 2) ÷ 8 = 0.75 against the
    // roost's 0.6.
    w.set_pos(ref.get_pos() + Vec3{2, 0, 0});
    w.sneak(c.sneaking);
    // When the player sneaks, the full 12 seconds must pass without the bat starting to wander, so
    // false is the wanted result there.
    const bool left = run_until(s, 12, [&] {
      return m.get_utility() == std::optional<std::string>("wildkin:aerial_wander");
    });
    EXPECT_EQ(left, c.disturbed);
  }
}

TEST(FlyingAnimals, BatsUnderAWideCeilingHangAtTheirHomesAndKeepThem) {
  TestServer s(options());
  watcher(s, {0, 1, -24});
  s->set_time_of_day(0.5);
  fill(s, {-10, 0, -10}, {10, 0, 10}, "default:dirt");
  fill(s, {-8, 6, -8}, {8, 6, 8}, "default:stone");
  std::vector<ObjectRef> bats;
  // Makes two rows of four: x runs -4.5, -1.5, 1.5, 4.5, z is -2.5 or 2.5, and the height changes
  // between 2.5, 3.5 and 4.5. The integer division i / 4 picks the row.
  for (int i = 0; i < 8; ++i)
    bats.push_back(
        spawn(s, {double(i % 4) * 3 - 4.5, 2.5 + (i % 3), double(i / 4) * 5 - 2.5}, "wildkin:bat"));
  for (const ObjectRef& b : bats) ASSERT_TRUE(stored_home(mob(b)));
  ASSERT_TRUE(wildkin_of(s).is_day);

  s.step(15);
  for (const ObjectRef& b : bats) {
    // Checked before mob(), which dereferences the looked-up mob without a test of its own.
    ASSERT_TRUE(b.valid());
    Mob& m = mob(b);
    const std::optional<Vec3> home = stored_home(m);
    ASSERT_TRUE(home) << "a bat lost its home under a ceiling that stands";
    // Hanging under the ceiling by its home: the node above it is the stone.
    EXPECT_EQ(m._anim, "cling");
    // The same limit as in the roost test: under a ceiling a bat may hang anywhere less than 4
    // nodes from its home.
    EXPECT_LT(b.get_pos().distance(*home), 4);
    EXPECT_EQ(s.node(engine::to_node_pos(b.get_pos()) + Pos{0, 1, 0}).name, "default:stone");
  }
}

TEST(FlyingAnimals, OwlEatsDroppedRatsOneAtATime) {
  OwlWorld o;
  Mob& m = mob(spawn(o.s, {4, 3, 4}, "wildkin:owl"));
  ASSERT_EQ(stored_home(m), (Vec3{6, 5, 0}));
  ObjectRef meat = o.s->objects().add_item({-2, 1, 2}, engine::ItemStack("wildkin:rat_raw", 3));
  // The stack is read anew from the item's own string on each call. Once the item is gone or
  // cannot be parsed the count is 0, so the waits below cannot read a stale number.
  auto left = [&] {
    const engine::BuiltinItem* item = meat.entity_as<engine::BuiltinItem>();
    const std::optional<engine::ItemStack> stack =
        item ? engine::ItemStack::parse(item->itemstring) : std::nullopt;
    return stack ? stack->count() : 0;
  };
  ASSERT_TRUE(run_until(o.s, 30, [&] { return left() == 2; }));
  // The cool-down starts again with the bite, which is what keeps the owl from eating the rest of
  // the stack at once.
  EXPECT_GT(Wildkin::state(m).eat_cooldown, 50);
  EXPECT_FALSE(m.despawn_after);
  // The meal moved its roost to the leaves nearest to where it ate.
  EXPECT_EQ(stored_home(m), (Vec3{-3, 5, 0}));
  // The cool-down counts scorings: about one a second while a utility runs.
  o.s.step(20);
  // 20 seconds bring only about 20 scorings, fewer than the more than 50 still to go, so the
  // second rat must still be there.
  EXPECT_EQ(left(), 2);
  // Once it has run out the next rat goes the same way, and the cool-down starts again.
  ASSERT_TRUE(run_until(o.s, 90, [&] { return left() == 1; }));
  EXPECT_GT(Wildkin::state(m).eat_cooldown, 50);
  EXPECT_FALSE(m.despawn_after);
}

// ---- Right-click, punch, death ----

TEST(FlyingAnimals, FeedingHealsNeverTamesAndOnlyTheBatGainsTrust) {
  struct Case {
    const char* kind;
    const char* food;
    bool trust;
  };
  const Case cases[] = {
      {"wildkin:bat", "butterflies:butterfly_red", true},
      {"wildkin:bird", "farming:seed_wheat", false},
      {"wildkin:owl", "wildkin:rat_raw", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    World w;
    // The bat's food is an item from the butterflies package, which the default world does not
    // load.
    w.packages = {"wildkin", "butterflies"};
    TestServer s(options(w));
    watcher(s);
    ObjectRef ref = spawn(s, {0, 8, 0}, c.kind);
    Mob& m = mob(ref);
    // Lowered so that the feedings have something to heal and the rise can be seen.
    m.hp = 1;
    auto sam = s.join("sam");
    sam.set_pos({0, 8, 1.5}).give(std::string(c.food) + " 10");
    for (int i = 0; i < 5; ++i) sam.rightclick(ref);
    EXPECT_EQ(sam.wielded().count(), 5);
    EXPECT_GT(m.hp, 1);
    EXPECT_EQ(Wildkin::state(m).owner, "");
    EXPECT_FALSE(m.recall("owner").truthy());
    EXPECT_EQ(m.recall("despawn_after"), engine::Value(false));  // the fifth feeding protects
    const auto& trust = Wildkin::state(m).trust;
    // A player who has gained no trust may have no entry at all, so count() is asked first and a
    // missing entry is read as 0.
    EXPECT_EQ(trust.count("sam") ? trust.at("sam") : 0, c.trust ? 5 : 0);
    // The bat's trust comes back with it from its stored record.
    Mob& again = mob(spawn(s, {2, 8, 0}, c.kind, m.get_staticdata()));
    const auto& restored = Wildkin::state(again).trust;
    EXPECT_EQ(restored.count("sam") ? restored.at("sam") : 0, c.trust ? 5 : 0);
    // Not food: a named nametag names it.
    engine::ItemStack tag("wildkin:nametag", 1);
    // The kind's right-click tries feeding before naming. With the tag in hand instead of food,
    // the click falls through to the naming step, which takes the name from the item's metadata.
    tag.meta().set_string("name", "Pip");
    sam.ref().set_wielded_item(tag);
    sam.rightclick(ref);
    EXPECT_EQ(Wildkin::state(m).nametag, "Pip");
  }
}

TEST(FlyingAnimals, PunchHurtsWithoutInterruptingAndDeathStartsDying) {
  for (const char* kind : {"wildkin:bat", "wildkin:bird", "wildkin:owl"}) {
    SCOPED_TRACE(kind);
    TestServer s(options());
    watcher(s);
    ObjectRef ref = spawn(s, {0, 8, 0}, kind);
    Mob& m = mob(ref);
    // A running behaviour is set by hand, so that the check after the punch can tell whether it
    // was replaced.
    m._utility_data = movari::UtilityRecord{};
    m._utility_data->utility = "wildkin:aerial_wander";
    auto sam = s.join("sam");
    sam.set_pos({0, 8, 1.5});
    const double before = m.hp;
    sam.punch(ref);
    EXPECT_LT(m.hp, before);
    EXPECT_EQ(Wildkin::state(m)._puncher, sam.ref());
    EXPECT_EQ(m.get_utility(), std::optional<std::string>("wildkin:aerial_wander"));
    // Health is set to 0 directly, without a killing blow. The next step must notice it and switch
    // to the dying behaviour, and 25 steps of 0.1 seconds are then enough for the object to be
    // removed.
    m.hp = 0;
    tick(s);
    EXPECT_EQ(m.get_utility(), std::optional<std::string>("wildkin:die"));
    tick(s, 0.1, 25);
    EXPECT_FALSE(ref.valid());
  }
}

}  // namespace
