/*
 * Moves node data between the map and a flat buffer that callers edit. A read brings in the blocks
 * and copies them, the node accessors then touch just the buffer, and a write hands it back to the
 * map. The buffer is a snapshot, so later changes to the map do not show in it until another read.
 * The exception is light, which `calc_lighting` recomputes in the map and copies back.
 */
#include "engine/world/voxel_manip.h"

#include <stdexcept>

#include "engine/content/registry.h"
#include "engine/world/map.h"

namespace engine {

VoxelAreaTooLarge::VoxelAreaTooLarge(int64_t volume)
    : std::length_error("voxel manipulator area of " + std::to_string(volume) +
                        " nodes is too large"),
      volume(volume) {}

// For example, (17,2,3) and (1,1,1) lie in blocks (1,0,0) and (0,0,0), which gives the box (0,0,0)
// to (31,15,15).
Box VoxelManip::area_for(Pos p1, Pos p2) {
  Box nb = Box::sorted(p1, p2);
  Box bb(block_pos(nb.min), block_pos(nb.max));
  return Box(block_origin(bb.min), block_origin(bb.max) + Pos{15, 15, 15});
}

VoxelArea VoxelManip::read_from_map(Pos p1, Pos p2) {
  Box nb = Box::sorted(p1, p2);
  Box bb(block_pos(nb.min), block_pos(nb.max));
  Box area = area_for(p1, p2);
  // Checked before anything is loaded or resized, so a refused read leaves the previous buffer
  // intact.
  if (area.volume() > VOXEL_MANIP_MAX_VOLUME) throw VoxelAreaTooLarge(area.volume());
  for (int32_t z = bb.min.z; z <= bb.max.z; ++z)
    for (int32_t y = bb.min.y; y <= bb.max.y; ++y)
      for (int32_t x = bb.min.x; x <= bb.max.x; ++x) map_.emerge_block({x, y, z});
  buf_.resize(VoxelArea(area));
  map_.copy_to_buffer(buf_);  // sets every entry
  written_ = false;
  return buf_.area;
}

MapNode VoxelManip::get_node_at(Pos p) const {
  if (!buf_.area.contains(p)) return {CONTENT_IGNORE, 0, 0};
  return buf_.get(p);
}

void VoxelManip::set_node_at(Pos p, MapNode n) {
  if (buf_.area.contains(p)) buf_.set(p, n);
}

void VoxelManip::write_to_map(bool light) {
  map_.write_from_buffer(buf_, light);
  written_ = true;
}

void VoxelManip::update_map() {
  // The box is empty until a first read, and then there is nothing to relight.
  if (buf_.area.box.empty()) return;
  map_.update_lighting(buf_.area.box.min, buf_.area.box.max);
  map_.queue_liquids_in(buf_.area.box);
}

void VoxelManip::calc_lighting() {
  if (buf_.area.box.empty()) return;
  calc_lighting(buf_.area.box.min, buf_.area.box.max);
}

void VoxelManip::calc_lighting(Pos p1, Pos p2) {
  map_.update_lighting(p1, p2);
  Box b = Box::sorted(p1, p2);
  for (int32_t z = b.min.z; z <= b.max.z; ++z)
    for (int32_t y = b.min.y; y <= b.max.y; ++y)
      for (int32_t x = b.min.x; x <= b.max.x; ++x) {
        Pos p{x, y, z};
        if (!buf_.area.contains(p)) continue;
        size_t k = buf_.area.index(p);
        if (buf_.data[k] == CONTENT_IGNORE) continue;
        MapNode m = map_.get_node_raw(p);
        // Light is copied where map and buffer hold the same node. After an edit that has not been
        // written yet, the map's light belongs to a different node, so the entry keeps its own
        // param1.
        if (m.id == buf_.data[k]) buf_.param1[k] = m.param1;
      }
}

ContentId VoxelManip::get_content_id(std::string_view name) const { return map_.content_id(name); }

std::string VoxelManip::get_name_from_content_id(ContentId id) const { return map_.node_name(id); }

}  // namespace engine
