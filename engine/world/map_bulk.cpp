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

}  // namespace

void Map::copy_to_buffer(VoxelBuffer& buf) const {
  const VoxelArea& va = buf.area;
  for_each_block_part(va.box, [&](Pos bp, const Box& part) {
    const MapBlock* b = find_block(bp);
    const int n = part.max.x - part.min.x + 1;
    for (int32_t z = part.min.z; z <= part.max.z; ++z)
      for (int32_t y = part.min.y; y <= part.max.y; ++y) {
        size_t k = va.index(part.min.x, y, z);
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
    bool changed = false;
    const int n = part.max.x - part.min.x + 1;
    for (int32_t z = part.min.z; z <= part.max.z; ++z)
      for (int32_t y = part.min.y; y <= part.max.y; ++y) {
        const int i0 = MapBlock::index_of({part.min.x, y, z});
        const size_t k0 = va.index(part.min.x, y, z);
        const ContentId* src = &buf.data[k0];
        ContentId* dst = &b->content[i0];
        int written = 0;
        for (int x = 0; x < n; ++x) {
          const ContentId v = src[x];
          if (v == CONTENT_IGNORE) continue;
          const uint8_t cv = cls[v];
          if ((cv | cls[dst[x]]) & kClassLiquid) liquids.push_back({part.min.x + x, y, z});
          dst[x] = v;
          b->param2[i0 + x] = buf.param2[k0 + size_t(x)];
          // With light on, nodes that carry light keep the map's light (relit where their
          // behaviour changed) and the others hold none; without, param1 is taken as given.
          if (!light)
            b->param1[i0 + x] = buf.param1[k0 + size_t(x)];
          else if (!(cv & kClassCarries))
            b->param1[i0 + x] = 0;
          ++written;
        }
        changed = changed || written;
      }
    if (changed) {
      b->mark_modified();
      b->idle_time = 0;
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
    b->idle_time = 0;
    if (b->generated && on_block_written) on_block_written(bp);
  });
  relight(A, old);
  queue_liquids_in(A);
}

}  // namespace engine
