/*
 * Checks the key and value storage that packages get, against a memory backend and the world
 * database. A change passes through up to three stages: set_string alters the package's handle,
 * save hands the changes to the backend, and for the database a commit makes them last. The typed
 * tests run the same expectations on both backends through save_and_reopen. The later tests look
 * at number conversion, at changes that stop short of a commit, and at a save that fails.
 */
#include "engine/storage/mod_storage.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/storage/storage_error.h"
#include "engine/storage/tests/store_backends.h"
#include "engine/storage/world_database.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

using engine::testing::TempDir;

template <class Backend>
class ModStorageTest : public testing::StoreTest<Backend, ModStorageDb> {
 protected:
  // Saves, then opens the database again (the memory backend keeps its object).
  void save_and_reopen() {
    // Saving has to come first: the database backend commits on reopening, and changes still held
    // in a handle would not be part of that commit.
    this->store->save();
    this->reopen();
    // The database backend destroys its WorldDatabase on reopening, so the old pointer is dead;
    // tests fetch their PackageStorage again for the same reason.
    db = this->store;
  }
  ModStorageDb* db = this->store;
};

using Backends =
    ::testing::Types<testing::MemoryBackend<ModStorageDb, MemoryModStorageDb>,
                     testing::DatabaseBackend<ModStorageDb, &WorldDatabase::mod_storage>>;
TYPED_TEST_SUITE(ModStorageTest, Backends);

TYPED_TEST(ModStorageTest, ValuesRoundTripPerPackage) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"spawn_points", "return {}"},
      {"quote\"'; DROP TABLE entries; --", "semi;colon"},
      {"ключ", "значение ✓"},
      {std::string("nul\0key", 7), std::string("\0\xff\n", 3)},
      {" ", "blank key"},
  };
  PackageStorage& w = this->db->storage("wildkin");
  for (const auto& [k, v] : entries) w.set_string(k, v);
  // The same key in a second package must neither overwrite the first value nor be overwritten by
  // it.
  this->db->storage("other").set_string("spawn_points", "not shared");
  this->save_and_reopen();
  PackageStorage& r = this->db->storage("wildkin");
  for (const auto& [k, v] : entries) {
    EXPECT_TRUE(r.contains(k)) << k;
    EXPECT_EQ(r.get_string(k), v) << k;
  }
  EXPECT_EQ(r.keys().size(), entries.size());
  EXPECT_EQ(this->db->storage("other").get_string("spawn_points"), "not shared");
  // The names come back sorted, not in the order of creation, which was "wildkin" first.
  EXPECT_EQ(this->db->package_names(), (std::vector<std::string>{"other", "wildkin"}));
}

TYPED_TEST(ModStorageTest, EmptyValueRemovesTheKey) {
  PackageStorage& s = this->db->storage("p");
  s.set_string("a", "1");
  s.set_string("b", "2");
  this->save_and_reopen();
  // The key was saved before, so the removal has to reach the backend as a change; dropping it
  // from the handle alone would bring it back on reopening.
  this->db->storage("p").set_string("a", "");
  EXPECT_FALSE(this->db->storage("p").contains("a"));
  this->save_and_reopen();
  PackageStorage& r = this->db->storage("p");
  EXPECT_FALSE(r.contains("a"));
  EXPECT_EQ(r.get_string("a"), "");
  EXPECT_EQ(r.keys(), (std::vector<std::string>{"b"}));
  // This removes the last key, and a package without keys is no longer listed.
  r.set_string("b", "");
  this->save_and_reopen();
  EXPECT_TRUE(this->db->package_names().empty());
}

TYPED_TEST(ModStorageTest, NumbersRoundTrip) {
  PackageStorage& s = this->db->storage("p");
  s.set_int("big", INT64_MIN);
  s.set_int("zero", 0);  // "0" is a value, not a removal
  // Both floats are compared exactly: a third needs 17 significant digits to survive as text, and
  // 5e-324 is the smallest positive double, lost if tiny values are flushed to zero.
  s.set_float("third", 1.0 / 3.0);
  s.set_float("tiny", 5e-324);
  this->save_and_reopen();
  PackageStorage& r = this->db->storage("p");
  EXPECT_EQ(r.get_int("big"), INT64_MIN);
  EXPECT_TRUE(r.contains("zero"));
  EXPECT_EQ(r.get_int("zero"), 0);
  EXPECT_EQ(r.get_float("third"), 1.0 / 3.0);
  EXPECT_EQ(r.get_float("tiny"), 5e-324);
}

TYPED_TEST(ModStorageTest, SetFieldsReplacesTheWholeTable) {
  PackageStorage& s = this->db->storage("p");
  s.set_string("old", "x");
  s.set_string("same", "y");
  this->save_and_reopen();
  // "old" is missing from the new table and goes, "same" stays, "new" is added, and "dropped" has
  // an empty value and so never becomes a key.
  this->db->storage("p").set_fields({{"same", "y"}, {"new", "z"}, {"dropped", ""}});
  this->save_and_reopen();
  EXPECT_EQ(this->db->storage("p").fields(), (PackageStorage::Fields{{"new", "z"}, {"same", "y"}}));
}

TEST(PackageStorage, NumberViewsOfTexts) {
  MemoryModStorageDb db;
  PackageStorage& s = db.storage("p");
  struct Case {
    const char* text;
    int64_t as_int;
    double as_float;
  };
  // The whole text must be a number, so a leading blank or trailing letters give 0. Fractions are
  // cut towards zero: -2.75 gives -2, where rounding down would give -3. The last row must be read
  // as an integer, since as a double it becomes 2^63, one more than INT64_MAX.
  const Case cases[] = {
      {"42", 42, 42},
      {"-7", -7, -7},
      {"2.75", 2, 2.75},
      {"-2.75", -2, -2.75},
      {"1e3", 1000, 1000},
      {"abc", 0, 0},
      {"12abc", 0, 0},
      {" 5", 0, 0},
      {"1e300", 0, 1e300},  // no whole number that large
      {"9223372036854775807", INT64_MAX, 9223372036854775807.0},
  };
  for (const Case& c : cases) {
    s.set_string("k", c.text);
    EXPECT_EQ(s.get_int("k"), c.as_int) << c.text;
    EXPECT_EQ(s.get_float("k"), c.as_float) << c.text;
  }
  EXPECT_EQ(s.get_int("absent"), 0);
  EXPECT_EQ(s.get_float("absent"), 0);
}

TEST(WorldDatabaseModStorage, ChangesAreWrittenOnlyBySaveAndCommit) {
  TempDir dir;
  {
    WorldDatabase world(dir.path());
    ModStorageDb& db = world.mod_storage();
    db.storage("p").set_string("saved", "1");
    db.save();
    world.commit();
    db.storage("p").set_string("staged", "2");
    db.save();  // staged, but never committed
    // The "staged" key is saved but not committed, and the two changes below do not even reach a
    // save.
    EXPECT_EQ(db.package_names(), (std::vector<std::string>{"p"}));
    db.storage("p").set_string("unsaved", "3");
    db.storage("p").set_string("saved", "changed");
    EXPECT_TRUE(db.storage("p").modified());
  }
  WorldDatabase world(dir.path());
  // Only the committed value is left: "staged" and "unsaved" are gone and "saved" is back to "1".
  EXPECT_EQ(world.mod_storage().storage("p").fields(), (PackageStorage::Fields{{"saved", "1"}}));
  EXPECT_FALSE(world.mod_storage().storage("p").modified());
}

// A backend whose writes fail while `failing` is set.
class FlakyModStorageDb : public MemoryModStorageDb {
 public:
  bool failing = true;
  // What the backend holds for a package, as a fresh handle would read it.
  PackageStorage::Fields stored(std::string_view package) { return read_package(package); }

 protected:
  void write_changes(const std::vector<Change>& changes) override {
    // Throwing before the base call means a failed save stores nothing, not even the first
    // package.
    if (failing) throw StorageError("disk full");
    MemoryModStorageDb::write_changes(changes);
  }
};

TEST(ModStorageDb, FailedSaveKeepsTheChangesForTheNextSave) {
  FlakyModStorageDb db;
  db.storage("a").set_string("k", "v");
  db.storage("b").set_string("k", "w");
  EXPECT_THROW(db.save(), StorageError);
  EXPECT_TRUE(db.storage("a").modified());
  EXPECT_TRUE(db.stored("a").empty());
  db.failing = false;
  // No value is set again before this save, so what it writes can only come from the changes kept
  // after the failure.
  db.save();
  EXPECT_FALSE(db.storage("a").modified());
  EXPECT_FALSE(db.storage("b").modified());
  EXPECT_EQ(db.stored("a"), (PackageStorage::Fields{{"k", "v"}}));
  EXPECT_EQ(db.stored("b"), (PackageStorage::Fields{{"k", "w"}}));
}

}  // namespace
}  // namespace engine
