/*
 * Finds everything a segment hits, nearest first. The Raycast constructor does all the work: it
 * walks the nodes along the line, tests their selection boxes with segment_box_entry, lets the
 * map's hook add objects, then sorts by distance. next only moves a cursor through the stored
 * hits, so later changes to the map do not alter them.
 */
#include "engine/world/raycast.h"

#include <algorithm>
#include <cmath>

#include "engine/world/map.h"
#include "engine/world/map_tables.h"
#include "engine/world/node_boxes.h"
#include "engine/world/voxel_line.h"

namespace engine {

bool segment_box_entry(const Aabb& b, Vec3 from, Vec3 d, double& t_hit, Pos& normal,
                       double parallel_below) {
  const double o[3] = {from.x, from.y, from.z}, dv[3] = {d.x, d.y, d.z};
  const double lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
  if (b.contains(from)) {
    t_hit = 0;
    normal = {0, 0, 0};
    return true;
  }
  double t0 = 0, t1 = 1;
  int axis = -1, sign = 0;
  for (int k = 0; k < 3; ++k) {
    // A direction parallel to these faces cannot cross them: a start outside the slab misses, one
    // inside leaves the range as it is. This also avoids dividing by zero.
    if (dv[k] == 0 || std::fabs(dv[k]) < parallel_below) {
      if (o[k] < lo[k] || o[k] > hi[k]) return false;
      continue;
    }
    double ta = (lo[k] - o[k]) / dv[k], tb = (hi[k] - o[k]) / dv[k];
    int s = -1;  // entering through the min face
    if (ta > tb) {
      std::swap(ta, tb);
      s = 1;
    }
    // The latest entry among the axes is where the segment enters the box. From x = -2 with d.x =
    // 4, a box from -0.5 to 0.5 is entered at 0.375 and left at 0.625, with normal -x.
    if (ta > t0) {
      t0 = ta;
      axis = k;
      sign = s;
    }
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  if (axis < 0) return false;
  t_hit = t0;
  normal = {0, 0, 0};
  if (axis == 0) normal.x = sign;
  if (axis == 1) normal.y = sign;
  if (axis == 2) normal.z = sign;
  return true;
}

Raycast::Raycast(const Map& map, Vec3 from, Vec3 to, bool objects, bool liquids) {
  const auto& t = map.tables();
  const Vec3 d = to - from;
  const double len = d.length();
  std::vector<std::pair<double, PointedThing>> found;
  std::vector<Aabb> boxes;
  walk_voxel_line(from, to, [&](Pos p) {
    MapNode n = map.get_node_raw(p);
    if (n.id == CONTENT_IGNORE || n.id == CONTENT_AIR) return true;
    bool liquid = t.liquid[n.id] != kLiquidNone;
    if (!(t.pointable[n.id] || (liquids && liquid))) return true;
    boxes.clear();
    selection_boxes(map, p, boxes);
    // Hits lie in 0 .. 1, so 2 means none yet.
    double best = 2;
    Pos best_normal;
    int best_box = 0;
    for (size_t k = 0; k < boxes.size(); ++k) {
      double th;
      Pos nrm;
      // On a tie the box with the lower index wins.
      if (segment_box_entry(boxes[k], from, d, th, nrm) && th < best) {
        best = th;
        best_normal = nrm;
        best_box = int(k);
      }
    }
    if (best <= 1) {
      PointedThing pt = PointedThing::node(p, p + best_normal);
      pt.intersection_point = from + d * best;
      pt.intersection_normal = best_normal;
      pt.box_id = best_box;
      // Scaling by the length turns the fraction into a distance, the key everything is sorted by.
      found.emplace_back(best * len, pt);
    }
    return true;
  });
  if (objects && map.ray_objects) map.ray_objects(from, to, found);
  // Stability keeps equal distances in the order found, nodes ahead of objects the hook appends.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  hits_.reserve(found.size());
  for (auto& [dist, pt] : found) hits_.push_back(pt);
}

std::optional<PointedThing> Raycast::next() {
  if (next_ >= hits_.size()) return std::nullopt;
  return hits_[next_++];
}

}  // namespace engine
