// Block activation bounds the generation one update may do: the nearest blocks come first,
// the rest on later updates, and blocks that need no generation are never held back.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/world/tests/world_fixture.h"

namespace engine {
namespace {

using testing_world::World;

int64_t distance_sq(Pos a, Pos b) {
  const int64_t dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

std::vector<Pos> blocks_around(Pos centre, int r) {
  std::vector<Pos> out;
  for (int dz = -r; dz <= r; ++dz)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) out.push_back(centre + Pos{dx, dy, dz});
  return out;
}

TEST(ActivationBudget, EachUpdateGeneratesAtMostTheBudgetNearestFirst) {
  World w;
  MapOptions o;
  o.active_block_range = 2;
  o.generation_budget = 10 * kBlockVolume;
  Map& map = w.start(o);
  const Pos centre_block{3, 40, -2};
  const Vec3 centre(block_origin(centre_block) + Pos{8, 8, 8});
  const std::vector<Pos> wanted = blocks_around(centre_block, 2);

  int updates = 0;
  while (updates < 20) {
    const uint64_t before = map.generated_block_count();
    map.update_active_blocks({centre}, 0.09);
    ++updates;
    const uint64_t made = map.generated_block_count() - before;
    EXPECT_LE(made, 10u) << "update " << updates;
    // The player's own block first, and nothing farther away before anything nearer.
    EXPECT_TRUE(map.is_block_active(centre_block)) << "update " << updates;
    int64_t farthest_active = -1, nearest_missing = INT64_MAX;
    for (Pos b : wanted) {
      const int64_t d = distance_sq(b, centre_block);
      if (map.is_block_active(b))
        farthest_active = std::max(farthest_active, d);
      else
        nearest_missing = std::min(nearest_missing, d);
    }
    EXPECT_LE(farthest_active, nearest_missing) << "update " << updates;
    if (made == 0) break;
  }
  // 125 blocks at 10 an update: 13 updates make them, the 14th finds nothing left to do.
  EXPECT_EQ(updates, 14);
  for (Pos b : wanted) EXPECT_TRUE(map.is_block_active(b)) << b.x << "," << b.y << "," << b.z;

  // Away long enough to be saved and unloaded; back again, stored blocks all return at once.
  map.update_active_blocks({}, 0);
  map.update_active_blocks({}, 100);
  ASSERT_EQ(map.loaded_block_count(), 0u);
  const uint64_t before = map.generated_block_count();
  map.update_active_blocks({centre}, 0);
  EXPECT_EQ(map.generated_block_count(), before);
  for (Pos b : wanted) EXPECT_TRUE(map.is_block_active(b)) << b.x << "," << b.y << "," << b.z;
}

TEST(ActivationBudget, ForceloadedBlocksComeFirstAndEveryUpdateMakesProgress) {
  World w;
  MapOptions o;
  o.active_block_range = 1;
  o.generation_budget = 1;  // less than a block: still one block an update
  Map& map = w.start(o);
  const Pos far_block{-50, 0, 7};
  map.forceload_block(far_block);
  map.update_active_blocks({Vec3(8, 8, 8)}, 0);
  EXPECT_TRUE(map.is_block_active(far_block));
  EXPECT_EQ(map.active_blocks().size(), 1u);
  map.update_active_blocks({Vec3(8, 8, 8)}, 0);
  EXPECT_TRUE(map.is_block_active({0, 0, 0}));
  EXPECT_EQ(map.active_blocks().size(), 2u);
}

}  // namespace
}  // namespace engine
