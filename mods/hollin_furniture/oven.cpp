// The `oven` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_oven() {
  // Not built yet: will register the oven and its recipe rows.
}

}  // namespace hollin_furniture
