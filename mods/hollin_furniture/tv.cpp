// The `tv` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_tv() {
  // Not built yet: will register the tube and flat television sets with their channel states.
}

}  // namespace hollin_furniture
