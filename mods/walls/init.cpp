// The entry: the tall-fence setting and the three cobblestone walls.

#include "engine/server/server.h"
#include "mods/default/default.h"
#include "mods/walls/walls.h"

namespace walls {

void Walls::load() {
  // Must run before the register_ calls, which build the value into each wall's collision boxes.
  // With the setting on, their tops are at 1/2 + 3/8 = 0.875; unset counts as off.
  collision_extra_ = server().settings().get_bool("enable_fence_tall", false) ? 3.0 / 8 : 0.0;

  const engine::NodeSounds stone = default_::Default::node_sound_stone_defaults();
  register_("walls:cobble", S_("Cobblestone Wall"), "default_cobble.png", "default:cobble", stone);
  register_("walls:mossycobble", S_("Mossy Cobblestone Wall"), "default_mossycobble.png",
            "default:mossycobble", stone);
  register_("walls:desertcobble", S_("Desert Cobblestone Wall"), "default_desert_cobble.png",
            "default:desert_cobble", stone);
}

}  // namespace walls
