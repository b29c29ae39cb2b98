// The vessels, glass fragments and their recipes, and the vessels shelf: what it takes, its
// form and hover text, digging it, and what an explosion leaves of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/dungeon_loot/dungeon_loot.h"

namespace {

using engine::CraftMethod;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// The vessels with dyes and books around, a digging tool, and two items of the test's own in
// the group `vessel` (a filled bottle of another package stands for them).
TestOptions with_vessels() {
  TestOptions o;
  o.packages = {"vessels", "dye"};
  // The two items and the pick are registered while the server loads, so they exist before a
  // player joins or a node is placed.
  o.load = [](engine::Server& s) {
    engine::ItemDef pick;
    engine::ToolCapabilities caps;
    // Each of these groups gets an entry for ratings 1 to 3. The shelf has choppy 3 and
    // oddly_breakable_by_hand 2, so the pick covers it, and a dig that fails in these tests is
    // down to the shelf and not to the tool.
    for (const char* group : {"cracky", "crumbly", "choppy", "snappy", "oddly_breakable_by_hand"})
      caps.groupcaps[group] = engine::ToolGroupCap{{{1, 0.0}, {2, 0.0}, {3, 0.0}}, 0, 3};
    pick.tool_capabilities = caps;
    s.content().register_tool("test:pick", pick);
    engine::NodeDef bottle;
    bottle.groups = {{"vessel", 1}};
    s.content().register_node("test:firefly_bottle", bottle);
    engine::ItemDef jar;
    jar.groups = {{"vessel", 2}};
    s.content().register_craftitem("test:jar", jar);
    // Capture starts during loading, so lines logged before a test's own steps can be in the
    // buffer too. A test that compares the whole list has to clear it first.
    s.log().start_capture();
  };
  return o;
}

// Keeps the order of logging and drops the other levels, so a test can compare the complete list
// of actions.
std::vector<std::string> action_lines(TestServer& s) {
  std::vector<std::string> out;
  for (const engine::LogLine& l : s.log().captured())
    if (l.level == engine::LogLevel::Action) out.push_back(l.text);
  return out;
}

// A shelf at (0, 1, 0) on stone, sam beside it.
struct Site {
  // Has to stay above `sam`: members are built in the order of declaration, and the player comes
  // from joining this server. On the way out the player then goes first.
  TestServer s;
  TestPlayer sam;
  const Pos shelf{0, 1, 0};
  // Spells the same position as `shelf` in the form that inventory moves expect, so the two must
  // change together.
  const std::string at = "nodemeta:0,1,0";
  Site() : s(with_vessels()), sam(s.join("sam")) {
    s->objects().player_physics = false;
    s.set_node({0, 0, 0}, Node("default:stone"));
    // Setting the node is enough to give the shelf its list, form and hover text; the first test
    // reads them with no further step.
    s.set_node(shelf, Node("vessels:shelf"));
    sam.set_pos({0.5, 1, 2.5});
  }
  engine::NodeMetaRef meta() { return s.meta(shelf); }
  // Puts `item` into the player's first slot and moves it into shelf slot `slot` (1-based);
  // answers the number of items moved.
  int put(const std::string& item, int slot) {
    // Stack indexes count from 0 here, while the slots given to move() count from 1: index 0 and
    // slot 1 are the same place.
    sam.inv().set_stack("main", 0, ItemStack::parse(item).value());
    // A refused move reports 0, so -1 shows that the move never wrote a result at all.
    int moved = -1;
    // The 0 before the result pointer offers the whole stack: a put of "vessels:glass_bottle 5"
    // reports 5.
    sam.move("current_player", "main", 1, at, "vessels", slot, 0, &moved);
    // A refused stack is still in the slot, so it is cleared to leave sam's inventory as it was
    // for the checks that follow.
    sam.inv().set_stack("main", 0, ItemStack());
    return moved;
  }
};

// The shelf's form with an image on each slot (1-based) not listed in `filled`.
std::string shelf_form(const std::vector<int>& filled) {
  std::string form =
      "size[8,7;]list[context;vessels;0,0.3;8,3;]list[current_player;main;0,2.85;8,1;]"
      "list[current_player;main;0,4.08;8,3;8]listring[context;vessels]"
      "listring[current_player;main]" +
      default_::Default::get_hotbar_bg(0, 2.85);
  // The images must come in rising slot order, because the tests compare the form as one string.
  // `filled` itself may be in any order.
  for (int slot = 1; slot <= 16; ++slot) {
    if (std::find(filled.begin(), filled.end(), slot) != filled.end()) continue;
    // Turns a 1-based slot into a column and one of two rows: slot 3 gives "image[2,0.3", and slot
    // 12 gives (12 - 1) % 8 = 3 in the second row, "image[3,1.3".
    form += "image[" + std::to_string((slot - 1) % 8) + "," + (slot <= 8 ? "0.3" : "1.3") +
            ";1,1;vessels_shelf_slot.png]";
  }
  return form;
}

TEST(VesselsShelf, ANewShelfIsEmptyWithAnImageOnEverySlot) {
  Site site;
  EXPECT_EQ(site.meta().get_string("infotext"), "Empty Vessels Shelf");
  EXPECT_EQ(site.meta().get_string("formspec"), shelf_form({}));
  EXPECT_EQ(site.meta().inventory().get_size("vessels"), 16);
  // Right-clicking shows that form.
  site.sam.give("default:dirt").rightclick(site.shelf);
  // The click is made with a placeable node in hand and must still open a form. The check is an
  // ASSERT because the next line dereferences the pointer.
  ASSERT_NE(site.sam.form(), nullptr);
  EXPECT_EQ(site.sam.form()->formname, "nodemeta:0,1,0");
}

TEST(VesselsShelf, HoverTextCountsTheItemsAndTheFormMarksEmptySlots) {
  Site site;
  // Removes what setup logged, so that the list at the end holds just the moves made below.
  site.s.log().clear_captured();
  EXPECT_EQ(site.put("vessels:glass_bottle 5", 3), 5);
  EXPECT_EQ(site.put("vessels:drinking_glass 2", 12), 2);
  // The number is the sum of the stack sizes, 5 + 2 = 7, and not the two slots in use.
  EXPECT_EQ(site.meta().get_string("infotext"), "Vessels Shelf (7 items)");
  EXPECT_EQ(site.meta().get_string("formspec"), shelf_form({3, 12}));

  // Moving inside the shelf keeps the count and moves the gap.
  site.sam.move(site.at, "vessels", 12, site.at, "vessels", 16);
  EXPECT_EQ(site.meta().get_string("infotext"), "Vessels Shelf (7 items)");
  // Slot 12 has its image back and slot 16 has lost its own, so the form is rebuilt after a move
  // within the list as well as after a put or a take.
  EXPECT_EQ(site.meta().get_string("formspec"), shelf_form({3, 16}));

  // The two stacks go to different empty player slots, so neither move can turn into a merge or a
  // swap.
  site.sam.move(site.at, "vessels", 3, "current_player", "main", 5);
  site.sam.move(site.at, "vessels", 16, "current_player", "main", 6);
  EXPECT_EQ(site.meta().get_string("infotext"), "Empty Vessels Shelf");
  EXPECT_EQ(site.meta().get_string("formspec"), shelf_form({}));
  // Five moves leave five lines in order. A put or a take names the item without its count, and a
  // move inside the shelf names no item.
  EXPECT_EQ(action_lines(site.s),
            (std::vector<std::string>{
                "sam moves vessels:glass_bottle to vessels shelf at (0,1,0)",
                "sam moves vessels:drinking_glass to vessels shelf at (0,1,0)",
                "sam moves stuff in vessels shelf at (0,1,0)",
                "sam takes vessels:glass_bottle from vessels shelf at (0,1,0)",
                "sam takes vessels:drinking_glass from vessels shelf at (0,1,0)",
            }));
}

TEST(VesselsShelf, TakesVesselsOnly) {
  struct Case {
    const char* item;
    int accepted;
  };
  // The 99 bottles show that the shelf sets no lower limit of its own for a slot. The last two
  // rows carry the package's own prefix and are refused all the same: the group decides, not the
  // name.
  const Case cases[] = {
      {"vessels:glass_bottle 3", 3},
      {"vessels:drinking_glass", 1},
      {"vessels:steel_bottle 99", 99},
      {"test:firefly_bottle 2", 2},  // any member of the group
      {"test:jar 4", 4},             // at any rating
      {"dye:red 2", 0},
      {"default:book", 0},
      {"vessels:glass_fragments", 0},
      {"vessels:shelf", 0},
  };
  for (const Case& c : cases) {
    // A new site for each case, since a stack accepted into slot 1 would be in the way of the next
    // one.
    Site site;
    EXPECT_EQ(site.put(c.item, 1), c.accepted) << c.item;
    // Checks the list as well as the reported number, so a refusal that still left something in
    // the shelf would show.
    EXPECT_EQ(site.meta().inventory().is_empty("vessels"), c.accepted == 0) << c.item;
  }
}

TEST(VesselsShelf, DugOnlyWhenEmpty) {
  Site site;
  site.put("vessels:glass_bottle", 9);
  // The same pick is used before and after emptying, so the contents are the one thing that can
  // explain the different outcome.
  site.sam.give("test:pick").dig(site.shelf);
  EXPECT_EQ(site.s.node(site.shelf).name, "vessels:shelf");
  site.sam.move(site.at, "vessels", 9, "current_player", "main", 8);
  site.sam.dig(site.shelf);
  EXPECT_EQ(site.s.node(site.shelf).name, "air");
  EXPECT_TRUE(site.sam.inv().contains_item("main", ItemStack("vessels:shelf")));
}

TEST(VesselsShelf, AnExplosionGivesBackTheShelfAndItsContents) {
  Site site;
  // The later slot is filled first on purpose: the expected drops run by slot, 2 before 14, with
  // the shelf itself last, so an order of insertion would fail.
  site.put("vessels:steel_bottle 4", 14);
  site.put("vessels:glass_bottle 2", 2);
  const engine::NodeDef* def = site.s.content().find_node("vessels:shelf");
  ASSERT_TRUE(def->on_blast);
  std::vector<std::string> drops;
  // The callback is called directly, with no explosion in the world. It has to return the drops
  // and also remove the node, which the last check confirms.
  for (const ItemStack& d : def->on_blast(site.shelf, 25)) drops.push_back(d.to_string());
  EXPECT_EQ(drops, (std::vector<std::string>{"vessels:glass_bottle 2", "vessels:steel_bottle 4",
                                             "vessels:shelf"}));
  EXPECT_EQ(site.s.node(site.shelf).name, "air");
}

TEST(Vessels, ThreeVesselNodesAndTheGlassFragments) {
  struct Row {
    const char* name;
    const char* description;
    const char* texture;
    const char* inventory_image;
    // Picks the expected sounds: glass for the first two rows, the plain defaults for steel.
    bool glass;
  };
  const Row rows[] = {
      {"vessels:glass_bottle", "Empty Glass Bottle", "vessels_glass_bottle.png",
       "vessels_glass_bottle.png", true},
      {"vessels:drinking_glass", "Empty Drinking Glass", "vessels_drinking_glass.png",
       "vessels_drinking_glass_inv.png", true},
      {"vessels:steel_bottle", "Empty Heavy Steel Bottle", "vessels_steel_bottle.png",
       "vessels_steel_bottle.png", false},
  };
  TestServer s(with_vessels());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const engine::NodeDef* d = s.content().find_node(r.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->description, r.description);
    EXPECT_EQ(d->drawtype, "plantlike");
    EXPECT_EQ(d->tiles, std::vector<engine::TileDef>{r.texture});
    // Wielding uses the texture of the placed node even where the inventory has a picture of its
    // own, as with the drinking glass.
    EXPECT_EQ(d->wield_image, r.texture);
    EXPECT_EQ(d->inventory_image, r.inventory_image);
    EXPECT_EQ(d->paramtype, "light");
    EXPECT_FALSE(d->is_ground_content);
    EXPECT_FALSE(d->walkable);
    EXPECT_EQ(d->groups, (engine::Groups{{"vessel", 1}, {"dig_immediate", 3}, {"attached_node", 1}}));
    EXPECT_EQ(d->sounds, r.glass ? default_::Default::node_sound_glass_defaults()
                                 : default_::Default::node_sound_defaults());
    ASSERT_TRUE(d->selection_box);
    // Stands on the cell's floor at -0.5 and ends at 0.3: half a node wide and 0.8 high.
    EXPECT_EQ(d->selection_box->fixed,
              std::vector<engine::Aabb>{engine::Aabb(-0.25, -0.5, -0.25, 0.25, 0.3, 0.25)});
  }
  const engine::ItemDef* fragments = s.content().find_item("vessels:glass_fragments");
  ASSERT_NE(fragments, nullptr);
  EXPECT_EQ(fragments->type, engine::ItemType::Craft);
  EXPECT_EQ(fragments->description, "Glass Fragments");
  EXPECT_EQ(fragments->inventory_image, "vessels_glass_fragments.png");

  const engine::NodeDef* shelf = s.content().find_node("vessels:shelf");
  ASSERT_NE(shelf, nullptr);
  EXPECT_EQ(shelf->description, "Vessels Shelf");
  EXPECT_EQ(shelf->paramtype2, "facedir");
  // The groups are compared as a whole, and `vessel` is not among them, which is why a shelf
  // cannot be put into a shelf.
  EXPECT_EQ(shelf->groups,
            (engine::Groups{{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}}));
  // Order matters in this list: four plain wood faces, then the shelf picture on the last two.
  EXPECT_EQ(shelf->tiles, (std::vector<engine::TileDef>{"default_wood.png", "default_wood.png",
                                                        "default_wood.png", "default_wood.png",
                                                        "vessels_shelf.png", "vessels_shelf.png"}));
}

TEST(Vessels, RecipesRecycleGlassAndSteel) {
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    Rows rows;
    std::string output;
  };
  const std::string G = "default:glass", S = "default:steel_ingot", W = "default:wood",
                    P = "default:pine_wood", B = "vessels:glass_bottle", D = "vessels:drinking_glass";
  // The shelf row mixes two woods and three kinds of vessel, so its recipe has to match by group.
  // The fragment rows put their two vessels in different places, so position must not matter
  // there.
  const Case cases[] = {
      {{{W, P, W}, {B, D, "test:firefly_bottle"}, {W, W, W}}, "vessels:shelf"},
      {{{G, "", G}, {G, "", G}, {"", G, ""}}, "vessels:glass_bottle 10"},
      {{{G, "", G}, {G, "", G}, {G, G, G}}, "vessels:drinking_glass 14"},
      {{{S, "", S}, {S, "", S}, {"", S, ""}}, "vessels:steel_bottle 5"},
      {{{B, ""}, {"", B}}, "vessels:glass_fragments"},
      {{{"", D, D}}, "vessels:glass_fragments"},
      {{{B, D}}, ""},  // one of each breaks into nothing
  };
  TestServer s(with_vessels());
  for (const Case& c : cases) {
    std::vector<ItemStack> grid(9);
    // Cells are stored row by row at a fixed width of 3, whatever the length of the case's row:
    // the second bottle of {{B, ""}, {"", B}} lands at 1 * 3 + 1 = 4.
    for (size_t y = 0; y < c.rows.size(); ++y)
      for (size_t x = 0; x < c.rows[y].size(); ++x)
        if (!c.rows[y][x].empty()) grid[y * 3 + x] = ItemStack(c.rows[y][x]);
    // With no matching recipe the result is an empty stack, whose string is "", so the bottle and
    // glass pair needs no special case.
    EXPECT_EQ(s.content()
                  .crafts()
                  .get_craft_result(CraftMethod::Normal, 3, grid, s.content())
                  .item.to_string(),
              c.output);
  }

  struct Cooked {
    const char* input;
    const char* output;
  };
  // With the recipes above nothing is gained or lost: 5 glass make 10 bottles, these break into 5
  // fragments and cook back to 5 glass; 5 ingots make 5 steel bottles, which cook to 5 ingots.
  const Cooked cooked[] = {{"vessels:glass_fragments", "default:glass"},
                           {"vessels:steel_bottle", "default:steel_ingot"}};
  for (const Cooked& c : cooked) {
    engine::CraftResult r = s.content().crafts().get_craft_result(
        CraftMethod::Cooking, 1, {ItemStack(c.input)}, s.content());
    EXPECT_EQ(r.item.to_string(), c.output) << c.input;
    EXPECT_EQ(r.time, 3) << c.input;
  }
  engine::CraftResult fuel = s.content().crafts().get_craft_result(
      CraftMethod::Fuel, 1, {ItemStack("vessels:shelf")}, s.content());
  EXPECT_EQ(fuel.time, 30);
}

TEST(Vessels, GlassFragmentsAreDungeonLootWhenThatPackageIsLoaded) {
  {
    // Each server lives in its own block, so this one and the `loot` reference into it are gone
    // before the second starts.
    TestServer s({"dungeon_loot", "vessels"});
    const auto& loot = s->package<dungeon_loot::DungeonLoot>().registered_loot;
    const auto it = std::find_if(loot.begin(), loot.end(), [](const dungeon_loot::LootEntry& e) {
      return e.name == "vessels:glass_fragments";
    });
    ASSERT_NE(it, loot.end());
    EXPECT_DOUBLE_EQ(it->chance, 0.35);
    EXPECT_EQ(it->count, (std::pair{1, 4}));
    // Both limits must be absent, not merely set to a wide range.
    EXPECT_FALSE(it->y.has_value());
    EXPECT_FALSE(it->types.has_value());
  }
  {
    // Without the loot package the vessels load all the same.
    TestServer s({"vessels"});
    // Proves the setup too: the vessels have not pulled the loot package in as a dependency, so
    // the second check really runs without it.
    EXPECT_EQ(s->find_package<dungeon_loot::DungeonLoot>(), nullptr);
    EXPECT_NE(s.content().find_item("vessels:glass_fragments"), nullptr);
  }
}

}  // namespace
