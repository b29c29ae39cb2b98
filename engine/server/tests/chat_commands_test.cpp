// Chat commands and privileges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/server/chat_commands.h"
#include "engine/testing/test_server.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestServer;

// Tests chat commands from the typed text to their effect: splitting a line into name and
// parameter, checking privileges, running the handler and looking at its answer or at what it
// changed. Privileges are also tested by themselves, with their defaults and their grant and
// revoke callbacks. A command is reached either through a player's chat, whose answer is read back
// with chats, or through run_chatcommand, which returns the result directly. Test commands, items
// and privileges are mostly registered in the load function passed in TestOptions.
TEST(ChatLine, SplitsNameAndParameter) {
  // The "/msg" row shows how spaces are treated: the run after the name is dropped, while those
  // inside the parameter are kept, giving "bob   hi there". A slash with no name right after it is
  // refused.
  struct Case {
    std::string line;
    bool ok;
    std::string name, param;
  } cases[] = {
      {"/give sam default:dirt 5", true, "give", "sam default:dirt 5"},
      {"/help", true, "help", ""},
      {"/msg    bob   hi there", true, "msg", "bob   hi there"},
      {"/", false, "", ""},
      {"/ x", false, "", ""},
      {"hello", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string name, param;
    EXPECT_EQ(split_command_line(c.line, name, param), c.ok) << c.line;
    // For a refused line the contents of name and param are left open, so they are compared just
    // for accepted ones.
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.line;
      EXPECT_EQ(param, c.param) << c.line;
    }
  }
}

// A server with one command needing "give" and "fly" that records its calls.
struct CommandFixture {
  // Declared before the server so that it exists when the handler is registered and outlives the
  // server that holds the handler.
  std::vector<std::string> calls;
  TestServer s{TestOptions{.load = [this](Server& server) {
    ChatCommandDef def;
    // Given here in reverse alphabetical order, while the refusal below is expected to list them
    // sorted as "fly, give".
    def.privs = {"give", "fly"};
    def.params = "<text>";
    def.description = "Echo";
    def.func = [this](const std::string& name, const std::string& param) {
      calls.push_back(name + ":" + param);
      return ChatCommandResult{true, "echo " + param};
    };
    server.register_chatcommand("echo", def);
  }}};
};

TEST(ChatCommands, MissingPrivilegesAreRefusedBeforeTheHandlerAndNamed) {
  CommandFixture f;
  auto sam = f.s.join("sam");
  // Reading the chats also clears them, so messages from joining do not count among the answers
  // checked below.
  sam.chats();
  sam.chat("/echo hi");
  // An empty list proves that the check comes before the handler and not merely that the answer
  // was a refusal.
  EXPECT_TRUE(f.calls.empty());
  auto msgs = sam.chats();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].find("missing privileges: fly, give"), std::string::npos) << msgs[0];

  f.s->grant_privilege("sam", "give", "");
  sam.chat("/echo hi");
  EXPECT_TRUE(f.calls.empty());
  msgs = sam.chats();
  ASSERT_EQ(msgs.size(), 1u);
  // The closing bracket matters: it shows that "fly" ends the list, so the privilege just granted
  // is no longer named.
  EXPECT_NE(msgs[0].find("missing privileges: fly)"), std::string::npos) << msgs[0];

  f.s->grant_privilege("sam", "fly", "");
  // The three spaces after the name are not part of the parameter, so the handler records "sam:hi
  // there".
  sam.chat("/echo   hi there");
  EXPECT_EQ(f.calls, (std::vector<std::string>{"sam:hi there"}));
  EXPECT_EQ(sam.chats(), (std::vector<std::string>{"echo hi there"}));
}

TEST(ChatCommands, ReRegisteringReplacesAndUnknownCommandsAnswerClearly) {
  CommandFixture f;
  // This definition asks for no privileges, so sam can run it without a grant. That also shows
  // that the old requirement went away with the old handler.
  ChatCommandDef def;
  def.func = [](const std::string&, const std::string&) { return ChatCommandResult{true, "new"}; };
  f.s->chat().register_chatcommand("echo", def);
  auto sam = f.s.join("sam");
  sam.chats();
  sam.chat("/echo x");
  EXPECT_EQ(sam.chats(), (std::vector<std::string>{"new"}));
  // The first handler would have recorded its call here, so the replacement does not run it as
  // well.
  EXPECT_TRUE(f.calls.empty());
  auto r = f.s->run_chatcommand("sam", "nosuch", "");
  EXPECT_FALSE(r.success);
  EXPECT_NE(r.message.find("/nosuch"), std::string::npos);
  EXPECT_NE(f.s->chat().find("echo"), nullptr);
  auto names = f.s->chat().names();
  // Callers can rely on names coming back in sorted order.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(ChatCommands, HandlerThatThrowsAnswersFailure) {
  TestServer s(TestOptions{.load = [](Server& server) {
    ChatCommandDef def;
    // The return type is written out because a body that just throws would be deduced as void.
    def.func = [](const std::string&, const std::string&) -> ChatCommandResult {
      throw std::runtime_error("kaput");
    };
    server.register_chatcommand("broken", def);
  }});
  s.log().start_capture();
  s.join("sam");
  auto r = s->run_chatcommand("sam", "broken", "");
  EXPECT_FALSE(r.success);
  // The quoted name is the package that registered the command, so the log tells whose handler
  // failed.
  EXPECT_TRUE(s.log().captured_contains(LogLevel::Error, "\"test\""));
}

TEST(Privileges, DefaultsAdministratorAndSinglePlayer) {
  struct Case {
    const char* what;
    TestOptions options;
    std::string player;
    // lacks matters as much as has. The default_privs setting replaces the built-in list and does
    // not add to it: with "shout, fly" sam loses interact. The administrator gets server and privs
    // but not fly, and the single player gets give but not server.
    std::vector<std::string> has, lacks;
  } cases[] = {
      {"default_privs", TestOptions{}, "sam", {"interact", "shout"}, {"give", "server", "privs"}},
      {"default_privs setting", TestOptions{.settings = {{"default_privs", "shout, fly"}}}, "sam",
       {"shout", "fly"}, {"interact"}},
      {"administrator", TestOptions{.settings = {{"name", "boss"}}}, "boss",
       {"server", "privs", "give", "kick", "interact"}, {"fly", "noclip"}},
      {"not the administrator", TestOptions{.settings = {{"name", "boss"}}}, "sam", {"interact"},
       {"server"}},
      {"single player", TestOptions{.singleplayer = true}, "singleplayer",
       {"give", "teleport", "settime", "interact"}, {"server", "privs", "fly"}},
  };
  for (auto& c : cases) {
    TestServer s(c.options);
    s.join(c.player);
    for (const auto& p : c.has) EXPECT_TRUE(s->privileges().has_priv(c.player, p)) << c.what << " " << p;
    for (const auto& p : c.lacks) EXPECT_FALSE(s->privileges().has_priv(c.player, p)) << c.what << " " << p;
  }
}

TEST(Privileges, PackagePrivilegeGrantsFollowGiveTo) {
  TestServer s(TestOptions{.settings = {{"name", "boss"}},
                           .load = [](Server& server) {
                             PrivilegeDef creative;
                             // Both flags have to be turned off, since a privilege left at its
                             // defaults goes to the administrator, as "edit" shows.
                             creative.give_to_singleplayer = false;
                             creative.give_to_admin = false;
                             server.register_privilege("creative", creative);
                             PrivilegeDef edit;  // defaults: both get it
                             server.register_privilege("edit", edit);
                           }});
  s.join("boss");
  EXPECT_FALSE(s->privileges().has_priv("boss", "creative"));
  EXPECT_TRUE(s->privileges().has_priv("boss", "edit"));
  // The result lists the privileges that are missing, not those held: of the three asked for, boss
  // has edit and server, so "creative" remains.
  EXPECT_EQ(s->check_player_privs("boss", {"creative", "edit", "server"}),
            (std::vector<std::string>{"creative"}));
}

TEST(Privileges, SinglePlayerWorldAdmitsOnlyTheSinglePlayer) {
  TestServer s(TestOptions{.singleplayer = true});
  // The refusal comes as an exception from join, so there is no player object to check afterwards.
  EXPECT_THROW(s.join("sam"), std::invalid_argument);
  EXPECT_NO_THROW(s.join("singleplayer"));
}

TEST(Privileges, GrantAndRevokeRunCallbacksAndHooks) {
  // Declared before the server because the callbacks and hooks hold a reference to it and must not
  // outlive it.
  std::vector<std::string> log;
  TestServer s(TestOptions{.load = [&](Server& server) {
    PrivilegeDef def;
    def.on_grant = [&](const std::string& n, const std::string& by) { log.push_back("grant " + n + " by " + by); };
    def.on_revoke = [&](const std::string& n, const std::string& by) { log.push_back("revoke " + n + " by " + by); };
    server.register_privilege("creative", def);
    server.hooks().priv_grant.add([&](const std::string& n, const std::string&, const std::string& p) {
      log.push_back("hook grant " + n + " " + p);
    });
    server.hooks().priv_revoke.add([&](const std::string& n, const std::string&, const std::string& p) {
      log.push_back("hook revoke " + n + " " + p);
    });
  }});
  s.join("sam");
  EXPECT_TRUE(s->grant_privilege("sam", "creative", "boss"));
  EXPECT_FALSE(s->grant_privilege("sam", "creative", "boss"));  // already held
  // A privilege nobody registered cannot be granted, and the attempt reaches neither callback nor
  // hook.
  EXPECT_FALSE(s->grant_privilege("sam", "no_such_priv", "boss"));
  EXPECT_TRUE(s->revoke_privilege("sam", "creative", "boss"));
  // Two of the four calls succeed and write two lines each, the privilege's own callback before
  // the general hook. The refused grants leave no line, so listeners hear of real changes.
  EXPECT_EQ(log, (std::vector<std::string>{"grant sam by boss", "hook grant sam creative",
                                           "revoke sam by boss", "hook revoke sam creative"}));
}

TEST(BuiltinCommands, AnswersAndRefusals) {
  struct Case {
    std::string player;  // "boss" is the administrator
    std::string line;
    bool success;
    // A part of the message is enough, so wording around it can change without breaking the row.
    std::string contains;
  } cases[] = {
      {"sam", "/grant sam give", false, "requires the privilege 'privs'"},
      {"boss", "/grant sam give", true, "Privileges of sam: give, interact, shout"},
      {"boss", "/grant nobody give", false, "does not exist"},
      {"boss", "/grant sam nosuch", false, "Unknown privilege: nosuch"},
      {"boss", "/revoke sam shout", true, "Privileges of sam: interact"},
      {"sam", "/privs", true, "Privileges of sam: interact, shout"},
      {"sam", "/giveme default:stone", false, "missing privileges: give"},
      {"boss", "/giveme test:thing 3", true, "added to inventory"},
      {"boss", "/giveme test:nothing", false, "unknown item"},
      {"boss", "/give bob test:thing", false, "not online"},
      {"sam", "/time 12:00", false, "settime"},
      {"boss", "/time 12:00", true, "12:00"},
      {"boss", "/time 25:00", false, "Invalid hour"},
      {"sam", "/time", true, "Current time is"},
      {"sam", "/teleport 10,20,30", false, "teleport"},
      {"boss", "/teleport 10,20,30", true, "Teleported boss"},
      {"boss", "/teleport sam 1,2,3", true, "Teleported sam"},
      {"sam", "/msg boss hello", true, "Message sent."},
      {"sam", "/msg nobody hello", false, "not online"},
      {"sam", "/kick boss", false, "kick"},
      {"sam", "/clearobjects", false, "server"},
      {"boss", "/spawnentity test:nothing", false, "unknown entity"},
      {"sam", "/help grant", true, "/grant"},
      {"sam", "/help nosuch", false, "not available"},
      {"sam", "/shutdown", false, "server"},
      {"sam", "/status", true, "clients={boss, sam}"},
  };
  for (const auto& c : cases) {
    // Each row gets its own server, so rows do not build on one another: "/revoke sam shout"
    // leaves just interact because the grant of give in an earlier row is gone.
    TestServer s(TestOptions{.settings = {{"name", "boss"}},
                             .load = [](Server& server) {
                               ItemDef thing;
                               thing.description = "Thing";
                               server.content().register_craftitem("test:thing", thing);
                             }});
    s.join("boss");
    // Both players join whoever runs the command, since rows name the other one as a target and
    // "/status" lists the two.
    s.join("sam");
    std::string cmd, param;
    ASSERT_TRUE(split_command_line(c.line, cmd, param));
    // Goes past the chat line and calls the command directly, because the success flag is needed
    // as well as the text.
    auto r = s->run_chatcommand(c.player, cmd, param);
    EXPECT_EQ(r.success, c.success) << c.line << " -> " << r.message;
    EXPECT_NE(r.message.find(c.contains), std::string::npos) << c.line << " -> " << r.message;
  }
}

TEST(BuiltinCommands, EffectsOfGiveTimeTeleportAndShutdown) {
  TestServer s(TestOptions{.settings = {{"name", "boss"}},
                           .load = [](Server& server) {
                             ItemDef thing;
                             server.content().register_craftitem("test:thing", thing);
                           }});
  auto boss = s.join("boss");
  auto sam = s.join("sam");
  boss.chat("/give sam test:thing 7");
  EXPECT_TRUE(sam.inv().contains_item("main", ItemStack("test:thing", 7)));
  boss.chat("/time 6:00");
  // Time of day is a fraction of a whole day: 6 hours of 24 are 0.25. The tolerance allows for
  // rounding.
  EXPECT_NEAR(s->time_of_day(), 0.25, 1e-9);
  boss.chat("/teleport sam 4,5,6");
  EXPECT_EQ(sam.ref().get_pos(), Vec3(4, 5, 6));
  EXPECT_FALSE(s->shutdown_requested());
  boss.chat("/shutdown");
  // The command sets a request and the server keeps working, which is why the kick below still
  // takes effect.
  EXPECT_TRUE(s->shutdown_requested());
  boss.chat("/kick sam");
  EXPECT_FALSE(s->is_connected("sam"));
}

}  // namespace
}  // namespace engine
