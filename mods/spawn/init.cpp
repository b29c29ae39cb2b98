// The entry: decides once whether the search is active, turns the suitable biome names into
// the generator's ids, and hooks new players and respawns.

#include <algorithm>

#include "engine/mapgen/mapgen.h"
#include "engine/server/server.h"
#include "mods/beds/beds.h"
#include "mods/spawn/spawn.h"

namespace spawn {

namespace {

const char* const SUITABLE_BIOMES[] = {"taiga", "coniferous_forest", "deciduous_forest",
                                       "grassland", "savanna"};

}  // namespace

engine::Pos Spawn::next_pos() { return spiral_->next_pos(); }

bool Spawn::search() {
  const engine::Mapgen& mapgen = server().mapgen();
  SpiralSearch::Queries queries;
  queries.biome_at = [&mapgen](engine::Pos p) -> std::optional<uint16_t> {
    std::optional<engine::BiomeData> data = mapgen.get_biome_data(p);
    if (!data || data->biome == engine::BIOME_NONE) return std::nullopt;
    return data->biome;
  };
  queries.spawn_level = [&mapgen](int32_t x, int32_t z) { return mapgen.get_spawn_level(x, z); };
  return spiral_->search(queries);
}

bool Spawn::on_spawn(engine::ObjectRef player) {
  // One search per server run; a failed search is not repeated.
  if (!searched_) {
    success_ = search();
    searched_ = true;
  }
  if (!success_ || !spiral_->spawn_pos()) return false;
  player.set_pos(*spiral_->spawn_pos());
  return true;
}

void Spawn::load() {
  const engine::Mapgen& mapgen = server().mapgen();
  const engine::MapgenSettings& mg = mapgen.settings();

  std::set<uint16_t> suitable;
  for (const char* name : SUITABLE_BIOMES)
    if (std::optional<engine::BiomeId> id = mapgen.get_biome_id(name)) suitable.insert(*id);
  const int32_t limit = std::max(0, mg.mapgen_limit - (mg.chunksize + 1) * 16);
  spiral_.emplace(std::move(suitable), limit);

  const engine::Settings& settings = server().settings();
  if (mg.mg_name == "v6" || mg.mg_name == "singlenode" || settings.has("static_spawnpoint") ||
      settings.get_bool("engine_spawn", false))
    return;
  bed_respawn_ = settings.get_bool("enable_bed_respawn", true);

  server().hooks().newplayer.add([this](engine::ObjectRef player) { on_spawn(player); }, "spawn");
  server().hooks().respawnplayer.add(
      [this](engine::ObjectRef player) {
        // A bed respawn point is the bed respawn hook's to use.
        const beds::Beds* beds = server().find_package<beds::Beds>();
        if (beds && bed_respawn_ && beds->spawn.count(player.get_player_name())) return false;
        return on_spawn(player);
      },
      "spawn");
}

}  // namespace spawn
