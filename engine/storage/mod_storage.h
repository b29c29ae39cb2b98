#pragma once
// Per-package key-value storage. Each package gets one PackageStorage handle from the
// database; its texts are read once, changed in memory, and handed to the backend by
// ModStorageDb::save() (the world database stages them for its next commit, so they are
// written with the rest of the world).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/text_fields.h"

namespace engine {

class ModStorageDb;

// One package's keys and text values. Absent keys read as "" (or 0); setting "" removes a key.
class PackageStorage {
 public:
  using Fields = TextFieldMap;

  const std::string& package() const { return package_; }

  const std::string& get_string(std::string_view key) const;
  // Sets a value; "" removes the key.
  void set_string(std::string_view key, std::string_view value);
  // The value as a whole number: 0 when absent or not a number; a decimal is truncated.
  int64_t get_int(std::string_view key) const;
  void set_int(std::string_view key, int64_t value);
  // The value as a number: 0 when absent or not a number.
  double get_float(std::string_view key) const;
  // Written in the shortest text that reads back as the same number.
  void set_float(std::string_view key, double value);
  bool contains(std::string_view key) const;
  // Every key, sorted.
  std::vector<std::string> keys() const;
  // Every key with its value (the storage as one table).
  const Fields& fields() const { return fields_.fields(); }
  // Replaces everything with `fields` (entries with an empty value are dropped).
  void set_fields(const Fields& fields);
  // True when something changed since the last save.
  bool modified() const { return !dirty_.empty(); }

 private:
  friend class ModStorageDb;
  PackageStorage(std::string package, Fields fields) : package_(std::move(package)) {
    fields_.set_fields(std::move(fields));
  }

  std::string package_;
  TextFields fields_;  // get_int and get_float read these by the whole-text rule above
  std::set<std::string, std::less<>> dirty_;  // keys changed since the last save
};

// The storage of every package of a world. Backends derive from it.
class ModStorageDb {
 public:
  virtual ~ModStorageDb();

  // The package's storage handle, read from the backend on first use. The reference stays
  // valid for the database's lifetime.
  PackageStorage& storage(std::string_view package);
  // Hands every change of every handle to the backend at once; on failure throws and keeps
  // the changes, so the next save tries again.
  void save();
  // Packages that have stored keys (saved ones and handles with keys), sorted.
  std::vector<std::string> package_names();

 protected:
  struct Change {
    std::string package, key;
    std::optional<std::string> value;  // nullopt removes the key
  };
  virtual PackageStorage::Fields read_package(std::string_view package) = 0;
  // Applies every change, all or nothing.
  virtual void write_changes(const std::vector<Change>& changes) = 0;
  virtual std::vector<std::string> stored_package_names() = 0;

 private:
  std::map<std::string, std::unique_ptr<PackageStorage>, std::less<>> handles_;
};

class MemoryModStorageDb : public ModStorageDb {
 protected:
  PackageStorage::Fields read_package(std::string_view package) override;
  void write_changes(const std::vector<Change>& changes) override;
  std::vector<std::string> stored_package_names() override;

 private:
  std::map<std::string, PackageStorage::Fields, std::less<>> saved_;
};

}  // namespace engine
