/*
 * Puts the memory store and the world database's block store through the same tests: any bytes at
 * any position, many blocks at once, and replacement. The stores are reopened between writing and
 * checking. The last two tests use the database alone and expect it to refuse a file that is
 * damaged or has too high a schema version.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <memory>

#include "engine/storage/sqlite.h"
#include "engine/storage/world_database.h"
#include "engine/world/block_store.h"
#include "engine/storage/tests/store_backends.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

using engine::testing::TempDir;

// Each backend, with a way to close and open it again on the same storage.
template <class Backend>
using BlockStoreTest = testing::StoreTest<Backend, BlockStore>;

using Backends = ::testing::Types<testing::MemoryBackend<BlockStore, MemoryBlockStore>,
                                  testing::DatabaseBackend<BlockStore, &WorldDatabase::blocks>>;
TYPED_TEST_SUITE(BlockStoreTest, Backends);

// Compressible bytes like a serialised block, different per position.
std::string block_bytes(Pos p, size_t size) {
  // The value grows by one every 97 bytes, giving long runs, and starts from the position: {1, 2,
  // 3} gives 7 + 26 + 3 = 36, so the first 97 bytes are 36 and the next 97 are 37. Negative sums
  // wrap as unsigned, and the mask keeps the low byte.
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i)
    s[i] = char((i / 97 + unsigned(p.x * 7 + p.y * 13 + p.z)) & 0xff);
  return s;
}

TYPED_TEST(BlockStoreTest, RoundTripsBlocksWithAnyBytes) {
  struct Case {
    Pos pos;
    std::string bytes;
  };
  // The extreme coordinates would expose a store that narrows positions or packs them together.
  // The length 18 counts the four NULs, the last of them at the very end, where a C string would
  // lose it.
  const std::vector<Case> cases = {
      {{0, 0, 0}, "plain"},
      {{-1, -1, -1}, std::string("nul\0in\0the\0middle\0", 18)},
      {{INT32_MIN, 0, INT32_MAX}, std::string(1, '\0')},
      {{INT32_MAX, INT32_MIN, -7}, "'; DROP TABLE blocks; --"},
      {{5, -2048, 2047}, ""},                                // empty, yet stored
      {{1, 2, 3}, block_bytes({1, 2, 3}, 8 * 1024 * 1024)},  // far larger than usual
      {{3, 2, 1}, "\xff\xfe\x80 not text"},
  };
  std::vector<std::pair<Pos, std::string>> batch;
  for (const Case& c : cases) batch.emplace_back(c.pos, c.bytes);
  this->store->save(batch);
  this->reopen();
  for (const Case& c : cases) {
    auto got = this->store->load(c.pos);
    // Stops the test here when a block is missing, since the next line dereferences the optional.
    ASSERT_TRUE(got.has_value()) << c.pos.x << "," << c.pos.y << "," << c.pos.z;
    EXPECT_EQ(*got, c.bytes) << c.pos.x << "," << c.pos.y << "," << c.pos.z;
  }
  // Neither position was saved, and each differs from the stored {0, 0, 0} in one coordinate, so a
  // lookup that ignores y or z would be caught.
  EXPECT_FALSE(this->store->load({0, 0, 1}).has_value());
  EXPECT_FALSE(this->store->load({0, 1, 0}).has_value());
}

TYPED_TEST(BlockStoreTest, ManyBlocksInOneSaveThenRemoveAndList) {
  std::vector<std::pair<Pos, std::string>> batch;
  // 10 * 6 * 10 = 600 blocks, on both sides of zero along each axis.
  for (int x = -5; x < 5; ++x)
    for (int y = -3; y < 3; ++y)
      for (int z = -5; z < 5; ++z) batch.emplace_back(Pos{x, y, z}, block_bytes({x, y, z}, 3000));
  this->store->save(batch);
  this->reopen();

  std::vector<Pos> listed = this->store->list();
  std::vector<Pos> expected;
  for (const auto& [p, b] : batch) expected.push_back(p);
  // Both lists are sorted, so this compares which positions are stored and not the order in which
  // list() gives them.
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  this->store->remove({0, 0, 0});
  this->store->remove({99, 99, 99});  // never stored: nothing happens
  this->reopen();
  EXPECT_FALSE(this->store->load({0, 0, 0}).has_value());
  // 599 remain: only the first removal had a block to take.
  EXPECT_EQ(this->store->list().size(), batch.size() - 1);
  // A block at the corner of the range must still have its own bytes after the removals.
  EXPECT_EQ(this->store->load({4, 2, -5}), block_bytes({4, 2, -5}, 3000));
}

TYPED_TEST(BlockStoreTest, SavingAgainReplacesTheBlock) {
  this->store->save({{{1, 1, 1}, "old"}, {{2, 2, 2}, "kept"}});
  this->store->save({{{1, 1, 1}, "new"}});
  this->reopen();
  EXPECT_EQ(this->store->load({1, 1, 1}), "new");
  EXPECT_EQ(this->store->load({2, 2, 2}), "kept");
  // A second row for {1, 1, 1} would make this 3.
  EXPECT_EQ(this->store->list().size(), 2u);
}

TEST(WorldDatabase, CorruptFileIsAnErrorAndStaysUntouched) {
  TempDir dir;
  auto path = dir / "map.sqlite";
  // Long enough to be read as a database file, but without the header SQLite expects.
  const std::string junk(10000, 'z');
  std::ofstream(path, std::ios::binary) << junk;
  EXPECT_THROW(WorldDatabase db(dir.path()), StorageError);
  std::ifstream in(path, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Comparing the whole content catches a failed open that truncates the file or writes a new
  // header into it.
  EXPECT_EQ(after, junk);
}

TEST(WorldDatabase, WrittenByANewerVersionIsRefused) {
  TempDir dir;
  {
    // The scope closes this database before the next block opens the same file by itself.
    WorldDatabase db(dir.path());
    db.blocks().save({{{0, 0, 0}, "block"}});
    db.commit();
  }
  {
    // The constructor without a schema does not look at the version, so it can open the file and
    // stamp another number on it.
    SqliteDatabase db(dir / "map.sqlite");
    // This must stay above the version WorldDatabase accepts, or the open below would succeed.
    db.set_user_version(3);
  }
  EXPECT_THROW(WorldDatabase db(dir.path()), StorageError);
}

}  // namespace
}  // namespace engine
