#pragma once
// Angle and direction helpers for code that steers mobs: the framework's own files and the
// packages built on it. A yaw θ faces (−sin θ, 0, cos θ); a direction (x, y, z) has the yaw
// −atan2(x, z).

#include <cmath>

#include "engine/core/geometry.h"

namespace movari::angles {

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

}  // namespace movari::angles
