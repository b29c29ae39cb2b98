// The `toaster` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_toaster() {
  // Not built yet: will register the toaster's four states, the bread slice, the toast and the knife, and the slicing recipe.
}

}  // namespace hollin_furniture
