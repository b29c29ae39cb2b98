// The `stereo` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_stereo() {
  // Not built yet: will register the stereo and its radio sound.
}

}  // namespace hollin_furniture
