// The `toys` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_toys() {
  // Not built yet: will register the remaining toys (the loose cartridge, the handheld game).
}

}  // namespace hollin_furniture
