// Orders and stop rules of the event hooks, and the exception guard at dispatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/test_server.h"

namespace engine {
namespace {

using testing::TestServer;

// The hooks run in reverse order of registration. The middle one answers true, so "oldest" must
// never appear in the list.
TEST(Hooks, FormHooksRunNewestFirstAndTrueStops) {
  TestServer s;
  auto sam = s.join("sam");
  std::vector<std::string> ran;
  s->hooks().player_receive_fields.add([&](ObjectRef, const std::string&, const FormFields&) {
    ran.push_back("oldest");
    return false;
  });
  s->hooks().player_receive_fields.add([&](ObjectRef, const std::string&, const FormFields&) {
    ran.push_back("middle");
    return true;
  });
  s->hooks().player_receive_fields.add([&](ObjectRef, const std::string& formname,
                                           const FormFields&) {
    ran.push_back("newest:" + formname);
    return false;
  });
  // The form has to be shown first, since a submission for a named form the player was not shown
  // is refused before any hook runs.
  s->show_formspec("sam", "test:form", "size[1,1]");
  sam.submit("test:form", {{"ok", "1"}});
  EXPECT_EQ(ran, (std::vector<std::string>{"newest:test:form", "middle"}));
}

TEST(Hooks, InventoryFormArrivesWithTheEmptyName) {
  TestServer s;
  auto sam = s.join("sam");
  // A start value other than the empty string tells a hook that never ran apart from one that got
  // the empty name.
  std::string seen = "unset";
  s->hooks().player_receive_fields.add([&](ObjectRef p, const std::string& formname,
                                           const FormFields&) {
    seen = formname + "/" + p.get_player_name();
    return false;
  });
  // Nothing was shown beforehand: the empty name is accepted without a show_formspec call, unlike
  // a named form.
  sam.submit("", {{"tab", "2"}});
  EXPECT_EQ(seen, "/sam");
}

TEST(Hooks, FormNotShownIsRefused) {
  TestServer s;
  auto sam = s.join("sam");
  int calls = 0;
  s->hooks().player_receive_fields.add([&](ObjectRef, const std::string&, const FormFields&) {
    ++calls;
    return false;
  });
  EXPECT_FALSE(s->receive_fields("sam", "test:never_shown", {{"x", "1"}}));
  EXPECT_EQ(calls, 0);
}

// While "test:a" is being quit, the hook opens "test:b". Closing must therefore go by the
// submitted name and not by whatever form is open once the hooks are done.
TEST(Hooks, QuitClosesTheFormUnlessAHandlerShowedAnother) {
  TestServer s;
  auto sam = s.join("sam");
  s->hooks().player_receive_fields.add([&](ObjectRef, const std::string& formname,
                                           const FormFields&) {
    if (formname == "test:a") s->show_formspec("sam", "test:b", "size[2,2]");
    return false;
  });
  s->show_formspec("sam", "test:a", "size[1,1]");
  sam.submit("test:a", {{"quit", "true"}});
  ASSERT_NE(sam.form(), nullptr);
  EXPECT_EQ(sam.form()->formname, "test:b");
  // For "test:b" the hook opens nothing, so the same quit now leaves no form.
  sam.submit("test:b", {{"quit", "true"}});
  EXPECT_EQ(sam.form(), nullptr);
}

// These hooks run oldest first, the opposite of the form hooks. The second answers true after
// placing the player, so the third is not reached.
TEST(Hooks, RespawnHooksRunInRegistrationOrderUntilOnePlacesThePlayer) {
  TestServer s;
  auto sam = s.join("sam");
  std::vector<int> ran;
  s->hooks().respawnplayer.add([&](ObjectRef) { ran.push_back(1); return false; });
  s->hooks().respawnplayer.add([&](ObjectRef p) {
    ran.push_back(2);
    p.set_pos({50, 10, 50});
    return true;
  });
  s->hooks().respawnplayer.add([&](ObjectRef) { ran.push_back(3); return true; });
  sam.set_hp(0).respawn();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(sam.ref().get_pos(), Vec3(50, 10, 50));
  EXPECT_GT(sam.hp(), 0);
}

TEST(Hooks, RespawnWithoutAPlacingHookGoesToTheSpawnPoint) {
  TestServer s(testing::TestOptions{.settings = {{"static_spawnpoint", "5,6,7"}}});
  auto sam = s.join("sam");
  // Sam starts far from the configured point, so the position check cannot pass by his simply
  // staying put.
  sam.set_pos({100, 0, 100}).set_hp(0).respawn();
  EXPECT_EQ(sam.ref().get_pos(), Vec3(5, 6, 7));
}

TEST(Hooks, DeathHooksAllRunInRegistrationOrder) {
  TestServer s;
  auto sam = s.join("sam");
  std::vector<int> ran;
  // i is captured by value because the hooks run after the loop, when the loop variable is gone.
  // ran outlives them and can be taken by reference.
  for (int i = 1; i <= 3; ++i)
    s->hooks().dieplayer.add([&ran, i](ObjectRef, const DeathReason&) { ran.push_back(i); });
  sam.set_hp(0);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(Hooks, JoinRunsOnEveryJoinNewPlayerOnlyOnTheFirst) {
  TestServer s;
  int joins = 0, news = 0;
  std::vector<bool> had_last_login;
  // last is empty on a first join and holds a value once the player has been here before.
  s->hooks().joinplayer.add([&](ObjectRef, std::optional<int64_t> last) {
    ++joins;
    had_last_login.push_back(last.has_value());
  });
  s->hooks().newplayer.add([&](ObjectRef) { ++news; });
  // It starts as true, so the false checked below must have come from the leave hook.
  bool timed_out_seen = true;
  s->hooks().leaveplayer.add([&](ObjectRef p, bool timed_out) {
    timed_out_seen = timed_out;
    EXPECT_TRUE(p.valid());  // still there while the hooks run
  });
  s.join("sam").leave();
  EXPECT_FALSE(timed_out_seen);
  s.join("sam");
  EXPECT_EQ(joins, 2);
  EXPECT_EQ(news, 1);
  EXPECT_EQ(had_last_login, (std::vector<bool>{false, true}));
}

TEST(Hooks, ChatHookAnsweringTrueKeepsTheMessageFromOthers) {
  TestServer s;
  auto sam = s.join("sam");
  auto bob = s.join("bob");
  // Discards what bob has been sent so far, so the checks below see only sam's messages.
  bob.chats();
  std::vector<std::string> order;
  s->hooks().chat_message.add([&](const std::string&, const std::string& msg) {
    order.push_back("first");
    return msg == "secret";
  });
  s->hooks().chat_message.add([&](const std::string&, const std::string&) {
    order.push_back("second");
    return false;
  });
  sam.chat("secret");
  EXPECT_TRUE(bob.chats().empty());
  // The second hook is missing here: answering true stops the later hooks as well as the delivery.
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));
  sam.chat("hello");
  EXPECT_EQ(bob.chats(), (std::vector<std::string>{"<sam> hello"}));
}

TEST(Hooks, ExceptionInAHookIsLoggedWithItsOwnerAndLaterHooksStillRun) {
  TestServer s;
  // Capturing has to start before the join, because the error is logged while the join hooks run.
  s.log().start_capture();
  bool later = false;
  s->hooks().joinplayer.add([](ObjectRef, std::optional<int64_t>) { throw std::runtime_error("bad join"); },
                            "faulty");
  s->hooks().joinplayer.add([&](ObjectRef, std::optional<int64_t>) { later = true; }, "fine");
  s.join("sam");
  EXPECT_TRUE(later);
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Error, "\"faulty\""));
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Error, "bad join"));
}

// In the first step the list grows from 1 to 2, but the new hook does not run. In the second step
// it runs once while a third is added, which again has to wait. The size check stops the growth at
// three.
TEST(Hooks, AHookMayRegisterAnotherWhileTheListRuns) {
  TestServer s;
  int added_runs = 0;
  s->hooks().globalstep.add([&](double) {
    if (s->hooks().globalstep.size() < 3)
      s->hooks().globalstep.add([&](double) { ++added_runs; });
  });
  s.step(s->tick_length());
  EXPECT_EQ(added_runs, 0);  // joins from the next dispatch on
  s.step(s->tick_length());
  EXPECT_EQ(added_runs, 1);
}

// The chunk's generation result can be reached only while the hooks run, and it is null again
// afterwards.
TEST(Hooks, MapGeneratedHooksGetTheChunk) {
  TestServer s;
  std::vector<std::pair<Pos, Pos>> chunks;
  s->hooks().generated.add([&](Pos minp, Pos maxp, uint64_t) {
    EXPECT_NE(s->generation_result(), nullptr);
    chunks.emplace_back(minp, maxp);
  });
  s.node({3, 3, 3});
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_TRUE(Box(chunks[0].first, chunks[0].second).contains({3, 3, 3}));
  EXPECT_EQ(s->generation_result(), nullptr);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(Hooks, CallsArmedInsideAPackagesCallbackBelongToThatPackage) {
  testing::TestServer s;
  s.log().start_capture();
  s->hooks().globalstep.add(
      [&](double) {
        // Arms a new call only when none is pending. The armed lambda names no owner itself, so
        // "armingpkg" in the log must come from the hook that armed it.
        if (s->scheduler().pending() == 0)
          s->after(0, [] { throw std::runtime_error("late failure"); });
      },
      "armingpkg");
  s.step(s->tick_length());
  s.step(s->tick_length());
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Error, "\"armingpkg\""));
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Error, "late failure"));
}

}  // namespace
}  // namespace engine
