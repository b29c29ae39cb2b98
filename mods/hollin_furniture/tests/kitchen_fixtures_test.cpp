// The kitchen's single fixtures: the trash can (free access, logged actions, the Empty Trash
// button, digging only while empty), the corner wall cabinet's storage, and which tools dig
// the fixtures.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;
using engine::LogLevel;

// Plays the kitchen pieces through test players and compares nodes, inventories, sounds and log
// lines with what is expected. The trash can tests share a room with the can at C and two players:
// pressing its button goes through the opened form, while trash and log lines are read back from
// the server. Log capture has to start before the actions whose lines a test compares, and reading
// a player's events also clears them, so a read with no check discards earlier ones. The remaining
// tests place a single fixture in a plain room.
const Pos C{0, 0, 0};
// Names the can's inventory in moves; it spells out the coordinates of C, so the two have to
// change together.
const std::string kAt = "nodemeta:0,0,0";

// The base Room is built before sam and bob, whose initialisers need it; the can is placed once
// both stand.
struct TrashRoom : Room {
  TestPlayer sam, bob;
  TrashRoom() : sam(stand("sam", {2, -0.5, 0})), bob(stand("bob", {-2, -0.5, 0})) {
    s.set_node(C, hf("trash_can"));
  }
  engine::Inventory& inv() { return s.meta(C).inventory(); }
  // The right click opens the form first; the submit then sends the field that a press of the
  // button would send.
  void empty_by(TestPlayer& p) {
    p.wield(9).rightclick(C);
    p.submit("nodemeta:0,0,0", {{"empty", "Empty Trash"}});
  }
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const engine::LogLine& l : s.log().captured())
      if (l.level == LogLevel::Action && l.text.find("trash can") != std::string::npos)
        out.push_back(l.text);
    return out;
  }
  // Empty slots are skipped, so the result tells what is in the can and in which order, but not in
  // which slot.
  std::vector<std::string> trash() {
    std::vector<std::string> out;
    for (const ItemStack& st : inv().get_list("trashlist")->items())
      if (!st.empty()) out.push_back(st.to_string());
    return out;
  }
};

TEST(TrashCan, ConstructionMakesItsListsAndForm) {
  TrashRoom room;
  EXPECT_EQ(room.inv().get_size("trashlist"), 6);
  EXPECT_EQ(room.inv().get_size("main"), 24);
  EXPECT_EQ(room.s.meta(C).get_string("infotext"), "Trash Can");
  room.sam.wield(9).rightclick(C);
  ASSERT_NE(room.sam.form(), nullptr);
  EXPECT_EQ(room.sam.form()->text,
            "size[8,9]button[0,0;2,1;empty;Empty Trash]list[context;trashlist;3,1;2,3;]"
            "list[current_player;main;0,5;8,3;]");
}

TEST(TrashCan, EveryActionIsLoggedWithThePlayerAndPosition) {
  TrashRoom room;
  room.s.set_node({3, 0, 3}, hf("trash_can"));  // another can, for the position in the lines
  room.s.log().start_capture();
  room.sam.give("default:dirt 5");
  int moved = 0;
  // A count of 0 moves the whole stack, here 5; the later move with 2 takes just two, leaving
  // three dirt for sam to empty.
  room.sam.move("current_player", "main", 1, kAt, "trashlist", 1, 0, &moved);
  ASSERT_EQ(moved, 5) << "anyone may put in";
  room.bob.move(kAt, "trashlist", 1, kAt, "trashlist", 4, 0, &moved);
  ASSERT_EQ(moved, 5);
  room.bob.move(kAt, "trashlist", 4, "current_player", "main", 1, 2, &moved);
  ASSERT_EQ(moved, 2) << "and anyone may take out";
  room.empty_by(room.sam);
  EXPECT_EQ(room.actions(), (std::vector<std::string>{
                                "sam moves stuff to trash can at (0,0,0)",
                                "bob moves stuff in trash can at (0,0,0)",
                                "bob takes stuff from trash can at (0,0,0)",
                                "sam empties trash can at (0,0,0)",
                            }));
}

TEST(TrashCan, EmptyingDestroysTheTrashForEveryoneAndSoundsForThePresserOnly) {
  TrashRoom room;
  // The first and the last of the six slots, so a clearing that stops short would leave something
  // behind.
  room.inv().set_stack("trashlist", 0, ItemStack("default:dirt", 7));
  room.inv().set_stack("trashlist", 5, ItemStack("default:stick", 3));
  room.bob.wield(9).rightclick(C);  // bob watches with the form open
  room.sam.events("sound");
  room.bob.events("sound");

  room.empty_by(room.sam);
  EXPECT_TRUE(room.trash().empty());
  EXPECT_EQ(room.inv().get_size("trashlist"), 6) << "the six slots stay";
  EXPECT_TRUE(room.main_items(room.sam).empty());
  EXPECT_TRUE(room.main_items(room.bob).empty());
  EXPECT_TRUE(room.s->objects().all_objects().size() == 2u) << "no dropped items, only the players";

  const auto heard = room.sam.events("sound");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].get("name"), "trash");
  EXPECT_EQ(heard[0].get("gain"), "1");
  EXPECT_TRUE(room.bob.events("sound").empty());
  ASSERT_NE(room.bob.form(), nullptr) << "bob's form stays open on the emptied list";
}

TEST(TrashCan, OnlyTheButtonEmpties) {
  // Neither closing the form nor an unknown field carries "empty", the name that the button sends.
  const engine::FormFields cases[] = {{{"quit", "true"}}, {{"other", "x"}}};
  for (const engine::FormFields& fields : cases) {
    TrashRoom room;
    room.inv().set_stack("trashlist", 2, ItemStack("default:dirt", 7));
    room.s.log().start_capture();
    room.sam.wield(9).rightclick(C);
    room.sam.events("sound");
    room.sam.submit("nodemeta:0,0,0", fields);
    EXPECT_EQ(room.trash(), std::vector<std::string>{"default:dirt 7"});
    EXPECT_TRUE(room.sam.events("sound").empty());
    EXPECT_TRUE(room.actions().empty());
  }
}

// The sound and the log line follow the press of the button, not the removal of items.
TEST(TrashCan, EmptyingAnEmptyCanStillSoundsAndLogs) {
  TrashRoom room;
  room.s.log().start_capture();
  room.sam.events("sound");
  room.empty_by(room.sam);
  EXPECT_EQ(room.sam.events("sound").size(), 1u);
  EXPECT_EQ(room.actions(), std::vector<std::string>{"sam empties trash can at (0,0,0)"});
}

TEST(TrashCan, DigsOnlyOnceEmptied) {
  TrashRoom room;
  room.inv().set_stack("trashlist", 3, ItemStack("default:dirt"));
  // The bare hand digs an empty trash can, as WhatDigsThem shows, so the refusal here comes from
  // the single dirt inside.
  room.sam.wield(10).dig(C);
  EXPECT_EQ(room.s.node(C).name, hf("trash_can"));
  EXPECT_EQ(room.trash(), std::vector<std::string>{"default:dirt"});
  room.empty_by(room.sam);
  room.sam.wield(10).dig(C);
  EXPECT_EQ(room.s.node(C).name, "air");
  // The can is the sole item gained: the dirt was destroyed by emptying and did not come along.
  EXPECT_EQ(room.main_items(room.sam), std::vector<std::string>{hf("trash_can")});
}

TEST(KitchenFixtures, CornerCabinetKeepsNineSlots) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  room.s.set_node(C, hf("upcabinet_corner"));
  const engine::Inventory& inv = room.s.meta(C).inventory();
  EXPECT_EQ(inv.get_size("storage"), 9);
  EXPECT_EQ(inv.get_size("main"), 24);
  EXPECT_EQ(room.s.meta(C).get_string("formspec"),
            "size [9,10]bgcolor[#080808BB;true]list[current_name;storage;3,1.5;3,3;]"
            "list[current_player;main;0.5,6.5;8,3;]");
  // Slot 8 is the last of the nine, counted from 0; one item there is enough to refuse the dig.
  room.s.meta(C).inventory().set_stack("storage", 8, ItemStack("default:dirt"));
  sam.wield(10).dig(C);
  EXPECT_EQ(room.s.node(C).name, hf("upcabinet_corner"));
  sam.give("dye:red").punch(C);
  EXPECT_EQ(room.s.node(C).name, hf("upcabinet_corner")) << "no dye recolouring";
}

TEST(KitchenFixtures, WhatDigsThem) {
  struct Case {
    std::string node, tool;  // tool "" = the hand
    bool dug;
  };
  const Case cases[] = {
      {"coffee_cup", "", true},          {"coffee_cup", "default:axe_steel", true},
      {"trash_can", "", true},           {"trash_can", "default:pick_steel", true},
      {"dw", "default:axe_steel", true}, {"tile_floor_kitchen", "", true},
      {"faucet_kitchen", "", true},      {"oven_overhead", "default:axe_steel", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + " with " + c.tool);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node(C, Node(hf(c.node), 0, 1));
    if (c.tool.empty())
      sam.wield(10);
    else
      sam.give(c.tool);
    sam.dig(C);
    EXPECT_EQ(room.s.node(C).name, c.dug ? "air" : hf(c.node));
    // Each row starts with a new room and player, so a count of 1 can come from this dig alone.
    EXPECT_EQ(room.count_of(sam, hf(c.node)), c.dug ? 1 : 0) << "each drops itself";
  }
}

}  // namespace
