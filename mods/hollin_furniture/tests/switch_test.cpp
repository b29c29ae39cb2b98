// The state switch and the lights: switching keeps the facing and resets metadata, lit
// states shed light 14 and drop the unlit item, and the two-node floor lamp stands, switches
// and goes as one piece.

#include <gtest/gtest.h>

#include "engine/core/text.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;

// The -1 keeps "no light value available" apart from darkness, so a check for 0 fails when the
// light cannot be read.
int light_at(Room& room, Pos p) { return room.s->map().get_artificial_light(p).value_or(-1); }

// Two cases use a facing other than 0, since a switch that reset param2 would go unnoticed with 0.
// Each case is switched on and off again, so both nodes of a pair must name each other.
TEST(StateSwitch, RightClickSwitchesKeepingTheFacing) {
  struct Case {
    std::string off, on;
    uint8_t facing;
  };
  const Case cases[] = {
      {hf("light"), hf("light_on"), 1},
      {hf("ceiling_lamp"), hf("ceiling_lamp_on"), 3},
      {hf("lamp_off_red"), hf("lamp_red"), 0},
      {hf("lamp_off_dark_grey"), hf("lamp_dark_grey"), 0},
      {hf("lamp_2_off"), hf("lamp_2_on"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    sam.give("default:stick 5");
    room.s.set_node({0, 1, 0}, Node(c.off, 0, c.facing));
    EXPECT_EQ(light_at(room, {0, 1, 0}), 0);

    // Placing against the node runs its right-click handler. The stack of sticks in hand shows
    // that the click uses nothing up.
    sam.place({0, 1, 0}, Face::PosX);
    EXPECT_EQ(room.s.node({0, 1, 0}).name, c.on);
    EXPECT_EQ(room.s.node({0, 1, 0}).param2, c.facing);
    EXPECT_EQ(light_at(room, {0, 1, 0}), 14);
    EXPECT_EQ(room.def(c.on).light_source, 14);
    EXPECT_EQ(sam.wielded().to_string(), "default:stick 5") << "the switch takes nothing";

    // The second click comes from another side; the face makes no difference to the switch.
    sam.place({0, 1, 0}, Face::NegY);
    EXPECT_EQ(room.s.node({0, 1, 0}).name, c.off);
    EXPECT_EQ(room.s.node({0, 1, 0}).param2, c.facing);
    EXPECT_EQ(light_at(room, {0, 1, 0}), 0);
  }
}

TEST(StateSwitch, ReplacementResetsMetadataAndRunsTheCallbacks) {
  // The list is shared because the callbacks, stored with the node definitions, write to it while
  // the test reads it.
  auto events = std::make_shared<std::vector<std::string>>();
  TestOptions o = room_options();
  // The two test nodes are registered in the load hook, so they exist by the time the room is
  // built and test:a can be set.
  o.load = [events](engine::Server& s) {
    auto& pkg = s.package<hollin_furniture::HollinFurniture>();
    engine::NodeDef a;
    // The switch names its target as text, so test:a can point at test:b before that node is
    // registered.
    pkg.install_state_switch(a, "test:b");
    a.on_destruct = [events](Pos) { events->push_back("a destructed"); };
    s.content().register_node("test:a", a);
    engine::NodeDef b;
    pkg.install_state_switch(b, "test:a");
    // Looking the metadata up from inside the callback fixes the order: the old node's data must
    // be gone before the new node is constructed, or a constructor's own metadata would be mixed
    // with it or wiped afterwards.
    b.on_construct = [events, &s](Pos pos) {
      events->push_back("b constructed, metadata " +
                        std::string(s.map().find_meta(pos) ? "left" : "cleared"));
    };
    s.content().register_node("test:b", b);
  };
  Room room(o);
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  // Setting test:a records nothing, as it has no on_construct, so both recorded events come from
  // the click.
  room.s.set_node({0, 0, 0}, Node("test:a", 0, 2));
  room.s.meta({0, 0, 0}).set_string("hwnd", "7");
  sam.place({0, 0, 0}, Face::PosY);
  // param1 is read back from the node itself, so the comparison tests the name and the facing of 2
  // and leaves param1 open.
  EXPECT_EQ(room.s.node({0, 0, 0}), Node("test:b", room.s.node({0, 0, 0}).param1, 2));
  EXPECT_EQ(*events, (std::vector<std::string>{"a destructed", "b constructed, metadata cleared"}));
  EXPECT_EQ(room.s.meta({0, 0, 0}).get_string("hwnd"), "");
}

TEST(Lights, DiggingGivesTheBaseState) {
  struct Case {
    std::string node;
    std::string gives;
  };
  const Case cases[] = {
      {hf("lamp_blue"), hf("lamp_off_blue")},   {hf("lamp_off_blue"), hf("lamp_off_blue")},
      {hf("light_on"), hf("light")},            {hf("light"), hf("light")},
      {hf("ceiling_lamp_on"), hf("ceiling_lamp")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, c.node);
    sam.wield(9).dig({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
    EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{c.gives}));
  }
}

// An unlit upper part above the spot is accepted and becomes part of the new lamp; a lit one
// blocks the placement just as stone does.
TEST(FloorLamp, Placing) {
  struct Case {
    const char* what;
    std::string above;  // what stands where the upper part goes ("" = air)
    bool stands;
  };
  const Case cases[] = {
      {"free space", "", true},
      {"a leftover unlit upper part", hf("lamp_2_off"), true},
      {"a lit upper part", hf("lamp_2_on"), false},
      {"stone", "default:stone", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    // The lamp fills y 0 and y 1, so a ceiling at y 2 is the tightest space in which it must still
    // fit.
    room.s.set_node({0, 2, 0}, "default:stone");  // the ceiling two nodes up
    if (!c.above.empty()) room.s.set_node({0, 1, 0}, c.above);
    sam.give(hf("lamp_1") + " 3").place({0, -1, 0}, Face::PosY);
    if (c.stands) {
      EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("lamp_1"));
      EXPECT_EQ(room.s.node({0, 1, 0}).name, hf("lamp_2_off"));
      // One item pays for both nodes: 3 in hand become 2.
      EXPECT_EQ(sam.wielded().count(), 2);
    } else {
      EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
      // The rows that reach this branch all name a node above. The row with "" would not match
      // here, as the map answers "air".
      EXPECT_EQ(room.s.node({0, 1, 0}).name, c.above) << "what was there stays";
      EXPECT_EQ(sam.wielded().count(), 3) << "the placement takes nothing";
    }
  }
}

TEST(FloorLamp, SwitchingTheUpperPart) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  sam.give(hf("lamp_1")).place({0, -1, 0}, Face::PosY);
  sam.wield(9).place({0, 1, 0}, Face::PosX);
  EXPECT_EQ(room.s.node({0, 1, 0}).name, hf("lamp_2_on"));
  EXPECT_EQ(light_at(room, {0, 1, 0}), 14);
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("lamp_1")) << "the base does not change";
  // A handler that is not set converts to false, so this checks that the base has no right-click
  // action at all.
  EXPECT_FALSE(room.def(hf("lamp_1")).on_rightclick) << "only the upper part switches";
}

TEST(FloorLamp, DiggingEitherPartRemovesBothAndGivesNothing) {
  struct Case {
    const char* what;
    Pos dig;
    std::string top;   // the upper part's state, or another node standing there
    std::string left;  // what remains at y 1 afterwards
  };
  const Case cases[] = {
      {"base under an unlit part", {0, 0, 0}, hf("lamp_2_off"), "air"},
      {"base under a lit part", {0, 0, 0}, hf("lamp_2_on"), "air"},
      {"lit upper part", {0, 1, 0}, hf("lamp_2_on"), "air"},
      {"unlit upper part", {0, 1, 0}, hf("lamp_2_off"), "air"},
      {"base under a chest", {0, 0, 0}, "default:chest", "default:chest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    sam.give(hf("lamp_1")).place({0, -1, 0}, Face::PosY);
    ASSERT_EQ(room.s.node({0, 1, 0}).name, hf("lamp_2_off"));
    // The upper part is replaced after a regular placement, which gives the base a lit lamp, an
    // unlit one or a foreign node above it.
    room.s.set_node({0, 1, 0}, c.top);
    // The stored dirt shows that the chest was left untouched; a chest removed and set again would
    // pass the name check but lose its contents.
    if (c.top == "default:chest")
      room.s.meta({0, 1, 0}).inventory().set_stack("main", 0, engine::ItemStack("default:dirt", 9));
    sam.wield(9).dig(c.dig);
    EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
    EXPECT_EQ(room.s.node({0, 1, 0}).name, c.left);
    if (c.top == "default:chest") {
      EXPECT_EQ(room.s.meta({0, 1, 0}).inventory().get_stack("main", 0).to_string(),
                "default:dirt 9");
    }
    // The one lamp given was placed, so the inventory was empty before the dig and anything in it
    // now would have come from digging.
    EXPECT_TRUE(room.main_items(sam).empty());
  }
}

TEST(FloorLamp, LoneUpperPartGoesAlone) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  room.s.set_node({0, 0, 0}, "default:stone");
  room.s.set_node({0, 1, 0}, hf("lamp_2_on"));
  // The stone below is protected but is no lamp base, so digging the upper part must neither fail
  // because of it nor record a violation.
  room.protected_at->insert({0, 0, 0});  // only a partner that goes with it is asked about
  sam.wield(9).dig({0, 1, 0});
  EXPECT_EQ(room.s.node({0, 1, 0}).name, "air");
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "default:stone");
  EXPECT_TRUE(room.violations.empty());
}

// All four pairings of guarded and dug part are tried. Guarding either part saves both, whichever
// is dug, and the one violation recorded names the guarded position, even when the other part was
// dug.
TEST(FloorLamp, ProtectionKeepsBothParts) {
  for (Pos guarded : {Pos{0, 0, 0}, Pos{0, 1, 0}}) {
    for (Pos dug : {Pos{0, 0, 0}, Pos{0, 1, 0}}) {
      SCOPED_TRACE(engine::pos_to_string(guarded) + " guarded, " + engine::pos_to_string(dug) +
                   " dug");
      Room room;
      TestPlayer sam = room.stand("sam", {2, -0.5, 0});
      sam.give(hf("lamp_1")).place({0, -1, 0}, Face::PosY);
      // Protection is added after the lamp stands, so it bears on the dig and not on the
      // placement.
      room.protected_at->insert(guarded);
      sam.wield(9).dig(dug);
      EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("lamp_1"));
      EXPECT_EQ(room.s.node({0, 1, 0}).name, hf("lamp_2_off"));
      EXPECT_EQ(room.violations, (std::vector<Pos>{guarded}));
    }
  }
}

TEST(FloorLamp, OtherDestructionDropsTheBaseItems) {
  Room room;
  // The drops are looked up from the node alone, with no player and no lamp in the map. This is
  // where the items come from when a part goes without being dug; a player's dig gives nothing.
  auto drops = [&](const std::string& node) {
    std::vector<std::string> out;
    for (const auto& st : room.s->core().get_node_drops(Node(node), "")) out.push_back(st.to_string());
    return out;
  };
  EXPECT_EQ(drops(hf("lamp_1")), (std::vector<std::string>{hf("lamp_1")}));
  // A lit upper part drops the unlit one, so the lit state does not reach an inventory this way.
  EXPECT_EQ(drops(hf("lamp_2_on")), (std::vector<std::string>{hf("lamp_2_off")}));
  EXPECT_EQ(drops(hf("lamp_2_off")), (std::vector<std::string>{hf("lamp_2_off")}));
}

}  // namespace
