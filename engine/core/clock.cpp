/*
 * Reads the real clocks through std::chrono, cutting each reading to whole units.
 */
#include "engine/core/clock.h"

#include <chrono>

namespace engine {

uint64_t SystemClock::micros() {
  // The starting point of steady_clock is unspecified, so only differences between readings have
  // meaning.
  auto d = std::chrono::steady_clock::now().time_since_epoch();
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

int64_t SystemClock::wall_seconds() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  return int64_t(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

}  // namespace engine
