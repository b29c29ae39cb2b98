#pragma once
// Authentication records (auth.sqlite): a player's password hash, privileges and last login.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/memory_records.h"

namespace engine {

struct AuthRecord {
  std::string name;
  // A salted hash from make_password_hash() (password_hash.h), or "" for a player without a
  // password. A store refuses anything else, so a clear-text password is never written.
  std::string password;
  std::set<std::string, std::less<>> privileges;
  int64_t last_login = 0;  // wall-clock seconds since 1970
  bool operator==(const AuthRecord&) const = default;
};

class AuthStore {
 public:
  virtual ~AuthStore() = default;
  // The stored record, or nullopt for an unknown player.
  virtual std::optional<AuthRecord> load(std::string_view name) = 0;
  // Stores (replaces) the record. Throws std::invalid_argument when `password` is neither
  // empty nor a password hash; StorageError on a storage failure.
  virtual void save(const AuthRecord& record) = 0;
  // Forgets the player; true when there was a record.
  virtual bool remove(std::string_view name) = 0;
  // Every stored name, sorted by their bytes.
  virtual std::vector<std::string> list_names() = 0;
};

class MemoryAuthStore final : public MemoryRecords<AuthStore, AuthRecord> {
 public:
  void save(const AuthRecord& record) override;
};

// Tables `auth (name, password, last_login)` and `user_privileges (name, privilege)`; texts are
// BLOBs, kept byte for byte.
class SqliteAuthStore final : public AuthStore {
 public:
  explicit SqliteAuthStore(const std::filesystem::path& path);
  ~SqliteAuthStore() override;

  std::optional<AuthRecord> load(std::string_view name) override;
  // One transaction: the record and its privileges are replaced together.
  void save(const AuthRecord& record) override;
  bool remove(std::string_view name) override;
  std::vector<std::string> list_names() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
