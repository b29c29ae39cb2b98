/*
 * Keeps each block as one row under its three coordinates, through four statements prepared once
 * when the store opens. Each method binds its statement, steps it and lets a Use guard reset it,
 * so an exception leaves it ready for the next call. The statements are shared members, so a
 * method must finish with one before it is used again.
 */
#include "engine/storage/sqlite_block_store.h"

namespace engine {

namespace {

constexpr int64_t SCHEMA_VERSION = 1;

constexpr const char* SCHEMA =
    "CREATE TABLE blocks ("
    " x INTEGER NOT NULL, y INTEGER NOT NULL, z INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY (x, y, z))";

// Every statement that takes a position has it in ?1 to ?3, which leaves 4 for the data.
void bind_pos(SqliteStatement& s, Pos p) {
  s.bind_int(1, p.x);
  s.bind_int(2, p.y);
  s.bind_int(3, p.z);
}

}  // namespace

SqliteBlockStore::SqliteBlockStore(const std::filesystem::path& path)
    : db_(path, SCHEMA_VERSION, SCHEMA),
      load_(db_, "SELECT data FROM blocks WHERE x = ?1 AND y = ?2 AND z = ?3"),
      write_(db_,
             "INSERT INTO blocks (x, y, z, data) VALUES (?1, ?2, ?3, ?4)"
             " ON CONFLICT (x, y, z) DO UPDATE SET data = excluded.data"),
      remove_(db_, "DELETE FROM blocks WHERE x = ?1 AND y = ?2 AND z = ?3"),
      list_(db_, "SELECT x, y, z FROM blocks ORDER BY x, y, z") {}

std::optional<std::string> SqliteBlockStore::load(Pos blockpos) {
  SqliteStatement::Use use(load_);
  bind_pos(load_, blockpos);
  if (!load_.step()) return std::nullopt;
  return load_.column_bytes(0);
}

void SqliteBlockStore::save(const std::vector<std::pair<Pos, std::string>>& blocks) {
  // Returns before the transaction, so an empty save takes no write lock.
  if (blocks.empty()) return;
  SqliteDatabase::Transaction t(db_);
  for (const auto& [pos, bytes] : blocks) {
    // The guard belongs to the loop body: SQLite refuses new bindings on a statement that has been
    // stepped and not reset.
    SqliteStatement::Use use(write_);
    bind_pos(write_, pos);
    write_.bind_blob(4, bytes);
    write_.run();
  }
  t.commit();
}

void SqliteBlockStore::remove(Pos blockpos) {
  SqliteStatement::Use use(remove_);
  bind_pos(remove_, blockpos);
  remove_.run();
}

std::vector<Pos> SqliteBlockStore::list() {
  SqliteStatement::Use use(list_);
  std::vector<Pos> out;
  while (list_.step())
    out.emplace_back(int32_t(list_.column_int(0)), int32_t(list_.column_int(1)),
                     int32_t(list_.column_int(2)));
  return out;
}

}  // namespace engine
