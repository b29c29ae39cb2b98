// The model choice, the control test and the node tests around a player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "mods/veskel_flyswim/tests/fixture.h"
#include "mods/veskel_flyswim/veskel_flyswim.h"

namespace {

using engine::Pos;
using engine::Vec3;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using veskel_flyswim::ArmorFlySwim;
using veskel_flyswim::PlayerModel;
using namespace veskel_flyswim_test;

// A bare ArmorFlySwim is enough here, with no server. The flags are set by hand because load
// clears all three in this game, which would leave every row but the first out of reach.
TEST(FlyswimModel, ChosenByThePackagesPresent) {
  // The first texture is armor_default_skin with ".png" added, so it must match the "myskin" set
  // in the loop.
  const std::vector<std::string> armor{"myskin.png", "veskel_trans.png", "veskel_trans.png"};
  const std::vector<std::string> blank(4, "blank.png");
  struct Case {
    bool armour, capes, skins;
    PlayerModel expected;
  };
  // The skins flag wins over the other two, whatever they are in these rows. Capes matter only
  // together with armour: the second row, with capes alone, gives the same model as the first.
  const Case cases[] = {
      {false, false, false, {"character_sf.b3d", {"character.png", "veskel_trans.png"}}},
      {false, true, false, {"character_sf.b3d", {"character.png", "veskel_trans.png"}}},
      {true, false, false, {"veskel_character_sf.b3d", armor}},
      {true, true, false, {"veskel_character_sfc.b3d", armor}},
      {false, false, true, {"skins_model.b3d", blank}},
      {true, false, true, {"skins_model.b3d", blank}},
      {true, true, true, {"skins_model.b3d", blank}},
  };
  for (const Case& c : cases) {
    ArmorFlySwim t;
    t.is_veskel = c.armour;
    t.add_capes = c.capes;
    t.is_skin_library = c.skins;
    t.armor_default_skin = "myskin";
    t.skin_library_model = "skins_model.b3d";
    const PlayerModel got = t.get_player_model();
    EXPECT_EQ(got.model, c.expected.model) << c.armour << c.capes << c.skins;
    EXPECT_EQ(got.textures, c.expected.textures) << c.armour << c.capes << c.skins;
  }
}

// Reads the flags after load has run, unlike the table above. The cape stays unknown as an item
// because load registers it only when is_veskel is true and register_armor is filled.
TEST(FlyswimModel, NoOutsidePackagesInThisGame) {
  TestServer s(options());
  auto& pkg = s->package<veskel_flyswim::VeskelFlyswim>();
  EXPECT_FALSE(pkg.armor_fly_swim.is_veskel);
  EXPECT_FALSE(pkg.armor_fly_swim.add_capes);
  EXPECT_FALSE(pkg.armor_fly_swim.is_skin_library);
  EXPECT_FALSE(s.content().is_known_item("veskel_flyswim:demo_cape"));
}

TEST(FlyswimControls, OnlyTheFourDirectionsCount) {
  struct Case {
    const char* what;
    engine::PlayerControls controls;
    bool expected;
  };
  // The last row matters as much as the single keys: holding sneak must not cancel a direction, or
  // sneaking forward would show "crouch" instead of "crouch_walk".
  const Case cases[] = {
      {"nothing", {}, false},
      {"forward", {.up = true}, true},
      {"backward", {.down = true}, true},
      {"left", {.left = true}, true},
      {"right", {.right = true}, true},
      {"jump", {.jump = true}, false},
      {"sneak", {.sneak = true}, false},
      {"jump and sneak", {.jump = true, .sneak = true}, false},
      {"dig and place", {.dig = true, .place = true}, false},
      {"aux and zoom", {.aux1 = true, .zoom = true}, false},
      {"sneaking forward", {.up = true, .sneak = true}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArmorFlySwim::get_wasd_state(c.controls), c.expected) << c.what;
}

TEST(FlyswimNodes, OneNodeByDrawtype) {
  TestServer s(options());
  s.set_node({0, 0, 0}, "test:water");
  s.set_node({1, 0, 0}, "test:flowing");
  s.set_node({2, 0, 0}, "test:stone");
  // Written by content id through the map, since an unregistered node has no name to give the
  // helper. It must fall in neither set, not even the flyable one.
  s.map().set_node(Pos{3, 0, 0}, engine::MapNode{engine::CONTENT_UNKNOWN, 0, 0});
  s.set_node({4, 0, 0}, "air");
  s.set_node({0, -1, 0}, "test:stone");
  struct Case {
    const char* what;
    Vec3 pos;
    // The height read is y - (num - 1). From y 1 with num 2 that is 0, the water; from y -1 with
    // num 0 it is also 0, one above the position.
    int num;
    bool swim;  // type "s"
    bool fly;   // types "f" and any other
  };
  const Case cases[] = {
      {"inside water", {0, 0, 0}, 1, true, false},
      {"inside flowing water", {1, 0.2, 0}, 1, true, false},
      {"inside a solid node", {2, 0, 0}, 1, false, false},
      {"an unregistered node", {3, 0, 0}, 1, false, false},
      {"inside air", {4, 0, 0}, 1, false, true},
      {"the node below water", {0, 0, 0}, 2, false, false},
      {"the node below air above water", {0, 1, 0}, 2, true, false},
      {"num 0 tests the node above", {0, -1, 0}, 0, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(veskel_flyswim::node_fsable(s.server(), c.pos, c.num, "s"), c.swim) << c.what;
    EXPECT_EQ(veskel_flyswim::node_fsable(s.server(), c.pos, c.num, "f"), c.fly) << c.what;
    // An unknown type behaves as "f": only "s" selects the liquid set.
    EXPECT_EQ(veskel_flyswim::node_fsable(s.server(), c.pos, c.num, "x"), c.fly) << c.what;
  }
}

// Checks that node_down_fsable wants every node of the column to match, where node_fsable looks at
// a single one.
TEST(FlyswimNodes, ColumnDownward) {
  TestServer s(options());
  // x 0: three air nodes; x 1: air, stone, air; x 2: water, flowing water, water; x 3: water
  // over stone.
  for (int y = 0; y < 3; ++y) s.set_node({0, y, 0}, "air");
  s.set_node({1, 2, 0}, "air");
  s.set_node({1, 1, 0}, "test:stone");
  s.set_node({1, 0, 0}, "air");
  s.set_node({2, 2, 0}, "test:water");
  s.set_node({2, 1, 0}, "test:flowing");
  s.set_node({2, 0, 0}, "test:water");
  s.set_node({3, 2, 0}, "test:water");
  s.set_node({3, 1, 0}, "test:stone");
  struct Case {
    const char* what;
    Vec3 top;
    int num;
    const char* type;
    bool expected;
  };
  // A count of 0 is true without reading the map, even at the stone with the swim set, while a
  // negative count is false. With num 1 above the stone only the air at y 2 is read, so the stone
  // at y 1 does no harm; with num 3 it fails the column.
  const Case cases[] = {
      {"no nodes at all", {1, 2, 0}, 0, "f", true},
      {"no nodes at all, swim set", {1, 1, 0}, 0, "s", true},
      {"three air nodes", {0, 2, 0}, 3, "f", true},
      {"three air nodes, swim set", {0, 2, 0}, 3, "s", false},
      {"a solid node among them", {1, 2, 0}, 3, "f", false},
      {"above the solid node", {1, 2, 0}, 1, "f", true},
      {"a water column", {2, 2, 0}, 3, "s", true},
      {"water over stone", {3, 2, 0}, 2, "s", false},
      {"a negative count", {0, 2, 0}, -1, "f", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(veskel_flyswim::node_down_fsable(s.server(), c.top, c.num, c.type), c.expected)
        << c.what;
}

// The 17 angles are each tried with the slab in all four places, so a result of 1 for a wrong side
// is caught as well as a missed slab.
TEST(FlyswimNodes, SlabAheadFollowsTheLookAngle) {
  // The player stands at the origin; the tested node is one above and one ahead.
  const Pos north{0, 1, 1}, south{0, 1, -1}, west{-1, 1, 0}, east{1, 1, 0};
  struct Case {
    double yaw;  // degrees
    Pos ahead;
  };
  // Yaw turns from north through west, so 90 is -x. North and south own their borders: 45 and 315
  // are north, 135 and 225 are south, and west and east get what lies strictly between. Angles
  // outside 0 to 360 wrap: 400 acts as 40, while -90 and 630 both act as 270.
  const Case cases[] = {
      {0, north},   {45, north},  {45.5, west}, {90, west},   {134.9, west}, {135, south},
      {180, south}, {225, south}, {225.1, east}, {270, east}, {314.9, east}, {315, north},
      {359, north}, {400, north}, {-90, east},  {-180, south}, {630, east},
  };
  for (const Case& c : cases) {
    for (const Pos slab_at : {north, south, west, east}) {
      // A fresh world each time, or slabs from earlier rounds would still stand on the other
      // sides.
      TestServer s(options());
      TestPlayer sam = s.join("sam");
      sam.set_pos({0, 0, 0}).look(c.yaw, 0);
      s.set_node(slab_at, "test:slab");
      const int expected = slab_at == c.ahead ? 1 : 0;
      EXPECT_EQ(veskel_flyswim::crouch_wa(s.server(), sam.ref(), {0, 0, 0}), expected)
          << "yaw " << c.yaw << ", slab at " << slab_at.x << "," << slab_at.z;
    }
  }
}

TEST(FlyswimNodes, OnlyARatedSlabCounts) {
  struct Case {
    const char* what;
    const char* node;  // "" = an unregistered node
    int expected;
  };
  // The group rating decides, not the shape: "test:flat" has the same drawtype as "test:slab" and
  // still gives 0.
  const Case cases[] = {
      {"a slab", "test:slab", 1},
      {"a solid node", "test:stone", 0},
      {"a node whose slab rating is 0", "test:flat", 0},
      {"air", "air", 0},
      {"an unregistered node", "", 0},
  };
  for (const Case& c : cases) {
    TestServer s(options());
    TestPlayer sam = s.join("sam");
    // Away from the origin, so that the offset is shown to be added to the given position: (10, 5,
    // 10) at yaw 0 leads to (10, 6, 11).
    sam.set_pos({10, 5, 10}).look(0, 0);
    const Pos ahead{10, 6, 11};
    if (std::string(c.node).empty())
      s.map().set_node(ahead, engine::MapNode{engine::CONTENT_UNKNOWN, 0, 0});
    else
      s.set_node(ahead, c.node);
    EXPECT_EQ(veskel_flyswim::crouch_wa(s.server(), sam.ref(), {10, 5, 10}), c.expected)
        << c.what;
  }
}

}  // namespace
