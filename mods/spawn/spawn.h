#pragma once
// The spawn search: one good starting place per server run, in one of five friendly biomes
// on a square spiral around the origin. New players, and respawning players whom no bed
// respawn point takes, are put there; when the search fails the engine's own placement
// stays. The search is off under the map generators "v6" and "singlenode", with a
// "static_spawnpoint" and with "engine_spawn".

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "engine/core/geometry.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace spawn {

// The square spiral of search points (64 nodes apart, at y = 8, from the origin along +z,
// -x, -z, +x with edges of 1, 1, 2, 2, 3, 3 ... points) and the search over it. The world is
// reached only through the two queries, so the search can run on any biome layout.
class SpiralSearch {
 public:
  static constexpr int32_t GRID_STEP = 64;
  static constexpr int POINT_COUNT = 128 * 128;
  static constexpr int32_t QUERY_HEIGHT = 8;

  struct Queries {
    // The biome id at a point; nullopt when there is no biome data.
    std::function<std::optional<uint16_t>(engine::Pos)> biome_at;
    // The height a player can stand at in a column; nullopt for an unsuitable column.
    std::function<std::optional<int32_t>(int32_t x, int32_t z)> spawn_level;
  };

  // `suitable`: the biome ids to look for; `limit`: a point beyond it on x or z ends the
  // search.
  SpiralSearch(std::set<uint16_t> suitable, int32_t limit)
      : suitable_(std::move(suitable)), limit_(limit) {}

  // Moves to the next point of the spiral and answers it.
  engine::Pos next_pos();
  // Tests at most POINT_COUNT points from the current one; true with the position set when
  // one lies in a suitable biome and has a spawn level.
  bool search(const Queries& queries);
  engine::Pos current() const { return pos_; }
  const std::optional<engine::Vec3>& spawn_pos() const { return spawn_pos_; }

 private:
  std::set<uint16_t> suitable_;
  int32_t limit_;
  engine::Pos pos_{0, QUERY_HEIGHT, 0};
  int edge_len_ = 1;
  int edge_dist_ = 0;
  int edges_done_ = 0;
  int dir_ = 0;
  std::optional<engine::Vec3> spawn_pos_;
};

class Spawn final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "spawn"; }
  void load() override;

  // The next point of the spiral.
  engine::Pos next_pos();
  // Runs the search over the world's biomes; true with the spawn position found.
  bool search();
  // Puts the player at the searched position (searching on the first call of the server
  // run only); true when the player was placed.
  bool on_spawn(engine::ObjectRef player);

 private:
  std::optional<SpiralSearch> spiral_;
  bool searched_ = false;
  bool success_ = false;
  // "enable_bed_respawn", read once at load.
  bool bed_respawn_ = true;
};

}  // namespace spawn
