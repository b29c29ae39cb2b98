// The firefly in a bottle: a lamp that lets its firefly out above it when right-clicked and
// stays behind as an empty glass bottle.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "mods/fireflies/tests/fixture.h"

namespace {

using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using fireflies_test::AT;
using fireflies_test::player_near;
using fireflies_test::still_time;
using fireflies_test::UP;

TEST(FireflyBottle, ReleasingLetsTheFireflyOutAboveTheBottle) {
  struct Case {
    std::string label;
    std::string above;      // the node directly above the bottle
    std::string two_above;  // and two above
    std::vector<Pos> protected_at;
    std::optional<Pos> firefly_at;  // where the firefly goes, or nowhere
  };
  const Case cases[] = {
      {"open sky: two above", "air", "air", {}, AT + UP * 2},
      {"a block two above: directly above", "air", "default:stone", {}, AT + UP},
      {"two above protected: directly above", "air", "air", {AT + UP * 2}, AT + UP},
      {"a block directly above: it cannot be opened", "default:stone", "air", {}, std::nullopt},
      {"a hidden firefly above is no room", "fireflies:hidden_firefly", "air", {}, std::nullopt},
      {"the bottle protected", "air", "air", {AT}, std::nullopt},
      {"both places above protected", "air", "air", {AT + UP, AT + UP * 2}, std::nullopt},
      {"directly above protected, two above free", "air", "air", {AT + UP}, AT + UP * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(still_time({"fireflies"}));
    TestPlayer sam = player_near(s, AT);
    s.set_node(AT - UP, Node("default:stone"));
    s.set_node(AT, Node("fireflies:firefly_bottle"));
    s.set_node(AT + UP, Node(c.above));
    s.set_node(AT + UP * 2, Node(c.two_above));
    fireflies_test::protect(s, c.protected_at);
    sam.give("default:stick 5").rightclick(AT);

    // Whatever happens, the clicker keeps what was in hand.
    EXPECT_EQ(sam.wielded().to_string(), "default:stick 5");
    if (c.firefly_at) {
      EXPECT_EQ(s.node(AT).name, "vessels:glass_bottle");
      EXPECT_EQ(s.node(*c.firefly_at).name, "fireflies:firefly");
      EXPECT_DOUBLE_EQ(s.map().get_node_timer(*c.firefly_at).get_timeout(), 1);
      const Pos other = *c.firefly_at == AT + UP ? AT + UP * 2 : AT + UP;
      EXPECT_NE(s.node(other).name, "fireflies:firefly");
    } else {
      EXPECT_EQ(s.node(AT).name, "fireflies:firefly_bottle");
      EXPECT_EQ(s.node(AT + UP).name, c.above);
      EXPECT_EQ(s.node(AT + UP * 2).name, c.two_above);
    }
  }
}

TEST(FireflyBottle, IsALampAndAVessel) {
  TestServer s(still_time({"fireflies"}));
  player_near(s, AT);
  s->set_time_of_day(0);
  s.set_node(AT - UP, Node("default:stone"));
  s.set_node(AT, Node("fireflies:firefly_bottle"));
  EXPECT_EQ(s.map().get_node_light(AT + Pos{1, 0, 0}, 0), 8);
  const engine::NodeDef* def = s.content().find_node("fireflies:firefly_bottle");
  ASSERT_TRUE(def);
  EXPECT_EQ(engine::group_rating(def->groups, "vessel"), 1);
  EXPECT_EQ(engine::group_rating(def->groups, "attached_node"), 1);
  // Attached to what it stands on: it drops when the floor goes.
  s.map().remove_node(AT - UP);
  s.step(0.5);
  EXPECT_EQ(s.node(AT).name, "air");
}

}  // namespace
