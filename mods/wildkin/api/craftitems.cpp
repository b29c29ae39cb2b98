// Animal products, foods and eggs: leather, feathers, the raw and cooked meats, the bucket of
// milk, the thrown and fried eggs, guano and its bucket, and the song-bird nest node.
//
// Not built yet: this file is filled by the engineer of the products.

#include "mods/wildkin/wildkin.h"

namespace wildkin {

// At load: every product, food and egg with its recipes (young hatch through `add_young`).
void Wildkin::register_craftitems() {}

}  // namespace wildkin
