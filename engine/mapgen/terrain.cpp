/*
 * Decides which nodes are ground from noise, from a fixed level or as none at all, behind one
 * interface with three factory functions. For noise, shape() samples 2D maps over the box,
 * column_2d() turns each column into a height, an amplitude and a vertical band, and 3D noise is
 * then sampled just for the bands that matter. ground_height() and column_top() reach the same
 * formula through point_2d(), one column at a time. shape() works in buffers kept by the object,
 * so calls on one object must not overlap; the const queries leave those buffers alone.
 */
#include "engine/mapgen/terrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// Horizontal and vertical spacing of the coarse grid on which the 3D roughness is sampled.
constexpr int OVERHANG_STEP_XZ = 4;
constexpr int OVERHANG_STEP_Y = 4;

class NoiseTerrain final : public TerrainModel {
 public:
  NoiseTerrain(const NoiseTerrainParams& p, uint64_t world_seed, int water_level)
      : p_(p),
        wl_(water_level),
        s_base_(noise_seed(world_seed, p.base.seed)),
        s_mount_(noise_seed(world_seed, p.mountains.seed)),
        s_river_(noise_seed(world_seed, p.river.seed)),
        overhang_(p.overhang, noise_seed(world_seed, p.overhang.seed), OVERHANG_STEP_XZ,
                  OVERHANG_STEP_Y),
        dev3_(p.overhang.max_deviation() + std::fabs(p.overhang.offset)) {}

  void shape(const Box& box, int depth_above, std::vector<TerrainColumn>& columns,
             std::vector<uint8_t>& solid) override {
    Pos e = box.extent();
    size_t ncols = size_t(e.x) * e.z;
    columns.assign(ncols, TerrainColumn{});
    solid.assign(size_t(box.volume()), 0);
    make_maps(e.x, e.z);
    const auto& base = base_map_->fill(box.min.x, box.min.z);
    const auto& mount = mount_map_->fill(box.min.x, box.min.z);
    const std::vector<float>* river = p_.rivers ? &river_map_->fill(box.min.x, box.min.z) : nullptr;

    cols2d_.resize(ncols);
    // The limits start crossed, so have3 stays false and no 3D noise is sampled when no column
    // needs it.
    int32_t need_lo = std::numeric_limits<int32_t>::max(), need_hi = std::numeric_limits<int32_t>::min();
    int32_t limit_hi = box.max.y + depth_above;
    for (size_t c = 0; c < ncols; ++c) {
      Col2D& k = cols2d_[c];
      k = column_2d(base[c], mount[c], river ? (*river)[c] : 1.0f);
      // A band wholly under the box leaves the column empty there, and a solid band_lo - 1 above
      // limit_hi leaves it full. is_solid() settles both from the band limits, so such columns
      // need no samples.
      k.needs_3d = k.amp > 0 && k.band_hi >= box.min.y && k.band_lo - 1 <= limit_hi;
      if (k.needs_3d) {
        need_lo = std::min(need_lo, std::max(k.band_lo, box.min.y));
        // Not clipped to the box: the search for the top starts at band_hi, which may lie above
        // box.max.y.
        need_hi = std::max(need_hi, k.band_hi);
      }
    }
    Box box3{{box.min.x, need_lo, box.min.z}, {box.max.x, need_hi, box.max.z}};
    bool have3 = need_lo <= need_hi;
    if (have3) overhang_.fill(box3, n3_);
    int32_t h3 = have3 ? need_hi - need_lo + 1 : 0;
    auto n3 = [&](int32_t lx, int32_t y, int32_t lz) {
      return n3_[(size_t(lz) * h3 + size_t(y - need_lo)) * e.x + lx];
    };

    for (int32_t lz = 0; lz < e.z; ++lz) {
      for (int32_t lx = 0; lx < e.x; ++lx) {
        size_t c = size_t(lz) * e.x + lx;
        const Col2D& k = cols2d_[c];
        TerrainColumn& col = columns[c];
        col.height = int32_t(std::floor(k.h));
        col.river = k.river;
        // The order of the tests matters. The band and amplitude checks come before n3(), because
        // n3_ has no samples for heights outside need_lo..need_hi or for columns that did not ask
        // for them.
        auto is_solid = [&](int32_t y) {
          if (y < k.band_lo) return true;
          if (y > k.band_hi) return false;
          if (k.amp <= 0) return double(y) <= k.h;
          return double(y) <= k.h + k.amp * double(n3(lx, y, lz));
        };
        // The column's top.
        int32_t top;
        if (k.amp <= 0) {
          top = int32_t(std::floor(k.h));
        } else if (k.band_hi < box.min.y) {
          top = box.min.y - 1;
        } else if (k.band_lo - 1 > limit_hi) {
          // Just a marker that makes top_state Above; the real top is not searched for.
          top = limit_hi + 1;
        } else {
          top = std::numeric_limits<int32_t>::min();
          int32_t stop = std::max(k.band_lo, box.min.y);
          for (int32_t y = k.band_hi; y >= stop; --y)
            if (is_solid(y)) {
              top = y;
              break;
            }
          // Nothing in the searched part was solid. If the band starts inside the box, the node
          // under it is the top, since everything below band_lo is solid; otherwise the top is
          // under the box.
          if (top == std::numeric_limits<int32_t>::min())
            top = k.band_lo > box.min.y ? k.band_lo - 1 : box.min.y - 1;
        }
        if (top < box.min.y) col.top_state = TerrainColumn::Top::Below;
        else if (top > limit_hi) col.top_state = TerrainColumn::Top::Above;
        else col.top_state = TerrainColumn::Top::Known;
        col.top = top;
        // Solid nodes.
        size_t stride = size_t(e.x);
        size_t layer = size_t(e.x) * e.y;
        for (int32_t y = box.min.y; y <= box.max.y; ++y) {
          if (is_solid(y)) solid[size_t(lz) * layer + size_t(y - box.min.y) * stride + lx] = 1;
        }
      }
    }
  }

  int32_t ground_height(int32_t x, int32_t z) const override {
    return int32_t(std::floor(point_2d(x, z).h));
  }

  std::optional<int32_t> column_top(int32_t x, int32_t z, bool* river) const override {
    Col2D k = point_2d(x, z);
    if (river) *river = k.river;
    if (k.amp <= 0) return int32_t(std::floor(k.h));
    // Follows the rule of shape() but scans the whole band, since there is no box to clip it. If
    // no sample is solid, the answer is the solid node just under the band.
    for (int32_t y = k.band_hi; y >= k.band_lo; --y) {
      float n = overhang_.value_at(x, y, z);
      if (double(y) <= k.h + k.amp * double(n)) return y;
    }
    return k.band_lo - 1;
  }

 private:
  struct Col2D {
    double h = 0, amp = 0;
    int32_t band_lo = 0, band_hi = 0;
    bool river = false, needs_3d = false;
  };

  Col2D column_2d(float base, float mount, float river) const {
    Col2D k;
    double m = std::clamp(double(mount), 0.0, 1.0);
    double h = double(base) + p_.mountain_height * m * m;
    double amp = p_.overhang_plain + p_.overhang_mountain * m;
    if (p_.rivers && h > wl_) {
      double r = std::fabs(double(river));
      if (r < p_.river_width) {
        k.river = true;
        // The bed is flat steps below the water. With water level 1, depth 3 and width 0.04, r = 0
        // gives 0 - 3 = -3, r = 0.02 gives 0 - floor(1.5) = -1, and the edge gives 0. Zero
        // amplitude keeps 3D noise from roughening it.
        h = double(wl_ - 1) - std::floor(p_.river_depth * (1.0 - r / p_.river_width));
        amp = 0;
      } else if (r < p_.valley_width) {
        // The divisor is positive whenever this branch runs. Halfway across, t = 0.5 and v = 0.5,
        // so ground at 21 over water level 1 drops to 11 and the roughness halves. At the channel
        // edge v = 0 brings the ground down to the water level.
        double t = (r - p_.river_width) / (p_.valley_width - p_.river_width);
        double v = t * t * (3 - 2 * t);
        h = wl_ + (h - wl_) * v;
        amp *= v;
      }
    }
    k.h = h;
    k.amp = amp;
    // With h = 10.4, amp = 2.5 and dev3_ = 2, reach is 5 and the band is 4..17. The extra node on
    // each side leaves room for rounding.
    double reach = amp * dev3_;
    k.band_lo = int32_t(std::floor(h - reach)) - 1;
    k.band_hi = int32_t(std::ceil(h + reach)) + 1;
    return k;
  }

  Col2D point_2d(int32_t x, int32_t z) const {
    float b = noise_2d(p_.base, s_base_, x, z);
    float m = noise_2d(p_.mountains, s_mount_, x, z);
    float r = p_.rivers ? noise_2d(p_.river, s_river_, x, z) : 1.0f;
    return column_2d(b, m, r);
  }

  // The maps are tied to the box size, not its position, and are created together, so checking one
  // is enough. shape() must call this before any fill().
  void make_maps(int sx, int sz) {
    if (base_map_ && base_map_->size_x() == sx && base_map_->size_y() == sz) return;
    base_map_ = std::make_unique<NoiseMap2D>(p_.base, s_base_, sx, sz);
    mount_map_ = std::make_unique<NoiseMap2D>(p_.mountains, s_mount_, sx, sz);
    river_map_ = std::make_unique<NoiseMap2D>(p_.river, s_river_, sx, sz);
  }

  NoiseTerrainParams p_;
  int wl_;
  // Shared by the maps and the point queries; differing seeds would make shape() and column_top()
  // disagree.
  int32_t s_base_, s_mount_, s_river_;
  CoarseNoise3D overhang_;
  // Bound on the size of the 3D noise, offset included. Too small a value would cut off overhangs
  // at the band limits.
  double dev3_;
  std::unique_ptr<NoiseMap2D> base_map_, mount_map_, river_map_;
  std::vector<Col2D> cols2d_;
  std::vector<float> n3_;
};

class FlatTerrain final : public TerrainModel {
 public:
  explicit FlatTerrain(int level) : level_(level) {}
  void shape(const Box& box, int depth_above, std::vector<TerrainColumn>& columns,
             std::vector<uint8_t>& solid) override {
    Pos e = box.extent();
    TerrainColumn col;
    col.height = level_;
    col.top = level_;
    col.top_state = level_ < box.min.y                    ? TerrainColumn::Top::Below
                    : level_ > box.max.y + depth_above ? TerrainColumn::Top::Above
                                                       : TerrainColumn::Top::Known;
    columns.assign(size_t(e.x) * e.z, col);
    solid.assign(size_t(box.volume()), 0);
    size_t layer = size_t(e.x) * e.y;
    // With a level under the box the inner loop does not run. For a box from -32 to 47 and level 8
    // it fills 41 layers, row by row.
    for (int32_t z = 0; z < e.z; ++z)
      for (int32_t y = box.min.y; y <= std::min(box.max.y, level_); ++y)
        std::fill_n(solid.begin() + ptrdiff_t(size_t(z) * layer + size_t(y - box.min.y) * e.x),
                    e.x, uint8_t(1));
  }
  int32_t ground_height(int32_t, int32_t) const override { return level_; }
  std::optional<int32_t> column_top(int32_t, int32_t, bool* river) const override {
    if (river) *river = false;
    return level_;
  }

 private:
  int level_;
};

class EmptyTerrain final : public TerrainModel {
 public:
  void shape(const Box& box, int, std::vector<TerrainColumn>& columns,
             std::vector<uint8_t>& solid) override {
    Pos e = box.extent();
    TerrainColumn col;
    col.height = 0;
    col.top = box.min.y - 1;
    col.top_state = TerrainColumn::Top::Below;
    columns.assign(size_t(e.x) * e.z, col);
    solid.assign(size_t(box.volume()), 0);
  }
  int32_t ground_height(int32_t, int32_t) const override { return 0; }
  std::optional<int32_t> column_top(int32_t, int32_t, bool* river) const override {
    if (river) *river = false;
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<TerrainModel> make_noise_terrain(const NoiseTerrainParams& params,
                                                 uint64_t world_seed, int water_level) {
  return std::make_unique<NoiseTerrain>(params, world_seed, water_level);
}
std::unique_ptr<TerrainModel> make_flat_terrain(int ground_level) {
  return std::make_unique<FlatTerrain>(ground_level);
}
std::unique_ptr<TerrainModel> make_empty_terrain() { return std::make_unique<EmptyTerrain>(); }

}  // namespace engine
