#pragma once
// Angle and vector helpers shared by the framework's own files (not part of the package
// table).

#include <algorithm>
#include <cmath>

#include "engine/core/geometry.h"

namespace movari::detail {

inline constexpr double PI = 3.14159265358979323846;

// The horizontal direction a yaw faces.
inline engine::Vec3 yaw_to_dir(double yaw) { return {-std::sin(yaw), 0, std::cos(yaw)}; }

// The yaw of a direction.
inline double dir_to_yaw(engine::Vec3 d) { return -std::atan2(d.x, d.z); }

// The signed smallest angle from a to b, in −π .. π.
inline double shortest_angle(double a, double b) {
  return std::atan2(std::sin(b - a), std::cos(b - a));
}

// Blends angle a toward b by weight w.
inline double blend_angle(double a, double b, double w) {
  return std::atan2((1 - w) * std::sin(a) + w * std::sin(b),
                    (1 - w) * std::cos(a) + w * std::cos(b));
}

// The unit direction from a to b (zero when they coincide).
inline engine::Vec3 dir_to(engine::Vec3 a, engine::Vec3 b) { return (b - a).normalize(); }

inline engine::Vec3 with_y(engine::Vec3 v, double y) { return {v.x, y, v.z}; }

// floor(c + 0.5) on each axis.
inline engine::Vec3 round_floor(engine::Vec3 v) {
  return {std::floor(v.x + 0.5), std::floor(v.y + 0.5), std::floor(v.z + 0.5)};
}

inline engine::Pos to_pos(engine::Vec3 v) {
  return {int32_t(std::floor(v.x + 0.5)), int32_t(std::floor(v.y + 0.5)),
          int32_t(std::floor(v.z + 0.5))};
}

// Sample offsets from −extent to +extent in steps of extent / ceil(extent), as an index loop
// (no drift); a non-positive extent gives the single offset 0.
template <class F>
void for_each_offset(double extent, F&& f) {
  if (!(extent > 0)) {
    f(0.0);
    return;
  }
  const int n = int(std::ceil(extent));
  const double step = extent / n;
  for (int i = 0; i <= 2 * n; ++i) f(-extent + i * step);
}

// Heights from 0 to `extent` in steps of extent / ceil(extent).
template <class F>
void for_each_height(double extent, F&& f) {
  if (!(extent > 0)) {
    f(0.0);
    return;
  }
  const int n = int(std::ceil(extent));
  const double step = extent / n;
  for (int i = 0; i <= n; ++i)
    if (!f(i * step)) return;
}

}  // namespace movari::detail
