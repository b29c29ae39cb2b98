// The `microwave` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_microwave() {
  // Not built yet: will register the microwave in force (replacing the kitchen unit's) and its recipe rows.
}

}  // namespace hollin_furniture
