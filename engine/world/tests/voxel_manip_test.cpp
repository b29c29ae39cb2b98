// The voxel manipulator and generation on demand.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/world/tests/world_fixture.h"
#include "engine/world/voxel_manip.h"

namespace engine::testing_world {
namespace {

TEST(VoxelManip, ReadsBlockAlignedAreasInFlatBuffers) {
  World w;
  Map& map = w.start();
  map.set_node({1, 1, 1}, Node("test:stone", 0, 4));
  map.set_node({17, 2, 3}, Node("test:dirt"));
  VoxelManip vm(map);
  VoxelArea a = vm.read_from_map({17, 2, 3}, {1, 1, 1});
  EXPECT_EQ(a.box, Box({0, 0, 0}, {31, 15, 15}));
  const VoxelBuffer& buf = vm.buffer();
  ASSERT_EQ(buf.data.size(), size_t(32 * 16 * 16));
  EXPECT_EQ(buf.data[a.index({1, 1, 1})], w.id("test:stone"));
  EXPECT_EQ(buf.param2[a.index({1, 1, 1})], 4);
  EXPECT_EQ(buf.data[a.index({17, 2, 3})], w.id("test:dirt"));
  // x fastest, then y, then z.
  EXPECT_EQ(a.index({1, 0, 0}) - a.index({0, 0, 0}), 1u);
  EXPECT_EQ(a.index({0, 1, 0}) - a.index({0, 0, 0}), 32u);
  EXPECT_EQ(a.index({0, 0, 1}) - a.index({0, 0, 0}), 32u * 16u);
  EXPECT_EQ(vm.get_content_id("test:stone"), w.id("test:stone"));
  EXPECT_EQ(vm.get_name_from_content_id(w.id("test:dirt")), "test:dirt");
  EXPECT_EQ(vm.get_content_id("nobody:nothing"), CONTENT_IGNORE);
}

TEST(VoxelManip, WriteSkipsIgnoreRunsNoCallbacksAndKeepsMetadata) {
  World w;
  int constructs = 0, destructs = 0;
  NodeDef watched = solid();
  watched.on_construct = [&](Pos) { ++constructs; };
  watched.on_destruct = [&](Pos) { ++destructs; };
  w.reg.register_node("test:watched", watched);
  Map& map = w.start();
  map.set_node({2, 2, 2}, Node("test:watched"));
  map.set_node({3, 2, 2}, Node("test:dirt"));
  map.get_meta({2, 2, 2}).set_string("owner", "sam");
  map.get_node_timer({2, 2, 2}).start(9);
  constructs = destructs = 0;

  VoxelManip vm(map);
  vm.read_from_map({0, 0, 0}, {15, 15, 15});
  VoxelBuffer& buf = vm.buffer();
  std::fill(buf.data.begin(), buf.data.end(), CONTENT_IGNORE);  // leave everything ...
  vm.set_node_at({2, 2, 2}, {w.id("test:stone"), 0, 5});        // ... but two nodes
  vm.set_node_at({4, 2, 2}, {w.id("test:watched"), 0, 0});
  vm.write_to_map();
  EXPECT_EQ(map.get_node({2, 2, 2}), Node("test:stone", 0, 5));
  EXPECT_EQ(map.get_node({3, 2, 2}).name, "test:dirt");
  EXPECT_EQ(map.get_node({4, 2, 2}).name, "test:watched");
  EXPECT_EQ(constructs + destructs, 0);
  EXPECT_EQ(map.get_meta({2, 2, 2}).get_string("owner"), "sam");
  EXPECT_TRUE(map.get_node_timer({2, 2, 2}).is_started());
  EXPECT_EQ(map.save_dirty(), 1);  // the write marked the block for saving
}

TEST(VoxelManip, TheBufferIsReusedAndPositionsOutsideAreIgnored) {
  World w;
  Map& map = w.start();
  VoxelManip vm(map);
  vm.read_from_map({0, 0, 0}, {40, 40, 40});
  const ContentId* big = vm.buffer().data.data();
  vm.read_from_map({0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(vm.buffer().data.data(), big);  // shrunk in place
  EXPECT_EQ(vm.get_node_at({100, 0, 0}).id, CONTENT_IGNORE);
  vm.set_node_at({100, 0, 0}, {w.id("test:stone"), 0, 0});  // outside: nothing happens
  vm.write_to_map();
  EXPECT_EQ(map.get_node({100, 0, 0}).name, "ignore");
}

// A generator of chunks of 2 x 2 x 2 blocks: stone below y = 0, a marker pillar at the
// chunk's corner that reaches one node into the chunk above.
struct Generated : World {
  std::map<Pos, int> calls;  // chunk -> times generated
  void install() {
    map->set_chunk_generator([this](Map& m, Pos bp) {
      Pos chunk{floor_div(bp.x, 2), floor_div(bp.y, 2), floor_div(bp.z, 2)};
      ++calls[chunk];
      Pos lo = block_origin(chunk * 2);
      Box box(lo, lo + Pos{31, 31, 31});
      // One block of shell above the chunk for what reaches over.
      VoxelBuffer buf(VoxelArea(box.min, box.max + Pos{0, 16, 0}), CONTENT_IGNORE);
      for (int32_t z = box.min.z; z <= box.max.z; ++z)
        for (int32_t y = box.min.y; y <= box.max.y; ++y)
          for (int32_t x = box.min.x; x <= box.max.x; ++x)
            buf.set({x, y, z}, {y < 0 ? id("test:stone") : CONTENT_AIR, 0, 0});
      for (int32_t y = box.max.y - 2; y <= box.max.y + 1; ++y)
        buf.set({lo.x, y, lo.z}, {id("test:dirt"), 0, 0});
      // A generator looking around never sets off another generation.
      VoxelBuffer around(VoxelArea(box.min - Pos{16, 0, 0}, box.min - Pos{1, 0, 0}));
      m.read_existing(around);
      m.write_generated(buf, box);
    });
  }
};

TEST(Generation, OnDemandOncePerChunkWithOverhangKept) {
  Generated w;
  w.start();
  w.install();
  Map& map = *w.map;
  VoxelManip vm(map);
  vm.read_from_map({0, -20, 0}, {20, 5, 5});  // blocks y -2 .. 0, x 0 .. 1
  EXPECT_EQ(vm.get_node_at({5, -3, 5}).id, w.id("test:stone"));
  EXPECT_EQ(vm.get_node_at({5, 3, 5}).id, CONTENT_AIR);
  const std::map<Pos, int> expected{{{0, -1, 0}, 1}, {{0, 0, 0}, 1}};
  EXPECT_EQ(w.calls, expected);
  // The pillar of chunk (0,-1,0) reaches into the first node of chunk (0,0,0), which was
  // generated after it and kept it.
  EXPECT_EQ(map.get_node({0, 0, 0}).name, "test:dirt");
  EXPECT_EQ(map.get_node({0, -1, 0}).name, "test:dirt");
  // Chunk (0,0,0)'s own pillar reaches into block y = 2, not generated yet: it waits there.
  EXPECT_EQ(map.get_node({0, 32, 0}).name, "ignore");
  ASSERT_NE(map.emerge_block({0, 2, 0}), nullptr);
  EXPECT_EQ(map.get_node({0, 32, 0}).name, "test:dirt");
  EXPECT_EQ(map.get_node({0, 33, 0}).name, "air");
  EXPECT_EQ(w.calls.at({0, 1, 0}), 1);
  // Generated blocks are lit: open sky above, dark in the stone.
  EXPECT_EQ(map.get_node_light({8, 10, 8}, 0.5), 15);
  vm.read_from_map({0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(w.calls.at({0, 0, 0}), 1);  // never twice
}

TEST(Generation, EmergeAreaReportsEveryBlock) {
  World w;
  Map& map = w.start();
  w.store.save({{{1, 0, 0}, std::string("corrupt")}});
  std::vector<std::pair<Pos, bool>> seen;
  std::vector<int> remaining;
  bool all = map.emerge_area({0, 0, 0}, {31, 15, 15}, [&](Pos bp, int left, bool ok) {
    seen.push_back({bp, ok});
    remaining.push_back(left);
  });
  EXPECT_FALSE(all);
  EXPECT_EQ(seen, (std::vector<std::pair<Pos, bool>>{{{0, 0, 0}, true}, {{1, 0, 0}, false}}));
  EXPECT_EQ(remaining, (std::vector<int>{1, 0}));
}

TEST(Generation, WithoutAGeneratorBlocksAreAir) {
  World w;
  Map& map = w.start();
  ASSERT_NE(map.emerge_block({5, 5, 5}), nullptr);
  EXPECT_EQ(map.get_node(block_origin({5, 5, 5})).name, "air");
  EXPECT_EQ(map.get_node_light(block_origin({5, 5, 5}), 0.5), 15);
}

TEST(Activation, CentresMakeBlocksActiveAndForceloadKeepsThem) {
  World w;
  MapOptions o;
  o.active_block_range = 1;
  Map& map = w.start(o);
  std::vector<Pos> activated, deactivated;
  map.on_block_activated = [&](Pos bp, double) { activated.push_back(bp); };
  map.on_block_deactivating = [&](Pos bp) { deactivated.push_back(bp); };
  map.update_active_blocks({Vec3(8, 8, 8)}, 0);
  EXPECT_EQ(map.active_blocks().size(), 27u);
  EXPECT_EQ(activated.size(), 27u);
  EXPECT_TRUE(map.is_block_active({1, 1, 1}));
  map.forceload_block({10, 0, 0});
  map.update_active_blocks({Vec3(8, 8, 8)}, 0);
  EXPECT_TRUE(map.is_block_active({10, 0, 0}));
  map.update_active_blocks({}, 0);
  EXPECT_EQ(map.active_blocks(), (std::set<Pos>{Pos{10, 0, 0}}));
  EXPECT_EQ(deactivated.size(), 27u);
  map.forceload_free_block({10, 0, 0});
  map.update_active_blocks({}, 0);
  EXPECT_TRUE(map.active_blocks().empty());
}

}  // namespace
}  // namespace engine::testing_world
