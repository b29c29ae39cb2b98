#pragma once
// The map's blocks in an SQLite file (map.sqlite).
//
// Table `blocks (x, y, z, data)`: the block position's three coordinates form the primary key,
// so every int32 block position is kept exactly, with no packing into one number. It is an
// ordinary rowid table (the key is an index beside it): block BLOBs of a few KB overflow a
// page, and such rows are written about twice as fast there as in a WITHOUT ROWID table.
// `data` is a BLOB holding the world code's serialised, compressed block bytes as given; this
// store never looks inside them.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/sqlite.h"
#include "engine/world/block_store.h"

namespace engine {

class SqliteBlockStore final : public BlockStore {
 public:
  // Opens or creates the database; throws StorageError when it cannot (not a database, a
  // newer schema, no access).
  explicit SqliteBlockStore(const std::filesystem::path& path);

  std::optional<std::string> load(Pos blockpos) override;
  // Writes every block in one transaction: either all are stored or none (throws).
  void save(const std::vector<std::pair<Pos, std::string>>& blocks) override;
  void remove(Pos blockpos) override;
  // Every stored block position, ordered by x, then y, then z.
  std::vector<Pos> list() override;

  const std::filesystem::path& path() const { return db_.path(); }

 private:
  SqliteDatabase db_;  // declared first: the statements below are finalised before it closes
  SqliteStatement load_;
  SqliteStatement write_;
  SqliteStatement remove_;
  SqliteStatement list_;
};

}  // namespace engine
