// Bed respawn points: recorded on lying down, used on respawn, written to the world's
// "beds_spawns" and read back, the older file taken over, and malformed files.

#include <gtest/gtest.h>


#include "engine/world/map.h"
#include "mods/beds/tests/fixture.h"

namespace {

using namespace beds_test;

using engine::testing::read_file;
using engine::testing::write_file;

// A respawn point is recorded when the player lies down, unless the place is protected against
// them. The setting is consulted only at respawn, so switching it off sends players to the world's
// spawn without stopping the recording.
TEST(BedRespawn, RespawningPlayersGoToTheirBed) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
    bool protected_floor;
    bool to_bed;
  };
  const Case cases[] = {
      {"bed respawn on", {}, false, true},
      {"bed respawn off", {{"enable_bed_respawn", "false"}}, false, false},
      {"bed on protected ground", {}, true, false},
  };
  for (const Case& c : cases) {
    Bedroom room(bedroom_options(c.settings));
    TestPlayer sam = room.stand("sam", 2, 2);
    room.place(sam, 0, 0);
    // Added after placing, as a protected head position would refuse the bed itself. The lying
    // position (0, 0.07, 0.5) rounds to (0,0,1), so this is the node whose protection decides;
    // lying down is still allowed.
    if (c.protected_floor) room.protected_at->insert({0, 0, 1});  // where sam will lie
    sam.rightclick({0, 0, 0});
    ASSERT_TRUE(room.in_bed("sam")) << c.what;
    EXPECT_EQ(room.beds().spawn.count("sam"), c.protected_floor ? 0u : 1u)
        << c.what << ": recorded even with bed respawn off";
    sam.set_hp(0);
    // Moves the dead player away from the bed, so that the position checked below can only come
    // from the respawn.
    sam.set_pos({3, -0.5, -3});
    sam.respawn();
    if (c.to_bed)
      EXPECT_EQ(sam.ref().get_pos(), (Vec3{0, 0.07, 0.5})) << c.what;
    else
      EXPECT_EQ(sam.ref().get_pos(), room.s->spawn_position()) << c.what;
  }
}

// The stored height of 1e9 lies far beyond the map. Such a point must count as absent and fall
// back to the world's spawn, not leave the player where no map exists.
TEST(BedRespawn, APointOutsideTheMapIsNotUsed) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 2, 2);
  // As a hand-edited respawn file may hold it.
  room.beds().spawn["sam"] = Vec3{0, 1e9, 0};
  sam.set_hp(0);
  sam.respawn();
  EXPECT_EQ(sam.ref().get_pos(), room.s->spawn_position());
}

// Recording goes over everyone in bed, not just the player who has lain down. Eve is awake and
// must not get a point.
TEST(BedRespawn, EveryoneInBedGetsTheirPointWhenOneLiesDown) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 2, 2);
  TestPlayer bob = room.stand("bob", -2, -2);
  TestPlayer eve = room.stand("eve", 3, -3);
  room.place(sam, 0, 0);
  room.place(bob, -2, 0);
  sam.rightclick({0, 0, 0});
  // Drops the point sam got by lying down, so its return below proves that bob's right-click
  // recorded it again.
  room.beds().spawn.clear();
  bob.rightclick({-2, 0, 0});
  EXPECT_EQ(room.beds().spawn.at("sam"), (Vec3{0, 0.07, 0.5}));
  EXPECT_EQ(room.beds().spawn.at("bob"), (Vec3{-2, 0.07, 0.5}));
  EXPECT_EQ(room.beds().spawn.count("eve"), 0u);
}

// Heights such as 8.07 lose their second decimal and come back as 8.1. Lines are ordered by name,
// so bob comes before sam although given second. The sign of a small negative survives as -0.0,
// large numbers are written without an exponent, and 2.25, an exact tie, becomes 2.2.
TEST(SpawnsFile, LinesWithOneDecimal) {
  EXPECT_EQ(beds::spawns_to_text({{"sam", {12.5, 8.07, -3.0}}, {"bob", {-0.04, 1e6, 2.25}}}),
            "-0.0 1000000.0 2.2 bob\n12.5 8.1 -3.0 sam\n");
}

// Each line is judged alone, so one bad line costs only its own entry. The name is the rest of the
// line after the third number and may contain blanks, but it must not be empty.
TEST(SpawnsFile, ReadingSkipsMalformedLines) {
  struct Case {
    const char* what;
    std::string text;
    std::map<std::string, Vec3, std::less<>> expected;
  };
  const Case cases[] = {
      {"written form", "12.5 8.1 -3.0 sam\n1.0 2.0 3.0 bob\n",
       {{"sam", {12.5, 8.1, -3}}, {"bob", {1, 2, 3}}}},
      {"no line end at the end", "1 2 3 sam", {{"sam", {1, 2, 3}}}},
      {"line ends with CR", "1 2 3 sam\r\n", {{"sam", {1, 2, 3}}}},
      {"extra blanks before numbers", "  1   2 3 sam\n", {{"sam", {1, 2, 3}}}},
      {"name with a blank inside", "1 2 3 two words\n", {{"two words", {1, 2, 3}}}},
      {"a malformed line is skipped, later ones count",
       "1 2 sam\nx 2 3 bob\n4 5 6\n4 5 6 \n7 8 9 eve\n", {{"eve", {7, 8, 9}}}},
      {"numbers that are not finite", "inf 2 3 sam\nnan 1 1 bob\n1e999 0 0 eve\n", {}},
      {"coordinates out of any world", "1e12 0 0 sam\n", {}},
      {"empty", "", {}},
      {"later entry wins", "1 2 3 sam\n4 5 6 sam\n", {{"sam", {4, 5, 6}}}},
      {"control characters in the name", std::string("1 2 3 s\x01m\n", 11), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(beds::spawns_from_text(c.text), c.expected) << c.what;
}

TEST(SpawnsFile, WrittenAndReadBackAcrossRuns) {
  TempWorld w;
  {
    Bedroom room(bedroom_options({}, false, w.path()));
    TestPlayer sam = room.stand("sam", 14, -3);
    for (int x = 10; x <= 14; ++x) room.s.set_node({x, 7, -3}, "default:stone");
    sam.set_pos({10, 7.5, -3});
    // The bed stands on the stone at y = 7, so its foot is at (12,8,-3) and its head at (13,8,-3).
    // The sleeper lies halfway between them, at x = 12.5.
    sam.give("beds:bed").look(-90, 0).place({12, 7, -3}, engine::Face::PosY);  // head to +x
    sam.rightclick({12, 8, -3});
    ASSERT_EQ(sam.ref().get_pos(), (Vec3{12.5, 8.07, -3.0}));
    // Checked while the server is still running: lying down writes the file at once and does not
    // wait for shutdown.
    EXPECT_EQ(read_file((w / "beds_spawns")), "12.5 8.1 -3.0 sam\n");
  }
  Bedroom again(bedroom_options({}, false, w.path()));
  // 8.1 in place of 8.07 shows that the point was read from the file with its rounding, and the
  // respawn then uses exactly that value.
  EXPECT_EQ(again.beds().spawn.at("sam"), (Vec3{12.5, 8.1, -3.0}));
  TestPlayer sam = again.s.join("sam");
  sam.set_hp(0);
  sam.respawn();
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{12.5, 8.1, -3.0}));
}

// Getting up keeps the recorded point; removing the bed drops it. The point rounds to the head at
// (0,0,1), yet here the foot is removed, so both halves have to be considered before the file is
// written again.
TEST(SpawnsFile, RemovingABedRewritesTheFile) {
  TempWorld w;
  Bedroom room(bedroom_options({}, false, w.path()));
  TestPlayer sam = room.stand("sam", 2, 2);
  room.place(sam, 0, 0);
  sam.rightclick({0, 0, 0});
  sam.rightclick({0, 0, 0});
  ASSERT_EQ(read_file((w / "beds_spawns")), "0.0 0.1 0.5 sam\n");
  room.s->map().remove_node({0, 0, 0});
  EXPECT_EQ(read_file((w / "beds_spawns")), "");
}

// When the older file exists it wins over the newer one, is converted, and is then renamed with a
// .backup ending so that the next start does not convert it again. That happens even when no entry
// in it is usable.
TEST(SpawnsFile, TheOlderFileIsTakenOver) {
  struct Case {
    const char* what;
    std::string legacy;
    std::map<std::string, Vec3, std::less<>> expected;
  };
  const Case cases[] = {
      {"a table of positions", "return {sam = {x = 1.5, y = 2, z = -3}, [\"bob\"] = {x = 0, y = 0, z = 0}}",
       {{"sam", {1.5, 2, -3}}, {"bob", {0, 0, 0}}}},
      {"entries of another shape are left out",
       "return {sam = {x = 1, y = 2}, bob = \"here\", eve = {x = 1, y = 2, z = 3}, [5] = {x = 1, y = 1, z = 1}}",
       {{"eve", {1, 2, 3}}}},
      {"text that is no record", "os.execute('rm -rf /')", {}},
      {"a name that would break the line form", "return {[\"a\\nb\"] = {x = 1, y = 2, z = 3}}", {}},
  };
  for (const Case& c : cases) {
    TempWorld w;
    write_file((w / "beds_player_spawns"), c.legacy);
    // This entry is in no expected table: taking over the older file replaces the newer file's
    // content and does not merge with it.
    write_file((w / "beds_spawns"), "9 9 9 zed\n");
    {
      engine::testing::TestServer s(bedroom_options({}, false, w.path()));
      EXPECT_EQ(s->package<beds::Beds>().spawn, c.expected) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists((w / "beds_player_spawns"))) << c.what;
    EXPECT_EQ(read_file((w / "beds_player_spawns.backup")), c.legacy) << c.what;
    EXPECT_EQ(beds::spawns_from_text(read_file((w / "beds_spawns"))), c.expected) << c.what;
    // The next run reads the new file.
    engine::testing::TestServer again(bedroom_options({}, false, w.path()));
    EXPECT_EQ(again->package<beds::Beds>().spawn, c.expected) << c.what;
  }
}

TEST(SpawnsFile, AFileThatCannotBeReadIsNeverWrittenOver) {
  TempWorld w;
  // Larger than the reader takes: the respawn points in it must not be lost by a save.
  write_file((w / "beds_spawns"), "1 2 3 sam\n");
  // 17 shifted left by 20 bits is 17,825,792 bytes, or 17 MiB. Growing the file keeps its first
  // line and fills the rest with zero bytes.
  const uintmax_t size = uintmax_t(17) << 20;
  std::filesystem::resize_file((w / "beds_spawns"), size);
  Bedroom room(bedroom_options({}, false, w.path()));
  TestPlayer bob = room.stand("bob", 2, 2);
  room.place(bob, 0, 0);
  // Lying down normally saves the table. After the failed read that save must be left out, so both
  // the size and the first 10 bytes have to stay the same.
  bob.rightclick({0, 0, 0});
  EXPECT_EQ(room.beds().spawn.count("bob"), 1u) << "the table in memory still works";
  EXPECT_EQ(std::filesystem::file_size((w / "beds_spawns")), size);
  EXPECT_EQ(read_file((w / "beds_spawns")).substr(0, 10), "1 2 3 sam\n");
}

}  // namespace
