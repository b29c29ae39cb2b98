// The barrel, the fan, the stools, the staircase and the other room items, and the toys.

#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/objects/physics.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;

// Works the room items through a player's clicks, punches and digs, then reads back the node, its
// metadata or the player's inventory. The piece usually stands at the origin with the player two
// nodes away, and where one node is swapped for another, param2 is checked too, because the swap
// must not turn the piece. Cases that change the world get a new Room each. The staircase test
// moves a physics body directly, and the definitions test compares registered fields, with
// tile_names reducing the tiles to their texture strings.
std::vector<std::string> tile_names(const engine::NodeDef& d) {
  std::vector<std::string> out;
  for (const auto& t : d.tiles) out.push_back(t.name);
  return out;
}

TEST(Barrel, PlacedAtFacingZeroWhicheverWayThePlayerLooks) {
  Room room;
  // A node reaches half a unit each way from its centre, so y -0.5 is the floor under the nodes at
  // y 0.
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  sam.look(90, 0);
  // The computer is the control: with this look it must get a param2 other than 0, or the barrel's
  // 0 below would prove nothing.
  sam.give(hf("computer")).place({0, -1, 0}, Face::PosY);
  ASSERT_NE(room.s.node({0, 0, 0}).param2, 0) << "this look turns other furniture";
  sam.give(hf("barrel")).place({0, -1, 1}, Face::PosY);
  // param1 is taken from the placed node itself, so the comparison really tests the name and a
  // param2 of 0.
  EXPECT_EQ(room.s.node({0, 0, 1}), Node(hf("barrel"), room.s.node({0, 0, 1}).param1, 0));
}

TEST(Barrel, StoresItemsAndIsDugOnlyWhenEmpty) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  sam.give(hf("barrel")).place({0, -1, 0}, Face::PosY);
  // The form shows storage as 8 by 3, which has to agree with the 24 slots checked below.
  const std::string form =
      "size [9,10,5]bgcolor[#080808BB;false]list[current_name;storage;0.5,0.2;8,3;]"
      "list[current_player;main;0.5,5;8,3;]";
  EXPECT_EQ(room.s.meta({0, 0, 0}).get_string("formspec"), form);
  EXPECT_EQ(room.s.meta({0, 0, 0}).inventory().get_size("storage"), 24);
  sam.wield(9).rightclick({0, 0, 0});
  ASSERT_NE(sam.form(), nullptr);
  EXPECT_EQ(sam.form()->text, form);

  // Slot 23 is the last of the 24, so a digging check that looked only at the first slots would
  // fail here.
  room.s.meta({0, 0, 0}).inventory().set_stack("storage", 23, ItemStack("default:dirt", 1));
  sam.dig({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("barrel"));
  room.s.meta({0, 0, 0}).inventory().set_stack("storage", 23, ItemStack());
  sam.dig({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
  // Placing used up the barrel sam was given, so the one found now comes from the dig.
  EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{hf("barrel")}));
}

TEST(Barrel, CountsAsPlanksInRecipes) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  // The barrel lies alone in the centre of the grid, where a single plank would give four sticks;
  // its "wood" group lets it stand in for one.
  sam.inv().set_stack("craft", 4, ItemStack(hf("barrel")));
  sam.craft();
  EXPECT_TRUE(sam.inv().contains_item("main", ItemStack("default:stick", 4)));
  EXPECT_TRUE(sam.inv().get_stack("craft", 4).empty());
}

TEST(Fan, RightClickSwitchesTheBlades) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  // The last argument is param2; facing 1 here and 2 further down must both survive the switch.
  room.s.set_node({0, 0, 0}, Node(hf("fan_off"), 0, 1));
  sam.wield(9).rightclick({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("fan_on"));
  EXPECT_EQ(room.s.node({0, 0, 0}).param2, 1);
  // Tile 5, the sixth, is the front, where the blades are drawn.
  const engine::TileDef& front = room.def(hf("fan_on")).tiles.at(5);
  EXPECT_EQ(front.name, "hf_fan_on.png");
  EXPECT_EQ(front.animation, "vertical_frames:16:16:0.3");
  EXPECT_EQ(room.def(hf("fan_off")).tiles.at(5).animation, "") << "still blades";

  // The fan is running at this point, so the dig also shows that fan_on gives back fan_off.
  sam.dig({0, 0, 0});
  EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{hf("fan_off")}));
  room.s.set_node({0, 0, 0}, Node(hf("fan_on"), 0, 2));
  sam.rightclick({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("fan_off"));
  EXPECT_EQ(room.s.node({0, 0, 0}).param2, 2);
}

TEST(Stools, TakeDyesOfTheirThirteenColours) {
  struct Case {
    std::string wielded, becomes;
  };
  // The rows that expect stool_red are refusals: two dyes without a stool of their colour, wool in
  // place of dye, and the bare hand.
  const Case cases[] = {
      {"dye:blue", hf("stool_blue")},   {"dye:dark_green", hf("stool_dark_green")},
      {"dye:grey", hf("stool_red")},    {"dye:dark_grey", hf("stool_red")},
      {"wool:blue", hf("stool_red")},   {"", hf("stool_red")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wielded);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    if (c.wielded.empty())
      sam.wield(9);
    else
      sam.give(c.wielded);
    // Facing 3 is set so that a recolouring that reset param2 to 0 would be noticed.
    room.s.set_node({0, 0, 0}, Node(hf("stool_red"), 0, 3));
    sam.punch({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, c.becomes);
    EXPECT_EQ(room.s.node({0, 0, 0}).param2, 3);
  }
  Room room;
  // These are the two dyes refused above: no stool is registered in either colour.
  for (const char* key : {"grey", "dark_grey"})
    EXPECT_FALSE(room.s.content().is_known_node(hf(std::string("stool_") + key)));
}

TEST(Stools, SeatThatCannotBeDugWhileOccupied) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  TestPlayer dan = room.stand("dan", {-2, -0.5, 0});
  room.s.set_node({0, 0, 0}, hf("stool_yellow"));
  // The first click on the top face seats sam; the stick in hand shows that the click uses up
  // nothing.
  sam.give("default:stick").place({0, 0, 0}, Face::PosY);
  ASSERT_TRUE(room.attached("sam"));
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{0, 0, 0})) << "no seat height added";
  EXPECT_EQ(sam.wielded().to_string(), "default:stick");
  dan.wield(9).dig({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("stool_yellow"));
  // The same click again stands sam up. Dan's dig must then succeed, which shows that the sitter
  // was what stopped the first one.
  sam.place({0, 0, 0}, Face::PosY);
  ASSERT_FALSE(room.attached("sam"));
  dan.dig({0, 0, 0});
  EXPECT_EQ(room.main_items(dan), (std::vector<std::string>{hf("stool_yellow")}));
}

TEST(Staircase, StopsAWalkerAsAFullBlockWould) {
  // Stone is the yardstick: both nodes must stop the body at the same place, so the stairs are
  // solid over their full width.
  for (const std::string& node : {hf("stairs"), std::string("default:stone")}) {
    SCOPED_TRACE(node);
    Room room;
    room.s.set_node({3, 0, 0}, node);
    // A player-sized body walking along +x on the floor, too fast to step over anything.
    engine::Body body;
    body.pos = {0, -0.5, 0};
    body.velocity = {4, 0, 0};
    body.box = {-0.3, 0, -0.3, 0.3, 1.77, 0.3};
    body.stepheight = 0.6;
    engine::PhysicsScratch scratch;
    engine::move_body(room.s->map(), body, 1.0, true, {}, scratch);
    // The node at x 3 begins at 2.5 and the body reaches 0.3 ahead of its position, so contact
    // leaves it at 2.2.
    EXPECT_NEAR(body.pos.x, 2.5 - 0.3, 1e-6);
    EXPECT_DOUBLE_EQ(body.pos.y, -0.5) << "not walked up";
  }
}

TEST(RoomItems, Definitions) {
  struct Case {
    std::string node, description;
    // Compared as exact text in tile order, texture modifiers included, so even reordering the
    // overlays in a string fails the row.
    std::vector<std::string> tiles;
    engine::Groups groups;
    std::string paramtype, paramtype2, drop;
  };
  const std::string coral = "default_coral_skeleton.png";
  const Case cases[] = {
      {hf("barrel"), "Barrel",
       {"hf_barrel.png", "hf_barrel.png", "hf_barrel.png^[transformR90",
        "hf_barrel.png^[transformR90", "hf_barrel_top.png", "hf_barrel_top.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}}, "",
       "facedir", hf("barrel")},
      {hf("fan_on"), "Fan (on)", {coral, coral, coral, coral, "hf_fan_on.png", "hf_fan_on.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2},
        {"not_in_creative_inventory", 1}},
       "", "facedir", hf("fan_off")},
      {hf("ac"), "AC",
       {"hf_ac_top.png", "hf_ac_top.png", "hf_ac_top.png", "hf_ac_top.png", "hf_ac_b.png",
        "hf_ac_f.png"},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}}, "light", "facedir",
       hf("ac")},
      {hf("computer"), "Computer",
       {"hf_s.png^hf_top.png", "hf_s.png", "hf_s.png", "hf_s.png", "hf_s.png", "hf_s.png^hf_f.png"},
       {{"snappy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}, {"flammable", 1}},
       "light", "facedir", hf("computer")},
      {hf("stool_green"), "Green Stool",
       {"hf_stool_top1.png^hf_stool_top.png^[colorize:#32cd32:150^hf_stool_top1.png", coral,
        coral, coral, coral, coral},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}}, "light", "facedir",
       hf("stool_green")},
      {hf("stairs"), "Stairs",
       {coral, coral, coral + "^hf_stairs_side.png", coral + "^hf_stairs_side.png^[transformFX",
        coral + "^hf_stairs_back.png", coral + "^hf_stairs_front.png"},
       {{"cracky", 3}, {"oddly_breakable_by_hand", 3}}, "light", "facedir", hf("stairs")},
      {hf("smoke_detector"), "Smoke Detector",
       {"hf_t.png", "hf_b.png", "hf_si.png", "hf_si.png", "hf_si.png", "hf_si.png"},
       {{"cracky", 3}, {"oddly_breakable_by_hand", 3}}, "", "", hf("smoke_detector")},
      {hf("smoke_detector_on"), "Smoke Detector",
       {"hf_t.png", "hf_b.png", "hf_si.png", "hf_si.png", "hf_si.png", "hf_si.png"},
       {{"cracky", 3}, {"oddly_breakable_by_hand", 3}, {"not_in_creative_inventory", 1}},
       "light", "", hf("smoke_detector")},
  };
  Room room;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const engine::NodeDef& d = room.def(c.node);
    EXPECT_EQ(d.description, c.description);
    EXPECT_EQ(tile_names(d), c.tiles);
    EXPECT_EQ(d.groups, c.groups);
    EXPECT_EQ(d.paramtype, c.paramtype);
    EXPECT_EQ(d.paramtype2, c.paramtype2);
    EXPECT_EQ(d.drop.kind == engine::NodeDrop::Kind::Self ? d.name : d.drop.text, c.drop);
    // No row may have sounds or give light, not even the "on" states: the "light" paramtype of
    // smoke_detector_on does not make it a light source.
    EXPECT_EQ(d.sounds, engine::NodeSounds{});
    EXPECT_EQ(d.light_source, 0);
  }
  EXPECT_FALSE(room.def(hf("barrel")).is_ground_content) << "caves leave barrels alone";
}

TEST(Toys, DugTheyGiveThemselves) {
  for (const char* own : {"venext_console", "jOyBoX_cart", "cartridge", "boy_game"}) {
    SCOPED_TRACE(own);
    // A new Room for each toy gives an empty origin and an inventory without the previous toy.
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    sam.give(hf(own)).place({0, -1, 0}, Face::PosY);
    ASSERT_EQ(room.s.node({0, 0, 0}).name, hf(own)) << "stands on the floor";
    sam.give("default:pick_diamond").dig({0, 0, 0});  // the console needs more than a hand
    EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
    // Counted by name because the pickaxe is in the inventory as well, so comparing the whole list
    // would not do.
    EXPECT_EQ(room.count_of(sam, hf(own)), 1);
    EXPECT_TRUE(room.s.content().crafts().get_all_craft_recipes(hf(own), room.s.content()).empty())
        << "toys come only from the creative inventory";
  }
}

TEST(Toys, CartridgeClickOnThePluggedInConsoleChangesNothing) {
  // Dirt could be placed on top of the console, so it shows that the click is taken by the console
  // whatever is in hand.
  for (const std::string& wielded : {hf("cartridge"), std::string("default:dirt")}) {
    SCOPED_TRACE(wielded);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, Node(hf("jOyBoX_cart"), 0, 2));
    // Two items are given so that using up one would show as a changed count, and param2 2 on the
    // console would reveal a reset facing.
    sam.give(wielded + " 2").place({0, 0, 0}, Face::PosY);
    EXPECT_EQ(room.s.node({0, 0, 0}), Node(hf("jOyBoX_cart"), room.s.node({0, 0, 0}).param1, 2));
    EXPECT_EQ(room.s.node({0, 1, 0}).name, "air") << "nothing placed on it";
    EXPECT_EQ(sam.wielded().to_string(), wielded + " 2");
  }
}

}  // namespace
