#include "engine/objects/physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/content/node_def.h"
#include "engine/objects/node_reader.h"
#include "engine/world/map.h"
#include "engine/world/node_boxes.h"

namespace engine {

namespace {

// Distance tolerance: faces closer than this touch but do not overlap.
constexpr double EPS = 1e-6;
// How far below its box a body still counts as standing on something.
constexpr double GROUND_DISTANCE = 0.01;

double get(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
double& ref(Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

double sane(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -MAX_OBJECT_SPEED, MAX_OBJECT_SPEED);
}
void sanitize(Vec3& v) {
  v.x = sane(v.x);
  v.y = sane(v.y);
  v.z = sane(v.z);
}
Vec3 finite_or_zero(Vec3 v) {
  return {std::isfinite(v.x) ? v.x : 0, std::isfinite(v.y) ? v.y : 0,
          std::isfinite(v.z) ? v.z : 0};
}

bool overlaps_strictly(const Aabb& a, const Aabb& b) {
  return a.max.x > b.min.x + EPS && a.min.x < b.max.x - EPS && a.max.y > b.min.y + EPS &&
         a.min.y < b.max.y - EPS && a.max.z > b.min.z + EPS && a.min.z < b.max.z - EPS;
}

// The earliest time in [0, limit] at which box `b` moving with `v` meets box `s`, and the
// axis on which it meets it. Boxes that already overlap on the meeting axis are not hits:
// a body stuck inside a box may move out of it.
bool sweep(const Aabb& b, const Vec3& v, const Aabb& s, double limit, double& t_out,
           int& axis_out) {
  double t_entry = -std::numeric_limits<double>::infinity();
  double t_exit = std::numeric_limits<double>::infinity();
  int entry_axis = -1;
  double entry_gap = 0;
  for (int i = 0; i < 3; ++i) {
    const double bmin = get(b.min, i), bmax = get(b.max, i);
    const double smin = get(s.min, i), smax = get(s.max, i);
    const double vi = get(v, i);
    if (vi == 0) {
      if (!(bmax > smin + EPS && bmin < smax - EPS)) return false;
      continue;
    }
    double gap, far;
    if (vi > 0) {
      gap = smin - bmax;
      far = smax - bmin;
    } else {
      gap = bmin - smax;
      far = bmax - smin;
    }
    if (far <= EPS) return false;  // already past it on this axis
    if (std::fabs(gap) <= EPS) gap = 0;  // touching faces meet at once
    const double speed = std::fabs(vi);
    const double te = gap / speed, tx = far / speed;
    // Meeting an edge on two axes at once, the vertical one wins: a body whose bottom is
    // level with a box's top (as after a step-up) lands on it rather than bumping its side.
    if (te > t_entry || (te == t_entry && i == 1)) {
      t_entry = te;
      entry_axis = i;
      entry_gap = gap;
    }
    t_exit = std::min(t_exit, tx);
  }
  if (entry_axis < 0 || entry_gap < -EPS) return false;
  if (t_entry > limit || t_entry >= t_exit) return false;
  t_out = std::max(0.0, t_entry);
  axis_out = entry_axis;
  return true;
}

int32_t node_coord(double v) { return int32_t(std::floor(v + 0.5)); }

void gather(const Map& map, const Aabb& region, const std::vector<ObjectObstacle>& objects,
            PhysicsScratch& scratch) {
  scratch.candidates.clear();
  NodeReader nodes(map);
  const Pos lo{node_coord(region.min.x), node_coord(region.min.y) - 1, node_coord(region.min.z)};
  const Pos hi{node_coord(region.max.x), node_coord(region.max.y), node_coord(region.max.z)};
  for (int32_t z = lo.z; z <= hi.z; ++z) {
    for (int32_t y = lo.y; y <= hi.y; ++y) {
      for (int32_t x = lo.x; x <= hi.x; ++x) {
        const Pos p{x, y, z};
        const MapNode n = nodes.get(p);
        if (n.id == CONTENT_IGNORE) {
          // Unloaded space holds bodies like a wall until it loads.
          const Aabb cube{Vec3(p) - Vec3{0.5, 0.5, 0.5}, Vec3(p) + Vec3{0.5, 0.5, 0.5}};
          if (cube.intersects(region)) scratch.candidates.push_back({cube, false, p, {}});
          continue;
        }
        const NodeDef& def = map.node_def(n.id);
        if (!def.walkable) continue;
        scratch.node_boxes.clear();
        node_box_boxes(&map, def.effective_collision_box(), def, n, p, scratch.node_boxes);
        for (const Aabb& box : scratch.node_boxes)
          if (box.intersects(region)) scratch.candidates.push_back({box, false, p, {}});
      }
    }
  }
  for (const ObjectObstacle& o : objects)
    if (o.box.intersects(region)) scratch.candidates.push_back({o.box, true, {}, o.id});
}

// Everything a box moving by `motion` can touch, including the room a step-up needs above it.
Aabb reach(const Aabb& start, const Vec3& motion, double stepheight) {
  const Aabb end = start.offset(motion);
  return {{std::min(start.min.x, end.min.x) - 0.01, std::min(start.min.y, end.min.y) - 0.05,
           std::min(start.min.z, end.min.z) - 0.01},
          {std::max(start.max.x, end.max.x) + 0.01,
           std::max(start.max.y, end.max.y) + stepheight + 0.01,
           std::max(start.max.z, end.max.z) + 0.01}};
}

// How far past a face the lifted box is tested: well above the touching tolerance, so a box
// flush with a face counts as free while one that would move into the wall's next node up
// does not, and well below the gather margin, so everything it can meet was gathered.
constexpr double STEP_PROBE = 1e-3;

// The lift that puts box `b`, stopped against `hit` while moving along `axis` in direction
// `dir`, on top of everything in front of it; 0 when it cannot step up. Every box the lifted
// box would move into raises the lift to that box's top, so a wall of stacked nodes counts as
// one obstacle as tall as the stack; a lift above `stepheight`, or one blocked overhead, fails.
double step_up_height(const Aabb& b, const Aabb& hit, int axis, double dir, double stepheight,
                      const PhysicsScratch& scratch) {
  double h = hit.max.y - b.min.y;
  if (h <= 0) return 0;
  Vec3 probe{0, 0, 0};
  ref(probe, axis) = dir * STEP_PROBE;
  // Each round either succeeds, fails or raises `h` past another box's top, so it ends within
  // one round per candidate.
  for (size_t round = 0; round <= scratch.candidates.size(); ++round) {
    if (h > stepheight + EPS) return 0;
    const Aabb overhead{{b.min.x, b.max.y, b.min.z}, {b.max.x, b.max.y + h, b.max.z}};
    const Aabb ahead = b.offset(Vec3{0, h, 0} + probe);
    double need = h;
    for (const auto& c : scratch.candidates) {
      if (overlaps_strictly(overhead, c.box)) return 0;
      if (overlaps_strictly(ahead, c.box)) need = std::max(need, c.box.max.y - b.min.y);
    }
    if (need <= h) return h;
    h = need;
  }
  return 0;
}

}  // namespace

void integrate_body(Body& body, double dtime) {
  if (!(dtime > 0)) return;
  body.acceleration = finite_or_zero(body.acceleration);
  sanitize(body.velocity);
  body.pos += (body.velocity + body.acceleration * (0.5 * dtime)) * dtime;
  body.velocity += body.acceleration * dtime;
  sanitize(body.velocity);
  body.pos = finite_or_zero(body.pos);
}

MoveResult move_body(const Map& map, Body& body, double dtime, bool was_on_ground,
                     const std::vector<ObjectObstacle>& objects, PhysicsScratch& scratch) {
  MoveResult result;
  body.acceleration = finite_or_zero(body.acceleration);
  body.pos = finite_or_zero(body.pos);
  sanitize(body.velocity);
  const Aabb rel = body.box.repaired();
  const double stepheight = std::max(0.0, body.stepheight);
  bool on_ground = was_on_ground;

  double time_left = dtime > 0 ? dtime : 0;
  int pieces = std::max(1, int(std::ceil(time_left / MAX_PHYSICS_SUBSTEP)));
  for (int piece = 0; piece < pieces; ++piece) {
    const double dt = time_left / double(pieces - piece);
    time_left -= dt;
    body.velocity += body.acceleration * dt;
    sanitize(body.velocity);

    // Everything the box can reach during this piece, stepping up included.
    gather(map, reach(rel.offset(body.pos), body.velocity * dt, stepheight), objects, scratch);

    bool landed_this_piece = false, landed_on_object = false;
    double t_left = dt;
    // Each hit zeroes one velocity axis or lifts the body onto a step; the bound only guards
    // against pathological stacks of steps.
    for (int iteration = 0; iteration < 16 && t_left > 0; ++iteration) {
      const Aabb b = rel.offset(body.pos);
      double best_t = std::numeric_limits<double>::infinity();
      int best_axis = -1;
      size_t best_index = 0;
      for (size_t i = 0; i < scratch.candidates.size(); ++i) {
        double t;
        int axis;
        if (!sweep(b, body.velocity, scratch.candidates[i].box, t_left, t, axis)) continue;
        // Earliest first; at equal times a vertical hit goes first, so a body standing on the
        // ground knows it before it meets a step.
        const bool better = t < best_t - 1e-12 ||
                            (std::fabs(t - best_t) <= 1e-12 && axis == 1 && best_axis != 1);
        if (better) {
          best_t = t;
          best_axis = axis;
          best_index = i;
        }
      }
      if (best_axis < 0) {
        body.pos += body.velocity * t_left;
        t_left = 0;
        break;
      }
      body.pos += body.velocity * best_t;
      t_left -= best_t;
      const auto& c = scratch.candidates[best_index];
      const double vi = get(body.velocity, best_axis);
      // Put the body exactly against the face it met.
      if (vi > 0)
        ref(body.pos, best_axis) = get(c.box.min, best_axis) - get(rel.max, best_axis);
      else
        ref(body.pos, best_axis) = get(c.box.max, best_axis) - get(rel.min, best_axis);

      if (best_axis != 1 && stepheight > 0 && (on_ground || landed_this_piece)) {
        const Aabb now = rel.offset(body.pos);
        const double h =
            step_up_height(now, c.box, best_axis, vi > 0 ? 1.0 : -1.0, stepheight, scratch);
        if (h > 0) {
          // The rest of the piece goes on at the new height, against what is around it there.
          body.pos.y += h;
          continue;
        }
      }
      Collision col;
      col.type = c.is_object ? Collision::Type::Object : Collision::Type::Node;
      col.axis = Collision::Axis(best_axis);
      col.node_pos = c.node;
      col.object = c.object;
      col.old_velocity = body.velocity;
      ref(body.velocity, best_axis) = 0;
      col.new_velocity = body.velocity;
      result.collisions.push_back(col);
      result.collides = true;
      if (best_axis == 1 && vi < 0) {
        landed_this_piece = true;
        if (c.is_object) landed_on_object = true;
      }
    }

    // Standing on something at the end of the piece.
    const Aabb b = rel.offset(body.pos);
    bool standing = false, on_object = false;
    if (body.velocity.y <= 0) {
      for (const auto& c : scratch.candidates) {
        const double gap = b.min.y - c.box.max.y;
        if (gap < -EPS || gap > GROUND_DISTANCE) continue;
        if (!(b.max.x > c.box.min.x + EPS && b.min.x < c.box.max.x - EPS &&
              b.max.z > c.box.min.z + EPS && b.min.z < c.box.max.z - EPS))
          continue;
        standing = true;
        if (c.is_object) on_object = true;
      }
    }
    on_ground = standing || landed_this_piece;
    if (piece == pieces - 1) {
      const bool landed = landed_this_piece && body.velocity.y <= 0;
      result.touching_ground = standing || landed;
      result.standing_on_object = on_object || (landed && landed_on_object);
    }
  }
  return result;
}

}  // namespace engine
