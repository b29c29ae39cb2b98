// Bulk transfers between flat buffers and the map: voxel manipulator reads and writes, and
// the hand-over of generated chunks. None of them runs node callbacks or touches metadata
// and timers.

#include <algorithm>
#include <cstring>

#include "engine/world/block_walk.h"
#include "engine/world/map.h"
#include "engine/world/map_tables.h"

namespace engine {

namespace {

bool box_inside(const Box& inner, const Box& outer) {
  return outer.contains(inner.min) && outer.contains(inner.max);
}

Box block_box(Pos bp) { return Box(block_origin(bp), block_origin(bp) + Pos{15, 15, 15}); }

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
        std::memcpy(&buf.data[k], &b->content[i], size_t(n) * sizeof(ContentId));
        std::memcpy(&buf.param1[k], &b->param1[i], size_t(n));
        std::memcpy(&buf.param2[k], &b->param2[i], size_t(n));
      }
  });
}

void Map::read_existing(VoxelBuffer& buf) {
  for_each_block_part(buf.area.box, [&](Pos bp, const Box&) { load_block(bp); });
  copy_to_buffer(buf);
}

void Map::write_from_buffer(const VoxelBuffer& buf, bool light) {
  const VoxelArea& va = buf.area;
  const Box A = va.box;
  if (A.empty()) return;
  const Tables& t = tables();
  auto light_differs = [&](ContentId a, ContentId b) {
    return t.carries[a] != t.carries[b] || t.sun[a] != t.sun[b] || t.source[a] != t.source[b];
  };
  // Only where light behaves differently afterwards does it need recomputing.
  Box relit({INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MIN});
  if (light) {
    for_each_block_part(A, [&](Pos bp, const Box& part) {
      const MapBlock* b = find_block(bp);
      if (!b) return;
      for (int32_t z = part.min.z; z <= part.max.z; ++z)
        for (int32_t y = part.min.y; y <= part.max.y; ++y) {
          int i = MapBlock::index_of({part.min.x, y, z});
          size_t k = va.index(part.min.x, y, z);
          for (int32_t x = part.min.x; x <= part.max.x; ++x, ++i, ++k) {
            ContentId v = buf.data[k];
            if (v == CONTENT_IGNORE || v == b->content[i] || !light_differs(v, b->content[i])) continue;
            relit.min = {std::min(relit.min.x, x), std::min(relit.min.y, y), std::min(relit.min.z, z)};
            relit.max = {std::max(relit.max.x, x), std::max(relit.max.y, y), std::max(relit.max.z, z)};
          }
        }
    });
  }
  std::vector<uint8_t> old;
  if (!relit.empty()) old = capture_light(relit);
  std::vector<Pos> liquids;
  for_each_block_part(A, [&](Pos bp, const Box& part) {
    MapBlock* b = find_block(bp);
    if (!b) return;
    bool changed = false;
    const int n = part.max.x - part.min.x + 1;
    for (int32_t z = part.min.z; z <= part.max.z; ++z)
      for (int32_t y = part.min.y; y <= part.max.y; ++y) {
        int i = MapBlock::index_of({part.min.x, y, z});
        size_t k = va.index(part.min.x, y, z);
        if (!light) {
          // The usual row: no "ignore" in it, copied whole.
          bool whole = true;
          for (int x = 0; x < n && whole; ++x) whole = buf.data[k + size_t(x)] != CONTENT_IGNORE;
          if (whole) {
            for (int x = 0; x < n; ++x) {
              ContentId v = buf.data[k + size_t(x)], was = b->content[i + x];
              if (t.liquid[v] != kLiquidNone || t.liquid[was] != kLiquidNone)
                liquids.push_back({part.min.x + x, y, z});
            }
            std::memcpy(&b->content[i], &buf.data[k], size_t(n) * sizeof(ContentId));
            std::memcpy(&b->param1[i], &buf.param1[k], size_t(n));
            std::memcpy(&b->param2[i], &buf.param2[k], size_t(n));
            changed = true;
            continue;
          }
        }
        for (int32_t x = part.min.x; x <= part.max.x; ++x, ++i, ++k) {
          ContentId v = buf.data[k];
          if (v == CONTENT_IGNORE) continue;
          ContentId was = b->content[i];
          b->content[i] = v;
          // With light on, the light nodes carry stays the map's own.
          if (!light || !t.carries[v]) b->param1[i] = buf.param1[k];
          b->param2[i] = buf.param2[k];
          if (t.liquid[v] != kLiquidNone || t.liquid[was] != kLiquidNone) liquids.push_back({x, y, z});
          changed = true;
        }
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
  std::vector<uint8_t> old = capture_light(A);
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
          for (int32_t x = blk.min.x; x <= blk.max.x; ++x, ++i, ++k) {
            // What a neighbouring chunk already put here (trees reaching over) stays.
            if (had && b->content[i] != CONTENT_IGNORE) continue;
            ContentId v = buf.data[k];
            if (v == CONTENT_IGNORE)
              b->set(i, {CONTENT_AIR, 0, 0});
            else
              b->set(i, {v, buf.param1[k], buf.param2[k]});
            // Until now this space counted as open sky for the nodes below.
            old[k] = 0x0F;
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
