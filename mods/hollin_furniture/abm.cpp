// The `abm` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_abm() {
  // Not built yet: will register the fireplace's once-a-second periodic node callback.
}

}  // namespace hollin_furniture
