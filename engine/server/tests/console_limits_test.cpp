// Console lines at the integer and map limits answer an error or work, and nothing they reach
// overflows (the sanitized suite runs these too); player actions refuse positions outside the
// map before adding a face; a falling player's steps generate a bounded amount.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/server/item_actions.h"
#include "engine/server/privileges.h"
#include "engine/server/server.h"
#include "engine/server/server_util.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestPlayer;
using testing::TestServer;

// Drives a test server through console text lines, through direct calls of the player action
// functions and through timed steps, with test:stone registered as the node to work with. The
// first test runs a table of lines in order against a single world, so later rows build on what
// earlier rows did to Sam and to the map. The next two reach the same map edge by other routes:
// action functions called with positions and faces, and the teleport chat command. The last counts
// generated blocks per step while a player falls, then waits for his surroundings to become active
// once he is held still.
TestOptions stone_world() {
  return TestOptions{.load = [](Server& server) {
    NodeDef stone;
    stone.groups = {{"cracky", 3}};
    server.content().register_node("test:stone", stone);
  }};
}

// With a start of 0, rfind can match at index 0 only, so this is a prefix test. An empty answer or
// one of several lines gives false, even when one of those lines has the prefix.
bool is_error(const std::vector<std::string>& out) {
  return out.size() == 1 && out[0].rfind("error: ", 0) == 0;
}

// Row order matters: the pos row that puts Sam at 31006,31005,31006 has to come before the place,
// use, dig and punch rows at the corner 31007,31007,31007, so that he stands next to that node
// when they run.
TEST(ConsoleLimits, LinesAtTheIntegerAndMapLimitsAnswerAnErrorOrWork) {
  TestServer s(stone_world());
  s.join("sam");
  ASSERT_FALSE(is_error(s.run("give sam test:stone 99")));
  // The map ends at +-31007 (the generator's limit); 2^31 and 2^63 are the integer ends.
  struct Case {
    // Several limits appear as a pair, the last value that works and the first that is refused:
    // 31007 and 31008 for a coordinate, 65535 and 65536 for a craft count or hp. The radius pair
    // 107412 and 107413 fits the map's diagonal: 2 * 31007 = 62014 along each axis, times the
    // square root of 3, is about 107411.4, rounded up 107412.
    std::string line;
    bool error;
  } cases[] = {
      {"node 2147483648,0,0", true},
      {"node -2147483649,0,0", true},
      {"node -2147483648,0,0", true},
      {"node 2147483647,2147483647,2147483647", true},
      {"node 31008,0,0", true},
      {"node 0,-31008,0", true},
      {"node 31007,-31007,31007", false},
      {"setnode 0,0,31008 test:stone", true},
      {"setnode -31007,31007,-31007 test:stone", false},
      {"setnode 0,0,0 test:stone 256", true},
      {"setnode 0,0,0 test:stone -1", true},
      {"setnode 0,0,0 ignore", true},
      {"meta 0,-2147483648,0", true},
      {"meta 31007,31007,31007", false},
      {"timer 2147483647,0,0", true},
      {"timer -31007,0,0", false},
      {"inv nodemeta:31008,0,0", true},
      {"inv nodemeta:-2147483648,0,0", true},
      {"inv nodemeta:31007,0,0", false},
      {"objects -5,9,-3 9223372036854775808", true},
      {"objects 0,0,0 1e308", true},
      {"objects 0,0,0 nan", true},
      {"objects 0,0,0 inf", true},
      {"objects 0,0,0 -inf", true},
      {"objects 0,0,0 107413", true},
      {"objects 0,0,0 107412", false},
      {"objects 0,0,0 0", false},
      {"objects 31008,0,0 1", true},
      {"objects nan,0,0 1", true},
      {"objects -31007,31007,-31007 107412", false},
      {"object 4294967296", true},
      {"object -1", true},
      {"step nan", true},
      {"step inf", true},
      {"step 1000001", true},
      {"step 1e-300", false},
      {"time nan", true},
      {"time 1", false},
      {"@sam place -31000,-2147483648,-1 -y", true},
      {"@sam place 2147483647,0,0 +x", true},
      {"@sam dig -2147483648,0,0", true},
      {"@sam punch 0,31008,0", true},
      {"@sam use 31008,0,0 +x", true},
      {"@sam use -2147483648,-2147483648,-2147483648 -x", true},
      {"@sam pos 31008,0,0", true},
      {"@sam pos 2147483648,0,0", true},
      {"@sam pos 1e308,0,0", true},
      {"@sam pos nan,0,0", true},
      {"@sam pos 31006,31005,31006", false},
      {"@sam place 31007,31007,31007 +y", false},
      {"@sam place 31007,31007,31007 +x", false},
      {"@sam use 31007,31007,31007 +z", false},
      {"@sam dig 31007,31007,31007", false},
      {"@sam punch 31007,31007,31007", false},
      {"@sam wield 0", true},
      {"@sam wield 2147483648", true},
      {"@sam wield 9223372036854775808", true},
      {"@sam wield 1", false},
      {"@sam drop 65536", true},
      {"@sam drop -9223372036854775808", true},
      {"@sam drop 0", true},
      {"@sam move current_player main 65537 current_player main 1", true},
      {"@sam move current_player main 1 current_player main 0", true},
      {"@sam move nodemeta:31008,0,0 main 1 current_player main 1", true},
      {"@sam move current_player main 1 nodemeta:0,-2147483648,0 main 1", true},
      {"@sam move current_player main 65536 current_player main 1 65535", false},
      {"@sam craft 65536", true},
      {"@sam craft 65535", false},
      {"@sam hp 65536", true},
      {"@sam hp -1", true},
      {"@sam hp 2147483648", true},
      {"@sam look nan 0", true},
      {"@sam look inf 0", true},
      {"@sam look 0 90.0001", true},
      {"@sam look 1e308 -90", false},
      {"@sam drop 65535", false},
      {"@sam hp 65535", false},
  };
  for (const auto& c : cases) {
    auto out = s.run(c.line);
    if (c.error) {
      EXPECT_TRUE(is_error(out)) << c.line << " -> " << (out.empty() ? "(nothing)" : out[0]);
    } else {
      // A line that works may answer with several lines or none, so each is checked by itself;
      // is_error would overlook an error among several.
      for (const auto& l : out) EXPECT_NE(l.rfind("error: ", 0), 0u) << c.line << " -> " << l;
    }
    // Wherever the lines put the player, it stays a place inside the map.
    ObjectRef sam = s->get_player_by_name("sam");
    ASSERT_TRUE(sam.valid());
    EXPECT_TRUE(s.map().is_valid_position(to_node_pos(sam.get_pos()))) << c.line;
  }
  // Shows that the setnode row at this corner really wrote the node, which a mere lack of an error
  // answer would not prove.
  EXPECT_EQ(s.node({-31007, 31007, -31007}).name, "test:stone");
}

// These calls bypass the console's parsing, so the refusal has to come from the action functions
// themselves.
TEST(ConsoleLimits, PlayerActionsRefusePositionsOutsideTheMapBeforeAddingAFace) {
  TestServer s(stone_world());
  TestPlayer sam = s.join("sam");
  sam.give("test:stone 10");
  s.log().start_capture();
  // The first two leave no room for a step along some face: INT32_MIN - 1 and INT32_MAX + 1 do not
  // fit the type. The last two are one node past the limit of 31007, where the arithmetic is
  // harmless and the map check alone must refuse.
  const Pos outside[] = {{-31000, INT32_MIN, -1}, {INT32_MAX, INT32_MAX, INT32_MAX},
                         {31008, 0, 0}, {0, 0, -31008}};
  for (Pos p : outside) {
    for (Face f : {Face::PosX, Face::NegX, Face::PosY, Face::NegY, Face::PosZ, Face::NegZ}) {
      player_place(s.server(), sam.ref(), p, f);
      player_rightclick_node(s.server(), sam.ref(), p, f);
      player_use(s.server(), sam.ref(), PointedThing::node(p, p + face_dir(f)));
    }
    EXPECT_FALSE(player_dig(s.server(), sam.ref(), p));
    player_punch_node(s.server(), sam.ref(), p);
  }
  EXPECT_EQ(sam.wielded().to_string(), "test:stone 10");
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Warning, "outside the map; refused"));

  // At the edge the face may point past the limit: placing there fails, placing inside works.
  sam.set_pos({31006, 31005, 31006});
  s.set_node({31007, 31007, 31007}, Node("test:stone"));
  // PosY points at y = 31007 + 1 = 31008, outside, so the stack must stay at 10. NegY below points
  // at 31006, inside, and uses up one stone.
  player_place(s.server(), sam.ref(), {31007, 31007, 31007}, Face::PosY);
  EXPECT_EQ(sam.wielded().count(), 10);
  player_place(s.server(), sam.ref(), {31007, 31007, 31007}, Face::NegY);
  EXPECT_EQ(sam.wielded().count(), 9);
  EXPECT_EQ(s.node({31007, 31006, 31007}).name, "test:stone");
}

TEST(ConsoleLimits, TeleportingAndStoredPlacesStayInsideTheMap) {
  TestServer s(stone_world());
  TestPlayer sam = s.join("sam");
  TestPlayer ann = s.join("ann");
  s->privileges().set_player_privs("sam", parse_privs("interact, teleport, server"));
  ann.set_pos({31007, 10, 0});
  // Beside a player at the edge: at the edge itself.
  s.run("@sam chat /teleport ann");
  EXPECT_EQ(sam.ref().get_pos().x, 31007);
  for (const char* bad : {"2147483648,0,0", "31008,0,0", "0,nan,0", "1e308,0,0"}) {
    // Puts Sam back at a known place for each target, so that a teleport that wrongly went through
    // cannot hide behind the position left by the one before.
    sam.set_pos({1, 2, 3});
    s.run(std::string("@sam chat /teleport ") + bad);
    EXPECT_EQ(sam.ref().get_pos(), Vec3(1, 2, 3)) << bad;
  }
}

TEST(ConsoleLimits, AFallingPlayerStepsInBoundedGenerationAndTheAreaFillsInAfterwards) {
  // Flat ground at y = 0 and a budget of 8 blocks an update.
  TestOptions o = stone_world();
  // 4096 is 16 * 16 * 16, the nodes of one block, so the setting is a budget in nodes that comes
  // to 8 blocks.
  o.settings = {{"mg_name", "flat"},
                {"flat_ground_level", "0"},
                {"generation_nodes_per_step", std::to_string(8 * 4096)}};
  TestServer s(o);
  TestPlayer sam = s.join("sam");
  sam.set_pos({10, 3000, 0});  // arriving brings the area in at once
  Map& map = s.map();
  const double start_y = sam.ref().get_pos().y;
  for (int tick = 0; tick < 60; ++tick) {
    // Taken anew each tick, after the arrival above has done its generating, so the difference
    // belongs to this one step.
    const uint64_t before = map.generated_block_count();
    s->step(0.09);
    EXPECT_LE(map.generated_block_count() - before, 8u) << "tick " << tick;
    // The block the player is in always comes first.
    EXPECT_TRUE(map.is_block_active(block_of(to_node_pos(sam.ref().get_pos())))) << "tick " << tick;
  }
  EXPECT_LT(sam.ref().get_pos().y, start_y - 100);  // it fell through several blocks

  // Held still, the blocks around come in over the next steps: 125 at 8 a step.
  PhysicsOverride still;
  // Zero gravity alone would let him keep the speed he has gathered, so the velocity is cleared as
  // well.
  still.gravity = 0;
  sam.ref().set_physics_override(still);
  sam.ref().set_velocity({0, 0, 0});
  const Pos here = block_of(to_node_pos(sam.ref().get_pos()));
  int steps = 0;
  // Looks at the cube from -2 to 2 around the player's block on each axis, 5 * 5 * 5 = 125 blocks.
  auto all_active = [&] {
    for (int dz = -2; dz <= 2; ++dz)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (!map.is_block_active(here + Pos{dx, dy, dz})) return false;
    return true;
  };
  // The cap of 20 ends the loop if the area never fills; the check after it then fails instead of
  // hanging.
  while (!all_active() && steps < 20) {
    s->step(0.09);
    ++steps;
  }
  EXPECT_TRUE(all_active());
  // 125 / 8 = 15.6, so 16 steps are enough even if none of the blocks was there at the start.
  EXPECT_LE(steps, 16);
  // Had he drifted into another block, the cube counted above would no longer be the one around
  // him.
  EXPECT_EQ(block_of(to_node_pos(sam.ref().get_pos())), here);
}

}  // namespace
}  // namespace engine
