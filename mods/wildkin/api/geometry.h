#pragma once
// Angle and vector helpers of the animal package's own files (not part of the package
// table), with the framework's angle helpers.

#include <algorithm>
#include <cmath>

#include "engine/core/geometry.h"
#include "mods/movari/angles.h"

namespace wildkin::detail {

using namespace movari::angles;

// A growth scale held as an exact tenth.
inline double tenth(double v) { return std::round(v * 10) / 10; }

// How near "wildkin:fly_obstacle_avoidance" takes an animal of this width before it halts
// and reports arrival.
inline double obstacle_flight_arrival(double width) { return std::clamp(width, 0.5, 1.0) + 1.5; }

}  // namespace wildkin::detail
