// The on-generated hooks reach the chunk's voxel manipulator through the server.
#include <gtest/gtest.h>

#include "engine/testing/test_server.h"
#include "engine/world/voxel_manip.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestServer;

TEST(GeneratedVoxelManip, HooksShareItAndItIsWrittenBackAfterThem) {
  TestServer s(TestOptions{.load = [](Server& server) {
    server.content().register_node("test:stone", NodeDef{});
    NodeDef lamp;
    lamp.light_source = 14;
    server.content().register_node("test:lamp", lamp);
  }});
  std::vector<VoxelManip*> seen;
  std::vector<Box> areas;
  // The first hook writes through the manipulator and the second through the map. Both changes
  // must survive, so writing the manipulator back must not overwrite the stone with the older
  // content it holds.
  s->hooks().generated.add([&](Pos minp, Pos, uint64_t) {
    VoxelManip* vm = s->get_mapgen_object_voxelmanip();
    ASSERT_NE(vm, nullptr);
    seen.push_back(vm);
    areas.push_back(vm->area().box);
    vm->set_node_at(minp + Pos{8, 8, 8}, {vm->get_content_id("test:lamp"), 0, 0});
  });
  s->hooks().generated.add([&](Pos minp, Pos, uint64_t) {
    seen.push_back(s->get_mapgen_object_voxelmanip());
    s->map().set_node(minp + Pos{2, 2, 2}, Node("test:stone"));  // through the map meanwhile
  });
  // Outside the hooks there is no manipulator to get, which is checked both before and after
  // generation.
  EXPECT_EQ(s->get_mapgen_object_voxelmanip(), nullptr);
  EXPECT_EQ(s.node({3, 3, 3}).name, "air");  // generates the chunk of block (0, 0, 0)
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  // The box includes both corners, so 0 to 15 is 16 nodes along each axis.
  EXPECT_EQ(areas[0], Box({0, 0, 0}, {15, 15, 15}));
  EXPECT_EQ(s.node({8, 8, 8}).name, "test:lamp");
  EXPECT_EQ(s.node({2, 2, 2}).name, "test:stone");
  // Light falls by one per node: two above the lamp, 14 becomes 12.
  EXPECT_EQ(s->map().get_node_light({8, 10, 8}, 0.0), 12);  // relit around the lamp
  EXPECT_EQ(s->get_mapgen_object_voxelmanip(), nullptr);
}

}  // namespace
}  // namespace engine
