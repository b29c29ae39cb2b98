// The entry: the concrete blocks first, then the build items.

#include "engine/server/server.h"
#include "mods/the_build_spawner/the_build_spawner.h"

namespace the_build_spawner {

void TheBuildSpawner::load() {
  schemes_dir = server().data_path("the_build_spawner") / "schemes";
  register_blocks();
  register_builds();
}

}  // namespace the_build_spawner
