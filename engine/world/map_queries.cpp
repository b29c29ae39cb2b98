// Area queries over loaded blocks. Orders are fixed: positions sorted by z, then y, then x;
// find_node_near by cube shells of growing radius, by distance within a shell.

#include <algorithm>
#include <stdexcept>

#include "engine/world/map.h"
#include "engine/world/map_tables.h"
#include "engine/world/voxel_line.h"

namespace engine {

namespace {

// The limit is inclusive: a cube of 160 nodes a side holds exactly 4096000 nodes and is still
// searched.
constexpr int64_t kMaxAreaVolume = 4096000;

// A box wholly past the limit comes out inverted on that axis: with limit 100, x from 150 to 160
// becomes min 150 and max 100. The callers' loops then visit nothing.
Box clamp_box(Box b, int32_t limit) {
  b.min = {std::max(b.min.x, -limit), std::max(b.min.y, -limit), std::max(b.min.z, -limit)};
  b.max = {std::min(b.max.x, limit), std::min(b.max.y, limit), std::min(b.max.z, limit)};
  return b;
}

}  // namespace

std::optional<Pos> Map::find_node_near(Pos center, int radius, const std::vector<std::string>& names,
                                       bool search_center) const {
  const std::vector<bool> filter = content_filter(names);
  // A negative radius becomes 0, so at most the centre is examined. Twice the limit already
  // reaches from one edge of the map to the opposite one.
  radius = std::clamp(radius, 0, 2 * options_.map_limit);
  for (int d = search_center ? 0 : 1; d <= radius; ++d) {
    bool found = false;
    int64_t best_dist = 0;
    Pos best;
    auto consider = [&](int dx, int dy, int dz) {
      Pos p{int32_t(int64_t(center.x) + dx), int32_t(int64_t(center.y) + dy),
            int32_t(int64_t(center.z) + dz)};
      if (!filter[get_node_raw(p).id]) return;
      int64_t dist = int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz;
      // Equal distances fall to the smaller position, so the answer does not depend on scan order.
      // Distance only ranks matches within a shell: offset (2, 2, 2) with squared distance 12 is
      // returned before (3, 0, 0) with 9 is ever looked at.
      if (!found || dist < best_dist || (dist == best_dist && p < best)) {
        found = true;
        best_dist = dist;
        best = p;
      }
    };
    for (int dz = -d; dz <= d; ++dz)
      for (int dy = -d; dy <= d; ++dy) {
        // Rows on the shell's z or y faces are scanned whole, inner rows only at their two ends.
        // For d = 2 that is 16 rows of 5 plus 9 rows of 2, 98 nodes, with none of the inner 27
        // read again.
        if (dz == -d || dz == d || dy == -d || dy == d) {
          for (int dx = -d; dx <= d; ++dx) consider(dx, dy, dz);
        } else {
          consider(-d, dy, dz);
          if (d != 0) consider(d, dy, dz);
        }
      }
    if (found) return best;
  }
  return std::nullopt;
}

AreaNodes Map::find_nodes_in_area(Pos p1, Pos p2, const std::vector<std::string>& names) const {
  Box box = clamp_box(Box::sorted(p1, p2), options_.map_limit);
  if (box.volume() > kMaxAreaVolume)
    throw std::length_error("find_nodes_in_area: the box of " + std::to_string(box.volume()) +
                            " nodes exceeds " + std::to_string(kMaxAreaVolume));
  const std::vector<bool> filter = content_filter(names);
  AreaNodes out;
  // Counting by id keeps string lookups out of the node loop; names are resolved once at the end.
  std::vector<int> counts(Tables::N, 0);
  for (int32_t z = box.min.z; z <= box.max.z && !box.empty(); ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y)
      for (int32_t x = box.min.x; x <= box.max.x; ++x) {
        ContentId id = get_node_raw({x, y, z}).id;
        if (!filter[id]) continue;
        out.positions.push_back({x, y, z});
        ++counts[id];
      }
  // Every id the filter accepts gets an entry, so a requested node that was not found is reported
  // with 0.
  for (size_t id = 0; id < Tables::N; ++id)
    if (filter[id]) out.counts[node_name(ContentId(id))] += counts[id];
  return out;
}

std::vector<Pos> Map::find_nodes_in_area_under_air(Pos p1, Pos p2,
                                                   const std::vector<std::string>& names) const {
  Box box = clamp_box(Box::sorted(p1, p2), options_.map_limit);
  if (box.volume() > kMaxAreaVolume)
    throw std::length_error("find_nodes_in_area_under_air: the box of " +
                            std::to_string(box.volume()) + " nodes exceeds " +
                            std::to_string(kMaxAreaVolume));
  const std::vector<bool> filter = content_filter(names);
  std::vector<Pos> out;
  for (int32_t z = box.min.z; z <= box.max.z && !box.empty(); ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y)
      for (int32_t x = box.min.x; x <= box.max.x; ++x) {
        if (!filter[get_node_raw({x, y, z}).id]) continue;
        // For the top layer this reads one node above the box, so the result can depend on a node
        // outside the requested area.
        if (get_node_raw({x, y + 1, z}).id == CONTENT_AIR) out.push_back({x, y, z});
      }
  return out;
}

bool Map::line_of_sight(Vec3 p1, Vec3 p2, Pos* blocking) const {
  bool clear = true;
  walk_voxel_line(p1, p2, [&](Pos p) {
    // Anything but air blocks, including liquids and "ignore". Returning false ends the walk, so
    // blocking receives the first such node along the line and is left untouched when the view is
    // clear.
    if (get_node_raw(p).id != CONTENT_AIR) {
      clear = false;
      if (blocking) *blocking = p;
      return false;
    }
    return true;
  });
  return clear;
}

}  // namespace engine
