// The oven: its tick arithmetic, starting by itself, cooking item by item from the input into
// the output, the message when a cooking tick finds nothing, waiting for room in the output,
// the slot rules, digging and explosions.

#include <gtest/gtest.h>

#include "mods/hollin_furniture/appliances.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::ItemStack;
using hollin_furniture::oven_formspec;
using hollin_furniture::oven_tick;

// O and kAt are the same position in two notations and must change together.
const Pos O{0, 0, 0};
const std::string kAt = "nodemeta:0,0,0";
const std::string kNothing = "Oven cooked nothing because there was nothing to cook.";

TestOptions timed() {
  TestOptions o = room_options();
  o.settings.push_back({"dedicated_server_step", "1"});
  return o;
}

// Tests move items as sam, step the server one second per tick, then read both slots, the form,
// the timer and sam's chat. There is no start button: putting raw food into the input starts the
// timer. Stacks written through inv() skip the slot rules.
struct OvenRoom : Room {
  TestPlayer sam;
  OvenRoom() : Room(timed()), sam(stand("sam", {2, -0.5, 0})) {
    s.set_node(O, Node(hf("oven"), 0, 1));
    // Reading the chat also empties it, so each later read shows only what was said since the last
    // one.
    sam.chats();  // only what the oven says counts
  }
  engine::Inventory& inv() { return s.meta(O).inventory(); }
  std::string in() { return inv().get_stack("input", 0).to_string(); }
  std::string out() { return inv().get_stack("output", 0).to_string(); }
  int put(int slot, const std::string& list = "input") {
    int moved = 0;
    // A count of 0 moves the whole stack, and a refused move answers 0. Slots count from 1 here
    // but from 0 in get_stack.
    sam.move("current_player", "main", slot, kAt, list, 1, 0, &moved);
    return moved;
  }
  int take(const std::string& list, int count = 0) {
    int moved = 0;
    sam.move(kAt, list, 1, "current_player", "main", 30, count, &moved);
    return moved;
  }
  bool running() { return s->map().get_node_timer(O).is_started(); }
  std::string form() { return s.meta(O).get_string("formspec"); }
};

// Each tick adds one to the count, and a multiple of three is a cooking tick. On the others the
// bar shows 33 or 66, and an empty input ends the run without a word. On a cooking tick an empty
// or unknown input ends it with the message. A full output holds the count where it is: from 2 it
// stays at 2, so the next tick tries to cook again.
TEST(OvenTick, CooksEveryThirdTickAndEndsOnAnEmptyInput) {
  struct Case {
    int64_t cooking_time;
    bool filled, known, room;
    int64_t next;
    int percent;
    bool cook, nothing, again;
  };
  const Case cases[] = {
      {0, true, true, true, 1, 33, false, false, true},
      {1, true, true, true, 2, 66, false, false, true},
      {2, true, true, true, 3, -1, true, false, true},
      {3, true, true, true, 4, 33, false, false, true},
      {3, false, false, true, 0, -1, false, false, false},  // the run ends quietly
      {2, false, false, true, 0, -1, false, true, false},   // a cooking tick with nothing
      {5, true, false, true, 0, -1, false, true, false},    // a product moved back in
      {4, true, false, true, 5, 66, false, false, true},    // ... waits for the cooking tick
      {2, true, true, false, 2, 66, false, false, true},    // no room: wait, cook nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cooking_time << c.filled << c.known << c.room);
    const auto t = oven_tick(c.cooking_time, c.filled, c.known, c.room);
    EXPECT_EQ(t.cooking_time, c.next);
    EXPECT_EQ(t.percent, c.percent);
    EXPECT_EQ(t.cook_one, c.cook);
    EXPECT_EQ(t.nothing_to_cook, c.nothing);
    EXPECT_EQ(t.again, c.again);
  }
}

TEST(Oven, ThreeIceCookAtTheThirdSixthAndNinthTicks) {
  OvenRoom room;
  EXPECT_EQ(room.form(), oven_formspec(-1));
  EXPECT_EQ(room.form(),
            "size[8,7]image[3.5,1.5;1,1;default_furnace_fire_bg.png]"
            "list[current_player;main;0,3;8,3;]list[context;input;2,1.5;1,1;]"
            "list[context;output;5,1.5;1,1;]label[3,0.5;Oven]label[0.5,1;Uncooked Food]"
            "label[4.5,1;Cooked Food]");
  room.sam.give("default:ice 3");
  ASSERT_EQ(room.put(1), 3);
  ASSERT_TRUE(room.running()) << "known raw food starts it at once";

  struct Tick {
    std::string in, out;
    int percent;
  };
  // One row for each tick. An item moves across on ticks 3, 6 and 9, and the bar is hidden on
  // those ticks. Unlike the microwave, the oven cooks one item at a time and keeps counting
  // between items.
  const Tick ticks[] = {
      {"default:ice 3", "", 33},
      {"default:ice 3", "", 66},
      {"default:ice 2", "default:water_source", -1},
      {"default:ice 2", "default:water_source", 33},
      {"default:ice 2", "default:water_source", 66},
      {"default:ice", "default:water_source 2", -1},
      {"default:ice", "default:water_source 2", 33},
      {"default:ice", "default:water_source 2", 66},
      {"", "default:water_source 3", -1},
  };
  int n = 0;
  for (const Tick& t : ticks) {
    SCOPED_TRACE(++n);
    room.s.step(1);
    EXPECT_EQ(room.in(), t.in);
    EXPECT_EQ(room.out(), t.out);
    EXPECT_EQ(room.form(), oven_formspec(t.percent));
    // This holds even after the ninth tick, which cooks the last ice. The oven finds the input
    // empty only on the next tick.
    EXPECT_TRUE(room.running());
  }
  // The count would go from 9 to 10, which is not a cooking tick, so the run ends without the
  // message and the count returns to 0.
  room.s.step(1);
  EXPECT_FALSE(room.running()) << "the tenth tick begins with an empty input";
  EXPECT_EQ(room.s.meta(O).get_int("cooking_time"), 0);
  EXPECT_TRUE(room.sam.chats().empty());
}

TEST(Oven, TakingTheLastRawItemEndsTheRun) {
  // The raw item comes out after `ticks` ticks of a one-ice run.
  struct Case {
    int ticks;
    bool message;
  };
  // After one tick, the next is the second and ends the run quietly. After two, the next is the
  // third, a cooking tick that finds nothing and says so.
  const Case cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    OvenRoom room;
    TestPlayer bob = room.stand("bob", {-40, -0.5, 0});
    // Both chats are emptied after bob has joined, so anything said on his arrival is not mistaken
    // for the oven's message.
    bob.chats();
    room.sam.chats();
    room.sam.give("default:ice");
    room.put(1);
    room.s.step(c.ticks);
    ASSERT_EQ(room.take("input"), 1) << "taking is allowed during a run";
    room.s.step(1);
    EXPECT_FALSE(room.running());
    EXPECT_EQ(room.out(), "");
    const std::vector<std::string> expected =
        c.message ? std::vector<std::string>{kNothing} : std::vector<std::string>{};
    EXPECT_EQ(room.sam.chats(), expected);
    EXPECT_EQ(bob.chats(), expected) << "every player is told, near or far";
    // Five more ticks would include another cooking tick if the timer were still running.
    room.s.step(5);
    EXPECT_TRUE(room.sam.chats().empty()) << "once";
  }
}

TEST(Oven, AProductMovedBackIntoTheInputEndsTheRunWithTheMessage) {
  OvenRoom room;
  room.sam.give("default:ice");
  room.put(1);
  room.s.step(3);
  ASSERT_EQ(room.out(), "default:water_source");
  ASSERT_EQ(room.in(), "");
  // A new ice keeps the run going; the product goes back into the emptied input meanwhile.
  room.sam.give("default:ice");
  room.put(1);
  room.s.step(1);
  // The ice has to come out first to leave the input free for the product.
  room.take("input");
  int moved = 0;
  // A player could not put the water source into the input from the main list. A move between the
  // oven's own slots is not held to that rule, which is how an item without a recipe gets in.
  room.sam.move(kAt, "output", 1, kAt, "input", 1, 0, &moved);
  ASSERT_EQ(moved, 1) << "moving between the slots is allowed";
  room.s.step(1);
  EXPECT_TRUE(room.running()) << "the input is not empty";
  // The tick before was not a cooking tick, so the unknown item went unnoticed. This one is, and
  // it ends the run without touching the item.
  room.s.step(1);
  EXPECT_FALSE(room.running());
  EXPECT_EQ(room.sam.chats(), std::vector<std::string>{kNothing});
  EXPECT_EQ(room.in(), "default:water_source") << "the product is left alone";
}

TEST(Oven, OnlyItemsWithARowGoInEitherSlot) {
  struct Case {
    std::string item, list;
    int allowed;
  };
  // What counts is whether the item has a recipe, not which slot it goes into. Ice is therefore
  // accepted even in the output.
  const Case cases[] = {
      {"default:water_source", "input", 0},  // products cannot be put back
      {"default:water_source", "output", 0}, {"default:dirt 4", "input", 0},
      {"default:ice 4", "input", 4},         {"default:ice 4", "output", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item + " into " + c.list);
    OvenRoom room;
    room.sam.give(c.item);
    EXPECT_EQ(room.put(1, c.list), c.allowed);
  }
}

TEST(Oven, AFullOutputMakesCookingWaitWithoutLosingAnything) {
  OvenRoom room;
  room.inv().set_stack("output", 0, ItemStack("default:ice", 5));  // another item in the way
  room.sam.give("default:ice 2");
  room.put(1);
  // The count goes to 1 and 2, then waits there for the other four ticks because water cannot join
  // a stack of ice. No raw item is used up and no message is sent.
  room.s.step(6);
  EXPECT_EQ(room.in(), "default:ice 2");
  EXPECT_EQ(room.out(), "default:ice 5");
  EXPECT_TRUE(room.running());
  EXPECT_TRUE(room.sam.chats().empty());
  ASSERT_EQ(room.take("output"), 5);
  // The count was held just before the cooking tick, so a single tick after the output is cleared
  // cooks one ice.
  room.s.step(1);
  EXPECT_EQ(room.in(), "default:ice");
  EXPECT_EQ(room.out(), "default:water_source");
}

TEST(Oven, DigsOnlyWhenBothSlotsAreEmpty) {
  for (const std::string list : {"input", "output"}) {
    SCOPED_TRACE(list);
    OvenRoom room;
    // The stack is written directly so that each slot can be tested alone, without starting a run.
    room.inv().set_stack(list, 0, ItemStack("default:ice"));
    room.sam.give("default:pick_steel").dig(O);
    EXPECT_EQ(room.s.node(O).name, hf("oven"));
    room.inv().set_stack(list, 0, ItemStack());
    room.sam.dig(O);
    EXPECT_EQ(room.s.node(O).name, "air");
  }
}

TEST(Oven, ExplosionGivesBackTheOvenAndBothSlots) {
  OvenRoom room;
  room.inv().set_stack("input", 0, ItemStack("default:ice", 2));
  room.inv().set_stack("output", 0, ItemStack("default:water_source", 3));
  std::vector<std::string> drops;
  // The drops come in a fixed order: input, output, then the oven. The handler also removes the
  // node, as the last check shows.
  for (const ItemStack& st : room.def(hf("oven")).on_blast(O, 1.0)) drops.push_back(st.to_string());
  EXPECT_EQ(drops,
            (std::vector<std::string>{"default:ice 2", "default:water_source 3", hf("oven")}));
  EXPECT_EQ(room.s.node(O).name, "air");
}

}  // namespace
