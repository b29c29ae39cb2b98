// Fireflies show in dim light and hide in bright light on their node timers, are placed
// from the inventory into the air, and give way to building and flowing water.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/content/registry.h"
#include "mods/fireflies/tests/fixture.h"

namespace {

using engine::Face;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using fireflies_test::AT;
using fireflies_test::player_near;
using fireflies_test::set_light;
using fireflies_test::still_time;
using fireflies_test::UP;

// Both nodes are tried on each side of the limit: 11 gives the visible one and 12 the hidden one
// whatever the start, so there is no band of light in which the earlier state persists.
TEST(Fireflies, ShowUpToLightElevenAndHideAboveIt) {
  struct Case {
    std::string start;
    int light;
    std::string after;
  };
  const Case cases[] = {
      {"fireflies:firefly", 10, "fireflies:firefly"},
      {"fireflies:firefly", 11, "fireflies:firefly"},
      {"fireflies:firefly", 12, "fireflies:hidden_firefly"},
      {"fireflies:firefly", 15, "fireflies:hidden_firefly"},
      {"fireflies:hidden_firefly", 0, "fireflies:firefly"},
      {"fireflies:hidden_firefly", 11, "fireflies:firefly"},
      {"fireflies:hidden_firefly", 12, "fireflies:hidden_firefly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " at light " + std::to_string(c.light));
    TestServer s(still_time());
    player_near(s, AT);
    s.set_node(AT, Node(c.start));
    // Comes after the node is in place because set_light matches the light read at this very
    // position, and a visible firefly adds light of its own.
    set_light(s, AT, c.light);
    // Puts the next look at the light 1 second ahead, whatever setting the node did to the timer.
    // The step of 1.2 seconds then passes it once, far short of the following 30.
    s.map().get_node_timer(AT).start(1);
    s.step(1.2);
    EXPECT_EQ(s.node(AT).name, c.after);
    // Swapped or not, it looks at the light again 30 seconds later.
    EXPECT_DOUBLE_EQ(s.map().get_node_timer(AT).get_timeout(), 30);
    // Shows that the timer was started afresh: without a restart the elapsed time would be about
    // 1.2 by now.
    EXPECT_LT(s.map().get_node_timer(AT).get_elapsed(), 1);
  }
}

TEST(Fireflies, AtLightElevenBothInsectsShow) {
  TestServer s(still_time({"fireflies", "butterflies"}));
  player_near(s, AT);
  const Pos beside = AT + Pos{2, 0, 0};
  s.set_node(AT, Node("fireflies:hidden_firefly"));
  s.set_node(beside, Node("butterflies:hidden_butterfly_white"));
  set_light(s, AT, 11);
  // set_light only searched for a time that suits AT, so the light two nodes away has to be
  // confirmed before the butterfly's result means anything.
  ASSERT_EQ(s.map().get_node_light(beside, s->time_of_day()), 11);
  s.map().get_node_timer(AT).start(1);
  s.map().get_node_timer(beside).start(1);
  s.step(1.2);
  EXPECT_EQ(s.node(AT).name, "fireflies:firefly");
  EXPECT_EQ(s.node(beside).name, "butterflies:butterfly_white");
}

TEST(Fireflies, PlacingTakesTheAirInFrontOfThePointedFace) {
  struct Case {
    std::string label;
    std::string item;
    bool target_taken;
    // Either the position to be filled or the node pointed at; protection of one is enough to
    // refuse the placement.
    std::optional<Pos> protected_pos;
    bool placed;
  };
  // AT is (0, 5, 0), so the floor is (0, 4, 0) and its upper face leads to AT.
  const Pos floor = AT - UP;
  const Case cases[] = {
      {"a firefly onto the floor", "fireflies:firefly", false, std::nullopt, true},
      {"a hidden firefly onto the floor", "fireflies:hidden_firefly", false, std::nullopt, true},
      {"the target is taken", "fireflies:firefly", true, std::nullopt, false},
      {"the target is protected", "fireflies:firefly", false, AT, false},
      {"the pointed node is protected", "fireflies:firefly", false, floor, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(still_time());
    TestPlayer sam = player_near(s, AT);
    s.set_node(floor, Node("default:stone"));
    if (c.target_taken) s.set_node(AT, Node("default:stone"));
    if (c.protected_pos) fireflies_test::protect(s, {*c.protected_pos});
    // Three in hand make both outcomes visible: 2 left after a placement, still 3 after a refusal.
    sam.give(c.item + " 3").place(floor, Face::PosY);
    if (c.placed) {
      EXPECT_EQ(s.node(AT).name, c.item);
      // The short first timeout lets a new firefly adapt to the light soon; after that first look
      // it waits 30.
      EXPECT_DOUBLE_EQ(s.map().get_node_timer(AT).get_timeout(), 1);
      EXPECT_EQ(sam.wielded().count(), 2);
    } else {
      // AT holds stone in the taken case and air in the protected ones, so the check only rules
      // out the insect.
      EXPECT_NE(s.node(AT).name, c.item);
      // A refused placement must not leave a timer running on a position without a firefly.
      EXPECT_FALSE(s.map().get_node_timer(AT).is_started());
      EXPECT_EQ(sam.wielded().count(), 3);
    }
  }
}

// The player points at the floor, not at the insect, so the dirt is aimed at the very position the
// insect occupies and has to replace it.
TEST(Fireflies, BuildingReplacesAFireflyVisibleOrHidden) {
  for (const char* insect : {"fireflies:firefly", "fireflies:hidden_firefly"}) {
    SCOPED_TRACE(insect);
    TestServer s(still_time());
    TestPlayer sam = player_near(s, AT);
    s.set_node(AT - UP, Node("default:stone"));
    s.set_node(AT, Node(insect));
    sam.give("default:dirt").place(AT - UP, Face::PosY);
    EXPECT_EQ(s.node(AT).name, "default:dirt");
  }
}

TEST(Fireflies, FlowingWaterWashesFirefliesAway) {
  for (const char* insect : {"fireflies:firefly", "fireflies:hidden_firefly"}) {
    SCOPED_TRACE(insect);
    TestServer s(still_time());
    player_near(s, AT);
    // A floor of five nodes under the row, from x = -2 to 2, keeps the water from falling away, so
    // it spreads sideways from its source at x = 1 into AT.
    for (int x = -2; x <= 2; ++x) s.set_node(AT + Pos{x, -1, 0}, Node("default:stone"));
    s.set_node(AT, Node(insect));
    s.set_node(AT + Pos{1, 0, 0}, Node("default:water_source"));
    s.step(3);
    EXPECT_EQ(s.node(AT).name, "default:water_flowing");
  }
}

TEST(Fireflies, AVisibleFireflyGlowsAndAHiddenOneIsDark) {
  TestServer s(still_time());
  player_near(s, AT);
  // At midnight the open sky adds nothing, as the 0 beside the hidden firefly confirms, so what is
  // read is the insect's own glow.
  s->set_time_of_day(0);
  s.set_node(AT, Node("fireflies:firefly"));
  // Read one node to the side, where the glow has already lost a level on the way.
  EXPECT_EQ(s.map().get_node_light(AT + Pos{1, 0, 0}, 0), 5);
  s.set_node(AT, Node("fireflies:hidden_firefly"));
  // The hidden node replaces the glowing one in the same world, so this also checks that the
  // earlier light is taken away again.
  EXPECT_EQ(s.map().get_node_light(AT + Pos{1, 0, 0}, 0), 0);
}

}  // namespace
