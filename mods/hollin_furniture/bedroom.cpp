// The `bedroom` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_bedroom() {
  // Not built yet: will register the five wooden nightstands (storage pattern) and the other bedroom pieces.
}

}  // namespace hollin_furniture
