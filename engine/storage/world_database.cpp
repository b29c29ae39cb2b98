/*
 * Keeps a whole world (blocks, players, auth records, package storage and metadata texts) in one
 * SQLite file, map.sqlite. Changes made through the stores collect in a shared in-memory Staged,
 * and loads look there before they ask the tables, so callers see their own uncommitted changes.
 * commit() writes everything staged in a single transaction and empties the staging only after
 * that has succeeded; what is not committed is lost when the object is destroyed. Construction has
 * a fixed order: open the connection, bring the schema up to date (moving in the files of an older
 * layout), then prepare the statements.
 */
#include "engine/storage/world_database.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/storage/auth_store.h"
#include "engine/storage/inventory_text.h"
#include "engine/storage/mod_storage.h"
#include "engine/storage/player_store.h"
#include "engine/storage/sqlite.h"
#include "engine/storage/world_folder.h"
#include "engine/world/block_store.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Version 1 held the blocks alone; the other parts of the world lived in files of their own.
constexpr int64_t SCHEMA_VERSION = 2;

// An ordinary rowid table (the key is an index beside it): block BLOBs of a few KB overflow
// a page, and such rows are written about twice as fast there as in a WITHOUT ROWID table.
constexpr const char* BLOCKS_SCHEMA =
    "CREATE TABLE blocks ("
    " x INTEGER NOT NULL, y INTEGER NOT NULL, z INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY (x, y, z))";

// Names and keys are BLOB columns, so they must be bound with bind_blob: in SQLite a TEXT value
// never equals a BLOB, and a lookup bound as text would find no row. The cascades work only on a
// connection with foreign keys enabled; remove_player and remove_auth rely on them.
constexpr const char* WORLD_SCHEMA =
    "CREATE TABLE players ("
    " name BLOB PRIMARY KEY NOT NULL,"
    " pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL,"
    " pitch REAL NOT NULL, yaw REAL NOT NULL,"
    " hp INTEGER NOT NULL, breath INTEGER NOT NULL,"
    " inventory BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE player_metadata ("
    " player BLOB NOT NULL REFERENCES players (name) ON DELETE CASCADE,"
    " key BLOB NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY (player, key)) WITHOUT ROWID;"
    "CREATE TABLE auth ("
    " name BLOB PRIMARY KEY NOT NULL,"
    " password BLOB NOT NULL,"
    " last_login INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE user_privileges ("
    " name BLOB NOT NULL REFERENCES auth (name) ON DELETE CASCADE,"
    " privilege BLOB NOT NULL,"
    " PRIMARY KEY (name, privilege)) WITHOUT ROWID;"
    "CREATE TABLE mod_storage ("
    " package BLOB NOT NULL, key BLOB NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY (package, key)) WITHOUT ROWID;"
    "CREATE TABLE world_meta ("
    " name BLOB PRIMARY KEY NOT NULL, text BLOB NOT NULL) WITHOUT ROWID;";

// The databases of the older layout: attached under `schema` while `copy` moves their rows in.
struct OldDatabase {
  const char* file;
  const char* schema;
  // May hold several statements; it runs inside the transaction that creates the new tables.
  const char* copy;
};
// The INSERTs name no columns, so each SELECT must list them in the order in which WORLD_SCHEMA
// declares them. Parent tables are copied first, because player_metadata and user_privileges refer
// to rows in players and auth.
constexpr OldDatabase OLD_DATABASES[] = {
    {"players.sqlite", "old_players",
     "INSERT INTO main.players SELECT name, pos_x, pos_y, pos_z, pitch, yaw, hp, breath,"
     " inventory FROM old_players.players;"
     "INSERT INTO main.player_metadata SELECT player, key, value"
     " FROM old_players.player_metadata;"},
    {"auth.sqlite", "old_auth",
     "INSERT INTO main.auth SELECT name, password, last_login FROM old_auth.auth;"
     "INSERT INTO main.user_privileges SELECT name, privilege FROM old_auth.user_privileges;"},
    {"mod_storage.sqlite", "old_mod_storage",
     "INSERT INTO main.mod_storage SELECT package, key, value FROM old_mod_storage.entries;"},
};

// The metadata files of the older layout; their texts move into world_meta as they are (they
// are checked when read, as the files were).
struct OldText {
  const char* file;
  std::string_view name;
};
constexpr OldText OLD_TEXTS[] = {{"env_meta.txt", ENV_META}, {"map_meta.txt", MAP_META}};

// Serves both map.sqlite, where `known` is SCHEMA_VERSION, and the attached older databases, where
// it is 1.
StorageError newer_schema(const fs::path& path, int64_t have, int64_t known) {
  return StorageError(path.string() + ": written by a newer version (schema " +
                      std::to_string(have) + ", this server knows up to " +
                      std::to_string(known) + "); refusing to open it");
}

// Renames a moved-in file (and what SQLite keeps beside it) out of the way; the world no
// longer reads it, and a failure here loses nothing.
void put_aside(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path from = file.string() + suffix;
    // The suffix stays at the end: players.sqlite-wal becomes players.sqlite.old-wal, the name
    // SQLite looks for beside players.sqlite.old, so the renamed database can still be opened with
    // its log.
    fs::path to = file.string() + ".old" + suffix;
    std::error_code ec;
    if (fs::exists(from, ec)) fs::rename(from, to, ec);
  }
}

// Brings the file to the current schema before any statement is prepared: a new file gets
// every table, an older layout is moved in, all in one transaction.
void bring_to_current_schema(SqliteDatabase& db, const fs::path& dir) {
  // SQLite reports 0 for a file that was never given a version, 1 means that only the blocks table
  // exists, and 2 is current.
  const int64_t have = db.user_version();
  if (have > SCHEMA_VERSION) throw newer_schema(db.path(), have, SCHEMA_VERSION);
  // Files of the older layout are not even looked for here, so one that could not be renamed
  // earlier is not moved in twice.
  if (have == SCHEMA_VERSION) return;
  // SQLite attaches and detaches only outside a transaction.
  std::vector<const OldDatabase*> attached;
  // Must run after the transaction has ended. A failed detach is swallowed so that it cannot
  // replace the error being reported.
  auto detach_all = [&] {
    for (const OldDatabase* old : attached) {
      std::string sql = std::string("DETACH DATABASE ") + old->schema;
      try {
        db.exec(sql.c_str());
      } catch (const StorageError&) {
        // Closing the connection detaches it anyway.
      }
    }
    attached.clear();
  };
  bool moving = false;  // an older layout is there to move in
  // Errors of the connection name map.sqlite: say which old file they came from.
  auto about = [&](const char* file, auto&& fn) {
    try {
      fn();
    } catch (const StorageError& e) {
      // Still a StorageError, so the outer catch sees it and adds its own ending: the message
      // starts with the old file's path and closes with "nothing was changed".
      throw StorageError((dir / file).string() + ": " + e.what());
    }
  };
  try {
    for (const OldText& old : OLD_TEXTS) {
      std::error_code ec;
      // This affects only the wording of a later error; the texts themselves are read inside the
      // transaction.
      moving |= fs::exists(dir / old.file, ec);
    }
    for (const OldDatabase& old : OLD_DATABASES) {
      std::error_code ec;
      // ATTACH creates a database that does not exist, so a missing file has to be skipped before
      // it.
      if (!fs::is_regular_file(dir / old.file, ec)) continue;
      // The schema name is the code's own; the file name goes in as a bound value.
      SqliteStatement attach(db, std::string("ATTACH DATABASE ?1 AS ") + old.schema);
      attach.bind_text(1, (dir / old.file).string());
      about(old.file, [&] { attach.run(); });
      // Recorded after the attach has succeeded, so detach_all names only schemas that are really
      // attached.
      attached.push_back(&old);
      moving = true;
    }
    SqliteDatabase::Transaction t(db);
    // A version 1 file already has its blocks table, and creating it again would fail; the other
    // tables are new in both cases.
    if (have == 0) db.exec(BLOCKS_SCHEMA);
    db.exec(WORLD_SCHEMA);
    for (const OldDatabase* old : attached) {
      int64_t v = 0;
      about(old->file, [&] {
        SqliteStatement version(db, std::string("PRAGMA ") + old->schema + ".user_version");
        v = version.step() ? version.column_int(0) : 0;
      });
      // Refused before its rows are copied, since `copy` knows only the version 1 columns.
      if (v > 1) throw newer_schema(dir / old->file, v, 1);
      if (v == 1) about(old->file, [&] { db.exec(old->copy); });  // 0: never given its tables
    }
    // Prepared after WORLD_SCHEMA has run, because preparing needs the table to exist. A plain
    // INSERT is enough, as the table is still empty.
    SqliteStatement meta(db, "INSERT INTO world_meta (name, text) VALUES (?1, ?2)");
    for (const OldText& old : OLD_TEXTS) {
      std::optional<std::string> text = read_world_text_file(dir / old.file);
      if (!text) continue;
      SqliteStatement::Use use(meta);
      meta.bind_blob(1, old.name);
      meta.bind_blob(2, *text);
      meta.run();
    }
    // The version is part of the transaction, so the file never claims schema 2 without having its
    // tables and the moved rows.
    db.set_user_version(SCHEMA_VERSION);
    t.commit();
  } catch (const StorageError& e) {
    // `t` belongs to the try block and is gone by now, so detaching is possible again.
    detach_all();
    // With nothing to move in, the error goes on unchanged, as the added text would be misleading.
    if (!moving) throw;
    throw StorageError(std::string(e.what()) + " (while moving the world into " +
                       db.path().filename().string() + "; nothing was changed)");
  }
  // The paths are collected first because detach_all empties `attached`.
  std::vector<fs::path> moved;
  for (const OldDatabase* old : attached) moved.push_back(dir / old->file);
  detach_all();
  // Renaming waits for both the commit and the detach: until the commit these files are the only
  // copy of their data, and until the detach SQLite has them open.
  for (const fs::path& f : moved) put_aside(f);
  for (const OldText& old : OLD_TEXTS) put_aside(dir / old.file);
}

// A stored whole number as an int, out-of-range values cut to its limits rather than wrapped.
int whole(int64_t v) {
  // With a 32-bit int, 3000000000 becomes 2147483647; plain wrapping would give -1294967296.
  return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The block statements that take a position all have it as ?1 to ?3; write_block adds its data as
// ?4.
void bind_pos(SqliteStatement& s, Pos p) {
  s.bind_int(1, p.x);
  s.bind_int(2, p.y);
  s.bind_int(3, p.z);
}

// Every table's statements; they run inside whatever transaction is open.
class Tables {
 public:
  // Preparing fails when a table is missing, so the schema must be current before this runs. The
  // column order of each SELECT is what the column numbers in the load methods refer to. ON
  // CONFLICT DO UPDATE changes the row in place, whereas a REPLACE would delete it first and set
  // off the cascades on its child rows.
  explicit Tables(SqliteDatabase& db)
      : db_(db),
        load_block_(db, "SELECT data FROM blocks WHERE x = ?1 AND y = ?2 AND z = ?3"),
        write_block_(db,
                     "INSERT INTO blocks (x, y, z, data) VALUES (?1, ?2, ?3, ?4)"
                     " ON CONFLICT (x, y, z) DO UPDATE SET data = excluded.data"),
        remove_block_(db, "DELETE FROM blocks WHERE x = ?1 AND y = ?2 AND z = ?3"),
        list_blocks_(db, "SELECT x, y, z FROM blocks ORDER BY x, y, z"),
        load_player_(db,
                     "SELECT pos_x, pos_y, pos_z, pitch, yaw, hp, breath, inventory"
                     " FROM players WHERE name = ?1"),
        load_player_meta_(db, "SELECT key, value FROM player_metadata WHERE player = ?1"),
        write_player_(db,
                      "INSERT INTO players (name, pos_x, pos_y, pos_z, pitch, yaw, hp, breath,"
                      " inventory) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                      " ON CONFLICT (name) DO UPDATE SET pos_x = excluded.pos_x,"
                      " pos_y = excluded.pos_y, pos_z = excluded.pos_z, pitch = excluded.pitch,"
                      " yaw = excluded.yaw, hp = excluded.hp, breath = excluded.breath,"
                      " inventory = excluded.inventory"),
        clear_player_meta_(db, "DELETE FROM player_metadata WHERE player = ?1"),
        write_player_meta_(db,
                           "INSERT INTO player_metadata (player, key, value) VALUES (?1, ?2, ?3)"),
        remove_player_(db, "DELETE FROM players WHERE name = ?1"),
        list_players_(db, "SELECT name FROM players ORDER BY name"),
        load_auth_(db, "SELECT password, last_login FROM auth WHERE name = ?1"),
        load_privs_(db, "SELECT privilege FROM user_privileges WHERE name = ?1"),
        write_auth_(db,
                    "INSERT INTO auth (name, password, last_login) VALUES (?1, ?2, ?3)"
                    " ON CONFLICT (name) DO UPDATE SET password = excluded.password,"
                    " last_login = excluded.last_login"),
        clear_privs_(db, "DELETE FROM user_privileges WHERE name = ?1"),
        write_priv_(db, "INSERT INTO user_privileges (name, privilege) VALUES (?1, ?2)"),
        remove_auth_(db, "DELETE FROM auth WHERE name = ?1"),
        list_auth_(db, "SELECT name FROM auth ORDER BY name"),
        read_package_(db, "SELECT key, value FROM mod_storage WHERE package = ?1"),
        write_entry_(db,
                     "INSERT INTO mod_storage (package, key, value) VALUES (?1, ?2, ?3)"
                     " ON CONFLICT (package, key) DO UPDATE SET value = excluded.value"),
        remove_entry_(db, "DELETE FROM mod_storage WHERE package = ?1 AND key = ?2"),
        packages_(db, "SELECT DISTINCT package FROM mod_storage ORDER BY package"),
        read_meta_(db, "SELECT text FROM world_meta WHERE name = ?1"),
        write_meta_(db,
                    "INSERT INTO world_meta (name, text) VALUES (?1, ?2)"
                    " ON CONFLICT (name) DO UPDATE SET text = excluded.text") {}

  // ---- blocks ----
  std::optional<std::string> load_block(Pos p) {
    SqliteStatement::Use use(load_block_);
    bind_pos(load_block_, p);
    // No row gives nullopt, while a stored block of zero bytes gives an empty string.
    if (!load_block_.step()) return std::nullopt;
    return load_block_.column_bytes(0);
  }
  // The bytes are not copied: they stay put until the statement is reset below.
  void write_block(Pos p, std::string_view bytes) {
    SqliteStatement::Use use(write_block_);
    bind_pos(write_block_, p);
    // `bytes` must stay alive and unchanged through run(). In commit() it points into Staged,
    // which is cleared only after the transaction.
    write_block_.bind_blob_in_place(4, bytes);
    write_block_.run();
  }
  void remove_block(Pos p) {
    SqliteStatement::Use use(remove_block_);
    bind_pos(remove_block_, p);
    remove_block_.run();
  }
  std::vector<Pos> block_positions() {
    SqliteStatement::Use use(list_blocks_);
    std::vector<Pos> out;
    while (list_blocks_.step())
      out.emplace_back(int32_t(list_blocks_.column_int(0)), int32_t(list_blocks_.column_int(1)),
                       int32_t(list_blocks_.column_int(2)));
    return out;
  }

  // ---- players ----
  std::optional<PlayerRecord> load_player(std::string_view name) {
    PlayerRecord r;
    r.name = std::string(name);
    std::string inventory_text;
    {
      // The values are copied out within this scope, because a statement's columns are no longer
      // readable once it is reset.
      SqliteStatement& s = load_player_;
      SqliteStatement::Use use(s);
      s.bind_blob(1, name);
      if (!s.step()) return std::nullopt;
      r.position = {s.column_double(0), s.column_double(1), s.column_double(2)};
      r.pitch = s.column_double(3);
      r.yaw = s.column_double(4);
      r.hp = whole(s.column_int(5));
      r.breath = whole(s.column_int(6));
      inventory_text = s.column_bytes(7);
    }
    std::string error;
    // An unreadable inventory fails the whole load. Returning the player with an empty one would
    // let the next save overwrite the stored items.
    if (!inventory_from_text(inventory_text, r.inventory, &error))
      throw StorageError(db_.path().string() + ": player \"" + escape_line_bytes(r.name) +
                         "\": " + error);
    SqliteStatement& m = load_player_meta_;
    SqliteStatement::Use use(m);
    // Reached only when the player row exists, so metadata alone never makes a player.
    m.bind_blob(1, name);
    while (m.step()) r.metadata.insert_or_assign(m.column_bytes(0), m.column_bytes(1));
    return r;
  }
  // Replaces the player as a whole. The players row is written first because the metadata rows
  // refer to it, and the caller must hold a transaction, or a stop between the delete and the
  // inserts would lose metadata.
  void write_player(const PlayerRecord& r) {
    {
      SqliteStatement& s = write_player_;
      SqliteStatement::Use use(s);
      s.bind_blob(1, r.name);
      s.bind_double(2, r.position.x);
      s.bind_double(3, r.position.y);
      s.bind_double(4, r.position.z);
      s.bind_double(5, r.pitch);
      s.bind_double(6, r.yaw);
      s.bind_int(7, r.hp);
      s.bind_int(8, r.breath);
      // The text is a temporary that is gone before run(), so the in-place bind used for blocks
      // would not do here.
      s.bind_blob(9, inventory_to_text(r.inventory));
      s.run();
    }
    // Clearing first makes dropped keys disappear: with a and b stored and only b in the record,
    // just b remains.
    run_with_name(clear_player_meta_, r.name);
    for (const auto& [key, value] : r.metadata) {
      SqliteStatement& s = write_player_meta_;
      SqliteStatement::Use use(s);
      s.bind_blob(1, r.name);
      s.bind_blob(2, key);
      s.bind_blob(3, value);
      s.run();
    }
  }
  // The metadata rows go with the player (ON DELETE CASCADE).
  void remove_player(std::string_view name) { run_with_name(remove_player_, name); }
  std::vector<std::string> player_names() { return list_players_.column_bytes_of_rows(); }

  // ---- auth ----
  std::optional<AuthRecord> load_auth(std::string_view name) {
    AuthRecord r;
    r.name = std::string(name);
    {
      SqliteStatement& s = load_auth_;
      SqliteStatement::Use use(s);
      s.bind_blob(1, name);
      if (!s.step()) return std::nullopt;
      r.password = s.column_bytes(0);
      r.last_login = s.column_int(1);
    }
    // An account without privilege rows still loads, with an empty set.
    SqliteStatement& p = load_privs_;
    SqliteStatement::Use use(p);
    p.bind_blob(1, name);
    while (p.step()) r.privileges.insert(p.column_bytes(0));
    return r;
  }
  void write_auth(const AuthRecord& r) {
    {
      SqliteStatement& s = write_auth_;
      SqliteStatement::Use use(s);
      s.bind_blob(1, r.name);
      s.bind_blob(2, r.password);
      s.bind_int(3, r.last_login);
      s.run();
    }
    // As with player metadata, the old rows are deleted and the record's set inserted, so a
    // privilege missing from the record is revoked.
    run_with_name(clear_privs_, r.name);
    for (const std::string& priv : r.privileges) {
      SqliteStatement& s = write_priv_;
      SqliteStatement::Use use(s);
      s.bind_blob(1, r.name);
      s.bind_blob(2, priv);
      s.run();
    }
  }
  // The user_privileges rows go with the account through the cascade.
  void remove_auth(std::string_view name) { run_with_name(remove_auth_, name); }
  std::vector<std::string> auth_names() { return list_auth_.column_bytes_of_rows(); }

  // ---- package storage ----
  PackageStorage::Fields read_package(std::string_view package) {
    SqliteStatement& s = read_package_;
    SqliteStatement::Use use(s);
    s.bind_blob(1, package);
    PackageStorage::Fields out;
    while (s.step()) {
      std::string value = s.column_bytes(1);
      // An empty value counts as no entry, so such a row reads as if the key were absent.
      if (!value.empty()) out.insert_or_assign(s.column_bytes(0), std::move(value));
    }
    return out;
  }
  void write_entry(std::string_view package, std::string_view key,
                   const std::optional<std::string>& value) {
    // nullopt selects the DELETE, which has only two parameters; that is why ?3 is bound for a
    // write alone.
    SqliteStatement& s = value ? write_entry_ : remove_entry_;
    SqliteStatement::Use use(s);
    s.bind_blob(1, package);
    s.bind_blob(2, key);
    if (value) s.bind_blob(3, *value);
    s.run();
  }
  std::vector<std::string> package_names() { return packages_.column_bytes_of_rows(); }

  // ---- world metadata ----
  std::optional<std::string> read_meta(std::string_view name) {
    SqliteStatement::Use use(read_meta_);
    read_meta_.bind_blob(1, name);
    if (!read_meta_.step()) return std::nullopt;
    return read_meta_.column_bytes(0);
  }
  void write_meta(std::string_view name, std::string_view text) {
    SqliteStatement::Use use(write_meta_);
    write_meta_.bind_blob(1, name);
    write_meta_.bind_blob(2, text);
    write_meta_.run();
  }

 private:
  // For statements whose only parameter is the name, as ?1. Deleting a name that has no rows does
  // nothing.
  static void run_with_name(SqliteStatement& s, std::string_view name) {
    SqliteStatement::Use use(s);
    s.bind_blob(1, name);
    s.run();
  }

  // A reference, so the connection must outlive this object; it is also used to name the file in
  // load_player's error.
  SqliteDatabase& db_;
  SqliteStatement load_block_, write_block_, remove_block_, list_blocks_;
  SqliteStatement load_player_, load_player_meta_, write_player_, clear_player_meta_,
      write_player_meta_, remove_player_, list_players_;
  SqliteStatement load_auth_, load_privs_, write_auth_, clear_privs_, write_priv_, remove_auth_,
      list_auth_;
  SqliteStatement read_package_, write_entry_, remove_entry_, packages_;
  SqliteStatement read_meta_, write_meta_;
};

// What the stores were given since the last commit; nullopt marks a removal.
struct Staged {
  // Each map holds one entry per key, so the last change wins: a save followed by a remove leaves
  // just the nullopt, and the commit runs a single DELETE.
  std::map<Pos, std::optional<std::string>> blocks;
  std::map<std::string, std::optional<PlayerRecord>, std::less<>> players;
  std::map<std::string, std::optional<AuthRecord>, std::less<>> auth;
  // Keyed by package, then key, which keeps the entries of one package next to each other for
  // StagedModStorage::read_package.
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> entries;
  // No optional here: a metadata text can be replaced but not removed.
  std::map<std::string, std::string, std::less<>> meta;

  bool empty() const {
    return blocks.empty() && players.empty() && auth.empty() && entries.empty() && meta.empty();
  }
  // Assigns into the same object, so the references that the stores hold to these maps stay valid
  // after a commit.
  void clear() { *this = Staged(); }
};

// Lays the staged blocks over the stored ones. It writes nothing to the tables itself;
// WorldDatabase::commit does that from the same map.
class StagedBlocks final : public BlockStore {
 public:
  StagedBlocks(Tables& tables, Staged& staged) : tables_(tables), staged_(staged.blocks) {}

  std::optional<std::string> load(Pos p) override {
    // A staged removal is found too and returns its nullopt, which hides the row still in the
    // table.
    if (auto it = staged_.find(p); it != staged_.end()) return it->second;
    return tables_.load_block(p);
  }
  void save(std::vector<std::pair<Pos, std::string>> blocks) override {
    for (auto& [p, bytes] : blocks) staged_.insert_or_assign(p, std::move(bytes));
  }
  // Staged even when no such block is stored; the DELETE then matches nothing.
  void remove(Pos p) override { staged_.insert_or_assign(p, std::nullopt); }
  // Ordered by x, then y, then z.
  std::vector<Pos> list() override {
    std::vector<Pos> stored = tables_.block_positions();
    // Returns the query's order directly, so its ORDER BY must agree with the order of Pos that
    // the set below uses.
    if (staged_.empty()) return stored;
    std::set<Pos> all(stored.begin(), stored.end());
    for (const auto& [p, bytes] : staged_)
      if (bytes)
        all.insert(p);
      else
        all.erase(p);
    return {all.begin(), all.end()};
  }

 private:
  Tables& tables_;
  std::map<Pos, std::optional<std::string>>& staged_;
};

// A store keyed by player name whose records are staged until the commit.
template <class Store, class Record>
class StagedRecords : public Store {
 public:
  using Map = std::map<std::string, std::optional<Record>, std::less<>>;
  explicit StagedRecords(Map& staged) : staged_(staged) {}

  std::optional<Record> load(std::string_view name) override {
    if (auto it = staged_.find(name); it != staged_.end()) return it->second;
    return read(name);
  }
  void save(const Record& r) override {
    // Checked before staging, so that a refusal reaches the caller of save and does not stop a
    // later commit with everything else in it.
    check_storable(r);
    staged_.insert_or_assign(r.name, r);
  }
  bool remove(std::string_view name) override {
    // Asked before the marker is staged, and through the staging: removing the same stored name
    // twice returns true, then false.
    bool had = load(name).has_value();
    staged_.insert_or_assign(std::string(name), std::nullopt);
    return had;
  }
  std::vector<std::string> list_names() override {
    std::vector<std::string> stored = stored_names();
    // Without staged changes the names come back in the order of the query; otherwise they are
    // merged through a set, which also drops the duplicate of a stored and staged name.
    if (staged_.empty()) return stored;
    std::set<std::string> all(stored.begin(), stored.end());
    for (const auto& [name, r] : staged_)
      if (r)
        all.insert(name);
      else
        all.erase(name);
    return {all.begin(), all.end()};
  }

 protected:
  // Both hooks answer from the tables alone; the public methods above add the staged changes.
  virtual std::optional<Record> read(std::string_view name) = 0;
  virtual std::vector<std::string> stored_names() = 0;

 private:
  Map& staged_;
};

// Supplies the table reads for players; the staging rules come from StagedRecords.
class StagedPlayers final : public StagedRecords<PlayerStore, PlayerRecord> {
 public:
  StagedPlayers(Tables& tables, Staged& staged) : StagedRecords(staged.players), tables_(tables) {}

 protected:
  std::optional<PlayerRecord> read(std::string_view name) override {
    return tables_.load_player(name);
  }
  std::vector<std::string> stored_names() override { return tables_.player_names(); }

 private:
  Tables& tables_;
};

// The same arrangement for accounts, with the auth tables behind it.
class StagedAuth final : public StagedRecords<AuthStore, AuthRecord> {
 public:
  StagedAuth(Tables& tables, Staged& staged) : StagedRecords(staged.auth), tables_(tables) {}

 protected:
  std::optional<AuthRecord> read(std::string_view name) override {
    return tables_.load_auth(name);
  }
  std::vector<std::string> stored_names() override { return tables_.auth_names(); }

 private:
  Tables& tables_;
};

class StagedModStorage final : public ModStorageDb {
 public:
  StagedModStorage(Tables& tables, Staged& staged) : tables_(tables), staged_(staged.entries) {}

 protected:
  PackageStorage::Fields read_package(std::string_view package) override {
    PackageStorage::Fields fields = tables_.read_package(package);
    // An empty key sorts before all others, so the scan starts at the package's first entry and
    // stops at the next package. With (a,z), (b,k), (b,m) and (c,a) staged, package b visits k and
    // m.
    for (auto it = staged_.lower_bound({std::string(package), std::string()});
         it != staged_.end() && it->first.first == package; ++it) {
      if (it->second)
        fields.insert_or_assign(it->first.second, *it->second);
      else
        fields.erase(it->first.second);
    }
    return fields;
  }
  // Staging cannot fail: the changes are written by the commit.
  void write_changes(const std::vector<Change>& changes) override {
    // A nullopt value stays in the map as a removal; a later change to the same key replaces it.
    for (const Change& c : changes) staged_.insert_or_assign({c.package, c.key}, c.value);
  }
  std::vector<std::string> stored_package_names() override {
    std::vector<std::string> stored = tables_.package_names();
    std::set<std::string> all(stored.begin(), stored.end()), touched;
    // Only packages with staged changes can gain their first entry or lose their last one, so just
    // these are read again; the others keep their stored state.
    for (const auto& [key, value] : staged_) touched.insert(key.first);
    for (const std::string& p : touched)
      if (read_package(p).empty())
        all.erase(p);
      else
        all.insert(p);
    return {all.begin(), all.end()};
  }

 private:
  Tables& tables_;
  std::map<std::pair<std::string, std::string>, std::optional<std::string>>& staged_;
};

// Brings the schema up to date when constructed, before the statements are prepared.
struct CurrentSchema {
  CurrentSchema(SqliteDatabase& db, const fs::path& dir) {
    // A completed commit must survive a power loss too, not only a crash of the process.
    db.exec("PRAGMA synchronous=FULL");
    bring_to_current_schema(db, dir);
  }
};

}  // namespace

struct WorldDatabase::Impl {
  // Members are initialised in the order they are declared below, whatever order this list has.
  explicit Impl(const fs::path& dir)
      : db(dir / "map.sqlite"),
        schema(db, dir),
        tables(db),
        blocks(tables, staged),
        players(tables, staged),
        auth(tables, staged),
        mod_storage(tables, staged) {}

  SqliteDatabase db;  // declared first: the statements are finalised before it closes
  // Has no data; it is a member so that its constructor runs after the connection opens and before
  // Tables prepares its statements.
  CurrentSchema schema;
  Tables tables;
  // Declared ahead of the stores, which keep references to its maps.
  Staged staged;
  StagedBlocks blocks;
  StagedPlayers players;
  StagedAuth auth;
  StagedModStorage mod_storage;
};

WorldDatabase::WorldDatabase(const fs::path& dir) : impl_(std::make_unique<Impl>(dir)) {}

// Defined here because unique_ptr needs the complete Impl to delete it. Nothing is committed on
// the way out.
WorldDatabase::~WorldDatabase() = default;

// The returned stores live inside Impl, so the references must not be used after this object is
// gone.
BlockStore& WorldDatabase::blocks() { return impl_->blocks; }
PlayerStore& WorldDatabase::players() { return impl_->players; }
AuthStore& WorldDatabase::auth() { return impl_->auth; }
ModStorageDb& WorldDatabase::mod_storage() { return impl_->mod_storage; }
// Statements run directly on this connection bypass the staging and do not see uncommitted
// changes.
SqliteDatabase& WorldDatabase::database() { return impl_->db; }

std::optional<std::string> WorldDatabase::meta_text(std::string_view name) {
  // The staged text comes first, so a text is readable as soon as it is staged.
  if (auto it = impl_->staged.meta.find(name); it != impl_->staged.meta.end()) return it->second;
  return impl_->tables.read_meta(name);
}

void WorldDatabase::stage_meta_text(std::string_view name, std::string text) {
  impl_->staged.meta.insert_or_assign(std::string(name), std::move(text));
}

bool WorldDatabase::has_staged() const { return !impl_->staged.empty(); }

void WorldDatabase::commit() {
  Staged& s = impl_->staged;
  // With nothing staged there is no transaction, and on_commit_step is not called.
  if (s.empty()) return;
  Tables& t = impl_->tables;
  // Index into COMMIT_STEPS, which needs an entry for each next_step() call below, in the same
  // order. Adding or moving a step means changing both.
  size_t step = 0;
  auto next_step = [&] {
    // Called before the step's work, so the first call comes before the transaction opens and the
    // last one while it can still be abandoned.
    if (on_commit_step) on_commit_step(COMMIT_STEPS[step]);
    ++step;
  };
  next_step();  // begin
  SqliteDatabase::Transaction transaction(impl_->db);
  next_step();  // blocks
  for (const auto& [p, bytes] : s.blocks) {
    if (bytes)
      t.write_block(p, *bytes);
    else
      t.remove_block(p);
  }
  next_step();  // players
  // The records are written without another check here, as StagedRecords::save has done it.
  for (const auto& [name, r] : s.players) {
    if (r)
      t.write_player(*r);
    else
      t.remove_player(name);
  }
  next_step();  // auth
  for (const auto& [name, r] : s.auth) {
    if (r)
      t.write_auth(*r);
    else
      t.remove_auth(name);
  }
  next_step();  // package storage
  for (const auto& [key, value] : s.entries) t.write_entry(key.first, key.second, value);
  next_step();  // world meta
  for (const auto& [name, text] : s.meta) t.write_meta(name, text);
  next_step();  // commit
  transaction.commit();
  // Reached only when the commit has succeeded. If anything above throws, the changes stay staged
  // and a later commit can try them again.
  s.clear();
}

}  // namespace engine
