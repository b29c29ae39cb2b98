// The kill command: a death when damage is on, otherwise the respawn placement.

#include <gtest/gtest.h>

#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/beds/beds.h"

namespace {

using engine::Pos;
using engine::Vec3;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Appends `game_commands` to the given packages, so each test names just the extra ones it needs.
engine::testing::TestOptions with(std::vector<std::string> packages,
                                  std::vector<std::pair<std::string, std::string>> settings) {
  engine::testing::TestOptions o;
  o.packages = std::move(packages);
  o.packages.push_back("game_commands");
  o.settings = std::move(settings);
  return o;
}

// Nobody called "ghost" has joined, so the command is run on the server directly instead of
// through a player's chat. The lookup fails before any setting is read.
TEST(Killme, OnlyForPlayersOnline) {
  TestServer s(with({}, {}));
  engine::ChatCommandResult r = s->run_chatcommand("ghost", "killme", "");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.message, "You need to be online to be killed!");
}

TEST(Killme, WithDamageThePlayerDies) {
  // The empty string means the setting is left out, which has to behave like "true" because
  // `killme` reads it with a default of true.
  for (const char* damage : {"", "true"}) {
    std::vector<std::pair<std::string, std::string>> settings;
    if (*damage) settings.emplace_back("enable_damage", damage);
    TestServer s(with({}, settings));
    TestPlayer sam = s.join("sam");
    bool died = false;
    s->hooks().dieplayer.add([&](engine::ObjectRef, const engine::DeathReason&) { died = true; });
    sam.chats();
    sam.chat("/killme");
    EXPECT_EQ(sam.hp(), 0) << damage;
    EXPECT_TRUE(died) << damage;
    EXPECT_TRUE(sam.chats().empty()) << damage << ": no message";
  }
}

// The rows follow the order in `killme`: respawn hooks first, then the static spawn point, then
// the failure message. With bed respawn off, a stored bed point must not count, so that row ends
// in the message.
TEST(Killme, WithoutDamageTheRespawnPlacesThePlayer) {
  struct Case {
    const char* what;
    std::vector<std::string> packages;
    std::vector<std::pair<std::string, std::string>> settings;
    bool bed_point;
    std::optional<Vec3> moved_to;  // none: "No static_spawnpoint defined", not moved
  };
  const Case cases[] = {
      {"nothing places the player", {}, {}, false, std::nullopt},
      {"a bed respawn point", {"beds"}, {}, true, Vec3{4.5, 3, -2}},
      {"bed respawn off", {"beds"}, {{"enable_bed_respawn", "false"}}, true, std::nullopt},
      {"beds, but no point", {"beds"}, {}, false, std::nullopt},
      {"a static spawn point", {}, {{"static_spawnpoint", "(7,8,9)"}}, false, Vec3{7, 8, 9}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> settings = c.settings;
    settings.emplace_back("enable_damage", "false");
    TestServer s(with(c.packages, settings));
    TestPlayer sam = s.join("sam");
    // Rows with `bed_point` set also load "beds", which this package lookup relies on.
    if (c.bed_point) s->package<beds::Beds>().spawn["sam"] = {4.5, 3, -2};
    // A position that no row uses as its target, so staying put and being moved cannot be
    // confused.
    sam.set_pos({20, 30, 40});
    sam.chats();
    sam.chat("/killme");
    // Still at 20: this path moves the player without a death.
    EXPECT_EQ(sam.hp(), 20) << c.what;
    if (c.moved_to) {
      EXPECT_EQ(sam.ref().get_pos(), *c.moved_to) << c.what;
      EXPECT_TRUE(sam.chats().empty()) << c.what;
    } else {
      // The parentheses keep the commas inside the braces from being read as separate macro
      // arguments.
      EXPECT_EQ(sam.ref().get_pos(), (Vec3{20, 30, 40})) << c.what;
      EXPECT_EQ(sam.chats(), std::vector<std::string>{"No static_spawnpoint defined"}) << c.what;
    }
  }
}

TEST(Killme, WithoutDamageTheSearchedSpawnPoint) {
  TestServer s(with({"spawn"}, {{"mg_name", "biomes"}, {"enable_damage", "false"}}));
  TestPlayer sam = s.join("sam");
  // Joining has already put sam at the searched point, so that position serves as the expected
  // one. No static spawn point is set, so only a respawn hook can bring sam back from
  // (300,60,300).
  const Vec3 searched = sam.ref().get_pos();
  sam.set_pos({300, 60, 300});
  sam.chat("/killme");
  EXPECT_EQ(sam.ref().get_pos(), searched);
}

TEST(Killme, InBedWithDamage) {
  // The bed gets the player up where they died, then the bones take the items beside it.
  TestServer s(with({"beds", "bones"}, {}));
  s->map().emerge_area({-16, -16, -16}, {15, 15, 15});
  // A 7 by 7 stone floor. Its nodes are centred at height -1, so the top lies at -0.5, the height
  // sam is set to.
  for (int x = -3; x <= 3; ++x)
    for (int z = -3; z <= 3; ++z) s.set_node({x, -1, z}, "default:stone");
  // 0.9 of a day is 21:36, at night, when a bed can be slept in.
  s->set_time_of_day(0.9);
  TestPlayer sam = s.join("sam");
  sam.set_pos({2, -0.5, 0});
  sam.ref().set_velocity({0, 0, 0});
  sam.give("beds:bed").look(0, 0).place({0, -1, 0}, engine::Face::PosY);
  sam.inv().set_stack("main", 3, engine::ItemStack("default:dirt", 4));
  sam.rightclick({0, 0, 0});
  // Without sam lying in the bed, the checks after the command would prove nothing about getting
  // up.
  ASSERT_EQ(s->package<beds::Beds>().player.count("sam"), 1u);
  sam.chat("/killme");
  EXPECT_EQ(sam.hp(), 0);
  EXPECT_EQ(s->package<beds::Beds>().player.count("sam"), 0u);
  // Beside the bed sam stood at x = 2; this is the lying place, halfway between the bed's foot at
  // z = 0 and its head at z = 1.
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{0, 0.07, 0.5}));
  // The place of death (0,0,1) holds the bed's head: the bones go to the nearest air.
  EXPECT_EQ(s.node({0, 0, 1}).name, "beds:bed_top");
  std::optional<Pos> bones = s->map().find_node_near({0, 0, 1}, 1, {"bones:bones"});
  ASSERT_TRUE(bones);
  // The dirt lay in slot 3 of the player's inventory and is expected in the first slot of the
  // bones.
  EXPECT_EQ(s.meta(*bones).inventory().get_stack("main", 0), engine::ItemStack("default:dirt", 4));
}

}  // namespace
