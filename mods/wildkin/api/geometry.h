#pragma once
// Angle and vector helpers of the animal package's own files (not part of the package
// table), with the framework's angle helpers.

#include <cmath>

#include "engine/core/geometry.h"
#include "mods/movari/angles.h"

namespace wildkin::detail {

using namespace movari::angles;

// A growth scale held as an exact tenth.
inline double tenth(double v) { return std::round(v * 10) / 10; }

}  // namespace wildkin::detail
