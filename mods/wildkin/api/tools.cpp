// Capture and handling tools: the net and the crate that carry an animal with its static
// data, the nametag and its naming form "wildkin:set_name", the saddle, the shears and the
// cat toy, with their recipes.
//
// Not built yet: this file is filled by the engineer of the tools.

#include "mods/wildkin/wildkin.h"

namespace wildkin {

// At load: the tools, the crate node, the naming form's handling and the recipes.
void Wildkin::register_tools() {}

}  // namespace wildkin
