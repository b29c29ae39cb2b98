/*
 * Picks a biome for a point by filtering entries on their bounds and keeping the one whose heat
 * and humidity point lies nearest. The constructor flattens the definitions into plain bounds and
 * collects the heights where eligibility can change. stable_range searches those heights, so they
 * must follow the same bounds and blend rules as choose.
 */
#include "engine/mapgen/biome.h"

#include <algorithm>
#include <limits>

#include "engine/mapgen/hash.h"

namespace engine {

BiomeChooser::BiomeChooser(std::vector<BiomeDef> biomes, uint64_t world_seed)
    : seed_(mapgen_detail::hash_combine(world_seed, 0xB10E)) {
  // Ids are positions in `biomes`; stopping before BIOME_NONE keeps that value free to mean no
  // biome.
  for (size_t i = 0; i < biomes.size() && i < BIOME_NONE; ++i) {
    const BiomeDef& b = biomes[i];
    Entry e;
    e.id = BiomeId(i);
    e.heat = float(b.heat_point.value_or(0.0));
    e.humidity = float(b.humidity_point.value_or(50.0));
    e.y_min = b.min_pos ? b.min_pos->y : b.y_min;
    e.y_max = b.max_pos ? b.max_pos->y : b.y_max;
    e.x_min = b.min_pos ? b.min_pos->x : std::numeric_limits<int32_t>::min();
    e.z_min = b.min_pos ? b.min_pos->z : std::numeric_limits<int32_t>::min();
    e.x_max = b.max_pos ? b.max_pos->x : std::numeric_limits<int32_t>::max();
    e.z_max = b.max_pos ? b.max_pos->z : std::numeric_limits<int32_t>::max();
    e.blend = std::clamp(b.vertical_blend, 0, 64);
    biomes_.push_back(e);
    cuts_.push_back(e.y_min);
    if (e.y_max < std::numeric_limits<int32_t>::max()) cuts_.push_back(e.y_max + 1);
    for (int k = 1; k <= e.blend; ++k) {
      cuts_.push_back(e.y_min - k);
    }
  }
  std::sort(cuts_.begin(), cuts_.end());
  cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
}

BiomeId BiomeChooser::choose(float heat, float humidity, Pos p) const {
  BiomeId best = BIOME_NONE;
  float best_d = std::numeric_limits<float>::max();
  for (const Entry& e : biomes_) {
    if (p.x < e.x_min || p.x > e.x_max || p.z < e.z_min || p.z > e.z_max) continue;
    if (p.y > e.y_max) continue;
    if (p.y < e.y_min) {
      int32_t depth = e.y_min - p.y;
      if (depth > e.blend) continue;
      uint64_t h = mapgen_detail::hash_pos(seed_ + e.id, p.x, p.y, p.z);
      // With blend 4 the remainder is 0 to 4, so depth 1 passes about four times in five and depth
      // 4 once in five. The hash depends on position, so repeated calls agree.
      if (int32_t(h % uint64_t(e.blend + 1)) < depth) continue;
    }
    float dh = heat - e.heat, du = humidity - e.humidity;
    float d = dh * dh + du * du;
    if (d < best_d) {
      best_d = d;
      best = e.id;
    }
  }
  return best;
}

void BiomeChooser::stable_range(Pos p, int32_t& lo, int32_t& hi) const {
  // cuts_ holds the first y of every interval; the interval of p.y runs from the last cut at
  // or below it to the next cut minus one. Blend zones contribute a cut at every y.
  auto it = std::upper_bound(cuts_.begin(), cuts_.end(), p.y);
  // Bounds 0..10 with blend 2 give the cuts -2, -1, 0 and 11: height 5 answers 0..10, height -1
  // answers just -1.
  hi = it == cuts_.end() ? std::numeric_limits<int32_t>::max() : *it - 1;
  lo = it == cuts_.begin() ? std::numeric_limits<int32_t>::min() : *(it - 1);
}

}  // namespace engine
