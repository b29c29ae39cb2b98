// Butterflies show in bright light and hide in the dark on their node timers, are placed
// from the inventory into the air, and behave as small plants or as nothing at all.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "mods/butterflies/tests/fixture.h"

namespace {

using butterflies_test::player_near;
using butterflies_test::set_light;
using butterflies_test::still_time;
using engine::Face;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// The butterfly stands, or would be placed, at this position. Its support is the node one below,
// so pointing at that node's upper face (`Face::PosY`) targets this one.
constexpr Pos AT{0, 5, 0};

// The cases lie on both sides of `SHOW_LIGHT`, which is 11. A visible butterfly hides only when
// the light is less than 11, and a hidden one shows from 11 up, so 10 and 11 give different
// answers for the same start. Each row gets its own server, so no timer or light carries over to
// the next.
TEST(Butterflies, ShowFromLightElevenAndHideBelowIt) {
  struct Case {
    std::string start;
    int light;
    std::string after;
  };
  const Case cases[] = {
      {"butterflies:butterfly_white", 12, "butterflies:butterfly_white"},
      {"butterflies:butterfly_white", 11, "butterflies:butterfly_white"},
      {"butterflies:butterfly_white", 10, "butterflies:hidden_butterfly_white"},
      {"butterflies:butterfly_violet", 0, "butterflies:hidden_butterfly_violet"},
      {"butterflies:hidden_butterfly_red", 10, "butterflies:hidden_butterfly_red"},
      {"butterflies:hidden_butterfly_red", 11, "butterflies:butterfly_red"},
      {"butterflies:hidden_butterfly_violet", 15, "butterflies:butterfly_violet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " at light " + std::to_string(c.light));
    TestServer s(still_time());
    player_near(s, AT);
    s.set_node(AT, Node(c.start));
    set_light(s, AT, c.light);
    // Only `on_place` starts a timer, and `set_node` does not go through it, so the test starts
    // one by hand. The step of 1.2 seconds then runs past its single second, and `swap_by_light`
    // is called once.
    s.map().get_node_timer(AT).start(1);
    s.step(1.2);
    EXPECT_EQ(s.node(AT).name, c.after);
    // Swapped or not, it looks at the light again 30 seconds later.
    EXPECT_DOUBLE_EQ(s.map().get_node_timer(AT).get_timeout(), 30);
    // The new wait counts from its own start: the time already stepped must not shorten the 30
    // seconds.
    EXPECT_LT(s.map().get_node_timer(AT).get_elapsed(), 1);
  }
}

// Follows one butterfly through two looks at the light. Placing starts a timer of 1 second, and
// the look at midnight hides the insect and starts one of 30. After 28 more seconds that timer is
// still running, and the last 2 bring it to its end.
TEST(Butterflies, APlacedButterflyHidesInTheDarkAndShowsAtTheNextLookInDaylight) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, AT);
  s.set_node(AT - Pos{0, 1, 0}, Node("default:stone"));
  s->set_time_of_day(0);  // midnight
  sam.give("butterflies:butterfly_red").place(AT - Pos{0, 1, 0}, Face::PosY);
  // Placing puts down the item's own node whatever the light is; only the timer's look can hide
  // it.
  EXPECT_EQ(s.node(AT).name, "butterflies:butterfly_red");
  s.step(1.2);
  EXPECT_EQ(s.node(AT).name, "butterflies:hidden_butterfly_red");

  // Daylight alone swaps nothing, because the light is read only when the node timer runs out.
  s->set_time_of_day(0.5);
  s.step(28);
  EXPECT_EQ(s.node(AT).name, "butterflies:hidden_butterfly_red") << "not before the next look";
  s.step(2);
  EXPECT_EQ(s.node(AT).name, "butterflies:butterfly_red");
}

// Every case starts with a stack of 3. A placement that succeeds leaves 2 and a timer of 1 second;
// one that is refused leaves all 3 and no timer. Protection of either the target or the pointed
// node is enough to refuse.
TEST(Butterflies, PlacingTakesTheAirInFrontOfThePointedFace) {
  struct Case {
    std::string label;
    std::string item;
    bool target_taken;  // a stone stands where the butterfly would go
    std::optional<Pos> protected_pos;
    bool creative;
    bool placed;
  };
  const Pos floor = AT - Pos{0, 1, 0};
  const Case cases[] = {
      {"onto the floor", "butterflies:butterfly_white", false, std::nullopt, false, true},
      {"the hidden twin", "butterflies:hidden_butterfly_white", false, std::nullopt, false, true},
      {"in creative mode an item is taken too", "butterflies:butterfly_white", false, std::nullopt,
       true, true},
      {"the target is taken", "butterflies:butterfly_white", true, std::nullopt, false, false},
      {"the target is protected", "butterflies:butterfly_white", false, AT, false, false},
      {"the pointed node is protected", "butterflies:butterfly_white", false, floor, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(still_time({"butterflies"}, {{"creative_mode", c.creative ? "true" : "false"}}));
    TestPlayer sam = player_near(s, AT);
    s.set_node(floor, Node("default:stone"));
    if (c.target_taken) s.set_node(AT, Node("default:stone"));
    // Exactly one position is protected, so a refusal can be traced to that node. The lambda keeps
    // its own copy of the position.
    if (c.protected_pos)
      s->core().is_protected = [p = *c.protected_pos](Pos pos, const std::string&) {
        return pos == p;
      };
    sam.give(c.item + " 3").place(floor, Face::PosY);
    if (c.placed) {
      EXPECT_EQ(s.node(AT).name, c.item);
      EXPECT_DOUBLE_EQ(s.map().get_node_timer(AT).get_timeout(), 1);
      EXPECT_EQ(sam.wielded().count(), 2);
    } else {
      // The target may hold the stone or be as it was before, so the check only rules out the
      // butterfly.
      EXPECT_NE(s.node(AT).name, c.item);
      EXPECT_FALSE(s.map().get_node_timer(AT).is_started());
      EXPECT_EQ(sam.wielded().count(), 3);
    }
  }
}

// The butterfly's own `on_place` decides what happens here: the insect lands above the chest, and
// no form opens for the player.
TEST(Butterflies, PlacingOntoANodeWithItsOwnRightClickStillPlaces) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, AT);
  const Pos chest = AT - Pos{0, 1, 0};
  s.set_node(chest, Node("default:chest"));
  sam.give("butterflies:butterfly_violet").place(chest, Face::PosY);
  EXPECT_EQ(s.node(AT).name, "butterflies:butterfly_violet");
  EXPECT_EQ(sam.form(), nullptr);
}

// The outcome rests on `buildable_to`, true for the visible node and false for its twin. The
// player points at the stone below in both cases, so the dirt is aimed at the butterfly's node.
TEST(Butterflies, AHiddenButterflyBlocksBuildingAndAVisibleOneGivesWay) {
  struct Case {
    std::string insect;
    std::string after;
  };
  const Case cases[] = {
      {"butterflies:butterfly_white", "default:dirt"},
      {"butterflies:hidden_butterfly_white", "butterflies:hidden_butterfly_white"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insect);
    TestServer s(still_time());
    TestPlayer sam = player_near(s, AT);
    s.set_node(AT - Pos{0, 1, 0}, Node("default:stone"));
    s.set_node(AT, Node(c.insect));
    sam.give("default:dirt").place(AT - Pos{0, 1, 0}, Face::PosY);
    EXPECT_EQ(s.node(AT).name, c.after);
  }
}

// Both nodes are `floodable`, so water may replace them.
TEST(Butterflies, FlowingWaterWashesButterfliesAway) {
  for (const char* insect : {"butterflies:butterfly_red", "butterflies:hidden_butterfly_red"}) {
    SCOPED_TRACE(insect);
    TestServer s(still_time());
    player_near(s, AT);
    // The row of stone gives the water a floor to spread over, from its source at x + 1 to the
    // butterfly beside it.
    for (int x = -2; x <= 2; ++x) s.set_node(AT + Pos{x, -1, 0}, Node("default:stone"));
    s.set_node(AT, Node(insect));
    s.set_node(AT + Pos{1, 0, 0}, Node("default:water_source"));
    s.step(3);
    EXPECT_EQ(s.node(AT).name, "default:water_flowing");
  }
}

TEST(Butterflies, HiddenButterfliesCannotBePointedAtDugOrGot) {
  TestServer s(still_time());
  for (const char* colour : {"white", "red", "violet"}) {
    SCOPED_TRACE(colour);
    const engine::NodeDef* shown =
        s.content().find_node(std::string("butterflies:butterfly_") + colour);
    const engine::NodeDef* hidden =
        s.content().find_node(std::string("butterflies:hidden_butterfly_") + colour);
    // Stops the test if a name is not registered, since the checks below dereference both
    // pointers.
    ASSERT_TRUE(shown && hidden);
    EXPECT_EQ(engine::group_rating(shown->groups, "catchable"), 1);
    EXPECT_TRUE(shown->pointable);
    EXPECT_EQ(engine::group_rating(hidden->groups, "catchable"), 0);
    EXPECT_FALSE(hidden->pointable);
    EXPECT_FALSE(hidden->diggable);
    EXPECT_EQ(engine::group_rating(hidden->groups, "not_in_creative_inventory"), 1);
    // An empty tool name stands for no tool; the twin's definition drops nothing.
    EXPECT_TRUE(s->core().get_node_drops(Node(hidden->name), "").empty());
    EXPECT_EQ(hidden->inventory_image,
              shown->inventory_image + "^default_invisible_node_overlay.png");
  }
}

}  // namespace

namespace {

// A machine placing a butterfly has no player: only the protection query needs a name.
TEST(Butterflies, PlacedWithoutAPlayer) {
  TestServer s(still_time());
  player_near(s, AT);
  const Pos floor = AT - Pos{0, 1, 0};
  s.set_node(floor, Node("default:stone"));
  const engine::ItemDef* def = s.content().find_item("butterflies:butterfly_white");
  // Both the item and its callback must exist before the callback is called directly, without a
  // player's help.
  ASSERT_TRUE(def && def->on_place);
  const std::optional<engine::ItemStack> left =
      def->on_place(engine::ItemStack("butterflies:butterfly_white", 2), engine::ObjectRef(),
                    engine::PointedThing::node(floor, AT));
  EXPECT_EQ(s.node(AT).name, "butterflies:butterfly_white");
  // The leftover stack is optional, so it has to be present before its count is read: one of the 2
  // items was used.
  ASSERT_TRUE(left);
  EXPECT_EQ(left->count(), 1);
}

}  // namespace
