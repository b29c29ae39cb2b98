// The bat: its mob definition, utility stack, callbacks and spawn item.
//
// Not built yet: this file is filled by the engineer of the kind.

#include "mods/wildkin/wildkin.h"

namespace wildkin {

// At load: registers "wildkin:bat" with `movari().register_mob`.
void Wildkin::register_bat() {}

}  // namespace wildkin
