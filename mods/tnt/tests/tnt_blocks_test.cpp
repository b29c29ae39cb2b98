// TNT blocks, their burning forms, chain reactions, gunpowder fuses, the ignition beside
// flames and lava, registration, and what "enable_tnt" decides.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/objects/builtin_entities.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/tnt/tests/fixture.h"
#include "mods/tnt/tnt.h"

namespace {

using engine::Face;
using engine::Node;
using engine::Pos;
using engine::Vec3;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using tnt_test::action_lines;
using tnt_test::fill;
using tnt_test::options;
using tnt_test::tnt_of;

// Test content: a blast-proof node for floors that must outlast a blast.
TestOptions with_proof(std::vector<std::pair<std::string, std::string>> settings = {}) {
  return options(std::move(settings), [](engine::Server& srv) {
    // The definition is built inside the load hook because content has to be registered while the
    // server starts, before the first `set_node` can name it.
    engine::NodeDef proof;
    // The handler leaves the map alone and returns no items, so a blast that reaches the node
    // neither removes it nor drops anything for it.
    proof.on_blast = [](Pos, double) { return std::vector<engine::ItemStack>{}; };
    srv.content().register_node("test:proof", std::move(proof));
  });
}

// A stone floor at y 0 and "sam" standing on it at `at`, so the blocks around stay active.
TestPlayer floor_and_player(TestServer& s, Vec3 at = {2, 1, 3},
                            const std::string& floor = "default:stone") {
  // One layer of 17 x 17 nodes, so x and z beyond 8 have no floor under them.
  fill(s, {-8, 0, -8}, {8, 0, 8}, floor);
  // Several tests put the player at z 14 or 16, past the floor's edge and out of a blast's reach.
  // With physics on, the player would drop away from there.
  s->objects().player_physics = false;
  TestPlayer sam = s.join("sam");
  sam.set_pos(at);
  return sam;
}

// Gives the first ABM with exactly this label, or null when none was registered. The registry
// keeps ownership, so the pointer must not outlive the server.
const engine::AbmDef* abm(TestServer& s, const std::string& label) {
  for (const auto& a : s.content().abms())
    if (a->label == label) return a.get();
  return nullptr;
}

// ---- enable_tnt ----

TEST(TntSetting, EnableTntDecidesTheBlockItsRecipesAndTheIgnition) {
  struct Case {
    // nullopt leaves the setting unwritten, which is a different case from writing "false".
    std::optional<const char*> enable_tnt;
    bool singleplayer;
    bool enabled;
  };
  // Without the setting, single player decides: off on a server, on in single player. A written
  // value wins over the mode in both directions, as the last two rows show.
  const Case cases[] = {
      {std::nullopt, false, false},
      {std::nullopt, true, true},
      {"true", false, true},
      {"false", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enable_tnt.value_or("unset")) + (c.singleplayer ? " sp" : ""));
    // Built by hand because `options()` always writes "enable_tnt", which would make the unset
    // rows impossible.
    TestOptions o;
    o.packages = {"tnt"};
    o.singleplayer = c.singleplayer;
    if (c.enable_tnt) o.settings = {{"enable_tnt", *c.enable_tnt}};
    TestServer s(o);
    const engine::ContentRegistry& content = s.content();
    const engine::CraftRegistry& crafts = s.content().crafts();
    EXPECT_EQ(content.is_known_node("tnt:tnt"), c.enabled);
    EXPECT_EQ(!crafts.get_all_craft_recipes("tnt:tnt", content).empty(), c.enabled);
    EXPECT_EQ(!crafts.get_all_craft_recipes("tnt:tnt_stick", content).empty(), c.enabled);
    EXPECT_EQ(abm(s, "TNT ignition") != nullptr, c.enabled);
    // Whatever the setting: the burning block, both fuse nodes, the marker, the stick and
    // the gunpowder recipe.
    for (const char* n : {"tnt:tnt_burning", "tnt:gunpowder", "tnt:gunpowder_burning", "tnt:boom"})
      EXPECT_TRUE(content.is_known_node(n)) << n;
    EXPECT_TRUE(content.is_known_item("tnt:tnt_stick"));
    EXPECT_FALSE(crafts.get_all_craft_recipes("tnt:gunpowder", content).empty());
  }
}

TEST(TntSetting, WithExplosivesOffABurningBlockLeftInTheWorldStillExplodes) {
  // `options()` has already put "enable_tnt" = "true" in the list and appends this pair after it,
  // so the test relies on the later entry winning.
  TestServer s(options({{"enable_tnt", "false"}}));
  TestPlayer sam = floor_and_player(s, {0, 1, 14});
  // No `burn()` call follows: setting the burning node is enough to start its four-second fuse,
  // and the 4.5 s step runs past the end of it.
  s.set_node({0, 1, 0}, Node("tnt:tnt_burning"));
  s.step(4.5);
  EXPECT_EQ(action_lines(s, "detonated at (0,1,0) with radius 3").size(), 1u);
}

// ---- the block ----

TEST(TntBlock, PlacingRecordsTheOwnerAndATorchPunchLightsIt) {
  TestServer s(options());
  TestPlayer sam = floor_and_player(s, {0, 1, 3});
  // Placing against the top face of the floor node at y 0 puts the block at y 1. It goes through
  // the player, not `set_node`, because the owner is recorded on placement.
  sam.give("tnt:tnt").place({0, 0, 0}, Face::PosY);
  ASSERT_EQ(s.node({0, 1, 0}).name, "tnt:tnt");
  EXPECT_EQ(s.meta({0, 1, 0}).get_string("owner"), "sam");

  sam.give("default:torch").punch({0, 1, 0});
  EXPECT_EQ(s.node({0, 1, 0}).name, "tnt:tnt_burning");
  EXPECT_EQ(s.meta({0, 1, 0}).get_string("owner"), "sam");  // swapped in place
  EXPECT_DOUBLE_EQ(s.map().get_node_timer({0, 1, 0}).get_timeout(), 4);
  EXPECT_EQ(action_lines(s, "sam ignites tnt:tnt at (0,1,0)").size(), 1u);

  // Out of the radius 3 blast before the fuse ends. The two steps bracket the four seconds: still
  // burning at 3.5, gone at 4.5.
  sam.set_pos({0, 1, 14});
  s.step(3.5);
  EXPECT_EQ(s.node({0, 1, 0}).name, "tnt:tnt_burning");
  s.step(1);
  EXPECT_EQ(action_lines(s, "TNT owned by sam detonated at (0,1,0) with radius 3").size(), 1u);
  EXPECT_EQ(s.node({0, 1, 0}).name, "air");
}

TEST(TntBlock, PunchingWithAnythingButATorchDoesNothing) {
  // The empty string stands for a bare hand. "default:torch_wall" shows that the item name has to
  // match exactly, not just begin with "default:torch".
  for (const char* item : {"", "default:stick", "default:dirt", "default:torch_wall"}) {
    SCOPED_TRACE(item);
    TestServer s(options());
    TestPlayer sam = floor_and_player(s, {0, 1, 3});
    s.set_node({0, 1, 0}, Node("tnt:tnt"));
    s.set_node({1, 1, 0}, Node("tnt:gunpowder"));
    if (*item)
      sam.give(item);
    else
      sam.wield(8);
    sam.punch({0, 1, 0}).punch({1, 1, 0});
    EXPECT_EQ(s.node({0, 1, 0}).name, "tnt:tnt");
    EXPECT_EQ(s.node({1, 1, 0}).name, "tnt:gunpowder");
  }
}

TEST(TntBlock, EveryWayOfLightingSwapsToTheBurningForm) {
  // `how` picks the route: one of the node's own callbacks, called directly, or the package's
  // `burn()`. `after` equals `node` where nothing should change.
  struct Case {
    std::string node;
    std::string how;
    std::string after;
  };
  const Case cases[] = {
      {"tnt:tnt", "burn", "tnt:tnt_burning"},
      {"tnt:tnt", "ignite", "tnt:tnt_burning"},
      {"tnt:tnt", "tnt.burn", "tnt:tnt_burning"},
      {"tnt:gunpowder", "burn", "tnt:gunpowder_burning"},
      {"tnt:gunpowder", "ignite", "tnt:gunpowder_burning"},
      {"tnt:gunpowder", "blast", "tnt:gunpowder_burning"},
      {"tnt:gunpowder", "tnt.burn", "tnt:gunpowder_burning"},
      {"default:coalblock", "tnt.burn", "default:coalblock"},
      {"default:stone", "tnt.burn", "default:stone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + " " + c.how);
    TestServer s(options());
    floor_and_player(s);
    const Pos at{0, 1, 0};
    s.set_node(at, Node(c.node));
    // `set_node` involves no player, so the owner is written by hand. It must survive lighting,
    // which a swap that dropped the metadata would fail.
    s.meta(at).set_string("owner", "bob");
    const engine::NodeDef* def = s.content().find_node(c.node);
    if (c.how == "burn") def->on_burn(at);
    // The empty reference means there is no igniting player, and the callback has to cope with
    // that.
    if (c.how == "ignite") def->on_ignite(at, engine::ObjectRef());
    if (c.how == "blast") {
      // Gunpowder caught in a blast yields no items. It turns into its burning form instead of
      // being destroyed, so a blast can start a fuse.
      EXPECT_TRUE(def->on_blast(at, 1).empty());
    }
    if (c.how == "tnt.burn") tnt_of(s).burn(at);
    EXPECT_EQ(s.node(at).name, c.after);
    if (c.after == "tnt:tnt_burning") {
      EXPECT_EQ(s.meta(at).get_string("owner"), "bob");
      EXPECT_TRUE(s.map().get_node_timer(at).is_started());
    }
  }
  // A fuse lights the coal block's permanent flame above it.
  TestServer s(options());
  floor_and_player(s);
  s.set_node({0, 1, 0}, Node("default:coalblock"));
  tnt_of(s).burn({0, 1, 0});
  EXPECT_EQ(s.node({0, 2, 0}).name, "fire:permanent_flame");
  // Unregistered names do nothing.
  tnt_of(s).burn({0, 1, 0}, "test:no_such_node");
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:coalblock");
}

TEST(TntBlock, AnUnsupportedBurningBlockFalls) {
  TestServer s(options());
  floor_and_player(s);
  // Five nodes of air lie between this block and the floor at y 0.
  s.set_node({0, 6, 0}, Node("tnt:tnt"));
  tnt_of(s).burn({0, 6, 0});
  // No step has run yet: the swap to the burning form and the fall both happen inside `burn()`.
  EXPECT_EQ(s.node({0, 6, 0}).name, "air");
  bool falling = false;
  for (engine::ObjectRef obj : s->objects().all_objects())
    if (auto* f = obj.entity_as<engine::FallingNode>()) falling = f->node.name == "tnt:tnt_burning";
  EXPECT_TRUE(falling);
}

TEST(TntBlock, ABurningBlockThatLandsRestartsItsFuseAndKeepsItsOwner) {
  TestServer s(options());
  floor_and_player(s, {0, 1, 16});
  s.set_node({0, 6, 0}, Node("tnt:tnt"));
  s.meta({0, 6, 0}).set_string("owner", "bob");
  tnt_of(s).burn({0, 6, 0});
  // Step until it lands on the floor.
  double fell_for = 0;
  // Steps of 0.1 s notice the landing soon after it happens, which the elapsed-time check below
  // needs. The four-second cap ends the loop if the block never arrives.
  while (s.node({0, 1, 0}).name != "tnt:tnt_burning" && fell_for < 4) {
    s.step(0.1);
    fell_for += 0.1;
  }
  ASSERT_EQ(s.node({0, 1, 0}).name, "tnt:tnt_burning");
  // Guards against a block that was moved to the floor at once, without really falling.
  ASSERT_GT(fell_for, 0.2);
  EXPECT_EQ(s.meta({0, 1, 0}).get_string("owner"), "bob");
  engine::NodeTimerRef timer = s.map().get_node_timer({0, 1, 0});
  EXPECT_DOUBLE_EQ(timer.get_timeout(), 4);
  // With under 0.2 s elapsed at landing, 3.7 s more comes to less than 3.9, short of the fuse, and
  // a further 0.5 s reaches at least 4.2, past it.
  EXPECT_LT(timer.get_elapsed(), 0.2);
  // The whole fuse again from the landing, not from the lighting.
  s.step(3.7);
  EXPECT_TRUE(action_lines(s, "detonated at").empty());
  s.step(0.5);
  EXPECT_EQ(action_lines(s, "TNT owned by bob detonated at (0,1,0) with radius 3").size(), 1u);
}

// ---- chain reactions ----

TEST(TntChain, ABlastSetsOffFarBlocksLaterAndConsumesNearOnes) {
  struct Case {
    Pos second;
    // Counts every detonation, the first included, so 1 means the second block never exploded by
    // itself.
    size_t explosions;
    int first_radius;
  };
  // The box reaches two nodes each way from the centre, so x 2 is the last position inside it and
  // x 3 the first outside.
  const Case cases[] = {
      {{3, 1, 0}, 2, 4},  // outside the 5 x 5 x 5 box, certainly hit: explodes 0.1 s later
      {{2, 1, 0}, 1, 5},  // inside it: consumed, and the first blast grows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::pos_to_string(c.second));
    TestServer s(options({{"tnt_radius", "4"}}));
    floor_and_player(s, {0, 1, 16});
    s.set_node({0, 1, 0}, Node("tnt:tnt"));
    s.set_node(c.second, Node("tnt:tnt"));
    s.meta(c.second).set_string("owner", "bob");
    tnt::TntDef def;
    // The record does not pick up the setting by itself, so the configured 4 is copied in.
    def.radius = tnt_of(s).tnt_radius();
    tnt_of(s).boom(Vec3{0, 1, 0}, def);
    // The double space is deliberate: the first block has no owner, and its empty name sits
    // between the two spaces.
    EXPECT_EQ(action_lines(s, "TNT owned by  detonated at (0,1,0) with radius " +
                                  std::to_string(c.first_radius))
                  .size(),
              1u);
    if (c.explosions == 2) {
      // Left in place by the blast; its own explosion is a deferred call.
      EXPECT_EQ(s.node(c.second).name, "tnt:tnt");
      EXPECT_EQ(action_lines(s, "detonated at").size(), 1u);
    }
    // Longer than the 0.1 s delay, so a queued explosion has run by the time the lines are
    // counted.
    s.step(0.2);
    EXPECT_EQ(action_lines(s, "detonated at").size(), c.explosions);
    if (c.explosions == 2) {
      // Bob's name in the line shows that the queued explosion uses the second block's own owner,
      // not that of the blast that set it off.
      EXPECT_EQ(action_lines(s, "TNT owned by bob detonated at (3,1,0) with radius 4").size(), 1u);
    }
  }
}

TEST(TntChain, BurningFormsAreBlastProof) {
  TestServer s(with_proof());
  // A stone floor could be blown away, and a burning block without support falls. It would then be
  // missing for a reason unrelated to blast-proofing.
  floor_and_player(s, {0, 1, 16}, "test:proof");
  // Both burning nodes are three away from the centre: within the radius of 4 but outside the box
  // whose explosives are consumed.
  s.set_node({3, 1, 0}, Node("tnt:tnt_burning"));
  s.set_node({0, 1, 3}, Node("tnt:gunpowder_burning"));
  tnt::TntDef def;
  def.radius = 4;
  // Nothing stands at the centre here, so the flag is set. The chain test above starts from a real
  // block and leaves it unset.
  def.explode_center = true;
  tnt_of(s).boom(Vec3{0, 1, 0}, def);
  // Without this the checks below would also pass if no explosion had happened, or only a smaller
  // one.
  ASSERT_EQ(tnt_test::logged_radius(s), 4);
  EXPECT_EQ(s.node({3, 1, 0}).name, "tnt:tnt_burning");
  EXPECT_EQ(s.node({0, 1, 3}).name, "tnt:gunpowder_burning");
}

TEST(TntChain, AQueuedBlockExplodesEvenWhenAnotherBlastClearedIt) {
  TestServer s(options({{"tnt_radius", "4"}}));
  floor_and_player(s, {0, 1, 16});
  // Both certainly hit by the first blast and within two nodes of each other: whichever goes
  // off first consumes the other, which still explodes where it stood, with its own owner.
  s.set_node({3, 1, 0}, Node("tnt:tnt"));
  s.meta({3, 1, 0}).set_string("owner", "bob");
  s.set_node({3, 1, 1}, Node("tnt:tnt"));
  s.meta({3, 1, 1}).set_string("owner", "cy");
  tnt::TntDef def;
  def.radius = tnt_of(s).tnt_radius();
  def.explode_center = true;
  tnt_of(s).boom(Vec3{0, 1, 0}, def);
  s.step(0.2);
  // The starting blast plus both queued blocks, even though one of the two was cleared before its
  // turn.
  EXPECT_EQ(action_lines(s, "detonated at").size(), 3u);
  EXPECT_EQ(action_lines(s, "TNT owned by bob detonated at (3,1,0)").size(), 1u);
  EXPECT_EQ(action_lines(s, "TNT owned by cy detonated at (3,1,1)").size(), 1u);
  // The one that went first was enlarged by the other: radii 5 and 4, in some order.
  std::vector<std::string> radii;
  // Each line ends in its radius, so the text after the last space is the number. The ownerless
  // starting blast matches this prefix too and comes first.
  for (const std::string& line : action_lines(s, "TNT owned by "))
    radii.push_back(line.substr(line.rfind(' ') + 1));
  // Sorting skips the first entry, which is known to be the starting blast's 4. Only the two
  // queued blasts may come in either order.
  std::sort(radii.begin() + 1, radii.end());
  EXPECT_EQ(radii, (std::vector<std::string>{"4", "4", "5"}));
}

// ---- fuses ----

TEST(Fuse, BurnsOneNodePerSecondAndLightsWhatItReaches) {
  TestServer s(options());
  TestPlayer sam = floor_and_player(s, {2, 1, 3});
  for (int32_t x = 0; x <= 3; ++x) s.set_node({x, 1, 0}, Node("tnt:gunpowder"));
  s.set_node({4, 1, 0}, Node("tnt:tnt"));
  sam.give("default:torch").punch({0, 1, 0});
  EXPECT_EQ(action_lines(s, "sam ignites tnt:gunpowder at (0,1,0)").size(), 1u);

  auto state = [&](int32_t x) { return s.node({x, 1, 0}).name; };
  // Round 0 checks the state right after the punch, before time passes. In round 2, after two
  // seconds, x 0 and 1 are air, 2 burns and 3 is untouched.
  for (int32_t k = 0; k <= 3; ++k) {
    SCOPED_TRACE(k);
    if (k > 0) s.step(1);
    for (int32_t x = 0; x < k; ++x) EXPECT_EQ(state(x), "air");
    EXPECT_EQ(state(k), "tnt:gunpowder_burning");
    for (int32_t x = k + 1; x <= 3; ++x) EXPECT_EQ(state(x), "tnt:gunpowder");
  }
  s.step(1);
  EXPECT_EQ(state(3), "air");
  EXPECT_EQ(state(4), "tnt:tnt_burning");
}

TEST(Fuse, ClimbsAndDescendsOneNodePerStep) {
  TestServer s(options());
  floor_and_player(s);
  s.set_node({0, 1, 0}, Node("tnt:gunpowder"));
  // The stone stands between the two lower pieces, which are two nodes apart. The fire can only
  // get across over the piece on top, one diagonal step up and one down.
  s.set_node({1, 1, 0}, Node("default:stone"));
  s.set_node({1, 2, 0}, Node("tnt:gunpowder"));
  s.set_node({2, 1, 0}, Node("tnt:gunpowder"));
  tnt_of(s).burn({0, 1, 0});
  EXPECT_EQ(s.node({0, 1, 0}).name, "tnt:gunpowder_burning");
  s.step(1);
  EXPECT_EQ(s.node({1, 2, 0}).name, "tnt:gunpowder_burning");  // one up
  EXPECT_EQ(s.node({2, 1, 0}).name, "tnt:gunpowder");
  s.step(1);
  EXPECT_EQ(s.node({2, 1, 0}).name, "tnt:gunpowder_burning");  // and down again
}

TEST(Fuse, BurningGunpowderIsNotRelit) {
  TestServer s(options());
  floor_and_player(s);
  s.set_node({0, 1, 0}, Node("tnt:gunpowder"));
  tnt_of(s).burn({0, 1, 0});
  // Half of the one second a piece burns, so it is still alight when `burn()` is called again.
  s.step(0.5);
  const double elapsed = s.map().get_node_timer({0, 1, 0}).get_elapsed();
  // If no time had been counted, a restarted timer would also read 0 and the comparison below
  // would prove nothing.
  ASSERT_GT(elapsed, 0);
  tnt_of(s).burn({0, 1, 0});
  EXPECT_DOUBLE_EQ(s.map().get_node_timer({0, 1, 0}).get_elapsed(), elapsed);
}

TEST(Fuse, PiecesConnectToEachOtherAndNothingElse) {
  TestServer s(options());
  const int a = engine::group_rating(s.content().find_node("tnt:gunpowder")->groups,
                                     "connect_to_raillike");
  const int b = engine::group_rating(s.content().find_node("tnt:gunpowder_burning")->groups,
                                     "connect_to_raillike");
  // Two nodes that both lacked the group would have equal ratings as well, so the shared value
  // must also be non-zero.
  EXPECT_NE(a, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(s.content().raillike_group("gunpowder"), a);
  // A different number from the one for "rail" keeps gunpowder from joining up with rails.
  EXPECT_NE(s.content().raillike_group("rail"), a);
}

// ---- ignition beside flames and lava ----

TEST(Ignition, ExplosivesBesideFlamesOrLavaAreLitWhileEnabled) {
  struct Case {
    std::string igniter;
    std::string target;
    bool enabled;
    std::string after;
  };
  // The disabled row uses gunpowder because "tnt:tnt" is not registered when explosives are off.
  // The stone row is the control: a neighbour that is no igniter lights nothing.
  const Case cases[] = {
      {"default:lava_source", "tnt:tnt", true, "tnt:tnt_burning"},
      {"fire:basic_flame", "tnt:gunpowder", true, "tnt:gunpowder_burning"},
      {"default:lava_source", "tnt:gunpowder", false, "tnt:gunpowder"},
      {"default:stone", "tnt:tnt", true, "tnt:tnt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.igniter + " " + c.target + (c.enabled ? "" : " off"));
    TestServer s(options({{"enable_tnt", c.enabled ? "true" : "false"}}));
    floor_and_player(s, {0, 1, 8});
    s.set_node({0, 1, 0}, Node(c.target));
    s.set_node({1, 1, 0}, Node(c.igniter));
    // Long enough for the ignition to happen, but the lit node must still be there afterwards.
    // Gunpowder burns out after one second and a block explodes after four, so a longer step could
    // miss the burning form.
    s.step(4.5);
    EXPECT_EQ(s.node({0, 1, 0}).name, c.after);
  }
}

// ---- registration ----

TEST(RegisterTnt, NamesTexturesAndTheRecordWrittenBack) {
  struct Case {
    std::string name;
    std::string node;
    std::string short_name;
    std::string top;  // given, or "" for the default
    std::string expect_top;
  };
  // A bare name gets the "tnt:" prefix, while a name with its own prefix is kept. Textures use
  // only the part after the colon, so "test:big_one2" gives "big_one2_side.png".
  const Case cases[] = {
      {"big", "tnt:big", "big", "", "big_top.png"},
      {"test:big", "test:big", "big", "", "big_top.png"},
      {"test:big_one2", "test:big_one2", "big_one2", "custom.png", "custom.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the server because the load hook fills it by reference while the server is
    // being constructed.
    tnt::TntDef seen;
    TestServer s(options({}, [&](engine::Server& srv) {
      tnt::TntDef d;
      d.name = c.name;
      d.description = "Big TNT";
      d.radius = 5;
      d.tiles.top = c.top;
      srv.package<tnt::Tnt>().register_tnt(d);
      // Copied after the call, since `register_tnt` writes the short name and the derived radius
      // back into the record it is given.
      seen = d;
    }));
    EXPECT_EQ(seen.name, c.short_name);
    // Left out of the record, the damage radius becomes twice the radius: 5 gives 10.
    EXPECT_EQ(seen.damage_radius, 10);
    const engine::NodeDef* block = s.content().find_node(c.node);
    const engine::NodeDef* burning = s.content().find_node(c.node + "_burning");
    // Stops here if either form is missing, because the lines below dereference both pointers.
    ASSERT_TRUE(block && burning);
    EXPECT_EQ(block->description, "Big TNT");
    ASSERT_EQ(block->tiles.size(), 3u);
    EXPECT_EQ(block->tiles[0].name, c.expect_top);
    EXPECT_EQ(block->tiles[1].name, c.short_name + "_bottom.png");
    EXPECT_EQ(block->tiles[2].name, c.short_name + "_side.png");
    EXPECT_EQ(burning->tiles[0].name, c.short_name + "_top_burning_animated.png");
    EXPECT_EQ(burning->tiles[0].animation, "vertical_frames:16:16:1");
    EXPECT_EQ(engine::group_rating(block->groups, "tnt"), 1);
  }
}

TEST(RegisterTnt, ARecordWithoutEitherRadiusStopsStartUp) {
  TestOptions o = options({}, [](engine::Server& srv) {
    tnt::TntDef d;
    d.name = "dud";
    srv.package<tnt::Tnt>().register_tnt(d);
  });
  // The load hook runs during construction, so the server has to be created inside the macro for
  // the exception to be caught.
  EXPECT_THROW(TestServer s(o), engine::LoadError);
}

}  // namespace
