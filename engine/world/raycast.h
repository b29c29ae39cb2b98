#pragma once
// Ray casts through the nodes (and, through the map's ray_objects hook, the objects) between
// two points. Hits come in order of distance from the start: the pointed node, the face
// (above = the neighbour on the hit face's side), the intersection point and normal.

#include <optional>
#include <vector>

#include "engine/content/types.h"

namespace engine {

class Map;

// Where the segment from + t * d (t in 0 .. 1) enters `box`: t and the entered face's outward
// normal (t 0 and a zero normal when `from` is inside). False when the segment misses the
// box. Direction parts smaller than `parallel_below` in size count as parallel to the faces.
bool segment_box_entry(const Aabb& box, Vec3 from, Vec3 d, double& t, Pos& normal,
                       double parallel_below = 0);

class Raycast {
 public:
  // Pointable nodes are hit; liquid nodes too when `liquids`; objects when `objects` and the
  // map's ray_objects hook is set. A start inside a box hits it with a zero normal.
  Raycast(const Map& map, Vec3 from, Vec3 to, bool objects = true, bool liquids = false);
  // The next hit, or nothing when the ray is spent.
  std::optional<PointedThing> next();
  // Every hit, in order.
  const std::vector<PointedThing>& hits() const { return hits_; }

 private:
  std::vector<PointedThing> hits_;
  size_t next_ = 0;
};

}  // namespace engine
