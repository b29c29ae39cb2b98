#pragma once
// The working state of the light flood (private to engine/world): the map blocks one relight
// meets, numbered in a small table so that a node is one 32-bit number (block slot << 12 |
// node index) and a step to a neighbour in another block is one table read; a queue per light
// level (an entry names the banks it passes on); the removal queue; row masks of the sunlit
// nodes. Kept by the map between relights so that a relight allocates nothing once the
// buffers have grown.

#include <algorithm>
#include <array>
#include <utility>
#include <cstdint>
#include <vector>

#include "engine/world/map.h"

namespace engine {

// Light classes per content id (Map::Tables::cls).
inline constexpr uint8_t kClassCarries = 1;  // holds light in param1 and passes it on
inline constexpr uint8_t kClassSun = 2;      // lets sunlight pass straight down
inline constexpr uint8_t kClassLiquid = 4;   // a liquid (source or flowing)
// The light a node gives off is in the high nibble.
inline constexpr int light_source_of(uint8_t cls) { return cls >> 4; }
// Bits of the class that decide how a node takes part in lighting.
inline constexpr uint8_t kClassLightBits = 0xF3;

// Calls fn(position) for every node on the outside of the box (each once), z outermost.
template <class Fn>
void for_each_shell_node(const Box& a, Fn&& fn) {
  for (int32_t z = a.min.z; z <= a.max.z; ++z) {
    const bool zface = z == a.min.z || z == a.max.z;
    for (int32_t y = a.min.y; y <= a.max.y; ++y) {
      if (zface || y == a.min.y || y == a.max.y) {
        for (int32_t x = a.min.x; x <= a.max.x; ++x) fn(Pos{x, y, z});
      } else {
        fn(Pos{a.min.x, y, z});
        if (a.max.x != a.min.x) fn(Pos{a.max.x, y, z});
      }
    }
  }
}

// The number of nodes for_each_shell_node visits.
inline size_t shell_volume(const Box& a) {
  if (a.empty()) return 0;
  const Pos e = a.extent();
  const int64_t inner = int64_t(std::max(0, e.x - 2)) * std::max(0, e.y - 2) * std::max(0, e.z - 2);
  return size_t(a.volume() - inner);
}

// The place of `p`, a node on the outside of box `a`, in for_each_shell_node order.
inline size_t shell_index(const Box& a, Pos p) {
  const int64_t ex = int64_t(a.max.x) - a.min.x + 1, ey = int64_t(a.max.y) - a.min.y + 1,
                ez = int64_t(a.max.z) - a.min.z + 1;
  const int64_t xi = int64_t(p.x) - a.min.x, yi = int64_t(p.y) - a.min.y, zi = int64_t(p.z) - a.min.z;
  const int64_t inner_row = ex >= 2 ? 2 : 1;
  const int64_t face = ex * ey;
  const int64_t layer = ex * (ey >= 2 ? 2 : 1) + std::max<int64_t>(0, ey - 2) * inner_row;
  if (zi == 0) return size_t(yi * ex + xi);
  const int64_t base = face + (zi - 1) * layer;
  if (zi == ez - 1) return size_t(base + yi * ex + xi);
  if (yi == 0) return size_t(base + xi);
  if (yi == ey - 1) return size_t(base + ex + (ey - 2) * inner_row + xi);
  return size_t(base + ex + (yi - 1) * inner_row + (xi == 0 ? 0 : 1));
}

// A queue of node entries that the flood appends to through a raw pointer, a few entries at
// a time after reserving room, so that an entry can be written always and counted only when
// it is wanted (no branch to mispredict).
struct LightQueue {
  std::vector<uint64_t> buf;  // storage; entries [0, n) are queued
  size_t n = 0;

  // Room for `more` entries after the last; the pointer to the first of them.
  uint64_t* room(size_t more) {
    if (n + more > buf.size()) grow(more);
    return buf.data() + n;
  }
  void push(uint64_t e) {
    if (n == buf.size()) grow(1);
    buf[n++] = e;
  }
  void grow(size_t more) { buf.resize(std::max(buf.size() * 2, n + more + 256)); }
  void clear() { n = 0; }
  size_t capacity() const { return buf.size(); }
  void release() {
    buf.clear();
    buf.shrink_to_fit();
    n = 0;
  }
};

// The last two block positions looked up and what was found there: walks over the outside of
// a box alternate between its two sides.
template <class T>
struct RecentBlocks {
  Pos pos[2] = {{INT32_MIN, INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MIN, INT32_MIN}};
  T found[2]{};

  template <class Find>
  T get(Pos bp, Find&& find) {
    if (bp == pos[0]) return found[0];
    std::swap(pos[0], pos[1]);
    std::swap(found[0], found[1]);
    if (!(bp == pos[0])) {
      pos[0] = bp;
      found[0] = find(bp);
    }
    return found[0];
  }
};

struct Map::LightWork {
  struct Slot {
    MapBlock* block = nullptr;  // for slot 0, which stands for "no block", `none`
    Pos pos;
    int32_t nb[6] = {-1, -1, -1, -1, -1, -1};  // neighbour slots by kSixDirs; -1 not looked up
    int32_t mask = -1;  // first row of this block's masks (blocks of the box only)
    uint8_t in_box = 0;  // 0 outside the box, 1 partly inside, 2 wholly inside
  };
  struct Entry {
    Pos pos;
    int32_t slot = -1;  // -1 empty
  };

  LightWork() { none.content.fill(CONTENT_IGNORE); }

  const Map* map = nullptr;
  // What slot 0 points at: "ignore" everywhere, which holds no light and gives none, so the
  // flood needs no test for missing blocks.
  MapBlock none;
  Box box;
  std::vector<Slot> slots;
  std::vector<MapBlock*> blocks;  // slots[s].block, packed for the flood
  std::vector<Entry> table;      // open addressing by block position
  std::vector<uint32_t> filled;  // table entries in use
  // Per light level: node << 6 | which directions to pass it on in << 2 | banks (1 day,
  // 2 night) to pass that level on in. Directions: 0 .. 5 the one it was reached in from a
  // neighbour holding more light (all but back there), 7 all, 8 + d only d.
  std::array<LightQueue, 16> queue;
  // Nodes whose light is being taken away: node | day level << 32 | night level << 36 (the
  // light each bank held there; 0 for a bank not taken away) | the direction it was reached
  // in from a node that is no light source << 40 (7: none) | for a node of the box, the
  // directions out of it << 44.
  LightQueue unlight;
  LightQueue sunlit;  // the sunlit nodes of the box's outside: node | outward directions << 32
  uint32_t single = UINT32_MAX;  // the box's node when the box is one node
  std::vector<uint16_t> masks;  // per block of the box: 256 sunlit rows, 256 dark carrier rows
  RecentBlocks<uint32_t> recent;  // slots of the blocks node_at met last

  static constexpr uint32_t kMaxSlots = 1u << 20;

  // Starts a relight of `b`: forgets the blocks of the last one.
  void begin(const Map& m, const Box& b);
  // Drops buffers that one very large relight grew.
  void trim();
  // The slot of a block position (0 when that block is not loaded and generated).
  uint32_t slot_at(Pos bp);
  uint32_t neighbour(uint32_t s, int d) {
    int32_t n = slots[s].nb[d];
    if (n < 0) {
      n = int32_t(slot_at(slots[s].pos + kSixDirs[d]));
      slots[s].nb[d] = n;
    }
    return uint32_t(n);
  }
  // The node of a position as slot << 12 | index; slot 0 when its block is missing.
  uint32_t node_at(Pos p) {
    const uint32_t s = recent.get(block_pos(p), [this](Pos bp) { return slot_at(bp); });
    return s << 12 | uint32_t(MapBlock::index_of(p));
  }
  Pos position(uint32_t e) const {
    const uint32_t i = e & 4095;
    return block_origin(slots[e >> 12].pos) + Pos{int32_t(i & 15), int32_t((i >> 4) & 15), int32_t(i >> 8)};
  }
  void push(int level, uint32_t node, uint32_t banks, uint32_t from = 7) {
    queue[size_t(level)].push(uint64_t(node) << 6 | from << 2 | banks);
  }
  bool inside(uint32_t e) const {
    if (single != UINT32_MAX) return e == single;
    const uint8_t k = slots[e >> 12].in_box;
    return k == 2 || (k == 1 && box.contains(position(e)));
  }
};

}  // namespace engine
