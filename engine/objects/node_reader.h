#pragma once
// Node reads for runs of neighbouring positions (the physics sweep, mob probes and path
// searches): answers as Map::get_node_raw does ("ignore" beyond the map's limit and where no
// generated block is loaded) with the last block at hand. For use within one call that
// changes nothing in the world: a block may go between calls.

#include <cstdint>

#include "engine/content/types.h"
#include "engine/world/map.h"
#include "engine/world/map_block.h"

namespace engine {

class NodeReader {
 public:
  explicit NodeReader(const Map& map) : map_(map), limit_(map.options().map_limit) {}

  MapNode get(Pos p) {
    const MapBlock* b = block_of_node(p);
    return b ? b->get(MapBlock::index_of(p)) : MapNode{CONTENT_IGNORE, 0, 0};
  }
  ContentId id(Pos p) {
    const MapBlock* b = block_of_node(p);
    return b ? b->content[size_t(MapBlock::index_of(p))] : CONTENT_IGNORE;
  }
  const Map& map() const { return map_; }

 private:
  const MapBlock* block_of_node(Pos p) {
    if (p.x < -limit_ || p.x > limit_ || p.y < -limit_ || p.y > limit_ || p.z < -limit_ ||
        p.z > limit_)
      return nullptr;
    const Pos bp = block_pos(p);
    if (!cached_ || !(bp == bp_)) {
      block_ = map_.get_block(bp);
      bp_ = bp;
      cached_ = true;
    }
    return block_;
  }

  const Map& map_;
  int32_t limit_;
  Pos bp_;
  const MapBlock* block_ = nullptr;
  bool cached_ = false;
};

}  // namespace engine
