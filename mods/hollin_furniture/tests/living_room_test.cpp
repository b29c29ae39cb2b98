// The entertainment units, which store nine stacks, and the video recorder's two states.

#include <gtest/gtest.h>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;

// Covers two pieces by placing them and acting as a player. Each wood variant of the unit gets a
// room of its own, is stocked in its last slot, withstands a dig, and is dug once that slot is
// cleared. The recorder is clicked from off to on, back to off and on again, with its facing and
// the held sticks compared on the way, then dug while on.
TEST(EntertainmentUnit, NineSlotsAndNoDiggingWhileStocked) {
  for (const char* key : {"wood", "acacia_wood", "aspen_wood", "pine_wood", "junglewood"}) {
    SCOPED_TRACE(key);
    const std::string unit = hf(std::string("e_u_") + key);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, Node(unit, 0, 2));
    EXPECT_EQ(room.s.meta({0, 0, 0}).inventory().get_size("storage"), 9);
    EXPECT_EQ(room.s.meta({0, 0, 0}).inventory().get_size("main"), 24);
    EXPECT_EQ(room.s.meta({0, 0, 0}).get_string("formspec"),
              "size [9,10]bgcolor[#080808BB;true]list[current_name;storage;3,1.5;3,3;]"
              "list[current_player;main;0.5,6.5;8,3;]");
    EXPECT_EQ(room.s.meta({0, 0, 0}).get_string("infotext"), "");

    room.s.meta({0, 0, 0}).inventory().set_stack("storage", 8, ItemStack("default:dirt"));
    sam.wield(9).dig({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, unit);
    room.s.meta({0, 0, 0}).inventory().set_stack("storage", 8, ItemStack());
    sam.dig({0, 0, 0});
    EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{unit}));
  }
}

TEST(VideoRecorder, SwitchesKeepingTheFacingAndDropsTheOffState) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  sam.give("default:stick 2");
  // A facing of 3 rather than 0 lets a switch that resets param2 be noticed.
  room.s.set_node({0, 0, 0}, Node(hf("vcr_off"), 0, 3));
  sam.place({0, 0, 0}, Face::PosX);
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("vcr_on"));
  EXPECT_EQ(room.s.node({0, 0, 0}).param2, 3);
  EXPECT_EQ(sam.wielded().to_string(), "default:stick 2");
  // value_or(-1) keeps a missing light value apart from a true 0.
  EXPECT_EQ(room.s->map().get_artificial_light({0, 0, 0}).value_or(-1), 0) << "it gives no light";
  sam.place({0, 0, 0}, Face::PosX);
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("vcr_off"));
  EXPECT_EQ(room.s.node({0, 0, 0}).param2, 3);

  // This third click leaves the recorder on, so the dig below shows that the on state yields
  // vcr_off.
  sam.place({0, 0, 0}, Face::PosX);
  sam.wield(9).dig({0, 0, 0});
  EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{"default:stick 2", hf("vcr_off")}));
}

}  // namespace
