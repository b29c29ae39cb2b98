#include "engine/storage/player_store.h"

#include <cmath>
#include <stdexcept>

#include "engine/storage/inventory_text.h"
#include "engine/storage/sqlite.h"

namespace engine {

namespace {

// SQLite keeps NaN as NULL, so a record with one would come back different: refuse it.
void check_storable(const PlayerRecord& r) {
  const double values[] = {r.position.x, r.position.y, r.position.z, r.pitch, r.yaw};
  for (double v : values)
    if (!std::isfinite(v))
      throw std::invalid_argument("player \"" + r.name +
                                  "\": position or look direction is not a finite number");
}

}  // namespace

// ---- MemoryPlayerStore ----

void MemoryPlayerStore::save(const PlayerRecord& record) {
  check_storable(record);
  put(record);
}

// ---- SqlitePlayerStore ----

namespace {

constexpr int64_t SCHEMA_VERSION = 1;

constexpr const char* SCHEMA =
    "CREATE TABLE players ("
    " name BLOB PRIMARY KEY NOT NULL,"
    " pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL,"
    " pitch REAL NOT NULL, yaw REAL NOT NULL,"
    " hp INTEGER NOT NULL, breath INTEGER NOT NULL,"
    " inventory BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE player_metadata ("
    " player BLOB NOT NULL REFERENCES players (name) ON DELETE CASCADE,"
    " key BLOB NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY (player, key)) WITHOUT ROWID;";

}  // namespace

struct SqlitePlayerStore::Impl {
  explicit Impl(const std::filesystem::path& path)
      : db(path, SCHEMA_VERSION, SCHEMA),
        load_player(db,
                    "SELECT pos_x, pos_y, pos_z, pitch, yaw, hp, breath, inventory"
                    " FROM players WHERE name = ?1"),
        load_meta(db, "SELECT key, value FROM player_metadata WHERE player = ?1"),
        write_player(db,
                     "INSERT INTO players (name, pos_x, pos_y, pos_z, pitch, yaw, hp, breath,"
                     " inventory) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                     " ON CONFLICT (name) DO UPDATE SET pos_x = excluded.pos_x,"
                     " pos_y = excluded.pos_y, pos_z = excluded.pos_z, pitch = excluded.pitch,"
                     " yaw = excluded.yaw, hp = excluded.hp, breath = excluded.breath,"
                     " inventory = excluded.inventory"),
        clear_meta(db, "DELETE FROM player_metadata WHERE player = ?1"),
        write_meta(db, "INSERT INTO player_metadata (player, key, value) VALUES (?1, ?2, ?3)"),
        remove_player(db, "DELETE FROM players WHERE name = ?1"),
        list(db, "SELECT name FROM players ORDER BY name") {}

  SqliteDatabase db;
  SqliteStatement load_player, load_meta, write_player, clear_meta, write_meta, remove_player, list;
};

SqlitePlayerStore::SqlitePlayerStore(const std::filesystem::path& path)
    : impl_(std::make_unique<Impl>(path)) {}

SqlitePlayerStore::~SqlitePlayerStore() = default;

std::optional<PlayerRecord> SqlitePlayerStore::load(std::string_view name) {
  PlayerRecord r;
  r.name = std::string(name);
  std::string inventory_text;
  {
    SqliteStatement& s = impl_->load_player;
    SqliteStatement::Use use(s);
    s.bind_blob(1, name);
    if (!s.step()) return std::nullopt;
    r.position = {s.column_double(0), s.column_double(1), s.column_double(2)};
    r.pitch = s.column_double(3);
    r.yaw = s.column_double(4);
    r.hp = int(s.column_int(5));
    r.breath = int(s.column_int(6));
    inventory_text = s.column_bytes(7);
  }
  std::string error;
  if (!inventory_from_text(inventory_text, r.inventory, &error))
    throw StorageError(impl_->db.path().string() + ": player \"" + escape_line_bytes(r.name) +
                       "\": " + error);
  SqliteStatement& m = impl_->load_meta;
  SqliteStatement::Use use(m);
  m.bind_blob(1, name);
  while (m.step()) r.metadata.insert_or_assign(m.column_bytes(0), m.column_bytes(1));
  return r;
}

void SqlitePlayerStore::save(const PlayerRecord& r) {
  check_storable(r);
  std::string inventory_text = inventory_to_text(r.inventory);
  SqliteDatabase::Transaction t(impl_->db);
  {
    SqliteStatement& s = impl_->write_player;
    SqliteStatement::Use use(s);
    s.bind_blob(1, r.name);
    s.bind_double(2, r.position.x);
    s.bind_double(3, r.position.y);
    s.bind_double(4, r.position.z);
    s.bind_double(5, r.pitch);
    s.bind_double(6, r.yaw);
    s.bind_int(7, r.hp);
    s.bind_int(8, r.breath);
    s.bind_blob(9, inventory_text);
    s.run();
  }
  {
    SqliteStatement& s = impl_->clear_meta;
    SqliteStatement::Use use(s);
    s.bind_blob(1, r.name);
    s.run();
  }
  for (const auto& [key, value] : r.metadata) {
    SqliteStatement& s = impl_->write_meta;
    SqliteStatement::Use use(s);
    s.bind_blob(1, r.name);
    s.bind_blob(2, key);
    s.bind_blob(3, value);
    s.run();
  }
  t.commit();
}

bool SqlitePlayerStore::remove(std::string_view name) {
  // The metadata rows go with the player (ON DELETE CASCADE).
  SqliteStatement& s = impl_->remove_player;
  SqliteStatement::Use use(s);
  s.bind_blob(1, name);
  s.run();
  return impl_->db.changes() > 0;
}

std::vector<std::string> SqlitePlayerStore::list_names() {
  return impl_->list.column_bytes_of_rows();
}

}  // namespace engine
