// The `outside` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_outside() {
  // Not built yet: will register the five hedges through register_hedge, birdbath, doorbell, stone paths, outdoor lamp and trampoline.
}

}  // namespace hollin_furniture
