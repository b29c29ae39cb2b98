#pragma once
// The map generator's settings: chosen when a world is created, kept with it in
// map_meta.txt, and readable by packages at load.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Settings;

// Flags of "mg_flags".
enum MapgenFlag : uint32_t {
  MG_CAVES = 1u << 0,
  MG_DUNGEONS = 1u << 1,
  MG_LIGHT = 1u << 2,
  MG_DECORATIONS = 1u << 3,
  MG_BIOMES = 1u << 4,
};
inline constexpr uint32_t MG_FLAGS_DEFAULT = MG_CAVES | MG_DUNGEONS | MG_LIGHT | MG_DECORATIONS | MG_BIOMES;

// The generator used when "mg_name" is not set.
inline constexpr std::string_view DEFAULT_MAPGEN_NAME = "biomes";

struct MapgenSettings {
  std::string mg_name{DEFAULT_MAPGEN_NAME};
  uint64_t seed = 0;
  int chunksize = 5;        // map blocks per chunk side (1 .. 10)
  int water_level = 1;
  int mapgen_limit = 31007;  // nodes beyond this distance from the origin are never generated
  uint32_t flags = MG_FLAGS_DEFAULT;
  int flat_ground_level = 8;  // the "flat" generator's ground

  // Reads the settings of `s` over the defaults. A "seed" that is not a whole number is
  // hashed; without one, `fallback_seed` is used.
  static MapgenSettings from_settings(const Settings& s, uint64_t fallback_seed);
  // Writes every key (the form kept in map_meta.txt).
  void to_settings(Settings& s) const;
  // One setting as text ("mg_name", "seed", "chunksize", "water_level", "mapgen_limit",
  // "mg_flags", "flat_ground_level"); nullopt for other keys.
  std::optional<std::string> get(std::string_view key) const;

  bool has_flag(MapgenFlag f) const { return (flags & f) != 0; }
  // Nodes per chunk side.
  int chunk_nodes() const { return chunksize * 16; }
};

// "caves, dungeons, light, decorations, biomes"; "no" before a word clears it, words not
// mentioned keep their value in `base`.
uint32_t parse_mapgen_flags(std::string_view text, uint32_t base = MG_FLAGS_DEFAULT);
std::string mapgen_flags_to_text(uint32_t flags);

// A seed text as a number: whole numbers as they are, anything else hashed.
uint64_t seed_from_text(std::string_view text);

}  // namespace engine
