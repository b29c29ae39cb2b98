#pragma once
// What generating one map chunk gives besides its nodes: the notifications for the
// on-generated hooks and the chunk's per-column maps.

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/mapgen/biome.h"
#include "engine/mapgen/decoration.h"

namespace engine {

// Positions reported for a chunk, each list in generation order.
struct GenNotifications {
  std::vector<Pos> dungeon;   // room centres of dungeons (floor level, inside the room)
  std::vector<Pos> temple;    // room centres of desert temples
  std::map<DecorationId, std::vector<Pos>> decoration;  // surface nodes of placed decorations

  // By name: "dungeon", "temple", or "decoration#<id>". Empty for other names.
  const std::vector<Pos>& get(std::string_view name) const;
  bool empty() const { return dungeon.empty() && temple.empty() && decoration.empty(); }
};

struct GenerationResult {
  Box chunk;                    // the nodes of the chunk
  uint64_t seed = 0;            // the chunk's seed, for the on-generated hooks
  bool needs_lighting = true;   // the "light" flag: the map lights the chunk when written
  GenNotifications gennotify;
  // Per column, x fastest, then z, over the chunk's x and z:
  std::vector<int32_t> heightmap;   // the terrain's top node (before caves and decorations),
                                    // clamped to the chunk: chunk.max.y when it lies above,
                                    // chunk.min.y - 1 when below
  std::vector<BiomeId> biomemap;    // biome at the heightmap's node (BIOME_NONE without biomes)
  std::vector<float> heatmap;       // heat and humidity of the column
  std::vector<float> humiditymap;

  size_t column(int32_t x, int32_t z) const {
    Pos e = chunk.extent();
    return size_t(z - chunk.min.z) * size_t(e.x) + size_t(x - chunk.min.x);
  }
};

}  // namespace engine
