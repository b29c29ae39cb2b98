#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/mapgen/chunk_voxel_manip.h"
#include "engine/mapgen/map_ops.h"
#include "engine/mapgen/tests/mapgen_fixture.h"
#include "engine/world/block_store.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"

namespace engine {
namespace {

using mapgen_test::TestContent;
using mapgen_test::world;

std::filesystem::path temp_file(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("trov_mapgen_ops_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

class MapOps : public ::testing::Test {
 protected:
  TestContent tc;
  MemoryBlockStore store;
  Map map{tc.content, tc.log, &store};

  std::string name_at(Pos p) { return map.get_node(p).name; }
};

TEST_F(MapOps, CreatedSchematicPlacesBackWithProbabilitiesAndRotation) {
  map.emerge_area({0, 0, 0}, {15, 15, 15});
  map.set_node({1, 1, 1}, Node("test:stone"));
  map.set_node({2, 1, 1}, Node("test:dirt"));
  map.set_node({1, 2, 1}, Node("test:tree", 0, 1));  // facing +x
  map.set_node({1, 1, 2}, Node("test:sand"));
  auto path = temp_file("made.kvs");
  std::string error;
  // The dirt is never to be placed; the top layer is dropped altogether.
  ASSERT_TRUE(create_schematic(map, {1, 1, 1}, {2, 3, 2}, {{{2, 1, 1}, 0}, {{9, 9, 9}, 0}}, path,
                               {{2, 0}}, &error))
      << error;
  auto s = Schematic::read_file(path, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->size(), (Pos{2, 3, 2}));
  EXPECT_EQ(s->cell_name(0, 0, 0), "test:stone");
  EXPECT_EQ(s->cell(1, 0, 0).prob, 0);
  EXPECT_EQ(s->yslice_prob(2), 0);

  SchematicPlaceOptions o;
  ASSERT_TRUE(place_schematic_file(map, {8, 1, 8}, path, o, &error)) << error;
  EXPECT_EQ(name_at({8, 1, 8}), "test:stone");
  EXPECT_EQ(name_at({9, 1, 8}), "air");  // probability 0: what stood there stays
  EXPECT_EQ(name_at({8, 2, 8}), "test:tree");
  EXPECT_EQ(map.get_node({8, 2, 8}).param2, 1);
  EXPECT_EQ(name_at({8, 1, 9}), "test:sand");

  // A quarter turn: +z goes to +x, +x to -z; the tree turns with it (x+ facing -> z-).
  o.rotation = Rotation::R90;
  ASSERT_TRUE(place_schematic_file(map, {4, 5, 4}, path, o, &error)) << error;
  EXPECT_EQ(name_at({4, 5, 5}), "test:stone");  // local (0,0,0) -> (0,0,size.x-1)
  EXPECT_EQ(name_at({5, 5, 5}), "test:sand");   // local (0,0,1) -> (1,0,1)
  EXPECT_EQ(name_at({4, 6, 5}), "test:tree");
  EXPECT_EQ(map.get_node({4, 6, 5}).param2, 2);
}

TEST_F(MapOps, PlacementWithoutForceKeepsExistingNodes) {
  map.emerge_area({0, 0, 0}, {15, 15, 15});
  map.set_node({3, 3, 3}, Node("test:stone"));
  Schematic s({2, 1, 1});
  s.fill("test:leaves");
  SchematicPlaceOptions o;
  o.force_placement = false;
  ASSERT_TRUE(place_schematic(map, {3, 3, 3}, s, o));
  EXPECT_EQ(name_at({3, 3, 3}), "test:stone");
  EXPECT_EQ(name_at({4, 3, 3}), "test:leaves");
}

TEST_F(MapOps, BadFileOrBigAreaIsRefusedAndNothingChanges) {
  map.emerge_area({0, 0, 0}, {15, 15, 15});
  auto path = temp_file("bad.kvs");
  {
    std::ofstream f(path, std::ios::binary);
    f << "KVSC this is not a schematic";
  }
  std::string error;
  EXPECT_FALSE(place_schematic_file(map, {1, 1, 1}, path, {}, &error));
  EXPECT_NE(error.find("invalid schematic"), std::string::npos);
  EXPECT_EQ(name_at({1, 1, 1}), "air");
  EXPECT_FALSE(create_schematic(map, {0, 0, 0}, {5000, 1, 1}, {}, temp_file("huge.kvs"), {}, &error));
  EXPECT_FALSE(std::filesystem::exists(temp_file("huge.kvs")));
}

TEST_F(MapOps, ChunkGeneratorAndEmergeReports) {
  Mapgen mg(tc.log, world("flat", 3, "nocaves, nodungeons"));
  std::vector<GenerationResult> generated;
  install_chunk_generator(map, mg, [&](Map& m, const GenerationResult& r) {
    EXPECT_EQ(m.get_node({r.chunk.min.x, 8, r.chunk.min.z}).name, "test:grass");
    generated.push_back(r);
  });
  std::vector<EmergeAction> actions;
  int last_remaining = -1;
  EXPECT_TRUE(emerge_area(map, {0, 0, 0}, {31, 15, 15}, [&](Pos, EmergeAction a, int remaining) {
    actions.push_back(a);
    last_remaining = remaining;
  }));
  // Two blocks of one chunk: the first generates the chunk, the second is then in memory.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0], EmergeAction::Generated);
  EXPECT_EQ(actions[1], EmergeAction::FromMemory);
  EXPECT_EQ(last_remaining, 0);
  ASSERT_EQ(generated.size(), 1u);
  EXPECT_EQ(generated[0].chunk, mg.chunk_box({-32, -32, -32}));
  EXPECT_EQ(name_at({5, 8, 5}), "test:grass");
  EXPECT_EQ(name_at({5, 9, 5}), "air");

  // Saved and dropped from memory: the blocks come back from storage.
  map.save_all();
  Map reopened(tc.content, tc.log, &store);
  install_chunk_generator(reopened, mg);
  actions.clear();
  emerge_area(reopened, {0, 0, 0}, {15, 15, 15}, [&](Pos, EmergeAction a, int) { actions.push_back(a); });
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], EmergeAction::FromDisk);
  EXPECT_EQ(generated.size(), 1u);
}

// The chunk's shared manipulator writes back only what was changed through it: a node set
// through the map after it was read stays, light is recomputed around the changes, and a
// manipulator turned to another area is left to its user.
TEST_F(MapOps, ChunkVoxelManipWritesBackWhatItChanged) {
  Mapgen mg(tc.log, world("flat", 3, "nocaves, nodungeons"));
  install_chunk_generator(map, mg);
  ASSERT_TRUE(map.emerge_area({0, 0, 0}, {0, 0, 0}));
  const Box chunk = mg.chunk_box({-32, -32, -32});
  const Pos lamp{4, 20, 4}, stone{10, 20, 10}, turned{5, 8, 5};
  ContentId lamp_id = tc.id("test:lamp"), stone_id = tc.id("test:stone");

  ChunkVoxelManip shared(map, chunk);
  VoxelManip& vm = shared.get();
  EXPECT_EQ(&shared.get(), &vm);  // one manipulator for every hook
  EXPECT_EQ(vm.area().box, chunk);
  EXPECT_EQ(vm.get_node_at({5, 8, 5}).id, tc.id("test:grass"));
  vm.set_node_at(lamp, {lamp_id, 0, 0});
  MapNode grass = vm.get_node_at(turned);
  grass.param2 = 3;
  vm.set_node_at(turned, grass);
  map.set_node(stone, Node("test:stone"));  // through the map, after the read
  EXPECT_EQ(name_at(lamp), "air");          // nothing written before the hooks are done
  shared.finish();
  EXPECT_EQ(name_at(lamp), "test:lamp");
  EXPECT_EQ(map.get_node(stone).name, "test:stone");
  EXPECT_EQ(map.get_node(turned).param2, 3);
  EXPECT_EQ(map.get_node_light(lamp + Pos{2, 0, 0}, 0.0), 12);  // lit at night by the lamp

  // Read over another area by a hook: that hook writes it; finish() leaves the map alone.
  ChunkVoxelManip other(map, chunk);
  other.get().read_from_map({0, 30, 0}, {15, 45, 15});
  other.get().set_node_at({1, 31, 1}, {stone_id, 0, 0});
  other.finish();
  EXPECT_EQ(name_at({1, 31, 1}), "air");
}

TEST_F(MapOps, PlaceOntoVoxelManipulator) {
  map.emerge_area({0, 0, 0}, {15, 15, 15});
  VoxelManip vm(map);
  vm.read_from_map({0, 0, 0}, {15, 15, 15});
  Schematic s({1, 2, 1});
  s.fill("mapgen_stone");
  ASSERT_TRUE(place_schematic_on_vmanip(vm, tc.content, {2, 2, 2}, s, {}));
  EXPECT_EQ(name_at({2, 2, 2}), "air");  // not yet written
  vm.write_to_map();
  EXPECT_EQ(name_at({2, 2, 2}), "test:stone");
  EXPECT_EQ(name_at({2, 3, 2}), "test:stone");
}

}  // namespace
}  // namespace engine
