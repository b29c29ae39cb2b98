/*
 * Refuses clear-text passwords before a store keeps them, and verifies logins through the
 * AuthStore interface alone, so one check serves every backend.
 */
#include "engine/storage/auth_store.h"

#include <stdexcept>

#include "engine/storage/password_hash.h"

namespace engine {

void check_storable(const AuthRecord& r) {
  if (!r.password.empty() && !is_password_hash(r.password))
    throw std::invalid_argument("auth record of \"" + r.name +
                                "\": the password is not a password record; refusing to store it");
}

void MemoryAuthStore::save(const AuthRecord& record) {
  check_storable(record);
  put(record);
}

bool check_player_password(AuthStore& store, std::string_view name, std::string_view password) {
  std::optional<AuthRecord> record = store.load(name);
  if (!record) return false;
  PasswordCheck check = check_password(record->password, password);
  // The rewritten hash goes into the record just loaded, so save(), which replaces the whole
  // record, carries the privileges and last login along.
  if (check.matches && check.rewritten) {
    record->password = std::move(*check.rewritten);
    store.save(*record);
  }
  return check.matches;
}

}  // namespace engine
