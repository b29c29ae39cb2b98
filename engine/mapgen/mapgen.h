#pragma once
// The world's map generation: settings, the biome, ore and decoration registrations,
// generation notifications, the biome and spawn queries, and the chunk generator chosen by
// "mg_name" ("v6", "flat", "singlenode", and the biome generator for every other name).
//
// Lifecycle: the server constructs it from the world's settings, packages register during
// load, prepare() runs once the content registry is frozen, then generate() fills chunks.
// Generation is deterministic: the same settings, registrations and chunk position give the
// same nodes and results, whatever was generated before.

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mapgen/biome.h"
#include "engine/mapgen/decoration.h"
#include "engine/mapgen/generation_result.h"
#include "engine/mapgen/mapgen_settings.h"
#include "engine/mapgen/noise.h"
#include "engine/mapgen/ore.h"
#include "engine/mapgen/schematic.h"
#include "engine/mapgen/terrain.h"

namespace engine {

class ContentRegistry;
class Log;
struct VoxelBuffer;
class ChunkGenerator;

// An invalid registration (stops loading with its message).
struct MapgenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Notification kinds a package asks for.
enum GenNotifyFlag : uint32_t {
  GENNOTIFY_DUNGEON = 1u << 0,
  GENNOTIFY_TEMPLE = 1u << 1,
};

class Mapgen {
 public:
  Mapgen(Log& log, MapgenSettings settings);
  ~Mapgen();
  Mapgen(const Mapgen&) = delete;
  Mapgen& operator=(const Mapgen&) = delete;

  const MapgenSettings& settings() const { return settings_; }
  // A map-generator setting as text ("mg_name", "seed", "chunksize", ...); nullopt for
  // unknown keys.
  std::optional<std::string> get_mapgen_setting(std::string_view key) const {
    return settings_.get(key);
  }

  // --- registrations (load time) ---------------------------------------------------------
  // Throws MapgenError for a missing or repeated name.
  BiomeId register_biome(BiomeDef def);
  void clear_registered_biomes();
  const std::vector<BiomeDef>& registered_biomes() const { return biomes_; }

  // Throws MapgenError without an ore node or host nodes.
  size_t register_ore(OreDef def);
  void clear_registered_ores();
  const std::vector<OreDef>& registered_ores() const { return ores_; }

  // Reads `schematic_file` into `schematic` for schematic decorations. Throws MapgenError
  // for an unreadable schematic or a decoration without nodes.
  DecorationId register_decoration(DecorationDef def);
  void clear_registered_decorations();
  const std::vector<DecorationDef>& registered_decorations() const { return decorations_; }
  // The id of the first decoration registered with this name.
  std::optional<DecorationId> get_decoration_id(std::string_view name) const;

  // Asks for the notifications of later generated chunks (added to what was asked before).
  void set_gen_notify(uint32_t flags, const std::vector<DecorationId>& decorations = {});
  uint32_t gen_notify_flags() const { return notify_flags_; }

  // --- queries ---------------------------------------------------------------------------
  std::optional<BiomeId> get_biome_id(std::string_view name) const;
  std::optional<std::string> get_biome_name(BiomeId id) const;
  // The biome, heat and humidity the generator uses at a position; nullopt when the
  // generator has no biomes ("v6", or none registered).
  std::optional<BiomeData> get_biome_data(Pos pos) const;
  float get_heat(Pos pos) const;
  float get_humidity(Pos pos) const;
  // The height at which a player can stand in the column (the air node above the ground),
  // computed from the terrain without generating; nullopt where the ground is under water,
  // in a river, or absent.
  std::optional<int32_t> get_spawn_level(int32_t x, int32_t z) const;
  // The world's noise with these parameters (world seed plus the parameters' seed).
  WorldNoise world_noise(const NoiseParams& np) const { return WorldNoise(np, settings_.seed); }

  // --- chunks ----------------------------------------------------------------------------
  // The minimum node of the chunk holding a map block, and the chunk's node box.
  Pos chunk_minp_of_block(Pos blockpos) const;
  Box chunk_box(Pos chunk_minp) const;
  // The chunk's seed passed to on-generated hooks.
  uint64_t chunk_seed(Pos chunk_minp) const;

  // Resolves node names (map-generator aliases, biome, ore and decoration nodes) against
  // the frozen content registry and builds the generator. Called once after the freeze;
  // generate() calls it itself the first time if needed.
  void prepare(const ContentRegistry& content);
  bool prepared() const { return generator_ != nullptr; }
  // Fills `out` with the chunk whose minimum node is `chunk_minp` (as chunk_minp_of_block
  // gives) and answers its notifications and maps. Requires prepare().
  GenerationResult generate(Pos chunk_minp, VoxelBuffer& out);

 private:
  const BiomeChooser& chooser() const;
  BiomeData climate_at(Pos pos) const;
  bool uses_biomes() const;

  Log& log_;
  MapgenSettings settings_;
  std::vector<BiomeDef> biomes_;
  std::vector<OreDef> ores_;
  std::vector<DecorationDef> decorations_;
  uint32_t notify_flags_ = 0;
  std::set<DecorationId> notify_decorations_;
  ClimateParams climate_;
  std::unique_ptr<TerrainModel> terrain_;  // for queries
  mutable std::unique_ptr<BiomeChooser> chooser_;  // rebuilt after biome registrations
  std::unique_ptr<ChunkGenerator> generator_;
  const ContentRegistry* content_ = nullptr;
};

}  // namespace engine
