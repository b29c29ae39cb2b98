// The concrete blocks: plain full cubes, one texture on every face, counting as stone.

#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/the_build_spawner/the_build_spawner.h"

namespace the_build_spawner {

void TheBuildSpawner::register_blocks() {
  for (const ConcreteDef& c : CONCRETE) {
    engine::NodeDef def;
    def.description = std::string(c.description);
    def.tiles = {engine::TileDef(std::string(c.texture))};
    def.groups = {{"cracky", 3}, {"stone", 1}};
    // Caves never carve through a building.
    def.is_ground_content = false;
    server().content().register_node("the_build_spawner:" + std::string(c.name), std::move(def));
  }
}

}  // namespace the_build_spawner
