// Light after placing and removing light sources and roofs, through single-node changes and
// bulk writes.

#include <gtest/gtest.h>

#include "engine/world/tests/world_fixture.h"
#include "engine/world/voxel_manip.h"

namespace engine::testing_world {
namespace {

constexpr double kNoon = 0.5, kMidnight = 0.0;

int light(const Map& map, Pos p, double tod = kNoon) {
  auto l = map.get_node_light(p, tod);
  EXPECT_TRUE(l.has_value()) << p.x << "," << p.y << "," << p.z;
  return l.value_or(-1);
}

// A stone floor at y = 0 over x, z in 0 .. 15, open sky above.
struct Floor : World {
  Floor() {
    start();
    fill({0, 0, 0}, {15, 0, 15}, "test:stone");
  }
};

TEST(Light, RoofShadesAndRemovingItRestoresSunlight) {
  Floor w;
  Map& map = *w.map;
  EXPECT_EQ(light(map, {7, 1, 7}), 15);
  EXPECT_EQ(light(map, {7, 1, 7}, kMidnight), 0);

  // A roof in the block above the floor's block: the node under its middle is 4 nodes from
  // the nearest sunlit column.
  w.fill({4, 17, 4}, {10, 17, 10}, "test:stone");
  EXPECT_EQ(light(map, {7, 1, 7}), 11);
  EXPECT_EQ(light(map, {7, 16, 7}), 11);
  EXPECT_EQ(light(map, {3, 1, 7}), 15);
  EXPECT_EQ(light(map, {4, 1, 7}), 14);
  EXPECT_EQ(light(map, {7, 18, 7}), 15);  // on top of the roof

  w.fill({4, 17, 4}, {10, 17, 10}, "air");
  EXPECT_EQ(light(map, {7, 1, 7}), 15);
  EXPECT_EQ(light(map, {7, 16, 7}), 15);
}

TEST(Light, SunlightPassesGlassAndFadesInWater) {
  Floor w;
  Map& map = *w.map;
  w.fill({4, 5, 4}, {10, 5, 10}, "test:glass");
  EXPECT_EQ(light(map, {7, 5, 7}), 15);
  EXPECT_EQ(light(map, {7, 1, 7}), 15);
  w.fill({4, 1, 4}, {10, 3, 10}, "test:water_source");
  EXPECT_EQ(light(map, {7, 3, 7}), 14);
  EXPECT_EQ(light(map, {7, 2, 7}), 13);
  EXPECT_EQ(light(map, {7, 1, 7}), 12);
}

// A closed stone box with its inside (3 .. 11) dark.
struct DarkRoom : World {
  DarkRoom() {
    start();
    fill({2, 2, 2}, {12, 12, 12}, "test:stone");
    fill({3, 3, 3}, {11, 11, 11}, "air");
  }
};

TEST(Light, ClosingARoomTakesTheLightAway) {
  DarkRoom w;
  for (Pos p : {Pos{7, 7, 7}, Pos{3, 3, 3}, Pos{11, 11, 11}}) EXPECT_EQ(light(*w.map, p), 0);
  w.map->set_node({7, 12, 7}, Node("air"));  // a hole in the ceiling
  EXPECT_EQ(light(*w.map, {7, 3, 7}), 15);
  EXPECT_EQ(light(*w.map, {8, 3, 7}), 14);
  w.map->set_node({7, 12, 7}, Node("test:stone"));
  EXPECT_EQ(light(*w.map, {7, 3, 7}), 0);
  EXPECT_EQ(light(*w.map, {8, 3, 7}), 0);
}

TEST(Light, SourcesFloodOutwardAndTheirRemovalUnlights) {
  struct Case {
    const char* node;
    int at_source, one_away;  // the lamp lets no light in, so it reports its own level
  };
  for (Case c : {Case{"test:torch", 13, 12}, Case{"test:lamp", 14, 13}}) {
    SCOPED_TRACE(c.node);
    DarkRoom w;
    Map& map = *w.map;
    const Pos s{7, 7, 7};
    ASSERT_TRUE(map.set_node(s, Node(c.node)));
    EXPECT_EQ(light(map, s), c.at_source);
    EXPECT_EQ(light(map, {8, 7, 7}), c.one_away);
    EXPECT_EQ(light(map, {9, 9, 7}), c.one_away - 3);     // four steps away
    EXPECT_EQ(light(map, {11, 11, 11}), c.one_away - 11);  // twelve steps away
    EXPECT_EQ(light(map, {8, 7, 7}, kMidnight), c.one_away);  // the same by night
    map.remove_node(s);
    EXPECT_EQ(light(map, s), 0);
    EXPECT_EQ(light(map, {8, 7, 7}), 0);
    EXPECT_EQ(light(map, {11, 11, 11}), 0);
  }
}

TEST(Light, TwoSourcesOneRemovedKeepsTheOther) {
  DarkRoom w;
  Map& map = *w.map;
  map.set_node({4, 7, 7}, Node("test:torch"));
  map.set_node({10, 7, 7}, Node("test:torch"));
  EXPECT_EQ(light(map, {7, 7, 7}), 10);
  map.remove_node({4, 7, 7});
  EXPECT_EQ(light(map, {7, 7, 7}), 10);
  EXPECT_EQ(light(map, {4, 7, 7}), 7);
  EXPECT_EQ(light(map, {3, 7, 7}), 6);
}

TEST(Light, BulkWritesRelight) {
  Floor w;
  Map& map = *w.map;
  VoxelManip vm(map);
  vm.read_from_map({0, 5, 0}, {15, 5, 15});
  const ContentId stone = w.id("test:stone");
  for (int32_t z = 0; z <= 15; ++z)
    for (int32_t x = 0; x <= 15; ++x) vm.set_node_at({x, 5, z}, {stone, 0, 0});
  vm.write_to_map(false);
  EXPECT_EQ(light(map, {7, 1, 7}), 15);  // not relit yet
  vm.update_map();
  EXPECT_EQ(light(map, {7, 1, 7}), 0);
  EXPECT_EQ(light(map, {7, 6, 7}), 15);
  vm.read_from_map({0, 5, 0}, {15, 5, 15});
  vm.set_node_at({7, 5, 7}, {CONTENT_AIR, 0, 0});
  vm.write_to_map();
  EXPECT_EQ(light(map, {7, 1, 7}), 15);
  EXPECT_EQ(light(map, {8, 1, 7}), 14);
}

TEST(Light, TimeOfDayBlendsDayAndNight) {
  struct Case {
    double tod;
    int sunlit, torchlit;  // open sky; beside a torch in the dark
  };
  DarkRoom w;
  Map& map = *w.map;
  map.set_node({7, 7, 7}, Node("test:torch"));
  w.fill({0, 14, 0}, {15, 14, 15}, "test:stone");
  for (Case c : {Case{0.5, 15, 12}, Case{0.0, 0, 12}, Case{0.99, 0, 12}, Case{5.5 / 24, 8, 12},
                 Case{18.6 / 24, 6, 12}, Case{0.25, 13, 12}, Case{0.3, 15, 12}}) {
    SCOPED_TRACE(c.tod);
    EXPECT_EQ(light(map, {7, 15, 7}, c.tod), c.sunlit);
    EXPECT_EQ(light(map, {8, 7, 7}, c.tod), c.torchlit);
  }
  EXPECT_FALSE(map.get_node_light({7, 100, 7}, 0.5).has_value());
  EXPECT_EQ(map.get_artificial_light({8, 7, 7}), 12);
  EXPECT_EQ(map.get_natural_light({7, 15, 7}, 0.5), 15);
}

// A lit scene: a stone floor at y = 0 with a closed stone room on it (a torch inside), open
// sky above, in a map with the blocks around loaded.
struct Scene : World {
  Scene() {
    start();
    map->emerge_area({-16, -16, -16}, {47, 47, 47});
    fill({0, 0, 0}, {31, 0, 31}, "test:stone");
    fill({4, 1, 4}, {12, 7, 12}, "test:stone");
    fill({5, 1, 5}, {11, 6, 11}, "air");
    map->set_node({8, 1, 8}, Node("test:torch"));
  }
};

// Every node of the box: name, param1 and param2.
std::vector<MapNode> nodes_of(const Map& map, Box b) {
  std::vector<MapNode> out;
  for (int32_t z = b.min.z; z <= b.max.z; ++z)
    for (int32_t y = b.min.y; y <= b.max.y; ++y)
      for (int32_t x = b.min.x; x <= b.max.x; ++x) out.push_back(map.get_node_raw({x, y, z}));
  return out;
}

TEST(Light, BulkWritesLeaveWhatNodeByNodeWritesLeave) {
  struct Case {
    const char* what;
    Box box;
    const char* node;
    int every;  // every n-th node of the box in buffer order; the rest is left as it is
  };
  const Case cases[] = {
      {"stone filled in the open", Box({2, 1, 16}, {20, 9, 28}), "test:stone", 1},
      {"a roof over the room", Box({3, 8, 3}, {13, 8, 13}), "test:stone", 1},
      {"the room opened to the sky", Box({4, 7, 4}, {12, 7, 12}), "air", 1},
      {"a pit dug into the floor", Box({18, -6, 18}, {24, 0, 24}), "air", 1},
      {"water poured in the room", Box({5, 1, 5}, {11, 2, 11}), "test:water_source", 1},
      {"glass scattered", Box({0, 1, 0}, {31, 12, 31}), "test:glass", 7},
      {"torches scattered", Box({0, 1, 0}, {31, 3, 31}), "test:torch", 11},
      {"lamps scattered under the floor", Box({0, -8, 0}, {31, -1, 31}), "test:lamp", 13},
  };
  const Box view({-12, -12, -12}, {43, 24, 43});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene bulk, one_by_one;
    const ContentId id = bulk.id(c.node);
    VoxelManip vm(*bulk.map);
    vm.read_from_map(c.box.min, c.box.max);
    int k = 0;
    for (int32_t z = c.box.min.z; z <= c.box.max.z; ++z)
      for (int32_t y = c.box.min.y; y <= c.box.max.y; ++y)
        for (int32_t x = c.box.min.x; x <= c.box.max.x; ++x, ++k) {
          if (k % c.every) continue;
          // The entry keeps the param1 the read gave it (15 in the open): the write decides.
          MapNode n = vm.get_node_at({x, y, z});
          vm.set_node_at({x, y, z}, {id, n.param1, n.param2});
          one_by_one.map->set_node({x, y, z}, Node(c.node));
        }
    vm.write_to_map(true);
    EXPECT_EQ(nodes_of(*bulk.map, view), nodes_of(*one_by_one.map, view));
  }
}

TEST(Light, NodesThatCarryNoLightHoldNoneAfterBulkWrites) {
  Scene w;
  Map& map = *w.map;
  const ContentId stone = w.id("test:stone");
  VoxelManip vm(map);
  vm.read_from_map({0, 1, 16}, {15, 4, 31});
  ASSERT_EQ(vm.get_node_at({3, 2, 20}).param1, 15);  // open air, read with its sunlight
  for (int32_t z = 16; z <= 31; ++z)
    for (int32_t x = 0; x <= 15; ++x) {
      MapNode n = vm.get_node_at({x, 2, z});
      vm.set_node_at({x, 2, z}, {stone, n.param1, n.param2});
    }
  vm.write_to_map(true);
  EXPECT_EQ(map.get_node_raw({3, 2, 20}), (MapNode{stone, 0, 0}));
  EXPECT_EQ(map.get_node_raw({3, 3, 20}).param1, 15);  // on top, still in the sun
  EXPECT_EQ(light(map, {3, 1, 20}), 14 - 3) << "under the slab, 4 nodes from its edge";

  // Light recomputed over a box puts right what a write taken as given left (param1 = 15 in
  // stone): relighting the area gives stone no light.
  vm.read_from_map({0, 5, 16}, {15, 5, 31});
  for (int32_t z = 16; z <= 31; ++z)
    for (int32_t x = 0; x <= 15; ++x) vm.set_node_at({x, 5, z}, {stone, 15, 0});
  vm.write_to_map(false);
  EXPECT_EQ(map.get_node_raw({3, 5, 20}).param1, 15);
  vm.update_map();
  EXPECT_EQ(map.get_node_raw({3, 5, 20}), (MapNode{stone, 0, 0}));
}

}  // namespace
}  // namespace engine::testing_world
