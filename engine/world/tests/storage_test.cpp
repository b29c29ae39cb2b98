// Blocks written to the store and read back, and blocks that cannot be read.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "engine/core/compress.h"
#include "engine/world/tests/world_fixture.h"
#include "engine/world/voxel_manip.h"

namespace engine::testing_world {
namespace {

TEST(BlockStorage, RoundTripKeepsEverything) {
  // Declared outside the inner scope, so the store's content is the only thing that passes from
  // the first world to the second.
  MemoryBlockStore stored;
  // The two positions lie in different blocks. q has negative coordinates and belongs to block
  // (-1,-2,0), because division by 16 rounds down and not toward zero.
  const Pos p{3, 4, 5}, q{-1, -20, 7};
  const Pos bp = block_of(p);
  std::vector<StaticObject> objects{{"test:mob", "{hp=3}", {3.5, 4, 5.25}, {0, -1, 0}, 1.5, 7},
                                    {"test:item", "", {1, 2, 3}, {}, 0, 0}};
  {
    World w;
    Map& map = w.start();
    map.set_node(p, Node("test:torch", 0, 3));
    map.set_node(p + Pos{1, 0, 0}, Node("test:stone", 0, 200));
    map.set_node(q, Node("test:dirt"));
    auto meta = map.get_meta(p);
    // Quotes and a line break in the value would come back changed if the stored form used them as
    // separators without escaping.
    meta.set_string("infotext", "Torch \"quoted\"\nsecond line");
    meta.set_string("key_lock_secret", "0123456789abcdef");
    meta.mark_as_private("key_lock_secret");
    Inventory& inv = meta.inventory();
    inv.set_size("main", 4);
    inv.set_width("main", 2);
    ItemStack tool("test:pick", 1, 6554);
    tool.meta().set_string("description", "My pick");
    inv.set_stack("main", 1, tool);
    // Slots count from 0, so slots 0 and 2 stay empty and the filled ones must come back at their
    // own index.
    inv.set_stack("main", 3, ItemStack("test:stone", 42));
    inv.set_size("fuel", 1);
    map.get_node_timer(p).set(30, 12.5);
    map.get_block(bp)->static_objects = objects;
    // static_objects is changed directly in the block and not through the map, so the block has to
    // be told that it now differs from its stored form.
    map.get_block(bp)->mark_modified();
    map.set_game_time(77);
    // The game time is set first, so that the block carries 77 as its timestamp. A step of 0
    // seconds lets no time pass, and the timer can be compared with exactly 12.5 later.
    map.update_active_blocks({Vec3(p)}, 0);
    EXPECT_GT(map.save_all(), 0);
    stored = w.store;
  }
  World w;
  // The store is filled before start(), and even then a block must be loaded before get_node()
  // sees it.
  w.store = stored;
  Map& map = w.start();
  ASSERT_EQ(map.get_node(p).name, "ignore");  // nothing is read until asked
  ASSERT_NE(map.load_block(bp), nullptr);
  ASSERT_NE(map.load_block(block_of(q)), nullptr);
  // param1 is copied from the node itself, which leaves it out of this comparison; the light is
  // checked on its own below.
  EXPECT_EQ(map.get_node(p), Node("test:torch", map.get_node(p).param1, 3));
  EXPECT_EQ(map.get_node(p + Pos{1, 0, 0}), Node("test:stone", 0, 200));
  EXPECT_EQ(map.get_node(q).name, "test:dirt");
  EXPECT_EQ(map.get_node_light(p, 0.0), 13);  // light comes back with the block

  const NodeMeta* m = map.find_meta(p);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->get_string("infotext"), "Torch \"quoted\"\nsecond line");
  EXPECT_TRUE(m->is_private("key_lock_secret"));
  EXPECT_EQ(m->get_string("key_lock_secret"), "0123456789abcdef");
  EXPECT_EQ(m->inventory().get_size("main"), 4);
  EXPECT_EQ(m->inventory().get_width("main"), 2);
  ItemStack tool("test:pick", 1, 6554);
  tool.meta().set_string("description", "My pick");
  EXPECT_EQ(m->inventory().get_stack("main", 1), tool);
  EXPECT_EQ(m->inventory().get_stack("main", 1).wear(), 6554);
  EXPECT_EQ(m->inventory().get_stack("main", 1).meta().get_string("description"), "My pick");
  EXPECT_EQ(m->inventory().get_stack("main", 3), ItemStack("test:stone", 42));
  EXPECT_TRUE(m->inventory().get_stack("main", 0).empty());
  // The lists come back in the order they were created, not sorted by name.
  EXPECT_EQ(m->inventory().list_names(), (std::vector<std::string>{"main", "fuel"}));

  auto timer = map.find_timer(p);
  ASSERT_TRUE(timer.has_value());
  EXPECT_EQ(*timer, (NodeTimer{30, 12.5}));
  const MapBlock* b = map.get_block(bp);
  EXPECT_EQ(b->static_objects, objects);
  EXPECT_TRUE(b->generated);
  EXPECT_EQ(b->timestamp, 77);
}

// Takes one block through three worlds: the first knows the node name, the second does not and
// saves the block again, and the third knows it once more. Name and param2 have to survive the
// middle step.
TEST(BlockStorage, UnregisteredNamesAreKept) {
  MemoryBlockStore stored;
  {
    World w;
    w.reg.register_node("old:thing", solid());
    Map& map = w.start();
    map.set_node({1, 1, 1}, Node("old:thing", 0, 9));
    map.save_all();
    stored = w.store;
  }
  MemoryBlockStore resaved;
  {
    World w;  // "old:thing" is not registered here
    w.store = stored;
    Map& map = w.start();
    map.load_block({0, 0, 0});
    EXPECT_EQ(map.get_node({1, 1, 1}), Node("old:thing", 0, 9));
    EXPECT_TRUE(map.node_def(map.get_node_raw({1, 1, 1}).id).walkable);  // acts as "unknown"
    EXPECT_EQ(map.find_nodes_in_area({0, 0, 0}, {2, 2, 2}, {"old:thing"}).positions.size(), 1u);
    // A change in the same block makes the second world write it, so the third world reads what
    // was saved without the registration and not the first world's bytes.
    map.set_node({2, 2, 2}, Node("test:stone"));
    map.save_all();
    resaved = w.store;
  }
  World w;
  w.reg.register_node("old:thing", solid());
  w.store = resaved;
  Map& map = w.start();
  map.load_block({0, 0, 0});
  EXPECT_EQ(map.get_node({1, 1, 1}), Node("old:thing", 0, 9));
  EXPECT_EQ(map.get_node_raw({1, 1, 1}).id, w.reg.get_content_id("old:thing"));
}

// The payload of the stored form of an all-air block, and where its parts start.
std::string air_payload(Map& map) {
  MapBlock b({0, 0, 0});
  b.generated = true;
  std::string bytes = map.serialize_block(b);
  // Skips the uncompressed start, four letters and one version byte, and unpacks the rest with an
  // upper limit of 67,108,864 bytes.
  return *decompress(std::string_view(bytes).substr(5), 1 << 26);
}
// The reverse of air_payload(), so a case can change the payload and still get a valid frame
// around it. The version is a raw byte with value 1, not the digit '1'.
std::string pack(const std::string& payload, char version = 1) {
  return std::string("TVBK") + version + compress(payload);
}
// These offsets, 16 and 16 + 8192 + 8192 = 16400, fit only the payload of an all-air block. They
// must follow any change of the stored layout, or the cases below would damage other bytes than
// they mean to.
constexpr size_t kContentAt = 1 + 8 + 2 + (2 + 3);
constexpr size_t kMetaCountAt = kContentAt + 2 * 4096 + 2 * 4096;

struct BadCase {
  const char* label;
  // Turns a valid payload into the bytes to store; reason is text that the logged error has to
  // contain.
  std::function<std::string(const std::string& payload)> bytes;
  const char* reason;
};

// GoogleTest finds this overload by argument type and prints the label in place of the raw bytes
// of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }


class UnreadableBlock : public ::testing::TestWithParam<BadCase> {};

// Tries each way a block could be replaced in the store: emerging, node and metadata writes, a
// voxel write, an active step and saving. The bytes must be the same at the end, so that a block
// this program cannot read is not lost.
TEST_P(UnreadableBlock, IsLoggedLeftUntouchedAndNeverWritten) {
  const BadCase& c = GetParam();
  World w;
  MapOptions o;
  o.active_block_range = 1;
  Map& map = w.start(o);
  const Pos bp{0, 0, 0};
  const std::string bad = c.bytes(air_payload(map));
  w.store.save({{bp, bad}});
  int generated = 0;
  // Counts only calls for the unreadable block, as its neighbours may be generated normally.
  map.set_chunk_generator([&](Map&, Pos q) { generated += q == bp; });

  EXPECT_EQ(map.emerge_block(bp), nullptr);
  EXPECT_TRUE(map.is_block_unreadable(bp));
  EXPECT_TRUE(w.log.captured_contains(LogLevel::Error, c.reason)) << c.label;
  EXPECT_FALSE(map.set_node({1, 1, 1}, Node("test:stone")));
  EXPECT_EQ(map.get_node({1, 1, 1}).name, "ignore");
  EXPECT_FALSE(map.get_node_timer({1, 1, 1}).is_started());
  // This call has no result to check; the comparison of the stored bytes at the end shows that it
  // wrote nothing.
  map.get_meta({1, 1, 1}).set_string("x", "y");

  VoxelManip vm(map);
  vm.read_from_map({0, 0, 0}, {20, 0, 0});
  EXPECT_EQ(vm.get_node_at({1, 1, 1}).id, CONTENT_IGNORE);
  EXPECT_EQ(vm.get_node_at({17, 0, 0}).id, CONTENT_AIR);  // the neighbour is fine
  vm.set_node_at({1, 1, 1}, {w.id("test:stone"), 0, 0});
  vm.write_to_map();
  // The centre lies inside the unreadable block, so the active step has to deal with it. The later
  // step of 100 seconds without a centre leaves nothing active.
  map.update_active_blocks({Vec3(8, 8, 8)}, 0);
  map.save_all();
  map.update_active_blocks({}, 100);

  EXPECT_EQ(generated, 0);
  EXPECT_EQ(w.store.load(bp), bad);
}

INSTANTIATE_TEST_SUITE_P(
    Corrupt, UnreadableBlock,
    ::testing::Values(
        BadCase{"garbage", [](const std::string&) { return std::string("not a block at all"); },
                "not a stored map block"},
        BadCase{"newer format", [](const std::string& p) { return pack(p, 2); }, "newer format"},
        BadCase{"damaged compression",
                [](const std::string& p) {
                  std::string b = pack(p);
                  // The first half still holds the format letters and the version, so reading gets
                  // as far as unpacking before it fails.
                  return b.substr(0, b.size() / 2);
                },
                "damaged"},
        BadCase{"name index beyond the table",
                [](const std::string& p) {
                  std::string q = p;
                  // The table of an all-air block has one name, so 5 points past its end.
                  q[kContentAt] = 5;
                  return pack(q);
                },
                "name table"},
        BadCase{"huge metadata count",
                [](const std::string& p) {
                  std::string q = p;
                  // Four bytes of 0xFF make the largest 32-bit count. The reader has to notice
                  // that the payload ends long before that many entries.
                  std::memset(&q[kMetaCountAt], 0xFF, 4);
                  return pack(q);
                },
                "cut short"},
        BadCase{"cut short",
                [](const std::string& p) { return pack(p.substr(0, p.size() - 3)); }, "cut short"},
        BadCase{"trailing bytes", [](const std::string& p) { return pack(p + "x"); }, "unexpected bytes"}),
    [](const auto& info) {
      // Test names may not contain spaces, so "newer format" becomes "newer_format".
      std::string s = info.param.label;
      for (char& ch : s)
        if (ch == ' ') ch = '_';
      return s;
    });

// A map whose inactive blocks unload after 5 idle seconds; a centre makes only its own block
// active.
Map& start_unloading(World& w) {
  MapOptions o;
  o.active_block_range = 0;
  o.unload_timeout = 5;
  return w.start(o);
}

TEST(BlockStorage, UnloadSavesAndOnlyChangedBlocksAreWritten) {
  World w;
  Map& map = start_unloading(w);
  map.set_node({1, 1, 1}, Node("test:stone"));
  map.set_node({17, 1, 1}, Node("test:stone"));
  // x = 1 lies in block (0,0,0) and x = 17 in block (1,0,0), so two blocks are written. Saving
  // clears their changed state, and the next call writes none.
  EXPECT_EQ(map.save_dirty(), 2);
  EXPECT_EQ(map.save_dirty(), 0);
  map.set_node({17, 2, 1}, Node("test:dirt"));
  EXPECT_EQ(map.save_dirty(), 1);
  map.set_node({17, 3, 1}, Node("test:dirt"));
  map.update_active_blocks({}, 6);  // unloads both; the changed one is written first
  EXPECT_EQ(map.loaded_block_count(), 0u);
  EXPECT_EQ(map.load_block({1, 0, 0}) != nullptr, true);
  // This node was set after the last save_dirty(), so it can only have reached the store through
  // the unloading.
  EXPECT_EQ(map.get_node({17, 3, 1}).name, "test:dirt");
}

TEST(BlockStorage, IdleTimeCountsFromTheLastWriteOrActiveStep) {
  World w;
  Map& map = start_unloading(w);
  // A written block waits from its latest write.
  map.set_node({1, 1, 1}, Node("test:stone"));
  map.update_active_blocks({}, 3);
  map.set_node({1, 2, 1}, Node("test:stone"));
  map.update_active_blocks({}, 3);  // 6 s after the first write, 3 after the second
  EXPECT_EQ(map.loaded_block_count(), 1u);
  // 3 + 2.5 = 5.5 seconds since the second write, which is past the timeout of 5.
  map.update_active_blocks({}, 2.5);
  EXPECT_EQ(map.loaded_block_count(), 0u);

  // An active block does not age; it waits from the step it stopped being active.
  const Vec3 centre{40, 8, 8};  // block (2,0,0)
  // Twelve seconds in all, more than twice the timeout, yet the block stays because it is active
  // in each step.
  for (int i = 0; i < 4; ++i) map.update_active_blocks({centre}, 3);
  EXPECT_TRUE(map.is_block_active({2, 0, 0}));
  map.update_active_blocks({}, 4);
  EXPECT_EQ(map.loaded_block_count(), 1u);
  map.set_node({40, 8, 8}, Node("test:dirt"));  // a write while inactive starts the wait again
  // By now 8 seconds have gone by without a centre but only 4 since the write, so the block must
  // still be loaded.
  map.update_active_blocks({}, 4);
  EXPECT_EQ(map.loaded_block_count(), 1u);
  map.update_active_blocks({}, 1.5);
  EXPECT_EQ(map.loaded_block_count(), 0u);
  // Both were saved on the way out.
  ASSERT_NE(map.load_block({2, 0, 0}), nullptr);
  ASSERT_NE(map.load_block({0, 0, 0}), nullptr);
  EXPECT_EQ(map.get_node({40, 8, 8}).name, "test:dirt");
  EXPECT_EQ(map.get_node({1, 2, 1}).name, "test:stone");
}

TEST(BlockStorage, WithoutAStoreBlocksStayLoaded) {
  World w;
  // The second argument starts the world without a store. Unloading would then destroy the only
  // copy of the block, so even 1000 idle seconds must leave it in memory.
  Map& map = w.start({}, false);
  map.set_node({1, 1, 1}, Node("test:stone"));
  map.update_active_blocks({}, 1000);
  EXPECT_EQ(map.get_node({1, 1, 1}).name, "test:stone");
  EXPECT_EQ(map.save_all(), 0);
}

TEST(BlockStorage, DeleteBlocksRemovesThemEverywhere) {
  World w;
  Map& map = w.start();
  map.set_node({1, 1, 1}, Node("test:stone"));
  map.set_node({33, 1, 1}, Node("test:stone"));
  map.save_all();
  // The corners are block coordinates and both are included, so nodes with x from 0 to 31 go. The
  // stone at x = 33 is in block (2,0,0) and stays stored.
  map.delete_blocks({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(map.get_node({1, 1, 1}).name, "ignore");
  EXPECT_FALSE(w.store.load({0, 0, 0}).has_value());
  EXPECT_TRUE(w.store.load({2, 0, 0}).has_value());
  // Loading finds nothing either, which shows that the block is gone from the store and not just
  // from memory.
  EXPECT_EQ(map.load_block({0, 0, 0}), nullptr);
}

}  // namespace
}  // namespace engine::testing_world
