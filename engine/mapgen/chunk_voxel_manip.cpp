/*
 * Finds the hooks' edits by comparison rather than tracking: get() copies the buffer right after
 * reading it, and finish() checks every entry against that copy before writing.
 */
#include "engine/mapgen/chunk_voxel_manip.h"

#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"

namespace engine {

ChunkVoxelManip::ChunkVoxelManip(Map& map, Box chunk) : map_(map), chunk_(chunk) {}

// Defined here because unique_ptr needs the complete VoxelManip, which the header only declares.
ChunkVoxelManip::~ChunkVoxelManip() = default;

VoxelManip& ChunkVoxelManip::get() {
  if (!vm_) {
    vm_ = std::make_unique<VoxelManip>(map_);
    vm_->read_from_map(chunk_.min, chunk_.max);
    as_read_ = vm_->buffer();
  }
  return *vm_;
}

void ChunkVoxelManip::finish() {
  if (!vm_) return;
  std::unique_ptr<VoxelManip> vm = std::move(vm_);
  VoxelBuffer& buf = vm->buffer();
  // In another box the same index means another node, so the copy can't be compared.
  if (!(buf.area.box == as_read_.area.box)) return;
  // Entries as read become "ignore", which writing skips.
  bool changed = false;
  for (size_t i = 0; i < buf.data.size(); ++i) {
    if (buf.data[i] == as_read_.data[i] && buf.param1[i] == as_read_.param1[i] &&
        buf.param2[i] == as_read_.param2[i]) {
      buf.data[i] = CONTENT_IGNORE;
    } else {
      changed = changed || buf.data[i] != CONTENT_IGNORE;
    }
  }
  if (changed) vm->write_to_map(true);
  as_read_ = VoxelBuffer();
}

}  // namespace engine
