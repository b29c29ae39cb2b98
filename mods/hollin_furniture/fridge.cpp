// The `fridge` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_fridge() {
  // Not built yet: will register the eight coloured fridges with their freezer parts, and the ice-to-snow recipe.
}

}  // namespace hollin_furniture
