// Flames, flint and steel, the coal block's permanent flame, spreading and burning, and the
// flame sound.

#include "mods/fire/fire.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace {

using engine::Face;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestServer;

// The tests start a server with the fire package, build a small scene around 0,5,0 and read back
// nodes, tool wear, chats or sounds. Things happen through a joined player, a step of server time,
// or a direct call of a periodic action or the sound update, which avoids waiting for chance or an
// interval. options() prepares the settings and a flammable test node, player_near() brings in
// sam, and abm() looks up a periodic action by label. Each row of a Case table gets its own
// server, so no node, timer or wear carries over.
constexpr Pos UP{0, 1, 0};

// The fire package; `settings` over time standing still. Registers "test:fuse", whose
// on_ignite and on_burn are recorded in `calls`.
TestOptions options(std::vector<std::pair<std::string, std::string>> settings = {},
                    std::vector<std::string>* calls = nullptr, bool singleplayer = false) {
  TestOptions o;
  o.packages = {"fire"};
  settings.emplace_back("time_speed", "0");
  o.settings = std::move(settings);
  o.singleplayer = singleplayer;
  // The callbacks keep the bare `calls` pointer, so the vector must outlive the server: tests
  // declare it first. With a null pointer the callbacks still exist and only the recording is
  // skipped.
  o.load = [calls](engine::Server& s) {
    engine::NodeDef fuse;
    fuse.groups = {{"flammable", 1}};
    fuse.on_ignite = [calls](Pos pos, engine::ObjectRef igniter) {
      if (calls)
        calls->push_back("ignite " + engine::pos_text(pos) + " by " +
                         (igniter.valid() ? igniter.get_player_name() : ""));
    };
    fuse.on_burn = [calls](Pos pos) {
      if (calls) calls->push_back("burn " + engine::pos_text(pos));
    };
    s.content().register_node("test:fuse", std::move(fuse));
  };
  return o;
}

// For pos 0,5,0 sam stands at 0.5,5,2.5, clear of the nodes the tests write. Physics goes off
// before he joins, as the scenes give him no floor. Some tests drop the returned handle and only
// need a player near the scene.
engine::testing::TestPlayer player_near(TestServer& s, Pos pos) {
  s->objects().player_physics = false;
  auto p = s.join("sam");
  p.set_pos(engine::Vec3(pos) + engine::Vec3{0.5, 0, 2.5});
  s.step(0.01);
  return p;
}

// Null means no action has that label, which is how the settings test sees that fire is off. The
// registry owns the result, so it must not be used after the server is gone.
const engine::AbmDef* abm(TestServer& s, const std::string& label) {
  for (const auto& a : s.content().abms())
    if (a->label == label) return a.get();
  return nullptr;
}

// ---- settings ----

TEST(FireSetting, EnableFireThenDisableFireThenSinglePlayer) {
  struct Case {
    // Optional, because unset differs from "false": an unset enable_fire passes the decision to
    // disable_fire, and if that is unset too, single-player decides.
    std::optional<const char*> enable_fire, disable_fire;
    bool singleplayer;
    bool on;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false, false},
      {std::nullopt, std::nullopt, true, true},
      {"true", std::nullopt, false, true},
      {"false", std::nullopt, true, false},
      {"false", "false", true, false},  // enable_fire decides when set
      {"true", "true", false, true},
      {std::nullopt, "true", true, false},
      {std::nullopt, "false", false, true},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> settings;
    // Only settings that have a value are passed on, so an unset one is really absent. In the row
    // with only disable_fire "true" in single-player, fire is off although single-player alone
    // would turn it on.
    if (c.enable_fire) settings.emplace_back("enable_fire", *c.enable_fire);
    if (c.disable_fire) settings.emplace_back("disable_fire", *c.disable_fire);
    TestServer s(options(settings, nullptr, c.singleplayer));
    const std::string what = std::string("enable ") + c.enable_fire.value_or("unset") +
                             ", disable " + c.disable_fire.value_or("unset") +
                             (c.singleplayer ? ", single-player" : "");
    EXPECT_EQ(s->package<fire::Fire>().fire_enabled(), c.on) << what;
    // The two actions must be registered exactly when fire is enabled; a registered action that
    // merely did nothing would fail here.
    EXPECT_EQ(abm(s, "Ignite flame") != nullptr, c.on) << what;
    EXPECT_EQ(abm(s, "Remove flammable nodes") != nullptr, c.on) << what;
    // The flames exist either way.
    EXPECT_TRUE(s.content().is_known_node("fire:basic_flame")) << what;
  }
}

// ---- flint and steel ----

TEST(FlintAndSteel, LightsWhatItIsPointedAt) {
  struct Case {
    const char* what;
    const char* node;
    Face face;
    const char* above;  // set above the node first (nullptr: air)
    const char* front;  // set in front of the pointed face first (nullptr: air)
    // Not always the place in front of the face: a coal block pointed at from the side is checked
    // both on top, where its flame goes, and at the side, which must stay air.
    Pos check;          // relative to the node
    const char* expect;
  };
  const Case cases[] = {
      {"flame on top of wood", "default:wood", Face::PosY, nullptr, nullptr, UP,
       "fire:basic_flame"},
      {"flame beside wood",
       "default:wood",
       Face::PosX,
       nullptr,
       nullptr,
       {1, 0, 0},
       "fire:basic_flame"},
      {"nothing where the front is taken",
       "default:wood",
       Face::PosX,
       nullptr,
       "default:stone",
       {1, 0, 0},
       "default:stone"},
      {"nothing on stone", "default:stone", Face::PosY, nullptr, nullptr, UP, "air"},
      {"permanent flame on coal", "default:coalblock", Face::PosY, nullptr, nullptr, UP,
       "fire:permanent_flame"},
      {"coal lit from the side burns on top", "default:coalblock", Face::PosX, nullptr, nullptr, UP,
       "fire:permanent_flame"},
      {"coal lit from the side leaves the side",
       "default:coalblock",
       Face::PosX,
       nullptr,
       nullptr,
       {1, 0, 0},
       "air"},
      {"coal covered", "default:coalblock", Face::PosX, "default:dirt", nullptr, UP,
       "default:dirt"},
  };
  for (const Case& c : cases) {
    // Fire is off, so no spreading action can change the scene, and the rows also show that
    // lighting by hand does not depend on that setting.
    TestServer s(options({{"enable_fire", "false"}}));
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    s.set_node(pos, Node(c.node));
    if (c.above) s.set_node(pos + UP, Node(c.above));
    // For Face::PosX this is 1,5,0. The obstacle must be there before the tool is used.
    if (c.front) s.set_node(pos + engine::face_dir(c.face), Node(c.front));
    sam.give("fire:flint_and_steel").use(pos, c.face);
    EXPECT_EQ(s.node(pos + c.check).name, c.expect) << c.what;
    // Wear is expected in each row, including those where nothing could be lit.
    EXPECT_GT(sam.wielded().wear(), 0) << c.what;
  }
}

TEST(FlintAndSteel, OnIgniteTakesOverWithTheUser) {
  std::vector<std::string> calls;
  TestServer s(options({}, &calls));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  s.set_node(pos, Node("test:fuse"));
  sam.give("fire:flint_and_steel").use(pos, Face::PosY);
  // The position is the pointed node itself, not the air above it, and the name shows that the
  // user reached the callback as igniter.
  EXPECT_EQ(calls, std::vector<std::string>{"ignite 0,5,0 by sam"});
  EXPECT_EQ(s.node(pos + UP).name, "air");  // flammable, but its callback decided
  EXPECT_GT(sam.wielded().wear(), 0);
}

TEST(FlintAndSteel, ProtectedNodesAreRefusedWithoutWear) {
  std::vector<std::string> calls;
  TestServer s(options({}, &calls));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  for (const char* node : {"default:wood", "test:fuse"}) {
    s.set_node(pos, Node(node));
    // Only the pointed node is protected. The air above is free, so the refusal must come from
    // checking the node and not just the flame's place.
    s->core().is_protected = [pos](Pos p, const std::string&) { return p == pos; };
    sam.give("fire:flint_and_steel").use(pos, Face::PosY);
    EXPECT_EQ(s.node(pos + UP).name, "air") << node;
    EXPECT_EQ(sam.wielded().wear(), 0) << node;
    // Sam stays for both passes, so expecting one message in each relies on chats() giving only
    // what came since the last read.
    EXPECT_EQ(sam.chats(), std::vector<std::string>{"This area is protected"}) << node;
    // Clears away the first tool, so that the wear read in the second pass belongs to a newly
    // given one.
    sam.inv().set_list("main", {});
  }
  EXPECT_TRUE(calls.empty());
}

TEST(FlintAndSteel, NoFlameIntoAProtectedPlaceBesideAnUnprotectedNode) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  s.set_node(pos, Node("default:wood"));
  const Pos beside = pos + Pos{1, 0, 0};
  // The reverse of the previous test: the wood at 0,5,0 is free and only 1,5,0, where the flame
  // would go, is protected.
  s->core().is_protected = [beside](Pos p, const std::string&) { return p == beside; };
  sam.give("fire:flint_and_steel").use(pos, Face::PosX);
  EXPECT_EQ(s.node(beside).name, "air");
  EXPECT_EQ(sam.wielded().wear(), 0);
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"This area is protected"});
  // The open top still takes a flame.
  sam.use(pos, Face::PosY);
  EXPECT_EQ(s.node(pos + UP).name, "fire:basic_flame");
}

TEST(FlintAndSteel, BreaksOnItsSixtySixthUseUnlessCreative) {
  for (bool creative : {false, true}) {
    TestServer s(options({{"creative_mode", creative ? "true" : "false"}}));
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    sam.give("fire:flint_and_steel");
    // The tool must still be in hand after use 65 and gone after use 66. In creative mode it must
    // survive the whole loop.
    for (int use = 1; use <= 66; ++use) {
      sam.use();  // at nothing: it wears all the same
      const bool gone = !creative && use == 66;
      // An assertion, so the test ends at the first wrong use and does not report the later ones
      // as well.
      ASSERT_EQ(sam.wielded().empty(), gone) << "use " << use << " creative " << creative;
    }
    if (creative) {
      // Compared with a fresh stack, to show that creative uses left no wear behind.
      EXPECT_EQ(sam.wielded(), ItemStack("fire:flint_and_steel"));
    }
  }
}

TEST(FlintAndSteel, Recipe) {
  TestServer s(options());
  // The width of 2 lays the flint and the ingot side by side in one row.
  auto r = s.content().crafts().get_craft_result(
      engine::CraftMethod::Normal, 2,
      {ItemStack("default:flint"), ItemStack("default:steel_ingot")}, s.content());
  EXPECT_EQ(r.item, ItemStack("fire:flint_and_steel"));
}

// ---- flames ----

TEST(BasicFlame, GoesOutWithNothingFlammableBeside) {
  TestServer s(options({{"enable_fire", "false"}}));
  const Pos pos{0, 5, 0};
  player_near(s, pos);
  s.set_node(pos, Node("fire:basic_flame"));
  engine::NodeTimerRef timer = s.map().get_node_timer(pos);
  ASSERT_TRUE(timer.is_started());
  EXPECT_GE(timer.get_timeout(), 30);
  EXPECT_LE(timer.get_timeout(), 60);
  // Copied before time moves, since both steps are measured from it. A timeout of 40 gives a look
  // at 39 seconds, when the flame must still burn, and one at 40.5, when it must be gone.
  const double timeout = timer.get_timeout();
  s.step(timeout - 1);
  EXPECT_EQ(s.node(pos).name, "fire:basic_flame");
  s.step(1.5);
  EXPECT_EQ(s.node(pos).name, "air");
}

TEST(BasicFlame, WithFireOffItStaysBesideFlammablesAndBurnsNothing) {
  TestServer s(options({{"enable_fire", "false"}}));
  const Pos pos{0, 5, 0};
  player_near(s, pos);
  s.set_node(pos - UP, Node("default:wood"));
  s.set_node(pos + Pos{1, 1, 1}, Node("default:wood"));  // diagonal counts as beside
  s.set_node(pos, Node("fire:basic_flame"));
  // More than three times the longest timeout of 60 seconds, so the flame is still there only if
  // its expiry keeps it burning beside wood.
  s.step(200);
  EXPECT_EQ(s.node(pos).name, "fire:basic_flame");
  EXPECT_EQ(s.node(pos - UP).name, "default:wood");
  EXPECT_EQ(s.node(pos + Pos{1, 1, 1}).name, "default:wood");
  // Once the wood is gone, the flame goes out at its next expiry.
  s.set_node(pos - UP, Node("default:stone"));
  s.set_node(pos + Pos{1, 1, 1}, Node("air"));
  // One second more than the longest timeout, so an expiry falls within the step wherever the
  // timer stood.
  s.step(61);
  EXPECT_EQ(s.node(pos).name, "air");
}

TEST(Spreading, ABurningFlameRemovesItsNeighbourOrLetsItBurn) {
  struct Case {
    const char* neighbour;
    const char* after;  // the neighbour's place afterwards
    const char* call;   // the recorded on_burn, "" none
  };
  const Case cases[] = {
      {"default:wood", "air", ""},
      {"test:fuse", "test:fuse", "burn 0,4,0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    // Fire must be on here: otherwise the action is not registered and abm() returns null, which
    // is dereferenced below.
    TestServer s(options({{"enable_fire", "true"}}, &calls));
    const Pos pos{0, 5, 0};
    player_near(s, pos);
    s.set_node(pos - UP - UP, Node("default:stone"));
    s.set_node(pos - UP, Node(c.neighbour));
    s.set_node(pos, Node("fire:basic_flame"));
    // Run for the flame, not for the node that burns. The flame is at 0,5,0 and its one flammable
    // neighbour at 0,4,0, hence the recorded "burn 0,4,0".
    abm(s, "Remove flammable nodes")->action(pos, s.node(pos), 0, 0);
    EXPECT_EQ(s.node(pos - UP).name, c.after) << c.neighbour;
    // The empty case is tested first because front() on an empty vector is undefined.
    EXPECT_EQ(calls.empty() ? "" : calls.front(), std::string(c.call)) << c.neighbour;
  }
}

TEST(Spreading, NodesAboveABurntNodeFall) {
  TestServer s(options({{"enable_fire", "true"}}));
  const Pos pos{0, 5, 0};
  player_near(s, pos);
  // Stops the sand after one node: it starts at 0,6,0 and must come to rest at 0,5,0, where the
  // wood was.
  s.set_node(pos - UP, Node("default:stone"));
  s.set_node(pos, Node("default:wood"));
  s.set_node(pos + UP, Node("default:sand"));
  // Beside the wood, because the place above is needed for the sand.
  s.set_node(pos + Pos{1, 0, 0}, Node("fire:basic_flame"));
  abm(s, "Remove flammable nodes")->action(pos + Pos{1, 0, 0}, Node("fire:basic_flame"), 0, 0);
  EXPECT_EQ(s.node(pos).name, "air");
  EXPECT_EQ(s.node(pos + UP).name, "air");  // the sand became a falling node
  s.step(3);
  EXPECT_EQ(s.node(pos).name, "default:sand");
}

TEST(Spreading, FlammablesBesideIgnitersCatchFire) {
  TestServer s(options({{"enable_fire", "true"}}));
  const Pos pos{0, 5, 0};
  player_near(s, pos);
  const engine::AbmDef* ignite = abm(s, "Ignite flame");
  ASSERT_NE(ignite, nullptr);
  // Calling the action directly skips the neighbour condition, and no igniter is placed in this
  // test, so the condition is checked on the definition.
  EXPECT_EQ(ignite->neighbors, std::vector<std::string>{"group:igniter"});
  EXPECT_FALSE(ignite->catch_up);
  // Walled in but for one air node above: the flame goes there.
  for (int x = -1; x <= 1; ++x)
    for (int z = -1; z <= 1; ++z)
      for (int y = -1; y <= 1; ++y) {
        const Pos p = pos + Pos{x, y, z};
        // Fills 26 of the 27 nodes, the centre included, which then becomes wood. With 0,6,0 as
        // the only air beside it, the flame's place does not depend on a choice.
        if (p != pos + UP) s.set_node(p, Node("default:stone"));
      }
  s.set_node(pos, Node("default:wood"));
  ignite->action(pos, s.node(pos), 0, 0);
  EXPECT_EQ(s.node(pos + UP).name, "fire:basic_flame");
}

// ---- the coal block ----

TEST(PermanentFlame, BurnsUntilItsCoalBlockGoes) {
  TestServer s(options({{"enable_fire", "true"}}));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  s.set_node(pos, Node("default:coalblock"));
  sam.give("fire:flint_and_steel").use(pos, Face::PosY);
  ASSERT_EQ(s.node(pos + UP).name, "fire:permanent_flame");
  // Unlike the basic flame it has no timer, so it cannot expire. The step that follows is twice
  // the longest basic timeout.
  EXPECT_FALSE(s.map().get_node_timer(pos + UP).is_started());
  s.step(120);
  EXPECT_EQ(s.node(pos + UP).name, "fire:permanent_flame");
  // The flame must go as part of the removal, as no time passes before the next check.
  s.map().remove_node(pos);
  EXPECT_EQ(s.node(pos + UP).name, "air");
}

TEST(PermanentFlame, RemovingTheCoalBlockLeavesOtherNodesAbove) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  player_near(s, pos);
  s.set_node(pos, Node("default:coalblock"));
  // Only the permanent flame belongs to the coal block; a basic flame in the same place must
  // survive the removal.
  s.set_node(pos + UP, Node("fire:basic_flame"));
  s.map().remove_node(pos);
  EXPECT_EQ(s.node(pos + UP).name, "fire:basic_flame");
}

// ---- flooding ----

TEST(Flames, WaterPutsThemOutAudiblyLavaSilently) {
  struct Case {
    const char* liquid;
    bool sound;
  };
  for (const Case& c : {Case{"default:water_source", true}, Case{"default:lava_source", false}}) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    s.set_node(pos - UP, Node("default:stone"));
    // Together with the stone under the flame this makes a floor, so the liquid placed at 1,5,0
    // can run sideways into 0,5,0.
    s.set_node(pos + Pos{1, -1, 0}, Node("default:stone"));
    s.set_node(pos, Node("fire:permanent_flame"));
    // Discards the events so far, so that a sound found later comes from the flooding.
    sam.events();
    s.set_node(pos + Pos{1, 0, 0}, Node(c.liquid));
    s.step(10);
    // Checks only that the flame is gone, since the liquid may have taken its place.
    EXPECT_NE(s.node(pos).name, "fire:permanent_flame") << c.liquid;
    bool heard = false;
    for (const engine::PlayerEvent& e : sam.events("sound"))
      if (e.get("name") == "fire_extinguish_flame") heard = true;
    EXPECT_EQ(heard, c.sound) << c.liquid;
  }
}

// ---- flame sound ----

// The "fire_fire" sounds sam was sent.
std::vector<engine::PlayerEvent> crackles(engine::testing::TestPlayer& p) {
  std::vector<engine::PlayerEvent> out;
  for (engine::PlayerEvent& e : p.events("sound"))
    if (e.get("name") == "fire_fire") out.push_back(e);
  return out;
}

TEST(FlameSound, GainGrowsWithTheFlamesAround) {
  struct Case {
    int flames;
    double gain;
  };
  // The gain is 0.06 plus 0.0075 a flame, up to 0.18: one flame gives 0.0675, eight give 0.12 and
  // sixteen reach the limit. Twenty-four would give 0.24 but stay at 0.18.
  for (const Case& c : {Case{1, 0.0675}, Case{8, 0.12}, Case{16, 0.18}, Case{24, 0.18}}) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    // Rows of six, stacked upwards: flame 0 is at -3,6,-2, flame 5 at 2,6,-2 and flame 6 starts
    // the next row at -3,7,-2.
    for (int i = 0; i < c.flames; ++i)
      s.set_node(pos + Pos{i % 6 - 3, 1 + i / 6, -2}, Node("fire:permanent_flame"));
    sam.events();
    s->package<fire::Fire>().update_player_sound(sam.ref());
    const auto sounds = crackles(sam);
    ASSERT_EQ(sounds.size(), 1u) << c.flames;
    EXPECT_NEAR(std::stod(sounds[0].get("gain")), c.gain, 1e-9) << c.flames;
    EXPECT_EQ(sounds[0].get("loop"), "true");
  }
}

TEST(FlameSound, PlaysFromTheMiddleOfTheFlamesAndStopsWhenTheyAreGone) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  fire::Fire& f = s->package<fire::Fire>();
  s.set_node({2, 5, 1}, Node("fire:permanent_flame"));
  sam.events();
  f.update_player_sound(sam.ref());
  auto first = crackles(sam);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].get("pos"), "2,5,1");

  // The middle of 2,5,1 and -2,7,3 is 0,6,2, the position expected of the new sound.
  s.set_node({-2, 7, 3}, Node("fire:permanent_flame"));
  sam.events();
  f.update_player_sound(sam.ref());
  auto events = sam.events();
  ASSERT_GE(events.size(), 2u);
  // The old sound must stop before the new one starts, or two loops would overlap.
  EXPECT_EQ(events[0].kind, "sound_stop");
  EXPECT_EQ(events[0].get("handle"), first[0].get("handle"));
  EXPECT_EQ(events[1].get("pos"), "0,6,2");
  const int64_t handle = std::stoll(events[1].get("handle"));

  s.set_node({2, 5, 1}, Node("air"));
  s.set_node({-2, 7, 3}, Node("air"));
  f.update_player_sound(sam.ref());
  // Asked of the server by handle: with no flames left, the update must stop the running loop.
  EXPECT_FALSE(s->feedback().sound_is_playing(handle));
  // Drops the events of that stop, so the second update is judged alone: without flames it must
  // start nothing.
  sam.events();
  f.update_player_sound(sam.ref());
  EXPECT_TRUE(crackles(sam).empty());
}

TEST(FlameSound, RenewedEveryThreeSecondsAndStoppedOnLeave) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  s.set_node({1, 6, 1}, Node("fire:permanent_flame"));
  sam.events();
  // Just past one interval of three seconds and well short of the second, so exactly one sound is
  // expected.
  s.step(3.1);
  auto sounds = crackles(sam);
  ASSERT_EQ(sounds.size(), 1u);
  const int64_t handle = std::stoll(sounds[0].get("handle"));
  EXPECT_TRUE(s->feedback().sound_is_playing(handle));
  sam.leave();
  EXPECT_FALSE(s->feedback().sound_is_playing(handle));
}

TEST(FlameSound, AbsentWhenSwitchedOff) {
  TestServer s(options({{"flame_sound", "false"}}));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  // The updater is a callable that stays empty when the sound is off, so it must be tested before
  // being called.
  EXPECT_FALSE(s->package<fire::Fire>().update_player_sound);
  s.set_node({1, 6, 1}, Node("fire:permanent_flame"));
  sam.events();
  // Long enough for two renewals, at three and six seconds, had the sound been on.
  s.step(7);
  EXPECT_TRUE(crackles(sam).empty());
}

}  // namespace
