#pragma once
// The two backends of the world's stores for the contract tests: the store kept in memory,
// and the world database's store, where "reopening" commits what is staged, closes the file
// and opens it again.

#include <memory>

#include "engine/storage/world_database.h"
#include "engine/testing/temp_dir.h"

namespace engine::testing {

template <class Store, class Memory>
class MemoryBackend {
 public:
  explicit MemoryBackend(const TempDir&) {}
  Store& store() { return store_; }
  void reopen() {}

 private:
  Memory store_;
};

template <class Store, Store& (WorldDatabase::*View)()>
class DatabaseBackend {
 public:
  explicit DatabaseBackend(const TempDir& dir)
      : dir_(dir.path()), db_(std::make_unique<WorldDatabase>(dir_)) {}
  Store& store() { return (*db_.*View)(); }
  void reopen() {
    db_->commit();
    db_.reset();
    db_ = std::make_unique<WorldDatabase>(dir_);
  }
  WorldDatabase& database() { return *db_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<WorldDatabase> db_;
};

// A typed test fixture over a backend: `store` points at the backend's store.
template <class Backend, class Store>
class StoreTest : public ::testing::Test {
 protected:
  void reopen() {
    backend.reopen();
    store = &backend.store();
  }
  TempDir dir;
  Backend backend{dir};
  Store* store = &backend.store();
};

}  // namespace engine::testing
