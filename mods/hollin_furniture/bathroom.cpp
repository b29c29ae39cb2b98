// The `bathroom` unit.

#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_bathroom() {
  // Not built yet: will register the bathroom pieces: faucet, paper dispenser, sink, shower base and head, tile, the toilet's two states and the mirror cabinet's two states.
}

}  // namespace hollin_furniture
