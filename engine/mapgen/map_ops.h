#pragma once
// Map generation meeting the live map: the map's chunk-generation hook, emerging areas with
// progress reports, and schematics placed onto and created from the map.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/mapgen/generation_result.h"
#include "engine/mapgen/schematic.h"

namespace engine {

class ContentRegistry;
class Map;
class Mapgen;
class VoxelManip;

// Runs after a generated chunk was written to the map (lit, liquids queued).
using OnChunkGenerated = std::function<void(Map& map, const GenerationResult& result)>;

// Makes `mapgen` the map's generator: a missing block generates its whole chunk, which is
// written with Map::write_generated, then `on_generated` runs. Both objects must outlive the
// map's use of the hook.
void install_chunk_generator(Map& map, Mapgen& mapgen, OnChunkGenerated on_generated = {});

// What became of a block of an emerged area.
enum class EmergeAction {
  FromMemory,  // already loaded
  FromDisk,    // loaded from the world's storage
  Generated,   // generated now
  Errored,     // could not be had (unreadable, or beyond the map limits)
};

// Loads or generates every block of the node box (corners in any order, clamped to the
// map limits), in z, y, x order, calling `callback` after each block with the number of
// blocks still to come. Answers false when any block errored.
bool emerge_area(Map& map, Pos p1, Pos p2,
                 const std::function<void(Pos blockpos, EmergeAction action, int remaining)>& callback = {});

// Options of a placement; `random_seed` draws the "random" rotation and the probabilities.
struct SchematicPlaceOptions {
  Rotation rotation = Rotation::R0;
  NodeReplacements replacements;
  bool force_placement = true;  // replace what stands there; false: only air and ignore
  uint32_t flags = 0;           // SCHEM_PLACE_CENTER_X/Y/Z
  uint64_t random_seed = 0;
};

// Places a schematic with its minimum corner at `pos` (moved by the centring flags) onto the
// map through a voxel manipulator (blocks are loaded or generated as needed) and relights.
// Answers false for an empty schematic.
bool place_schematic(Map& map, Pos pos, const Schematic& schematic,
                     const SchematicPlaceOptions& options, std::string* error = nullptr);
// The same from a ".kvs" file; a file that is not a valid schematic places nothing.
bool place_schematic_file(Map& map, Pos pos, const std::filesystem::path& path,
                          const SchematicPlaceOptions& options, std::string* error = nullptr);
// Places into a voxel manipulator's buffer (clipped to its area); the caller writes it back.
bool place_schematic_on_vmanip(VoxelManip& vm, const ContentRegistry& content, Pos pos,
                               const Schematic& schematic, const SchematicPlaceOptions& options);

// A per-node probability for create_schematic (0 never placed .. 255 always; values outside
// are clamped), and a per-layer one (`ypos` counted from the box's lowest layer).
struct SchematicProbability {
  Pos pos;
  int prob = 255;
};
struct SchematicSliceProbability {
  int ypos = 0;
  int prob = 255;
};

// The nodes of the box (corners in any order) as a schematic; positions not loaded become
// "ignore" cells (never placed). nullopt with `error` when the box is larger than a
// schematic may be.
std::optional<Schematic> schematic_from_map(const Map& map, Pos p1, Pos p2,
                                            const std::vector<SchematicProbability>& probabilities = {},
                                            const std::vector<SchematicSliceProbability>& slices = {},
                                            std::string* error = nullptr);
// schematic_from_map written to a ".kvs" file. False with `error` on failure.
bool create_schematic(const Map& map, Pos p1, Pos p2,
                      const std::vector<SchematicProbability>& probabilities,
                      const std::filesystem::path& path,
                      const std::vector<SchematicSliceProbability>& slices = {},
                      std::string* error = nullptr);

}  // namespace engine
