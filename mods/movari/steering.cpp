// Steering, basic actions and movement methods: collision probes ahead of a mob, the
// avoidance direction, context steering over eight directions, the move, idle and fall-over
// actions, and the framework's four movement methods.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/server/server.h"
#include "mods/movari/internal.h"
#include "mods/movari/movari.h"

namespace movari {

using detail::dir_to;
using detail::dir_to_yaw;
using detail::PI;
using detail::yaw_to_dir;
using engine::Vec3;

namespace {

constexpr double INV_SQRT2 = 0.70710678118654752440;

double stepheight_of(Mob& mob) { return mob.get_props().stepheight; }

bool blocked(const Movari& m, Vec3 p, bool water) {
  const NodeInfo n = m.get_node_def(p);
  return n.walkable || (water && n.group("liquid") > 0);
}

// Context steering of small mobs: the node at the position, or one above it when the way
// over is open.
std::optional<Vec3> collision_single(const Movari& m, Vec3 pos, bool water) {
  if (!blocked(m, pos, water)) return std::nullopt;
  if (blocked(m, pos + Vec3{0, 1, 0}, water) && blocked(m, pos - Vec3{0, 1, 0}, water)) return pos;
  return pos + Vec3{0, 1, 0};
}

double yaw_difference(double a, double b) { return std::fabs(detail::shortest_angle(a, b)); }

// The refresh timer of the steering methods: true on the calls that recompute the steering.
bool refresh_due(double& timer, double dtime) {
  if (timer > 0)
    timer -= dtime;
  else
    timer = 0.25;
  return timer <= 0;
}

// Drops the path's points before the one where the distances to the mob stop decreasing,
// walking back from the goal.
void trim_path(std::vector<engine::Pos>& path, Vec3 pos) {
  if (path.size() < 2) return;
  double kept = Vec3(path.back()).distance(pos);
  for (size_t i = path.size() - 1; i-- > 0;) {
    const double d = Vec3(path[i]).distance(pos);
    if (d > kept) {
      path.erase(path.begin(), path.begin() + long(i) + 1);
      return;
    }
    kept = d;
  }
}

}  // namespace

const std::array<Vec3, 8> Movari::steer_directions{Vec3{1, 0, 0},
                                                   Vec3{INV_SQRT2, 0, INV_SQRT2},
                                                   Vec3{0, 0, 1},
                                                   Vec3{-1, 0, 0},
                                                   Vec3{-INV_SQRT2, 0, -INV_SQRT2},
                                                   Vec3{0, 0, -1},
                                                   Vec3{INV_SQRT2, 0, -INV_SQRT2},
                                                   Vec3{-INV_SQRT2, 0, INV_SQRT2}};

// ---- Probes ----

std::optional<Vec3> Movari::get_collision(Mob& mob) {
  if (!mob.has_pos()) return std::nullopt;
  const Vec3 pos = mob.get_pos() + Vec3{0, 0.01, 0};
  const double yaw = mob.get_yaw();
  const Vec3 centre = pos + yaw_to_dir(yaw) * (mob.width + 1);
  const double step = stepheight_of(mob);
  std::optional<Vec3> hit;
  detail::for_each_offset(mob.width, [&](double o) {
    if (hit) return;
    const double x = centre.x + o * std::cos(yaw), z = centre.z + o * std::sin(yaw);
    detail::for_each_height(mob.height, [&](double h) {
      if (h > step && get_node_def(Vec3{x, pos.y + h, z}).walkable) {
        hit = Vec3{x, pos.y + h, z};
        return false;
      }
      return true;
    });
  });
  return hit;
}

std::optional<Vec3> Movari::get_collision_ranged(Mob& mob, std::optional<Vec3> dir_in, int range,
                                                 bool water) {
  if (!mob.has_pos()) return std::nullopt;
  const Vec3 pos = mob.get_pos();
  const double probe_width = mob.width + 0.1;
  const double step = stepheight_of(mob);
  const double probe_height = mob.height + step;
  const double half = mob.height * 0.5;
  const double centre_y = pos.y + 0.01 + half;
  const Vec3 dir = (dir_in ? *dir_in : yaw_to_dir(mob.get_yaw())).normalize();
  const double yaw = dir_to_yaw(dir);
  const double outset = std::max(std::floor(probe_width), 0.5);
  Vec3 walk = pos + Vec3{0, 0.01, 0} + dir * outset;
  std::optional<Vec3> best;
  double best_danger = 0;
  for (int i = 0; i <= range; ++i) {
    walk = walk + dir;
    detail::for_each_offset(probe_width, [&](double o) {
      const double x = walk.x + o * std::cos(yaw), z = walk.z + o * std::sin(yaw);
      bool low = false;
      detail::for_each_height(probe_height, [&](double h) {
        if (h > mob.height && !low) return false;
        const Vec3 sample{x, walk.y + h, z};
        if (!blocked(*this, sample, water)) return true;
        if (h <= step) {
          low = true;
          return true;
        }
        const double danger =
            (half - std::fabs(centre_y - sample.y)) / half + dir.dot(dir_to(pos, sample));
        if (danger > 0 && danger > best_danger) {
          best_danger = danger;
          best = sample;
        }
        return true;
      });
    });
    if (best) return best;
  }
  return std::nullopt;
}

std::optional<Vec3> Movari::get_avoidance_dir(Mob& mob) {
  const std::optional<Vec3> col = get_collision(mob);
  if (!col) return std::nullopt;
  const Vec3 pos = mob.get_pos();
  Vec3 v = mob.object().get_velocity();
  v.y = 0;
  const double len = v.length() * (1 + mob.step_delay.value_or(0));
  const Vec3 ahead = pos + v.normalize();
  Vec3 push = ahead - *col;
  push.y = 0;
  push = push.normalize() * (len > 1 ? len : 1);
  return dir_to(pos, ahead + push);
}

std::optional<Vec3> Movari::get_context_steering(Mob& mob, Vec3 goal, int range, bool water) {
  if (!mob.has_pos()) return std::nullopt;
  range = std::max(range, 2);
  const Vec3 pos = mob.get_pos();
  const Vec3 goal_dir = dir_to(pos, goal);
  Vec3 out{0, goal_dir.y, 0};
  const Vec3 origin = pos + Vec3{0, mob.height * 0.5, 0};
  for (const Vec3& direction : steer_directions) {
    Vec3 d = detail::with_y(direction, 0);
    double interest = std::clamp(goal_dir.dot(d), 0.0, 1.0);
    double danger = 0;
    if (interest > 0) {
      const std::optional<Vec3> c = mob.width <= 0.5 && mob.height <= 1
                                        ? collision_single(*this, origin + d, water)
                                        : get_collision_ranged(mob, d, range, water);
      if (c) {
        const Vec3 to_col = dir_to(origin, *c);
        const double distance = origin.distance(*c) - mob.width;
        d.y = (-to_col.y + 1.5 * goal_dir.y) / 2;
        interest -= to_col.dot(goal_dir);
        danger = (range - distance) / range;
      }
    }
    out += d * (interest - danger);
  }
  return out;
}

// ---- Actions ----

void Movari::action_move(Mob& mob, Vec3 goal, double timeout, const std::string& method,
                         double speed_factor, const std::string& anim) {
  double remaining = timeout;
  mob.set_action([remaining, goal, method, speed_factor, anim](Mob& m) mutable {
    remaining -= m.dtime;
    m.animate(anim);
    bool safe = true;
    if (m.max_fall > 0) {
      if (!m.has_pos()) return false;
      safe = m.is_pos_safe(goal);
    }
    if (remaining <= 0 || !safe) return true;
    return m.move_to(goal, method, speed_factor);
  });
}

void Movari::action_idle(Mob& mob, double time, const std::string& anim) {
  double remaining = time;
  mob.set_action([remaining, anim](Mob& m) mutable {
    m.set_gravity(-9.8);
    m.halt();
    m.animate(anim);
    remaining -= m.dtime;
    return remaining <= 0;
  });
}

void Movari::action_fallover(Mob& mob) {
  bool first = true;
  double sense = 1;
  mob.set_action([this, first, sense](Mob& m) mutable {
    if (first) {
      first = false;
      m.animate("stand");
      sense = server().random().next(1, 2) == 1 ? -1 : 1;
    }
    if (!m.has_pos()) return false;
    const Vec3 rot = m.object().get_rotation();
    const double z = rot.z + PI * sense * std::min(m.dtime, 0.5);
    m.object().set_rotation({rot.x, rot.y, z});
    return sense > 0 ? z >= PI / 2 : z <= -PI / 2;
  });
}

// ---- Movement methods ----

namespace {

// The box of the reach tests: the mob's width kept within 0.5 .. 1.5.
double box_of(const Mob& m) { return std::clamp(m.width, 0.5, 1.5); }

// A goal nearer than `reach` to `pos` is reached: the mob halts.
bool arrived(Mob& m, Vec3 pos, Vec3 goal, double reach) {
  if (!(pos.distance(goal) < reach)) return false;
  m.halt();
  return true;
}

// How a movement method turns toward its heading.
enum class Turn { Always, BeyondATenth };

// Moves along the facing toward the heading's yaw: at full speed (the mob's speed times the
// factor) when `full` or the heading lies within π/4 of the facing, else at a third of it;
// turns toward the heading at the mob's turning rate, always or only when it lies more than
// 0.1 radian off.
void drive(Mob& m, double yaw, double speed_factor, bool full, Turn turn) {
  const double diff = yaw_difference(m.get_yaw(), yaw);
  const double v = std::fabs(m.speed) * speed_factor;
  m.set_forward_velocity(diff < PI / 4 || full ? v : v * 0.33);
  if (turn == Turn::Always || diff > 0.1) m.turn_to(yaw, std::fabs(m.turn_rate));
}

// "movari:obstacle_avoidance": straight for the goal, around what the collision probe sees
// ahead (refreshed every 0.25 s).
class ObstacleAvoidance {
 public:
  explicit ObstacleAvoidance(Movari& m) : m_(&m) {}
  bool operator()(Mob& m, Vec3 goal, double speed_factor) {
    if (!m.has_pos()) return false;
    m.set_gravity(-9.8);
    const Vec3 pos = m.get_pos();
    if (arrived(m, pos, goal, box_of(m) * 1.33)) return true;
    if (refresh_due(timer_, m.dtime)) steer_ = m_->get_avoidance_dir(m);
    drive(m, dir_to_yaw(steer_ ? *steer_ : dir_to(pos, goal)), speed_factor, steer_.has_value(),
          Turn::Always);
    return false;
  }

 private:
  Movari* m_;
  double timer_ = 0.25;
  std::optional<Vec3> steer_;
};

// "movari:context_based_steering": the context steering over eight directions (range 3,
// refreshed every 0.25 s), always at full speed.
class ContextSteering {
 public:
  explicit ContextSteering(Movari& m) : m_(&m) {}
  bool operator()(Mob& m, Vec3 goal, double speed_factor) {
    if (!m.has_pos()) return false;
    const Vec3 pos = m.get_pos();
    if (arrived(m, pos, goal, std::clamp(m.width, 0.5, 1.0))) return true;
    if (refresh_due(timer_, m.dtime)) {
      if (std::optional<Vec3> s = m_->get_context_steering(m, goal, 3)) steer_ = s;
    }
    drive(m, dir_to_yaw(steer_ ? *steer_ : dir_to(pos, goal)), speed_factor, true, Turn::Always);
    return false;
  }

 private:
  Movari* m_;
  double timer_ = 0.25;
  std::optional<Vec3> steer_;
};

// "movari:pathfind": straight for the goal until the first obstacle, then along a path of
// the snapshot search (trimmed once), searching again whenever the path runs out.
class SnapshotPathfind {
 public:
  explicit SnapshotPathfind(Movari& m) : m_(&m) {}
  bool operator()(Mob& m, Vec3 goal, double speed_factor) {
    if (!m.has_pos()) return false;
    const Vec3 pos = m.get_pos();
    const double box = box_of(m);
    if (arrived(m, pos, goal, box * 1.33)) return true;
    m.set_gravity(-9.8);
    const std::optional<Vec3> obstacle = m_->get_avoidance_dir(m);
    Vec3 heading = dir_to(pos, goal);
    if (obstacle && !started_) {
      heading = *obstacle;
      started_ = true;
    }
    if (started_ && path_.size() < 2) {
      std::optional<std::vector<engine::Pos>> found =
          m_->find_lvm_path(m, pos, goal, m.width, m.height, 400);
      path_ = found ? std::move(*found) : std::vector<engine::Pos>{};
    }
    if (path_.size() >= 2) {
      if (!trimmed_) {
        trimmed_ = true;
        trim_path(path_, pos);
        if (path_.size() < 2) return false;
      }
      heading = dir_to(pos, Vec3(path_[1]));
      if (engine::round_vec(pos).distance(m_->get_ground_level(Vec3(path_[0]), 1)) < box)
        path_.erase(path_.begin());
    }
    drive(m, dir_to_yaw(heading), speed_factor, obstacle.has_value(), Turn::BeyondATenth);
    return false;
  }

 private:
  Movari* m_;
  std::vector<engine::Pos> path_;
  bool started_ = false, trimmed_ = false;
};

// "movari:theta_pathfind": measured from half a node above the feet; while an obstacle is
// seen, around it and along a Theta* path, whose corners are taken in turn.
class ThetaPathfind {
 public:
  explicit ThetaPathfind(Movari& m) : m_(&m) {}
  bool operator()(Mob& m, Vec3 goal, double speed_factor) {
    if (!m.has_pos()) return false;
    const Vec3 pos = m.get_pos() + Vec3{0, 0.5, 0};
    const double box = box_of(m);
    if (arrived(m, pos, goal, box * 1.33)) return true;
    m.set_gravity(-9.8);
    const std::optional<Vec3> obstacle = m_->get_avoidance_dir(m);
    Vec3 heading = dir_to(pos, goal);
    if (obstacle) {
      heading = *obstacle;
      if (path_.empty()) {
        std::optional<std::vector<engine::Pos>> found =
            m_->find_theta_path(m, pos, goal, m.width, m.height, 300);
        path_ = found ? std::move(*found) : std::vector<engine::Pos>{};
      }
    }
    // An any-angle path is sparse: its corners must be reached in turn, so points within
    // reach are passed and the mob heads for the first one still ahead (heading for the
    // point after it would cut the corner into the obstacle).
    while (!path_.empty() && pos.distance(Vec3(path_.front())) < box) path_.erase(path_.begin());
    if (!path_.empty()) heading = dir_to(pos, Vec3(path_.front()));
    drive(m, dir_to_yaw(heading), speed_factor, obstacle.has_value(), Turn::BeyondATenth);
    return false;
  }

 private:
  Movari* m_;
  std::vector<engine::Pos> path_;
};

}  // namespace

void Movari::register_movement_methods() {
  register_movement_method("movari:obstacle_avoidance", [this](Mob&, Vec3, double) -> MoveStepFn {
    return ObstacleAvoidance(*this);
  });
  register_movement_method("movari:context_based_steering",
                           [this](Mob& mob, Vec3, double) -> MoveStepFn {
                             mob.set_gravity(-9.8);
                             return ContextSteering(*this);
                           });
  register_movement_method("movari:pathfind", [this](Mob&, Vec3, double) -> MoveStepFn {
    return SnapshotPathfind(*this);
  });
  register_movement_method("movari:theta_pathfind", [this](Mob&, Vec3, double) -> MoveStepFn {
    return ThetaPathfind(*this);
  });
}

void Movari::load_steering() { register_movement_methods(); }

}  // namespace movari
