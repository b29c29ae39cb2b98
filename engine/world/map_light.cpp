// Light: day light in the low nibble of param1, night light (light sources only) in the high
// nibble, for nodes that carry light (paramtype "light" or sunlight_propagates; air always).
//
// Sunlight enters from the sky at 15 and passes straight down undiminished through nodes
// that let sunlight through; everything else spreads losing one per node. Space above that
// is not loaded (or not yet generated) counts as open sky: a block whose upper neighbour is
// missing gets sunlight into its top layer. When that neighbour arrives later the column is
// relit then.
//
// Every change relights a box with the same two-pass flood fill (loops over queues, no
// recursion): the light the box's boundary held before is taken away outward (nodes whose
// light could have come from it are cleared), then sources, sky and the lit surroundings
// flood back in, brightest first.

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/world/block_walk.h"
#include "engine/world/map.h"
#include "engine/world/map_tables.h"

namespace engine {

namespace {
constexpr int kDown = 3;  // index of (0,-1,0) in kSixDirs
}

uint8_t Map::effective_light(MapNode n) const {
  const Tables& t = tables();
  if (t.carries[n.id]) return n.param1;
  uint8_t s = t.source[n.id];
  return uint8_t(s | (s << 4));
}

std::vector<uint8_t> Map::capture_light(const Box& area) const {
  VoxelArea va(area);
  std::vector<uint8_t> out(size_t(va.volume()), 0);
  for_each_node_in_blocks(
      area, [&](Pos bp) { return find_block(bp); },
      [&](const MapBlock* b, int i, Pos p) {
        out[va.index(p.x, p.y, p.z)] = effective_light(b->get(i));
      });
  return out;
}

void Map::relight_node(Pos p, MapNode old_node) {
  std::vector<uint8_t> old{effective_light(old_node)};
  relight(Box(p, p), old);
}

void Map::update_lighting(Pos p1, Pos p2) {
  Box a = Box::sorted(p1, p2);
  int32_t l = options_.map_limit;
  a.min = {std::max(a.min.x, -l), std::max(a.min.y, -l), std::max(a.min.z, -l)};
  a.max = {std::min(a.max.x, l), std::min(a.max.y, l), std::min(a.max.z, l)};
  if (a.empty()) return;
  relight(a, capture_light(a));
}

void Map::relight(const Box& A, const std::vector<uint8_t>& old) {
  const Tables& t = tables();
  const VoxelArea va(A);
  Pos lbp{INT32_MIN, INT32_MIN, INT32_MIN};
  MapBlock* lb = nullptr;
  auto locate = [&](Pos p, int& i) -> MapBlock* {
    Pos q{p.x >> 4, p.y >> 4, p.z >> 4};
    if (!(q == lbp)) {
      lbp = q;
      lb = find_block(q);
    }
    i = MapBlock::index_of(p);
    return lb;
  };
  // Calls fn(block, index, pos) for every available node of the box.
  auto for_each_in = [&](const Box& box, auto&& fn) {
    for_each_node_in_blocks(
        box, [&](Pos bp) { return find_block(bp); }, fn);
  };
  // The six face layers of a box (edges repeat; harmless).
  auto faces = [](const Box& b) {
    std::array<Box, 6> f{
        Box({b.min.x, b.min.y, b.min.z}, {b.min.x, b.max.y, b.max.z}),
        Box({b.max.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z}),
        Box({b.min.x, b.min.y, b.min.z}, {b.max.x, b.min.y, b.max.z}),
        Box({b.min.x, b.max.y, b.min.z}, {b.max.x, b.max.y, b.max.z}),
        Box({b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.min.z}),
        Box({b.min.x, b.min.y, b.max.z}, {b.max.x, b.max.y, b.max.z})};
    return f;
  };
  auto sky_above = [&](Pos p) {
    if ((p.y & 15) != 15) return false;
    return find_block(Pos{p.x >> 4, (p.y >> 4) + 1, p.z >> 4}) == nullptr;
  };
  const auto shell = faces(A);
  const Box outer(A.min - Pos{1, 1, 1}, A.max + Pos{1, 1, 1});
  const std::array<Box, 6> around{
      Box({outer.min.x, A.min.y, A.min.z}, {outer.min.x, A.max.y, A.max.z}),
      Box({outer.max.x, A.min.y, A.min.z}, {outer.max.x, A.max.y, A.max.z}),
      Box({A.min.x, outer.min.y, A.min.z}, {A.max.x, outer.min.y, A.max.z}),
      Box({A.min.x, outer.max.y, A.min.z}, {A.max.x, outer.max.y, A.max.z}),
      Box({A.min.x, A.min.y, outer.min.z}, {A.max.x, A.max.y, outer.min.z}),
      Box({A.min.x, A.min.y, outer.max.z}, {A.max.x, A.max.y, outer.max.z})};

  // Which nodes of the box sunlight will reach straight down after the change: known before
  // any flooding, because it depends only on the box's contents and what lies above it.
  std::vector<uint8_t> sunlit(size_t(va.volume()), 0);
  for (int32_t z = A.min.z; z <= A.max.z; ++z)
    for (int32_t x = A.min.x; x <= A.max.x; ++x) {
      bool sun;
      {
        int i;
        Pos above{x, A.max.y + 1, z};
        MapBlock* b = locate(above, i);
        sun = b ? (b->param1[i] & 15) == 15 : true;
      }
      for (int32_t y = A.max.y; y >= A.min.y; --y) {
        int i;
        MapBlock* b = locate({x, y, z}, i);
        if (!b) {
          sun = false;
          continue;
        }
        if ((y & 15) == 15 && sky_above({x, y, z})) sun = true;
        ContentId id = b->content[i];
        sun = sun && t.sun[id];
        if (sun) sunlit[va.index(x, y, z)] = 1;
      }
    }

  std::array<std::vector<Pos>, 16> inc;
  std::vector<std::pair<Pos, uint8_t>> unl;

  for (int bank = 0; bank < 2; ++bank) {
    const int shift = bank * 4;
    const uint8_t keep = bank ? 0x0F : 0xF0;
    auto level = [&](const MapBlock* b, int i) { return (b->param1[i] >> shift) & 15; };
    auto set_level = [&](MapBlock* b, int i, int l) {
      b->param1[i] = uint8_t((b->param1[i] & keep) | (l << shift));
    };
    for (auto& q : inc) q.clear();
    unl.clear();

    // What the boundary held before is taken away outward, unless the node will hold at
    // least as much afterwards (its sunlight or its own source): then the light it passed
    // on stays right.
    for (const Box& f : shell)
      for (int32_t z = f.min.z; z <= f.max.z; ++z)
        for (int32_t y = f.min.y; y <= f.max.y; ++y)
          for (int32_t x = f.min.x; x <= f.max.x; ++x) {
            size_t k = va.index(x, y, z);
            uint8_t l = (old[k] >> shift) & 15;
            if (!l) continue;
            int i;
            MapBlock* b = locate({x, y, z}, i);
            int keeps = b ? t.source[b->content[i]] : 0;
            if (bank == 0 && sunlit[k]) keeps = 15;
            if (keeps >= l) continue;
            unl.push_back({Pos{x, y, z}, l});
          }
    for_each_in(A, [&](MapBlock* b, int i, Pos) {
      if (t.carries[b->content[i]]) set_level(b, i, 0);
    });
    for (size_t k = 0; k < unl.size(); ++k) {
      const Pos u = unl[k].first;
      const int L = unl[k].second;
      for (int d = 0; d < 6; ++d) {
        Pos v = u + kSixDirs[d];
        if (A.contains(v)) continue;
        int i;
        MapBlock* b = locate(v, i);
        if (!b) continue;
        ContentId id = b->content[i];
        uint8_t src = t.source[id];
        if (!t.carries[id]) {
          if (src) inc[src].push_back(v);
          continue;
        }
        int lv = level(b, i);
        if (lv == 0) continue;
        bool sun_below = bank == 0 && d == kDown && L == 15 && lv == 15;
        if (lv < L || sun_below) {
          set_level(b, i, src);  // a light source keeps its own light
          unl.push_back({v, uint8_t(lv)});
          if (src) inc[src].push_back(v);
        } else {
          inc[lv].push_back(v);
        }
      }
    }

    // Sources and sky inside the box.
    for_each_in(A, [&](MapBlock* b, int i, Pos p) {
      ContentId id = b->content[i];
      int l = t.source[id];
      if (bank == 0 && t.carries[id] && sky_above(p)) l = std::max(l, t.sun[id] ? 15 : 14);
      if (!l) return;
      if (t.carries[id]) set_level(b, i, l);
      inc[l].push_back(p);
    });
    // Light of the surroundings flows back in.
    for (const Box& f : around)
      for (int32_t z = f.min.z; z <= f.max.z; ++z)
        for (int32_t y = f.min.y; y <= f.max.y; ++y)
          for (int32_t x = f.min.x; x <= f.max.x; ++x) {
            int i;
            MapBlock* b = locate({x, y, z}, i);
            if (!b) continue;
            ContentId id = b->content[i];
            int l = t.carries[id] ? level(b, i) : t.source[id];
            if (l > 1) inc[l].push_back({x, y, z});
          }

    // Flood, brightest first.
    for (int L = 15; L >= 2; --L) {
      std::vector<Pos>& q = inc[L];
      for (size_t k = 0; k < q.size(); ++k) {
        const Pos u = q[k];
        int i;
        MapBlock* b = locate(u, i);
        if (!b) continue;
        ContentId uid = b->content[i];
        int cur = t.carries[uid] ? level(b, i) : t.source[uid];
        if (cur != L) continue;  // raised since it was queued
        for (int d = 0; d < 6; ++d) {
          Pos v = u + kSixDirs[d];
          int j;
          MapBlock* vb = locate(v, j);
          if (!vb) continue;
          ContentId vid = vb->content[j];
          if (!t.carries[vid]) continue;
          int nl = (bank == 0 && d == kDown && L == 15 && t.sun[vid]) ? 15 : L - 1;
          if (nl > level(vb, j)) {
            set_level(vb, j, nl);
            if (nl > 1) inc[nl].push_back(v);
          }
        }
      }
      q.clear();
    }
  }
  Box bb(block_pos(A.min), block_pos(A.max));
  for (int32_t bz = bb.min.z; bz <= bb.max.z; ++bz)
    for (int32_t by = bb.min.y; by <= bb.max.y; ++by)
      for (int32_t bx = bb.min.x; bx <= bb.max.x; ++bx)
        if (MapBlock* b = find_block({bx, by, bz})) b->lighting_done = true;
}

double Map::daynight_ratio(double time_of_day) {
  double t = time_of_day - std::floor(time_of_day);
  auto smooth = [](double a, double b, double x) {
    x = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return x * x * (3 - 2 * x);
  };
  const double dawn0 = 4.5 / 24, dawn1 = 6.5 / 24, dusk0 = 17.5 / 24, dusk1 = 19.5 / 24;
  if (t < dawn0 || t >= dusk1) return 0;
  if (t < dawn1) return smooth(dawn0, dawn1, t);
  if (t < dusk0) return 1;
  return 1 - smooth(dusk0, dusk1, t);
}

std::optional<int> Map::get_node_light(Pos p, double time_of_day) const {
  if (!is_valid_position(p)) return std::nullopt;
  const MapBlock* b = find_block(block_pos(p));
  if (!b) return std::nullopt;
  const Tables& t = tables();
  int i = MapBlock::index_of(p);
  ContentId id = b->content[i];
  int src = t.source[id];
  if (!t.carries[id]) return src;
  int day = b->param1[i] & 15, night = b->param1[i] >> 4;
  int l = int(std::lround(night + (day - night) * daynight_ratio(time_of_day)));
  return std::max(l, src);
}

std::optional<int> Map::get_natural_light(Pos p, double time_of_day) const {
  if (!is_valid_position(p)) return std::nullopt;
  const MapBlock* b = find_block(block_pos(p));
  if (!b) return std::nullopt;
  const Tables& t = tables();
  int i = MapBlock::index_of(p);
  if (!t.carries[b->content[i]]) return 0;
  int day = b->param1[i] & 15, night = b->param1[i] >> 4;
  // The day bank holds the larger of sunlight and source light; where sources dominate the
  // sunlight part is unknown and taken as what exceeds the night light.
  int sun = day > night ? day : 0;
  return int(std::lround(sun * daynight_ratio(time_of_day)));
}

std::optional<int> Map::get_artificial_light(Pos p) const {
  if (!is_valid_position(p)) return std::nullopt;
  const MapBlock* b = find_block(block_pos(p));
  if (!b) return std::nullopt;
  const Tables& t = tables();
  int i = MapBlock::index_of(p);
  ContentId id = b->content[i];
  if (!t.carries[id]) return int(t.source[id]);
  return b->param1[i] >> 4;
}

}  // namespace engine
