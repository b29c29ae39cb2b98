// A player acts only on what lies within the reach of the wielded item (the hand's when the
// item has no range of its own): every node and object action beyond it is refused, changes
// nothing, and the console answers "out of reach".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/server/item_actions.h"
#include "engine/server/tests/action_world.h"

namespace engine {
namespace {

using action_world::World;

// Every action on a node or an object, as in the world's layout: the block, the panel and
// the sign stand 2 nodes in front of the player, the ball 1.
struct Action {
  const char* what;
  std::function<void(World&)> act;
};
const Action kActions[] = {
    {"dig", [](World& w) { w.sam().wield(1).dig({0, 0, 0}); }},
    {"place", [](World& w) { w.sam().wield(3).place({0, 0, 0}, Face::PosY); }},
    {"right-click a node", [](World& w) { w.sam().wield(1).place({1, 0, 0}, Face::NegZ); }},
    {"open a node form", [](World& w) { w.sam().wield(1).place({-1, 0, 0}, Face::NegZ); }},
    {"use at a node", [](World& w) { w.sam().wield(2).use({0, 0, 0}, Face::NegZ); }},
    {"punch a node with the use action",
     [](World& w) { w.sam().wield(1).use({1, 0, 0}, Face::NegZ); }},
    {"punch a node", [](World& w) { w.sam().wield(1).punch({1, 0, 0}); }},
    {"punch an object", [](World& w) { w.sam().wield(1).punch(w.ball); }},
    {"use at an object", [](World& w) { w.sam().wield(2).use(w.ball); }},
    {"right-click an object", [](World& w) { w.sam().wield(1).rightclick(w.ball); }},
};

TEST(Reach, EveryNodeAndObjectActionStopsAtTheWieldedItemsRange) {
  struct Case {
    const char* what;
    double item_range;  // negative: the items have none, the hand's (4) counts
    double back;        // nodes the player steps back from the layout
    bool reaches;
  };
  const Case cases[] = {
      {"the hand's range, close by", -1, 0, true},
      {"the hand's range, a step back", -1, 2.5, true},
      {"the hand's range, far", -1, 6, false},
      {"a long-range item, far", 12, 6, true},
      {"a long-range item, beyond its range", 12, 14, false},
      {"an item that points at nothing, close by", 0, 0, false},
  };
  for (const Case& c : cases) {
    for (const Action& a : kActions) {
      SCOPED_TRACE(std::string(c.what) + ": " + a.what);
      World w(true, c.item_range);
      w.sam().set_pos({0, 0, -2 - c.back});
      w.s.log().start_capture();
      const std::string before = w.state();
      a.act(w);
      if (c.reaches) {
        EXPECT_NE(w.state(), before) << "the action did nothing";
      } else {
        EXPECT_EQ(w.state(), before);
        EXPECT_TRUE(w.s.log().captured_contains(LogLevel::Action, "out of reach"));
      }
    }
  }
}

TEST(Reach, TheConsoleAnswersOutOfReach) {
  World w(true);
  w.sam().set_pos({0, 0, -8});
  const std::string ball = std::to_string(w.ball.id().index);
  const std::string before = w.state();
  for (const std::string& line : std::vector<std::string>{
           "@sam dig 0,0,0", "@sam punch 1,0,0", "@sam place 1,0,0 -z", "@sam use 0,0,0 -z",
        "@sam punch " + ball, "@sam use " + ball, "@sam rightclick " + ball})
    EXPECT_EQ(w.s.run(line), std::vector<std::string>{"error: out of reach"}) << line;
  EXPECT_EQ(w.state(), before);
  // Close by, the same lines act and answer nothing.
  w.sam().set_pos({0, 0, -2});
  EXPECT_TRUE(w.s.run("@sam punch 1,0,0").empty());
  EXPECT_NE(w.state(), before);
}

}  // namespace
}  // namespace engine
