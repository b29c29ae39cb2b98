#pragma once
// A box of nodes held in flat buffers (x fastest, then y, then z): the shape shared by the
// voxel manipulator, map generation and schematic placement.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/content/types.h"

namespace engine {

struct VoxelArea {
  Box box;

  VoxelArea() = default;
  explicit VoxelArea(Box b) : box(b) {}
  VoxelArea(Pos min, Pos max) : box(min, max) {}

  Pos extent() const { return box.extent(); }
  int64_t volume() const { return box.volume(); }
  bool contains(Pos p) const { return box.contains(p); }
  // Index of a position inside the area (the caller makes sure it is inside).
  size_t index(Pos p) const { return index(p.x, p.y, p.z); }
  size_t index(int32_t x, int32_t y, int32_t z) const {
    Pos e = box.extent();
    return size_t(int64_t(z - box.min.z) * e.y * e.x + int64_t(y - box.min.y) * e.x +
                  (x - box.min.x));
  }
  Pos position(size_t i) const {
    Pos e = box.extent();
    int64_t xy = int64_t(e.x) * e.y;
    return {box.min.x + int32_t(i % e.x), box.min.y + int32_t((i / e.x) % e.y),
            box.min.z + int32_t(i / xy)};
  }
  // Index steps between neighbours.
  int64_t ystride() const { return box.extent().x; }
  int64_t zstride() const { return int64_t(box.extent().x) * box.extent().y; }
};

// Content ids and parameters of a VoxelArea.
struct VoxelBuffer {
  VoxelArea area;
  std::vector<ContentId> data;
  std::vector<uint8_t> param1;
  std::vector<uint8_t> param2;

  VoxelBuffer() = default;
  explicit VoxelBuffer(VoxelArea a, ContentId fill = CONTENT_IGNORE) { reset(a, fill); }
  // Resizes to `a` (reusing the allocations) and fills every entry.
  void reset(VoxelArea a, ContentId fill = CONTENT_IGNORE) {
    area = a;
    size_t n = size_t(a.volume());
    data.assign(n, fill);
    param1.assign(n, 0);
    param2.assign(n, 0);
  }
  // Resizes to `a` (reusing the allocations) without filling: for readers that set every
  // entry themselves.
  void resize(VoxelArea a) {
    area = a;
    size_t n = size_t(a.volume());
    data.resize(n);
    param1.resize(n);
    param2.resize(n);
  }
  MapNode get(Pos p) const {
    size_t i = area.index(p);
    return {data[i], param1[i], param2[i]};
  }
  void set(Pos p, MapNode n) {
    size_t i = area.index(p);
    data[i] = n.id;
    param1[i] = n.param1;
    param2[i] = n.param2;
  }
};

}  // namespace engine
