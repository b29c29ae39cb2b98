// Beds as nodes: placing both halves, refusals, removal of either half, the dig test, the
// screwdriver's turn, the dug item, fuel and the older names.

#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/world/map.h"
#include "engine/world/node_boxes.h"
#include "mods/beds/tests/fixture.h"

namespace {

using namespace beds_test;
using engine::ItemStack;
using engine::Node;

// Each case starts from a fresh room and puts the foot at (0,0,0), so the head lands one node
// along the look direction. Yaw is in degrees and turns from +z toward -x, which is why 90 gives
// facing 3 and -90 gives facing 1. A slanted look snaps to the nearer axis: at -30 the look has a
// z part of about 0.87 and an x part of 0.5, so the bed still points to +z with facing 0.
TEST(BedPlacement, BothHalvesFacingTheLookDirection) {
  struct Case {
    const char* what;
    double yaw;
    int facing;
    Pos head;
  };
  const Case cases[] = {
      {"looking +z", 0, 0, {0, 0, 1}},
      {"looking -x", 90, 3, {-1, 0, 0}},
      {"looking -z", 180, 2, {0, 0, -1}},
      {"looking +x", -90, 1, {1, 0, 0}},
      {"mostly +z, a little +x", -30, 0, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    Bedroom room;
    TestPlayer sam = room.stand("sam", 0, -3);
    room.place(sam, 0, 0, c.yaw);
    EXPECT_EQ(shape(room.s.node({0, 0, 0})), shape({"beds:bed_bottom", 0, uint8_t(c.facing)}))
        << c.what;
    // The head carries the same facing as the foot. The rotation test below relies on this
    // pairing: a head with another facing makes a turn fail.
    EXPECT_EQ(shape(room.s.node(c.head)), shape({"beds:bed_top", 0, uint8_t(c.facing)})) << c.what;
    EXPECT_TRUE(sam.wielded().empty()) << c.what << ": the bed item is used up";
  }
}

// A bed is placed whole or not at all, so each obstacle is tried on one half while the other half
// is free. A refusal must leave the stack as it was and must not leave a lone head behind.
TEST(BedPlacement, RefusedWhereEitherHalfCannotGo) {
  // The foot at (0,0,-1), the head at (0,0,0): the first node of another map block.
  const Pos foot{0, 0, -1}, head{0, 0, 0};
  struct Case {
    const char* what;
    // Runs after the player has joined and before the bed is placed, so it can change the map, the
    // protection or the player's privileges.
    std::function<void(Bedroom&)> before;
    bool placed;
    // The full list of protection reports expected from one attempt. Comparing the whole list also
    // catches a position reported twice, or one reported although nothing protects it.
    std::vector<Pos> violations;
  };
  const Case cases[] = {
      {"open floor", [](Bedroom&) {}, true, {}},
      {"head obstructed", [&](Bedroom& r) { r.s.set_node(head, "default:stone"); }, false, {}},
      {"head protected", [&](Bedroom& r) { r.protected_at->insert(head); }, false, {head}},
      {"foot protected", [&](Bedroom& r) { r.protected_at->insert(foot); }, false, {foot}},
      {"foot protected, bypass",
       [&](Bedroom& r) {
         // The foot stays protected here. The privilege alone lets the placement through, and no
         // violation may be recorded for it.
         r.protected_at->insert(foot);
         r.s->grant_privilege("sam", "protection_bypass", "");
       },
       true,
       {}},
      {"head replaceable", [&](Bedroom& r) { r.s.set_node(head, "test:grass"); }, true, {}},
      {"head not loaded", [](Bedroom& r) { r.s->map().delete_blocks({0, 0, 0}, {0, 0, 0}); },
       false, {}},
  };
  for (const Case& c : cases) {
    Bedroom room;
    TestPlayer sam = room.stand("sam", 0, -3);
    c.before(room);
    room.place(sam, 0, -1);
    EXPECT_EQ(room.s->map().get_node(foot).name == "beds:bed_bottom", c.placed) << c.what;
    if (!c.placed) {
      EXPECT_EQ(sam.wielded(), ItemStack("beds:bed_bottom")) << c.what << ": the stack is unchanged";
      EXPECT_NE(room.s->map().get_node(head).name, "beds:bed_top") << c.what;
    }
    EXPECT_EQ(room.violations, c.violations) << c.what;
  }
}

// Two rules about what a placement consumes: a replaceable node that is pointed at gives way to
// the bed, and a creative player's stack is not reduced.
TEST(BedPlacement, OntoAReplaceableNodeAndForCreativePlayers) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 0, -3);
  room.s.set_node({0, 0, 0}, "test:grass");
  // The click is on the top face of the grass. With a solid node there the bed would go to y = 1;
  // as the grass is replaceable, the foot takes its place at y = 0 and the node above stays air.
  sam.give("beds:fancy_bed").look(0, 0).place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "beds:fancy_bed_bottom") << "the grass is replaced";
  EXPECT_EQ(room.s.node({0, 1, 0}).name, "air");

  Bedroom creative(bedroom_options({{"creative_mode", "true"}}));
  TestPlayer bob = creative.stand("bob", 2, -3);
  creative.place(bob, 2, 0);
  EXPECT_EQ(creative.s.node({2, 0, 0}).name, "beds:bed_bottom");
  EXPECT_EQ(bob.wielded(), ItemStack("beds:bed_bottom")) << "a creative placer keeps the bed";
}

// The node under the bed position has its own right-click handler, which comes before placing.
// Sneaking passes the handler by, so the same click then places the bed.
TEST(BedPlacement, RightClickOnAHandlerUnlessSneaking) {
  // Captured by reference in the node's callback, so it must outlive both rooms, and it is set
  // back to 0 for each pass of the loop.
  int clicks = 0;
  engine::testing::TestOptions o = bedroom_options();
  o.load = [&clicks](engine::Server& s) {
    engine::NodeDef button;
    button.on_rightclick = [&clicks](Pos, const Node&, engine::ObjectRef, ItemStack stack,
                                     const engine::PointedThing&) {
      ++clicks;
      return stack;
    };
    s.content().register_node("test:button", button);
  };
  for (bool sneaking : {false, true}) {
    clicks = 0;
    Bedroom room(o);
    TestPlayer sam = room.stand("sam", 0, -3);
    // The floor node below the foot is the one the placing player points at, so this node receives
    // the click.
    room.s.set_node({0, -1, 0}, "test:button");
    sam.sneak(sneaking);
    room.place(sam, 0, 0);
    EXPECT_EQ(clicks, sneaking ? 0 : 1);
    EXPECT_EQ(room.s.node({0, 0, 0}).name, sneaking ? "beds:bed_bottom" : "air");
  }
}

// Taking away one half must remove the other and drop the respawn points that round to either
// half, while points elsewhere stay. Both starting halves are tried because each has to find its
// partner by itself.
TEST(BedRemoval, EitherHalfTakesTheOtherAndTheRespawnPoints) {
  for (bool dig_head : {false, true}) {
    Bedroom room;
    TestPlayer sam = room.stand("sam", 0, -2);
    room.place(sam, 0, 0);
    // Respawn points are matched by rounding to a node: z = 0.5 goes up to 1, the head, so the
    // usual lying position belongs to the head and not to the foot.
    room.beds().spawn["sam"] = {0.2, 0.07, 0.5};    // rounds to the head
    room.beds().spawn["bob"] = {0.0, 0.3, 0.0};     // rounds to the foot
    room.beds().spawn["eve"] = {0.0, 0.07, 2.5};    // elsewhere
    sam.wield(2);
    // The head is not pointable, so a player cannot dig it directly. It is removed through the map
    // instead, which still runs the removal callbacks but hands no item to a player; hence the
    // inventory check only for the dug foot.
    if (dig_head)
      room.s->map().remove_node({0, 0, 1});
    else
      sam.dig({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, "air") << dig_head;
    EXPECT_EQ(room.s.node({0, 0, 1}).name, "air") << dig_head;
    EXPECT_EQ(room.beds().spawn.size(), 1u) << dig_head;
    EXPECT_EQ(room.beds().spawn.count("eve"), 1u) << dig_head;
    if (!dig_head) {
      EXPECT_TRUE(sam.inv().contains_item("main", ItemStack("beds:bed_bottom")))
          << "the dug item is the foot item";
    }
  }
}

TEST(BedRemoval, ALoneHalfLeavesItsNeighbourAlone) {
  // A head left behind (its foot replaced in bulk, with no callbacks) next to a chest: the
  // head's removal must not take the chest with its contents.
  Bedroom room;
  TestPlayer sam = room.stand("sam", 3, -3);
  room.place(sam, 0, 0);
  // Swapping changes the node without running callbacks, so the head at (0,0,1) stays behind. Its
  // facing 0 still points back to (0,0,0), where the chest now is.
  room.s->map().swap_node({0, 0, 0}, Node("default:chest"));
  room.s->map().get_meta({0, 0, 0}).inventory().set_size("main", 32);
  room.s->map().get_meta({0, 0, 0}).inventory().set_stack("main", 0, ItemStack("default:dirt", 5));
  // The head's removal has to check that the node it points back to really is its foot before
  // removing it. Without that check the chest and its 5 dirt would be gone.
  room.s->map().remove_node({0, 0, 1});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "default:chest");
  EXPECT_EQ(room.s->map().get_meta({0, 0, 0}).inventory().get_stack("main", 0),
            ItemStack("default:dirt", 5));
}

// The dig test is asked for each half directly, and then through a real dig by another player. The
// answer must follow the bed's current use: no while occupied, yes again once the sleeper is up.
TEST(BedRemoval, NotWhileSomebodyLiesInIt) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 0, -2);
  TestPlayer bob = room.stand("bob", 2, 0);
  room.place(sam, 0, 0);
  sam.rightclick({0, 0, 0});
  ASSERT_TRUE(room.in_bed("sam"));
  const engine::NodeDef* foot = room.s->content().find_node("beds:bed_bottom");
  const engine::NodeDef* head = room.s->content().find_node("beds:bed_top");
  EXPECT_FALSE(foot->can_dig({0, 0, 0}, bob.ref()));
  // Occupation is recorded under the foot position, so the head at (0,0,1) has to step back to
  // (0,0,0) before it can answer.
  EXPECT_FALSE(head->can_dig({0, 0, 1}, bob.ref())) << "the head answers for its foot";
  bob.dig({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "beds:bed_bottom");

  sam.rightclick({0, 0, 0});
  ASSERT_FALSE(room.in_bed("sam"));
  EXPECT_TRUE(foot->can_dig({0, 0, 0}, bob.ref()));
}

// Turning a bed means moving its head, so the new head position has to pass the same kind of
// checks as a placement. Values 0 to 3 of param2 turn about the vertical axis; 4 and above tip the
// node onto another axis, and those are refused because the head would not lie on the floor.
TEST(BedRotation, TurnsAboutTheVerticalAxisOnly) {
  struct Case {
    const char* what;
    int new_param2;
    std::function<void(Bedroom&)> before;
    bool turned;
  };
  const Case cases[] = {
      {"to +x", 1, [](Bedroom&) {}, true},
      {"to -z", 2, [](Bedroom&) {}, true},
      {"new head obstructed", 1, [](Bedroom& r) { r.s.set_node({1, 0, 0}, "default:stone"); },
       false},
      {"new head replaceable", 1, [](Bedroom& r) { r.s.set_node({1, 0, 0}, "test:grass"); }, true},
      {"new head protected", 1, [](Bedroom& r) { r.protected_at->insert({1, 0, 0}); }, false},
      {"old head protected", 1, [](Bedroom& r) { r.protected_at->insert({0, 0, 1}); }, false},
      {"tilted", 4, [](Bedroom&) {}, false},
      {"upside down", 20, [](Bedroom&) {}, false},
      {"head of another facing", 1,
       [](Bedroom& r) { r.s->map().swap_node({0, 0, 1}, Node("beds:bed_top", 0, 3)); }, false},
  };
  for (const Case& c : cases) {
    Bedroom room;
    TestPlayer sam = room.stand("sam", -3, -3);
    room.place(sam, 0, 0);
    room.beds().spawn["sam"] = {0, 0.07, 0.5};
    // Applied after the bed is placed, so protection or an obstacle affects only the turn and not
    // the placement.
    c.before(room);
    const Node foot = room.s.node({0, 0, 0});
    // Read after the case's change, so a refused turn is compared with the altered state. In the
    // case with the mismatched head, facing 3 must survive.
    const Node head_before = room.s.node({0, 0, 1});
    const engine::NodeDef* def = room.s->content().find_node("beds:bed_bottom");
    // A fatal check, so the handler is not called when the node has no custom rule.
    ASSERT_EQ(def->on_rotate.kind, engine::RotateRule::Kind::Custom);
    const bool turned = def->on_rotate.fn({0, 0, 0}, foot, sam.ref(), 1, c.new_param2);
    EXPECT_EQ(turned, c.turned) << c.what;
    if (c.turned) {
      // The expected head follows from the new facing: 1 gives (1,0,0) and 2 gives (0,0,-1). The
      // old head position (0,0,1) must then be air, or the bed would have two heads.
      const Pos head = Pos{0, 0, 0} + engine::facedir_to_dir(uint8_t(c.new_param2));
      EXPECT_EQ(shape(room.s.node({0, 0, 0})), shape({"beds:bed_bottom", 0, uint8_t(c.new_param2)}))
          << c.what;
      EXPECT_EQ(shape(room.s.node(head)), shape({"beds:bed_top", 0, uint8_t(c.new_param2)}))
          << c.what;
      EXPECT_EQ(room.s.node({0, 0, 1}).name, "air") << c.what;
    } else {
      EXPECT_EQ(shape(room.s.node({0, 0, 0})), shape(foot)) << c.what;
      EXPECT_EQ(shape(room.s.node({0, 0, 1})), shape(head_before)) << c.what;
    }
  }
}

// Only the beds package is asked for here. Recipes and fuel are matched by item name, so the wool
// and planks need no registration.
TEST(BedItems, OlderNamesFuelAndRecipes) {
  TestServer s({"beds"});
  engine::ContentRegistry& content = s.content();
  EXPECT_EQ(content.resolve_alias("beds:bed"), "beds:bed_bottom");
  EXPECT_EQ(content.resolve_alias("beds:fancy_bed"), "beds:fancy_bed_bottom");
  // The coloured names lead to the one plain bed, foot to foot and head to head, so nodes stored
  // under those names keep their half.
  EXPECT_EQ(content.resolve_alias("beds:bed_bottom_red"), "beds:bed_bottom");
  EXPECT_EQ(content.resolve_alias("beds:bed_top_red"), "beds:bed_top");
  struct Fuel {
    const char* item;
    double seconds;
  };
  for (const Fuel& f : {Fuel{"beds:fancy_bed_bottom", 13}, Fuel{"beds:bed_bottom", 12}}) {
    engine::CraftResult r =
        content.crafts().get_craft_result(engine::CraftMethod::Fuel, 1, {ItemStack(f.item)},
                                          content);
    EXPECT_EQ(r.time, f.seconds) << f.item;
  }
  // The simple bed from white wool over planks (neither needs to be loaded for the recipe).
  engine::CraftResult simple = content.crafts().get_craft_result(
      engine::CraftMethod::Normal, 3,
      {ItemStack("wool:white"), ItemStack("wool:white"), ItemStack("wool:white"),
       ItemStack("default:wood"), ItemStack("default:wood"), ItemStack("default:wood"),
       ItemStack(), ItemStack(), ItemStack()},
      content);
  EXPECT_EQ(simple.item.name(), "beds:bed_bottom");
  const engine::NodeDef* head = content.find_node("beds:bed_top");
  // Clicks pass the head by, so players deal with the foot. The head still drops the foot's item,
  // which is the one that places a whole bed.
  EXPECT_FALSE(head->pointable);
  EXPECT_EQ(head->drop.text, "beds:bed_bottom");
  EXPECT_EQ(content.find_item("beds:bed_bottom")->stack_max, 1);
}

}  // namespace
