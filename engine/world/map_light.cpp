// Light: day light in the low nibble of param1, night light (light sources only) in the high
// nibble, for nodes that carry light (paramtype "light" or sunlight_propagates; air always).
// Nodes that carry no light keep what param1 was given (set_node); bulk writes give them 0,
// and so does relighting an area on request.
//
// Sunlight enters from the sky at 15 and passes straight down undiminished through nodes
// that let sunlight through; everything else spreads losing one per node. Space above that
// is not loaded (or not yet generated) counts as open sky: a block whose upper neighbour is
// missing gets sunlight into its top layer. When that neighbour arrives later the column is
// relit then.
//
// Every change relights a box with the same two-pass flood (loops over queues, no
// recursion): the light the box's outermost nodes held before is taken away outward (nodes
// whose light could have come from it are cleared), then sources, sky and the lit
// surroundings flood back in, brightest first, one queue per light level. Inside the box the
// sunlit columns are written directly, top down, and only the dark nodes beside them are
// queued; the flood works on block slots and node indices, so a step to a neighbour costs a
// few instructions and a step into the next block one table read.

#include "engine/world/map_light.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/world/block_walk.h"
#include "engine/world/map.h"
#include "engine/world/map_tables.h"

namespace engine {

namespace {

constexpr int kDown = 3;  // index of (0,-1,0) in kSixDirs
// Boxes up to this many nodes queue their sunlit nodes directly instead of building masks.
constexpr int64_t kSmallBox = 4096;
// Queue and table sizes (entries) above which a relight gives its buffers back.
constexpr size_t kKeepEntries = size_t(1) << 20;

// What the flood's inner loops read on every step, held in locals: stores into param1 (bytes)
// would otherwise make the compiler read them again from the work state after each one.
struct Cursor {
  Map::LightWork& w;
  const uint8_t* cls;
  MapBlock* const* blocks;
  uint32_t single;

  Cursor(Map::LightWork& work, const uint8_t* classes)
      : w(work), cls(classes), blocks(work.blocks.data()), single(work.single) {}
};

// Calls fn(neighbour, its block, its index, std::integral_constant<int, D>) for the node one
// step from (slot s, index i) in direction D of kSixDirs; the neighbour as slot << 12 | index.
template <int D, class Fn>
__attribute__((always_inline)) inline void visit(Cursor& c, uint32_t s, MapBlock* b, uint32_t i, Fn& fn) {
  constexpr uint32_t axis_mask = D < 2 ? 0x00F : D < 4 ? 0x0F0 : 0xF00;
  constexpr uint32_t unit = D < 2 ? 1 : D < 4 ? 16 : 256;
  constexpr uint32_t edge = D % 2 == 0 ? axis_mask : 0;
  if ((i & axis_mask) != edge) {
    const uint32_t j = D % 2 == 0 ? i + unit : i - unit;
    fn(s << 12 | j, b, j, std::integral_constant<int, D>{});
  } else {
    const uint32_t n = c.w.neighbour(s, D);
    c.blocks = c.w.blocks.data();  // looking the neighbour up may have added a slot
    const uint32_t j = D % 2 == 0 ? i - 15 * unit : i + 15 * unit;
    fn(n << 12 | j, c.blocks[n], j, std::integral_constant<int, D>{});
  }
}

// The same for the neighbours of node e in the directions of `dirs` (bit d for direction d).
template <class Fn>
__attribute__((always_inline)) inline void for_each_neighbour(Cursor& c, uint32_t e, uint32_t dirs, Fn&& fn) {
  const uint32_t s = e >> 12, i = e & 4095;
  MapBlock* b = c.blocks[s];
  if (dirs & 1) visit<0>(c, s, b, i, fn);
  if (dirs & 2) visit<1>(c, s, b, i, fn);
  if (dirs & 4) visit<2>(c, s, b, i, fn);
  if (dirs & 8) visit<3>(c, s, b, i, fn);
  if (dirs & 16) visit<4>(c, s, b, i, fn);
  if (dirs & 32) visit<5>(c, s, b, i, fn);
}

constexpr uint32_t kAllDirs = 0x3F;

// All directions but the one back to where a node was reached from (7: none).
inline uint32_t dirs_but_back(uint32_t from) { return from == 7 ? kAllDirs : kAllDirs & ~(1u << (from ^ 1)); }

// The directions a queued node passes its light on in: all but back where it came from
// (0 .. 5), all (7), or only direction `how` - 8 (8 .. 13).
inline uint32_t entry_dirs(uint32_t how) { return how >= 8 ? 1u << (how - 8) : dirs_but_back(how); }

// Calls fn(dirs) with the direction sets most nodes are passed on in (all, or all but one)
// as constants, so that the steps to the neighbours are laid out without a test each; other
// sets are passed as they are.
template <class Fn>
__attribute__((always_inline)) inline void with_fixed_dirs(uint32_t dirs, Fn&& fn) {
  switch (dirs) {
    case kAllDirs: fn(kAllDirs); break;
    case kAllDirs & ~1u: fn(kAllDirs & ~1u); break;
    case kAllDirs & ~2u: fn(kAllDirs & ~2u); break;
    case kAllDirs & ~4u: fn(kAllDirs & ~4u); break;
    case kAllDirs & ~8u: fn(kAllDirs & ~8u); break;
    case kAllDirs & ~16u: fn(kAllDirs & ~16u); break;
    case kAllDirs & ~32u: fn(kAllDirs & ~32u); break;
    default: fn(dirs); break;
  }
}

// The directions in which p lies on the outside of box a.
inline uint32_t outward_dirs(const Box& a, Pos p) {
  return (p.x == a.max.x ? 1u : 0u) | (p.x == a.min.x ? 2u : 0u) | (p.y == a.max.y ? 4u : 0u) |
         (p.y == a.min.y ? 8u : 0u) | (p.z == a.max.z ? 16u : 0u) | (p.z == a.min.z ? 32u : 0u);
}

// The light node i of block b passes on by day and by night: what it holds when it carries
// light, its own light source otherwise.
inline std::pair<int, int> light_given(const MapBlock& b, uint32_t i, const uint8_t* cls) {
  const uint8_t c = cls[b.content[i]];
  if (c & kClassCarries) return {b.param1[i] & 15, b.param1[i] >> 4};
  return {light_source_of(c), light_source_of(c)};
}

// The six layers just outside the faces of a box (without its edges and corners).
std::array<Box, 6> around_box(const Box& a) {
  const Box o(a.min - Pos{1, 1, 1}, a.max + Pos{1, 1, 1});
  return {Box({o.min.x, a.min.y, a.min.z}, {o.min.x, a.max.y, a.max.z}),
          Box({o.max.x, a.min.y, a.min.z}, {o.max.x, a.max.y, a.max.z}),
          Box({a.min.x, o.min.y, a.min.z}, {a.max.x, o.min.y, a.max.z}),
          Box({a.min.x, o.max.y, a.min.z}, {a.max.x, o.max.y, a.max.z}),
          Box({a.min.x, a.min.y, o.min.z}, {a.max.x, a.max.y, o.min.z}),
          Box({a.min.x, a.min.y, o.max.z}, {a.max.x, a.max.y, o.max.z})};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Block slots

void Map::LightWork::begin(const Map& m, const Box& b) {
  map = &m;
  box = b;
  for (uint32_t e : filled) table[e].slot = -1;
  filled.clear();
  slots.clear();
  slots.emplace_back();  // slot 0: no block
  slots[0].block = &none;
  blocks.assign(1, &none);
  std::fill(std::begin(slots[0].nb), std::end(slots[0].nb), 0);
  masks.clear();
  unlight.clear();
  sunlit.clear();
  for (auto& q : queue) q.clear();
  single = UINT32_MAX;
  recent = RecentBlocks<uint32_t>{};
  if (table.empty()) table.resize(256);
}

void Map::LightWork::trim() {
  auto trim_vec = [](auto& v) {
    if (v.capacity() > kKeepEntries) {
      v.clear();
      v.shrink_to_fit();
    }
  };
  for (auto& q : queue)
    if (q.capacity() > kKeepEntries) q.release();
  if (unlight.capacity() > kKeepEntries) unlight.release();
  if (sunlit.capacity() > kKeepEntries) sunlit.release();
  trim_vec(masks);
  if (slots.capacity() > kKeepEntries / 16) {
    slots.clear();
    slots.shrink_to_fit();
  }
}

uint32_t Map::LightWork::slot_at(Pos bp) {
  // Grow at half load, rehashing what is in use.
  if ((filled.size() + 1) * 2 > table.size()) {
    std::vector<Entry> old;
    old.swap(table);
    table.assign(old.size() * 2, Entry{});
    std::vector<uint32_t> was;
    was.swap(filled);
    for (uint32_t e : was) {
      size_t h = PosHash{}(old[e].pos) & (table.size() - 1);
      while (table[h].slot >= 0) h = (h + 1) & (table.size() - 1);
      table[h] = old[e];
      filled.push_back(uint32_t(h));
    }
  }
  const size_t mask = table.size() - 1;
  size_t h = PosHash{}(bp) & mask;
  while (table[h].slot >= 0) {
    if (table[h].pos == bp) return uint32_t(table[h].slot);
    h = (h + 1) & mask;
  }
  uint32_t s = 0;
  if (MapBlock* b = map->find_block(bp)) {
    if (slots.size() >= kMaxSlots) throw std::length_error("relight touches too many map blocks");
    s = uint32_t(slots.size());
    Slot& n = slots.emplace_back();
    blocks.push_back(b);
    n.block = b;
    n.pos = bp;
    const Box bb(block_origin(bp), block_origin(bp) + Pos{15, 15, 15});
    const bool meets = bb.max.x >= box.min.x && bb.min.x <= box.max.x && bb.max.y >= box.min.y &&
                       bb.min.y <= box.max.y && bb.max.z >= box.min.z && bb.min.z <= box.max.z;
    n.in_box = !meets ? 0 : (box.contains(bb.min) && box.contains(bb.max)) ? 2 : 1;
  }
  table[h] = {bp, int32_t(s)};
  filled.push_back(uint32_t(h));
  return s;
}

Map::LightWork& Map::light_work() {
  if (!light_work_) light_work_ = std::make_unique<LightWork>();
  return *light_work_;
}

// ---------------------------------------------------------------------------------------
// Relighting

uint8_t Map::effective_light(MapNode n) const {
  const uint8_t c = tables().cls[n.id];
  if (c & kClassCarries) return n.param1;
  const uint8_t s = uint8_t(light_source_of(c));
  return uint8_t(s | (s << 4));
}

void Map::capture_shell_light(const Box& area, std::vector<uint8_t>& out) const {
  out.clear();
  const uint8_t* cls = tables().cls.data();
  RecentBlocks<const MapBlock*> recent;
  for_each_shell_node(area, [&](Pos p) {
    const MapBlock* lb = recent.get(block_pos(p), [this](Pos bp) { return find_block(bp); });
    uint8_t l = 0;
    if (lb) {
      const int i = MapBlock::index_of(p);
      const uint8_t c = cls[lb->content[i]];
      const uint8_t s = uint8_t(light_source_of(c));
      l = (c & kClassCarries) ? lb->param1[i] : uint8_t(s | (s << 4));
    }
    out.push_back(l);
  });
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
  std::vector<uint8_t> old;
  capture_shell_light(a, old);
  // Light asked for anew puts right what writes taken as given left in nodes without light.
  relight(a, old, true);
}

namespace {

// Passes the light of node e (level L, in the banks of Pass: 1 day, 2 night, 3 both) on to
// its neighbours in the directions `dirs` (not back to the one it came from, which holds
// more). Raised
// neighbours are written to `out` (level L - 1) or, sunlight going down, to `out15`; every
// neighbour is written and only the raised ones counted, so that which ones rise costs no
// branch.
template <int Pass>
__attribute__((always_inline)) inline void pass_on(Cursor& cur, uint32_t e, int L, uint32_t dirs,
                                                   uint64_t*& out, uint64_t*& out15) {
  const uint8_t* const cls = cur.cls;
  const uint64_t keep_going = L > 2;  // level 1 has nothing to pass on
  for_each_neighbour(cur, e, dirs, [&, cls, L](uint32_t v, MapBlock* vb, uint32_t j, auto d) __attribute__((always_inline)) {
    const uint8_t c = cls[vb->content[j]];
    const uint32_t carries = c & kClassCarries;
    uint8_t& p1 = vb->param1[j];
    const uint32_t p = p1;
    const uint64_t entry = uint64_t(v) << 6 | uint64_t(d) << 2;
    if constexpr (Pass == 1) {
      if constexpr (d == kDown) {
        if (L == 15 && (c & kClassSun)) {
          // Sunlight goes on down undiminished.
          const uint32_t raise = carries & ((p & 15) < 15);
          p1 = uint8_t(raise ? (p | 15) : p);
          *out15 = entry | 1;
          out15 += raise;
          return;
        }
      }
      const uint32_t raise = carries & ((p & 15) < uint32_t(L - 1));
      p1 = uint8_t(raise ? ((p & 0xF0) | uint32_t(L - 1)) : p);
      *out = entry | 1;
      out += raise & keep_going;
    } else if constexpr (Pass == 2) {
      const uint32_t raise = carries & ((p >> 4) < uint32_t(L - 1));
      p1 = uint8_t(raise ? ((p & 0x0F) | uint32_t(L - 1) << 4) : p);
      *out = entry | 2;
      out += raise & keep_going;
    } else {
      // Both banks (never at 15: night light is at most 14).
      const uint32_t rd = carries & ((p & 15) < uint32_t(L - 1));
      const uint32_t rn = carries & ((p >> 4) < uint32_t(L - 1));
      const uint32_t nd = rd ? uint32_t(L - 1) : (p & 15);
      const uint32_t nn = rn ? uint32_t(L - 1) : (p >> 4);
      p1 = uint8_t(nd | nn << 4);
      const uint32_t banks = rd | rn << 1;
      *out = entry | banks;
      out += (banks != 0) & keep_going;
    }
  });
}

// The flood, brightest first, both banks in one pass. A node is passed on in a bank only at
// the level it holds there when its turn comes: one raised since it was queued comes again
// from its new queue, one cleared since then has nothing to give.
void flood(Map::LightWork& w, const uint8_t* cls) {
  Cursor cur(w, cls);
  for (int L = 15; L >= 2; --L) {
    LightQueue& q = w.queue[size_t(L)];
    LightQueue& next = w.queue[size_t(L - 1)];
    for (size_t k = 0; k < q.n; ++k) {
      const uint64_t entry = q.buf[k];
      const uint32_t e = uint32_t(entry >> 6);
      const uint32_t i = e & 4095;
      const auto [day, night] = light_given(*cur.blocks[e >> 12], i, cls);
      const uint32_t pass = ((entry & 1) && day == L ? 1u : 0u) | ((entry & 2) && night == L ? 2u : 0u);
      if (!pass) continue;
      const uint32_t dirs = entry_dirs(uint32_t(entry >> 2) & 15);
      // Room for six entries in each queue this node can raise its neighbours into.
      uint64_t* out = next.room(6);
      uint64_t* out15 = L == 15 ? q.room(6) : out;
      uint64_t* const out15_start = out15;
      switch (pass) {
        case 1: with_fixed_dirs(dirs, [&](auto d) __attribute__((always_inline)) { pass_on<1>(cur, e, L, d, out, out15); }); break;
        case 2: with_fixed_dirs(dirs, [&](auto d) __attribute__((always_inline)) { pass_on<2>(cur, e, L, d, out, out15); }); break;
        default: with_fixed_dirs(dirs, [&](auto d) __attribute__((always_inline)) { pass_on<3>(cur, e, L, d, out, out15); }); break;
      }
      next.n = size_t(out - next.buf.data());
      if (L == 15) q.n += size_t(out15 - out15_start);
    }
    q.clear();
  }
}

// Clears the neighbours of node e (outside the box) whose light in the banks of Banks may have
// come from it (they held less than it did: Ld by day, Ln by night) and queues them for
// removal in turn; brighter ones and light sources are queued to flood back.
// Only the directions `dirs` are looked at: the neighbour it was reached from, cleared and
// no light source, has nothing to give or take, and from a node of the box only the outward
// directions lead out of it.
template <int Banks>
__attribute__((always_inline)) inline void take_from(Cursor& cur, uint32_t e, int Ld, int Ln, uint32_t dirs,
                                                     uint32_t src_here) {
  Map::LightWork& w = cur.w;
  const uint8_t* const cls = cur.cls;
  const uint32_t single = cur.single;
  for_each_neighbour(cur, e, dirs, [&, cls, single, src_here](uint32_t v, MapBlock* vb, uint32_t j, auto d) __attribute__((always_inline)) {
    if (single != UINT32_MAX ? v == single : w.inside(v)) return;
    const uint8_t c = cls[vb->content[j]];
    const int src = light_source_of(c);
    if (!(c & kClassCarries)) {
      if (src) w.push(src, v, Banks);
      return;
    }
    uint8_t& p1 = vb->param1[j];
    int vd = p1 & 15, vn = p1 >> 4;
    uint64_t cleared_day = 0, cleared_night = 0;
    uint32_t again_day = 0, again_night = 0;  // levels to flood back from
    if ((Banks & 1) && vd) {
      if (vd < Ld || (d == kDown && Ld == 15 && vd == 15)) {
        cleared_day = uint64_t(vd);
        vd = src;  // a light source keeps its own light
      } else {
        again_day = uint32_t(vd);
      }
    }
    if ((Banks & 2) && vn) {
      if (vn < Ln) {
        cleared_night = uint64_t(vn);
        vn = src;
      } else {
        again_night = uint32_t(vn);
      }
    }
    if (cleared_day | cleared_night) {
      p1 = uint8_t(vd | (vn << 4));
      // A source keeps light to give back: the node reached from it must look at it again.
      const uint64_t from = src_here ? 7 : uint64_t(d);
      w.unlight.push(v | cleared_day << 32 | cleared_night << 36 | from << 40);
      if (src) w.push(src, v, (cleared_day ? 1u : 0u) | (cleared_night ? 2u : 0u));
    }
    // What keeps its light floods back only towards where it was taken away: its other
    // neighbours kept theirs, or were cleared and queue it themselves.
    const uint32_t back = 8 + (uint32_t(d) ^ 1);
    if (Banks == 3 && again_day && again_day == again_night) {
      w.push(int(again_day), v, 3, back);
    } else {
      if (again_day) w.push(int(again_day), v, 1, back);
      if (again_night) w.push(int(again_night), v, 2, back);
    }
  });
}

// Takes away outward the light that the box's outermost nodes held before (`old`, in shell
// order), unless a node holds at least as much afterwards (its sunlight or its own source):
// nodes outside the box whose light may have come from there are cleared and queued for
// removal in turn; the brighter ones met on the way, and the light sources, are queued to
// flood back. Both banks in one pass, each with its own levels.
// The sunlit nodes of the box's outside go to `sunlit` (when given) with their outward
// directions: node | directions << 32.
void take_away(Map::LightWork& w, const uint8_t* cls, const std::vector<uint8_t>& old,
               LightQueue* sunlit) {
  w.unlight.clear();
  size_t k = 0;
  for_each_shell_node(w.box, [&](Pos p) {
    const uint8_t l = old[k++];
    const uint32_t e = w.node_at(p);
    if (!(e >> 12)) return;  // no block, so no light to take away
    const MapBlock* b = w.blocks[e >> 12];
    const uint32_t i = e & 4095;
    const uint8_t c = cls[b->content[i]];
    const bool lit = (c & kClassCarries) && (b->param1[i] & 15) == 15;
    if (sunlit && lit) sunlit->push(e | uint64_t(outward_dirs(w.box, p)) << 32);
    if (!l) return;
    const int src = light_source_of(c);
    const int keeps_day = lit ? 15 : src;  // sunlit
    const uint64_t day = (l & 15) > keeps_day ? (l & 15) : 0;
    const uint64_t night = (l >> 4) > src ? (l >> 4) : 0;
    if (day | night) w.unlight.push(e | day << 32 | night << 36 | uint64_t(7) << 40 |
                                    uint64_t(outward_dirs(w.box, p)) << 44);
  });
  Cursor cur(w, cls);
  for (size_t u = 0; u < w.unlight.n; ++u) {
    const uint64_t entry = w.unlight.buf[u];
    const uint32_t e = uint32_t(entry);
    const int Ld = int(entry >> 32) & 15, Ln = int(entry >> 36) & 15;
    const uint32_t outward = uint32_t(entry >> 44) & kAllDirs;
    const uint32_t dirs = outward ? outward : dirs_but_back(uint32_t(entry >> 40) & 7);
    const uint32_t src = uint32_t(light_source_of(cls[cur.blocks[e >> 12]->content[e & 4095]]));
    if (!Ln)
      with_fixed_dirs(dirs, [&](auto d) __attribute__((always_inline)) { take_from<1>(cur, e, Ld, Ln, d, src); });
    else if (!Ld)
      with_fixed_dirs(dirs, [&](auto d) __attribute__((always_inline)) { take_from<2>(cur, e, Ld, Ln, d, src); });
    else
      with_fixed_dirs(dirs, [&](auto d) __attribute__((always_inline)) { take_from<3>(cur, e, Ld, Ln, d, src); });
  }
}

// Queues the lit nodes just outside the box: their light flows back in. Only inward: around
// the box the light stays as it was, and where taking light away cleared a node beside them
// they were queued to flood back in every direction.
void queue_around(Map::LightWork& w, const uint8_t* cls) {
  const std::array<Box, 6> faces = around_box(w.box);
  for (size_t face = 0; face < 6; ++face) {
    const Box& f = faces[face];
    // The faces lie on the -x, +x, -y, +y, -z, +z sides: inward from the -x side is +x.
    const uint32_t inward = 8 + uint32_t(face);
    for (int32_t z = f.min.z; z <= f.max.z; ++z)
      for (int32_t y = f.min.y; y <= f.max.y; ++y)
        for (int32_t x = f.min.x; x <= f.max.x; ++x) {
          const uint32_t e = w.node_at({x, y, z});
          if (!(e >> 12)) {
            // The rest of this block's row has no block either.
            x |= 15;
            continue;
          }
          const auto [day, night] = light_given(*w.blocks[e >> 12], e & 4095, cls);
          if (day > 1 && day == night) {
            w.push(day, e, 3, inward);
          } else {
            if (day > 1) w.push(day, e, 1, inward);
            if (night > 1) w.push(night, e, 2, inward);
          }
        }
  }
}

}  // namespace

void Map::relight(const Box& A, const std::vector<uint8_t>& old, bool clear_dark) {
  const Tables& t = tables();
  const uint8_t* cls = t.cls.data();
  LightWork& w = light_work();
  w.begin(*this, A);
  const bool small = A.volume() <= kSmallBox;
  if (A.volume() == 1) w.single = w.node_at(A.min);
  const Box bb(block_pos(A.min), block_pos(A.max));

  // 1. Inside the box, block column by block column from the top: every node's light starts
  // anew. Sunlit nodes (sunlight reaches them straight down, from the lit node above the box
  // or from open sky above their block) get 15 by day; light sources and nodes under open
  // sky their own light; everything else 0. Sources are queued for both banks; the rows of
  // sunlit nodes and of dark light carriers are kept for step 2.
  for (int32_t bz = bb.min.z; bz <= bb.max.z; ++bz)
    for (int32_t bx = bb.min.x; bx <= bb.max.x; ++bx) {
      uint16_t sun[16] = {};
      for (int32_t by = bb.max.y; by >= bb.min.y; --by) {
        const Pos bp{bx, by, bz};
        const uint32_t s = w.slot_at(bp);
        if (!s) continue;  // the block below counts this as open sky
        MapBlock& b = *w.slots[s].block;
        const Box part = block_part(A, bp);
        const int x0 = part.min.x & 15, x1 = part.max.x & 15;
        const int y0 = part.min.y & 15, y1 = part.max.y & 15;
        const int z0 = part.min.z & 15, z1 = part.max.z & 15;
        const bool sky = y1 == 15 && w.slot_at(bp + Pos{0, 1, 0}) == 0;
        if (sky) {
          std::fill(std::begin(sun), std::end(sun), uint16_t(0xFFFF));
        } else if (by == bb.max.y) {
          // The node above the box: sunlight goes on below it when it is sunlit.
          const MapBlock* ab = y1 == 15 ? w.slots[w.slot_at(bp + Pos{0, 1, 0})].block : &b;
          const int ay = (y1 + 1) & 15;
          for (int z = z0; z <= z1; ++z) {
            uint16_t m = 0;
            for (int x = x0; x <= x1; ++x) {
              const int i = MapBlock::index(x, ay, z);
              if ((cls[ab->content[i]] & kClassCarries) && (ab->param1[i] & 15) == 15) m |= uint16_t(1u << x);
            }
            sun[z] = m;
          }
        }
        uint16_t* rows = nullptr;
        if (!small) {
          w.slots[s].mask = int32_t(w.masks.size());
          w.masks.resize(w.masks.size() + 512, 0);
          rows = w.masks.data() + w.slots[s].mask;
        }
        const uint16_t row_bits = uint16_t(((1u << (x1 + 1)) - 1) & ~((1u << x0) - 1));
        for (int y = y1; y >= y0; --y) {
          const bool sky_row = sky && y == 15;
          for (int z = z0; z <= z1; ++z) {
            uint16_t m = sun[z], lit = 0, dark = 0;
            int i = MapBlock::index(x0, y, z);
            // A row of one node that gives no light (after bulk fills, most rows): written
            // whole.
            const ContentId first = b.content[i];
            bool uniform = true;
            for (int x = x0 + 1; x <= x1; ++x) uniform &= b.content[i + x - x0] == first;
            const uint8_t fc = cls[first];
            if (uniform && light_source_of(fc) == 0 && (!sky_row || !(fc & kClassCarries)) &&
                (!small || !(fc & kClassSun))) {
              uint8_t* p1 = &b.param1[i];
              if (!(fc & kClassSun)) {
                m &= uint16_t(~row_bits);
                if ((fc & kClassCarries) || clear_dark) std::fill_n(p1, x1 - x0 + 1, uint8_t(0));
                if (fc & kClassCarries) dark = row_bits;
              } else {
                for (int x = x0; x <= x1; ++x) p1[x - x0] = (m >> x) & 1 ? 15 : 0;
                lit = m & row_bits;
                dark = uint16_t(~m) & row_bits;
              }
              sun[z] = m;
              if (rows) {
                rows[z * 16 + y] = lit;
                rows[256 + z * 16 + y] = dark;
              }
              continue;
            }
            for (int x = x0; x <= x1; ++x, ++i) {
              const uint8_t c = cls[b.content[i]];
              const uint16_t bit = uint16_t(1u << x);
              const int src = light_source_of(c);
              if (!(c & kClassSun)) m &= uint16_t(~bit);
              if (!(c & kClassCarries)) {
                if (clear_dark) b.param1[i] = 0;
                if (src > 1) w.push(src, s << 12 | uint32_t(i), 3);
                continue;
              }
              const uint32_t e = s << 12 | uint32_t(i);
              int day;
              if (m & bit) {
                day = 15;
                lit |= bit;
                if (small) w.push(15, e, 1);
              } else {
                day = sky_row ? 14 : src;
                dark |= bit;
              }
              b.param1[i] = uint8_t(day | (src << 4));
              if (day == src) {
                if (src > 1) w.push(src, e, 3);
              } else {
                if (day > 1 && !(m & bit)) w.push(day, e, 1);
                if (src > 1) w.push(src, e, 2);
              }
            }
            sun[z] = m;
            if (rows) {
              rows[z * 16 + y] = lit;
              rows[256 + z * 16 + y] = dark;
            }
          }
        }
        b.lighting_done = true;
      }
    }

  // 2. Dark carriers beside a sunlit node of the box get 14 by day and are queued; the rest
  // of the sunlit nodes have nothing to pass on inside the box.
  if (!small) {
    static const uint16_t kNoRows[512] = {};
    auto rows_of = [&](uint32_t s) -> const uint16_t* {
      const int32_t m = w.slots[s].mask;
      return m < 0 ? kNoRows : w.masks.data() + m;
    };
    const size_t nslots = w.slots.size();
    for (uint32_t s = 1; s < nslots; ++s) {
      if (w.slots[s].mask < 0) continue;
      const uint16_t* r = rows_of(s);
      const uint16_t* xm = rows_of(w.neighbour(s, 1));
      const uint16_t* xp = rows_of(w.neighbour(s, 0));
      const uint16_t* ym = rows_of(w.neighbour(s, 3));
      const uint16_t* yp = rows_of(w.neighbour(s, 2));
      const uint16_t* zm = rows_of(w.neighbour(s, 5));
      const uint16_t* zp = rows_of(w.neighbour(s, 4));
      MapBlock& b = *w.slots[s].block;
      for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y) {
          const int row = z * 16 + y;
          const uint16_t dark = r[256 + row];
          if (!dark) continue;
          const uint16_t lit = r[row];
          uint16_t near = uint16_t(lit << 1) | uint16_t(lit >> 1);
          near |= uint16_t((xm[row] >> 15) & 1);
          near |= uint16_t((xp[row] & 1) << 15);
          near |= y < 15 ? r[row + 1] : yp[z * 16];
          near |= y > 0 ? r[row - 1] : ym[z * 16 + 15];
          near |= z < 15 ? r[row + 16] : zp[y];
          near |= z > 0 ? r[row - 16] : zm[15 * 16 + y];
          uint32_t hit = dark & near;
          while (hit) {
            const int x = __builtin_ctz(hit);
            hit &= hit - 1;
            const int i = MapBlock::index(x, y, z);
            if ((b.param1[i] & 15) < 14) {
              b.param1[i] = uint8_t((b.param1[i] & 0xF0) | 14);
              w.push(14, s << 12 | uint32_t(i), 1);
            }
          }
        }
    }
  }

  // 3. What the box's outside held from the old light goes; the sunlit nodes of the box's
  // faces and the lit surroundings pass their light back in, and everything floods.
  take_away(w, cls, old, small ? nullptr : &w.sunlit);
  if (!small) {
    // Sunlit nodes on the box's faces pass their light on outward (inside the box it is
    // already passed on).
    Cursor cur(w, cls);
    LightQueue& q14 = w.queue[14];
    LightQueue& q15 = w.queue[15];
    for (size_t k = 0; k < w.sunlit.n; ++k) {
      const uint64_t entry = w.sunlit.buf[k];
      uint64_t* out = q14.room(6);
      uint64_t* out15 = q15.room(6);
      uint64_t* const out_start = out;
      uint64_t* const out15_start = out15;
      cur.blocks = w.blocks.data();
      pass_on<1>(cur, uint32_t(entry), 15, uint32_t(entry >> 32), out, out15);
      q14.n += size_t(out - out_start);
      q15.n += size_t(out15 - out15_start);
    }
  }
  queue_around(w, cls);
  flood(w, cls);
  w.trim();
}

// ---------------------------------------------------------------------------------------
// Reading light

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
