#pragma once
// Helpers shared by the core's own files (not part of the package table).

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "engine/core/geometry.h"
#include "mods/blockwright/blockwright/blockwright.h"

namespace blockwright::detail {

// 0, 1, 2 for "x", "y", "z"; Error "Axis must be x, y, or z!" for anything else.
int axis_index(std::string_view axis);
inline const char* axis_name(int axis) { return axis == 0 ? "x" : axis == 1 ? "y" : "z"; }

inline int32_t get(Pos p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
inline int32_t& at(Pos& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// A 32-bit coordinate from a wider one; std::out_of_range when it does not fit.
inline int32_t to_coord(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw std::out_of_range("Blockwright: position outside the world");
  return int32_t(v);
}
inline Pos to_pos(int64_t x, int64_t y, int64_t z) { return {to_coord(x), to_coord(y), to_coord(z)}; }
// a + b per axis, computed without overflow.
inline Pos add(Pos a, Pos b) {
  return to_pos(int64_t(a.x) + b.x, int64_t(a.y) + b.y, int64_t(a.z) + b.z);
}
// a + v on one axis.
inline Pos add_on(Pos a, int axis, int64_t v) {
  Pos r = a;
  at(r, axis) = to_coord(int64_t(get(a, axis)) + v);
  return r;
}
// A 32-bit coordinate clamped into range (selection arithmetic on player amounts).
inline int32_t clamp_coord(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

// a * b for non-negative counts, saturated at INT64_MAX.
inline int64_t sat_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::numeric_limits<int64_t>::max();
  return r;
}

}  // namespace blockwright::detail
