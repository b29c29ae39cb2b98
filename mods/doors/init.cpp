// The entry: the hidden door segment, the package's doors, trapdoors and fence gates.

#include "engine/server/server.h"
#include "mods/doors/doors.h"

namespace doors {

void Doors::load() {
  // The raise of fence-like collision boxes, as fences and walls use it.
  fence_extra_ = server().settings().get_bool("enable_fence_tall", false) ? 3.0 / 8 : 0.0;

  register_hidden_segment();
  register_package_doors();
  register_package_trapdoors();
  register_package_gates();
}

}  // namespace doors
