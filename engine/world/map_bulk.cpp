// Bulk transfers between flat buffers and the map: voxel manipulator reads and writes, and
// the hand-over of generated chunks. None of them runs node callbacks or touches metadata
// and timers.

#include <algorithm>
#include <cstring>

#include "engine/world/block_walk.h"
#include "engine/world/map.h"
#include "engine/world/map_light.h"
#include "engine/world/map_tables.h"

namespace engine {

namespace {

bool box_inside(const Box& inner, const Box& outer) {
  return outer.contains(inner.min) && outer.contains(inner.max);
}

Box block_box(Pos bp) { return Box(block_origin(bp), block_origin(bp) + Pos{15, 15, 15}); }

// Copies a row of n entries; the full rows of a block (16) with a fixed size, so that the
// compiler moves them with a few vector loads and stores.
template <class T>
inline void copy_row(T* dst, const T* src, int n) {
  if (n == kBlockSize)
    std::memcpy(dst, src, kBlockSize * sizeof(T));
  else
    std::memcpy(dst, src, size_t(n) * sizeof(T));
}

// The number of "ignore" entries in a row of n; full block rows counted with a fixed size.
inline int count_ignore(const ContentId* row, int n) {
  auto count = [row](int m) {
    int c = 0;
    for (int x = 0; x < m; ++x) c += row[x] == CONTENT_IGNORE;
    return c;
  };
  return n == kBlockSize ? count(kBlockSize) : count(n);
}

// Whether two rows of n entries are equal; full block rows compared with a fixed size.
template <class T>
inline bool same_row(const T* a, const T* b, int n) {
  if (n == kBlockSize) return std::memcmp(a, b, kBlockSize * sizeof(T)) == 0;
  return std::memcmp(a, b, size_t(n) * sizeof(T)) == 0;
}

// Block parts meet a buffer's rows far apart (a row of the buffer is a whole row of its
// box), which the processor does not foresee: the buffer rows four steps ahead of (y, z) in a
// walk over `part` are fetched early.
inline void prefetch_rows(const VoxelBuffer& buf, const VoxelArea& va, const Box& part, int32_t y,
                          int32_t z, bool for_write) {
  constexpr int32_t kAhead = 4;
  int32_t ny = y + kAhead, nz = z;
  if (ny > part.max.y) {
    ny = part.min.y + (ny - part.max.y - 1);
    if (++nz > part.max.z || ny > part.max.y) return;
  }
  const size_t k = va.index(part.min.x, ny, nz);
  if (for_write) {
    __builtin_prefetch(&buf.data[k], 1);
    __builtin_prefetch(&buf.param1[k], 1);
    __builtin_prefetch(&buf.param2[k], 1);
  } else {
    __builtin_prefetch(&buf.data[k], 0);
    __builtin_prefetch(&buf.param1[k], 0);
    __builtin_prefetch(&buf.param2[k], 0);
  }
}

// Writes one row of n buffer entries (from k) into block b (from node i0, at position `at`):
// entries holding "ignore" are left out. With `light`, nodes that carry light keep the map's
// light (relit afterwards where their behaviour changed) and the others hold none; without,
// param1 is taken as given. Positions of liquids written, replaced or changed go to
// `liquids`. Returns whether any entry was written.
bool write_row(MapBlock& b, int i0, const VoxelBuffer& buf, size_t k, int n, bool light,
               const uint8_t* cls, Pos at, std::vector<Pos>& liquids) {
  const ContentId* src = &buf.data[k];
  const uint8_t* src1 = &buf.param1[k];
  const uint8_t* src2 = &buf.param2[k];
  ContentId* dst = &b.content[i0];
  uint8_t* dst1 = &b.param1[i0];
  uint8_t* dst2 = &b.param2[i0];
  const int ignored = count_ignore(src, n);
  if (ignored == n) return false;
  // A row already as the buffer has it changes nothing.
  if (!ignored && same_row(dst, src, n) && same_row(dst2, src2, n) && (light || same_row(dst1, src1, n)))
    return true;
  if (!ignored) {
    // The usual row, written whole: the classes of what changes tell whether any liquid is
    // involved (then its positions are looked for) and, with light on, which nodes now hold
    // no light.
    uint8_t classes = 0;
    for (int x = 0; x < n; ++x) {
      const ContentId v = src[x], o = dst[x];
      const bool changed = v != o || src2[x] != dst2[x];
      const uint8_t cv = cls[v];
      classes |= changed ? uint8_t(cv | cls[o]) : uint8_t(0);
      if (light) dst1[x] = (v != o && !(cv & kClassCarries)) ? uint8_t(0) : dst1[x];
    }
    if (classes & kClassLiquid)
      for (int x = 0; x < n; ++x)
        if ((src[x] != dst[x] || src2[x] != dst2[x]) && ((cls[src[x]] | cls[dst[x]]) & kClassLiquid))
          liquids.push_back({at.x + x, at.y, at.z});
    copy_row(dst, src, n);
    copy_row(dst2, src2, n);
    if (!light) copy_row(dst1, src1, n);
    return true;
  }
  for (int x = 0; x < n; ++x) {
    const ContentId v = src[x];
    if (v == CONTENT_IGNORE) continue;
    const ContentId o = dst[x];
    if (v == o && src2[x] == dst2[x] && (light || src1[x] == dst1[x])) continue;
    const uint8_t cv = cls[v];
    if ((cv | cls[o]) & kClassLiquid) liquids.push_back({at.x + x, at.y, at.z});
    dst[x] = v;
    dst2[x] = src2[x];
    if (!light)
      dst1[x] = src1[x];
    else if (v != o && !(cv & kClassCarries))
      dst1[x] = 0;
  }
  return true;
}

}  // namespace

void Map::copy_to_buffer(VoxelBuffer& buf) const {
  const VoxelArea& va = buf.area;
  for_each_block_part(va.box, [&](Pos bp, const Box& part) {
    const MapBlock* b = find_block(bp);
    const int n = part.max.x - part.min.x + 1;
    for (int32_t z = part.min.z; z <= part.max.z; ++z)
      for (int32_t y = part.min.y; y <= part.max.y; ++y) {
        size_t k = va.index(part.min.x, y, z);
        prefetch_rows(buf, va, part, y, z, true);
        if (!b) {
          std::fill_n(&buf.data[k], n, CONTENT_IGNORE);
          std::fill_n(&buf.param1[k], n, uint8_t(0));
          std::fill_n(&buf.param2[k], n, uint8_t(0));
          continue;
        }
        int i = MapBlock::index_of({part.min.x, y, z});
        copy_row(&buf.data[k], &b->content[i], n);
        copy_row(&buf.param1[k], &b->param1[i], n);
        copy_row(&buf.param2[k], &b->param2[i], n);
      }
  });
}

void Map::read_existing(VoxelBuffer& buf) {
  for_each_block_part(buf.area.box, [&](Pos bp, const Box&) { load_block(bp); });
  copy_to_buffer(buf);
}

Box Map::light_changes(const VoxelBuffer& buf) const {
  const VoxelArea& va = buf.area;
  const uint8_t* cls = tables().cls.data();
  Box relit({INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MIN});
  for_each_block_part(va.box, [&](Pos bp, const Box& part) {
    const MapBlock* b = find_block(bp);
    if (!b) return;
    for (int32_t z = part.min.z; z <= part.max.z; ++z)
      for (int32_t y = part.min.y; y <= part.max.y; ++y) {
        // A row whose ends are inside the box found so far cannot widen it.
        if (relit.contains({part.min.x, y, z}) && relit.contains({part.max.x, y, z})) continue;
        int i = MapBlock::index_of({part.min.x, y, z});
        size_t k = va.index(part.min.x, y, z);
        for (int32_t x = part.min.x; x <= part.max.x; ++x, ++i, ++k) {
          const ContentId v = buf.data[k], o = b->content[i];
          if (v == CONTENT_IGNORE || v == o || !((cls[v] ^ cls[o]) & kClassLightBits)) continue;
          relit.min = {std::min(relit.min.x, x), std::min(relit.min.y, y), std::min(relit.min.z, z)};
          relit.max = {std::max(relit.max.x, x), std::max(relit.max.y, y), std::max(relit.max.z, z)};
          if (relit.contains({part.min.x, y, z}) && relit.contains({part.max.x, y, z})) break;
        }
      }
  });
  return relit;
}

void Map::write_from_buffer(const VoxelBuffer& buf, bool light) {
  const VoxelArea& va = buf.area;
  const Box A = va.box;
  if (A.empty()) return;
  const Tables& t = tables();
  const uint8_t* cls = t.cls.data();
  // Only where light behaves differently afterwards does it need recomputing; the light the
  // outside of that box held is what relighting takes away.
  Box relit({0, 0, 0}, {-1, -1, -1});
  std::vector<uint8_t> old;
  if (light) {
    relit = light_changes(buf);
    if (!relit.empty()) capture_shell_light(relit, old);
  }
  std::vector<Pos> liquids;
  for_each_block_part(A, [&](Pos bp, const Box& part) {
    MapBlock* b = find_block(bp);
    if (!b) return;
    bool written = false;
    const int n = part.max.x - part.min.x + 1;
    for (int32_t z = part.min.z; z <= part.max.z; ++z)
      for (int32_t y = part.min.y; y <= part.max.y; ++y) {
        const Pos at{part.min.x, y, z};
        prefetch_rows(buf, va, part, y, z, false);
        if (write_row(*b, MapBlock::index_of(at), buf, va.index(at), n, light, cls, at, liquids))
          written = true;
      }
    if (written) {
      b->mark_modified();
      reset_idle(*b);
      if (on_block_written) on_block_written(bp);
    }
  });
  if (!relit.empty()) relight(relit, old);
  for (Pos p : liquids) {
    if (t.liquid[get_node_raw(p).id] != kLiquidNone) queue_liquid(p);
    for (Pos d : kSixDirs)
      if (t.liquid[get_node_raw(p + d).id] != kLiquidNone) queue_liquid(p + d);
  }
}

void Map::write_generated(const VoxelBuffer& buf) { write_generated(buf, buf.area.box); }

void Map::write_generated(const VoxelBuffer& buf, Box chunk) {
  const VoxelArea& va = buf.area;
  const Box A = va.box;
  if (A.empty()) return;
  std::vector<uint8_t> old;
  capture_shell_light(A, old);
  for_each_block_part(A, [&](Pos bp, const Box& part) {
    if (!block_in_map(bp) || unreadable_.count(bp)) return;
    MapBlock* b = find_any_block(bp);
    if (!b) {
      bool unreadable = false;
      std::unique_ptr<MapBlock> sb = read_stored(bp, &unreadable);
      if (unreadable) return;
      if (sb) b = insert_block(std::move(sb));
    }
    const Box blk = block_box(bp);
    const bool inside = box_inside(blk, chunk) && box_inside(blk, A);
    if (inside && (!b || !b->generated)) {
      const bool had = b != nullptr;
      if (!b) b = insert_block(std::make_unique<MapBlock>(bp));
      for (int32_t z = blk.min.z; z <= blk.max.z; ++z)
        for (int32_t y = blk.min.y; y <= blk.max.y; ++y) {
          int i = MapBlock::index_of({blk.min.x, y, z});
          size_t k = va.index(blk.min.x, y, z);
          const bool shell_row = z == A.min.z || z == A.max.z || y == A.min.y || y == A.max.y;
          for (int32_t x = blk.min.x; x <= blk.max.x; ++x, ++i, ++k) {
            // What a neighbouring chunk already put here (trees reaching over) stays.
            if (had && b->content[i] != CONTENT_IGNORE) continue;
            ContentId v = buf.data[k];
            if (v == CONTENT_IGNORE)
              b->set(i, {CONTENT_AIR, 0, 0});
            else
              b->set(i, {v, buf.param1[k], buf.param2[k]});
            // Until now this space counted as open sky for the nodes below.
            if (shell_row || x == A.min.x || x == A.max.x) old[shell_index(A, {x, y, z})] = 0x0F;
          }
        }
      finish_generation(*b);
      return;
    }
    bool any = false;
    for (int32_t z = part.min.z; z <= part.max.z && !any; ++z)
      for (int32_t y = part.min.y; y <= part.max.y && !any; ++y) {
        size_t k = va.index(part.min.x, y, z);
        for (int32_t x = part.min.x; x <= part.max.x; ++x, ++k)
          if (buf.data[k] != CONTENT_IGNORE) {
            any = true;
            break;
          }
      }
    if (!any) return;
    if (!b) {
      // Not generated yet: keep what reaches into it until it is.
      b = insert_block(std::make_unique<MapBlock>(bp));
      b->content.fill(CONTENT_IGNORE);
    }
    for (int32_t z = part.min.z; z <= part.max.z; ++z)
      for (int32_t y = part.min.y; y <= part.max.y; ++y) {
        int i = MapBlock::index_of({part.min.x, y, z});
        size_t k = va.index(part.min.x, y, z);
        for (int32_t x = part.min.x; x <= part.max.x; ++x, ++i, ++k) {
          ContentId v = buf.data[k];
          if (v == CONTENT_IGNORE) continue;
          b->set(i, {v, buf.param1[k], buf.param2[k]});
        }
      }
    b->mark_modified();
    reset_idle(*b);
    if (b->generated && on_block_written) on_block_written(bp);
  });
  relight(A, old);
  queue_liquids_in(A);
}

}  // namespace engine
