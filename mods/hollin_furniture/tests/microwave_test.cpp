// The microwave: its tick arithmetic, the slot rules, the start button, whole-stack cooking
// on the one-second timer, growing runs, recipes added by other packages, digging and
// explosions.

#include <gtest/gtest.h>

#include "engine/objects/builtin_entities.h"
#include "mods/hollin_furniture/appliances.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;
using hollin_furniture::microwave_formspec;
using hollin_furniture::microwave_tick;

// M and kAt name the same position, once for node calls and once as the inventory location that
// moves expect. Change them together, along with the text that press() submits to.
const Pos M{0, 0, 0};
const std::string kAt = "nodemeta:0,0,0";

// One server step is one second, so every step is one timer tick.
TestOptions timed(TestOptions o = room_options()) {
  // The setting is appended to the options passed in, so a test can add its own load hook to the
  // result and still get one-second ticks.
  o.settings.push_back({"dedicated_server_step", "1"});
  return o;
}

// Tests act through sam with put, press and take, let time pass with s.step, then read slot, form
// and running. Writing through inv() skips the slot rules, which lets a test set up contents that
// a player could not put in.
struct MicrowaveRoom : Room {
  TestPlayer sam;
  explicit MicrowaveRoom(TestOptions o = timed())
      : Room(std::move(o)), sam(stand("sam", {2, -0.5, 0})) {
    // Setting the node also creates the cook slot and writes the idle form, so the helpers below
    // can rely on both.
    s.set_node(M, Node(hf("microwave"), 0, 2));
  }
  engine::Inventory& inv() { return s.meta(M).inventory(); }
  // The inventory counts slots from 0 while sam.move counts from 1, so slot 0 here is the slot 1
  // used in put and take. An empty stack reads as "".
  std::string slot() { return inv().get_stack("cook_slot", 0).to_string(); }
  // Offers the whole main-list stack in `slot` to the cook slot; answers the count moved.
  int put(int slot) {
    int moved = 0;
    // The 0 after the target slot asks for the whole stack. A refused move answers 0.
    sam.move("current_player", "main", slot, kAt, "cook_slot", 1, 0, &moved);
    return moved;
  }
  int take() {
    int moved = 0;
    // Slot 20 is well clear of the first slots, which give fills, so what comes out does not mix
    // with stacks handed over earlier.
    sam.move(kAt, "cook_slot", 1, "current_player", "main", 20, 0, &moved);
    return moved;
  }
  void press(engine::FormFields fields = {{"btn_start", "start"}}) {
    // Slot 9 stays empty in these tests, so the right-click is made with a bare hand. It comes
    // before the submit, as a player opens the form before pressing a button in it.
    sam.wield(9).rightclick(M);
    sam.submit("nodemeta:0,0,0", fields);
  }
  bool running() { return s->map().get_node_timer(M).is_started(); }
  std::string form() { return s.meta(M).get_string("formspec"); }
};

// The goal is three ticks per item. Below it a tick adds one and shows the new count as a
// rounded-down share of the goal: from 4 with five items, 5 of 15 gives 33. At or past the goal
// the tick cooks instead, resets the count to 0 and hides the bar with -1. Cooking therefore takes
// one tick more than the goal.
TEST(MicrowaveTick, CountsThreeTicksPerItemAndCooksAfterTheGoal) {
  struct Case {
    int64_t cooking_time;
    int count;
    int64_t next;
    int percent;
    bool again, cook;
  };
  const Case cases[] = {
      {0, 1, 1, 33, true, false},  {1, 1, 2, 66, true, false}, {2, 1, 3, 100, true, false},
      {3, 1, 0, -1, false, true},  {0, 5, 1, 6, true, false},  {14, 5, 15, 100, true, false},
      {15, 5, 0, -1, false, true}, {4, 5, 5, 33, true, false},  // a stack that grew mid-run
      {9, 2, 0, -1, false, true},  // a count already past a goal: cook at once
      {0, 0, 0, -1, false, true},  // nothing in the slot: the run ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cooking_time << " of " << c.count);
    const auto t = microwave_tick(c.cooking_time, c.count);
    EXPECT_EQ(t.cooking_time, c.next);
    EXPECT_EQ(t.percent, c.percent);
    EXPECT_EQ(t.again, c.again);
    EXPECT_EQ(t.cook, c.cook);
  }
}

TEST(Microwave, ConstructionWritesTheIdleFormAndOneSlot) {
  MicrowaveRoom room;
  EXPECT_EQ(room.inv().get_size("cook_slot"), 1);
  // The whole text is spelled out here because later tests compare against microwave_formspec
  // itself, which would not notice a change in the layout.
  EXPECT_EQ(room.form(),
            "size[9,9.5]background[0,0;9,4.5;hf_microwave_GUI.png]"
            "image_button[6.88,3.45;.85,.84;hf_microwave_start.png;btn_start;start]"
            "image[7.05,.05;2,.4;hf_mw_bar.png^[transformR270]"
            "list[current_player;main;.5,5;8,1;]list[current_player;main;.5,6.5;8,3;8]"
            "list[context;cook_slot;3.3,3;1,1;]label[0.5,0.4;Microwave]");
  EXPECT_EQ(room.s.meta(M).get_string("infotext"), "");
  EXPECT_EQ(room.def(hf("microwave")).description, "Microwave")
      << "the microwave unit's is in force";
}

TEST(Microwave, OneIceShowsTheBarThenBecomesWater) {
  MicrowaveRoom room;
  room.sam.give("default:ice");
  ASSERT_EQ(room.put(1), 1);
  EXPECT_FALSE(room.running()) << "putting does not start it";
  room.press();
  ASSERT_TRUE(room.running());
  // One item has a goal of 3, so the bar shows 1/3, 2/3 and 3/3. A full bar is not yet a cooked
  // item: the ice is still there after the third tick and changes on the fourth.
  for (int percent : {33, 66, 100}) {
    room.s.step(1);
    EXPECT_EQ(room.form(), microwave_formspec(percent));
    // Checks the picture text directly, since comparing with microwave_formspec alone would pass
    // even if the percentage never reached the bar.
    EXPECT_NE(room.form().find("hf_mw_bar.png^[lowpart:" + std::to_string(percent) +
                               ":hf_mw_bar_on.png^[transformR270]"),
              std::string::npos);
    EXPECT_EQ(room.slot(), "default:ice");
  }
  room.s.step(1);
  EXPECT_EQ(room.slot(), "default:water_source");
  EXPECT_EQ(room.form(), microwave_formspec(-1));
  EXPECT_EQ(room.s.meta(M).get_int("cooking_time"), 0);
  EXPECT_FALSE(room.running());
  EXPECT_EQ(room.take(), 1) << "the product can be taken once idle";
}

TEST(Microwave, FiveIceCookInSixteenTicksAndStayLockedMeanwhile) {
  MicrowaveRoom room;
  room.sam.give("default:ice 5");
  ASSERT_EQ(room.put(1), 5);
  room.press();
  // Five items have a goal of 15. These ticks only count up to it, and the sixteenth finds the
  // goal reached and swaps the whole stack at once.
  for (int tick = 1; tick <= 15; ++tick) {
    room.s.step(1);
    ASSERT_EQ(room.slot(), "default:ice 5") << "tick " << tick;
  }
  EXPECT_EQ(room.take(), 0) << "nothing comes out while it runs";
  room.s.step(1);
  EXPECT_EQ(room.slot(), "default:water_source 5");
}

TEST(Microwave, PressingStartAgainKeepsTheCount) {
  MicrowaveRoom room;
  room.sam.give("default:ice");
  room.put(1);
  room.press();
  room.s.step(1);
  room.press();  // restarts only the second
  // The press puts the idle form back although one tick is already counted. The bar returns with
  // the next tick.
  EXPECT_EQ(room.form(), microwave_formspec(-1));
  // The count goes on from 1: two ticks bring it to 3, and the third finds the goal reached and
  // cooks. Had the press reset the count, the ice would still be there.
  room.s.step(3);
  EXPECT_EQ(room.slot(), "default:water_source")
      << "four ticks in all, not four after the second press";
}

TEST(Microwave, AddingToARunRaisesTheGoal) {
  MicrowaveRoom room;
  room.sam.give("default:ice 2");
  room.put(1);
  room.press();
  // The count is now 4 of 6. Adding three items moves the goal to 15 and keeps the count.
  room.s.step(4);
  room.sam.give("default:ice 3");
  ASSERT_EQ(room.put(1), 3) << "more of the same kind may join a run";
  EXPECT_EQ(room.slot(), "default:ice 5");
  // The count reaches 7. With two items, the last of these three ticks would have found 6 of 6 and
  // cooked.
  room.s.step(3);
  EXPECT_EQ(room.slot(), "default:ice 5") << "the old goal of 6 ticks no longer ends the run";
  // The count reaches 15, the new goal, so one more tick is needed to cook.
  room.s.step(8);
  EXPECT_EQ(room.slot(), "default:ice 5");
  room.s.step(1);
  EXPECT_EQ(room.slot(), "default:water_source 5");
}

TEST(Microwave, StartDoesNothingWithoutSomethingToCook) {
  struct Case {
    std::string in_slot;  // "" = empty
    engine::FormFields fields;
  };
  const Case cases[] = {
      {"", {{"btn_start", "start"}}},
      {"default:water_source 2", {{"btn_start", "start"}}},         // already cooked
      {"default:ice", {{"btn_start", "start"}, {"quit", "true"}}},  // closing the form
      {"default:ice", {{"other", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_slot);
    MicrowaveRoom room;
    // The stack is written directly because the slot rules would refuse the water source.
    if (!c.in_slot.empty())
      room.inv().set_stack("cook_slot", 0, ItemStack::parse(c.in_slot).value());
    room.press(c.fields);
    EXPECT_FALSE(room.running());
    // A single ice would be done after four ticks, so five are enough to show a run that started
    // by mistake.
    room.s.step(5);
    EXPECT_EQ(room.slot(), c.in_slot);
  }
}

TEST(Microwave, OnlyItemsWithARowGoIn) {
  MicrowaveRoom room;
  room.sam.give("default:dirt 3");
  EXPECT_EQ(room.put(1), 0);
  room.sam.give("default:water_source");
  EXPECT_EQ(room.put(2), 0) << "products have no row";
  EXPECT_EQ(room.slot(), "");
}

TEST(Microwave, RowsOfOtherPackagesApplyToTheirItems) {
  TestOptions o = timed();
  // The load hook runs while the server starts up, so the items and the recipe exist before the
  // room places its microwave.
  o.load = [](engine::Server& s) {
    engine::ItemDef dough;
    dough.description = "Dough";
    s.content().register_craftitem("test:dough", dough);
    s.content().register_craftitem("test:bun", engine::ItemDef{});
    s.package<hollin_furniture::HollinFurniture>().microwave.register_recipe("test:dough",
                                                                             "test:bun");
  };
  MicrowaveRoom room(o);
  room.sam.give("test:dough 2");
  ASSERT_EQ(room.put(1), 2);
  room.press();
  // Two items have a goal of 6, and the seventh tick cooks.
  room.s.step(7);
  EXPECT_EQ(room.slot(), "test:bun 2");
}

TEST(Microwave, ProductsBeyondTheStackLimitComeOutOnTop) {
  TestOptions o = timed();
  o.load = [](engine::Server& s) {
    s.content().register_craftitem("test:raw", engine::ItemDef{});
    engine::ItemDef big;
    // Ten products against a stack limit of 4 leave 4 in the slot and 6 to be dropped into the
    // world.
    big.stack_max = 4;
    s.content().register_craftitem("test:big", big);
    s.package<hollin_furniture::HollinFurniture>().microwave.register_recipe("test:raw",
                                                                             "test:big");
  };
  MicrowaveRoom room(o);
  room.sam.give("test:raw 10");
  ASSERT_EQ(room.put(1), 10);
  room.press();
  // Ten items have a goal of 30, so the swap comes on tick 31.
  room.s.step(31);
  EXPECT_EQ(room.slot(), "test:big 4");
  int outside = 0;
  // Counts are summed over the dropped item entities, so the test does not depend on how the six
  // are split into stacks.
  for (engine::ObjectRef obj : room.s->objects().all_objects())
    if (auto* item = obj.entity_as<engine::BuiltinItem>()) {
      const auto st = ItemStack::parse(item->itemstring);
      ASSERT_TRUE(st);
      EXPECT_EQ(st->name(), "test:big");
      outside += st->count();
    }
  EXPECT_EQ(outside, 6) << "none of the ten products is lost";
}

TEST(Microwave, DigsOnlyWhenEmpty) {
  MicrowaveRoom room;
  room.inv().set_stack("cook_slot", 0, ItemStack("default:ice", 2));
  // The same tool is used for both digs, so only the contents of the slot can explain why the
  // first is refused.
  room.sam.give("default:pick_steel").dig(M);
  EXPECT_EQ(room.s.node(M).name, hf("microwave"));
  room.inv().set_stack("cook_slot", 0, ItemStack());
  room.sam.dig(M);
  EXPECT_EQ(room.s.node(M).name, "air");
  EXPECT_EQ(room.count_of(room.sam, hf("microwave")), 1);
}

TEST(Microwave, ExplosionGivesBackTheMicrowaveAndItsContents) {
  struct Case {
    std::string in_slot;
    std::vector<std::string> drops;
  };
  const Case cases[] = {
      {"default:ice 3", {"default:ice 3", hf("microwave")}},
      {"", {hf("microwave")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_slot);
    MicrowaveRoom room;
    if (!c.in_slot.empty())
      room.inv().set_stack("cook_slot", 0, ItemStack::parse(c.in_slot).value());
    std::vector<std::string> drops;
    // on_blast is called directly. It returns the drops, contents first and the microwave last,
    // and it removes the node itself, as the check for air shows. An empty slot must add no entry
    // to the list.
    for (const ItemStack& st : room.def(hf("microwave")).on_blast(M, 2.0))
      drops.push_back(st.to_string());
    EXPECT_EQ(drops, c.drops);
    EXPECT_EQ(room.s.node(M).name, "air");
  }
}

}  // namespace
