// The hammer's sofa shapes, the quarter turn of both tools, and their wear.

#include <gtest/gtest.h>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;

// The tests give a player a tool, use it (the hammer's reshaping) or place it (the quarter turn of
// both tools) on a node, then compare the node and the wear with a whole number of actions. WEAR
// repeats the constant that tools.cpp keeps private to itself, so the two must change together. A
// refused action is expected to cost nothing, while a hammer blow on a node it cannot reshape
// still counts.
constexpr int WEAR = 329;  // 65535 / 199: the 200th action breaks a tool

struct Workshop : Room {
  TestPlayer sam;
  explicit Workshop(TestOptions o = room_options())
      : Room(std::move(o)), sam(stand("sam", {2, -0.5, 0})) {}
  int wear() { return sam.wielded().wear(); }
};

TEST(Hammer, CyclesASofaThroughItsShapes) {
  Workshop w;
  w.s.set_node({0, 0, 0}, Node(hf("sofa_red"), 0, 1));
  w.sam.give(hf("hammer"));
  // The prefix "sofa_" also matches "sofa_r_red", but the rest, "r_red", has to be rejected as a
  // colour for the search to reach "sofa_r_". The fifth use wraps round to the single sofa, and
  // facing 1 is kept throughout.
  for (const char* shape : {"sofa_r_red", "sofa_m_red", "sofa_l_red", "sofa_c_red", "sofa_red"}) {
    w.sam.use({0, 0, 0}, Face::PosY);
    EXPECT_EQ(w.s.node({0, 0, 0}), Node(hf(shape), w.s.node({0, 0, 0}).param1, 1));
  }
  EXPECT_EQ(w.wear(), 5 * WEAR);
}

TEST(Hammer, OtherNodesStayButTheHammerWears) {
  Workshop w;
  w.s.set_node({0, 0, 0}, "default:stone");
  w.s.set_node({1, 0, 0}, Node(hf("chair2_red"), 0, 0));
  w.sam.give(hf("hammer"));
  w.sam.use({0, 0, 0}, Face::PosY);
  w.sam.use({1, 0, 0}, Face::PosY);
  EXPECT_EQ(w.s.node({0, 0, 0}).name, "default:stone");
  EXPECT_EQ(w.s.node({1, 0, 0}).name, hf("chair2_red"));
  EXPECT_EQ(w.wear(), 2 * WEAR);
}

TEST(Hammer, ProtectedSofaIsLeftAlone) {
  Workshop w;
  w.s.set_node({0, 0, 0}, hf("sofa_blue"));
  w.protected_at->insert({0, 0, 0});
  w.sam.give(hf("hammer"));
  w.sam.use({0, 0, 0}, Face::PosY);
  EXPECT_EQ(w.s.node({0, 0, 0}).name, hf("sofa_blue"));
  EXPECT_EQ(w.violations, (std::vector<Pos>{{0, 0, 0}}));
  // The protection check returns before the wear is added.
  EXPECT_EQ(w.wear(), 0);
}

TEST(Tools, QuarterTurnKeepsTheNodeAndItsItems) {
  for (const char* tool : {"hollin_furniture:hammer", "hollin_furniture:shears"}) {
    SCOPED_TRACE(tool);
    Workshop w;
    w.s.set_node({0, 0, 0}, Node("default:chest", 0, 0));
    // A filled slot shows whether the turn keeps the metadata, which it does by swapping the node
    // instead of setting it anew.
    w.s.meta({0, 0, 0}).inventory().set_stack("main", 5, ItemStack("default:dirt", 12));
    w.sam.give(tool);
    // Starting from facing 0, the fourth turn wraps from 3 back to 0.
    for (int facing : {1, 2, 3, 0}) {
      w.sam.place({0, 0, 0}, Face::PosX);
      EXPECT_EQ(w.s.node({0, 0, 0}),
                Node("default:chest", w.s.node({0, 0, 0}).param1, uint8_t(facing)));
    }
    EXPECT_EQ(w.s.meta({0, 0, 0}).inventory().get_stack("main", 5).to_string(), "default:dirt 12");
    EXPECT_EQ(w.sam.form(), nullptr) << "the chest's own right-click does not run";
    EXPECT_EQ(w.wear(), 4 * WEAR);
  }
}

TEST(Tools, TurnOfEachFacing) {
  struct Case {
    std::string node;
    int facing, turned;
  };
  // The turn adds one and gives 0 for any result above 3, so 2 becomes 3, while 3, 7, 9 and 23 all
  // become 0.
  const Case cases[] = {
      {hf("chair_wood"), 0, 1},  {hf("chair_wood"), 3, 0}, {hf("chair_wood"), 7, 0},
      {hf("chair_wood"), 23, 0}, {hf("sofa_c_red"), 2, 3},
      // A second parameter without a meaning takes the same new value.
      {"default:stone", 0, 1},   {"default:stone", 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + " " + std::to_string(c.facing));
    Workshop w;
    w.s.set_node({0, 0, 0}, Node(c.node, 0, uint8_t(c.facing)));
    w.sam.give(hf("shears")).place({0, 0, 0}, Face::PosY);
    EXPECT_EQ(w.s.node({0, 0, 0}).name, c.node);
    EXPECT_EQ(w.s.node({0, 0, 0}).param2, c.turned);
    EXPECT_EQ(w.wear(), WEAR);
    EXPECT_FALSE(w.attached("sam")) << "turning a chair seats nobody";
  }
}

TEST(Tools, TurnLeavesWhatIsNoFacingAlone) {
  // A torch's second parameter is its wall mounting, a dry shrub's its plant shape, and a
  // protected node belongs to someone else: none of them turns, and the tool does not wear.
  struct Case {
    const char* what;
    Node node;
    bool protect;
  };
  // The first two are refused because their second parameter is no facing, the chest only by the
  // protection check that comes after.
  const Case cases[] = {
      {"wall torch", Node("default:torch_wall", 0, 2), false},
      {"dry shrub", Node("default:dry_shrub", 0, 4), false},
      {"protected chest", Node("default:chest", 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workshop w;
    w.s.set_node({1, 0, 0}, "default:stone");  // what the torch hangs on
    w.s.set_node({0, 0, 0}, c.node);
    if (c.protect) w.protected_at->insert({0, 0, 0});
    w.sam.give(hf("hammer")).place({0, 0, 0}, Face::PosY);
    EXPECT_EQ(w.s.node({0, 0, 0}), Node(c.node.name, w.s.node({0, 0, 0}).param1, c.node.param2));
    EXPECT_EQ(w.wear(), 0);
  }
}

TEST(Tools, ADoorIsNeverTurnedByHalves) {
  TestOptions o = room_options();
  o.packages.push_back("doors");
  Workshop w(o);
  w.sam.give("doors:door_wood").place({0, -1, 0}, Face::PosY);
  const Node lower = w.s.node({0, 0, 0}), upper = w.s.node({0, 1, 0});
  // Without this check, a door that failed to be placed would leave air to compare with air, and
  // the test would pass.
  ASSERT_NE(lower.name, "air");
  w.sam.give(hf("hammer")).place({0, 0, 0}, Face::PosX);
  EXPECT_EQ(w.s.node({0, 0, 0}), lower);
  EXPECT_EQ(w.s.node({0, 1, 0}), upper);
}

TEST(Tools, ActionsAtNothingCostNothing) {
  Workshop w;
  w.sam.give(hf("shears"));
  w.sam.use();
  w.sam.secondary();
  // Wear would show up in the item string, so this equality covers the wear as well as the name
  // and count.
  EXPECT_EQ(w.sam.wielded().to_string(), hf("shears"));
}

TEST(Tools, ShearsUseOnlyWears) {
  Workshop w;
  w.s.set_node({0, 0, 0}, Node(hf("sofa_red"), 0, 0));
  w.sam.give(hf("shears")).use({0, 0, 0}, Face::PosY);
  EXPECT_EQ(w.s.node({0, 0, 0}).name, hf("sofa_red"));
  EXPECT_EQ(w.wear(), WEAR);
}

TEST(Tools, TheTwoHundredthActionBreaksTheTool) {
  for (const char* tool : {"hollin_furniture:hammer", "hollin_furniture:shears"}) {
    SCOPED_TRACE(tool);
    Workshop w;
    w.s.set_node({0, 0, 0}, "default:stone");
    // The item string gives name, count and wear: 199 * 329 = 65471, which leaves 64 of 65535. One
    // more action adds 329, goes past the limit and empties the hand.
    w.sam.give(std::string(tool) + " 1 " + std::to_string(199 * WEAR));
    EXPECT_EQ(65535 - w.wear(), 64);
    w.sam.use({0, 0, 0}, Face::PosY);
    EXPECT_TRUE(w.sam.wielded().empty());
  }
}

TEST(Tools, CreativeWorldNeverWears) {
  TestOptions o = room_options();
  o.settings.push_back({"creative_mode", "true"});
  Workshop w(o);
  w.s.set_node({0, 0, 0}, Node(hf("chair_wood"), 0, 0));
  w.sam.give(hf("hammer"));
  // That makes 1000 counted actions, five times the 200 that break a tool outside creative mode.
  for (int i = 0; i < 500; ++i) {
    w.sam.use({0, 0, 0}, Face::PosY);
    // The chair gets a real quarter turn each time, so this covers the wear step of a turn that
    // succeeds, not an early refusal.
    w.sam.place({0, 0, 0}, Face::PosY);
  }
  EXPECT_EQ(w.sam.wielded().to_string(), hf("hammer"));
}

}  // namespace
