// Recolouring furniture by punching it with a dye.

#include <gtest/gtest.h>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;

// Punches furniture nodes with dyes and other items and checks which node stands there afterwards.
// Each test sets a node at the origin of its own room, puts an item or nothing in the puncher's
// hand, punches, and reads the node back by name. A colour change is thus a swap to the sibling
// node whose name ends in the dye's colour, with facing, stored items and form kept. The last test
// carries on into digging, where the recoloured node must give its own colour's drop.
TEST(DyeRecolouring, PunchWithAWieldedItem) {
  struct Case {
    std::string node;
    std::string wielded;  // "" = the bare hand
    std::string becomes;
  };
  const Case cases[] = {
      {hf("sofa_red"), "dye:white", hf("sofa_white")},
      {hf("sofa_l_red"), "dye:blue", hf("sofa_l_blue")},
      {hf("sofa_c_red"), "dye:dark_green", hf("sofa_c_dark_green")},
      {hf("chair2_red"), "dye:dark_grey", hf("chair2_dark_grey")},
      {hf("fs_yellow"), "dye:grey", hf("fs_grey")},
      {hf("fs_yellow"), "dye:yellow", hf("fs_yellow")},
      {hf("lamp_red"), "dye:blue", hf("lamp_blue")},
      {hf("lamp_off_red"), "dye:green", hf("lamp_off_green")},
      {hf("counter_red"), "dye:yellow", hf("counter_yellow")},
      {hf("counter1_red"), "dye:pink", hf("counter1_pink")},
      {hf("upcabinet_cyan"), "dye:black", hf("upcabinet_black")},
      // The families of the thirteen colours lack grey and dark grey.
      {hf("counter_red"), "dye:grey", hf("counter_red")},
      {hf("sink_red"), "dye:dark_grey", hf("sink_red")},
      // Wood members, chairs and plain lights take no dye.
      {hf("counter_wood"), "dye:red", hf("counter_wood")},
      {hf("chair_wood"), "dye:red", hf("chair_wood")},
      {hf("light"), "dye:red", hf("light")},
      // Anything but one of the fifteen dyes changes nothing.
      {hf("sofa_red"), "", hf("sofa_red")},
      {hf("sofa_red"), "wool:white", hf("sofa_red")},
      {hf("sofa_red"), "default:stick", hf("sofa_red")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + " with " + c.wielded);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    if (c.wielded.empty())
      sam.wield(9);
    else
      sam.give(c.wielded + " 5");
    // The rule covers fs_yellow and lamp_red too, so a recolouring must copy param2 even for nodes
    // that have no use for it.
    const uint8_t facing = 3;  // kept whether the node turns by it or not
    room.s.set_node({0, 0, 0}, Node(c.node, 0, facing));
    sam.punch({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, c.becomes);
    EXPECT_EQ(room.s.node({0, 0, 0}).param2, facing);
    if (!c.wielded.empty()) {
      // A punch uses up no dye: the stack of 5 is still 5, whether the colour changed or not.
      EXPECT_EQ(sam.wielded().to_string(), c.wielded + " 5");
    }
  }
}

TEST(DyeRecolouring, OnlyThePunchersHandCounts) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  TestPlayer dan = room.stand("dan", {-3, -0.5, 3});
  dan.give("dye:white");
  // Slot 9 holds nothing, so the dye in dan's hand is the only one in the room.
  sam.wield(9);
  room.s.set_node({0, 0, 0}, hf("sofa_red"));
  sam.punch({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("sofa_red"));
}

TEST(DyeRecolouring, StoredItemsSurviveRecolouring) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  room.s.set_node({0, 0, 0}, Node(hf("counter_red"), 0, 2));
  engine::Inventory& inv = room.s.meta({0, 0, 0}).inventory();
  // Fills every second slot with a different count, from 1 dirt in slot 0 to 10 in slot 18, so
  // that lost, merged or shifted stacks all break the comparison.
  for (int i = 0; i < 10; ++i) inv.set_stack("storage", i * 2, engine::ItemStack("default:dirt", i + 1));
  const engine::Inventory before = inv;
  const std::string form = room.s.meta({0, 0, 0}).get_string("formspec");

  // Three changes in a row, red to yellow to blue to yellow, show that a recoloured counter can be
  // dyed again and returns to an earlier colour.
  for (const char* dye : {"dye:yellow", "dye:blue", "dye:yellow"}) {
    sam.give(dye);
    sam.punch({0, 0, 0});
  }
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("counter_yellow"));
  EXPECT_EQ(room.s.meta({0, 0, 0}).inventory(), before);
  EXPECT_EQ(room.s.meta({0, 0, 0}).get_string("formspec"), form);
}

TEST(DyeRecolouring, RecolouredSofaEndStillDropsTheSingleSofa) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  room.s.set_node({0, 0, 0}, hf("sofa_l_red"));
  sam.give("dye:orange").punch({0, 0, 0});
  // The punch made this sofa_l_orange, whose drop is the single sofa_orange; the hand is emptied
  // first so that the dig is done without the dye.
  sam.wield(9).dig({0, 0, 0});
  EXPECT_EQ(room.count_of(sam, hf("sofa_orange")), 1);
}

}  // namespace
