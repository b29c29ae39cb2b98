#pragma once
// The voxel manipulator the on-generated hooks of one chunk share: read over the chunk the
// first time a hook asks for it (the chunk is then already in the map, lit, with its
// liquids queued), and written back by finish() once every hook has run. Only the entries
// the hooks changed through it are written, with the light recomputed around them; entries
// left as read are not, so nodes the hooks set through the map meanwhile stay as they are.
// Where both changed the same node, the manipulator's entry is the one kept.

#include <memory>

#include "engine/core/geometry.h"
#include "engine/world/voxel_area.h"

namespace engine {

class Map;
class VoxelManip;

class ChunkVoxelManip {
 public:
  // `chunk` is the node box of the generated chunk (block-aligned).
  ChunkVoxelManip(Map& map, Box chunk);
  ~ChunkVoxelManip();
  ChunkVoxelManip(const ChunkVoxelManip&) = delete;
  ChunkVoxelManip& operator=(const ChunkVoxelManip&) = delete;

  // The manipulator over the chunk, read from the map on the first call.
  VoxelManip& get();
  // True once get() was called.
  bool in_use() const { return vm_ != nullptr; }
  // Writes back what the hooks changed through the manipulator and drops it; the hooks must
  // not use it afterwards. A hook that read another area into it writes that itself: then
  // nothing is written here. Nothing is written without finish().
  void finish();

 private:
  Map& map_;
  Box chunk_;
  std::unique_ptr<VoxelManip> vm_;
  VoxelBuffer as_read_;
};

}  // namespace engine
