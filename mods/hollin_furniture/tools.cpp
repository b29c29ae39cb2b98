// The `tools` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_tools() {
  // Not built yet: will register the hammer and the shears.
}

}  // namespace hollin_furniture
