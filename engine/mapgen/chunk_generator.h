#pragma once
// The chunk generator behind Mapgen (not for packages): one pipeline for every generator
// name, configured by a terrain model, a biome set and the registrations.
//
// Every stage works on a work box larger than the chunk by the reach of the decorations, and
// every choice it makes depends only on the world seed and the absolute position concerned.
// Neighbouring chunks therefore compute the same nodes where their work boxes overlap, and
// a tree standing on one chunk's ground reaches into the next one whole.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/mapgen/biome.h"
#include "engine/mapgen/decoration.h"
#include "engine/mapgen/generation_result.h"
#include "engine/mapgen/mapgen_settings.h"
#include "engine/mapgen/noise.h"
#include "engine/mapgen/ore.h"
#include "engine/mapgen/schematic.h"
#include "engine/mapgen/terrain.h"
#include "engine/world/voxel_area.h"

namespace engine {

class ContentRegistry;
class Log;

// What a dungeon is built as, chosen per biome from its dungeon node (or, for a biome
// without one, from its stone): desert stone makes desert temples, reported as "temple";
// sandstone, ice and everything else make dungeons, reported as "dungeon".
enum class DungeonType : uint8_t { Normal, Desert, Sandstone, Ice };

struct GeneratorSetup {
  MapgenSettings settings;
  const ContentRegistry* content = nullptr;
  Log* log = nullptr;
  std::unique_ptr<TerrainModel> terrain;
  ClimateParams climate;
  std::vector<BiomeDef> biomes;        // the generator's biomes (empty: the default surface)
  bool report_biomes = true;           // false: biome ids stay internal (the biome map says none)
  std::vector<OreDef> ores;
  std::vector<DecorationDef> decorations;          // registered: ids are their indices
  std::vector<DecorationDef> builtin_decorations;  // the generator's own, placed first
  uint32_t notify_flags = 0;                       // GENNOTIFY_* bits
  std::set<DecorationId> notify_decorations;
  bool empty_world = false;                        // "singlenode": air only
};

class ChunkGenerator {
 public:
  explicit ChunkGenerator(GeneratorSetup setup);
  ~ChunkGenerator();
  ChunkGenerator(const ChunkGenerator&) = delete;
  ChunkGenerator& operator=(const ChunkGenerator&) = delete;

  // Fills `out` (reset to the chunk box) and `result` (all but its seed, which Mapgen sets).
  void generate(const Box& chunk, VoxelBuffer& out, GenerationResult& result);

  // The margins of the work box around the chunk (for tests and the benchmark).
  int margin_horizontal() const { return margin_h_; }
  int margin_below() const { return margin_below_; }
  int margin_above() const { return margin_above_; }

 private:
  struct ResolvedBiome {
    ContentId dust = CONTENT_IGNORE, top = CONTENT_IGNORE, filler = CONTENT_IGNORE,
              stone = CONTENT_IGNORE, water_top = CONTENT_IGNORE, water = CONTENT_IGNORE,
              river_water = CONTENT_IGNORE, riverbed = CONTENT_IGNORE,
              dungeon = CONTENT_IGNORE, dungeon_alt = CONTENT_IGNORE,
              dungeon_stair = CONTENT_IGNORE;
    std::vector<ContentId> cave_liquid;
    int depth_top = 0, depth_filler = 0, depth_water_top = 0, depth_riverbed = 0;
    DungeonType dungeon_type = DungeonType::Normal;
  };
  struct ResolvedOre {
    OreDef def;
    ContentId ore = CONTENT_IGNORE;
    std::vector<uint8_t> wherein;   // by content id
    std::vector<uint8_t> biomes;    // by biome id; empty = all
    uint64_t salt = 0;
    int32_t seed = 0, seed2 = 0, seed_top = 0, seed_bottom = 0, seed_thickness = 0;
  };
  struct ResolvedDecoration {
    DecorationDef def;
    DecorationId id = 0;
    bool notify = false;
    std::vector<uint8_t> place_on;  // by content id
    std::vector<uint8_t> spawn_by;  // by content id
    std::vector<uint8_t> biomes;    // by biome id; empty = all
    std::vector<ContentId> nodes;   // simple decorations
    PreparedSchematic schematic;
    uint64_t salt = 0;
    int32_t noise_seed = 0;
  };

  // Setup.
  ContentId resolve(const std::string& name, ContentId fallback);
  ResolvedBiome resolve_biome(const BiomeDef& def);
  void choose_dungeon_nodes(const BiomeDef& def, ResolvedBiome& b);
  std::vector<uint8_t> id_table(const std::vector<std::string>& names);
  std::vector<uint8_t> biome_table(const std::vector<std::string>& names);
  void resolve_ores(const std::vector<OreDef>& ores);
  void resolve_decorations(const std::vector<DecorationDef>& defs, bool registered);
  void compute_margins();

  // Stages (each over the work box).
  void stage_terrain();
  void stage_climate();
  void stage_biome_nodes();
  void stage_caves();
  void stage_dungeons(GenNotifications& notes);
  void stage_ores();
  void stage_decorations(GenNotifications& notes);
  void stage_dust();
  void finish(VoxelBuffer& out, GenerationResult& result);

  // Helpers.
  size_t column_index(int32_t x, int32_t z) const {
    return size_t(z - work_.min.z) * size_t(work_ext_.x) + size_t(x - work_.min.x);
  }
  // The biome at a node of the work box (cached per column over the y range where the
  // choice cannot change).
  BiomeId biome_at(int32_t x, int32_t y, int32_t z) {
    if (!chooser_) return BIOME_NONE;
    size_t c = column_index(x, z);
    if (y >= cache_lo_[c] && y <= cache_hi_[c]) return cache_biome_[c];
    return choose_biome(c, x, y, z);
  }
  BiomeId choose_biome(size_t column, int32_t x, int32_t y, int32_t z);
  const ResolvedBiome& biome_nodes(BiomeId id) const {
    return id < biomes_.size() ? biomes_[id] : default_biome_;
  }
  bool surface_of(int32_t x, int32_t z, int32_t& y) const;
  void place_ore(const ResolvedOre& ore);
  void place_decoration(const ResolvedDecoration& deco, GenNotifications& notes);
  bool try_decoration_at(const ResolvedDecoration& deco, Pos surface, bool ceiling);
  bool spawn_by_ok(const ResolvedDecoration& deco, Pos surface, bool ceiling) const;
  void make_dungeon(uint64_t seed, GenNotifications& notes);

  GeneratorSetup setup_;
  const ContentRegistry& content_;
  uint64_t seed_;
  std::vector<std::string> warned_;

  ContentId c_stone_, c_water_, c_river_water_, c_lava_, c_cobble_, c_mossy_, c_stair_;
  // Dungeon roles of the other kinds (CONTENT_IGNORE when the game maps no node to them).
  ContentId c_desert_stone_, c_stair_desert_stone_, c_sandstone_, c_sandstonebrick_,
      c_stair_sandstone_block_, c_ice_, c_snowblock_;
  std::vector<uint8_t> ground_content_;   // by content id: caves may cut it
  std::vector<uint8_t> is_liquid_;
  std::vector<ResolvedBiome> biomes_;
  ResolvedBiome default_biome_;
  std::unique_ptr<BiomeChooser> chooser_;
  std::vector<ResolvedOre> ores_;
  std::vector<ResolvedDecoration> decorations_;
  int margin_h_ = 1, margin_below_ = 1, margin_above_ = 1;
  int max_layer_depth_ = 4;

  // Per-chunk state.
  Box chunk_, work_;
  Pos work_ext_;
  VoxelBuffer buf_;
  std::vector<TerrainColumn> cols_;
  std::vector<uint8_t> solid_;
  std::vector<float> heat_, humidity_;
  std::vector<BiomeId> surface_biome_;
  std::vector<int32_t> cache_lo_, cache_hi_;
  std::vector<BiomeId> cache_biome_;
  std::unique_ptr<NoiseMap2D> heat_map_, heat_blend_map_, hum_map_, hum_blend_map_;
  std::unique_ptr<CoarseNoise3D> cave1_, cave2_, cavern_;
};

}  // namespace engine
