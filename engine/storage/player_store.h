#pragma once
// Stored player records (players.sqlite): where a player was, how they looked, health and
// breath, every inventory list and the player's metadata fields.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/inventory.h"
#include "engine/core/geometry.h"
#include "engine/storage/memory_records.h"

namespace engine {

class SqliteDatabase;

struct PlayerRecord {
  std::string name;
  Vec3 position;
  double pitch = 0;  // degrees
  double yaw = 0;    // degrees
  int hp = 20;
  int breath = 10;
  Inventory inventory;  // every list with its size, width and stacks
  std::map<std::string, std::string, std::less<>> metadata;
  bool operator==(const PlayerRecord&) const = default;
};

class PlayerStore {
 public:
  virtual ~PlayerStore() = default;
  // The stored record, or nullopt for a player never saved. Throws StorageError when the
  // stored record cannot be read.
  virtual std::optional<PlayerRecord> load(std::string_view name) = 0;
  // Stores (replaces) the record. Throws std::invalid_argument for a record that cannot be
  // stored faithfully (a non-finite position or angle), StorageError on a storage failure.
  virtual void save(const PlayerRecord& record) = 0;
  // Forgets the player; true when there was a record.
  virtual bool remove(std::string_view name) = 0;
  // The names of every stored player, sorted by their bytes.
  virtual std::vector<std::string> list_names() = 0;
};

// Kept in memory only (tests, worlds without a folder).
class MemoryPlayerStore final : public MemoryRecords<PlayerStore, PlayerRecord> {
 public:
  void save(const PlayerRecord& record) override;
};

// Tables `players (name, pos_x, pos_y, pos_z, pitch, yaw, hp, breath, inventory)` with the
// inventory in the text form of inventory_text.h, and `player_metadata (player, key, value)`.
// Names, keys and values are BLOBs: any bytes are kept exactly.
class SqlitePlayerStore final : public PlayerStore {
 public:
  explicit SqlitePlayerStore(const std::filesystem::path& path);
  ~SqlitePlayerStore() override;

  std::optional<PlayerRecord> load(std::string_view name) override;
  // One transaction: the record and its metadata are replaced together.
  void save(const PlayerRecord& record) override;
  bool remove(std::string_view name) override;
  std::vector<std::string> list_names() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
