#pragma once
// Authentication records: a player's password record, privileges and last login. The world
// database (world_database.h) keeps them in the tables `auth` and `user_privileges`.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/memory_records.h"

namespace engine {

struct AuthRecord {
  std::string name;
  // A password record (password_hash.h), or "" for a player without a password. A store
  // refuses anything else, so a clear-text password is never written.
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

// Throws std::invalid_argument when `password` is neither empty nor a password record.
void check_storable(const AuthRecord& record);

class MemoryAuthStore final : public MemoryRecords<AuthStore, AuthRecord> {
 public:
  void save(const AuthRecord& record) override;
};

// Checks a player's password against the stored record; a record of an older form is stored
// anew in the current form when the password matches. False for an unknown player.
bool check_player_password(AuthStore& store, std::string_view name, std::string_view password);

}  // namespace engine
