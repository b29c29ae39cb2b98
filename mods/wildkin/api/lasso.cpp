// The lasso: leading an animal on a rope, tying it to a fence with a knot, and the rope's
// pull; the state lives in the animal's memory "_lassod_to".
//
// Not built yet: this file is filled by the engineer of the lasso. Until then the item and
// entities are not registered and the two per-animal calls do nothing.

#include "mods/wildkin/wildkin.h"

namespace wildkin {

// At load: the item "wildkin:lasso", its recipes, the rope and the knot entities.
void Wildkin::load_lasso() {}

// Activation of every kind but the bat: restores the rope (and knot) from memory.
void Wildkin::initialize_lasso(movari::Mob&) {}

// Every step of every kind but the bat: keeps the rope, releases, pulls.
void Wildkin::update_lasso_effects(movari::Mob&) {}

}  // namespace wildkin
