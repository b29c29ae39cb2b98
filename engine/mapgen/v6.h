#pragma once
// The "v6" generator's own configuration: terrain and climate noises, its climate zones
// (surfaces made of the map-generator role nodes) and its trees and jungle grass.

#include <vector>

#include "engine/mapgen/biome.h"
#include "engine/mapgen/decoration.h"
#include "engine/mapgen/terrain.h"

namespace engine {

class ContentRegistry;

NoiseTerrainParams v6_terrain_params();
ClimateParams v6_climate_params();
// The climate zones; the optional roles ("mapgen_sandstone", "mapgen_snowblock") are used
// where the content maps them to nodes.
std::vector<BiomeDef> v6_biomes(int water_level, const ContentRegistry& content);
std::vector<DecorationDef> v6_decorations();

}  // namespace engine
