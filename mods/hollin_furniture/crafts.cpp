// The `crafts` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_crafts() {
  // Not built yet: will register the fan blade and every furniture recipe.
}

}  // namespace hollin_furniture
