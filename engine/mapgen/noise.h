#pragma once
// Lattice value noise in two and three dimensions, at a point and as maps over an area.
//
// Each octave interpolates random values fixed at the whole-number lattice points of the
// scaled coordinates, so the noise is varied everywhere, lattice points included: sampling
// whole positions with spread 1 gives a different value at every position. A map gives
// exactly the values the point functions give at the same positions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/geometry.h"

namespace engine {

// Noise flags. "defaults" eases 2D noise and leaves 3D noise linear; "eased" eases both;
// "absvalue" sums the absolute value of every octave.
enum NoiseFlag : uint32_t {
  NOISE_FLAG_DEFAULTS = 1u << 0,
  NOISE_FLAG_EASED = 1u << 1,
  NOISE_FLAG_ABSVALUE = 1u << 2,
};

struct NoiseParams {
  double offset = 0.0;
  double scale = 1.0;
  Vec3 spread{250, 250, 250};
  int32_t seed = 0;
  int octaves = 3;
  double persistence = 0.6;
  double lacunarity = 2.0;
  uint32_t flags = NOISE_FLAG_DEFAULTS;

  NoiseParams() = default;
  NoiseParams(double offset_, double scale_, Vec3 spread_, int32_t seed_, int octaves_,
              double persistence_, double lacunarity_ = 2.0,
              uint32_t flags_ = NOISE_FLAG_DEFAULTS)
      : offset(offset_), scale(scale_), spread(spread_), seed(seed_), octaves(octaves_),
        persistence(persistence_), lacunarity(lacunarity_), flags(flags_) {}
  bool operator==(const NoiseParams&) const = default;

  // The largest |value - offset| the noise can reach (sum of the octave amplitudes).
  double max_deviation() const;
};

// Reads a flag list such as "absvalue, eased" (unknown words are ignored; "no" before a word
// clears it). An empty text gives NOISE_FLAG_DEFAULTS.
uint32_t parse_noise_flags(std::string_view text);

// The seed a noise actually uses: the world seed combined with the parameters' seed.
int32_t noise_seed(uint64_t world_seed, int32_t params_seed);

// Noise at one point; `seed` is the combined seed (noise_seed).
float noise_2d(const NoiseParams& np, int32_t seed, double x, double y);
float noise_3d(const NoiseParams& np, int32_t seed, double x, double y, double z);

// A world's noise object for packages: fixed parameters and the combined seed.
class WorldNoise {
 public:
  WorldNoise(const NoiseParams& np, uint64_t world_seed)
      : np_(np), seed_(noise_seed(world_seed, np.seed)) {}
  // The value at a point of the plane (a map column is (x, z)) or of space.
  float get_2d(double x, double y) const { return noise_2d(np_, seed_, x, y); }
  float get_3d(double x, double y, double z) const { return noise_3d(np_, seed_, x, y, z); }
  float get_3d(Vec3 p) const { return noise_3d(np_, seed_, p.x, p.y, p.z); }
  const NoiseParams& params() const { return np_; }

 private:
  NoiseParams np_;
  int32_t seed_;
};

// 2D noise over whole-number positions of an area (x fastest, then y). The buffers are kept
// between fills so that a generator allocates them once.
class NoiseMap2D {
 public:
  NoiseMap2D(const NoiseParams& np, int32_t seed, int size_x, int size_y);
  // Fills the map for positions (x0 .. x0 + size_x - 1, y0 .. y0 + size_y - 1).
  const std::vector<float>& fill(int32_t x0, int32_t y0);
  const std::vector<float>& result() const { return result_; }
  float at(int x, int y) const { return result_[size_t(y) * sx_ + x]; }
  int size_x() const { return sx_; }
  int size_y() const { return sy_; }

 private:
  NoiseParams np_;
  int32_t seed_;
  int sx_, sy_;
  std::vector<float> result_, lattice_, wx_, wy_;
  std::vector<int32_t> ix_, iy_;
};

// 3D noise over positions of a box sampled every `step` nodes on each axis (x fastest, then
// y, then z). With step 1 every node is sampled.
class NoiseMap3D {
 public:
  NoiseMap3D(const NoiseParams& np, int32_t seed, int size_x, int size_y, int size_z);
  // Fills the map for positions (x0 + i * step_x, y0 + j * step_y, z0 + k * step_z).
  const std::vector<float>& fill(int32_t x0, int32_t y0, int32_t z0, int step_x = 1,
                                 int step_y = 1, int step_z = 1);
  const std::vector<float>& result() const { return result_; }
  float at(int x, int y, int z) const {
    return result_[(size_t(z) * sy_ + y) * sx_ + x];
  }
  int size_x() const { return sx_; }
  int size_y() const { return sy_; }
  int size_z() const { return sz_; }

 private:
  NoiseParams np_;
  int32_t seed_;
  int sx_, sy_, sz_;
  std::vector<float> result_, line_, wx_, wy_, wz_;
  std::vector<int32_t> ix_, iy_, iz_;
};

// 3D noise sampled on a coarse grid aligned to multiples of the step and interpolated
// between grid points. Values depend only on the absolute position, so two overlapping
// boxes agree where they overlap. `value_at` gives the same interpolated value at one point.
class CoarseNoise3D {
 public:
  // The grid points covering a box: point (i, j, k) lies at origin + (i, j, k) * steps.
  struct Grid {
    Pos origin;
    int step_xz = 1, step_y = 1;
    int nx = 0, ny = 0, nz = 0;
    const float* values = nullptr;
    float at(int i, int j, int k) const { return values[(size_t(k) * ny + j) * nx + i]; }
    // The interpolated value at a node inside the covered box (as value_at gives it).
    float interpolate(int32_t x, int32_t y, int32_t z) const;
    // The eight corners of cell (i, j, k), in the order trilerp takes them.
    void corners(int i, int j, int k, float c[8]) const {
      c[0] = at(i, j, k), c[1] = at(i + 1, j, k), c[2] = at(i, j + 1, k), c[3] = at(i + 1, j + 1, k);
      c[4] = at(i, j, k + 1), c[5] = at(i + 1, j, k + 1), c[6] = at(i, j + 1, k + 1),
      c[7] = at(i + 1, j + 1, k + 1);
    }
  };

  // Interpolation inside a cell from its corners (the only formula used, so that every path
  // gives the same value). `t` is the offset in the cell divided by the step, per axis.
  static float trilerp(const float c[8], float tx, float ty, float tz) {
    float a = c[0] + (c[2] - c[0]) * ty;
    float b = c[4] + (c[6] - c[4]) * ty;
    float l0 = a + (b - a) * tz;
    float d = c[1] + (c[3] - c[1]) * ty;
    float e = c[5] + (c[7] - c[5]) * ty;
    float l1 = d + (e - d) * tz;
    return l0 + (l1 - l0) * tx;
  }
  static float fraction(int32_t offset, int step) { return float(offset) / float(step); }

  CoarseNoise3D(const NoiseParams& np, int32_t seed, int step_xz, int step_y);
  // Fills `out` for every node of `box` (x fastest, then y, then z).
  void fill(const Box& box, std::vector<float>& out);
  // Computes the grid points covering `box` (valid until the next call).
  Grid grid(const Box& box);
  float value_at(int32_t x, int32_t y, int32_t z) const;

 private:
  NoiseParams np_;
  int32_t seed_;
  int step_xz_, step_y_;
  std::vector<float> grid_;
};

}  // namespace engine
