/*
 * Turns world metadata to and from "key = value" text, reads and replaces small files, and opens a
 * world as either a locked folder with a database or a set of memory stores. Opening a folder goes
 * in a fixed order: take the lock, settle world.mt, check the game and backends, then open the
 * database. From then on `db_` decides every path: when it is set, stores and metadata go through
 * the database and wait for commit(), and when it is null they live in the memory members. Parsers
 * fill a local value and hand it over only once all of it is valid, and load_meta() turns their
 * failures into StorageError.
 */
#include "engine/storage/world_folder.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "engine/core/text.h"
#include "engine/storage/auth_store.h"
#include "engine/storage/file_name.h"
#include "engine/storage/mod_storage.h"
#include "engine/storage/player_store.h"
#include "engine/storage/storage_error.h"
#include "engine/storage/world_database.h"
#include "engine/storage/world_lock.h"
#include "engine/world/block_store.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// The files whose presence marks a folder as holding a world (the older layout's too).
constexpr const char* WORLD_FILES[] = {"map.sqlite",         "players.sqlite", "auth.sqlite",
                                       "mod_storage.sqlite", "env_meta.txt",   "map_meta.txt"};

// The whole text has to be the number, so "1.5x" is refused. std::from_chars also accepts "inf"
// and "nan", which is why the value is tested for being finite. `out` changes only on success.
bool parse_finite(std::string_view text, double& out) {
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Works for signed and unsigned types: for an unsigned Int std::from_chars takes no minus sign, so
// "-1" fails rather than wrapping to a huge value. A number too large for Int fails through `ec`.
template <class Int>
bool parse_whole(std::string_view text, Int& out) {
  Int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return false;
  out = v;
  return true;
}

// Always returns false, so a parser can set the message and leave in one statement. A null `error`
// means the caller does not want the text.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Moves every key of `from` except `known` into a fresh Settings.
Settings others(const Settings& from, std::initializer_list<std::string_view> known) {
  Settings out;
  // Unknown keys are carried along so that reading a text and writing it back does not lose
  // settings this code has no field for.
  for (const std::string& k : from.keys()) {
    bool is_known = false;
    for (std::string_view n : known) is_known |= (k == n);
    if (!is_known) out.set(k, from.get_string(k));
  }
  return out;
}

}  // namespace

// ---- meta file texts ----

std::string world_meta_to_text(const WorldMeta& meta) {
  // The extra keys go in first and the fields after them, so a field wins if `extra` happens to
  // hold a key of the same name.
  Settings s = meta.extra;
  s.set("game_id", meta.game_id);
  s.set("map_backend", meta.map_backend);
  s.set("player_backend", meta.player_backend);
  s.set("auth_backend", meta.auth_backend);
  s.set("mod_storage_backend", meta.mod_storage_backend);
  return s.to_text();
}

bool parse_world_meta(std::string_view text, WorldMeta& out, std::string* error) {
  Settings s;
  std::string why;
  if (!s.parse(text, &why)) return fail(error, "world.mt: " + why);
  WorldMeta m;
  m.game_id = s.get_string("game_id", GAME_ID);
  m.map_backend = s.get_string("map_backend", SQLITE_BACKEND);
  m.player_backend = s.get_string("player_backend", SQLITE_BACKEND);
  m.auth_backend = s.get_string("auth_backend", SQLITE_BACKEND);
  m.mod_storage_backend = s.get_string("mod_storage_backend", SQLITE_BACKEND);
  // A missing game_id has already taken its default here, so this catches a key that is present
  // with nothing after it.
  if (m.game_id.empty()) return fail(error, "world.mt: game_id is empty");
  m.extra = others(
      s, {"game_id", "map_backend", "player_backend", "auth_backend", "mod_storage_backend"});
  out = std::move(m);
  return true;
}

std::string env_meta_to_text(const EnvMeta& meta) {
  Settings s = meta.extra;
  s.set("game_time", exact_number_text(meta.game_time));
  s.set("time_of_day", exact_number_text(meta.time_of_day));
  s.set_int("day_count", meta.day_count);
  return s.to_text();
}

bool parse_env_meta(std::string_view text, EnvMeta& out, std::string* error) {
  Settings s;
  std::string why;
  if (!s.parse(text, &why)) return fail(error, "env_meta: " + why);
  EnvMeta m;
  // A missing key keeps the default from EnvMeta. A value out of range may already be stored in
  // `m` when the test fails, which does no harm because `m` is then dropped.
  if (auto v = s.get("game_time"); v && (!parse_finite(*v, m.game_time) || m.game_time < 0))
    return fail(error, "env_meta: game_time \"" + *v + "\" is not a number of seconds >= 0");
  // The range is half open: 0 and 0.999 pass, while 1 is refused because it would be the 0 of the
  // next day.
  if (auto v = s.get("time_of_day");
      v && (!parse_finite(*v, m.time_of_day) || m.time_of_day < 0 || m.time_of_day >= 1))
    return fail(error, "env_meta: time_of_day \"" + *v + "\" is not a fraction in [0, 1)");
  if (auto v = s.get("day_count"); v && (!parse_whole(*v, m.day_count) || m.day_count < 0))
    return fail(error, "env_meta: day_count \"" + *v + "\" is not a whole number >= 0");
  m.extra = others(s, {"game_time", "time_of_day", "day_count"});
  out = std::move(m);
  return true;
}

std::string map_meta_to_text(const MapMeta& meta) {
  Settings s = meta.mapgen;
  s.set("seed", std::to_string(meta.seed));
  return s.to_text();
}

bool parse_map_meta(std::string_view text, MapMeta& out, std::string* error) {
  Settings s;
  std::string why;
  if (!s.parse(text, &why)) return fail(error, "map_meta: " + why);
  MapMeta m;
  auto seed = s.get("seed");
  // Without its seed the map could not go on consistently: a missing seed is an error.
  if (!seed) return fail(error, "map_meta: no seed");
  // 18446744073709551615 is the largest seed accepted; one more overflows uint64_t and is refused,
  // as is any negative number.
  if (!parse_whole(*seed, m.seed))
    return fail(error, "map_meta: seed \"" + *seed + "\" is not a whole number 0 .. 2^64-1");
  m.mapgen = others(s, {"seed"});
  out = std::move(m);
  return true;
}

// ---- files ----

std::optional<std::string> read_world_text_file(const fs::path& path, size_t max_size) {
  std::error_code ec;
  // A missing file may set `ec` as well, so the type is what tells "not there" (nullopt) from
  // "could not be inspected" (an exception). Links are followed, so a link to a regular file is
  // accepted.
  auto status = fs::status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) {
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    throw StorageError(path.string() + ": cannot read: " + ec.message());
  }
  if (status.type() != fs::file_type::regular)
    throw StorageError(path.string() + ": cannot read: not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw StorageError(path.string() + ": cannot open for reading");
  std::string text;
  char buf[16384];
  // The last, short read sets the stream's fail state but still delivers its bytes, so gcount() is
  // appended before the loop tests the stream again. The size is checked after each chunk, so at
  // most one buffer beyond the limit is ever held. With the default limit of 1048576 bytes, a file
  // of exactly that size passes and one byte more throws.
  while (in) {
    in.read(buf, sizeof buf);
    text.append(buf, size_t(in.gcount()));
    if (text.size() > max_size)
      throw StorageError(path.string() + ": larger than " + std::to_string(max_size) + " bytes");
  }
  // Reaching the end also leaves the stream failed, so only bad() marks a real read error.
  if (in.bad()) throw StorageError(path.string() + ": read error");
  return text;
}

void write_world_text_file(const fs::path& path, std::string_view text) {
  // The temporary file sits beside the target ("world.mt" gives "world.mt.new"), which keeps both
  // on one file system so that a rename can replace the target. A leftover from an earlier attempt
  // is truncated.
  fs::path tmp = path;
  tmp += ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw StorageError(tmp.string() + ": cannot open for writing");
    out.write(text.data(), std::streamsize(text.size()));
    // Without the flush, a failure to write buffered bytes would show only when the stream closes,
    // after the check below. The enclosing block closes the file before it is renamed.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignore;
      fs::remove(tmp, ignore);
      throw StorageError(tmp.string() + ": write error");
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignore;
    fs::remove(tmp, ignore);
    throw StorageError(path.string() + ": cannot replace: " + ec.message());
  }
}

// ---- WorldFolder ----

WorldFolder::WorldFolder()
    : blocks_(std::make_unique<MemoryBlockStore>()),
      players_(std::make_unique<MemoryPlayerStore>()),
      auth_(std::make_unique<MemoryAuthStore>()),
      mod_storage_(std::make_unique<MemoryModStorageDb>()) {}

namespace {

// Refuses a world of another game or with a backend this server does not have.
void check_world_meta(const fs::path& dir, const WorldMeta& meta) {
  std::string mt = (dir / "world.mt").string();
  if (meta.game_id != GAME_ID)
    throw StorageError(mt + ": the world belongs to the game \"" + meta.game_id + "\", not \"" +
                       std::string(GAME_ID) + "\"");
  // The lambda names the offending key in its message; the first unknown backend throws and the
  // rest are not looked at.
  auto check = [&](const std::string& backend, const char* what) {
    if (backend != SQLITE_BACKEND)
      throw StorageError(mt + ": unknown " + what + " \"" + backend +
                         "\" (known: " + std::string(SQLITE_BACKEND) + ")");
  };
  check(meta.map_backend, "map_backend");
  check(meta.player_backend, "player_backend");
  check(meta.auth_backend, "auth_backend");
  check(meta.mod_storage_backend, "mod_storage_backend");
}

// world.mt of an existing world; throws StorageError when it is missing or malformed.
WorldMeta read_world_meta(const fs::path& dir) {
  fs::path mt = dir / "world.mt";
  std::optional<std::string> text = read_world_text_file(mt);
  if (!text) throw StorageError(mt.string() + ": missing; " + dir.string() + " is not a world");
  WorldMeta meta;
  std::string error;
  if (!parse_world_meta(*text, meta, &error)) throw StorageError(dir.string() + ": " + error);
  return meta;
}

}  // namespace

// Takes over a lock the caller already holds. `lock_` is built before the body runs, so if the
// check or the database throws, the lock is given up with the half-built object. The memory stores
// stay null here.
WorldFolder::WorldFolder(const fs::path& dir, WorldMeta meta, WorldLock lock)
    : lock_(std::make_unique<WorldLock>(std::move(lock))), dir_(dir), meta_(std::move(meta)) {
  check_world_meta(dir_, meta_);
  db_ = std::make_unique<WorldDatabase>(dir_);
}

// The move operations and destructor are defined here because the header only forward-declares the
// types held by the unique_ptr members, and these need them complete.
WorldFolder::WorldFolder(WorldFolder&&) noexcept = default;
WorldFolder& WorldFolder::operator=(WorldFolder&&) noexcept = default;
WorldFolder::~WorldFolder() = default;

WorldFolder WorldFolder::in_memory() { return WorldFolder(); }

// The folder is tested before locking, and world.mt is read only under the lock. If reading it
// throws, the local lock goes out of scope and the world is free again.
WorldFolder WorldFolder::open(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw StorageError(dir.string() + ": no such world folder");
  WorldLock lock(dir);
  WorldMeta meta = read_world_meta(dir);
  return WorldFolder(dir, std::move(meta), std::move(lock));
}

WorldFolder WorldFolder::open_or_create(const fs::path& dir, const WorldMeta& meta) {
  std::error_code ec;
  // The error code overload reports a missing folder as not_found and a failed inspection as none,
  // so only a folder that is truly absent gets created, along with any missing parents.
  auto type = fs::status(dir, ec).type();
  if (type == fs::file_type::not_found) {
    fs::create_directories(dir, ec);
    if (ec) throw StorageError(dir.string() + ": cannot create the world folder: " + ec.message());
  } else if (type == fs::file_type::none) {
    throw StorageError(dir.string() + ": cannot inspect the world folder: " + ec.message());
  } else if (type != fs::file_type::directory) {
    throw StorageError(dir.string() + ": exists and is not a folder");
  }
  // Locked before anything is looked at or written: two servers starting together on a new
  // world do not both create it.
  WorldLock lock(dir);
  // An existing world keeps its own world.mt; the `meta` argument is used only for a new one.
  if (fs::exists(dir / "world.mt", ec)) return WorldFolder(dir, read_world_meta(dir), std::move(lock));
  // world.lock and debug.txt are not in the list, so a folder holding just those still counts as
  // new.
  for (const char* f : WORLD_FILES)
    if (fs::exists(dir / f, ec))
      throw StorageError(dir.string() + ": holds world data (" + f +
                         ") but no world.mt; refusing to guess how it is stored");
  // Checked before anything is written, so a refused world leaves no file behind; world.mt
  // goes first, so a failure afterwards leaves a world that opens.
  check_world_meta(dir, meta);
  write_world_text_file(dir / "world.mt", world_meta_to_text(meta));
  return WorldFolder(dir, meta, std::move(lock));
}

// The four accessors choose the same way. The reference belongs to this world or its database and
// must not outlive it.
BlockStore& WorldFolder::blocks() { return db_ ? db_->blocks() : *blocks_; }
PlayerStore& WorldFolder::players() { return db_ ? db_->players() : *players_; }
AuthStore& WorldFolder::auth() { return db_ ? db_->auth() : *auth_; }
ModStorageDb& WorldFolder::mod_storage() { return db_ ? db_->mod_storage() : *mod_storage_; }

// `Meta` is deduced from the parser passed in, which ties each record name to its type at the
// call. With a database, text staged but not yet committed is returned too.
template <class Meta>
std::optional<Meta> WorldFolder::load_meta(std::string_view name,
                                           bool (*parse)(std::string_view, Meta&,
                                                         std::string*)) const {
  std::optional<std::string> text;
  if (db_) {
    text = db_->meta_text(name);
  } else if (auto it = meta_texts_.find(name); it != meta_texts_.end()) {
    text = it->second;
  }
  if (!text) return std::nullopt;
  Meta m;
  std::string error;
  if (!parse(*text, m, &error))
    throw StorageError(is_in_memory() ? error : dir_.string() + ": " + error);
  return m;
}

// In memory the text replaces the previous one at once, and commit() has nothing to add.
void WorldFolder::save_meta(std::string_view name, std::string text) {
  if (db_)
    db_->stage_meta_text(name, std::move(text));
  else
    meta_texts_.insert_or_assign(std::string(name), std::move(text));
}

std::optional<EnvMeta> WorldFolder::load_env_meta() const {
  return load_meta(ENV_META, parse_env_meta);
}

void WorldFolder::save_env_meta(const EnvMeta& meta) { save_meta(ENV_META, env_meta_to_text(meta)); }

std::optional<MapMeta> WorldFolder::load_map_meta() const {
  return load_meta(MAP_META, parse_map_meta);
}

void WorldFolder::save_map_meta(const MapMeta& meta) { save_meta(MAP_META, map_meta_to_text(meta)); }

void WorldFolder::commit() {
  if (db_) db_->commit();
}

std::optional<fs::path> WorldFolder::world_file_path(std::string_view sub_folder,
                                                     std::string_view name) const {
  // An in-memory world has an empty `dir_`, and joining a name to that would give a path relative
  // to the process's current directory.
  if (is_in_memory()) return std::nullopt;
  return safe_file_path(dir_, sub_folder, name);
}

std::optional<fs::path> WorldFolder::create_sub_folder(std::string_view sub_folder) const {
  // The name is checked before joining, since appending an absolute path would discard `dir_`
  // altogether.
  if (is_in_memory() || !is_safe_file_name(sub_folder)) return std::nullopt;
  fs::path p = dir_ / fs::path(std::string(sub_folder));
  std::error_code ec;
  // A folder that already exists is not an error here and merely returns false, so the result is
  // ignored and the outcome judged by `ec` and a second look. That look also catches a plain file
  // already using the name.
  fs::create_directory(p, ec);
  if (ec || !fs::is_directory(p, ec))
    throw StorageError(p.string() + ": cannot create the folder" + (ec ? ": " + ec.message() : ""));
  return p;
}

}  // namespace engine
