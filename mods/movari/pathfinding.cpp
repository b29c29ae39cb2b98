// Path searches over whole-node positions: A* over a node snapshot, A* over the live world,
// and Theta* (any-angle paths) over the live world. Each call searches until its time budget
// (microseconds of the server's clock) is spent; the search then waits on the mob
// (`_path_data`) and the next call of any of the three continues it.
//
// The three share one search loop over one core: the nodes in a flat array found through an
// open-addressing table, the open nodes in a binary heap on their estimate, nothing allocated
// per expansion once the buffers have grown (finished searches hand their core back to the
// package for the next one). The snapshot search reads the blocks of its snapshot only as it
// first reaches them, so its budget bounds its first call as well.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/map_block.h"
#include "mods/movari/internal.h"
#include "mods/movari/movari.h"

namespace movari {

using engine::Pos;
using engine::Vec3;
using detail::CellReader;

namespace {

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
// Start and goal beyond this (in nodes, on any axis) cannot be whole-node positions.
constexpr double MAX_COORD = 1e9;
// A core whose buffers grew past this many nodes is freed rather than kept for the next
// search; at most this many cores wait.
constexpr size_t MAX_KEPT_NODES = size_t(1) << 20;
constexpr size_t MAX_SPARE_CORES = 8;
// A new core starts with room for this many nodes.
constexpr size_t FIRST_NODES = 4096;

// A straight step costs 10, a diagonal one 14; a change of height multiplies by 1 + change.
double step_cost(Pos a, Pos b) {
  const int64_t dx = std::abs(int64_t(a.x) - b.x), dy = std::abs(int64_t(a.y) - b.y),
                dz = std::abs(int64_t(a.z) - b.z);
  const int64_t lo = std::min(dx, dz), hi = std::max(dx, dz);
  return double(14 * lo + 10 * (hi - lo)) * double(dy + 1);
}

double flat_cost(Pos a, Pos b) {
  const int64_t dx = std::abs(int64_t(a.x) - b.x), dz = std::abs(int64_t(a.z) - b.z);
  const int64_t lo = std::min(dx, dz), hi = std::max(dx, dz);
  return double(14 * lo + 10 * (hi - lo));
}

bool whole_node_range(Vec3 v) {
  return std::fabs(v.x) < MAX_COORD && std::fabs(v.y) < MAX_COORD && std::fabs(v.z) < MAX_COORD;
}

}  // namespace

// ---- The core: nodes, their table, the open heap and the snapshot ----

struct PathSearchCore {
  enum : uint8_t { NEW = 0, OPEN = 1, CLOSED = 2 };
  struct Node {
    Pos pos;
    int32_t parent = -1;
    double g = 0, f = 0;
    int32_t heap = -1;  // place in the heap while open
    uint8_t state = NEW;
    // Answers of the room tests at this position made in call `memo_call` (two bits per
    // test: asked, answer); the live world may change between calls.
    uint8_t memo = 0;
    uint32_t memo_call = 0;
  };
  std::vector<Node> nodes;
  size_t closed = 0;
  uint32_t call = 0;  // counts the calls that searched with this core

  // The nodes by position: chunks of 8 x 8 x 8 positions holding node indices (neighbours
  // mostly share one, which is kept at hand), found through an open-addressing table of chunk
  // positions. Chunks and table entries belong to the search while their stamp is the core's,
  // so emptying the grid is one increment; the chunks' memory is kept for the next search.
  struct Chunk {
    std::array<int32_t, 512> node;
  };
  struct ChunkSlot {
    Pos pos;
    int32_t chunk = -1;
    uint32_t stamp = 0;
  };
  std::vector<std::unique_ptr<Chunk>> chunks;
  size_t chunks_used = 0;
  std::vector<ChunkSlot> chunk_slots;
  uint32_t stamp = 1;
  mutable Pos last_cp;
  mutable int32_t last_chunk = -1;

  std::vector<int32_t> heap;

  // The snapshot: content ids of the blocks read so far, 4096 to a block, found by block
  // (a flat table over the snapshot's blocks when it is small enough, else a map).
  static constexpr int32_t UNREAD = -2;
  static constexpr int32_t ABSENT = -1;  // a block that was not loaded when reached
  std::vector<int32_t> block_table;
  Pos table_min, table_dims;
  std::unordered_map<Pos, int32_t, engine::PosHash> block_at;
  std::vector<std::unique_ptr<std::array<engine::ContentId, engine::kBlockVolume>>> blocks;
  size_t blocks_used = 0;

  void reset() {
    nodes.clear();
    closed = 0;
    call = 0;
    heap.clear();
    if (++stamp == 0) {
      for (ChunkSlot& slot : chunk_slots) slot.stamp = 0;
      stamp = 1;
    }
    chunks_used = 0;
    last_chunk = -1;
    block_table.clear();
    block_at.clear();
    blocks_used = 0;
  }

  static Pos chunk_of(Pos p) { return {p.x >> 3, p.y >> 3, p.z >> 3}; }
  static size_t cell_of(Pos p) { return size_t((p.x & 7) | ((p.y & 7) << 3) | ((p.z & 7) << 6)); }

  int32_t chunk_index(Pos cp) const {
    if (last_chunk >= 0 && last_cp == cp) return last_chunk;
    if (chunk_slots.empty()) return -1;
    const size_t mask = chunk_slots.size() - 1;
    for (size_t i = engine::PosHash{}(cp) & mask;; i = (i + 1) & mask) {
      const ChunkSlot& slot = chunk_slots[i];
      if (slot.stamp != stamp) return -1;
      if (slot.pos == cp) {
        last_cp = cp;
        last_chunk = slot.chunk;
        return slot.chunk;
      }
    }
  }

  int32_t find(Pos p) const {
    const int32_t c = chunk_index(chunk_of(p));
    return c < 0 ? -1 : chunks[size_t(c)]->node[cell_of(p)];
  }

  // A new node at `p` (which must not have one yet).
  int32_t add(Pos p) {
    const Pos cp = chunk_of(p);
    int32_t c = chunk_index(cp);
    if (c < 0) c = make_chunk(cp);
    const int32_t n = int32_t(nodes.size());
    Node node;
    node.pos = p;
    nodes.push_back(node);
    chunks[size_t(c)]->node[cell_of(p)] = n;
    return n;
  }

  int32_t make_chunk(Pos cp) {
    if ((chunks_used + 1) * 2 > chunk_slots.size()) {
      // Grow the table and place the chunks in use again.
      std::vector<ChunkSlot> old;
      old.swap(chunk_slots);
      chunk_slots.assign(std::max<size_t>(256, old.size() * 2), ChunkSlot{});
      for (const ChunkSlot& slot : old)
        if (slot.stamp == stamp) place_chunk(slot.pos, slot.chunk);
    }
    if (chunks_used == chunks.size()) chunks.push_back(std::make_unique<Chunk>());
    const int32_t c = int32_t(chunks_used++);
    chunks[size_t(c)]->node.fill(-1);
    place_chunk(cp, c);
    last_cp = cp;
    last_chunk = c;
    return c;
  }

  void place_chunk(Pos cp, int32_t c) {
    const size_t mask = chunk_slots.size() - 1;
    size_t i = engine::PosHash{}(cp) & mask;
    while (chunk_slots[i].stamp == stamp) i = (i + 1) & mask;
    chunk_slots[i] = ChunkSlot{cp, c, stamp};
  }

  // Lower estimate first; among equal ones the node farther from the start, then the older.
  bool before(int32_t a, int32_t b) const {
    const Node& x = nodes[size_t(a)];
    const Node& y = nodes[size_t(b)];
    if (x.f != y.f) return x.f < y.f;
    if (x.g != y.g) return x.g > y.g;
    return a < b;
  }
  void set_heap(size_t i, int32_t n) {
    heap[i] = n;
    nodes[size_t(n)].heap = int32_t(i);
  }
  void sift_up(size_t i) {
    const int32_t n = heap[i];
    while (i > 0) {
      const size_t up = (i - 1) / 2;
      if (!before(n, heap[up])) break;
      set_heap(i, heap[up]);
      i = up;
    }
    set_heap(i, n);
  }
  void sift_down(size_t i) {
    const int32_t n = heap[i];
    for (;;) {
      size_t c = 2 * i + 1;
      if (c >= heap.size()) break;
      if (c + 1 < heap.size() && before(heap[c + 1], heap[c])) ++c;
      if (!before(heap[c], n)) break;
      set_heap(i, heap[c]);
      i = c;
    }
    set_heap(i, n);
  }

  // Puts node `n` into the open set with these values (replacing its entry if it has one).
  void open(int32_t n, int32_t parent, double g, double f) {
    Node& node = nodes[size_t(n)];
    if (node.state == CLOSED) --closed;
    node.parent = parent;
    node.g = g;
    node.f = f;
    if (node.state == OPEN) {
      const size_t i = size_t(node.heap);
      sift_up(i);
      sift_down(size_t(nodes[size_t(n)].heap));
      return;
    }
    node.state = OPEN;
    heap.push_back(n);
    sift_up(heap.size() - 1);
  }

  // Takes the open node with the lowest estimate into the closed set.
  int32_t take_lowest() {
    const int32_t n = heap.front();
    const int32_t last = heap.back();
    heap.pop_back();
    if (!heap.empty()) {
      set_heap(0, last);
      sift_down(0);
    }
    Node& node = nodes[size_t(n)];
    node.state = CLOSED;
    node.heap = -1;
    ++closed;
    return n;
  }
};

size_t PathState::closed_count() const { return core ? core->closed : 0; }

struct Movari::PathCorePool {
  std::vector<std::unique_ptr<PathSearchCore>> spare;
};

std::shared_ptr<PathSearchCore> Movari::take_path_core() {
  if (!path_cores_) path_cores_ = std::make_shared<PathCorePool>();
  std::unique_ptr<PathSearchCore> core;
  if (!path_cores_->spare.empty()) {
    core = std::move(path_cores_->spare.back());
    path_cores_->spare.pop_back();
    core->reset();
  } else {
    core = std::make_unique<PathSearchCore>();
    core->nodes.reserve(FIRST_NODES);
  }
  // The last owner to let the core go hands it back (while the package is there).
  std::weak_ptr<PathCorePool> pool = path_cores_;
  return std::shared_ptr<PathSearchCore>(core.release(), [pool](PathSearchCore* c) {
    std::unique_ptr<PathSearchCore> owned(c);
    if (std::shared_ptr<PathCorePool> p = pool.lock();
        p && p->spare.size() < MAX_SPARE_CORES && c->nodes.capacity() <= MAX_KEPT_NODES)
      p->spare.push_back(std::move(owned));
  });
}

// ---- The search ----

// One call of a search: the loop, the goal test and path rebuild, and the neighbour rules
// over the live world; the kinds below add what differs between the three searches.
class PathSearch {
 public:
  PathSearch(Movari& m, Mob& mob, Vec3 goal, double width, double height, bool climb, bool fly,
             bool swim)
      : m_(m),
        mob_(mob),
        cells_(m.server().map()),
        goal_exact_(goal),
        width_(width),
        height_(height),
        climb_(climb),
        fly_(fly),
        swim_(swim) {}

  template <class Kind>
  std::optional<std::vector<Pos>> run(Kind& kind, Vec3 start, int open_limit, double budget);

  // ---- What the kinds use ----
  PathSearchCore& core() { return *core_; }
  Movari& movari() { return m_; }
  const Mob& mob() const { return mob_; }
  Pos start() const { return start_; }
  Pos goal() const { return goal_; }
  Vec3 goal_exact() const { return goal_exact_; }
  bool walker() const { return !fly_ && !swim_; }
  bool fly() const { return fly_; }
  bool swim() const { return swim_; }
  bool climb() const { return climb_; }
  bool goal_on_ground() const { return goal_on_ground_; }
  double width() const { return width_; }
  double height() const { return height_; }
  PathState& state() { return state_; }

  bool walkable(Pos p) {
    const engine::ContentId id = cells_.id(p);
    const Movari::NodeKind* k = m_.node_kind(id);
    return k ? k->walkable : m_.get_node_def(id).walkable;
  }
  bool walkable(Vec3 v) { return walkable(engine::to_node_pos(v)); }
  bool on_ground(Pos p) { return walkable(p - UP); }
  bool liquid_at(Pos p) {
    const engine::ContentId id = cells_.id(p);
    if (const Movari::NodeKind* k = m_.node_kind(id)) return k->liquid_drawtype;
    return m_.get_node_def(id).liquid_drawtype();
  }
  Pos ground_level(Pos p) {
    return detail::to_pos(detail::ground_level(Vec3(p), 1, [&](Vec3 v) { return walkable(v); }));
  }
  bool room(Vec3 v) { return detail::room_at(m_, cells_, v, width_, height_); }
  // The room test at node `p` lifted by stencil `which` (0: none, 1: −0.49, 2: +0.51).
  bool room_at_node(Pos p, int which) {
    return detail::room_at_whole_node(m_, cells_, stencils_[size_t(which)], p, width_, height_);
  }
  // The state of the node at `p` (NEW when it has none).
  uint8_t state_of(Pos p) const {
    const int32_t n = core_->find(p);
    return n < 0 ? uint8_t(PathSearchCore::NEW) : core_->nodes[size_t(n)].state;
  }
  bool in_sets(Pos p) const { return state_of(p) != PathSearchCore::NEW; }
  // The node at `p`, made (outside both sets) when it has none: nodes also keep the answers
  // of the tests made at their position.
  int32_t node_at(Pos p) {
    const int32_t n = core_->find(p);
    return n >= 0 ? n : core_->add(p);
  }
  bool in_sets(int32_t n) const { return core_->nodes[size_t(n)].state != PathSearchCore::NEW; }
  // Test `which` (0 .. 3) at node `n`, asked once per call.
  template <class Test>
  bool remembered(int32_t n, int which, Test&& test) {
    PathSearchCore::Node* node = &core_->nodes[size_t(n)];
    if (node->memo_call != core_->call) {
      node->memo = 0;
      node->memo_call = core_->call;
    }
    const uint8_t asked = uint8_t(1u << (2 * which)), yes = uint8_t(2u << (2 * which));
    if (node->memo & asked) return (node->memo & yes) != 0;
    const bool answer = test();
    node = &core_->nodes[size_t(n)];
    node->memo |= uint8_t(asked | (answer ? yes : 0));
    return answer;
  }
  // Opens `n` with the estimate from `g`; the open count rises when it was not open.
  void open(int32_t n, int32_t parent, double g) {
    PathSearchCore::Node& node = core_->nodes[size_t(n)];
    if (node.state != PathSearchCore::OPEN) state_.count += 1;
    core_->open(n, parent, g, g + step_cost(node.pos, goal_));
  }

  // Samples a + (b − a) × i / steps for i = 0 .. steps (steps = floor(|a − b|)).
  bool line_of_sight(Vec3 a, Vec3 b) {
    const int steps = int(std::floor(a.distance(b)));
    if (steps <= 0) return !walkable(a);
    for (int i = 0; i <= steps; ++i)
      if (walkable(a + (b - a) * (double(i) / steps))) return false;
    return true;
  }

  // The A* expansion of both A* kinds; `neighbour` applies the kind's neighbour rule.
  template <class Neighbour>
  void expand_a_star(int32_t cur, Neighbour&& neighbour);

 private:
  std::vector<Pos> rebuild(int32_t last);
  void pause();

  Movari& m_;
  Mob& mob_;
  CellReader cells_;
  Vec3 goal_exact_;
  Pos goal_;
  Pos start_;
  double width_, height_;
  bool climb_, fly_, swim_;
  bool goal_on_ground_ = false;
  PathState state_;
  std::shared_ptr<PathSearchCore> core_;
  std::array<detail::RoomStencil, 3> stencils_{detail::RoomStencil(width_, height_, 0),
                                               detail::RoomStencil(width_, height_, -0.49),
                                               detail::RoomStencil(width_, height_, 0.51)};
};

template <class Kind>
std::optional<std::vector<Pos>> PathSearch::run(Kind& kind, Vec3 start, int open_limit,
                                                double budget) {
  const uint64_t t0 = m_.server().get_us_time();
  auto spent = [&] { return double(m_.server().get_us_time() - t0) > budget; };

  if (std::optional<std::vector<Pos>> refused = kind.refuse(*this, start)) return refused;
  PathState& saved = mob_._path_data;
  const Vec3 from = saved.active ? Vec3(saved.start) : start;
  if (!whole_node_range(from) || !whole_node_range(goal_exact_)) return std::nullopt;
  const Pos s = detail::to_pos(from);
  goal_ = detail::to_pos(goal_exact_);
  if (s.x == goal_.x && s.z == goal_.z) return std::nullopt;

  // The state lives here during the call and goes back to the mob only when it pauses.
  const bool resumed = saved.active;
  state_ = resumed ? std::move(saved) : PathState{};
  saved = PathState{};
  core_ = std::move(state_.core);
  if (!core_) core_ = m_.take_path_core();
  kind.prepare(*this, s);
  if (++core_->call == 0) {
    for (PathSearchCore::Node& n : core_->nodes) n.memo_call = 0;
    core_->call = 1;
  }
  if (!resumed) state_.count = 1;
  state_.active = false;
  state_.start = s;
  start_ = s;
  core_->open(node_at(s), -1, 0, flat_cost(s, goal_));
  goal_on_ground_ = on_ground(goal_);
  const size_t closed_limit = CLOSED_PER_OPEN * size_t(std::max(open_limit, 1));

  std::optional<std::vector<Pos>> result;
  while (state_.count > 0 && !core_->heap.empty()) {
    if (!Kind::kClockAfterExpansion && spent()) {
      pause();
      return kind.paused();
    }
    const int32_t cur = core_->take_lowest();
    if (kind.passes_goal(*this, core_->nodes[size_t(cur)].pos)) {
      result = rebuild(cur);
      break;
    }
    state_.count -= 1;
    kind.expand(*this, cur);
    if (Kind::kClockAfterExpansion && spent()) {
      pause();
      return kind.paused();
    }
    if (state_.count > open_limit || core_->closed > closed_limit) break;
  }
  // Ended: the core goes back to the package for the next search.
  core_.reset();
  return result;
}

void PathSearch::pause() {
  state_.active = true;
  state_.core = std::move(core_);
  mob_._path_data = std::move(state_);
}

std::vector<Pos> PathSearch::rebuild(int32_t last) {
  const auto& nodes = core_->nodes;
  std::vector<Pos> path{nodes[size_t(last)].pos};
  int32_t parent = nodes[size_t(last)].parent;
  size_t guard = core_->closed;
  while (parent >= 0 && guard-- > 0) {
    const PathSearchCore::Node& n = nodes[size_t(parent)];
    if (n.state == PathSearchCore::NEW) break;
    path.push_back(n.pos);
    if (n.pos == start_) break;
    parent = n.parent;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

template <class Neighbour>
void PathSearch::expand_a_star(int32_t cur, Neighbour&& neighbour) {
  const Pos cur_pos = core_->nodes[size_t(cur)].pos;
  auto visit = [&](Pos off) {
    const int32_t i = neighbour(cur_pos, off);
    if (i < 0) return;
    const PathSearchCore::Node& n = core_->nodes[size_t(i)];
    if (n.state == PathSearchCore::CLOSED) return;
    const double g = core_->nodes[size_t(cur)].g + step_cost(cur_pos, n.pos);
    if (n.state == PathSearchCore::OPEN && n.g <= g) return;
    open(i, cur, g);
  };
  if (!walker()) {
    for (Pos off : kFree) visit(off);
  } else {
    for (Pos off : kWalkA) visit(off);
    if (climb_) visit(UP);
  }
}

// ---- The three kinds ----

namespace {

// The A* neighbour rule, with the kind's area and room tests: the accepted neighbour's node,
// or -1.
template <class Area, class Fits>
int32_t a_star_neighbour(PathSearch& s, Pos cur, Pos off, Area&& inside, Fits&& fits) {
  Pos n = cur + off;
  if (!inside(n)) return -1;
  int32_t i = s.node_at(n);
  bool accepted = false;
  if (s.in_sets(i)) {
    accepted = false;
  } else if (s.walker()) {
    if (!s.remembered(i, 0, [&] { return fits(n); })) {
      n = n + UP;
      i = s.node_at(n);
      accepted = s.remembered(i, 0, [&] { return fits(n); });
    } else {
      // A walker comes down one node per step over a drop.
      const Pos ground = s.ground_level(n);
      if (ground.y < n.y) {
        const int32_t g = s.node_at(ground);
        if (s.remembered(g, 0, [&] { return fits(ground); })) {
          n = ground;
          i = g;
        }
      }
      accepted = true;
    }
  } else {
    accepted = s.remembered(i, 0, [&] { return fits(n); });
  }
  if (Vec3(n) == s.goal_exact()) accepted = true;
  if (accepted && s.swim() && !s.liquid_at(n)) accepted = false;
  return accepted ? i : -1;
}

// A* over a node snapshot: a goal within the tracking range only; the snapshot's area is the
// cube around start and goal, its blocks read as the search reaches them; the clock is read
// after each expansion and a paused call answers an empty list.
class SnapshotAStar {
 public:
  static constexpr bool kClockAfterExpansion = true;

  std::optional<std::vector<Pos>> refuse(PathSearch& s, Vec3 start) {
    const Mob& mob = s.mob();
    range_ = mob.tracking_range > 0 ? mob.tracking_range : 128;
    if (start.distance(s.goal_exact()) > range_) return std::vector<Pos>{};
    return std::nullopt;
  }

  void prepare(PathSearch& s, Pos start) {
    PathState& st = s.state();
    if (st.has_snapshot) return;
    const Vec3 centre = (Vec3(start) + Vec3(s.goal())) * 0.5;
    // A search paused by another kind keeps its first start, which may lie far from the goal
    // by now: the cube is capped at the distance the range test allows (a start left outside
    // it ends the search, and the next call begins afresh from where the mob is).
    const double size = std::min(std::max(Vec3(start).distance(Vec3(s.goal())), 24.0),
                                 std::max(range_, 24.0) + 2);
    const Vec3 lo = centre - Vec3{size, size, size}, hi = centre + Vec3{size, size, size};
    auto clamp = [](double v) { return int32_t(std::clamp(v, -MAX_COORD, MAX_COORD)); };
    const Pos a{clamp(std::floor(lo.x)), clamp(std::floor(lo.y)), clamp(std::floor(lo.z))};
    const Pos b{clamp(std::ceil(hi.x)), clamp(std::ceil(hi.y)), clamp(std::ceil(hi.z))};
    // Whole blocks, as a voxel manipulator would read them.
    st.vm_area = engine::Box(engine::block_origin(engine::block_pos(a)),
                             engine::block_origin(engine::block_pos(b)) + Pos{15, 15, 15});
    st.has_snapshot = true;
    PathSearchCore& c = s.core();
    c.table_min = engine::block_pos(a);
    const Pos top = engine::block_pos(b);
    c.table_dims = Pos{top.x - c.table_min.x + 1, top.y - c.table_min.y + 1, top.z - c.table_min.z + 1};
    const double blocks = double(c.table_dims.x) * c.table_dims.y * c.table_dims.z;
    if (blocks <= 32768) c.block_table.assign(size_t(blocks), PathSearchCore::UNREAD);
  }

  std::optional<std::vector<Pos>> paused() const { return std::vector<Pos>{}; }

  bool passes_goal(PathSearch& s, Pos p) const {
    if (s.goal_on_ground() || s.fly()) return p == s.goal();
    return std::fabs(double(p.x) - s.goal().x) < 1.1 && std::fabs(double(p.z) - s.goal().z) < 1.1;
  }

  void expand(PathSearch& s, int32_t cur) {
    const engine::Box area = s.state().vm_area;
    s.expand_a_star(cur, [&](Pos c, Pos off) {
      return a_star_neighbour(
          s, c, off, [&](Pos n) { return area.contains(n); }, [&](Pos n) { return fits(s, n); });
    });
  }

 private:
  // The body fits at `p` in the snapshot: every cell of its column is inside the snapshot
  // and air or not walkable; a block that was not loaded when reached counts as blocked.
  bool fits(PathSearch& s, Pos p) {
    const engine::Box area = s.state().vm_area;
    const int64_t cw = int64_t(std::clamp(std::ceil(s.width()), 0.0, 1024.0));
    const int64_t ch = int64_t(std::clamp(std::ceil(s.height()), 0.0, 1024.0));
    if (p.x - cw < area.min.x || p.x + cw > area.max.x || p.y < area.min.y ||
        p.y + ch > area.max.y || p.z - cw < area.min.z || p.z + cw > area.max.z)
      return false;
    const Movari& m = s.movari();
    for (int64_t z = p.z - cw; z <= p.z + cw; ++z)
      for (int64_t y = p.y; y <= p.y + ch; ++y) {
        // Along a row the cells run through one block, or two at a block border.
        const engine::ContentId* block = nullptr;
        for (int64_t x = p.x - cw; x <= p.x + cw; ++x) {
          const Pos c{int32_t(x), int32_t(y), int32_t(z)};
          if (!block || (x & 15) == 0) {
            block = snapshot_block(s, engine::block_pos(c));
            if (!block) return false;
          }
          const engine::ContentId id = block[size_t(engine::MapBlock::index_of(c))];
          if (id == engine::CONTENT_AIR) continue;
          const Movari::NodeKind* k = m.node_kind(id);
          if (k ? k->walkable : m.get_node_def(id).walkable) return false;
        }
      }
    return true;
  }

  // The ids of a block of the snapshot (nullptr: it was not loaded when reached), reading the
  // block on first use.
  const engine::ContentId* snapshot_block(PathSearch& s, Pos bp) {
    PathSearchCore& c = s.core();
    int32_t* entry;
    if (!c.block_table.empty()) {
      const int64_t x = int64_t(bp.x) - c.table_min.x, y = int64_t(bp.y) - c.table_min.y,
                    z = int64_t(bp.z) - c.table_min.z;
      entry = &c.block_table[size_t((z * c.table_dims.y + y) * c.table_dims.x + x)];
    } else {
      entry = &c.block_at.try_emplace(bp, PathSearchCore::UNREAD).first->second;
    }
    if (*entry == PathSearchCore::UNREAD) {
      *entry = PathSearchCore::ABSENT;
      if (const engine::MapBlock* b = s.movari().server().map().get_block(bp)) {
        if (c.blocks_used == c.blocks.size())
          c.blocks.push_back(std::make_unique<std::array<engine::ContentId, engine::kBlockVolume>>());
        *c.blocks[c.blocks_used] = b->content;
        *entry = int32_t(c.blocks_used++);
      }
    }
    return *entry == PathSearchCore::ABSENT ? nullptr : c.blocks[size_t(*entry)]->data();
  }

  double range_ = 128;
};

// What the searches over the live world share: nothing is refused or prepared before the
// search, the clock is read before each node is taken, and a paused call answers nothing.
class LiveWorldSearch {
 public:
  static constexpr bool kClockAfterExpansion = false;
  std::optional<std::vector<Pos>> refuse(PathSearch&, Vec3) { return std::nullopt; }
  void prepare(PathSearch&, Pos) {}
  std::optional<std::vector<Pos>> paused() const { return std::nullopt; }
};

// A* over the live world, with the room test of the world queries.
class LiveAStar : public LiveWorldSearch {
 public:

  bool passes_goal(PathSearch& s, Pos p) const {
    if (s.goal_on_ground() || s.fly()) return p == s.goal();
    return p.x == s.goal().x && p.z == s.goal().z;
  }

  void expand(PathSearch& s, int32_t cur) {
    s.expand_a_star(cur, [&](Pos c, Pos off) {
      return a_star_neighbour(
          s, c, off, [](Pos) { return true; }, [&](Pos n) { return s.room_at_node(n, 0); });
    });
  }
};

// Theta* over the live world: four walking directions, a line of sight to the parent's parent
// lets a node skip ahead, and no node costing 999 or more is opened.
class ThetaStar : public LiveWorldSearch {
 public:

  bool passes_goal(PathSearch& s, Pos p) const {
    if (s.goal_on_ground()) return p == s.goal();
    return p.x == s.goal().x && p.z == s.goal().z;
  }

  void expand(PathSearch& s, int32_t cur) {
    PathSearchCore& c = s.core();
    auto visit = [&](Pos off) {
      const PathSearchCore::Node here = c.nodes[size_t(cur)];
      const std::optional<Pos> n = neighbour(s, here.pos, off);
      if (!n || s.in_sets(*n)) return;
      // The reference node: the current node's parent, else the start; closed ones first.
      int32_t r = -1;
      for (uint8_t wanted : {PathSearchCore::CLOSED, PathSearchCore::OPEN}) {
        if (here.parent >= 0 && c.nodes[size_t(here.parent)].state == wanted) r = here.parent;
        if (r < 0) {
          const int32_t st = c.find(s.start());
          if (st >= 0 && c.nodes[size_t(st)].state == wanted) r = st;
        }
        if (r >= 0) break;
      }
      double g;
      int32_t parent;
      if (r >= 0 && s.line_of_sight(Vec3(c.nodes[size_t(r)].pos), Vec3(*n))) {
        g = c.nodes[size_t(r)].g + step_cost(c.nodes[size_t(r)].pos, *n);
        parent = r;
      } else {
        g = here.g + step_cost(here.pos, *n);
        parent = cur;
      }
      if (g >= 999) return;
      s.open(s.node_at(*n), parent, g);
    };
    if (!s.walker()) {
      for (Pos off : kFree) visit(off);
    } else {
      for (Pos off : kWalkTheta) visit(off);
      if (s.climb()) visit(UP);
    }
  }

 private:
  std::optional<Pos> neighbour(PathSearch& s, Pos cur, Pos off) {
    Pos n = cur + off;
    if (s.walker() && n.y == cur.y) n = s.ground_level(n);
    bool open = s.swim() || s.line_of_sight(Vec3{double(cur.x), double(n.y), double(cur.z)}, Vec3(n));
    const int32_t i = s.node_at(n);
    if (!s.remembered(i, 1, [&] { return s.room_at_node(n, 1); })) {
      open = false;
      if (n.y == cur.y && s.remembered(i, 2, [&] { return s.room_at_node(n, 2); })) {
        n = n + UP;
        open = true;
      }
    }
    if (Vec3(n) == s.goal_exact()) open = true;
    if (s.in_sets(n) || !open) return std::nullopt;
    const bool supported = s.on_ground(n) || s.fly() || s.swim() || (n == cur + UP && s.climb());
    if (!supported) return std::nullopt;
    if (s.swim() && !s.liquid_at(n)) return std::nullopt;
    return n;
  }
};

}  // namespace

void Movari::load_pathfinding() {
  // Microseconds one call may search; a second at most, so a setting cannot stall the step.
  const engine::Settings& settings = server().settings();
  a_star_alloted_time_ = settings.get_number({"movari_a_star_alloted_time", 500, 0, 1e6});
  theta_star_alloted_time_ = settings.get_number({"movari_theta_star_alloted_time", 700, 0, 1e6});
}

std::optional<std::vector<Pos>> Movari::find_lvm_path(Mob& mob, Vec3 start, Vec3 goal, double width,
                                                      double height, int open_limit, bool climb,
                                                      bool fly, bool swim) {
  SnapshotAStar kind;
  return PathSearch(*this, mob, goal, width, height, climb, fly, swim)
      .run(kind, start, open_limit, a_star_alloted_time_);
}

std::optional<std::vector<Pos>> Movari::find_path(Mob& mob, Vec3 start, Vec3 goal, double width,
                                                  double height, int open_limit, bool climb,
                                                  bool fly, bool swim) {
  LiveAStar kind;
  return PathSearch(*this, mob, goal, width, height, climb, fly, swim)
      .run(kind, start, open_limit, a_star_alloted_time_);
}

std::optional<std::vector<Pos>> Movari::find_theta_path(Mob& mob, Vec3 start, Vec3 goal,
                                                        double width, double height, int open_limit,
                                                        bool climb, bool fly, bool swim) {
  ThetaStar kind;
  return PathSearch(*this, mob, goal, width, height, climb, fly, swim)
      .run(kind, start, open_limit, theta_star_alloted_time_);
}

}  // namespace movari
