#pragma once
// A world: a folder holding world.mt (game id, storage backends), map.sqlite (the saved
// world: blocks, players, auth, package storage, environment and map generator metadata, see
// world_database.h), world.lock (held while a server has the world open, see world_lock.h),
// debug.txt (the log) and the files packages write. The "key = value" texts are read and
// written through engine::Settings; reading is bounded and all-or-nothing. What the stores are
// given is saved by commit(), all of it at once.
// A world can also live in memory only (tests): no folder, memory stores.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/settings.h"

namespace engine {

class BlockStore;
class PlayerStore;
class AuthStore;
class ModStorageDb;
class WorldDatabase;
class WorldLock;

inline constexpr std::string_view GAME_ID = "trov";
inline constexpr std::string_view SQLITE_BACKEND = "sqlite3";
inline constexpr size_t MAX_WORLD_TEXT_FILE = 1024 * 1024;  // bytes read from a meta file

// world.mt: keys "game_id", "map_backend", "player_backend", "auth_backend",
// "mod_storage_backend"; a missing key takes its default, other keys are kept in `extra`.
struct WorldMeta {
  std::string game_id{GAME_ID};
  std::string map_backend{SQLITE_BACKEND};
  std::string player_backend{SQLITE_BACKEND};
  std::string auth_backend{SQLITE_BACKEND};
  std::string mod_storage_backend{SQLITE_BACKEND};
  Settings extra;
};

// The environment ("env_meta"): keys "game_time" (seconds since the world began, >= 0), "time_of_day" (a
// fraction of the day in [0, 1)) and "day_count" (>= 0); other keys are kept in `extra`.
struct EnvMeta {
  double game_time = 0;
  double time_of_day = 0;
  int64_t day_count = 0;
  Settings extra;
};

// The map generator's metadata ("map_meta"): "seed" (a whole number 0 .. 2^64-1) and the map generator's settings
// ("mg_name", "water_level", "chunksize", "mg_flags" ...), kept as they are in `mapgen`.
struct MapMeta {
  uint64_t seed = 0;
  Settings mapgen;
};

// Texts of world.mt and the two metadata records, and their readers: on malformed text a
// reader returns false with `error` set and leaves `out` unchanged.
std::string world_meta_to_text(const WorldMeta& meta);
bool parse_world_meta(std::string_view text, WorldMeta& out, std::string* error = nullptr);
std::string env_meta_to_text(const EnvMeta& meta);
bool parse_env_meta(std::string_view text, EnvMeta& out, std::string* error = nullptr);
std::string map_meta_to_text(const MapMeta& meta);
bool parse_map_meta(std::string_view text, MapMeta& out, std::string* error = nullptr);

class WorldFolder {
 public:
  // Opens an existing world and takes its lock; throws StorageError when the folder or its
  // world.mt is missing or unreadable, a backend is unknown, the game is another one, the
  // database cannot open, or another server has the world open.
  static WorldFolder open(const std::filesystem::path& dir);
  // Opens the world, or creates it (folder and world.mt from `meta`) when the folder is
  // missing or empty. A folder holding world files but no world.mt is refused.
  static WorldFolder open_or_create(const std::filesystem::path& dir, const WorldMeta& meta = {});
  // A world without a folder: memory stores, metadata kept in memory, no package files.
  static WorldFolder in_memory();

  WorldFolder(WorldFolder&&) noexcept;
  WorldFolder& operator=(WorldFolder&&) noexcept;
  ~WorldFolder();

  bool is_in_memory() const { return dir_.empty(); }
  // The world's folder; empty in memory.
  const std::filesystem::path& dir() const { return dir_; }
  // Paths of the world's files (empty in memory).
  std::filesystem::path world_mt_path() const { return file("world.mt"); }
  std::filesystem::path map_db_path() const { return file("map.sqlite"); }
  std::filesystem::path debug_log_path() const { return file("debug.txt"); }

  const WorldMeta& meta() const { return meta_; }

  BlockStore& blocks();
  PlayerStore& players();
  AuthStore& auth();
  ModStorageDb& mod_storage();

  // The environment, nullopt when none was ever saved; throws StorageError when the stored
  // text is malformed (nothing is taken from it then).
  std::optional<EnvMeta> load_env_meta() const;
  // Stages the environment for the next commit.
  void save_env_meta(const EnvMeta& meta);
  // The seed and map generator settings, nullopt for a world that has none yet; throws
  // StorageError when the stored text is malformed.
  std::optional<MapMeta> load_map_meta() const;
  // Stages the map generator's metadata for the next commit.
  void save_map_meta(const MapMeta& meta);

  // Saves everything the stores and the two save_*_meta were given since the last commit, as
  // one transaction: a crash or a failure leaves exactly the last commit on disk. Throws
  // StorageError when it fails, keeping everything for the next commit. Nothing to do in
  // memory.
  void commit();
  // The world's database; nullptr for a world in memory.
  WorldDatabase* database() { return db_.get(); }

  // A file of the world for a name from a player or command: `sub_folder` is "" for the
  // world folder itself or one folder name of the code's own ("schems"). nullopt when the
  // name breaks is_safe_file_name() or the world is in memory.
  std::optional<std::filesystem::path> world_file_path(std::string_view sub_folder,
                                                       std::string_view name) const;
  // Creates a sub-folder of the world when missing and answers its path (nullopt in memory
  // or for an unsafe name); throws StorageError when it cannot be created.
  std::optional<std::filesystem::path> create_sub_folder(std::string_view sub_folder) const;

 private:
  WorldFolder();
  WorldFolder(const std::filesystem::path& dir, WorldMeta meta, WorldLock lock);
  std::filesystem::path file(const char* name) const {
    return dir_.empty() ? std::filesystem::path() : dir_ / name;
  }
  // A metadata text read with `parse`; nullopt when there is none, StorageError when it is
  // malformed.
  template <class Meta>
  std::optional<Meta> load_meta(std::string_view name,
                                bool (*parse)(std::string_view, Meta&, std::string*)) const;
  void save_meta(std::string_view name, std::string text);

  std::unique_ptr<WorldLock> lock_;  // declared first: released after the database closes
  std::filesystem::path dir_;
  WorldMeta meta_;
  std::unique_ptr<WorldDatabase> db_;
  // Only in memory: the stores and the metadata texts as saved.
  std::unique_ptr<BlockStore> blocks_;
  std::unique_ptr<PlayerStore> players_;
  std::unique_ptr<AuthStore> auth_;
  std::unique_ptr<ModStorageDb> mod_storage_;
  std::map<std::string, std::string, std::less<>> meta_texts_;
};

// Reads a whole small file of a world: nullopt when it does not exist; throws StorageError
// when it cannot be read or is larger than `max_size`.
std::optional<std::string> read_world_text_file(const std::filesystem::path& path,
                                                size_t max_size = MAX_WORLD_TEXT_FILE);
// Replaces a file's contents atomically (a sibling ".new" file renamed over it); throws
// StorageError on failure, leaving the old file as it was.
void write_world_text_file(const std::filesystem::path& path, std::string_view text);

}  // namespace engine
