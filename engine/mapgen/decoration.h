#pragma once
// Decoration registrations: plants, trees and other things placed on the generated ground.
//
// Placement: the ground is cut into squares of `sidelen` nodes (aligned with the chunks).
// Each square receives fill_ratio (or the noise value at its centre) times its area
// placements, at random columns. A placement lands on the column's surface node (the
// highest ground node of the terrain; with DECO_ALL_FLOORS on every floor, with
// DECO_ALL_CEILINGS under every ceiling of the column), when that node is one of `place_on`,
// lies in the y range and its biome is listed. With `spawn_by`, at least `num_spawn_by` of
// the 16 nodes around the column at the surface level and the level above must be one of
// them.
//
// Simple decorations stack `height` (up to `height_max`, random) nodes from one above the
// surface plus `place_offset_y`; schematics put their lowest layer at the surface plus
// `place_offset_y` (downward from the ceiling for DECO_ALL_CEILINGS). Without
// DECO_FORCE_PLACEMENT only "air" is replaced (a simple column stops at the first node that
// is not air). The notified position of a placement is its surface node.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mapgen/noise.h"
#include "engine/mapgen/schematic.h"

namespace engine {

using DecorationId = uint32_t;

enum class DecorationType { Simple, Schematic };

// "simple", "schematic".
std::optional<DecorationType> parse_decoration_type(std::string_view text);

enum DecorationFlag : uint32_t {
  DECO_PLACE_CENTER_X = SCHEM_PLACE_CENTER_X,
  DECO_PLACE_CENTER_Y = SCHEM_PLACE_CENTER_Y,
  DECO_PLACE_CENTER_Z = SCHEM_PLACE_CENTER_Z,
  DECO_FORCE_PLACEMENT = 1u << 3,
  DECO_ALL_FLOORS = 1u << 4,
  DECO_ALL_CEILINGS = 1u << 5,
};

// "place_center_x, place_center_y, place_center_z, force_placement, all_floors,
// all_ceilings" (comma separated; unknown words ignored).
uint32_t parse_decoration_flags(std::string_view text);

struct DecorationDef {
  std::string name;                     // optional; decoration ids can be asked by name
  DecorationType deco_type = DecorationType::Simple;
  std::vector<std::string> place_on;    // names and "group:x"
  int sidelen = 8;                      // 1 .. 80
  double fill_ratio = 0.02;             // used when noise_params is absent
  std::optional<NoiseParams> noise_params;
  std::vector<std::string> biomes;      // empty = everywhere
  int y_min = -31000, y_max = 31000;
  int place_offset_y = 0;
  std::vector<std::string> spawn_by;    // names and "group:x"
  int num_spawn_by = -1;                // -1 = no neighbour test
  uint32_t flags = 0;

  // Simple decorations.
  std::vector<std::string> decoration;  // one is chosen at random per placement
  int height = 1;
  int height_max = 0;                   // above `height`: random height in between
  int param2 = 0;
  int param2_max = 0;                   // above `param2`: random param2 in between

  // Schematic decorations: a ".kvs" file (read at registration) or a record.
  std::string schematic_file;
  std::shared_ptr<const Schematic> schematic;
  NodeReplacements replacements;
  Rotation rotation = Rotation::R0;
};

}  // namespace engine
