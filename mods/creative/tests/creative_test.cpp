// Creative play outside the inventory: the query, the privilege, placing, dug drops and the
// hand of creative worlds.

#include <gtest/gtest.h>

#include "engine/objects/object_store.h"
#include "mods/creative/tests/fixture.h"

namespace {

using namespace creative_test;
using engine::ItemStack;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Asks the same question by two routes, the engine core and the creative package, and expects one
// answer from both. The world setting or the asked player's own privilege is enough on its own.
TEST(Creative, QueryCountsThePrivilegeAndTheWorld) {
  struct Case {
    bool world;
    bool privilege;
    std::string asked;
    bool expected;
  };
  // The grant below goes to sam whoever is asked about, so the row that asks for bob shows that it
  // does not spread to others. An empty name has no privilege to look up: it is creative in a
  // creative world and not otherwise.
  const Case cases[] = {
      {false, false, "sam", false}, {false, true, "sam", true}, {true, false, "sam", true},
      {true, true, "sam", true},    {false, true, "", false},   {true, false, "", true},
      {false, true, "bob", false},
  };
  for (const Case& c : cases) {
    TestServer s(options({.creative_world = c.world}));
    s.join("sam");
    s.join("bob");
    if (c.privilege) grant(s.server(), "sam");
    EXPECT_EQ(s->core().is_creative_enabled(c.asked), c.expected)
        << "world " << c.world << ", privilege " << c.privilege << ", asked \"" << c.asked << "\"";
    EXPECT_EQ(s->package<creative::Creative>().is_enabled_for(c.asked), c.expected);
  }
}

TEST(Creative, PrivilegeIsNotGivenAutomatically) {
  engine::testing::TestOptions single = options({});
  single.singleplayer = true;
  TestServer s(single);
  s.join("singleplayer");
  const engine::PrivilegeDef* def = s->privileges().find("creative");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->description, "Allow player to use creative inventory");
  EXPECT_FALSE(s->privileges().has_priv("singleplayer", "creative"));
  EXPECT_FALSE(s->is_creative_enabled("singleplayer"));

  // The check for the server privilege is the control here: it proves that the administrator's
  // privileges were handed out, so the missing creative privilege does not come from a grant that
  // failed.
  engine::testing::TestOptions admin = options({});
  admin.settings.emplace_back("name", "admin");
  TestServer a(admin);
  a.join("admin");
  EXPECT_TRUE(a->privileges().has_priv("admin", "server")) << "the administrator's own privileges";
  EXPECT_FALSE(a->privileges().has_priv("admin", "creative"));
}

TEST(Creative, PlacingKeepsTheItemOnlyForCreativePlayers) {
  struct Case {
    bool world;
    bool privilege;
    int left;
  };
  // Five blocks are given, so 4 left means that placing used one up and 5 that it was free.
  for (const Case c : {Case{false, false, 4}, Case{false, true, 5}, Case{true, false, 5}}) {
    TestServer s(options({.creative_world = c.world}));
    TestPlayer sam = s.join("sam");
    if (c.privilege) grant(s.server(), "sam");
    s.set_node({0, 0, 0}, "test:stone");
    sam.give("test:block 5").place({0, 0, 0}, engine::Face::PosY);
    // Without this check a refused placement would also leave 5 and pass for creative play.
    EXPECT_EQ(s.node({0, 1, 0}).name, "test:block");
    EXPECT_EQ(sam.wielded().count(), c.left) << c.world << c.privilege;
  }
}

// The creative hand reaches 10 nodes, and so does an item without a range of its own held in
// it; in a survival world both reach the engine hand's 4.
TEST(Creative, CreativeWorldsReachFarther) {
  struct Case {
    bool world;
    double back;  // from the pointed node, along z
    bool reaches;
  };
  // The distances keep clear of both limits: 3 is below 4, 8 lies between 4 and 10, and 13 is
  // beyond 10. Small offsets of the eye or the pointed face therefore do not decide a case.
  for (const Case c : {Case{false, 3, true}, Case{false, 8, false}, Case{true, 8, true},
                       Case{true, 13, false}}) {
    TestServer s(options({.creative_world = c.world}));
    // Nothing stands under the player here, so physics is off to keep the distance that set_pos
    // gives.
    s->objects().player_physics = false;
    TestPlayer sam = s.join("sam");
    s.set_node({0, 0, 0}, "test:stone");
    sam.set_pos({0, 0, -c.back});
    sam.give("test:block 5").place({0, 0, 0}, engine::Face::PosY);
    EXPECT_EQ(s.node({0, 1, 0}).name, c.reaches ? "test:block" : "air")
        << "creative world " << c.world << ", " << c.back << " nodes away";
  }
}

TEST(Creative, CreativeDiggersGetADropOnlyWhenTheyLackIt) {
  struct Case {
    const char* what;
    bool creative;
    std::function<void(TestServer&, TestPlayer&)> before;
    int blocks_after;  // "test:block" items in "main" after the dig
    size_t dropped;    // item entities in the world
  };
  // Puts 99 lumps in every slot of the list, which leaves a dug block no room.
  auto fill_main = [](TestServer&, TestPlayer& p) {
    engine::InventoryList* main = p.inv().get_list("main");
    for (int i = 0; i < main->size(); ++i) main->set_stack(i, ItemStack("test:lump", 99));
  };
  auto holding = [](TestServer&, TestPlayer& p) { p.give("test:lump").give("test:block"); };
  // A block already held counts in blocks_after: a creative digger who has one ends with 1, a
  // survival digger with 2. A block with metadata is not the same item as the plain drop, so that
  // digger still gets one, 2 in all. With a full list the creative drop vanishes, while the
  // survival drop becomes one item entity.
  const std::vector<Case> cases = {
      {"creative, lacking it", true, [](TestServer&, TestPlayer&) {}, 1, 0},
      {"creative, holding it", true, holding, 1, 0},
      {"creative, holding it with other metadata", true,
       [](TestServer& s, TestPlayer& p) {
         ItemStack marked("test:block");
         marked.meta().set_string("mark", "x");
         p.inv().add_item("main", marked, s.content());
       },
       2, 0},
      {"creative, full list", true, fill_main, 0, 0},
      {"survival, holding it", false, holding, 2, 0},
      {"survival, full list", false, fill_main, 0, 1},
  };
  for (const Case& c : cases) {
    TestServer s(options({}));
    TestPlayer sam = s.join("sam");
    if (c.creative) grant(s.server(), "sam");
    c.before(s, sam);
    sam.wield(32);  // an empty hand: the hand digs "dig_immediate" nodes
    s.set_node({0, 0, 0}, "test:block");
    sam.dig({0, 0, 0});
    EXPECT_EQ(s.node({0, 0, 0}).name, "air") << c.what;
    int blocks = 0;
    for (const auto& stack : sam.inv().get_list("main")->items())
      if (stack.name() == "test:block") blocks += stack.count();
    EXPECT_EQ(blocks, c.blocks_after) << c.what;
    size_t dropped = 0;
    for (const std::string& line : s.run("objects"))
      if (has(line, "__builtin:item")) ++dropped;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
}

TEST(Creative, CreativeWorldsGiveTheHandFastDigging) {
  struct Case {
    bool world;
    std::vector<std::string> packages;
  };
  // With the base package too, whose own hand comes first.
  for (const Case& c :
       {Case{false, {"creative"}}, Case{true, {"creative"}}, Case{true, {"default", "creative"}}}) {
    const bool world = c.world;
    TestServer s(options({.creative_world = world, .packages = c.packages}));
    const engine::ItemDef& hand = s->content().hand();
    // A survival world has no creative hand, so the capability checks further down do not apply to
    // it.
    if (!world) {
      EXPECT_NE(hand.range, 10) << "a survival world keeps the engine's hand";
      continue;
    }
    EXPECT_EQ(hand.range, 10);
    ASSERT_TRUE(hand.tool_capabilities.has_value());
    const engine::ToolCapabilities& caps = *hand.tool_capabilities;
    EXPECT_DOUBLE_EQ(caps.full_punch_interval, 0.5);
    EXPECT_EQ(caps.max_drop_level, 3);
    for (const char* g : {"crumbly", "cracky", "snappy", "choppy", "oddly_breakable_by_hand"}) {
      const engine::ToolGroupCap& cap = caps.groupcaps.at(g);
      EXPECT_EQ(cap.times, (std::map<int, double>{{1, 42}, {2, 42}, {3, 42}})) << g;
      EXPECT_EQ(cap.uses, 0) << g;
      EXPECT_EQ(cap.maxlevel, 256) << g;
    }
    EXPECT_EQ(caps.groupcaps.at("dig_immediate").times, (std::map<int, double>{{2, 42}, {3, 0}}));
    EXPECT_EQ(caps.damage_groups.at("fleshy"), 10);
    // About a sixth of a second for a level-0 node.
    engine::DigParams dp = engine::get_dig_params({{"cracky", 1}}, &caps);
    // Rating 1 takes 42 seconds before the level bonus; dividing by the level difference, 256 - 0,
    // gives about 0.164.
    EXPECT_TRUE(dp.diggable);
    EXPECT_NEAR(dp.time, 42.0 / 256, 1e-9);
  }
}

// The hand is one definition in the server's content, not one for each player, so a privilege
// given to sam must not alter it.
TEST(Creative, PrivilegeOnlyPlayersKeepTheOrdinaryHand) {
  TestServer s(options({}));
  s.join("sam");
  // Copied by value before the grant; a reference would follow a change, and the comparison would
  // then hold whatever happened.
  const double range = s->content().hand().range;
  grant(s.server(), "sam");
  EXPECT_EQ(s->content().hand().range, range);
}

}  // namespace
