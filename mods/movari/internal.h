#pragma once
// Angle and vector helpers shared by the framework's own files (not part of the package
// table).

#include <algorithm>
#include <cmath>

#include "engine/core/geometry.h"
#include "engine/world/map.h"
#include "engine/world/map_block.h"
#include "mods/movari/angles.h"

namespace movari {
class Movari;
}

namespace movari::detail {

using namespace movari::angles;

inline engine::Vec3 with_y(engine::Vec3 v, double y) { return {v.x, y, v.z}; }

// Reads nodes as the map does ("ignore" outside the map and where no block is loaded) with
// the last block at hand: probes and searches read runs of neighbouring nodes. Only for use
// within one call that changes nothing in the world (a block may go between calls).
class CellReader {
 public:
  explicit CellReader(const engine::Map& map) : map_(map) {}
  engine::ContentId id(engine::Pos p) {
    if (!map_.is_valid_position(p)) return engine::CONTENT_IGNORE;
    const engine::Pos bp = engine::block_pos(p);
    if (!cached_ || !(bp == bp_)) {
      block_ = map_.get_block(bp);
      bp_ = bp;
      cached_ = true;
    }
    return block_ ? block_->content[size_t(engine::MapBlock::index_of(p))] : engine::CONTENT_IGNORE;
  }
  const engine::Map& map() const { return map_; }

 private:
  const engine::Map& map_;
  engine::Pos bp_;
  const engine::MapBlock* block_ = nullptr;
  bool cached_ = false;
};

// The world queries of the package table through a reader the caller keeps (for runs of
// queries within one call): walkability as mobs see it, the ground level and the room test.
bool walkable_at(const Movari& m, CellReader& cells, engine::Pos p);
engine::Vec3 ground_level(const Movari& m, CellReader& cells, engine::Vec3 pos, int range);
bool room_at(const Movari& m, CellReader& cells, engine::Vec3 pos, double width, double height);

// floor(c + 0.5) on each axis.
inline engine::Vec3 round_floor(engine::Vec3 v) {
  return {std::floor(v.x + 0.5), std::floor(v.y + 0.5), std::floor(v.z + 0.5)};
}

inline engine::Pos to_pos(engine::Vec3 v) {
  return {int32_t(std::floor(v.x + 0.5)), int32_t(std::floor(v.y + 0.5)),
          int32_t(std::floor(v.z + 0.5))};
}

// Sample offsets from −extent to +extent in steps of extent / ceil(extent), as an index loop
// (no drift); a non-positive extent gives the single offset 0.
template <class F>
void for_each_offset(double extent, F&& f) {
  if (!(extent > 0)) {
    f(0.0);
    return;
  }
  const int n = int(std::ceil(extent));
  const double step = extent / n;
  for (int i = 0; i <= 2 * n; ++i) f(-extent + i * step);
}

// Heights from 0 to `extent` in steps of extent / ceil(extent).
template <class F>
void for_each_height(double extent, F&& f) {
  if (!(extent > 0)) {
    f(0.0);
    return;
  }
  const int n = int(std::ceil(extent));
  const double step = extent / n;
  for (int i = 0; i <= n; ++i)
    if (!f(i * step)) return;
}

}  // namespace movari::detail
