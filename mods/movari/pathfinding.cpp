// Path searches over whole-node positions: A* over a node snapshot read once per search,
// A* over the live world, and Theta* (any-angle paths) over the live world. Each call
// searches until its time budget (microseconds of the server's clock) is spent; the search
// then waits on the mob (`_path_data`) and the next call of any of the three continues it.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/movari/internal.h"
#include "mods/movari/movari.h"

namespace movari {

using engine::Pos;
using engine::Vec3;

namespace {

enum class Search { Snapshot, Live, Theta };

constexpr std::array<Pos, 8> kWalkA{Pos{1, 0, 0},  Pos{1, 0, 1},   Pos{0, 0, 1},  Pos{-1, 0, 1},
                                    Pos{-1, 0, 0}, Pos{-1, 0, -1}, Pos{0, 0, -1}, Pos{1, 0, -1}};
constexpr std::array<Pos, 4> kWalkTheta{Pos{1, 0, 0}, Pos{0, 0, 1}, Pos{-1, 0, 0}, Pos{0, 0, -1}};
constexpr std::array<Pos, 6> kFree{Pos{1, 0, 0},  Pos{0, 0, 1}, Pos{-1, 0, 0},
                                   Pos{0, 0, -1}, Pos{0, 1, 0}, Pos{0, -1, 0}};
constexpr Pos UP{0, 1, 0};
// A search gives up once it has closed this many nodes per allowed open node: the open limit
// bounds the frontier, this bounds the memory a search kept across calls can hold (a corridor
// or a maze keeps the frontier small however far the search runs).
constexpr size_t CLOSED_PER_OPEN = 64;

// A straight step costs 10, a diagonal one 14; a change of height multiplies by 1 + change.
double step_cost(Pos a, Pos b) {
  const int dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y), dz = std::abs(a.z - b.z);
  const int lo = std::min(dx, dz), hi = std::max(dx, dz);
  return double(14 * lo + 10 * (hi - lo)) * (dy + 1);
}

double flat_cost(Pos a, Pos b) {
  const int dx = std::abs(a.x - b.x), dz = std::abs(a.z - b.z);
  const int lo = std::min(dx, dz), hi = std::max(dx, dz);
  return double(14 * lo + 10 * (hi - lo));
}

class PathSearch {
 public:
  PathSearch(Movari& m, Mob& mob, Search kind, Vec3 goal, double width, double height, bool climb,
             bool fly, bool swim)
      : m_(m),
        mob_(mob),
        kind_(kind),
        goal_exact_(goal),
        width_(width),
        height_(height),
        climb_(climb),
        fly_(fly),
        swim_(swim) {}

  std::optional<std::vector<Pos>> run(Vec3 start, int open_limit, double budget) {
    const uint64_t t0 = m_.server().get_us_time();
    auto spent = [&] { return double(m_.server().get_us_time() - t0) > budget; };

    if (kind_ == Search::Snapshot) {
      range_ = mob_.tracking_range > 0 ? mob_.tracking_range : 128;
      if (start.distance(goal_exact_) > range_) return std::vector<Pos>{};
    }
    PathState& saved = mob_._path_data;
    const Vec3 from = saved.active ? Vec3(saved.start) : start;
    const Pos s = detail::to_pos(from);
    goal_ = detail::to_pos(goal_exact_);
    if (s.x == goal_.x && s.z == goal_.z) return std::nullopt;

    // The state lives here during the call and goes back to the mob only when it pauses.
    st_ = saved.active ? std::move(saved) : PathState{};
    saved = PathState{};
    if (kind_ == Search::Snapshot && !st_.has_snapshot) read_snapshot(s);
    if (!st_.active) {
      st_.open.clear();
      st_.closed.clear();
      st_.count = 1;
    }
    st_.active = false;
    st_.start = s;
    start_ = s;
    st_.open[s] = PathNode{s, std::nullopt, 0, flat_cost(s, goal_)};
    goal_on_ground_ = on_ground(goal_);
    const size_t closed_limit = CLOSED_PER_OPEN * size_t(std::max(open_limit, 1));

    while (st_.count > 0 && !st_.open.empty()) {
      if (kind_ != Search::Snapshot && spent()) {
        pause();
        return std::nullopt;
      }
      const PathNode cur = take_lowest();
      if (passes_goal(cur.pos)) return rebuild(cur);
      st_.count -= 1;
      if (kind_ == Search::Theta)
        expand_theta(cur);
      else
        expand_a_star(cur);
      if (kind_ == Search::Snapshot && spent()) {
        pause();
        return std::vector<Pos>{};
      }
      if (st_.count > open_limit || st_.closed.size() > closed_limit) return std::nullopt;
    }
    return std::nullopt;
  }

 private:
  void pause() {
    st_.active = true;
    mob_._path_data = std::move(st_);
  }

  void read_snapshot(Pos s) {
    const Vec3 centre = (Vec3(s) + Vec3(goal_)) * 0.5;
    // A search paused by another kind keeps its first start, which may lie far from the goal
    // by now: the cube is capped at the distance the range test allows (a start left outside
    // it ends the search, and the next call begins afresh from where the mob is).
    const double size =
        std::min(std::max(Vec3(s).distance(Vec3(goal_)), 24.0), std::max(range_, 24.0) + 2);
    const Vec3 lo = centre - Vec3{size, size, size}, hi = centre + Vec3{size, size, size};
    engine::VoxelManip vm(m_.server().map());
    const engine::VoxelArea area = vm.read_from_map(
        Pos{int32_t(std::floor(lo.x)), int32_t(std::floor(lo.y)), int32_t(std::floor(lo.z))},
        Pos{int32_t(std::ceil(hi.x)), int32_t(std::ceil(hi.y)), int32_t(std::ceil(hi.z))});
    st_.vm_area = area.box;
    st_.vm_data = vm.buffer().data;
    st_.has_snapshot = true;
  }

  PathNode take_lowest() {
    auto best = st_.open.begin();
    for (auto it = st_.open.begin(); it != st_.open.end(); ++it)
      if (it->second.f_score < best->second.f_score) best = it;
    PathNode cur = best->second;
    st_.open.erase(best);
    st_.closed[cur.pos] = cur;
    return cur;
  }

  bool on_ground(Pos p) const { return m_.get_node_def(p - UP).walkable; }

  bool passes_goal(Pos p) const {
    const bool same_column = p.x == goal_.x && p.z == goal_.z;
    switch (kind_) {
      case Search::Snapshot:
        if (goal_on_ground_ || fly_) return p == goal_;
        return std::fabs(double(p.x - goal_.x)) < 1.1 && std::fabs(double(p.z - goal_.z)) < 1.1;
      case Search::Live:
        if (goal_on_ground_ || fly_) return p == goal_;
        return same_column;
      case Search::Theta:
        if (goal_on_ground_) return p == goal_;
        return same_column;
    }
    return false;
  }

  std::vector<Pos> rebuild(const PathNode& last) {
    std::vector<Pos> path{last.pos};
    std::optional<Pos> parent = last.parent;
    size_t guard = st_.closed.size();
    while (parent && guard-- > 0) {
      auto it = st_.closed.find(*parent);
      if (it == st_.closed.end()) {
        it = st_.open.find(*parent);
        if (it == st_.open.end()) break;
      }
      path.push_back(it->first);
      if (it->first == start_) break;
      parent = it->second.parent;
    }
    std::reverse(path.begin(), path.end());
    return path;
  }

  bool in_sets(Pos p) const { return st_.open.count(p) != 0 || st_.closed.count(p) != 0; }

  // The body fits at `p` in the snapshot: every cell of its column is inside the snapshot
  // and air or not walkable.
  bool fits_snapshot(Pos p) const {
    const engine::VoxelArea area(st_.vm_area);
    const int cw = int(std::ceil(width_)), ch = int(std::ceil(height_));
    for (int z = p.z - cw; z <= p.z + cw; ++z)
      for (int y = p.y; y <= p.y + ch; ++y)
        for (int x = p.x - cw; x <= p.x + cw; ++x) {
          const Pos c{x, y, z};
          if (!area.contains(c)) return false;
          const engine::ContentId id = st_.vm_data[area.index(c)];
          if (id != engine::CONTENT_AIR && m_.get_node_def(id).walkable) return false;
        }
    return true;
  }

  bool fits(Pos p) const {
    return kind_ == Search::Snapshot ? fits_snapshot(p)
                                     : m_.is_pos_moveable(Vec3(p), width_, height_);
  }

  bool liquid_at(Pos p) const { return m_.get_node_def(p).liquid_drawtype(); }

  std::optional<Pos> a_star_neighbour(Pos cur, Pos off) const {
    Pos n = cur + off;
    if (kind_ == Search::Snapshot && !engine::VoxelArea(st_.vm_area).contains(n))
      return std::nullopt;
    bool accepted = false;
    if (in_sets(n)) {
      accepted = false;
    } else if (!fly_ && !swim_) {
      if (!fits(n)) {
        n = n + UP;
        accepted = fits(n);
      } else {
        // A walker comes down one node per step over a drop.
        const Pos ground = detail::to_pos(m_.get_ground_level(Vec3(n), 1));
        if (ground.y < n.y && fits(ground)) n = ground;
        accepted = true;
      }
    } else {
      accepted = fits(n);
    }
    if (Vec3(n) == goal_exact_) accepted = true;
    if (accepted && swim_ && !liquid_at(n)) accepted = false;
    return accepted ? std::optional<Pos>(n) : std::nullopt;
  }

  void expand_a_star(const PathNode& cur) {
    auto visit = [&](Pos off) {
      const std::optional<Pos> n = a_star_neighbour(cur.pos, off);
      if (!n || st_.closed.count(*n)) return;
      const double g = cur.g_score + step_cost(cur.pos, *n);
      auto it = st_.open.find(*n);
      if (it != st_.open.end() && it->second.g_score <= g) return;
      if (it == st_.open.end()) st_.count += 1;
      st_.open[*n] = PathNode{*n, cur.pos, g, g + step_cost(*n, goal_)};
    };
    if (fly_ || swim_) {
      for (Pos off : kFree) visit(off);
    } else {
      for (Pos off : kWalkA) visit(off);
      if (climb_) visit(UP);
    }
  }

  // Samples a + (b − a) × i / steps for i = 0 .. steps (steps = floor(|a − b|)).
  bool line_of_sight(Vec3 a, Vec3 b) const {
    const int steps = int(std::floor(a.distance(b)));
    if (steps <= 0) return !m_.get_node_def(a).walkable;
    for (int i = 0; i <= steps; ++i)
      if (m_.get_node_def(a + (b - a) * (double(i) / steps)).walkable) return false;
    return true;
  }

  std::optional<Pos> theta_neighbour(Pos cur, Pos off) const {
    Pos n = cur + off;
    if (!fly_ && !swim_ && n.y == cur.y) n = detail::to_pos(m_.get_ground_level(Vec3(n), 1));
    bool open = swim_ || line_of_sight(Vec3{double(cur.x), double(n.y), double(cur.z)}, Vec3(n));
    if (!m_.is_pos_moveable(Vec3(n) - Vec3{0, 0.49, 0}, width_, height_)) {
      open = false;
      if (n.y == cur.y && m_.is_pos_moveable(Vec3(n) + Vec3{0, 0.51, 0}, width_, height_)) {
        n = n + UP;
        open = true;
      }
    }
    if (Vec3(n) == goal_exact_) open = true;
    if (in_sets(n) || !open) return std::nullopt;
    const bool supported = on_ground(n) || fly_ || swim_ || (n == cur + UP && climb_);
    if (!supported) return std::nullopt;
    if (swim_ && !liquid_at(n)) return std::nullopt;
    return n;
  }

  const PathNode* find_node(Pos p, bool closed) const {
    const auto& set = closed ? st_.closed : st_.open;
    auto it = set.find(p);
    return it == set.end() ? nullptr : &it->second;
  }

  void expand_theta(const PathNode& cur) {
    auto visit = [&](Pos off) {
      const std::optional<Pos> n = theta_neighbour(cur.pos, off);
      if (!n || in_sets(*n)) return;
      // The reference node: the current node's parent, else the start; closed ones first.
      const PathNode* r = nullptr;
      for (bool closed : {true, false}) {
        if (cur.parent) r = find_node(*cur.parent, closed);
        if (!r) r = find_node(start_, closed);
        if (r) break;
      }
      std::optional<PathNode> ref;
      if (r) ref = *r;  // copied: inserting into the open set may move the entries
      double g;
      Pos parent;
      if (ref && line_of_sight(Vec3(ref->pos), Vec3(*n))) {
        g = ref->g_score + step_cost(ref->pos, *n);
        parent = ref->pos;
      } else {
        g = cur.g_score + step_cost(cur.pos, *n);
        parent = cur.pos;
      }
      if (g >= 999) return;
      st_.open[*n] = PathNode{*n, parent, g, g + step_cost(*n, goal_)};
      st_.count += 1;
    };
    if (fly_ || swim_) {
      for (Pos off : kFree) visit(off);
    } else {
      for (Pos off : kWalkTheta) visit(off);
      if (climb_) visit(UP);
    }
  }

  Movari& m_;
  Mob& mob_;
  Search kind_;
  Vec3 goal_exact_;
  Pos goal_;
  Pos start_;
  double width_, height_;
  bool climb_, fly_, swim_;
  bool goal_on_ground_ = false;
  double range_ = 128;
  PathState st_;
};

}  // namespace

void Movari::load_pathfinding() {
  a_star_alloted_time_ = server().settings().get_double("movari_a_star_alloted_time", 500);
  theta_star_alloted_time_ = server().settings().get_double("movari_theta_star_alloted_time", 700);
}

std::optional<std::vector<Pos>> Movari::find_lvm_path(Mob& mob, Vec3 start, Vec3 goal, double width,
                                                      double height, int open_limit, bool climb,
                                                      bool fly, bool swim) {
  return PathSearch(*this, mob, Search::Snapshot, goal, width, height, climb, fly, swim)
      .run(start, open_limit, a_star_alloted_time_);
}

std::optional<std::vector<Pos>> Movari::find_path(Mob& mob, Vec3 start, Vec3 goal, double width,
                                                  double height, int open_limit, bool climb,
                                                  bool fly, bool swim) {
  return PathSearch(*this, mob, Search::Live, goal, width, height, climb, fly, swim)
      .run(start, open_limit, a_star_alloted_time_);
}

std::optional<std::vector<Pos>> Movari::find_theta_path(Mob& mob, Vec3 start, Vec3 goal,
                                                        double width, double height, int open_limit,
                                                        bool climb, bool fly, bool swim) {
  return PathSearch(*this, mob, Search::Theta, goal, width, height, climb, fly, swim)
      .run(start, open_limit, theta_star_alloted_time_);
}

}  // namespace movari
