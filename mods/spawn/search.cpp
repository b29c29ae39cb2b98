// The square spiral and the search over it.

#include <array>
#include <cstdlib>

#include "mods/spawn/spawn.h"

namespace spawn {

namespace {

// The spiral's directions, in turning order: +z, -x, -z, +x.
constexpr std::array<engine::Pos, 4> DIRECTIONS{
    engine::Pos{0, 0, 1}, engine::Pos{-1, 0, 0}, engine::Pos{0, 0, -1}, engine::Pos{1, 0, 0}};

}  // namespace

engine::Pos SpiralSearch::next_pos() {
  if (edge_dist_ == edge_len_) {
    edge_dist_ = 0;
    dir_ = (dir_ + 1) % int(DIRECTIONS.size());
    ++edges_done_;
    edge_len_ = edges_done_ / 2 + 1;
  }
  pos_ += DIRECTIONS[size_t(dir_)] * GRID_STEP;
  ++edge_dist_;
  return pos_;
}

bool SpiralSearch::search(const Queries& queries) {
  for (int i = 0; i < POINT_COUNT; ++i) {
    const std::optional<uint16_t> biome = queries.biome_at(pos_);
    if (biome && suitable_.count(*biome)) {
      if (std::optional<int32_t> level = queries.spawn_level(pos_.x, pos_.z)) {
        spawn_pos_ = engine::Vec3(pos_.x, *level, pos_.z);
        return true;
      }
    }
    next_pos();
    if (std::abs(pos_.x) > limit_ || std::abs(pos_.z) > limit_) return false;
  }
  return false;
}

}  // namespace spawn
