// The `joyb` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_joyb() {
  // Not built yet: will register the game console and its state with a cartridge.
}

}  // namespace hollin_furniture
