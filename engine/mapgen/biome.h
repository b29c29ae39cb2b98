#pragma once
// Biomes: registered records of the nodes that make the ground, water and dungeons of a
// climate zone, and the choice of a biome at a point from heat, humidity and height.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/mapgen/noise.h"

namespace engine {

using BiomeId = uint16_t;
inline constexpr BiomeId BIOME_NONE = 0xFFFF;

struct BiomeDef {
  std::string name;
  std::string node_dust;                 // laid on top of the surface
  std::string node_top;                  // "" = the biome's stone
  int depth_top = 1;
  std::string node_filler;               // "" = the biome's stone
  int depth_filler = 3;
  std::string node_stone;                // "" = "mapgen_stone"
  std::string node_water_top;            // replaces the top of standing water
  int depth_water_top = 0;
  std::string node_water;                // "" = "mapgen_water_source"
  std::string node_river_water;          // "" = "mapgen_river_water_source"
  std::string node_riverbed;             // "" = the top node
  int depth_riverbed = 2;
  std::vector<std::string> node_cave_liquid;  // one chosen per liquid pocket
  // Dungeon walls, patches of the alternative among them, and stairs. Without node_dungeon
  // the stone decides: "mapgen_desert_stone" gives desert temples of it with
  // "mapgen_stair_desert_stone"; "mapgen_sandstone" gives "mapgen_sandstonebrick" with
  // "mapgen_stair_sandstone_block"; ice or snow blocks as stone, top or filler give
  // "mapgen_ice" with "mapgen_snowblock" patches; anything else "mapgen_cobble" with
  // "mapgen_mossycobble" and "mapgen_stair_cobble" (the stone itself without a cobble role).
  std::string node_dungeon;
  std::string node_dungeon_alt;          // "" = none
  std::string node_dungeon_stair;        // "" = none: steps are wall nodes
  int vertical_blend = 0;                // nodes over which the biome reaches into the one below
  int y_min = -31000, y_max = 31000;
  std::optional<Pos> min_pos, max_pos;   // when set, bound x, y and z (overriding y_min/y_max)
  std::optional<double> heat_point;      // absent counts as 0
  std::optional<double> humidity_point;  // absent counts as 50
};

// The biome, heat and humidity at a point.
struct BiomeData {
  BiomeId biome = BIOME_NONE;
  float heat = 0;
  float humidity = 0;
};

// Climate noises: heat and humidity, each with a fine blend noise that frays biome borders.
// Heat falls by `heat_per_node` for every node above the water level.
struct ClimateParams {
  NoiseParams heat{50, 50, {1000, 1000, 1000}, 0x2B1E, 3, 0.5};
  NoiseParams humidity{50, 50, {1000, 1000, 1000}, 0x3C7A, 3, 0.5};
  NoiseParams heat_blend{0, 1.5, {8, 8, 8}, 0x1D35, 2, 1.0};
  NoiseParams humidity_blend{0, 1.5, {8, 8, 8}, 0x7F01, 2, 1.0};
  double heat_per_node = 0.2;
};

// The biome choice over the registered biomes (copied: it stays valid while registrations
// change). A biome is eligible where its bounds hold the point (its lowest `vertical_blend`
// nodes reach below y_min with falling chance); among the eligible ones the nearest climate
// point wins, the earlier registered on a tie.
class BiomeChooser {
 public:
  BiomeChooser(std::vector<BiomeDef> biomes, uint64_t world_seed);
  bool empty() const { return biomes_.empty(); }
  BiomeId choose(float heat, float humidity, Pos p) const;
  // The y range around p.y in which choose() answers the same for the same column climate
  // (a single node inside blend zones).
  void stable_range(Pos p, int32_t& lo, int32_t& hi) const;

 private:
  struct Entry {
    BiomeId id;
    float heat, humidity;
    int32_t y_min, y_max, blend;
    int32_t x_min, x_max, z_min, z_max;
  };
  std::vector<Entry> biomes_;
  std::vector<int32_t> cuts_;  // sorted y values where eligibility may change
  uint64_t seed_;
};

}  // namespace engine
