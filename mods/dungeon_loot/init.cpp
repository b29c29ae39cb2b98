// The loot table: the base content's entries, registration and the filtered view; and the
// map-generation hook that puts chests into dungeon and temple rooms.

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/mapgen/generation_result.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/server.h"
#include "mods/dungeon_loot/dungeon_loot.h"

namespace dungeon_loot {

namespace {

// A loot entry without a count (one item) and without limits when the optional parts are
// left out.
LootEntry entry(std::string name, double chance, std::optional<std::pair<int, int>> count = {},
                std::optional<std::pair<int, int>> y = {},
                std::optional<std::vector<std::string>> types = {}) {
  // Passing `{}` for `count`, as default:mese does below, gives an absent optional, so an entry
  // can have a height range and still yield one item.
  return LootEntry{std::move(name), chance, count, y, std::move(types)};
}

}  // namespace

void DungeonLoot::register_base_loot() {
  using Types = std::vector<std::string>;
  // The filter counts both ends as inside: y -64 still gets sand and -65 does not, while obsidian
  // starts at -512. Between -511 and -65 neither range applies.
  const std::pair<int, int> above_deep{-64, 32768}, deep{-32768, -512};
  // Naming the vector type selects the list overload, which keeps the rows in this order at the
  // end of the table.
  register_loot(std::vector<LootEntry>{
      entry("default:stick", 0.6, {{3, 6}}),
      entry("default:flint", 0.4, {{1, 3}}),
      entry("default:apple", 0.4, {{1, 4}}),
      entry("default:cactus", 0.4, {{1, 4}}, {}, Types{"sandstone", "desert"}),
      entry("default:coal_lump", 0.9, {{1, 12}}),
      entry("default:gold_ingot", 0.5),
      entry("default:steel_ingot", 0.4, {{1, 6}}),
      entry("default:mese_crystal", 0.1, {{2, 3}}),
      entry("default:sword_wood", 0.6),
      entry("default:pick_stone", 0.3),
      entry("default:axe_diamond", 0.05),
      entry("default:sand", 0.8, {{4, 32}}, above_deep, Types{"normal"}),
      entry("default:desert_sand", 0.8, {{4, 32}}, above_deep, Types{"sandstone"}),
      entry("default:desert_cobble", 0.8, {{4, 32}}, {}, Types{"desert"}),
      entry("default:snow", 0.8, {{8, 64}}, above_deep, Types{"ice"}),
      entry("default:dirt", 0.6, {{2, 16}}, above_deep, Types{"normal", "sandstone", "desert"}),
      entry("default:obsidian", 0.25, {{1, 3}}, deep),
      entry("default:mese", 0.15, {}, deep),
  });
}

void DungeonLoot::register_loot(LootEntry e) { registered_loot.push_back(std::move(e)); }

void DungeonLoot::register_loot(std::vector<LootEntry> entries) {
  for (LootEntry& e : entries) registered_loot.push_back(std::move(e));
}

std::vector<LootEntry> DungeonLoot::_internal_get_loot(int pos_y,
                                                       std::string_view dungeontype) const {
  std::vector<LootEntry> out;
  // An absent range or type list lets the entry through, but a type list that is present and empty
  // matches no dungeon at all.
  for (const LootEntry& e : registered_loot) {
    if (e.y && (pos_y < e.y->first || pos_y > e.y->second)) continue;
    if (e.types && std::find(e.types->begin(), e.types->end(), dungeontype) == e.types->end())
      continue;
    // Copies the entry, so the result stays valid when the table is changed afterwards.
    out.push_back(e);
  }
  return out;
}

void DungeonLoot::load() {
  // Runs within this package's own load, so packages loaded later find the base entries already
  // there and append behind them.
  register_base_loot();
  // Requests notification of the two room kinds whose lists the hook below reads.
  server().mapgen().set_gen_notify(engine::GENNOTIFY_DUNGEON | engine::GENNOTIFY_TEMPLE);
  // The hook captures `this`, so the package must live as long as the hook can run. It ignores its
  // arguments and takes the rooms from the generation result.
  server().add_hook(server().hooks().generated, [this](engine::Pos, engine::Pos, uint64_t) {
    const engine::GenerationResult* gen = server().generation_result();
    if (!gen) return;
    // A copy, because the result is const and the temple rooms have to be appended after the
    // dungeon rooms.
    std::vector<engine::Pos> rooms = gen->gennotify.dungeon;
    rooms.insert(rooms.end(), gen->gennotify.temple.begin(), gen->gennotify.temple.end());
    place_chests(rooms);
  });
}

}  // namespace dungeon_loot
