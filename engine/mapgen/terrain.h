#pragma once
// Terrain shapes: which nodes of a box are solid ground, as a function of the position
// alone. The noise terrain has a 2D ground height (continents, mountains, river valleys)
// roughened and overhung by 3D noise inside a band around that height; the flat terrain is a
// plane; the empty terrain has no ground.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/mapgen/noise.h"

namespace engine {

// What the terrain says about one column of a box.
struct TerrainColumn {
  int32_t height = 0;       // the 2D ground height (before overhangs)
  int32_t top = 0;          // the highest solid node, when top_state is Known
  enum class Top : uint8_t { Known, Above, Below } top_state = Top::Below;
  bool river = false;       // a river channel: water from the bed up to the water level
};

class TerrainModel {
 public:
  virtual ~TerrainModel() = default;
  // Marks the solid nodes of `box` (1 in `solid`, x fastest, then y, then z) and describes
  // every column (x fastest, then z). The top is Known whenever it lies at or below
  // box.max.y + `depth_above`; Above when higher; Below when it is under box.min.y.
  virtual void shape(const Box& box, int depth_above, std::vector<TerrainColumn>& columns,
                     std::vector<uint8_t>& solid) = 0;
  // The 2D ground height of a column (the climate's height adjustment uses it).
  virtual int32_t ground_height(int32_t x, int32_t z) const = 0;
  // The highest solid node of a column, and whether the column is a river; nullopt when the
  // column has no ground at all.
  virtual std::optional<int32_t> column_top(int32_t x, int32_t z, bool* river = nullptr) const = 0;
};

struct NoiseTerrainParams {
  NoiseParams base{4, 24, {420, 420, 420}, 0x1A01, 5, 0.55};
  NoiseParams mountains{-0.35, 1.0, {900, 900, 900}, 0x1A02, 3, 0.5};
  double mountain_height = 110;
  NoiseParams overhang{0, 1, {56, 36, 56}, 0x1A03, 3, 0.5};
  double overhang_plain = 2.5;       // amplitude of the 3D roughness on plains
  double overhang_mountain = 18;     // amplitude added in mountains
  NoiseParams river{0, 1, {360, 360, 360}, 0x1A04, 3, 0.5};
  double river_width = 0.04;         // |river noise| below this: channel
  double valley_width = 0.15;        // below this: the valley sloping down to the river
  int river_depth = 3;
  bool rivers = true;
};

// Builds the terrain for a generator name ("flat", "singlenode", anything else: noise).
std::unique_ptr<TerrainModel> make_noise_terrain(const NoiseTerrainParams& params,
                                                 uint64_t world_seed, int water_level);
std::unique_ptr<TerrainModel> make_flat_terrain(int ground_level);
std::unique_ptr<TerrainModel> make_empty_terrain();

}  // namespace engine
