// Homes: the privilege, /sethome and /home, the metadata text, and the older homes file read
// at load and pruned as its players set new homes.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/text.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/test_server.h"
#include "mods/sethome/sethome.h"

namespace {

using engine::Vec3;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using Homes = std::map<std::string, Vec3, std::less<>>;

using engine::testing::read_file;
using engine::testing::write_file;
using TempWorld = engine::testing::TempDir;

// Runs the package in a test server and checks the replies players see, the metadata text and the
// older homes file on disk. Server tests build their options here, join a player, then act through
// chat commands or directly on the package object. The tests of text conversion call the free
// functions without a server. A legacy test must write its homes file before it creates the
// server, because load reads that file once.
engine::testing::TestOptions with_sethome(std::filesystem::path world = {}, bool single = false) {
  engine::testing::TestOptions o;
  o.packages = {"sethome"};
  o.world_dir = std::move(world);
  o.singleplayer = single;
  return o;
}

TEST(Sethome, PrivilegeIsNotGivenAutomatically) {
  // Singleplayer mode is switched on so that give_to_singleplayer = false is really put to the
  // test.
  TestServer s(with_sethome({}, true));
  TestPlayer me = s.join("singleplayer");
  const engine::PrivilegeDef* def = s->privileges().find("home");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->description, "Can use /sethome and /home");
  EXPECT_FALSE(def->give_to_singleplayer);
  EXPECT_FALSE(def->admin_gets());
  for (const char* command : {"sethome", "home"})
    EXPECT_FALSE(s->run_chatcommand("singleplayer", command, "").success) << command;
  // Still empty, so the refused /sethome above never reached set.
  EXPECT_EQ(me.ref().get_meta()->get_string("sethome:home"), "");

  s->grant_privilege("singleplayer", "home", "");
  EXPECT_TRUE(s->run_chatcommand("singleplayer", "sethome", "").success);
}

TEST(Sethome, SetAndGoHome) {
  TestServer s(with_sethome());
  TestPlayer sam = s.join("sam");
  s->grant_privilege("sam", "home", "");
  // Discards what joining and the grant may have sent, so that the next comparison sees only the
  // reply to /home.
  sam.chats();
  sam.chat("/home");
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"Set a home using /sethome"});

  // These fractions are exact in binary, so both the stored text and the position after /home can
  // be compared for equality.
  sam.set_pos({12.25, 7.5, -3.125});
  sam.chat("/sethome");
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"Home set!"});
  EXPECT_EQ(sam.ref().get_meta()->get_string("sethome:home"), "(12.25,7.5,-3.125)");

  sam.set_pos({100, 20, 100});
  sam.chat("/home");
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"Teleported to home!"});
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{12.25, 7.5, -3.125}));

  sam.set_pos({-1, 2, 3});
  sam.chat("/sethome");
  sam.set_pos({0, 0, 0});
  sam.chat("/home");
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{-1, 2, 3})) << "each /sethome replaces the home";
}

TEST(Sethome, FunctionsForPlayersOnlineOnly) {
  TestServer s(with_sethome());
  TestPlayer sam = s.join("sam");
  sethome::Sethome& homes = s->package<sethome::Sethome>();
  EXPECT_FALSE(homes.set("ghost", Vec3{1, 2, 3}));
  // Sam is online here, so it is the missing position alone that makes set fail.
  EXPECT_FALSE(homes.set("sam", std::nullopt));
  EXPECT_FALSE(homes.get("ghost"));
  EXPECT_FALSE(homes.go("ghost"));
  EXPECT_FALSE(homes.go("sam")) << "no home yet";
  EXPECT_TRUE(homes.set("sam", Vec3{4, 5, 6}));
  EXPECT_EQ(homes.get("sam"), (Vec3{4, 5, 6}));
}

TEST(Sethome, HomeTextKeepsEveryDigit) {
  struct Case {
    Vec3 pos;
    const char* text;
  };
  // The fixed format rules out an exponent, so the second case gives -0.0000001 and not -1e-07.
  // One third needs 16 digits to read back as the same double.
  for (const Case& c : {Case{{1, 2, 3}, "(1,2,3)"},
                        Case{{0.1, -0.0000001, 12345.678}, "(0.1,-0.0000001,12345.678)"},
                        Case{{1.0 / 3, 30000.5, -7}, "(0.3333333333333333,30000.5,-7)"}}) {
    EXPECT_EQ(sethome::home_to_text(c.pos), c.text);
    EXPECT_EQ(engine::parse_pos(c.text), c.pos) << c.text << " reads back exactly";
  }
}

TEST(Sethome, StoredHomesInTheirForms) {
  struct Case {
    const char* stored;
    std::optional<Vec3> home;
  };
  // Text that does not parse makes get fall through to the older file's table. Sam has no entry
  // there, so the result is nullopt.
  for (const Case& c : {Case{"(1,2,3)", Vec3{1, 2, 3}}, Case{"1,2,3", Vec3{1, 2, 3}},
                        Case{"(1.5 -2 3)", Vec3{1.5, -2, 3}}, Case{"", std::nullopt},
                        Case{"(1,2)", std::nullopt}, Case{"home", std::nullopt}}) {
    TestServer s(with_sethome());
    TestPlayer sam = s.join("sam");
    sam.ref().get_meta()->set_string("sethome:home", c.stored);
    EXPECT_EQ(s->package<sethome::Sethome>().get("sam"), c.home) << c.stored;
  }
}

TEST(Sethome, AStoredHomeOutsideTheMapIsNoPlaceToGo) {
  TestServer s(with_sethome());
  TestPlayer sam = s.join("sam");
  sam.set_pos({5, 6, 7});
  // go has no range check of its own: it fails because get finds no home in such text, and set_pos
  // is never reached. 31008 is one past the largest coordinate accepted below.
  for (const char* stored : {"(0,1e9,0)", "(31008,0,0)", "(-2147483648,0,0)"}) {
    sam.ref().get_meta()->set_string("sethome:home", stored);
    EXPECT_FALSE(s->package<sethome::Sethome>().go("sam")) << stored;
    EXPECT_EQ(sam.ref().get_pos(), (Vec3{5, 6, 7})) << stored;
  }
  sam.ref().get_meta()->set_string("sethome:home", "(31007,0,-31007)");
  EXPECT_TRUE(s->package<sethome::Sethome>().go("sam"));
}

TEST(LegacyHomes, ReadingTheOlderFile) {
  struct Case {
    const char* what;
    std::string text;
    Homes expected;
  };
  // The parser works from the right end of a line. In "home of 1 2 3 sam" it takes the name sam,
  // then the runs 3, 2 and 1, and never looks at "home of". In "1  2 3 sam" the run left of 2 is
  // empty, so the line is dropped. In "s%am" the name stops at "am", and the % before it is no
  // white space. With "\r\n" the "\r" ends the line and the "\n" ends an empty one, which is
  // skipped.
  const Case cases[] = {
      {"lines", "1 2 3 sam\n-4.5 5 6.25 bob_2\n", {{"sam", {1, 2, 3}}, {"bob_2", {-4.5, 5, 6.25}}}},
      {"carriage returns", "1 2 3 sam\r\n4 5 6 bob\r", {{"sam", {1, 2, 3}}, {"bob", {4, 5, 6}}}},
      {"the last line without a line end is not read", "1 2 3 sam\n4 5 6 bob",
       {{"sam", {1, 2, 3}}}},
      {"a tab before the name", "1 2 3\tsam\n", {{"sam", {1, 2, 3}}}},
      {"a malformed line does not take the next one", "junk\n1 2 3 sam\n", {{"sam", {1, 2, 3}}}},
      {"words that are no numbers", "a b c sam\n1 2 3 bob\n", {{"bob", {1, 2, 3}}}},
      {"two blanks between numbers", "1  2 3 sam\n", {}},
      {"a name with other characters", "1 2 3 sa.m\n1 2 3 s%am\n", {}},
      {"leading text on the line is skipped", "home of 1 2 3 sam\n", {{"sam", {1, 2, 3}}}},
      {"coordinates out of any world", "1e30 2 3 sam\n", {}},
      {"later lines win", "1 2 3 sam\n4 5 6 sam\n", {{"sam", {4, 5, 6}}}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sethome::legacy_homes_from_text(c.text), c.expected) << c.what;
}

TEST(LegacyHomes, ServedUntilANewHomeIsSet) {
  TempWorld w;
  write_file(w / "homes", "10 20 30 sam\n-1.25 2 3 bob\n7 8 9 eve\n");
  TestServer s(with_sethome(w.path()));
  TestPlayer sam = s.join("sam");
  s->grant_privilege("sam", "home", "");
  // Sam has no home in the metadata yet, so get answers from the older file's table.
  sam.chat("/home");
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{10, 20, 30}));
  EXPECT_EQ(read_file(w / "homes"), "10 20 30 sam\n-1.25 2 3 bob\n7 8 9 eve\n")
      << "only read, until a player of it sets a home";

  sam.set_pos({1, 2, 3});
  sam.chat("/sethome");
  // Dropping sam rewrites the whole file: the remaining entries come out in name order with one
  // decimal each, so -1.25 becomes -1.2.
  EXPECT_EQ(read_file(w / "homes"), "-1.2 2.0 3.0 bob\n7.0 8.0 9.0 eve\n");
  sam.set_pos({50, 50, 50});
  sam.chat("/home");
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{1, 2, 3}));

  // A player without a legacy entry leaves the file alone.
  TestPlayer zed = s.join("zed");
  s->grant_privilege("zed", "home", "");
  zed.chat("/sethome");
  EXPECT_EQ(read_file(w / "homes"), "-1.2 2.0 3.0 bob\n7.0 8.0 9.0 eve\n");
}

TEST(LegacyHomes, AFileThatCannotBeWrittenKeepsTheEntry) {
  TempWorld w;
  write_file(w / "homes", "10 20 30 sam\n");
  // The file is replaced through a sibling: a folder in its place makes the write fail.
  std::filesystem::create_directories(w.path() / "homes.new");
  TestServer s(with_sethome(w.path()));
  TestPlayer sam = s.join("sam");
  s->grant_privilege("sam", "home", "");
  sam.set_pos({1, 2, 3});
  sam.chats();
  sam.chat("/sethome");
  // set stores the metadata before it touches the file and returns true even when the write fails.
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"Home set!"});
  EXPECT_EQ(read_file(w / "homes"), "10 20 30 sam\n");
  // Sam's old entry is still in the table, but get looks at the metadata first.
  EXPECT_EQ(s->package<sethome::Sethome>().get("sam"), (Vec3{1, 2, 3}));

  // Once the file can be written, the next /sethome drops the entry.
  std::filesystem::remove_all(w.path() / "homes.new");
  // The table in memory is replaced only after a successful write, so sam is still in it and this
  // call tries the file again.
  sam.chat("/sethome");
  // Sam was the only entry, so the file is left empty, not removed.
  EXPECT_EQ(read_file(w / "homes"), "");
}

}  // namespace
