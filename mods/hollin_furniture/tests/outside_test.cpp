// The garden: hedges that stack into full-height walls and reach out to their neighbours, the
// doorbell, the stone paths, the outdoor lamp, and the hedge recipes.

#include <gtest/gtest.h>

#include <set>

#include "engine/world/map.h"
#include "engine/world/node_boxes.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;
using engine::ItemStack;

struct Garden : Room {
  TestPlayer sam;
  Garden(TestOptions o = room_options()) : Room(std::move(o)), sam(stand("sam", {3, -0.5, 0})) {}
  std::string at(Pos p) { return s.node(p).name; }
};

TEST(Hedges, StackingRaisesTheLowerHedgeAndDiggingLowersIt) {
  Garden g;
  g.sam.give(hf("apple_hedge 2"));
  g.sam.place({0, -1, 0}, Face::PosY);
  EXPECT_EQ(g.at({0, 0, 0}), hf("apple_hedge"));
  // Pointing at the top of the first hedge puts the second at y 1. That placing is what turns the
  // hedge below into its full-height twin.
  g.sam.place({0, 0, 0}, Face::PosY);
  EXPECT_EQ(g.at({0, 0, 0}), hf("apple_hedge_full"));
  EXPECT_EQ(g.at({0, 1, 0}), hf("apple_hedge")) << "the top of a column stays low";

  // Digging the top hedge reverts the one below to its low form and returns one item. Both hedges
  // were used up in placing, so a count of 1 is exactly the one dug.
  g.sam.wield(9).dig({0, 1, 0});
  EXPECT_EQ(g.at({0, 0, 0}), hf("apple_hedge"));
  EXPECT_EQ(g.count_of(g.sam, hf("apple_hedge")), 1);
}

TEST(Hedges, HedgePlacedUnderAHedgeIsFullHeightAtOnce) {
  Garden g;
  // Here the upper hedge comes first, so the new one has to look above itself when placed. The
  // test above covers the other direction, where the new hedge changes the one below it.
  g.s.set_node({0, 1, 0}, hf("jungle_hedge"));
  g.sam.give(hf("aspen_hedge")).place({0, -1, 0}, Face::PosY);
  EXPECT_EQ(g.at({0, 0, 0}), hf("aspen_hedge_full"));
  EXPECT_EQ(g.at({0, 1, 0}), hf("jungle_hedge"));
}

TEST(Hedges, KindsMixAndTheFullTwinDropsTheLowHedge) {
  Garden g;
  g.s.set_node({0, 0, 0}, hf("apple_hedge"));
  g.sam.give(hf("pine_hedge")).place({0, 0, 0}, Face::PosY);
  // The lower hedge becomes the full twin of its own kind, apple, whatever kind is placed on it.
  EXPECT_EQ(g.at({0, 0, 0}), hf("apple_hedge_full"));
  EXPECT_EQ(g.at({0, 1, 0}), hf("pine_hedge"));

  g.sam.wield(9).dig({0, 0, 0});
  // The full twin gives the plain apple hedge, not itself. Comparing the whole main list also
  // shows that the pine hedge was used up and nothing else was gained.
  EXPECT_EQ(g.main_items(g.sam), (std::vector<std::string>{hf("apple_hedge")}));
  EXPECT_EQ(g.at({0, 1, 0}), hf("pine_hedge"));
}

TEST(Hedges, OnlyAPlayersDiggingLowersTheHedgeBelow) {
  Garden g;
  g.s.set_node({0, 0, 0}, hf("acacia_hedge_full"));
  g.s.set_node({0, 1, 0}, hf("acacia_hedge"));
  // Removing the node through the map involves no player, so the full hedge below keeps its height
  // even with air above it.
  g.s->map().remove_node({0, 1, 0});
  EXPECT_EQ(g.at({0, 0, 0}), hf("acacia_hedge_full"));
}

// Each neighbour stands on the +x side. The hedge sits at the origin, so its node spans -0.5 to
// 0.5, and a box ending at x 0.5 is an arm that reaches the shared face.
TEST(Hedges, ArmsReachNeighboursOfTheirKinds) {
  struct Case {
    std::string neighbour;
    bool arm;
  };
  const Case cases[] = {
      {"default:wood", true},    {"default:tree", true},   {hf("pine_hedge_full"), true},
      {hf("apple_hedge"), true}, {"default:stone", false}, {"air", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.neighbour);
    Garden g;
    g.s.set_node({0, 0, 0}, hf("apple_hedge"));
    g.s.set_node({1, 0, 0}, c.neighbour);
    std::vector<engine::Aabb> boxes;
    engine::selection_boxes(g.s->map(), {0, 0, 0}, boxes);
    // The start values lie below the node, so an empty box list fails the height check instead of
    // passing as a hedge without arms.
    double east = -1, top = -1;
    for (const engine::Aabb& b : boxes) {
      east = std::max(east, b.max.x);
      top = std::max(top, b.max.y);
    }
    EXPECT_EQ(east == 0.5, c.arm);
    // The height is measured from the node's centre. A low hedge tops out at 5/16, or 0.3125,
    // short of the 0.5 at the top of the node.
    EXPECT_DOUBLE_EQ(top, 5.0 / 16) << "a low hedge";
  }
}

TEST(Hedges, Recipes) {
  struct Case {
    std::string material, output;
  };
  const Case cases[] = {
      {"default:leaves", hf("apple_hedge 4")},
      {"default:jungleleaves", hf("jungle_hedge 4")},
      {"default:pine_needles", hf("pine_hedge 4")},
      {"default:acacia_leaves", hf("acacia_hedge 4")},
      {"default:aspen_leaves", hf("aspen_hedge 4")},
      {"default:bush_leaves", hf("apple_hedge 4")},
      {"default:acacia_bush_leaves", hf("acacia_hedge 4")},
  };
  Room room;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.material);
    const ItemStack m(c.material);
    // With a width of 3, the nine entries read row by row: two full rows of the material over an
    // empty one. The bush leaves give the same hedges as the matching tree leaves.
    const std::vector<ItemStack> grid{m, m, m, m, m, m, {}, {}, {}};
    EXPECT_EQ(room.s.content()
                  .crafts()
                  .get_craft_result(engine::CraftMethod::Normal, 3, grid, room.s.content())
                  .item.to_string(),
              c.output);
  }
}

TEST(Hedges, AnotherPackagesHedge) {
  TestOptions o = room_options();
  o.load = [](engine::Server& s) {
    // No description is set, so the name "Hedge" checked below is the default. One registration
    // produces the low hedge, the full twin with "_full" added to its name, and the recipe.
    hollin_furniture::HedgeDef def;
    def.texture = "test_leaves.png";
    def.material = "default:dirt";
    def.groups = engine::Groups{{"hedge", 1}, {"snappy", 1}};
    def.light_source = 3;
    s.package<hollin_furniture::HollinFurniture>().register_hedge("test:hedge", def);
  };
  Garden g(o);
  EXPECT_EQ(g.def("test:hedge").description, "Hedge");
  EXPECT_EQ(g.def("test:hedge").light_source, 3);
  // The twin keeps the groups given and gains one that hides it from the creative inventory, since
  // players are meant to handle only the low form.
  EXPECT_EQ(g.def("test:hedge_full").groups,
            (engine::Groups{{"hedge", 1}, {"snappy", 1}, {"not_in_creative_inventory", 1}}));
  const ItemStack d("default:dirt");
  EXPECT_EQ(g.s.content()
                .crafts()
                .get_craft_result(engine::CraftMethod::Normal, 3, {d, d, d, d, d, d}, g.s.content())
                .item.to_string(),
            "test:hedge 4");
  // It stacks with the package's own hedges.
  g.s.set_node({0, 0, 0}, hf("apple_hedge"));
  g.sam.give("test:hedge").place({0, 0, 0}, Face::PosY);
  EXPECT_EQ(g.at({0, 0, 0}), hf("apple_hedge_full"));
}

TEST(Hedges, AHedgeWithoutMaterialStopsStartUp) {
  TestOptions o = room_options();
  o.load = [](engine::Server& s) {
    // The texture is set and the material left out, so the missing material is what stops the
    // load. The error surfaces from building the server.
    hollin_furniture::HedgeDef def;
    def.texture = "test_leaves.png";
    s.package<hollin_furniture::HollinFurniture>().register_hedge("test:hedge", def);
  };
  EXPECT_THROW(TestServer{o}, engine::LoadError);
}

TEST(Doorbell, RingsForOneSecond) {
  Garden g;
  g.s.set_node({0, 0, 0}, Node(hf("doorbell"), 0, 2));
  // Pointing at the doorbell with sticks in hand rings it and uses none of them.
  g.sam.give("default:stick 4").place({0, 0, 0}, Face::PosX);
  // param1 is read back from the node, so the comparison really covers the name and param2. The 2
  // has to survive both the change to the ringing node and the change back.
  EXPECT_EQ(g.s.node({0, 0, 0}), Node(hf("doorbell_ring"), g.s.node({0, 0, 0}).param1, 2));
  EXPECT_EQ(g.sam.wielded().to_string(), "default:stick 4");
  g.s.step(0.5);
  EXPECT_EQ(g.at({0, 0, 0}), hf("doorbell_ring"));
  // Together with the first half second this makes 1.1 s, just past the end of the ring.
  g.s.step(0.6);
  EXPECT_EQ(g.s.node({0, 0, 0}), Node(hf("doorbell"), g.s.node({0, 0, 0}).param1, 2));
  EXPECT_FALSE(g.s->map().get_node_timer({0, 0, 0}).is_started()) << "it does not ring again";
}

TEST(Doorbell, DiggingWhileRingingGivesTheDoorbell) {
  Garden g;
  g.s.set_node({0, 0, 0}, hf("doorbell"));
  g.sam.wield(9).place({0, 0, 0}, Face::PosX);
  ASSERT_EQ(g.at({0, 0, 0}), hf("doorbell_ring"));
  g.sam.give("default:pick_steel").dig({0, 0, 0});
  EXPECT_EQ(g.at({0, 0, 0}), "air");
  EXPECT_EQ(g.count_of(g.sam, hf("doorbell")), 1);
  // The ringing node is only a passing state and must not turn up as an item.
  EXPECT_EQ(g.count_of(g.sam, hf("doorbell_ring")), 0);
}

TEST(StonePath, PlacingLaysRandomVariantsOneItemEach) {
  Garden g;
  g.sam.give(hf("stone_path_1 40"));
  std::set<std::string> laid;
  int left = 40;
  // Nine columns by four rows make 36 placings, so the stack of 40 does not run out. The player
  // stands at z 2.5, clear of the positions being filled.
  for (int x = -4; x <= 4; ++x)
    for (int z = -2; z <= 1; ++z) {
      const Pos floor{x, -1, z};
      g.sam.set_pos({x + 0.5, -0.5, 2.5});  // within reach of the row
      g.sam.place(floor, Face::PosY);
      const std::string n = g.at(floor + Pos{0, 1, 0});
      ASSERT_TRUE(n == hf("stone_path_1") || n == hf("stone_path_2") || n == hf("stone_path_3") ||
                  n == hf("stone_path_4"))
          << n;
      laid.insert(n);
      // The count drops by one whichever variant was laid, and the stack stays stone_path_1. The
      // first placing leaves 39.
      ASSERT_EQ(g.sam.wielded().to_string(), hf("stone_path_1 " + std::to_string(--left)));
    }
  EXPECT_EQ(laid.size(), 4u) << "every variant comes up";
}

TEST(StonePath, RefusedOrRedirectedPlacingKeepsTheStack) {
  Garden g;
  // The protected position is the one the path would fill, not the floor node pointed at.
  g.protected_at->insert({0, 0, 0});
  g.sam.give(hf("stone_path_1 10"));
  g.sam.place({0, -1, 0}, Face::PosY);
  EXPECT_EQ(g.at({0, 0, 0}), "air");
  EXPECT_EQ(g.sam.wielded().to_string(), hf("stone_path_1 10")) << "protected";

  // Pointing at a node with a right-click handler runs that handler instead.
  g.s.set_node({1, 0, 0}, hf("doorbell"));
  g.sam.place({1, 0, 0}, Face::PosY);
  EXPECT_EQ(g.at({1, 0, 0}), hf("doorbell_ring"));
  // An ordinary placing would have filled this position above the doorbell.
  EXPECT_EQ(g.at({1, 1, 0}), "air");
  EXPECT_EQ(g.sam.wielded().to_string(), hf("stone_path_1 10"));
}

TEST(StonePath, EveryVariantDigsAsTheFirst) {
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    Garden g;
    g.s.set_node({0, 0, 0}, hf("stone_path_" + std::to_string(n)));
    g.sam.give("default:pick_steel").dig({0, 0, 0});
    // Variants 2 to 4 exist only as laid nodes. Dug up, they give the first, which is the one a
    // player places, so they all stack together again.
    EXPECT_EQ(g.count_of(g.sam, hf("stone_path_1")), 1);
  }
}

TEST(OutdoorLamp, SwitchesOnAndOff) {
  Garden g;
  g.s.set_node({0, 1, 0}, Node(hf("outdoor_lamp"), 0, 1));
  g.sam.wield(9).place({0, 1, 0}, Face::PosX);
  // As with the doorbell, param1 is taken from the node itself, and the check is that param2 stays
  // 1 when the lamp changes to its lit node.
  EXPECT_EQ(g.s.node({0, 1, 0}), Node(hf("outdoor_lamp_on"), g.s.node({0, 1, 0}).param1, 1));
  // If the map has no light value to give, -1 stands in and the check fails. The lamp is lit when
  // it is dug next, and it still gives the unlit item.
  EXPECT_EQ(g.s->map().get_artificial_light({0, 1, 0}).value_or(-1), 14);
  g.sam.dig({0, 1, 0});
  EXPECT_EQ(g.main_items(g.sam), (std::vector<std::string>{hf("outdoor_lamp")}));
}

}  // namespace
