// The animals' utilities: every "wildkin:" behaviour registered with the mob framework
// (dying, swimming to land, wandering, grazing, running, fleeing; flying, swimming and
// roosting; following, staying, playing, hunting, riding, eating and raiding) and the two
// shared stack entries `global_utils.basic_follow` and `global_utils.basic_flee`.
//
// Not built yet: this file is filled by the engineer of the utilities. Until then no
// "wildkin:" utility is registered and the shared entries are empty.

#include "mods/wildkin/wildkin.h"

namespace wildkin {

// Registers every utility with `movari().register_utility` and fills `global_utils`.
void Wildkin::register_utilities() {}

}  // namespace wildkin
