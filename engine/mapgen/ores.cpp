// Ore placement. Cluster ores (scatter, blob) choose their clusters per cell of a fixed grid
// from a generator seeded by the cell, so that a cluster straddling a chunk border is placed
// whole by both chunks; the noise ores decide per node or per column.

#include <algorithm>
#include <cmath>

#include "engine/mapgen/chunk_generator.h"
#include "engine/mapgen/hash.h"

namespace engine {
namespace {

using mapgen_detail::hash_pos;
using mapgen_detail::PosRng;

// Edge of a grid cell in nodes, so a cell holds 16 * 16 * 16 = 4096 of them. The cell coordinates
// feed the cluster seeds, so changing this moves the scatter and blob ores in a world.
constexpr int ORE_CELL = 16;

}  // namespace

std::optional<OreType> parse_ore_type(std::string_view t) {
  if (t == "scatter") return OreType::Scatter;
  if (t == "sheet") return OreType::Sheet;
  if (t == "puff") return OreType::Puff;
  if (t == "blob") return OreType::Blob;
  if (t == "vein") return OreType::Vein;
  if (t == "stratum") return OreType::Stratum;
  return std::nullopt;
}

// Works on the work box cut to the ore's y range. Hosts are tested against the buffer's current
// content, so a node replaced by an earlier call is judged by its new id, and the order of calls
// matters.
void ChunkGenerator::place_ore(const ResolvedOre& ore) {
  const OreDef& d = ore.def;
  int32_t y_lo = std::max(d.y_min, work_.min.y), y_hi = std::min(d.y_max, work_.max.y);
  if (y_lo > y_hi) return;
  VoxelBuffer& buf = buf_;

  // The writes of all ore types go through here. The bounds test comes first because clusters may
  // hang over the work box, and the index is used unchecked afterwards.
  auto try_set = [&](int32_t x, int32_t y, int32_t z) {
    if (y < y_lo || y > y_hi || x < work_.min.x || x > work_.max.x || z < work_.min.z ||
        z > work_.max.z)
      return;
    size_t i = buf.area.index(x, y, z);
    ContentId id = buf.data[i];
    if (!ore.wherein[id]) return;
    // An empty table admits every biome. A biome id beyond the table's end counts as not listed.
    if (!ore.biomes.empty()) {
      BiomeId b = biome_at(x, y, z);
      if (b >= ore.biomes.size() || !ore.biomes[b]) return;
    }
    buf.data[i] = ore.ore;
    // Written even when it is 0, so the host's old param2 does not survive under the ore.
    buf.param2[i] = d.ore_param2;
  };

  switch (d.ore_type) {
    case OreType::Scatter:
    case OreType::Blob: {
      int size = std::clamp(d.clust_size, 1, 32);
      int64_t scarcity = std::max(1, d.clust_scarcity);
      // Average clusters per cell: a scarcity of 512 gives 4096 / 512 = 8. The lower bound of 1
      // above prevents a division by zero.
      double per_cell = double(ORE_CELL * ORE_CELL * ORE_CELL) / double(scarcity);
      // Cells whose clusters may reach the work box.
      int32_t cx0 = floor_div(work_.min.x - size, ORE_CELL), cx1 = floor_div(work_.max.x, ORE_CELL);
      // Clusters grow only towards positive coordinates from their corner, so only the low side is
      // widened. With y_lo = 0 and size 3, cell -1 is visited too, since a corner at y = -2 still
      // reaches y = 0.
      int32_t cy0 = floor_div(y_lo - size, ORE_CELL), cy1 = floor_div(y_hi, ORE_CELL);
      int32_t cz0 = floor_div(work_.min.z - size, ORE_CELL), cz1 = floor_div(work_.max.z, ORE_CELL);
      for (int32_t cz = cz0; cz <= cz1; ++cz)
        for (int32_t cy = cy0; cy <= cy1; ++cy)
          for (int32_t cx = cx0; cx <= cx1; ++cx) {
            // Seeded by salt and cell alone. Draws from this generator must not depend on the
            // buffer or the work box, or neighbouring chunks would disagree about a shared
            // cluster.
            PosRng rng(hash_pos(ore.salt, cx, cy, cz));
            int count = int(per_cell);
            // The fraction becomes a chance: a scarcity of 1000 gives 4.096, so 4 clusters and a
            // fifth in about 10% of cells.
            if (rng.fraction() < per_cell - count) ++count;
            for (int k = 0; k < count; ++k) {
              // Braced initialisers are evaluated left to right, which fixes the order of the
              // three draws.
              Pos corner{cx * ORE_CELL + rng.range(0, ORE_CELL - 1),
                         cy * ORE_CELL + rng.range(0, ORE_CELL - 1),
                         cz * ORE_CELL + rng.range(0, ORE_CELL - 1)};
              if (d.ore_type == OreType::Scatter) {
                int n = std::max(0, d.clust_num_ores);
                for (int j = 0; j < n; ++j) {
                  // Offsets may repeat, so a cluster can hold fewer than n nodes. They are drawn
                  // before try_set decides anything, which keeps the sequence equal in every
                  // chunk.
                  int ox = rng.range(0, size - 1), oy = rng.range(0, size - 1),
                      oz = rng.range(0, size - 1);
                  try_set(corner.x + ox, corner.y + oy, corner.z + oz);
                }
              } else {
                // A blob: nodes whose noise exceeds the threshold plus the squared distance
                // from the centre in units of the radius.
                double r = size / 2.0 + 0.5;
                // Centre in offset units. For size 5 it is 2 and r is 3: the middle of a face has
                // dist2 4 / 9 = 0.44, a corner 12 / 9 = 1.33. With no noise (0.5) and threshold 0
                // the face is placed and the corner is not.
                double c = (size - 1) / 2.0;
                double vmax = d.noise_params ? d.noise_params->offset + d.noise_params->max_deviation()
                                             : 0.5;
                for (int oz = 0; oz < size; ++oz)
                  for (int oy = 0; oy < size; ++oy)
                    for (int ox = 0; ox < size; ++ox) {
                      Pos p = corner + Pos{ox, oy, oz};
                      // Must precede the buffer lookup below, which indexes without a check.
                      if (p.y < y_lo || p.y > y_hi || !work_.contains(p)) continue;
                      double dx = ox - c, dy = oy - c, dz = oz - c;
                      double dist2 = (dx * dx + dy * dy + dz * dz) / (r * r);
                      // Nodes the noise cannot lift over the threshold, or that are no host,
                      // need no noise.
                      if (vmax - dist2 < d.noise_threshold) continue;
                      if (!ore.wherein[buf.data[buf.area.index(p)]]) continue;
                      double v = d.noise_params ? noise_3d(*d.noise_params, ore.seed, p.x, p.y, p.z)
                                                : 0.5;
                      if (v - dist2 >= d.noise_threshold) try_set(p.x, p.y, p.z);
                    }
              }
            }
          }
      break;
    }

    case OreType::Sheet:
    case OreType::Puff: {
      if (!d.noise_params) return;
      NoiseMap2D map(*d.noise_params, ore.seed, work_ext_.x, work_ext_.z);
      const auto& nv = map.fill(work_.min.x, work_.min.z);
      std::unique_ptr<NoiseMap2D> top, bottom;
      if (d.ore_type == OreType::Puff) {
        if (d.np_puff_top) {
          top = std::make_unique<NoiseMap2D>(*d.np_puff_top, ore.seed_top, work_ext_.x, work_ext_.z);
          top->fill(work_.min.x, work_.min.z);
        }
        if (d.np_puff_bottom) {
          bottom = std::make_unique<NoiseMap2D>(*d.np_puff_bottom, ore.seed_bottom, work_ext_.x,
                                                work_ext_.z);
          bottom->fill(work_.min.x, work_.min.z);
        }
      }
      // For y_min -100, y_max 0 and factor 0.25 the middle is -75. It comes from the ore's full
      // range, not the clipped one, so chunks above each other agree.
      double mid = d.y_min + (d.y_max - d.y_min) * std::clamp(d.column_midpoint_factor, 0.0, 1.0);
      for (int32_t z = work_.min.z; z <= work_.max.z; ++z)
        for (int32_t x = work_.min.x; x <= work_.max.x; ++x) {
          size_t c = column_index(x, z);
          double v = nv[c];
          if (v < d.noise_threshold) continue;
          int32_t lo, hi;
          if (d.ore_type == OreType::Sheet) {
            // Seeded per column with y fixed at 0, so vertically adjacent chunks draw the same
            // thickness.
            PosRng rng(hash_pos(ore.salt, x, 0, z));
            int h = rng.range(std::max(1, d.column_height_min),
                              std::max(std::max(1, d.column_height_min), d.column_height_max));
            // The factor also decides how much of the layer hangs below the middle: mid -75, h 4
            // and factor 0.25 give -76 to -73.
            lo = int32_t(std::floor(mid - h * d.column_midpoint_factor));
            hi = lo + h - 1;
          } else {
            // Negative noise counts as 0. With both sides at 0 the column is still one node thick.
            double t = top ? std::max(0.0f, top->result()[c]) : 0.0;
            double b = bottom ? std::max(0.0f, bottom->result()[c]) : 0.0;
            // Full thickness is reached 0.25 above the threshold; at 0.1 above it the factor is
            // 0.4.
            if (!(d.flags & ORE_PUFF_CLIFFS)) {
              // Taper towards the edge of the noise region.
              double edge = std::min(1.0, (v - d.noise_threshold) * 4.0);
              t *= edge;
              b *= edge;
            }
            // Half the minimum height, rounded down, is added on both sides. With mid 10, b 1.5, t
            // 3.2 and a minimum of 5 the column runs from 8 - 2 = 6 to 13 + 2 = 15.
            if (d.flags & ORE_PUFF_ADDITIVE) {
              lo = int32_t(std::floor(mid - b)) - std::max(0, d.column_height_min / 2);
              hi = int32_t(std::floor(mid + t)) + std::max(0, d.column_height_min / 2);
            } else {
              lo = int32_t(std::floor(mid - b));
              hi = int32_t(std::floor(mid + t));
            }
          }
          for (int32_t y = std::max(lo, y_lo); y <= std::min(hi, y_hi); ++y) try_set(x, y, z);
        }
      break;
    }

    case OreType::Vein: {
      if (!d.noise_params) return;
      // With shared parameters the separate seed still gives a different field; veins run where
      // the near-zero zones of both fields cross.
      const NoiseParams& np2 = d.np_vein_2 ? *d.np_vein_2 : *d.noise_params;
      Box box{{work_.min.x, y_lo, work_.min.z}, {work_.max.x, y_hi, work_.max.z}};
      Pos e = box.extent();
      NoiseMap3D a(*d.noise_params, ore.seed, e.x, e.y, e.z), b(np2, ore.seed2, e.x, e.y, e.z);
      const auto& av = a.fill(box.min.x, box.min.y, box.min.z);
      const auto& bv = b.fill(box.min.x, box.min.y, box.min.z);
      double t = std::max(0.0, d.noise_threshold);
      size_t i = 0;
      // The loop nesting follows the order of the noise arrays. The index advances in the loop
      // header, so a skipped node still moves it on.
      for (int32_t z = box.min.z; z <= box.max.z; ++z)
        for (int32_t y = box.min.y; y <= box.max.y; ++y)
          for (int32_t x = box.min.x; x <= box.max.x; ++x, ++i) {
            if (std::fabs(av[i]) > t || std::fabs(bv[i]) > t) continue;
            if (d.random_factor < 1.0) {
              // Seeded by the node's position, so the outcome does not depend on which chunk asks.
              PosRng rng(hash_pos(ore.salt, x, y, z));
              if (rng.fraction() >= d.random_factor) continue;
            }
            try_set(x, y, z);
          }
      break;
    }

    case OreType::Stratum: {
      std::unique_ptr<NoiseMap2D> centre, thick;
      if (d.noise_params) {
        centre = std::make_unique<NoiseMap2D>(*d.noise_params, ore.seed, work_ext_.x, work_ext_.z);
        centre->fill(work_.min.x, work_.min.z);
      }
      if (d.np_stratum_thickness) {
        thick = std::make_unique<NoiseMap2D>(*d.np_stratum_thickness, ore.seed_thickness,
                                             work_ext_.x, work_ext_.z);
        thick->fill(work_.min.x, work_.min.z);
      }
      for (int32_t z = work_.min.z; z <= work_.max.z; ++z)
        for (int32_t x = work_.min.x; x <= work_.max.x; ++x) {
          size_t c = column_index(x, z);
          // Without centre noise this full range stands and the thickness settings go unread.
          int32_t lo = d.y_min, hi = d.y_max;
          if (centre) {
            double t = thick ? std::max(0.0f, thick->result()[c]) : double(d.stratum_thickness);
            int32_t th = std::max(0, int32_t(std::lround(t)));
            if (th == 0) continue;
            // A centre of 10 with thickness 8 gives 6 to 13; with thickness 5 it gives 7 to 11.
            lo = int32_t(std::floor(centre->result()[c] - th / 2.0));
            hi = lo + th - 1;
          }
          // The ore's y range still cuts a layer whose noise carries it outside.
          for (int32_t y = std::max(lo, y_lo); y <= std::min(hi, y_hi); ++y) try_set(x, y, z);
        }
      break;
    }
  }
}

}  // namespace engine
