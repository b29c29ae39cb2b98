// Spawn rules and biome groups: the nine biome groups sorted from the registered biomes once
// all packages have loaded, the spawn rules of the area, generation-time and node-scanning
// spawners, and the song bird's spawn hook that finds or places its nest.
//
// Not built yet beyond the registry's store: the groups, the grouping, the rules and the
// merged biome lists are filled by the engineer of the spawn rules.

#include <utility>

#include "mods/wildkin/wildkin.h"

namespace wildkin {

void Wildkin::register_biome_group(const std::string& name, BiomeGroup def) {
  def.biomes = std::make_shared<std::vector<std::string>>();
  registered_biome_groups[name] = std::move(def);
}

// At load: registers the nine groups (temperate, urban, grassland, boreal, ocean, swamp,
// tropical, cave, common) in that order.
void Wildkin::register_biome_groups() {}

// Once all packages have loaded, before anything else of this package: puts every
// registered biome into the groups whose keywords and bounds it meets.
void Wildkin::group_biomes() {}

// At load, only when `spawn_mobs` is on: the spawn rules and the bird's on-spawn hook.
void Wildkin::load_spawn_rules() {}

// Once all packages have loaded, after the grouping and only when the rules were loaded:
// the chicken's and the pig's merged biome lists.
void Wildkin::fill_spawn_biome_lists() {}

}  // namespace wildkin
