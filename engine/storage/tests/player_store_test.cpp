/*
 * Checks that player records survive storage whole, in memory and in the world database. The typed
 * tests save records built by sample_player, reopen the backend and compare complete records, so a
 * field lost on the way shows up without a check of its own. They also cover replacing, removing
 * and refusing records. The last test damages a stored inventory through a raw SQLite connection
 * and expects loading to report it.
 */
#include "engine/storage/player_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/storage/inventory_text.h"
#include "engine/storage/sqlite.h"
#include "engine/storage/storage_error.h"
#include "engine/storage/tests/store_backends.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

using engine::testing::TempDir;

template <class Backend>
using PlayerStoreTest = testing::StoreTest<Backend, PlayerStore>;

using Backends = ::testing::Types<testing::MemoryBackend<PlayerStore, MemoryPlayerStore>,
                                  testing::DatabaseBackend<PlayerStore, &WorldDatabase::players>>;
TYPED_TEST_SUITE(PlayerStoreTest, Backends);

// Every call with the same name builds an equal record, so tests call it again for the expected
// value instead of keeping a copy.
PlayerRecord sample_player(std::string name) {
  PlayerRecord r;
  r.name = std::move(name);
  // The fractions are multiples of 1/8 and exact in binary, so records can be compared with == and
  // no tolerance.
  r.position = {12.5, -3.25, 1e6 + 0.125};
  r.pitch = -45.5;
  r.yaw = 359.75;
  r.hp = 7;
  r.breath = 0;
  r.inventory.set_size("main", 32);
  r.inventory.set_width("main", 8);
  r.inventory.set_stack("main", 0, ItemStack("default:stone", 99));
  // Slot 31 is the last of the 32, which catches a slot range that ends one too early.
  r.inventory.set_stack("main", 31, ItemStack("default:pick_steel", 1, 12345));
  ItemStack book("default:book_written", 1);
  book.meta().set_string("text", "line one\nline two % 100\t\"quoted\" ünïcödé");
  book.meta().set_string("owner", "sam");
  r.inventory.set_stack("main", 5, book);
  r.inventory.set_size("craft", 9);
  r.inventory.set_width("craft", 3);
  r.inventory.set_stack("craft", 4, ItemStack("default:stick", 2));
  // This list has one slot and no item, so its odd name has to survive without any content beside
  // it.
  r.inventory.set_size("odd list name %\n;'", 1);
  r.metadata["homes:home"] = "(1,2,3)";
  r.metadata[""] = "empty key";
  r.metadata["quote\"'; --"] = "semi;colon";
  r.metadata["ключ"] = "значение";
  // The lengths are given because the literals hold a zero byte; without them key and value would
  // both shrink to "nul".
  r.metadata[std::string("nul\0key", 7)] = std::string("nul\0value", 9);
  return r;
}

TYPED_TEST(PlayerStoreTest, RecordsRoundTripWithOddNames) {
  const std::vector<std::string> names = {"sam", "O'Brien\"; DROP TABLE players; --", "Zoë",
                                          std::string("nul\0name", 8), ""};
  // All the records are saved before any is read, so names that were cut or altered into one
  // another would overwrite each other here.
  for (const std::string& n : names) this->store->save(sample_player(n));
  this->reopen();
  for (const std::string& n : names) {
    auto got = this->store->load(n);
    ASSERT_TRUE(got.has_value()) << n;
    EXPECT_EQ(*got, sample_player(n)) << n;
    EXPECT_EQ(got->inventory.get_width("craft"), 3);
    EXPECT_EQ(got->inventory.get_size("main"), 32);
  }
  EXPECT_FALSE(this->store->load("nobody").has_value());
  // Names match exactly: "sam" is stored, but a trailing blank makes it another player.
  EXPECT_FALSE(this->store->load("sam ").has_value());
}

TYPED_TEST(PlayerStoreTest, SavingAgainReplacesEverything) {
  this->store->save(sample_player("sam"));
  PlayerRecord r;
  r.name = "sam";
  r.position = {1, 2, 3};
  r.inventory.set_size("main", 4);
  r.metadata["only"] = "this";
  // The new record lacks the "craft" list and the old metadata, so a save that merged by key would
  // leave them behind.
  this->store->save(r);
  this->reopen();
  auto got = this->store->load("sam");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, r);  // the old lists and metadata keys are gone
}

TYPED_TEST(PlayerStoreTest, RemoveAndListNames) {
  for (const char* n : {"carol", "alice", "bob"}) this->store->save(sample_player(n));
  EXPECT_TRUE(this->store->remove("bob"));
  // The second removal returns false because it finds no such player; that is not an error.
  EXPECT_FALSE(this->store->remove("bob"));
  this->reopen();
  EXPECT_EQ(this->store->list_names(), (std::vector<std::string>{"alice", "carol"}));
  EXPECT_FALSE(this->store->load("bob").has_value());
  // A player saved again after removal starts from the new record only.
  PlayerRecord fresh;
  fresh.name = "bob";
  this->store->save(fresh);
  // Metadata left over from the first "bob" would reappear here, as the new record has none.
  EXPECT_EQ(this->store->load("bob"), fresh);
}

TYPED_TEST(PlayerStoreTest, NonFiniteNumbersAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; the value to plant
    // comes in as an argument.
    void (*spoil)(PlayerRecord&, double);
    double value;
  };
  const Case cases[] = {
      {"x nan", [](PlayerRecord& r, double v) { r.position.x = v; }, nan},
      {"z inf", [](PlayerRecord& r, double v) { r.position.z = v; }, -inf},
      {"pitch nan", [](PlayerRecord& r, double v) { r.pitch = v; }, nan},
      {"yaw inf", [](PlayerRecord& r, double v) { r.yaw = v; }, inf},
  };
  this->store->save(sample_player("sam"));
  for (const Case& c : cases) {
    PlayerRecord r = sample_player("sam");
    // The changed hp is a marker. If a refused save had written part of the record before finding
    // the bad number, the load below would return 1 instead of 7.
    r.hp = 1;
    c.spoil(r, c.value);
    EXPECT_THROW(this->store->save(r), std::invalid_argument) << c.what;
    EXPECT_EQ(this->store->load("sam"), sample_player("sam")) << c.what;  // unchanged
  }
}

TEST(WorldDatabase, UnreadableInventoryIsAnError) {
  TempDir dir;
  {
    WorldDatabase db(dir.path());
    db.players().save(sample_player("sam"));
    // Without the commit the player would not be in the file, and the raw update below would match
    // no row.
    db.commit();
  }
  {
    SqliteDatabase db(dir / "map.sqlite");
    SqliteStatement s(db, "UPDATE players SET inventory = ?1 WHERE name = ?2");
    // The text announces three slots but holds one and has no "end", so it is cut short rather
    // than empty.
    s.bind_blob(1, "trov-inventory 1\nlist 3 0 main\nempty\n");
    // SQLite never treats a TEXT value as equal to a BLOB, so the name is bound as a blob to match
    // the stored key.
    s.bind_blob(2, "sam");
    s.run();
  }
  WorldDatabase db(dir.path());
  try {
    db.players().load("sam");
    FAIL() << "a truncated inventory was read";
  } catch (const StorageError& e) {
    // The message must name the player, so that the damaged record can be found.
    EXPECT_NE(std::string(e.what()).find("sam"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace engine
