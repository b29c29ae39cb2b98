#pragma once
// The saved world in one SQLite database, map.sqlite: map blocks, player records, auth
// records, package storage and the world's environment and map generator metadata, a table
// each. Whatever the stores are given between saves is staged in memory (reads see it at
// once); commit() writes all of it as one transaction. The file therefore always holds one
// saved moment: a crash at any point leaves the last completed commit, and a failed commit
// leaves the file as it was and everything still staged for the next one.
//
// Tables (every name, key and text a BLOB, kept byte for byte):
//   blocks (x, y, z, data)            the world code's serialised, compressed block bytes
//   players (name, pos_x, pos_y, pos_z, pitch, yaw, hp, breath, inventory)
//   player_metadata (player, key, value)
//   auth (name, password, last_login), user_privileges (name, privilege)
//   mod_storage (package, key, value)
//   world_meta (name, text)           "env_meta" and "map_meta" in the settings text form
//
// Worlds of the older layout (players.sqlite, auth.sqlite, mod_storage.sqlite, env_meta.txt
// and map_meta.txt beside a map.sqlite holding only blocks) are moved into it in one
// transaction when first opened; the old files are then renamed with ".old" appended.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class BlockStore;
class PlayerStore;
class AuthStore;
class ModStorageDb;
class SqliteDatabase;

// The steps of one commit, in order; on_commit_step is called with each name.
inline constexpr std::string_view COMMIT_STEPS[] = {
    "begin", "blocks", "players", "auth", "package storage", "world meta", "commit"};

// Names of the metadata texts in world_meta.
inline constexpr std::string_view ENV_META = "env_meta";
inline constexpr std::string_view MAP_META = "map_meta";

class WorldDatabase {
 public:
  // Opens (creating when missing) `dir`/map.sqlite and moves an older layout into it; throws
  // StorageError when it cannot (not a database, a newer schema, no access, a failed move,
  // which leaves every file as it was).
  explicit WorldDatabase(const std::filesystem::path& dir);
  ~WorldDatabase();
  WorldDatabase(const WorldDatabase&) = delete;
  WorldDatabase& operator=(const WorldDatabase&) = delete;

  BlockStore& blocks();
  PlayerStore& players();
  AuthStore& auth();
  ModStorageDb& mod_storage();

  // A metadata text (ENV_META, MAP_META), staged or committed; nullopt when there is none.
  std::optional<std::string> meta_text(std::string_view name);
  // Stages a metadata text.
  void stage_meta_text(std::string_view name, std::string text);

  // True when something is staged and not committed yet.
  bool has_staged() const;
  // Writes everything staged as one transaction. Throws StorageError when it fails; the file
  // keeps the last commit and everything stays staged, so the next commit tries again.
  void commit();

  // Called before each step of commit() with its name (COMMIT_STEPS); empty normally. Tests
  // throw from it to stand in for a failure or a crash at that step.
  std::function<void(std::string_view step)> on_commit_step;

  // The connection (tests inspect the file through it).
  SqliteDatabase& database();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
