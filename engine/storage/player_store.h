#pragma once
// Stored player records: where a player was, how they looked, health and breath, every
// inventory list and the player's metadata fields. The world database (world_database.h)
// keeps them in the tables `players` and `player_metadata`.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/inventory.h"
#include "engine/core/geometry.h"
#include "engine/storage/memory_records.h"

namespace engine {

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

// Throws std::invalid_argument for a record that cannot be stored faithfully (a non-finite
// position or angle: SQLite would keep NaN as NULL).
void check_storable(const PlayerRecord& record);

// Kept in memory only (tests, worlds without a folder).
class MemoryPlayerStore final : public MemoryRecords<PlayerStore, PlayerRecord> {
 public:
  void save(const PlayerRecord& record) override;
};

}  // namespace engine
