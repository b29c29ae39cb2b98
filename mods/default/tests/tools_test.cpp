// The hand and the tools: which node ratings they dig, how long digging takes and how much it
// wears them through the engine's dig rules, their groups, and the wooden ones as fuel.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/tool_capabilities.h"
#include "engine/testing/test_server.h"

namespace {

using engine::ItemStack;
using engine::ToolCapabilities;
using engine::ToolGroupCap;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Nodes of the test package with the dig groups the cases need.
TestOptions with_test_nodes() {
  // The nodes are added to the default package's content, so its real tools can be tried on them.
  // A node without a "level" entry counts as level 0, and rating 1 is the hardest to dig while 3
  // is the easiest.
  TestOptions o;
  o.packages = {"default"};
  o.load = [](engine::Server& s) {
    auto node = [&](const char* name, engine::Groups groups) {
      engine::NodeDef def;
      def.groups = std::move(groups);
      s.content().register_node(name, std::move(def));
    };
    node("test:soft_rock", {{"cracky", 3}});
    node("test:rock", {{"cracky", 2}});
    // The two level nodes differ only in their level, 2 against 3, which separates a tool's max
    // level from the ratings it has a time for.
    node("test:hard_rock", {{"cracky", 1}, {"level", 2}});
    node("test:deep_rock", {{"cracky", 1}, {"level", 3}});
    node("test:loam", {{"crumbly", 3}});
    node("test:clay", {{"crumbly", 1}});
    // Two groups on one node: an axe digs it through "choppy", while the hand, which has no time
    // for that group, gets in through the other one.
    node("test:log", {{"choppy", 2}, {"oddly_breakable_by_hand", 1}});
    node("test:leaf", {{"snappy", 3}});
    node("test:vine", {{"snappy", 1}});
  };
  return o;
}

TEST(Tools, HandCapabilities) {
  TestServer s({"default"});
  const engine::ItemDef& hand = s.content().hand();
  EXPECT_EQ(hand.wield_scale, engine::Vec3(1, 1, 2.5));
  ASSERT_TRUE(hand.tool_capabilities);
  // The record is built in full and compared as a whole, so an additional group or damage entry on
  // the hand fails as surely as a changed number.
  ToolCapabilities expected;
  expected.full_punch_interval = 0.9;
  expected.max_drop_level = 0;
  expected.groupcaps["crumbly"] = ToolGroupCap{{{2, 3.00}, {3, 0.70}}, 0, 1};
  expected.groupcaps["snappy"] = ToolGroupCap{{{3, 0.40}}, 0, 1};
  // The max level is left unset on purpose of the comparison: the hand must carry the same default
  // here, whereas the two groups above spell theirs out.
  ToolGroupCap oddly;  // the engine's default max level
  oddly.times = {{1, 3.50}, {2, 2.00}, {3, 0.70}};
  oddly.uses = 0;
  expected.groupcaps["oddly_breakable_by_hand"] = oddly;
  expected.damage_groups["fleshy"] = 1;
  EXPECT_EQ(*hand.tool_capabilities, expected);
}

TEST(Tools, RatingsEachToolHasATimeFor) {
  struct Case {
    std::string tool;
    std::string group;
    // The exact set, so a rating that a tool gains is caught like one that it loses. The wooden
    // pickaxe has {3} and must stay without a time for 2.
    std::set<int> ratings;
  };
  const std::vector<Case> cases = {
      {"default:pick_wood", "cracky", {3}},
      {"default:pick_stone", "cracky", {2, 3}},
      {"default:pick_bronze", "cracky", {1, 2, 3}},
      {"default:pick_steel", "cracky", {1, 2, 3}},
      {"default:pick_mese", "cracky", {1, 2, 3}},
      {"default:pick_diamond", "cracky", {1, 2, 3}},
      {"default:axe_wood", "choppy", {2, 3}},
      {"default:axe_stone", "choppy", {1, 2, 3}},
      {"default:axe_diamond", "choppy", {1, 2, 3}},
      {"default:sword_wood", "snappy", {2, 3}},
      {"default:sword_stone", "snappy", {2, 3}},
      {"default:sword_bronze", "snappy", {1, 2, 3}},
      {"default:shovel_wood", "crumbly", {1, 2, 3}},
      {"default:shovel_stone", "crumbly", {1, 2, 3}},
      {"default:shovel_mese", "crumbly", {1, 2, 3}},
      {"default:shovel_diamond", "crumbly", {1, 2, 3}},
  };
  TestServer s({"default"});
  for (const Case& c : cases) {
    const engine::ItemDef* def = s.content().find_item(c.tool);
    ASSERT_TRUE(def && def->tool_capabilities) << c.tool;
    const auto& caps = def->tool_capabilities->groupcaps;
    // Asserted before the group is looked up, and with the next check it shows that the one group
    // present is the expected one.
    ASSERT_EQ(caps.size(), 1u) << c.tool << " digs one group";
    ASSERT_TRUE(caps.count(c.group)) << c.tool;
    std::set<int> ratings;
    // Only the ratings are gathered here; the times themselves are checked by the dig and record
    // tests below.
    for (const auto& [rating, time] : caps.at(c.group).times) ratings.insert(rating);
    EXPECT_EQ(ratings, c.ratings) << c.tool;
  }
}

TEST(Tools, KindsMaterialsAndLooks) {
  struct Case {
    std::string tool;
    std::string kind_group;
    bool flammable;
    // The shovels are the kind with an image of their own in the hand: the inventory picture with
    // a modifier that turns it by 90 degrees.
    std::string wield_image;  // "" = the inventory image is used
    std::string image;
  };
  const std::vector<Case> cases = {
      {"default:pick_wood", "pickaxe", true, "", "default_tool_woodpick.png"},
      {"default:pick_diamond", "pickaxe", false, "", "default_tool_diamondpick.png"},
      {"default:shovel_wood", "shovel", true, "default_tool_woodshovel.png^[transformR90",
       "default_tool_woodshovel.png"},
      {"default:shovel_steel", "shovel", false, "default_tool_steelshovel.png^[transformR90",
       "default_tool_steelshovel.png"},
      {"default:axe_wood", "axe", true, "", "default_tool_woodaxe.png"},
      {"default:axe_bronze", "axe", false, "", "default_tool_bronzeaxe.png"},
      {"default:sword_wood", "sword", true, "", "default_tool_woodsword.png"},
      {"default:sword_mese", "sword", false, "", "default_tool_mesesword.png"},
  };
  TestServer s({"default"});
  for (const Case& c : cases) {
    const engine::ItemDef* def = s.content().find_item(c.tool);
    ASSERT_TRUE(def) << c.tool;
    EXPECT_EQ(def->type, engine::ItemType::Tool) << c.tool;
    EXPECT_EQ(engine::group_rating(def->groups, c.kind_group), 1) << c.tool;
    // A group that is not set reads as 0, so the tools that are not wooden must lack the group
    // altogether or hold it at zero.
    EXPECT_EQ(engine::group_rating(def->groups, "flammable"), c.flammable ? 2 : 0) << c.tool;
    EXPECT_EQ(def->wield_image, c.wield_image) << c.tool;
    EXPECT_EQ(def->inventory_image, c.image) << c.tool;
    // The sound is optional, so its presence has to be settled before the name is read through it.
    ASSERT_TRUE(def->sound.breaks) << c.tool;
    EXPECT_EQ(def->sound.breaks->name, "default_tool_breaks");
    EXPECT_EQ(def->stack_max, 1);
  }
}

// Dig times and wear of one dig, as the engine computes them from the tools' records.
TEST(Tools, DigTimesAndWearAgainstNodes) {
  // The level difference is the tool's max level minus the node's level. Below zero the dig is
  // refused. Otherwise a difference above 1 divides the time, and each level triples the uses. The
  // steel pickaxe on hard rock has a difference of 0: 20 uses, 65535 / 20 cut down to 3276. On
  // soft rock it is 2: 20 * 9 = 180 uses, a wear of 364, and 0.80 / 2 = 0.40 seconds.
  struct Case {
    std::string tool;  // "" = the hand
    std::string node;
    bool diggable;
    double time;
    int wear;
  };
  const std::vector<Case> cases = {
      // The hand: no cracky or choppy at all, no wear ever.
      {"", "test:soft_rock", false, 0, 0},
      {"", "test:loam", true, 0.70, 0},
      {"", "test:clay", false, 0, 0},
      {"", "test:leaf", true, 0.40, 0},
      {"", "test:vine", false, 0, 0},
      {"", "test:log", true, 3.50, 0},  // oddly breakable by hand, rating 1
      // The wooden pickaxe digs only the easiest rock; 10 uses at its max level, so 30 on
      // level-0 rock.
      {"default:pick_wood", "test:soft_rock", true, 1.60, 2184},
      {"default:pick_wood", "test:rock", false, 0, 0},
      // Steel: max level 2 halves times on level-0 nodes and they wear it a ninth as much.
      {"default:pick_steel", "test:soft_rock", true, 0.40, 364},
      {"default:pick_steel", "test:hard_rock", true, 4.00, 3276},
      {"default:pick_steel", "test:deep_rock", false, 0, 0},
      {"default:pick_diamond", "test:hard_rock", true, 2.0, 728},
      {"default:pick_mese", "test:deep_rock", true, 2.4, 3276},
      {"default:shovel_stone", "test:clay", true, 1.80, 1092},
      {"default:axe_wood", "test:log", true, 3.00, 2184},
      {"default:sword_steel", "test:vine", true, 1.25, 242},
      {"default:sword_wood", "test:vine", false, 0, 0},
  };
  TestServer s(with_test_nodes());
  for (const Case& c : cases) {
    const engine::NodeDef* node = s.content().find_node(c.node);
    ASSERT_TRUE(node) << c.node;
    // An empty name asks for the hand, whose capabilities come from the same lookup as those of
    // the tools.
    const ToolCapabilities* caps = s.content().tool_capabilities_of(c.tool);
    ASSERT_TRUE(caps) << c.tool;
    engine::DigParams d = engine::get_dig_params(node->groups, caps);
    const std::string what = (c.tool.empty() ? "hand" : c.tool) + " on " + c.node;
    EXPECT_EQ(d.diggable, c.diggable) << what;
    // A refused dig has no meaningful time or wear, so the zeros in those rows are fillers that
    // are not compared.
    if (!c.diggable) continue;
    // Times come out of a division, so they get a small tolerance. Wear is a whole number with its
    // fraction cut off and has to match exactly.
    EXPECT_NEAR(d.time, c.time, 1e-9) << what;
    EXPECT_EQ(d.wear, c.wear) << what;
  }
}

// The same rules as in the table above, this time through a player who really digs: the node must
// vanish and the wear must land on the stack in the hand.
TEST(Tools, DiggingWithAPickaxeWearsItAndTheWoodenOneRefusesHarderRock) {
  TestServer s(with_test_nodes());
  TestPlayer sam = s.join("sam");
  s.set_node({0, 0, 0}, "test:soft_rock");
  s.set_node({1, 0, 0}, "test:rock");
  sam.set_pos({0, 1, 0});

  sam.give("default:pick_steel").dig({0, 0, 0});
  EXPECT_EQ(s.node({0, 0, 0}).name, "air");
  // One dig on level-0 rock with 20 * 9 = 180 uses, the same 364 as in the table.
  EXPECT_EQ(sam.wielded().wear(), 364);

  // The wooden pickaxe has no time for rating 2, so the rock stays and the attempt costs no wear.
  sam.give("default:pick_wood").dig({1, 0, 0});
  EXPECT_EQ(s.node({1, 0, 0}).name, "test:rock");
  EXPECT_EQ(sam.wielded().wear(), 0);
}

// The records whose values break the material order, and the descriptions; these stand as
// the game has them and must not drift towards a tidier progression.
TEST(Tools, RecordsOutOfMaterialOrder) {
  struct Case {
    std::string tool;
    std::string description;
    double full_punch_interval;
    int max_drop_level;
    std::string group;
    // Rating 3 is the one rating that every listed tool has a time for, which makes it usable as a
    // common column.
    double easiest_time;  // the time for rating 3
    int uses;
    int maxlevel;
    int fleshy;
  };
  // Steps that look like slips are meant to hold: the stone shovel punches slower than the wooden
  // one, 1.4 against 1.2, and the mese axe has a drop level of 1 where the mese pickaxe and shovel
  // have 3.
  const std::vector<Case> cases = {
      {"default:shovel_wood", "Wooden Shovel", 1.2, 0, "crumbly", 0.60, 10, 1, 2},
      {"default:shovel_stone", "Stone Shovel", 1.4, 0, "crumbly", 0.50, 20, 1, 2},
      {"default:shovel_mese", "Mese Shovel", 1.0, 3, "crumbly", 0.30, 20, 3, 4},
      {"default:shovel_diamond", "Diamond Shovel", 1.0, 1, "crumbly", 0.30, 30, 3, 4},
      {"default:pick_mese", "Mese Pickaxe", 0.9, 3, "cracky", 0.60, 20, 3, 5},
      {"default:axe_mese", "Mese Axe", 0.9, 1, "choppy", 0.60, 20, 3, 6},
      {"default:axe_diamond", "Diamond Axe", 0.9, 1, "choppy", 0.50, 30, 3, 7},
      {"default:sword_stone", "Stone Sword", 1.2, 0, "snappy", 0.40, 20, 1, 4},
      {"default:sword_bronze", "Bronze Sword", 0.8, 1, "snappy", 0.375, 25, 2, 6},
      {"default:sword_steel", "Steel Sword", 0.8, 1, "snappy", 0.35, 30, 2, 6},
      {"default:sword_diamond", "Diamond Sword", 0.7, 1, "snappy", 0.30, 40, 3, 8},
  };
  TestServer s({"default"});
  for (const Case& c : cases) {
    const engine::ItemDef* def = s.content().find_item(c.tool);
    ASSERT_TRUE(def && def->tool_capabilities) << c.tool;
    const ToolCapabilities& caps = *def->tool_capabilities;
    EXPECT_EQ(def->description, c.description) << c.tool;
    EXPECT_DOUBLE_EQ(caps.full_punch_interval, c.full_punch_interval) << c.tool;
    EXPECT_EQ(caps.max_drop_level, c.max_drop_level) << c.tool;
    ASSERT_TRUE(caps.groupcaps.count(c.group)) << c.tool;
    const ToolGroupCap& cap = caps.groupcaps.at(c.group);
    ASSERT_TRUE(cap.times.count(3)) << c.tool;
    EXPECT_DOUBLE_EQ(cap.times.at(3), c.easiest_time) << c.tool;
    // Uses and max level feed the wear checked earlier. For the steel sword, 30 uses at max level
    // 2 give 30 * 9 = 270 on a level-0 node and 65535 / 270 = 242, so changing either number moves
    // that row too.
    EXPECT_EQ(cap.uses, c.uses) << c.tool;
    EXPECT_EQ(cap.maxlevel, c.maxlevel) << c.tool;
    ASSERT_TRUE(caps.damage_groups.count("fleshy")) << c.tool;
    EXPECT_EQ(caps.damage_groups.at("fleshy"), c.fleshy) << c.tool;
  }
}

TEST(Tools, WoodenToolsAreFuelOthersAreNot) {
  struct Case {
    std::string tool;
    double burntime;  // 0 = not fuel
  };
  const std::vector<Case> cases = {
      {"default:pick_wood", 6},     {"default:shovel_wood", 4}, {"default:axe_wood", 6},
      {"default:sword_wood", 5},    {"default:pick_stone", 0},  {"default:axe_steel", 0},
      {"default:sword_diamond", 0}, {"default:shovel_mese", 0},
  };
  TestServer s({"default"});
  for (const Case& c : cases) {
    // Looks up a single item as fuel. An item without a fuel recipe comes back with a time of 0,
    // which lets one comparison serve both kinds of row.
    engine::CraftResult r = s.content().crafts().get_craft_result(engine::CraftMethod::Fuel, 1,
                                                                  {ItemStack(c.tool)}, s.content());
    EXPECT_EQ(r.time, c.burntime) << c.tool;
  }
}

}  // namespace
