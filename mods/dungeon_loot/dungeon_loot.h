#pragma once
// Dungeon loot: chests with random loot in the rooms of the dungeons and temples the map
// generator makes, and the game's loot table, which other packages add to at load time.
//
// Every draw comes from generators seeded from the world's noise at the room and chest
// positions, so generating the same chunk of the same world with the same loot table gives
// the same chests.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/core/geometry.h"
#include "engine/server/package.h"

namespace engine {
class PcgRandom;
}

namespace dungeon_loot {

// One entry of the loot table.
struct LootEntry {
  std::string name;   // the item
  double chance = 0;  // 0 .. 1: the chance that a drawn entry gives anything
  // The amount is drawn between these, both included; without, it is 1.
  std::optional<std::pair<int, int>> count = std::nullopt;
  // Only for chests whose y lies between these, both included.
  std::optional<std::pair<int, int>> y = std::nullopt;
  // Only for chests of these dungeon types; without, for all.
  std::optional<std::vector<std::string>> types = std::nullopt;
};

// A wall found around a room: the wall node and the unit vector from it into the room.
struct Wall {
  engine::Pos pos;
  engine::Pos facing;
};

// What the scan of a room finds: its walls, its size along x and z (even), its dungeon type.
struct Room {
  std::vector<Wall> walls;
  std::pair<int, int> size{0, 0};
  std::string type;
};

class DungeonLoot final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "dungeon_loot"; }
  void load() override;

  static constexpr int CHESTS_MIN = 0;  // chests per generated chunk, drawn between these
  static constexpr int CHESTS_MAX = 2;
  static constexpr int STACKS_PER_CHEST_MAX = 8;

  // The loot table in registration order: the base content's entries, then other packages'.
  std::vector<LootEntry> registered_loot;

  // Appends one entry, or a list of entries in order, unchecked (`register` is a keyword).
  void register_loot(LootEntry entry);
  void register_loot(std::vector<LootEntry> entries);
  // The entries, in order, whose height range holds `pos_y` and whose types hold
  // `dungeontype` (absent fields match everything).
  std::vector<LootEntry> _internal_get_loot(int pos_y, std::string_view dungeontype) const;

  // The dungeon type of a biome name ("desert", "sandstone", "ice", else "normal"; no
  // biome is "normal").
  static std::string dungeon_type_of(std::optional<std::string_view> biome_name);
  // The seed of the generators drawn for a position: |floor(noise(pos) * 2147483647)|.
  uint64_t seed_at(engine::Pos pos) const;
  // Scans the room whose centre is `cpos` for its walls, size and dungeon type.
  Room find_walls(engine::Pos cpos) const;
  // Fills the chest at `pos` with entries fitting its height and `dungeontype`.
  void populate_chest(engine::Pos pos, engine::PcgRandom& rand, const std::string& dungeontype);
  // Places and fills the chests of one generated chunk whose dungeon and temple rooms have
  // these centres (dungeon rooms first). The map-generation hook runs it.
  void place_chests(const std::vector<engine::Pos>& rooms);

 private:
  void register_base_loot();
};

}  // namespace dungeon_loot
