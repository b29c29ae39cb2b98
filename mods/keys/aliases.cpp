// The names keys had before they moved into their own package.

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/keys/keys.h"

namespace keys {

void Keys::register_aliases() {
  server().content().register_alias("default:key", "keys:key");
  server().content().register_alias("default:skeleton_key", "keys:skeleton_key");
}

}  // namespace keys
