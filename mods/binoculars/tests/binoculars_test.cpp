// The zoom field of view follows what the player carries: at join, on the refresh that
// re-arms itself, and when the binoculars are used.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "mods/binoculars/binoculars.h"

namespace {

using engine::ItemStack;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

const std::string BINOCULARS = "binoculars:binoculars";

// Reads the property held on the server side, so a change made by a hook shows here without
// waiting for anything to reach a client.
double zoom_of(TestPlayer& p) { return p.ref().get_properties().zoom_fov; }

// The creative package is loaded either way; the flag adds only the world setting, so a player's
// privilege can be tested apart from the world mode.
TestOptions options(bool creative_world = false) {
  TestOptions o;
  o.packages = {"binoculars", "creative"};
  if (creative_world) o.settings.emplace_back("creative_mode", "true");
  return o;
}

// Carried binoculars win over creative: 10 with them in main, otherwise 15 for a creative player
// or world, otherwise 0. The crafting grid does not count as carrying.
TEST(Binoculars, ZoomFollowsTheMainListAndCreativeMode) {
  struct Case {
    const char* what;
    const char* list;  // where the binoculars are put ("" = nowhere)
    bool creative_priv;
    bool creative_world;
    double fov;
  };
  const Case cases[] = {
      {"nothing carried", "", false, false, 0},
      {"binoculars in main", "main", false, false, 10},
      {"binoculars only in the crafting grid", "craft", false, false, 0},
      {"creative privilege without binoculars", "", true, false, 15},
      {"creative world without binoculars", "", false, true, 15},
      {"creative privilege with binoculars", "main", true, false, 10},
      {"creative world with binoculars in the grid", "craft", false, true, 15},
  };
  for (const Case& c : cases) {
    // A new server for each case restarts the refresh timer and keeps privileges and items from
    // leaking into the next case.
    TestServer s(options(c.creative_world));
    TestPlayer sam = s.join("sam");
    // The privilege and the stacks arrive after the join hook has run, so the expected value
    // depends on the timed refresh in the step below.
    if (c.creative_priv) s->grant_privilege("sam", "creative", "");
    if (std::string(c.list) == "main") sam.inv().set_stack("main", 3, ItemStack(BINOCULARS));
    if (std::string(c.list) == "craft") sam.inv().set_stack("craft", 4, ItemStack(BINOCULARS));
    s.step(4.8);  // past the first refresh
    EXPECT_EQ(zoom_of(sam), c.fov) << c.what;
  }
}

TEST(Binoculars, JoinSetsTheZoomAtOnce) {
  TestServer s(options(true));
  TestPlayer sam = s.join("sam");
  EXPECT_EQ(zoom_of(sam), 15) << "a creative player's first join";

  // A stored player who left with binoculars has them again at the next join.
  TestServer t(options());
  TestPlayer bob = t.join("bob");
  bob.give(BINOCULARS);
  bob.leave();
  // The stored inventory has to be back before the join hook looks at it; no step is called here
  // that could let the timed refresh supply the 10.
  bob = t.join("bob");
  EXPECT_EQ(zoom_of(bob), 10);
}

TEST(Binoculars, DroppedBinocularsZoomUntilTheNextRefresh) {
  for (bool creative : {false, true}) {
    TestServer s(options(creative));
    TestPlayer sam = s.join("sam");
    // Using the item sets 10 at once. Without it the zoom would still be 0 or 15, and the check
    // after the drop could not show a stale value.
    sam.give(BINOCULARS).use();
    ASSERT_EQ(zoom_of(sam), 10);

    sam.drop();
    ASSERT_FALSE(sam.inv().contains_item("main", ItemStack(BINOCULARS)));
    s.step(4.6);
    EXPECT_EQ(zoom_of(sam), 10) << "before the first refresh at 4.7 s";
    // 4.6 + 0.2 = 4.8 s, just past the refresh at 4.7 s.
    s.step(0.2);
    const double without = creative ? 15 : 0;
    EXPECT_EQ(zoom_of(sam), without) << "after the first refresh";

    // The refresh arms itself again: the next one is 4.7 s after the first.
    sam.give(BINOCULARS);
    s.step(4.4);  // 9.2 s
    EXPECT_EQ(zoom_of(sam), without) << "before the second refresh at 9.4 s";
    s.step(0.3);  // 9.5 s
    EXPECT_EQ(zoom_of(sam), 10) << "after the second refresh";
  }
}

TEST(Binoculars, UsingRefreshesAndKeepsTheItem) {
  TestServer s(options());
  TestPlayer sam = s.join("sam");
  sam.give(BINOCULARS);
  EXPECT_EQ(zoom_of(sam), 0) << "no refresh has run yet";
  sam.use();
  EXPECT_EQ(zoom_of(sam), 10);
  EXPECT_EQ(sam.wielded().name(), BINOCULARS);
  EXPECT_EQ(sam.wielded().count(), 1);
  EXPECT_EQ(sam.wielded().wear(), 0);
}

TEST(Binoculars, PropertiesAreWrittenOnlyWhenTheZoomChanges) {
  TestServer s(options());
  TestPlayer sam = s.join("sam");
  sam.give(BINOCULARS).use();
  // Discards the events gathered so far, including the change to 10 made by the use, so the next
  // query covers only the refresh.
  sam.events();
  s.step(4.8);
  EXPECT_TRUE(sam.events("properties").empty()) << "the refresh found nothing to change";
  // Writing the slot directly triggers no refresh; the next step, ending at 9.5 s, passes the one
  // due at 9.4 s.
  sam.inv().set_stack("main", sam.ref().get_wield_index(), ItemStack());
  s.step(4.7);
  const auto changed = sam.events("properties");
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.back().get("zoom_fov"), "0");
}

TEST(Binoculars, RefreshGoesThroughTheReplaceableMember) {
  TestServer s(options());
  auto& b = s->package<binoculars::Binoculars>();
  std::vector<std::string> calls;
  b.update_player_property = [&](engine::ObjectRef p) { calls.push_back(p.get_player_name()); };
  TestPlayer sam = s.join("sam");
  s.join("bob");
  EXPECT_EQ(calls, (std::vector<std::string>{"sam", "bob"})) << "the join hook";
  calls.clear();
  s.step(4.8);
  EXPECT_EQ(calls, (std::vector<std::string>{"sam", "bob"})) << "the refresh of everyone";
  calls.clear();
  // Only the user is refreshed, so bob must not appear in the list.
  sam.give(BINOCULARS).use();
  EXPECT_EQ(calls, (std::vector<std::string>{"sam"})) << "using the item";
  EXPECT_EQ(zoom_of(sam), 0) << "the replaced function decides";

  // A refresh function that fails does not end the cycle.
  b.update_player_property = [](engine::ObjectRef) { throw std::runtime_error("broken"); };
  // Reaches 9.5 s, so the refresh at 9.4 s throws. The following 4.7 s ends at 14.2 s, past 14.1
  // s, where a recorded call proves the timer was armed again.
  s.step(4.7);
  b.update_player_property = [&](engine::ObjectRef p) { calls.push_back(p.get_player_name()); };
  calls.clear();
  s.step(4.7);
  EXPECT_FALSE(calls.empty());
}

TEST(Binoculars, ItemAndRecipe) {
  TestServer s({"binoculars"});
  const engine::ItemDef* def = s.content().find_item(BINOCULARS);
  // Must stop the test here, since the lines below dereference the pointer.
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->description, "Binoculars\nUse with 'Zoom' key");
  EXPECT_EQ(def->inventory_image, "binoculars_binoculars.png");
  EXPECT_EQ(def->stack_max, 1);
  EXPECT_EQ(def->groups, (engine::Groups{{"tool", 1}}));

  const std::string g = "default:obsidian_glass", b = "default:bronze_ingot";
  struct Case {
    const char* what;
    std::vector<std::string> grid;  // 3 by 3, row by row
    std::string result;
  };
  // Each failing grid differs from the recipe in a single cell: a corner, the centre or the top
  // middle.
  const Case cases[] = {
      {"the recipe", {g, "", g, b, b, b, g, "", g}, BINOCULARS},
      {"plain glass instead of obsidian glass",
       {"default:glass", "", g, b, b, b, g, "", g}, ""},
      {"a missing bronze ingot", {g, "", g, b, "", b, g, "", g}, ""},
      {"the middle cells filled", {g, b, g, b, b, b, g, "", g}, ""},
  };
  for (const Case& c : cases) {
    std::vector<ItemStack> items;
    // Blank names become empty stacks instead of being skipped, so all nine cells keep their place
    // when split into rows of three.
    for (const std::string& name : c.grid) items.push_back(name.empty() ? ItemStack() : ItemStack(name));
    engine::CraftResult r =
        s.content().crafts().get_craft_result(engine::CraftMethod::Normal, 3, items, s.content());
    // A grid that matches nothing gives an item with an empty name, which equals the "" in the
    // table.
    EXPECT_EQ(r.item.name(), c.result) << c.what;
  }
}

}  // namespace
