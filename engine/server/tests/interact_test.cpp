// Acting on the world needs the "interact" privilege: every player action of a player without
// it is refused, changes nothing and tells the player why.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/server/item_actions.h"
#include "engine/server/server_util.h"
#include "engine/server/tests/action_world.h"

namespace engine {
namespace {

using action_world::World;

// Each action runs in two worlds. The allowed one proves that the action really changes something,
// since otherwise an unchanged state in the refused one would mean nothing.
TEST(Interact, EveryActionOfAPlayerWithoutItIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    // Takes the world as an argument, so the very same steps can be run in both.
    std::function<void(World&)> act;
  } cases[] = {
      {"dig",
       [](World& w) {
         w.sam().wield(1).dig({0, 0, 0});
       }},
      {"place",
       [](World& w) {
         w.sam().wield(3).place({0, 0, 0}, Face::PosY);
       }},
      {"right-click a node",
       [](World& w) {
         w.sam().wield(1).place({1, 0, 0}, Face::NegZ);
       }},
      {"open a node form",
       [](World& w) {
         w.sam().wield(1).place({-1, 0, 0}, Face::NegZ);
       }},
      {"use at a node",
       [](World& w) {
         w.sam().wield(2).use({0, 0, 0}, Face::NegZ);
       }},
      {"use at nothing", [](World& w) { w.sam().wield(2).use(); }},
      {"punch a node",
       [](World& w) {
         w.sam().wield(1).punch({1, 0, 0});
       }},
      {"punch an object", [](World& w) { w.sam().wield(1).punch(w.ball); }},
      {"right-click an object", [](World& w) { w.sam().rightclick(w.ball); }},
      {"secondary use", [](World& w) { w.sam().wield(2).secondary(); }},
      {"drop", [](World& w) { w.sam().wield(1).drop(1); }},
      {"move items",
       [](World& w) { w.sam().move("current_player", "main", 1, "current_player", "main", 5); }},
      {"take from the craft preview",
       [](World& w) {
         w.sam().move("current_player", "craftpreview", 1, "current_player", "main", 6);
       }},
      {"craft", [](World& w) { w.sam().craft(); }},
  };
  for (const auto& c : cases) {
    // The same action by a player who may interact does change the world.
    World allowed(true);
    // state() is a text snapshot, and comparing two of them shows any change it covers without the
    // cases having to name what they alter.
    std::string before = allowed.state();
    c.act(allowed);
    EXPECT_NE(allowed.state(), before) << c.what << ": the case shows nothing";
    EXPECT_TRUE(allowed.sam().chats().empty()) << c.what;

    World refused(false);
    refused.s.log().start_capture();
    // The snapshot is taken again, because the comparison must be with this world's own start and
    // not with the one the allowed player has changed.
    before = refused.state();
    c.act(refused);
    EXPECT_EQ(refused.state(), before) << c.what;
    // Comparing the whole list also proves that the player is told exactly once per action.
    EXPECT_EQ(refused.sam().chats(),
              (std::vector<std::string>{"You don't have permission to interact."}))
        << c.what;
    EXPECT_TRUE(
        refused.s.log().captured_contains(LogLevel::Action, "without the interact privilege"))
        << c.what;
  }
}

TEST(Interact, TheConsoleActionsAreRefusedToo) {
  World w(false);
  // The wielded slot is chosen before the snapshot, so that this command cannot show up as a
  // difference.
  w.s.run("@sam wield 3");
  std::string before = w.state();
  // run() returns the lines a command produced. Equality with this single line means that the
  // refusal is the only answer.
  const std::vector<std::string> told{"<- sam chat: You don't have permission to interact."};
  for (const char* line : {"@sam dig 0,0,0", "@sam place 0,0,0 +y", "@sam drop", "@sam craft"})
    EXPECT_EQ(w.s.run(line), told) << line;
  EXPECT_EQ(w.state(), before);
}

}  // namespace
}  // namespace engine
