/*
 * Refuses player records with a NaN or infinite position or angle; the memory store checks before
 * it puts, so a refused record replaces nothing.
 */
#include "engine/storage/player_store.h"

#include <cmath>
#include <stdexcept>

namespace engine {

void check_storable(const PlayerRecord& r) {
  const double values[] = {r.position.x, r.position.y, r.position.z, r.pitch, r.yaw};
  for (double v : values)
    if (!std::isfinite(v))
      throw std::invalid_argument("player \"" + r.name +
                                  "\": position or look direction is not a finite number");
}

void MemoryPlayerStore::save(const PlayerRecord& record) {
  check_storable(record);
  put(record);
}

}  // namespace engine
