// Kelp and corals: planting onto their base block under water, the refusals, and the base
// block coming back when the plant is dug.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/world/map.h"
#include "mods/default/tests/nature_fixture.h"

namespace {

using default_test::player_near;
using default_test::still_time;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// A root block on stone at the origin with `depth` nodes of `liquid` above it.
void sea(TestServer& s, const char* root, const char* liquid, int depth) {
  // The stone goes in first, so the root block has something solid beneath it before the liquid is
  // stacked on top.
  s.set_node({0, -1, 0}, Node("default:stone"));
  s.set_node({0, 0, 0}, Node(root));
  for (int y = 1; y <= depth; ++y) s.set_node({0, y, 0}, Node(liquid));
}

// Each row allows up to twelve placements, because the kelp's height varies and a tall one can
// miss the water. The tip has to lie in a source node at y = height: with depth 3 even a kelp of 4
// ends at y 4, above the water, while depth 6 fills y 1 to 6.
TEST(Kelp, PlantedOnlyOnSandWhoseTipReachesStandingWater) {
  struct Case {
    const char* root;
    const char* liquid;
    int depth;
    bool planted;  // within a few tries
  };
  const Case cases[] = {
      {"default:sand", "default:water_source", 3, false},  // the shortest kelp is 4
      {"default:sand", "default:water_source", 6, true},
      {"default:sand", "default:river_water_source", 6, true},
      {"default:sand", "default:water_flowing", 6, false},  // the tip needs a source
      {"default:dirt", "default:water_source", 6, false},
      {"default:sand", "air", 6, false},  // dry land
  };
  for (const Case& c : cases) {
    // A new server and player for each row, so a block or a spent item from one row cannot decide
    // the next.
    TestServer s(still_time());
    TestPlayer sam = player_near(s, {0, 0, 0});
    sea(s, c.root, c.liquid, c.depth);
    sam.give("default:sand_with_kelp 10");
    // The loop stops at the first success, so a planted row uses one item, 10 to 9. A refused row
    // runs through its twelve tries and must still hold 10.
    for (int i = 0; i < 12 && s.node({0, 0, 0}).name != "default:sand_with_kelp"; ++i)
      sam.place({0, 0, 0}, engine::Face::PosY);
    const std::string what =
        std::string(c.root) + " under " + std::to_string(c.depth) + " " + c.liquid;
    // A refusal has to leave the root block as it was, which is why the expected name falls back
    // to the row's own root.
    EXPECT_EQ(s.node({0, 0, 0}).name, c.planted ? "default:sand_with_kelp" : c.root) << what;
    EXPECT_EQ(sam.wielded().count(), c.planted ? 9 : 10) << what;
    EXPECT_TRUE(sam.chats().empty()) << what;
  }
}

TEST(Kelp, StoresItsHeightInSixteenths) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  sea(s, "default:sand", "default:water_source", 4);  // only a kelp of 4 reaches water
  sam.give("default:sand_with_kelp 99");
  // Taller picks are refused at this depth, so more tries are allowed than in the table test. The
  // assertion after the loop stops the test before the param2 of plain sand could be read.
  for (int i = 0; i < 40 && s.node({0, 0, 0}).name != "default:sand_with_kelp"; ++i)
    sam.place({0, 0, 0}, engine::Face::PosY);
  ASSERT_EQ(s.node({0, 0, 0}).name, "default:sand_with_kelp");
  // A height of 4 times 16 gives 64.
  EXPECT_EQ(s.node({0, 0, 0}).param2, 64);
}

TEST(Kelp, ProtectionRefusesWithAnUntranslatedMessage) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  sea(s, "default:sand", "default:water_source", 6);
  std::vector<Pos> violations;
  // The root at y 0 stays unprotected, so the refusal has to come from checking a position above
  // it.
  s->core().is_protected = [](Pos p, const std::string&) { return p.y > 0; };  // the water
  s->hooks().protection_violation.add([&](Pos p, const std::string&) { violations.push_back(p); },
                                      "test");
  sam.give("default:sand_with_kelp 10").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 0, 0}).name, "default:sand");
  EXPECT_EQ(sam.wielded().count(), 10);
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"Node is protected"});
  // One refused placement reports one violation, and it names the root block although the
  // protected positions lie above it.
  EXPECT_EQ(violations, (std::vector<Pos>{Pos{0, 0, 0}}));
}

TEST(Kelp, CreativePlantingKeepsTheCountAndDiggingLeavesSand) {
  TestServer s(still_time({{"creative_mode", "true"}}));
  TestPlayer sam = player_near(s, {0, 0, 0});
  sea(s, "default:sand", "default:water_source", 6);
  // Six nodes of water are enough for a single placement to succeed, so there is no retry loop
  // here.
  sam.give("default:sand_with_kelp 10").place({0, 0, 0}, engine::Face::PosY);
  ASSERT_EQ(s.node({0, 0, 0}).name, "default:sand_with_kelp");
  EXPECT_EQ(sam.wielded().count(), 10);

  // The kelp and its base block are one node, so digging must put sand back at this position, not
  // air.
  sam.give("test:pick").dig({0, 0, 0});
  EXPECT_EQ(s.node({0, 0, 0}).name, "default:sand");
}

TEST(Coral, CreativePlantingKeepsTheCount) {
  TestServer s(still_time({{"creative_mode", "true"}}));
  TestPlayer sam = player_near(s, {0, 0, 0});
  // The coral replaces the skeleton at y 0; the water at y 1 only has to be there.
  s.set_node({0, 0, 0}, Node("default:coral_skeleton"));
  s.set_node({0, 1, 0}, Node("default:water_source"));
  sam.give("default:coral_green 5").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 0, 0}).name, "default:coral_green");
  EXPECT_EQ(sam.wielded().count(), 5);
}

TEST(Coral, PlantedOnASkeletonInFrontOfASeaWaterSource) {
  struct Case {
    const char* what;
    engine::Face face;
    const char* in_front;
    bool planted;
  };
  // For corals the plain water source counts, from the top or from a side. River water, which a
  // kelp accepts, is refused.
  const Case cases[] = {
      {"on top, under water", engine::Face::PosY, "default:water_source", true},
      {"on a side facing water", engine::Face::PosX, "default:water_source", true},
      {"on a side facing air", engine::Face::PosX, "air", false},
      {"on top, under river water", engine::Face::PosY, "default:river_water_source", false},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    TestPlayer sam = player_near(s, {0, 0, 0});
    // A param2 of 3 instead of 0 makes a value that planting resets show up.
    s.set_node({0, 0, 0}, Node("default:coral_skeleton", 0, 3));
    // The skeleton sits at the origin, so the face's direction is also the position of the node in
    // front of it.
    s.set_node(engine::face_dir(c.face), Node(c.in_front));
    sam.give("default:coral_pink 5").place({0, 0, 0}, c.face);
    const Node root = s.node({0, 0, 0});
    EXPECT_EQ(root.name, c.planted ? "default:coral_pink" : "default:coral_skeleton") << c.what;
    EXPECT_EQ(root.param2, 3) << c.what << ": the skeleton's parameters are kept";
    EXPECT_EQ(sam.wielded().count(), c.planted ? 4 : 5) << c.what;
  }
}

TEST(Coral, ProtectionIsLoggedAndReportedWithoutAMessage) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  s.set_node({0, 0, 0}, Node("default:coral_skeleton"));
  s.set_node({0, 1, 0}, Node("default:water_source"));
  std::vector<Pos> violations;
  // The skeleton itself is not protected, so the check on the water node in front of it must be
  // what refuses.
  s->core().is_protected = [](Pos p, const std::string&) { return p == Pos{0, 1, 0}; };
  s->hooks().protection_violation.add([&](Pos p, const std::string&) { violations.push_back(p); },
                                      "test");
  sam.give("default:coral_cyan 5").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 0, 0}).name, "default:coral_skeleton");
  EXPECT_EQ(sam.wielded().count(), 5);
  EXPECT_TRUE(sam.chats().empty());
  // The violation and the log line below both give the skeleton's position, not that of the
  // protected water.
  EXPECT_EQ(violations, (std::vector<Pos>{Pos{0, 0, 0}}));
  auto lines = default_test::action_lines(s);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "sam tried to place default:coral_cyan at protected position (0,0,0)"),
            lines.end());
}

TEST(Coral, DiggingGivesTheCoralAndLeavesItsBase) {
  struct Case {
    const char* coral;
    const char* gives;
    const char* leaves;
  };
  // Green coral drops itself and puts the skeleton back. Brown and orange drop the skeleton as an
  // item and leave nothing standing.
  const Case cases[] = {
      {"default:coral_green", "default:coral_green", "default:coral_skeleton"},
      {"default:coral_brown", "default:coral_skeleton", "air"},
      {"default:coral_orange", "default:coral_skeleton", "air"},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    TestPlayer sam = player_near(s, {0, 0, 0});
    s.set_node({0, 0, 0}, Node(c.coral));
    sam.give("test:pick").dig({0, 0, 0});
    EXPECT_EQ(s.node({0, 0, 0}).name, c.leaves) << c.coral;
    EXPECT_TRUE(sam.inv().contains_item("main", ItemStack(c.gives))) << c.coral;
  }
}

}  // namespace
