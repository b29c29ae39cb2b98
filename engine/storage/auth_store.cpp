#include "engine/storage/auth_store.h"

#include <stdexcept>

#include "engine/storage/password_hash.h"
#include "engine/storage/sqlite.h"

namespace engine {

namespace {

void check_storable(const AuthRecord& r) {
  if (!r.password.empty() && !is_password_hash(r.password))
    throw std::invalid_argument("auth record of \"" + r.name +
                                "\": the password is not a salted hash; refusing to store it");
}

constexpr int64_t SCHEMA_VERSION = 1;

constexpr const char* SCHEMA =
    "CREATE TABLE auth ("
    " name BLOB PRIMARY KEY NOT NULL,"
    " password BLOB NOT NULL,"
    " last_login INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE user_privileges ("
    " name BLOB NOT NULL REFERENCES auth (name) ON DELETE CASCADE,"
    " privilege BLOB NOT NULL,"
    " PRIMARY KEY (name, privilege)) WITHOUT ROWID;";

}  // namespace

// ---- MemoryAuthStore ----

void MemoryAuthStore::save(const AuthRecord& record) {
  check_storable(record);
  put(record);
}

// ---- SqliteAuthStore ----

struct SqliteAuthStore::Impl {
  explicit Impl(const std::filesystem::path& path)
      : db(path, SCHEMA_VERSION, SCHEMA),
        load_auth(db, "SELECT password, last_login FROM auth WHERE name = ?1"),
        load_privs(db, "SELECT privilege FROM user_privileges WHERE name = ?1"),
        write_auth(db,
                   "INSERT INTO auth (name, password, last_login) VALUES (?1, ?2, ?3)"
                   " ON CONFLICT (name) DO UPDATE SET password = excluded.password,"
                   " last_login = excluded.last_login"),
        clear_privs(db, "DELETE FROM user_privileges WHERE name = ?1"),
        write_priv(db, "INSERT INTO user_privileges (name, privilege) VALUES (?1, ?2)"),
        remove_auth(db, "DELETE FROM auth WHERE name = ?1"),
        list(db, "SELECT name FROM auth ORDER BY name") {}

  SqliteDatabase db;
  SqliteStatement load_auth, load_privs, write_auth, clear_privs, write_priv, remove_auth, list;
};

SqliteAuthStore::SqliteAuthStore(const std::filesystem::path& path)
    : impl_(std::make_unique<Impl>(path)) {}

SqliteAuthStore::~SqliteAuthStore() = default;

std::optional<AuthRecord> SqliteAuthStore::load(std::string_view name) {
  AuthRecord r;
  r.name = std::string(name);
  {
    SqliteStatement& s = impl_->load_auth;
    SqliteStatement::Use use(s);
    s.bind_blob(1, name);
    if (!s.step()) return std::nullopt;
    r.password = s.column_bytes(0);
    r.last_login = s.column_int(1);
  }
  SqliteStatement& p = impl_->load_privs;
  SqliteStatement::Use use(p);
  p.bind_blob(1, name);
  while (p.step()) r.privileges.insert(p.column_bytes(0));
  return r;
}

void SqliteAuthStore::save(const AuthRecord& r) {
  check_storable(r);
  SqliteDatabase::Transaction t(impl_->db);
  {
    SqliteStatement& s = impl_->write_auth;
    SqliteStatement::Use use(s);
    s.bind_blob(1, r.name);
    s.bind_blob(2, r.password);
    s.bind_int(3, r.last_login);
    s.run();
  }
  {
    SqliteStatement& s = impl_->clear_privs;
    SqliteStatement::Use use(s);
    s.bind_blob(1, r.name);
    s.run();
  }
  for (const std::string& priv : r.privileges) {
    SqliteStatement& s = impl_->write_priv;
    SqliteStatement::Use use(s);
    s.bind_blob(1, r.name);
    s.bind_blob(2, priv);
    s.run();
  }
  t.commit();
}

bool SqliteAuthStore::remove(std::string_view name) {
  SqliteStatement& s = impl_->remove_auth;
  SqliteStatement::Use use(s);
  s.bind_blob(1, name);
  s.run();
  return impl_->db.changes() > 0;
}

std::vector<std::string> SqliteAuthStore::list_names() {
  return impl_->list.column_bytes_of_rows();
}

}  // namespace engine
