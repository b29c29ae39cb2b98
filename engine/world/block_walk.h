#pragma once
// Walks over the map blocks a box of node positions touches, and over the nodes of the part
// of the box inside each block (private to engine/world).

#include <algorithm>

#include "engine/world/map_block.h"

namespace engine {

// The part of `area` inside block `bp` (empty when they do not meet).
inline Box block_part(const Box& area, Pos bp) {
  const Pos o = block_origin(bp);
  return Box({std::max(area.min.x, o.x), std::max(area.min.y, o.y), std::max(area.min.z, o.z)},
             {std::min(area.max.x, o.x + 15), std::min(area.max.y, o.y + 15),
              std::min(area.max.z, o.z + 15)});
}

// Calls fn(block position, part of the area inside that block) for each block the area
// touches, in z, y, x order.
template <class Fn>
void for_each_block_part(const Box& area, Fn&& fn) {
  const Box bb(block_pos(area.min), block_pos(area.max));
  for (int32_t bz = bb.min.z; bz <= bb.max.z; ++bz)
    for (int32_t by = bb.min.y; by <= bb.max.y; ++by)
      for (int32_t bx = bb.min.x; bx <= bb.max.x; ++bx) {
        const Pos bp{bx, by, bz};
        fn(bp, block_part(area, bp));
      }
}

// Calls fn(block, node index, position) for every node of `area` in the blocks that
// `find(block position)` answers (blocks it answers nullptr for are passed over): blocks in
// z, y, x order, and the nodes of each block in index order.
template <class Find, class Fn>
void for_each_node_in_blocks(const Box& area, Find&& find, Fn&& fn) {
  for_each_block_part(area, [&](Pos bp, const Box& part) {
    auto* b = find(bp);
    if (!b) return;
    for (int32_t z = part.min.z; z <= part.max.z; ++z)
      for (int32_t y = part.min.y; y <= part.max.y; ++y) {
        int i = MapBlock::index_of({part.min.x, y, z});
        for (int32_t x = part.min.x; x <= part.max.x; ++x, ++i) fn(b, i, Pos{x, y, z});
      }
  });
}

}  // namespace engine
