#pragma once
// Ore registrations: what the generators place inside their host nodes, in registration
// order, after caves and dungeons.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mapgen/noise.h"

namespace engine {

// scatter: clusters of `clust_num_ores` nodes in cubes of `clust_size`, one cluster per
//   `clust_scarcity` nodes on average;
// sheet: a horizontal layer where 2D noise exceeds the threshold, `column_height_min` ..
//   `column_height_max` thick around the height that `column_midpoint_factor` picks in the
//   y range;
// puff: like sheet, its top and bottom shaped by `np_puff_top` and `np_puff_bottom`;
// blob: round lumps of about `clust_size`, one per `clust_scarcity` nodes, frayed by noise;
// vein: thin veins where two 3D noises are both within `noise_threshold` of 0;
// stratum: a layer whose centre height is the 2D noise value (`noise_params`, its offset a
//   height) and whose thickness is `stratum_thickness` (or `np_stratum_thickness`); without
//   noise it fills the whole y range.
enum class OreType { Scatter, Sheet, Puff, Blob, Vein, Stratum };

// "scatter", "sheet", "puff", "blob", "vein", "stratum".
std::optional<OreType> parse_ore_type(std::string_view text);

enum OreFlag : uint32_t {
  ORE_PUFF_CLIFFS = 1u << 0,      // puff edges drop straight instead of tapering
  ORE_PUFF_ADDITIVE = 1u << 1,    // puff thickness added to the sheet instead of replacing it
};

struct OreDef {
  std::string name;                   // optional, for listings
  OreType ore_type = OreType::Scatter;
  std::string ore;                    // the node placed
  uint8_t ore_param2 = 0;
  std::vector<std::string> wherein;   // host nodes (names and "group:x")
  int clust_scarcity = 8 * 8 * 8;
  int clust_num_ores = 8;
  int clust_size = 3;
  int y_min = -31000, y_max = 31000;
  std::optional<NoiseParams> noise_params;
  double noise_threshold = 0.0;
  int column_height_min = 1, column_height_max = 4;
  double column_midpoint_factor = 0.5;
  std::vector<std::string> biomes;    // empty = every biome
  uint32_t flags = 0;
  std::optional<NoiseParams> np_puff_top, np_puff_bottom;
  std::optional<NoiseParams> np_vein_2;        // the second vein noise (default: noise_params
                                               // with another seed)
  double random_factor = 1.0;                  // vein: fraction of vein nodes placed
  std::optional<NoiseParams> np_stratum_thickness;
  int stratum_thickness = 8;
};

}  // namespace engine
