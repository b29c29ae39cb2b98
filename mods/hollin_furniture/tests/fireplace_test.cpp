// The fireplace: fuel taken in one item at a time and burnt by the once-a-second callback,
// what it shows while burning and after, when it can be dug, and what an explosion leaves.

#include <gtest/gtest.h>

#include <map>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"
#include "mods/tnt/tnt.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;

// Drives a single fireplace through its callback one interval at a time and compares node name,
// infotext, fuel slot and metadata after each. The tests put fuel straight into the "fuel" list,
// so burning is checked apart from the form. An interval that finds the fire without burning fuel
// takes one item in, and each later one adds a quarter of a second to fuel_time until it reaches
// fuel_totaltime. The last tests dig or blow up the fireplace, where waiting fuel decides what
// happens.
const Pos HEARTH{0, 0, 0};

// One server tick per second, so that every step(1) is exactly one interval of the callback,
// and two fuels of our own: kindling burns 1 second, a log 30.
TestOptions hearth_options() {
  TestOptions o = room_options();
  o.settings.push_back({"dedicated_server_step", "1"});
  o.load = [](engine::Server& s) {
    // Both pairs must have the same type for the braced list to work, hence 1.0 and 30.0 rather
    // than whole numbers.
    for (auto [name, burntime] : {std::pair{"test:kindling", 1.0}, std::pair{"test:log", 30.0}}) {
      s.content().register_craftitem(name, engine::ItemDef{});
      engine::CraftRecipe fuel;
      fuel.type = engine::CraftRecipe::Type::Fuel;
      fuel.items = {name};
      fuel.burntime = burntime;
      s.content().crafts().register_craft(fuel);
    }
  };
  return o;
}

// A room with a fireplace at HEARTH and a player beside it. The base class is built first, so the
// server runs before sam joins, and the node is set last. Facing 1 is not the default, so a node
// change that loses it is noticed.
struct Hearth : Room {
  TestPlayer sam;
  explicit Hearth(TestOptions o = hearth_options())
      : Room(std::move(o)), sam(stand("sam", {2, -0.5, 0})) {
    s.set_node(HEARTH, Node(hf("fireplace"), 0, 1));
  }
  engine::Inventory& inv() { return s.meta(HEARTH).inventory(); }
  // Replaces whatever the slot holds. The parsed stack is used unchecked, so `item` must be a
  // valid item string.
  void fuel(const std::string& item) { inv().set_stack("fuel", 0, *ItemStack::parse(item)); }
  std::string slot() { return inv().get_stack("fuel", 0).to_string(); }
  std::string info() { return s.meta(HEARTH).get_string("infotext"); }
  std::string name() { return s.node(HEARTH).name; }
  void interval() { s.step(1); }
};

TEST(Fireplace, Construction) {
  Hearth h;
  EXPECT_EQ(h.inv().get_size("fuel"), 1);
  EXPECT_EQ(h.inv().get_size("main"), 24);
  EXPECT_EQ(h.info(), "Fireplace");
  EXPECT_EQ(h.s.meta(HEARTH).get_string("formspec"), h.pkg().fireplace_formspec);
  // Using an item on the fireplace opens its form, which is how the test gets the form as the
  // player sees it.
  h.sam.give("default:stick").place(HEARTH, Face::PosX);
  ASSERT_NE(h.sam.form(), nullptr) << "the engine shows the stored form";
  EXPECT_EQ(h.sam.form()->text, h.pkg().fireplace_formspec);
}

TEST(Fireplace, OneItemBurnsForFourIntervalsPerSecond) {
  struct After {
    std::string node, infotext;
  };
  // Kindling burns 1 second at 0.25 per interval. Interval 1 only takes the item in, intervals 2
  // to 4 show 0.25, 0.5 and 0.75 of it, and in interval 5 the second is complete and the fire goes
  // out. The sixth shows that the message stays.
  const After intervals[] = {
      {hf("fireplace"), "Fireplace"},  // taken in
      {hf("fireplace_on"), "Fireplace active: 25%"},
      {hf("fireplace_on"), "Fireplace active: 50%"},
      {hf("fireplace_on"), "Fireplace active: 75%"},
      {hf("fireplace"), "Put more wood in the fireplace!"},
      {hf("fireplace"), "Put more wood in the fireplace!"},
  };
  Hearth h;
  h.fuel("test:kindling");
  int i = 0;
  for (const After& a : intervals) {
    SCOPED_TRACE("interval " + std::to_string(++i));
    h.interval();
    EXPECT_EQ(h.name(), a.node);
    EXPECT_EQ(h.s.node(HEARTH).param2, 1) << "the facing stays";
    EXPECT_EQ(h.info(), a.infotext);
    EXPECT_EQ(h.slot(), "");
    EXPECT_EQ(h.s.meta(HEARTH).get_string("formspec"), h.pkg().fireplace_formspec);
  }
  // The used-up values stay in the metadata after the fire is out: 1 second burnt of 1.
  EXPECT_EQ(h.s.meta(HEARTH).get_float("fuel_totaltime"), 1);
  EXPECT_EQ(h.s.meta(HEARTH).get_float("fuel_time"), 1);
}

TEST(Fireplace, BurningGivesLightAndCrackles) {
  Hearth h;
  h.fuel("test:kindling");
  h.interval();
  // Discards the events gathered so far, so that only those of the next interval are counted. The
  // same is done before the silent interval at the end.
  h.sam.events();
  h.interval();
  // The fallback -1 keeps a position whose light is unknown apart from one that is dark.
  EXPECT_EQ(h.s->map().get_artificial_light(HEARTH).value_or(-1), 14);
  const auto sounds = h.sam.events("sound");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].get("name"), "fire_small");
  EXPECT_EQ(std::stod(sounds[0].get("gain")), 0.07);
  EXPECT_TRUE(sounds[0].get("loop").empty());
  EXPECT_EQ(sounds[0].get("pos"), "0,0,0") << "heard around the fireplace";
  h.interval();
  h.interval();
  h.interval();  // out
  h.sam.events();
  h.interval();
  EXPECT_TRUE(h.sam.events("sound").empty()) << "a cold fireplace is silent";
  EXPECT_EQ(h.s->map().get_artificial_light(HEARTH).value_or(-1), 0);
}

TEST(Fireplace, HalfwayThroughALog) {
  Hearth h;
  h.fuel("test:log");
  h.interval();
  EXPECT_EQ(h.s.meta(HEARTH).get_float("fuel_totaltime"), 30);
  // After the interval that takes the log in, 60 more at 0.25 make 15 of its 30 seconds, hence
  // 50%.
  for (int k = 0; k < 60; ++k) h.interval();
  EXPECT_EQ(h.info(), "Fireplace active: 50%");
}

TEST(Fireplace, SecondItemIsTakenInWithoutGoingOut) {
  Hearth h;
  h.fuel("test:kindling 2");
  for (int k = 0; k < 4; ++k) h.interval();
  EXPECT_EQ(h.slot(), "test:kindling");
  // This interval swaps the fuel without counting any burning for the new item, so the infotext
  // still shows the 75% of interval 4. The next starts the second kindling at 25%.
  h.interval();  // the first is used up: the second is taken in, the fire goes on
  EXPECT_EQ(h.name(), hf("fireplace_on"));
  EXPECT_EQ(h.info(), "Fireplace active: 75%");
  EXPECT_EQ(h.slot(), "");
  h.interval();
  EXPECT_EQ(h.info(), "Fireplace active: 25%");
  for (int k = 0; k < 3; ++k) h.interval();
  EXPECT_EQ(h.name(), hf("fireplace"));
}

TEST(Fireplace, WhatIsNoFuelStaysAndNothingBurns) {
  Hearth h;
  h.fuel("default:dirt");
  for (int k = 0; k < 3; ++k) h.interval();
  EXPECT_EQ(h.name(), hf("fireplace"));
  EXPECT_EQ(h.info(), "Fireplace");
  EXPECT_EQ(h.slot(), "default:dirt");
  h.sam.give("default:pick_steel").dig(HEARTH);
  EXPECT_EQ(h.name(), hf("fireplace")) << "not dug while the slot holds something";
}

TEST(Fireplace, LavaBucketLeavesItsBucketInTheSlot) {
  Hearth h;
  h.fuel("bucket:bucket_lava");
  // The slot is emptied of lava and given the recipe's leftover in the same step; losing the
  // bucket here would cost the player an item.
  h.interval();
  EXPECT_EQ(h.s.meta(HEARTH).get_float("fuel_totaltime"), 60);
  EXPECT_EQ(h.slot(), "bucket:bucket_empty");
  h.interval();
  EXPECT_EQ(h.name(), hf("fireplace_on"));
  EXPECT_EQ(h.slot(), "bucket:bucket_empty") << "the empty bucket is no fuel and waits";
}

TEST(Fireplace, WithoutAFuelListItStaysCold) {
  Hearth h;
  // A fireplace written without its construction has no lists at all.
  h.s->map().remove_node(HEARTH);
  // swap_node writes the node without running its construction, so the callback meets a lit
  // fireplace with neither lists nor fuel values. It must cope with that and settle into the cold
  // state.
  h.s->map().swap_node(HEARTH, Node(hf("fireplace_on"), 0, 0));
  h.interval();
  EXPECT_EQ(h.name(), hf("fireplace"));
  EXPECT_EQ(h.info(), "Put more wood in the fireplace!");
  EXPECT_EQ(h.s.meta(HEARTH).get_string("fuel_time"), "0");
  EXPECT_EQ(h.s.meta(HEARTH).get_string("fuel_totaltime"), "0");
}

TEST(Fireplace, Digging) {
  struct Case {
    const char* what;
    std::string node;
    std::string slot;  // "" = empty
    std::string tool;  // "" = the bare hand
    bool dug;
  };
  // A waiting item blocks digging whether the fire burns or not. With an empty slot the cold
  // fireplace needs the pick, while the burning one comes off by hand.
  const Case cases[] = {
      {"cold, empty, with a pick", hf("fireplace"), "", "default:pick_steel", true},
      {"cold, empty, by hand", hf("fireplace"), "", "", false},
      {"cold, fuel waiting", hf("fireplace"), "test:log", "default:pick_steel", false},
      {"burning, empty slot, by hand", hf("fireplace_on"), "", "", true},
      {"burning, fuel waiting", hf("fireplace_on"), "test:log", "default:pick_steel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hearth h;
    // Swapping keeps the metadata made by the construction, so the fuel list is still there for
    // the next line to fill.
    h.s->map().swap_node(HEARTH, Node(c.node, 0, 1));
    if (!c.slot.empty()) h.fuel(c.slot);
    if (c.tool.empty())
      h.sam.wield(9);
    else
      h.sam.give(c.tool);
    h.sam.dig(HEARTH);
    if (c.dug) {
      EXPECT_EQ(h.name(), "air");
      EXPECT_EQ(h.count_of(h.sam, hf("fireplace")), 1) << "both give the unlit fireplace";
      EXPECT_EQ(h.count_of(h.sam, hf("fireplace_on")), 0);
    } else {
      EXPECT_EQ(h.name(), c.node);
    }
  }
}

TEST(Fireplace, AnExplosionGivesTheWaitingFuelWithTheFireplace) {
  struct Case {
    std::string node;
    std::string slot;  // "" = empty
    std::map<std::string, int> expected;
  };
  const Case cases[] = {
      {hf("fireplace"), "test:log 5", {{"test:log", 5}, {hf("fireplace"), 1}}},
      {hf("fireplace_on"), "test:log 2", {{"test:log", 2}, {hf("fireplace"), 1}}},
      {hf("fireplace_on"), "", {{hf("fireplace"), 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + " holding " + c.slot);
    TestOptions o = hearth_options();
    o.packages.push_back("tnt");
    Hearth h(o);
    h.s->map().swap_node(HEARTH, Node(c.node, 0, 1));
    if (!c.slot.empty()) h.fuel(c.slot);
    const tnt::BlastOutcome blast =
        h.s->package<tnt::Tnt>().tnt_explode(engine::Vec3(HEARTH), 1, false, false, "", true);
    EXPECT_EQ(h.name(), "air");
    std::map<std::string, int> got;
    // The blast also reaches the floor, so only the package's own nodes and the test fuel are
    // counted. Adding up covers an item that comes in more than one entry.
    for (const auto& [name, stack] : blast.drops)
      if (name.rfind("hollin_furniture:", 0) == 0 || name == "test:log") got[name] += stack.count();
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
