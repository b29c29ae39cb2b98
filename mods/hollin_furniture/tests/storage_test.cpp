// The storage pattern of the kitchen cabinets: lists and forms made at construction, the
// stored form on right-click, digging only while empty, free access, and explosions.

#include <gtest/gtest.h>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;

// The forms are compared character by character, so a change in spacing fails too. The storage
// grid has to match the list size: 8 by 3 gives the counters' 24 slots, 3 by 3 gives the upper
// cabinets' 9.
const std::string kCounterForm =
    "size [9,10.5]bgcolor[#080808BB;true]list[current_name;storage;0.5,.2;8,3;]"
    "list[current_player;main;0.5,6.5;8,3;]";
const std::string kUpperForm =
    "size [9,10.5]bgcolor[#080808BB;true]list[current_name;storage;3,1.3;3,3;]"
    "list[current_player;main;0.5,6.5;8,3;]";

TEST(Storage, ConstructionMakesListsAndForm) {
  struct Case {
    std::string node;
    int storage_slots;  // 0: no storage at all
    std::string form;
  };
  const Case cases[] = {
      {hf("counter_blue"), 24, kCounterForm},    {hf("counter3_blue"), 24, kCounterForm},
      {hf("sink_blue"), 24, kCounterForm},       {hf("upcabinet_blue"), 9, kUpperForm},
      {hf("counter_pine_wood"), 24, kCounterForm}, {hf("sink_aspen_wood"), 24, kCounterForm},
      {hf("upcabinet_wood"), 9, kUpperForm},     {hf("counter2_blue"), 0, ""},
      {hf("counter1_blue"), 0, ""},              {hf("counter1_wood"), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    sam.give(c.node).place({0, -1, 0}, Face::PosY);
    ASSERT_EQ(room.s.node({0, 0, 0}).name, c.node);
    // A node without storage may have no metadata at all or an empty one, and both pass. The null
    // test has to come first, as it keeps empty() from being called on a null pointer.
    const engine::NodeMeta* meta = room.s->map().find_meta({0, 0, 0});
    if (c.storage_slots == 0) {
      EXPECT_TRUE(meta == nullptr || meta->empty());
    } else {
      ASSERT_NE(meta, nullptr);
      EXPECT_EQ(meta->inventory().list_names(), (std::vector<std::string>{"main", "storage"}));
      // The "main" list has 24 slots on every node with storage, the upper cabinets included,
      // where "storage" has 9.
      EXPECT_EQ(meta->inventory().get_size("main"), 24);
      EXPECT_EQ(meta->inventory().get_size("storage"), c.storage_slots);
      EXPECT_EQ(meta->get_string("formspec"), c.form);
      EXPECT_EQ(meta->get_string("infotext"), "");
      EXPECT_EQ(meta->get_string("owner"), "");
    }

    // A right-click shows the stored form, or nothing for the plain and corner counters.
    sam.wield(9).place({0, 0, 0}, Face::PosY);
    if (c.storage_slots == 0) {
      EXPECT_EQ(sam.form(), nullptr);
    } else {
      ASSERT_NE(sam.form(), nullptr);
      // The form's name carries the node's position, the same "nodemeta:x,y,z" that the inventory
      // moves in the next test use as a location.
      EXPECT_EQ(sam.form()->formname, "nodemeta:0,0,0");
      EXPECT_EQ(sam.form()->text, c.form);
    }
  }
}

TEST(Storage, DiggingOnlyWhileEmpty) {
  for (const std::string& node : {hf("counter_red"), hf("upcabinet_junglewood")}) {
    SCOPED_TRACE(node);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, node);
    // The last slot is used so that a check of just the first slots would not pass as "empty".
    // move() counts slots from 1 and get_stack() from 0: for the counter, slot 24 in the move is
    // index 23 in the lookup.
    const int last = room.s.meta({0, 0, 0}).inventory().get_size("storage");
    sam.give("default:dirt 4");
    int moved = 0;
    // The count of 0 moves the whole stack, as the 4 in moved confirms.
    sam.move("current_player", "main", 1, "nodemeta:0,0,0", "storage", last, 0, &moved);
    ASSERT_EQ(moved, 4) << "any player may put items in";

    sam.wield(9).dig({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, node);
    EXPECT_EQ(room.s.meta({0, 0, 0}).inventory().get_stack("storage", last - 1).to_string(),
              "default:dirt 4");

    TestPlayer dan = room.stand("dan", {-2, -0.5, 0});
    dan.move("nodemeta:0,0,0", "storage", last, "current_player", "main", 1, 0, &moved);
    ASSERT_EQ(moved, 4) << "and any player may take them out";
    // The dirt is now with dan, so the node itself is the one thing that may turn up in sam's
    // inventory.
    sam.dig({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
    EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{node})) << "only the node itself";
  }
}

TEST(Storage, ExplosionDropsTheStoredItemsWithTheNode) {
  Room room;
  room.s.set_node({0, 0, 0}, Node(hf("sink_orange"), 0, 1));
  // This reference belongs to the node's metadata, which is gone after the blast, so it must not
  // be used past that call.
  engine::Inventory& inv = room.s.meta({0, 0, 0}).inventory();
  inv.set_stack("storage", 3, ItemStack("default:dirt", 7));
  inv.set_stack("storage", 20, ItemStack("default:stick", 2));

  const engine::NodeDef& def = room.def(hf("sink_orange"));
  // Calling an empty std::function throws, so the test ends here if the node has no blast handler.
  ASSERT_TRUE(def.on_blast);
  std::vector<std::string> drops;
  // The handler is called directly, without an explosion. It both returns the drops and removes
  // the node; the stored stacks come in slot order, 3 before 20, and the node's own item last.
  for (const ItemStack& st : def.on_blast({0, 0, 0}, 4.0)) drops.push_back(st.to_string());
  EXPECT_EQ(drops, (std::vector<std::string>{"default:dirt 7", "default:stick 2", hf("sink_orange")}));
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
  EXPECT_EQ(room.s->map().find_meta({0, 0, 0}), nullptr) << "nothing is left behind at the spot";
}

}  // namespace
