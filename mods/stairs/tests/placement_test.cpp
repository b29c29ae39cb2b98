// Placing the shapes: the facing from where the player stands and where the line of sight
// meets the face, slabs against slabs, protection, creative players and right-click
// handlers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/map.h"
#include "mods/stairs/tests/fixture.h"

namespace {

using engine::Face;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::Vec3;
using stairs_test::aim;
using stairs_test::with_stairs;
using engine::testing::TestServer;

// Puts one node at the origin of a small test server, places a held shape against one of its faces
// and compares the new node's name, its `param2` and the stack left over. Where a player does the
// placing, it must be aimed first, because the placement reads its position and line of sight at
// the moment of the click. The cases without a placer, or with nothing pointed at, call the item's
// `on_place` callback directly. Later tests swap in protection rules, creative mode and a
// clickable node to see that the shapes still obey the engine's general placing rules.
const Pos ORIGIN{0, 0, 0};

// The facing comes from the vector between the player's feet and the spot: the larger of its x and
// z parts decides, +z giving 0, +x 1, -z 2 and -x 3. Feet at {-3, 1, 0} and the spot {0, 1, 0}
// give {3, 0, 0}, so 1. An exact diagonal goes to z, hence 0 for {3, 0, 3}, while {3, 0, 2.9} is
// already 1.
TEST(StairPlacement, FacingFromThePlayerAndThePointedFace) {
  struct Case {
    const char* what;
    // Also decides the overhang rule. From {0.6, 0.5, 0} to the spot {1, 0, 0} the difference is
    // {0.4, -0.5, 0}: within half a node sideways and pointing down, so facing 1 is turned round
    // to 3. From x = 1.6 the difference is -0.6, outside that limit, and 3 follows from the
    // direction alone.
    Vec3 feet;
    Face face;     // of the stone at the origin
    Vec3 target;   // where the line of sight meets that face
    // Expected `param2`: 0 to 3 upright, 20 to 23 upside down. Turning over swaps the x
    // directions, so 1 pairs with 23 and 3 with 21.
    int facing;
  };
  // On a side, the fraction of the target's height above the next lower whole number decides.
  // Height 0.25 gives 0.25, inside the open range 0 to 0.5, so the shape turns over; -0.25 gives
  // 0.75 and stays upright; 0 gives 0, which the range leaves out. The top face at 0.5 gives
  // exactly 0.5 and is left out too.
  const Case cases[] = {
      // On top: upright, facing the way from the player to the spot.
      {"+x on top", {-3, 1, 0}, Face::PosY, {0, 0.5, 0}, 1},
      {"-x on top", {3, 1, 0}, Face::PosY, {0, 0.5, 0}, 3},
      {"+z on top", {0, 1, -3}, Face::PosY, {0, 0.5, 0}, 0},
      {"-z on top", {0, 1, 3}, Face::PosY, {0, 0.5, 0}, 2},
      {"diagonal +x+z on top", {-3, 1, -3}, Face::PosY, {0, 0.5, 0}, 0},
      {"diagonal -x-z on top", {3, 1, 3}, Face::PosY, {0, 0.5, 0}, 2},
      {"mostly +x on top", {-3, 1, -2.9}, Face::PosY, {0.3, 0.5, 0.2}, 1},
      // Under a ceiling: upside down wherever the face is pointed at.
      {"+x below", {-3, -3, 0}, Face::NegY, {0.2, -0.5, 0.3}, 23},
      {"-x below", {3, -3, 0}, Face::NegY, {-0.3, -0.5, -0.4}, 21},
      {"+z below", {0, -3, -3}, Face::NegY, {0.45, -0.5, 0.45}, 20},
      {"-z below", {0, -3, 3}, Face::NegY, {-0.45, -0.5, -0.45}, 22},
      {"diagonal below", {-3, -3, -3}, Face::NegY, {0, -0.5, 0}, 20},
      // On a side: the upper half turns it over; the lower half and the exact middle do not.
      // (The eye is at the middle's height, so the middle is met exactly.)
      {"upper half of a side", {-4, -1.625, 0}, Face::NegX, {-0.5, 0.25, 0}, 23},
      {"top edge of a side", {-4, -1.625, 0}, Face::NegX, {-0.5, 0.45, 0.2}, 23},
      {"lower half of a side", {-4, -1.625, 0}, Face::NegX, {-0.5, -0.25, 0}, 1},
      {"bottom edge of a side", {-4, -1.625, 0}, Face::NegX, {-0.5, -0.45, -0.2}, 1},
      {"middle of a side", {-4, -1.625, 0}, Face::NegX, {-0.5, 0, 0.3}, 1},
      {"upper half of a -z side", {0, -1.625, 4}, Face::PosZ, {0.1, 0.3, 0.5}, 22},
      // Overhanging the spot beside the node one stands on reverses the facing.
      {"overhanging", {0.6, 0.5, 0}, Face::PosX, {0.5, -0.25, 0}, 3},
      {"overhanging, upper half", {0.6, 0.5, 0}, Face::PosX, {0.5, 0.25, 0}, 21},
      {"overhanging along z", {0, 0.5, 0.7}, Face::PosZ, {0.1, -0.3, 0.5}, 2},
      {"beside, not overhanging", {1.6, 0.5, 0}, Face::PosX, {0.5, -0.25, 0}, 3},
      {"over the spot but lower", {0.6, -1, 0}, Face::PosX, {0.5, -0.25, 0}, 1},
  };
  for (const Case& c : cases) {
    TestServer s(with_stairs());
    s.set_node(ORIGIN, Node("default:stone"));
    const Pos spot = ORIGIN + engine::face_dir(c.face);
    auto sam = s.join("sam");
    // One of each shape, in different materials. The slab belongs here because the pointed node is
    // stone, so its own callback falls through to the common rule.
    for (const char* item : {"stairs:stair_stone", "stairs:stair_inner_wood",
                             "stairs:stair_outer_cobble", "stairs:slab_stone"}) {
      SCOPED_TRACE(std::string(item) + ": " + c.what);
      s.set_node(spot, Node("air"));  // also loads the spot's block
      aim(sam, c.feet, c.target);
      sam.give(std::string(item) + " 3").place(ORIGIN, c.face);
      const Node placed = s.node(spot);
      EXPECT_EQ(placed.name, item);
      EXPECT_EQ(int(placed.param2), c.facing);
      EXPECT_EQ(sam.wielded().count(), 2);
    }
  }
}

// Calls the callbacks with a default `PointedThing`, which is no node. `slab_on_place` has to
// return before it looks up the pointed position.
TEST(StairPlacement, NothingPointedAtLeavesTheStack) {
  TestServer s(with_stairs());
  auto sam = s.join("sam");
  for (const char* item : {"stairs:stair_wood", "stairs:stair_inner_wood",
                           "stairs:stair_outer_wood", "stairs:slab_wood"}) {
    const engine::ItemDef* def = s.content().find_item(item);
    ASSERT_TRUE(def && def->on_place) << item;
    std::optional<ItemStack> left =
        def->on_place(ItemStack(item, 5), sam.ref(), engine::PointedThing{});
    // The callback returns an optional, so it must hold a stack before the next line may
    // dereference it.
    ASSERT_TRUE(left) << item;
    EXPECT_EQ(left->to_string(), std::string(item) + " 5");
  }
}

// Placed by machinery, with nobody behind it: no facing from a position and no turning over,
// even under a ceiling; against a slab the pointed slab still decides.
TEST(StairPlacement, WithoutAPlacer) {
  struct Case {
    const char* pointed;
    uint8_t pointed_facing;
    Face face;
    const char* held;
    int facing;
  };
  // Without a valid placer the whole facing calculation is skipped and 0 is passed on, even for a
  // bottom face. The last row takes the slab path, which reads the pointed slab instead: 2 under
  // an upright slab becomes 2 + 20 = 22.
  const Case cases[] = {
      {"default:stone", 0, Face::NegY, "stairs:stair_wood", 0},
      {"default:stone", 0, Face::NegX, "stairs:stair_inner_stone", 0},
      {"default:stone", 0, Face::NegY, "stairs:slab_wood", 0},
      {"stairs:slab_wood", 2, Face::NegY, "stairs:slab_wood", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " against " + c.pointed);
    TestServer s(with_stairs());
    s.set_node(ORIGIN, Node(c.pointed, 0, c.pointed_facing));
    const Pos spot = ORIGIN + engine::face_dir(c.face);
    s.set_node(spot, Node("air"));
    const engine::ItemDef* def = s.content().find_item(c.held);
    ASSERT_TRUE(def && def->on_place);
    std::optional<ItemStack> left =
        def->on_place(ItemStack(c.held, 3), engine::ObjectRef(),
                      engine::PointedThing::node(ORIGIN, spot));
    EXPECT_EQ(s.node(spot).name, c.held);
    EXPECT_EQ(int(s.node(spot).param2), c.facing);
    ASSERT_TRUE(left);
    // An item is used up even though there is no player to take it from: 3 become 2.
    EXPECT_EQ(left->count(), 2);
  }
}

// The new slab's `param2` is computed from the pointed slab's alone, so the player's position has
// no part in the expected values.
TEST(SlabPlacement, AgainstASlabTakesItsOrientation) {
  struct Case {
    const char* what;
    uint8_t pointed_facing;  // of the wooden slab at the origin
    Face face;
    const char* held;
    int facing;              // of the new slab in front of the face
  };
  // Above a slab of 20 or more, 20 is taken off: 22 becomes 2. Below a slab of 0 to 3, 20 is
  // added: 1 becomes 21, a plain sum, unlike the stair rule's 23. Other combinations copy the
  // value. The last row holds a stone slab against a wooden one, since the name prefix is compared
  // and not the material.
  const Case cases[] = {
      {"on top of an upside-down slab", 20, Face::PosY, "stairs:slab_wood", 0},
      {"on top of a turned upside-down slab", 22, Face::PosY, "stairs:slab_wood", 2},
      {"under an upright slab", 0, Face::NegY, "stairs:slab_wood", 20},
      {"under a turned upright slab", 1, Face::NegY, "stairs:slab_wood", 21},
      {"under an upright slab facing -x", 3, Face::NegY, "stairs:slab_wood", 23},
      {"beside an upside-down slab", 21, Face::PosX, "stairs:slab_wood", 21},
      {"beside an upright slab", 2, Face::PosZ, "stairs:slab_wood", 2},
      {"on top of an upright slab", 1, Face::PosY, "stairs:slab_wood", 1},
      {"under an upside-down slab", 20, Face::NegY, "stairs:slab_wood", 20},
      {"another kind on an upside-down slab", 23, Face::PosY, "stairs:slab_stone", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer s(with_stairs());
    s.set_node(ORIGIN, Node("stairs:slab_wood", 0, c.pointed_facing));
    s.node(ORIGIN + engine::face_dir(c.face));  // loads the spot's block
    auto sam = s.join("sam");
    // Where the player stands (within reach) does not matter against a slab.
    aim(sam, {-2, 2, 2}, Vec3(ORIGIN) + Vec3(engine::face_dir(c.face)) * 0.5);
    sam.give(std::string(c.held) + " 5").place(ORIGIN, c.face);
    const Node placed = s.node(ORIGIN + engine::face_dir(c.face));
    EXPECT_EQ(placed.name, c.held);
    EXPECT_EQ(int(placed.param2), c.facing);
    // The pointed slab stays as it was: two slabs never merge.
    EXPECT_EQ(s.node(ORIGIN), Node("stairs:slab_wood", s.node(ORIGIN).param1, c.pointed_facing));
    EXPECT_EQ(sam.wielded().count(), 4);
  }
}

// A node whose name does not start with "stairs:slab_" sends the slab through `rotate_and_place`,
// and a stair counts as such a node.
TEST(SlabPlacement, AgainstOtherNodesFollowsTheStairRule) {
  struct Case {
    const char* pointed;
    Vec3 feet;
    Face face;
    Vec3 target;
    int facing;
  };
  // Second row: from {0, -3, 3} to the spot {0, -1, 0} the difference is {0, 2, -3}, so facing 2,
  // and the ceiling turns it to 22.
  const Case cases[] = {
      {"stairs:stair_wood", {-3, 1, 0}, Face::PosY, {0, 0.5, 0}, 1},
      {"default:stone", {0, -3, 3}, Face::NegY, {0, -0.5, 0}, 22},
      {"default:wood", {-4, -1.625, 0}, Face::NegX, {-0.5, 0.25, 0}, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointed);
    TestServer s(with_stairs());
    s.set_node(ORIGIN, Node(c.pointed));
    s.node(ORIGIN + engine::face_dir(c.face));  // loads the spot's block
    auto sam = s.join("sam");
    aim(sam, c.feet, c.target);
    sam.give("stairs:slab_wood 5").place(ORIGIN, c.face);
    const Node placed = s.node(ORIGIN + engine::face_dir(c.face));
    EXPECT_EQ(placed.name, "stairs:slab_wood");
    EXPECT_EQ(int(placed.param2), c.facing);
  }
}

// Slabs against slabs call `item_place_node` themselves while the other rows go through
// `item_place`, so both routes are tried against the same protected spot.
TEST(ShapePlacement, RefusedInAProtectedSpot) {
  struct Case {
    const char* pointed;  // at the origin; the spot above it is protected
    uint8_t facing;
    const char* held;
  };
  const Case cases[] = {
      {"stairs:slab_wood", 20, "stairs:slab_wood"},  // slab stacking
      {"stairs:slab_wood", 0, "stairs:slab_wood"},
      {"default:stone", 0, "stairs:slab_wood"},
      {"default:stone", 0, "stairs:stair_wood"},
      {"default:stone", 0, "stairs:stair_outer_stone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " on " + c.pointed);
    // Declared before the server because the callbacks installed below hold a reference to it.
    std::vector<std::pair<Pos, std::string>> violations;
    TestServer s(with_stairs({}, [&violations](engine::Server& srv) {
      auto previous = srv.core().is_protected;
      // Wraps the earlier rule instead of dropping it, so positions other than the protected one
      // are still judged as before.
      srv.core().is_protected = [previous](Pos p, const std::string& name) {
        return p == Pos{0, 1, 0} || previous(p, name);
      };
      srv.core().record_protection_violation = [&violations](Pos p, const std::string& name) {
        violations.push_back({p, name});
      };
    }));
    s.set_node(ORIGIN, Node(c.pointed, 0, c.facing));
    auto sam = s.join("sam");
    aim(sam, {-3, 1, 0}, {0, 0.5, 0});
    sam.give(std::string(c.held) + " 5").place(ORIGIN, Face::PosY);
    EXPECT_EQ(s.node({0, 1, 0}).name, "air");
    EXPECT_EQ(sam.wielded().to_string(), std::string(c.held) + " 5");
    // Exactly one report: a placement that checked twice would record two. The assertion also
    // guards the index on the next line.
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0], std::make_pair(Pos{0, 1, 0}, std::string("sam")));
  }
}

// Against a slab, `slab_on_place` hands the engine a copy of one item and takes the item from the
// real stack itself, so it must ask about creative mode on its own. The other rows leave that to
// `item_place`.
TEST(ShapePlacement, CreativePlayersKeepTheItem) {
  struct Case {
    const char* pointed;
    uint8_t facing;
    const char* held;
  };
  const Case cases[] = {
      {"stairs:slab_wood", 20, "stairs:slab_wood"},  // slab stacking
      {"default:stone", 0, "stairs:slab_wood"},
      {"default:stone", 0, "stairs:stair_wood"},
      {"default:stone", 0, "stairs:stair_inner_stone"},
  };
  for (bool creative : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.held) + " on " + c.pointed + (creative ? ", creative" : ""));
      engine::testing::TestOptions o =
          with_stairs({{"creative_mode", creative ? "true" : "false"}});
      o.packages.push_back("creative");
      TestServer s(o);
      s.set_node(ORIGIN, Node(c.pointed, 0, c.facing));
      auto sam = s.join("sam");
      aim(sam, {-3, 1, 0}, {0, 0.5, 0});
      sam.give(std::string(c.held) + " 5").place(ORIGIN, Face::PosY);
      EXPECT_EQ(s.node({0, 1, 0}).name, c.held);
      EXPECT_EQ(sam.wielded().count(), creative ? 5 : 4);
    }
  }
}

// The clicked box is no slab, so both held shapes reach `item_place`, which runs the node's
// handler first unless the player sneaks.
TEST(ShapePlacement, ARightClickHandlerActsUnlessSneaking) {
  for (bool sneaking : {false, true}) {
    for (const char* held : {"stairs:stair_wood", "stairs:slab_wood"}) {
      SCOPED_TRACE(std::string(held) + (sneaking ? ", sneaking" : ""));
      std::vector<Pos> clicked;
      TestServer s(with_stairs({}, [&clicked](engine::Server& srv) {
        engine::NodeDef box;
        box.on_rightclick = [&clicked](Pos pos, const Node&, engine::ObjectRef, ItemStack stack,
                                       const engine::PointedThing&) {
          // Records the click and gives the stack back untouched, which is why 5 items remain when
          // the handler acts.
          clicked.push_back(pos);
          return stack;
        };
        srv.content().register_node("test:box", box);
      }));
      s.set_node(ORIGIN, Node("test:box"));
      auto sam = s.join("sam");
      aim(sam, {-3, 1, 0}, {0, 0.5, 0});
      sam.sneak(sneaking).give(std::string(held) + " 5").place(ORIGIN, Face::PosY);
      EXPECT_EQ(clicked, sneaking ? std::vector<Pos>{} : std::vector<Pos>{ORIGIN});
      EXPECT_EQ(s.node({0, 1, 0}).name, sneaking ? held : "air");
      EXPECT_EQ(sam.wielded().count(), sneaking ? 4 : 5);
    }
  }
}

}  // namespace
