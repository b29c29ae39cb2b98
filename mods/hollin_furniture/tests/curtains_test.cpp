// Curtains and blinds: opening and closing, drops, dyes, the tall form's reach into the node
// below, and the looks generated for the fifteen colours.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;

// Keeps the order of the tiles, so comparing the result also checks which face gets which image.
std::vector<std::string> tile_names(const engine::NodeDef& d) {
  std::vector<std::string> out;
  for (const auto& t : d.tiles) out.push_back(t.name);
  return out;
}

// Starts at 1, above the top of a node's own cell at 0.5, so the first box normally replaces it. A
// definition with no fixed boxes would return 1.
double lowest(const engine::NodeDef& d) {
  double y = 1;
  for (const engine::Aabb& b : d.node_box.fixed) y = std::min(y, b.min.y);
  return y;
}

TEST(Curtains, RightClickOpensAndClosesKeepingColourAndFacing) {
  struct Case {
    std::string open, closed;
    uint8_t facing;
  };
  // The dark_grey row has an underscore inside the colour key, so the swap has to carry over the
  // whole key and not just its last word. The facings differ and none is 0, so a reset facing
  // would be noticed.
  const Case cases[] = {
      {hf("curtains_red"), hf("curtains_closed_red"), 2},
      {hf("curtains_dark_grey"), hf("curtains_closed_dark_grey"), 1},
      {hf("curtains_2_tall_white"), hf("curtains_2_tall_closed_white"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    // Two sticks are held so that the count at the end can show that neither click used up or
    // changed the wielded stack.
    sam.give("default:stick 2");
    room.s.set_node({0, 1, 0}, Node(c.open, 0, c.facing));
    sam.rightclick({0, 1, 0});
    EXPECT_EQ(room.s.node({0, 1, 0}).name, c.closed);
    EXPECT_EQ(room.s.node({0, 1, 0}).param2, c.facing);
    sam.rightclick({0, 1, 0});
    EXPECT_EQ(room.s.node({0, 1, 0}).name, c.open);
    EXPECT_EQ(room.s.node({0, 1, 0}).param2, c.facing);
    EXPECT_EQ(sam.wielded().to_string(), "default:stick 2");
  }
}

// A cell reaches from -0.5 to 0.5 around its centre, so a lowest point of -1.2 hangs 0.7 into the
// node below. Each measurement looks up the definition by the name now in the world, so it follows
// the clicks.
TEST(Curtains, TallCurtainsHangIntoTheNodeBelowOnlyWhileOpen) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  room.s.set_node({0, 2, 0}, hf("curtains_2_tall_blue"));
  EXPECT_DOUBLE_EQ(lowest(room.def(room.s.node({0, 2, 0}).name)), -1.2);
  sam.wield(9).rightclick({0, 2, 0});
  EXPECT_DOUBLE_EQ(lowest(room.def(room.s.node({0, 2, 0}).name)), -0.5);
  sam.rightclick({0, 2, 0});
  EXPECT_DOUBLE_EQ(lowest(room.def(room.s.node({0, 2, 0}).name)), -1.2);
  // The one-node curtains stay inside their node in both states.
  EXPECT_DOUBLE_EQ(lowest(room.def(hf("curtains_blue"))), -0.5);
  EXPECT_DOUBLE_EQ(lowest(room.def(hf("curtains_closed_blue"))), -0.5);
}

TEST(Curtains, DiggingGivesTheOpenForm) {
  struct Case {
    std::string node, gives;
  };
  // Both closed forms turn back into their open form and keep their height and colour; the open
  // curtains and the blinds drop themselves.
  const Case cases[] = {
      {hf("curtains_closed_pink"), hf("curtains_pink")},
      {hf("curtains_2_tall_closed_cyan"), hf("curtains_2_tall_cyan")},
      {hf("curtains_pink"), hf("curtains_pink")},
      {hf("curtains_2_tall_cyan"), hf("curtains_2_tall_cyan")},
      {hf("blinds"), hf("blinds")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 1, 0}, c.node);
    sam.wield(9).dig({0, 1, 0});
    EXPECT_EQ(room.s.node({0, 1, 0}).name, "air");
    // The whole main list is compared, so a second, closed item beside the expected one would
    // fail.
    EXPECT_EQ(room.main_items(sam), (std::vector<std::string>{c.gives}));
  }
}

TEST(Curtains, DyesKeepTheFormAndTheState) {
  struct Case {
    std::string node, dye, becomes;
  };
  // A dye may change only the colour: a closed tall blue curtain becomes a closed tall yellow one.
  // The blinds have no colour variants and must stay as they are.
  const Case cases[] = {
      {hf("curtains_2_tall_closed_blue"), "dye:yellow", hf("curtains_2_tall_closed_yellow")},
      {hf("curtains_2_tall_green"), "dye:white", hf("curtains_2_tall_white")},
      {hf("curtains_red"), "dye:grey", hf("curtains_grey")},
      {hf("curtains_closed_red"), "dye:dark_grey", hf("curtains_closed_dark_grey")},
      {hf("blinds"), "dye:red", hf("blinds")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + " with " + c.dye);
    Room room;
    TestPlayer sam = room.stand("sam", {2, -0.5, 0});
    room.s.set_node({0, 1, 0}, Node(c.node, 0, 1));
    sam.give(c.dye).punch({0, 1, 0});
    // The param1 is taken from the node itself, so the comparison really covers the name and the
    // facing, which must still be 1.
    EXPECT_EQ(room.s.node({0, 1, 0}), Node(c.becomes, room.s.node({0, 1, 0}).param1, 1));
  }
}

TEST(Curtains, GeneratedLooksAndGroups) {
  struct Case {
    std::string node, description;
    std::vector<std::string> tiles;
    engine::Groups groups;
  };
  const engine::Groups curtain{
      {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"furniture", 1}};
  // Closed one-node curtains have the same groups as the open ones plus the mark that hides them.
  engine::Groups hidden = curtain;
  hidden["not_in_creative_inventory"] = 1;
  const std::string w = "wool_dark_green.png";
  // The first tile is plain wood without wool, the second has an overlay of its own, and the other
  // four share one.
  const std::vector<std::string> one_node{"default_acacia_tree.png", w + "^hf_curtainb.png",
                                          w + "^hf_curtains.png", w + "^hf_curtains.png",
                                          w + "^hf_curtains.png", w + "^hf_curtains.png"};
  // The closed tall form spells out its groups because it has no furniture group and so matches
  // neither set above.
  const Case cases[] = {
      {hf("curtains_dark_green"), "Dark Green Curtains", one_node, curtain},
      {hf("curtains_closed_dark_green"), "Dark Green Closed Curtains", one_node, hidden},
      {hf("curtains_2_tall_dark_green"), "Dark Green Tall Curtains", {w}, curtain},
      {hf("curtains_2_tall_closed_dark_green"), "Dark Green Closed Tall Curtains", {w},
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2},
        {"not_in_creative_inventory", 1}}},
      {hf("blinds"), "Blinds", {"hf_blinds.png"}, curtain},
  };
  Room room;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const engine::NodeDef& d = room.def(c.node);
    EXPECT_EQ(d.description, c.description);
    EXPECT_EQ(tile_names(d), c.tiles);
    EXPECT_EQ(d.groups, c.groups);
    EXPECT_EQ(d.paramtype2, "facedir");
    EXPECT_EQ(d.paramtype, "light");
  }
  EXPECT_TRUE(room.def(hf("blinds")).sunlight_propagates);
  // Every colour has all four, so every dye recolours curtains.
  for (const auto& row : room.pkg().colours)
    for (const char* prefix :
         {"curtains_", "curtains_closed_", "curtains_2_tall_", "curtains_2_tall_closed_"})
      EXPECT_TRUE(room.s.content().is_known_node(hf(prefix + row.key))) << prefix << row.key;
}

// Dirt that ends up on top at y 1 proves that the right-click fell through to normal placing. The
// bare punch afterwards must leave both name and facing alone.
TEST(Blinds, DoNothingOnRightClickOrPunch) {
  Room room;
  TestPlayer sam = room.stand("sam", {2, -0.5, 0});
  room.s.set_node({0, 0, 0}, Node(hf("blinds"), 0, 2));
  sam.give("default:dirt 2").place({0, 0, 0}, Face::PosY);
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("blinds"));
  EXPECT_EQ(room.s.node({0, 1, 0}).name, "default:dirt") << "no handler: the item is placed";
  sam.wield(9).punch({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}), Node(hf("blinds"), room.s.node({0, 0, 0}).param1, 2));
}

}  // namespace
