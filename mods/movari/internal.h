#pragma once
// Angle and vector helpers shared by the framework's own files (not part of the package
// table).

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/core/geometry.h"
#include "engine/objects/node_reader.h"
#include "mods/movari/angles.h"

namespace movari {
class Movari;
}

namespace movari::detail {

using namespace movari::angles;

inline engine::Vec3 with_y(engine::Vec3 v, double y) { return {v.x, y, v.z}; }

using CellReader = engine::NodeReader;

// The world queries of the package table through a reader the caller keeps (for runs of
// queries within one call): walkability as mobs see it, the ground level and the room test.
bool walkable_at(const Movari& m, CellReader& cells, engine::Pos p);
bool room_at(const Movari& m, CellReader& cells, engine::Vec3 pos, double width, double height);

// The cells the room test's vertical rays pass for a body at a whole-node position lifted by
// `lift`, worked out once for a body's sizes when they put no ray on a cell boundary (else
// `valid` is false).
struct RoomStencil {
  RoomStencil(double width, double height, double lift);
  bool valid = false;
  double lift = 0;
  int count = 0;
  std::array<std::pair<int32_t, int32_t>, 64> columns{};  // (dx, dz) of the rays
  int32_t dy_first = 0, dy_last = 0;                      // the cells each ray passes
};

// The room test (room_at) at whole-node position `p` lifted by the stencil's lift, reading the
// stencil's cells; where a node there is not a whole solid cell, or the stencil or position
// cannot be trusted, it runs as room_at does.
bool room_at_whole_node(const Movari& m, CellReader& cells, const RoomStencil& stencil,
                        engine::Pos p, double width, double height);

// The ground level (Movari::get_ground_level) with `walkable(Vec3)` telling walkable nodes.
template <class Walkable>
engine::Vec3 ground_level(engine::Vec3 pos, int range, Walkable&& walkable) {
  using engine::Vec3;
  Vec3 above = engine::round_vec(pos);
  Vec3 under = above - Vec3{0, 1, 0};
  if (!walkable(above) && walkable(under)) return above;
  if (walkable(above)) {
    for (int i = 0; i < range; ++i) {
      under = above;
      above = above + Vec3{0, 1, 0};
      if (!walkable(above) && walkable(under)) return above;
    }
  }
  if (!walkable(under)) {
    for (int i = 0; i < range; ++i) {
      above = under;
      under = under - Vec3{0, 1, 0};
      if (!walkable(above) && walkable(under)) return above;
    }
  }
  return above;
}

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
