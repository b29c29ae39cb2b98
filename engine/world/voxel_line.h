#pragma once
// Walks the nodes a segment passes through, in order from its start (private to
// engine/world). Node cells span n - 0.5 .. n + 0.5.

#include <cmath>
#include <limits>

#include "engine/core/geometry.h"

namespace engine {

// Calls fn(Pos) for each node from the one holding `a` to the one holding `b`; stops early
// when fn answers false.
template <class Fn>
void walk_voxel_line(Vec3 a, Vec3 b, Fn&& fn) {
  const double inf = std::numeric_limits<double>::infinity();
  Vec3 s = a + Vec3{0.5, 0.5, 0.5}, e = b + Vec3{0.5, 0.5, 0.5};
  Pos cur{int32_t(std::floor(s.x)), int32_t(std::floor(s.y)), int32_t(std::floor(s.z))};
  const Pos end{int32_t(std::floor(e.x)), int32_t(std::floor(e.y)), int32_t(std::floor(e.z))};
  const Vec3 d = e - s;
  const double sv[3] = {s.x, s.y, s.z}, dv[3] = {d.x, d.y, d.z};
  int32_t* c[3] = {&cur.x, &cur.y, &cur.z};
  int step[3];
  double t_max[3], t_delta[3];
  for (int k = 0; k < 3; ++k) {
    if (dv[k] > 0) {
      step[k] = 1;
      t_max[k] = (double(*c[k]) + 1 - sv[k]) / dv[k];
      t_delta[k] = 1 / dv[k];
    } else if (dv[k] < 0) {
      step[k] = -1;
      t_max[k] = (double(*c[k]) - sv[k]) / dv[k];
      t_delta[k] = -1 / dv[k];
    } else {
      step[k] = 0;
      t_max[k] = inf;
      t_delta[k] = inf;
    }
  }
  // Each step moves one axis one node toward the end: the walk is bounded.
  int64_t steps = int64_t(std::abs(int64_t(end.x) - cur.x)) + std::abs(int64_t(end.y) - cur.y) +
                  std::abs(int64_t(end.z) - cur.z);
  for (int64_t n = 0;; ++n) {
    if (!fn(cur)) return;
    if (cur == end || n >= steps) return;
    int k = t_max[0] < t_max[1] ? (t_max[0] < t_max[2] ? 0 : 2) : (t_max[1] < t_max[2] ? 1 : 2);
    *c[k] += step[k];
    t_max[k] += t_delta[k];
  }
}

}  // namespace engine
