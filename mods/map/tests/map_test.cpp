// The minimap and radar flags follow what the player carries and creative mode: at join, on
// the refresh that re-arms itself, and when the mapping kit is used.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "mods/map/map.h"

namespace {

using engine::ItemStack;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

const std::string KIT = "map:mapping_kit";

struct Flags {
  bool minimap;
  bool radar;
  bool operator==(const Flags&) const = default;
};

// GoogleTest uses this operator to print a failed comparison; without it the message would show
// the struct as raw bytes.
std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << "minimap " << f.minimap << " radar " << f.radar;
}

Flags flags_of(TestPlayer& p) {
  // Works on a copy, so the lookups below, which insert false for a missing key, leave the
  // player's flags alone. A flag that was never set therefore reads as off.
  std::map<std::string, bool> f = p.ref().hud_get_flags();
  return {f["minimap"], f["minimap_radar"]};
}

TestOptions options(bool creative_world = false) {
  TestOptions o;
  o.packages = {"map", "creative"};
  // The creative package is loaded in both cases, since the privilege cases need it too. Only the
  // setting makes the whole world creative.
  if (creative_world) o.settings.emplace_back("creative_mode", "true");
  return o;
}

TEST(MappingKit, FlagsFollowTheMainListAndCreativeMode) {
  struct Case {
    const char* what;
    const char* list;  // where the kit is put ("" = nowhere)
    bool creative_priv;
    bool creative_world;
    Flags expected;
  };
  const Case cases[] = {
      {"nothing carried", "", false, false, {false, false}},
      {"kit in main", "main", false, false, {true, false}},
      {"kit only in the crafting grid", "craft", false, false, {false, false}},
      {"creative privilege without a kit", "", true, false, {true, true}},
      {"creative world without a kit", "", false, true, {true, true}},
      {"creative privilege with a kit", "main", true, false, {true, true}},
  };
  for (const Case& c : cases) {
    TestServer s(options(c.creative_world));
    TestPlayer sam = s.join("sam");
    // The privilege and the kit arrive after the join, when the flags have already been set once.
    // Nothing updates them until the timed refresh, so the case has to step past 5.3 s.
    if (c.creative_priv) s->grant_privilege("sam", "creative", "");
    // Slot 5 and not the first slot, because the kit counts anywhere in the main list.
    if (std::string(c.list) == "main") sam.inv().set_stack("main", 5, ItemStack(KIT));
    if (std::string(c.list) == "craft") sam.inv().set_stack("craft", 0, ItemStack(KIT));
    s.step(5.4);  // past the first refresh
    EXPECT_EQ(flags_of(sam), c.expected) << c.what;
  }
}

TEST(MappingKit, JoinSetsBothFlags) {
  TestServer s(options(true));
  TestPlayer sam = s.join("sam");
  // Looks at what was sent to the client, not only at the stored flags. The event carries the
  // values as the strings "true" and "false".
  const auto sent = sam.events("hud_flags");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().get("minimap"), "true");
  EXPECT_EQ(sent.back().get("minimap_radar"), "true");

  TestServer t(options());
  TestPlayer bob = t.join("bob");
  EXPECT_EQ(flags_of(bob), (Flags{false, false}));
  const auto off = bob.events("hud_flags");
  ASSERT_FALSE(off.empty()) << "both flags are written even when off";
  EXPECT_EQ(off.back().get("minimap"), "false");
  EXPECT_EQ(off.back().get("minimap_radar"), "false");
}

TEST(MappingKit, FlagsChangeOnTheRefreshThatArmsItselfAgain) {
  TestServer s(options());
  TestPlayer sam = s.join("sam");
  // Receiving the item triggers no refresh; until the timer fires, the flags keep their values
  // from the join.
  sam.give(KIT);
  EXPECT_EQ(flags_of(sam), (Flags{false, false})) << "no refresh has run yet";
  s.step(5.2);
  EXPECT_EQ(flags_of(sam), (Flags{false, false})) << "before the first refresh at 5.3 s";
  // The clock goes from 5.2 s to 5.4 s and so crosses the first refresh at 5.3 s.
  s.step(0.2);
  EXPECT_EQ(flags_of(sam), (Flags{true, false})) << "after the first refresh";

  // Dropping the kit does not touch the flags either, so the minimap stays on until the second
  // refresh, at twice 5.3 s.
  sam.drop();
  s.step(5.1);  // 10.5 s
  EXPECT_EQ(flags_of(sam), (Flags{true, false})) << "before the second refresh at 10.6 s";
  s.step(0.2);  // 10.7 s
  EXPECT_EQ(flags_of(sam), (Flags{false, false})) << "after the second refresh";

  // Written every time, unchanged or not.
  sam.events();
  // Moves the clock from 10.7 s to 16.0 s, past the third refresh at 15.9 s. The flags are the
  // same as before, yet they must be sent again.
  s.step(5.3);
  EXPECT_FALSE(sam.events("hud_flags").empty());
}

TEST(MappingKit, UsingRefreshesAndKeepsTheItem) {
  TestServer s(options());
  TestPlayer sam = s.join("sam");
  // No time is stepped, so the flags can only have changed through the item's on_use. That returns
  // no replacement stack, which is why the kit is still in hand with count 1.
  sam.give(KIT).use();
  EXPECT_EQ(flags_of(sam), (Flags{true, false}));
  EXPECT_EQ(sam.wielded().name(), KIT);
  EXPECT_EQ(sam.wielded().count(), 1);
}

TEST(MappingKit, RefreshGoesThroughTheReplaceableMember) {
  TestServer s(options());
  auto& m = s->package<map::Map>();
  std::vector<std::string> calls;
  // Replaced after loading but before the join. The hook was added during load, so this shows that
  // it looks the member up when it runs and holds no copy of the first function.
  m.update_hud_flags = [&](engine::ObjectRef p) { calls.push_back(p.get_player_name()); };
  TestPlayer sam = s.join("sam");
  EXPECT_EQ(calls, (std::vector<std::string>{"sam"})) << "the join hook";
  // The replacement sets nothing, so these are the flags a player has without the package's work.
  const Flags engine_defaults = flags_of(sam);
  s.step(5.4);
  // One timed refresh has run by 5.4 s and using the kit adds another, which with the join makes
  // three calls.
  sam.give(KIT).use();
  EXPECT_EQ(calls, (std::vector<std::string>{"sam", "sam", "sam"})) << "refresh, then use";
  // Guards the check below. If the defaults were already minimap on and radar off, equal flags
  // would not prove that the package's own function stayed out of it.
  ASSERT_NE(engine_defaults, (Flags{true, false})) << "what the package's own function sets";
  EXPECT_EQ(flags_of(sam), engine_defaults) << "the replaced function decides";
}

TEST(MappingKit, ItemRecipeAndFuel) {
  // The dye package is loaded as well because the recipe takes dye:black.
  TestServer s({"map", "dye"});
  const engine::ItemDef* def = s.content().find_item(KIT);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->description, "Mapping Kit\nUse with 'Minimap' key");
  EXPECT_EQ(def->inventory_image, "map_mapping_kit.png");
  EXPECT_EQ(def->stack_max, 1);
  EXPECT_EQ(def->groups, (engine::Groups{{"flammable", 3}, {"tool", 1}}));

  const std::string glass = "default:glass", paper = "default:paper",
                    steel = "default:steel_ingot", black = "dye:black";
  struct Case {
    const char* what;
    std::vector<std::string> grid;  // 3 by 3, row by row
    // An empty name means that no recipe matched.
    std::string result;
  };
  // Other planks pass because that cell asks for a group, while the dye must be the black one.
  // Mirroring swaps the left and right columns, and a shaped recipe does not accept that.
  const Case cases[] = {
      {"with sticks and wood planks",
       {glass, paper, "default:stick", steel, paper, steel, "default:wood", paper, black}, KIT},
      {"with other planks",
       {glass, paper, "default:stick", steel, paper, steel, "default:pine_wood", paper, black},
       KIT},
      {"another dye", {glass, paper, "default:stick", steel, paper, steel, "default:wood", paper,
                       "dye:red"}, ""},
      {"mirrored", {"default:stick", paper, glass, steel, paper, steel, black, paper,
                    "default:wood"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<ItemStack> items;
    for (const std::string& name : c.grid) items.push_back(ItemStack(name));
    // The width of 3 tells the registry how to cut the nine items into rows.
    engine::CraftResult r =
        s.content().crafts().get_craft_result(engine::CraftMethod::Normal, 3, items, s.content());
    EXPECT_EQ(r.item.name(), c.result) << c.what;
  }

  engine::CraftResult fuel = s.content().crafts().get_craft_result(
      engine::CraftMethod::Fuel, 1, {ItemStack(KIT)}, s.content());
  // For the fuel method the burn time comes back in the result's time field.
  EXPECT_EQ(fuel.time, 5);
}

}  // namespace
