/*
 * Checks get_dig_params and get_hit_params against results worked out by hand. Tables of named
 * cases cover dig time, wear and the deciding group, then damage under armour ratings and punch
 * timing. Two further tests feed each computed wear back into an ItemStack until it is empty, so
 * the number of uses is checked through accumulated wear and not from a single value. Those two
 * take the item registry that add_wear is given from the content fixture.
 */
#include <gtest/gtest.h>

#include "engine/content/item_stack.h"
#include "engine/content/tests/fixture.h"
#include "engine/content/tool_capabilities.h"

namespace engine {
namespace {

// The base game's hand and two of its tools.
ToolCapabilities game_hand() {
  ToolCapabilities c;
  c.full_punch_interval = 0.9;
  c.max_drop_level = 0;
  // The braces fill ToolGroupCap in field order: times by rating, uses, maxlevel. Uses of 0 means
  // digging adds no wear.
  c.groupcaps["crumbly"] = {{{2, 3.0}, {3, 0.7}}, 0, 1};
  c.groupcaps["snappy"] = {{{3, 0.4}}, 0, 1};
  c.groupcaps["oddly_breakable_by_hand"] = {{{1, 3.5}, {2, 2.0}, {3, 0.7}}, 0, 1};
  c.damage_groups["fleshy"] = 1;
  return c;
}

ToolCapabilities steel_pick() {
  ToolCapabilities c;
  c.full_punch_interval = 1.0;
  c.max_drop_level = 1;
  c.groupcaps["cracky"] = {{{1, 4.0}, {2, 1.6}, {3, 0.8}}, 20, 2};
  c.damage_groups["fleshy"] = 4;
  return c;
}

ToolCapabilities creative_hand() {
  ToolCapabilities c;
  c.full_punch_interval = 0.5;
  c.max_drop_level = 3;
  // The large maxlevel does the speeding up: at node level 0 the listed 42 s is divided by 256,
  // about 0.164 s.
  for (const char* g : {"crumbly", "cracky", "snappy", "choppy", "oddly_breakable_by_hand"})
    c.groupcaps[g] = {{{1, 42}, {2, 42}, {3, 42}}, 0, 256};
  // At rating 2 this gives 42 / 256 s, which beats the built-in 0.5 s; at rating 3 it only ties
  // with the built-in 0.
  c.groupcaps["dig_immediate"] = {{{2, 42}, {3, 0}}, 0, 256};
  c.damage_groups["fleshy"] = 10;
  return c;
}

TEST(DigParams, TimesAndWear) {
  const ToolCapabilities hand = game_hand(), pick = steel_pick(), creative = creative_hand();
  struct Case {
    const char* what;
    Groups node;
    const ToolCapabilities* tool;
    bool diggable;
    // Time, wear and group are compared only for diggable rows; the others carry fillers.
    double time;
    int wear;
    const char* group;
  };
  // Wear is written as 65535 / total uses in integer division. For the pick at node level 0, two
  // below its maxlevel, 20 uses become 20 * 3 * 3 = 180 and the listed 0.8 s is halved to 0.4 s.
  const Case cases[] = {
      {"hand, dirt", {{"crumbly", 3}}, &hand, true, 0.7, 0, "crumbly"},
      {"hand, crumbly 1", {{"crumbly", 1}}, &hand, false, 0, 0, ""},
      {"hand, stone", {{"cracky", 3}}, &hand, false, 0, 0, ""},
      {"hand, wood", {{"choppy", 2}, {"oddly_breakable_by_hand", 1}}, &hand, true, 3.5, 0,
       "oddly_breakable_by_hand"},
      {"hand, furniture at hand rating 6", {{"oddly_breakable_by_hand", 6}}, &hand, false, 0, 0, ""},
      {"hand, fastest group wins", {{"crumbly", 3}, {"snappy", 3}}, &hand, true, 0.4, 0, "snappy"},
      {"no node groups", {}, &hand, false, 0, 0, ""},
      {"dig_immediate 3 with no tool", {{"dig_immediate", 3}}, nullptr, true, 0, 0, "dig_immediate"},
      {"dig_immediate 2 with the hand", {{"dig_immediate", 2}}, &hand, true, 0.5, 0, "dig_immediate"},
      {"dig_immediate 1 is nothing", {{"dig_immediate", 1}}, nullptr, false, 0, 0, ""},
      // The steel pick (maxlevel 2, 20 uses): its own level, one below, two below, above.
      {"pick, level 2", {{"cracky", 1}, {"level", 2}}, &pick, true, 4.0, 65535 / 20, "cracky"},
      {"pick, level 1", {{"cracky", 1}, {"level", 1}}, &pick, true, 4.0, 65535 / 60, "cracky"},
      {"pick, level 0", {{"cracky", 3}}, &pick, true, 0.4, 65535 / 180, "cracky"},
      {"pick, level 3", {{"cracky", 1}, {"level", 3}}, &pick, false, 0, 0, ""},
      {"pick, dirt", {{"crumbly", 3}}, &pick, false, 0, 0, ""},
      // Creative hand: time over max(1, maxlevel - level).
      {"creative, stone", {{"cracky", 3}}, &creative, true, 42.0 / 256, 0, "cracky"},
      {"creative, level 2", {{"cracky", 1}, {"level", 2}}, &creative, true, 42.0 / 254, 0, "cracky"},
      {"creative, dig_immediate 2", {{"dig_immediate", 2}}, &creative, true, 42.0 / 256, 0, "dig_immediate"},
      {"creative, dig_immediate 3", {{"dig_immediate", 3}}, &creative, true, 0, 0, "dig_immediate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DigParams d = get_dig_params(c.node, c.tool);
    EXPECT_EQ(d.diggable, c.diggable);
    if (!c.diggable) continue;
    // The times come from floating-point division, so they are compared with a tolerance.
    EXPECT_NEAR(d.time, c.time, 1e-9);
    EXPECT_EQ(d.wear, c.wear);
    EXPECT_EQ(d.main_group, c.group);
  }
}

TEST(DigParams, ToolBreaksOnItsLastDig) {
  test::Content c;
  // With maxlevel 1, a level 1 node gets the plain 10 uses and a level 0 node gets 10 * 3 = 30.
  const ItemDef* def = c.reg.find_item("default:pick_wood");  // cracky 3, 10 uses, maxlevel 1
  struct Case {
    int level;
    int digs;  // uses * 3^(maxlevel - level)
  };
  for (const Case& k : {Case{1, 10}, Case{0, 30}}) {
    SCOPED_TRACE("level " + std::to_string(k.level));
    ItemStack pick("default:pick_wood", 1, 0);
    Groups stone{{"cracky", 3}, {"level", k.level}};
    int digs = 0;
    // The bound lets a tool that fails to break run one dig past the expected count, so the loop
    // ends and the comparison below fails.
    while (!pick.empty() && digs <= k.digs) {
      // The current wear goes in on every dig, because the wear of the next use may depend on what
      // has already accumulated.
      DigParams d = get_dig_params(stone, &*def->tool_capabilities, pick.wear());
      ASSERT_TRUE(d.diggable);
      pick.add_wear(d.wear, c.reg);
      ++digs;
    }
    EXPECT_EQ(digs, k.digs);
  }
}

TEST(HitParams, DamageArmourAndInterval) {
  ToolCapabilities sword;
  sword.full_punch_interval = 0.8;
  sword.damage_groups["fleshy"] = 6;
  ToolCapabilities mixed = sword;
  // Only this copy deals fire damage, so the sword rows stay limited to one damage group.
  mixed.damage_groups["fire"] = 4;
  const ToolCapabilities hand = game_hand();
  struct Case {
    const char* what;
    const ToolCapabilities* tool;
    Groups armor;
    double since_last;
    int hp;
  };
  // The sword's interval is 0.8 s, so 0.4 s scales 6 damage to 3. In the mixed row 6 * 100% + 4 *
  // 50% = 8, and waiting 2.0 s gives no bonus.
  const Case cases[] = {
      {"full hit", &sword, {{"fleshy", 100}}, 1.0, 6},
      {"exactly the interval", &sword, {{"fleshy", 100}}, 0.8, 6},
      {"half the interval", &sword, {{"fleshy", 100}}, 0.4, 3},
      {"no time", &sword, {{"fleshy", 100}}, 0.0, 0},
      {"negative time", &sword, {{"fleshy", 100}}, -1.0, 0},
      {"half armour", &sword, {{"fleshy", 50}}, 1.0, 3},
      {"rounded", &sword, {{"fleshy", 25}}, 1.0, 2},  // 1.5
      {"armour of another kind", &sword, {{"fire", 100}}, 1.0, 0},
      {"groups add up", &mixed, {{"fleshy", 100}, {"fire", 50}}, 2.0, 8},
      {"immortal", &sword, {{"fleshy", 100}, {"immortal", 1}}, 1.0, 0},
      {"hand", &hand, {{"fleshy", 100}}, 0.9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(get_hit_params(c.armor, *c.tool, c.since_last).hp, c.hp);
  }
}

TEST(HitParams, PunchAttackUsesWear) {
  test::Content c;
  ToolCapabilities sword;
  sword.damage_groups["fleshy"] = 6;
  // punch_attack_uses is still at its default of 0 here, so a hit that deals damage adds no wear.
  EXPECT_EQ(get_hit_params({{"fleshy", 100}}, sword, 1.0).wear, 0);
  sword.punch_attack_uses = 3;
  // The stack only carries the wear; the capabilities used for each hit are those of the local
  // sword, not the pick's own.
  ItemStack tool("default:pick_wood", 1, 0);
  int hits = 0;
  // As in the dig test, the bound allows one hit too many, so a tool that outlasts its 3 uses is
  // reported and does not loop forever.
  while (!tool.empty() && hits <= 3) {
    tool.add_wear(get_hit_params({{"fleshy", 100}}, sword, 2.0, tool.wear()).wear, c.reg);
    ++hits;
  }
  EXPECT_EQ(hits, 3);
  // The sword still has 3 punch uses, so the zero wear comes from the immortal check alone.
  EXPECT_EQ(get_hit_params({{"immortal", 1}}, sword, 1.0).wear, 0);
}

}  // namespace
}  // namespace engine
