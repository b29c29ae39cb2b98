/*
 * Computes value noise by hashing lattice points to fixed random values and interpolating between
 * them, octave by octave. The point functions do this for one position; the map classes do it for
 * a whole area, sharing lattice values between neighbouring samples. CoarseNoise3D goes a step
 * further, running a 3D map on a sparse grid and interpolating between its points. All paths use
 * the same split, octave seeds and order of float operations, and must keep doing so, or maps and
 * point queries would stop agreeing exactly.
 */
#include "engine/mapgen/noise.h"

#include <algorithm>
#include <cmath>

#include "engine/mapgen/hash.h"

namespace engine {
namespace {

// Needs r in 1 .. 31, since a shift by 32 would be undefined.
inline uint32_t rotl(uint32_t v, int r) { return (v << r) | (v >> (32 - r)); }

// Random value in [-1, 1] fixed at a lattice point. Each coordinate is folded in with a
// multiply after a rotation, so that no two nearby points share a value.
inline float lattice3(int32_t x, int32_t y, int32_t z, int32_t seed) {
  // The hash works in unsigned arithmetic throughout, where overflow wraps; negative coordinates
  // and seeds are converted first for the same reason.
  uint32_t h = uint32_t(seed) * 0x9E3779B1u;
  h = rotl(h ^ (uint32_t(x) * 0x85EBCA6Bu), 13) * 0xC2B2AE35u;
  h = rotl(h ^ (uint32_t(y) * 0x27D4EB2Fu), 15) * 0x165667B1u;
  h = rotl(h ^ (uint32_t(z) * 0x9E3779B1u), 17) * 0x85EBCA77u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  // Maps hash 0 to -1 and 4294967295 to 1. The scaling is done in double because a float cannot
  // hold every 32-bit value.
  return float(double(h) * (2.0 / 4294967295.0) - 1.0);
}

// A 2D lattice is one plane of the 3D hash, with the third coordinate held constant.
inline float lattice2(int32_t x, int32_t y, int32_t seed) { return lattice3(x, y, 0x5BD1E995, seed); }

// Keeps 0, 0.5 and 1 in place and has zero slope at both ends, so slopes meet without a crease at
// cell borders; 0.25 becomes about 0.104.
inline float ease(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Gives each octave its own lattice values; octave 0 uses the seed unchanged. The sum wraps in
// unsigned arithmetic.
inline int32_t octave_seed(int32_t seed, int octave) {
  return int32_t(uint32_t(seed) + uint32_t(octave) * 0x2F1B3u);
}

bool eased_2d(uint32_t flags) { return flags & (NOISE_FLAG_EASED | NOISE_FLAG_DEFAULTS); }
bool eased_3d(uint32_t flags) { return flags & NOISE_FLAG_EASED; }

// Spreads are divisors, so zero, negative and tiny ones are replaced by 1.
double safe_spread(double s) { return s > 1e-6 ? s : 1.0; }

// Lattice cell and fraction of a scaled coordinate.
inline void split(double u, int32_t& cell, float& frac, bool eased) {
  // floor, not truncation, keeps the fraction in 0 .. 1 below zero as well: -0.25 gives cell -1
  // and fraction 0.75.
  double f = std::floor(u);
  // Keeps the cast to int32_t defined and leaves room for the cell + 1 that callers read.
  f = std::clamp(f, -2147483000.0, 2147483000.0);
  cell = int32_t(f);
  float t = float(u - f);
  frac = eased ? ease(t) : t;
}

// Bounds the work per sample. With zero or negative octaves the loops do not run and the noise
// equals its offset.
int octave_count(const NoiseParams& np) { return std::clamp(np.octaves, 0, 16); }

// Interpolates along y first, then x. NoiseMap2D::fill repeats this order, as another one could
// round differently.
float value_2d(double u, double v, int32_t seed, bool eased) {
  int32_t x0, y0;
  float tx, ty;
  split(u, x0, tx, eased);
  split(v, y0, ty, eased);
  float a = lattice2(x0, y0, seed), b = lattice2(x0 + 1, y0, seed);
  float c = lattice2(x0, y0 + 1, seed), d = lattice2(x0 + 1, y0 + 1, seed);
  float l0 = a + (c - a) * ty;
  float l1 = b + (d - b) * ty;
  return l0 + (l1 - l0) * tx;
}

// Interpolates along y, then z, on the lattice plane at x. The result does not depend on the
// position within the cell along x, which lets NoiseMap3D::fill reuse it for a whole row.
inline float column_3d(int32_t x, int32_t y0, int32_t z0, float ty, float tz, int32_t seed) {
  float a = lattice3(x, y0, z0, seed), b = lattice3(x, y0 + 1, z0, seed);
  float c = lattice3(x, y0, z0 + 1, seed), d = lattice3(x, y0 + 1, z0 + 1, seed);
  float p = a + (b - a) * ty;
  float q = c + (d - c) * ty;
  return p + (q - p) * tz;
}

float value_3d(double u, double v, double w, int32_t seed, bool eased) {
  int32_t x0, y0, z0;
  float tx, ty, tz;
  split(u, x0, tx, eased);
  split(v, y0, ty, eased);
  split(w, z0, tz, eased);
  float l0 = column_3d(x0, y0, z0, ty, tz, seed);
  float l1 = column_3d(x0 + 1, y0, z0, ty, tz, seed);
  return l0 + (l1 - l0) * tx;
}

}  // namespace

// Lattice values stay within [-1, 1], so an octave adds at most its amplitude. With 3 octaves and
// persistence 0.6 the result is 1 + 0.6 + 0.36 = 1.96 times |scale|.
double NoiseParams::max_deviation() const {
  double amp = 1.0, sum = 0.0;
  for (int i = 0; i < octave_count(*this); ++i) {
    sum += amp;
    amp *= std::fabs(persistence);
  }
  return std::fabs(scale) * sum;
}

// Starts from no flags, not from the defaults: "absvalue" alone leaves 2D noise linear, while
// "defaults, absvalue" eases it.
uint32_t parse_noise_flags(std::string_view text) {
  uint32_t flags = 0;
  bool any = false;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ',' || text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ',' && text[j] != ' ' && text[j] != '\t') ++j;
    std::string_view word = text.substr(i, j - i);
    i = j;
    if (word.empty()) continue;
    any = true;
    bool clear = false;
    if (word.size() > 2 && word.substr(0, 2) == "no") {
      clear = true;
      word = word.substr(2);
    }
    uint32_t bit = 0;
    if (word == "defaults") bit = NOISE_FLAG_DEFAULTS;
    else if (word == "eased") bit = NOISE_FLAG_EASED;
    else if (word == "absvalue") bit = NOISE_FLAG_ABSVALUE;
    if (clear) flags &= ~bit;
    else flags |= bit;
  }
  // An unknown word sets no bit but still counts as a word, so it yields 0; text of separators
  // alone yields the defaults.
  return any ? flags : NOISE_FLAG_DEFAULTS;
}

// Takes the low 32 bits of the mixed world seed and adds with wraparound, so within one world
// different parameter seeds always give different results.
int32_t noise_seed(uint64_t world_seed, int32_t params_seed) {
  uint64_t h = mapgen_detail::mix64(world_seed ^ 0xA0761D6478BD642FULL);
  return int32_t(uint32_t(h) + uint32_t(params_seed));
}

// Each octave multiplies the frequency by lacunarity and the amplitude by persistence: by default
// frequencies 1, 2, 4 with amplitudes 1, 0.6, 0.36. The second coordinate is scaled by spread.y,
// even when the caller passes a world z.
float noise_2d(const NoiseParams& np, int32_t seed, double x, double y) {
  bool eased = eased_2d(np.flags), absv = np.flags & NOISE_FLAG_ABSVALUE;
  double sx = safe_spread(np.spread.x), sy = safe_spread(np.spread.y);
  double f = 1.0;
  float amp = 1.0f, sum = 0.0f;
  for (int o = 0; o < octave_count(np); ++o) {
    float v = value_2d(x * f / sx, y * f / sy, octave_seed(seed, o), eased);
    // Folded per octave, before weighting, so with a positive persistence the sum is never
    // negative.
    if (absv) v = std::fabs(v);
    sum += v * amp;
    f *= np.lacunarity;
    amp *= float(np.persistence);
  }
  return float(np.offset) + float(np.scale) * sum;
}

float noise_3d(const NoiseParams& np, int32_t seed, double x, double y, double z) {
  bool eased = eased_3d(np.flags), absv = np.flags & NOISE_FLAG_ABSVALUE;
  double sx = safe_spread(np.spread.x), sy = safe_spread(np.spread.y),
         sz = safe_spread(np.spread.z);
  double f = 1.0;
  float amp = 1.0f, sum = 0.0f;
  for (int o = 0; o < octave_count(np); ++o) {
    float v = value_3d(x * f / sx, y * f / sy, z * f / sz, octave_seed(seed, o), eased);
    if (absv) v = std::fabs(v);
    sum += v * amp;
    f *= np.lacunarity;
    amp *= float(np.persistence);
  }
  return float(np.offset) + float(np.scale) * sum;
}

// ---------------------------------------------------------------------------------------------

NoiseMap2D::NoiseMap2D(const NoiseParams& np, int32_t seed, int size_x, int size_y)
    : np_(np), seed_(seed), sx_(std::max(size_x, 1)), sy_(std::max(size_y, 1)) {
  // The constructor raised both sizes to at least 1, so front() and back() in fill always have an
  // element.
  result_.resize(size_t(sx_) * sy_);
  ix_.resize(sx_);
  wx_.resize(sx_);
  iy_.resize(sy_);
  wy_.resize(sy_);
}

// Returns the map's own buffer, which the next fill overwrites.
const std::vector<float>& NoiseMap2D::fill(int32_t x0, int32_t y0) {
  bool eased = eased_2d(np_.flags), absv = np_.flags & NOISE_FLAG_ABSVALUE;
  double spx = safe_spread(np_.spread.x), spy = safe_spread(np_.spread.y);
  std::fill(result_.begin(), result_.end(), 0.0f);
  double f = 1.0;
  float amp = 1.0f;
  for (int o = 0; o < octave_count(np_); ++o) {
    int32_t s = octave_seed(seed_, o);
    for (int i = 0; i < sx_; ++i) split(double(x0 + i) * f / spx, ix_[i], wx_[i], eased);
    for (int j = 0; j < sy_; ++j) split(double(y0 + j) * f / spy, iy_[j], wy_[j], eased);
    // Covers the lattice points the row touches plus the right neighbour of the last cell: cells 3
    // .. 5 need points 3 .. 6, so nlx is 4. This relies on ix_ not decreasing along the row, as
    // with a positive lacunarity.
    int32_t lx0 = ix_.front(), nlx = ix_.back() - lx0 + 2;
    lattice_.resize(size_t(nlx) * 2);
    int32_t cached_row = 0;
    bool have_row = false;
    for (int j = 0; j < sy_; ++j) {
      // lattice_ holds the row at iy_[j] in its first half and the row above in its second. Both
      // are rehashed only when the cell changes; with spread 250, the first octave of 80 rows
      // crosses at most one cell border. have_row starts false in every octave because the seed
      // differs.
      if (!have_row || iy_[j] != cached_row) {
        for (int32_t k = 0; k < nlx; ++k) {
          lattice_[k] = lattice2(lx0 + k, iy_[j], s);
          lattice_[nlx + k] = lattice2(lx0 + k, iy_[j] + 1, s);
        }
        cached_row = iy_[j];
        have_row = true;
      }
      float ty = wy_[j];
      float* out = &result_[size_t(j) * sx_];
      for (int i = 0; i < sx_; ++i) {
        int32_t k = ix_[i] - lx0;
        float a = lattice_[k], b = lattice_[k + 1];
        float c = lattice_[nlx + k], d = lattice_[nlx + k + 1];
        float l0 = a + (c - a) * ty;
        float l1 = b + (d - b) * ty;
        float v = l0 + (l1 - l0) * wx_[i];
        if (absv) v = std::fabs(v);
        out[i] += v * amp;
      }
    }
    f *= np_.lacunarity;
    amp *= float(np_.persistence);
  }
  float off = float(np_.offset), sc = float(np_.scale);
  for (float& v : result_) v = off + sc * v;
  return result_;
}

// ---------------------------------------------------------------------------------------------

NoiseMap3D::NoiseMap3D(const NoiseParams& np, int32_t seed, int size_x, int size_y, int size_z)
    : np_(np), seed_(seed), sx_(std::max(size_x, 1)), sy_(std::max(size_y, 1)),
      sz_(std::max(size_z, 1)) {
  result_.resize(size_t(sx_) * sy_ * sz_);
  ix_.resize(sx_);
  wx_.resize(sx_);
  iy_.resize(sy_);
  wy_.resize(sy_);
  iz_.resize(sz_);
  wz_.resize(sz_);
}

// Each octave is added into result_, hence the clearing first; offset and scale are applied once
// at the end. The steps must not be negative, because the lattice range is taken from the first
// and last cell.
const std::vector<float>& NoiseMap3D::fill(int32_t x0, int32_t y0, int32_t z0, int step_x,
                                           int step_y, int step_z) {
  bool eased = eased_3d(np_.flags), absv = np_.flags & NOISE_FLAG_ABSVALUE;
  double spx = safe_spread(np_.spread.x), spy = safe_spread(np_.spread.y),
         spz = safe_spread(np_.spread.z);
  std::fill(result_.begin(), result_.end(), 0.0f);
  double f = 1.0;
  float amp = 1.0f;
  for (int o = 0; o < octave_count(np_); ++o) {
    int32_t s = octave_seed(seed_, o);
    // The offset is computed in 64 bits so that a large index times step cannot overflow.
    for (int i = 0; i < sx_; ++i)
      split(double(x0 + int64_t(i) * step_x) * f / spx, ix_[i], wx_[i], eased);
    for (int j = 0; j < sy_; ++j)
      split(double(y0 + int64_t(j) * step_y) * f / spy, iy_[j], wy_[j], eased);
    for (int k = 0; k < sz_; ++k)
      split(double(z0 + int64_t(k) * step_z) * f / spz, iz_[k], wz_[k], eased);
    int32_t lx0 = ix_.front(), nlx = ix_.back() - lx0 + 2;
    line_.resize(size_t(nlx));
    for (int k = 0; k < sz_; ++k) {
      for (int j = 0; j < sy_; ++j) {
        // Interpolate along y and z once per lattice column of the row, then along x.
        float ty = wy_[j], tz = wz_[k];
        // ty and tz change from row to row, so the line is rebuilt for each (j, k), but samples
        // sharing a lattice cell along x reuse its entries.
        for (int32_t m = 0; m < nlx; ++m) line_[m] = column_3d(lx0 + m, iy_[j], iz_[k], ty, tz, s);
        float* out = &result_[(size_t(k) * sy_ + j) * sx_];
        for (int i = 0; i < sx_; ++i) {
          int32_t m = ix_[i] - lx0;
          float l0 = line_[m], l1 = line_[m + 1];
          float v = l0 + (l1 - l0) * wx_[i];
          if (absv) v = std::fabs(v);
          out[i] += v * amp;
        }
      }
    }
    f *= np_.lacunarity;
    amp *= float(np_.persistence);
  }
  float off = float(np_.offset), sc = float(np_.scale);
  for (float& v : result_) v = off + sc * v;
  return result_;
}

// ---------------------------------------------------------------------------------------------

CoarseNoise3D::CoarseNoise3D(const NoiseParams& np, int32_t seed, int step_xz, int step_y)
    : np_(np), seed_(seed), step_xz_(std::max(step_xz, 1)), step_y_(std::max(step_y, 1)) {}

// Samples the eight corners of the grid cell holding the point, with x varying fastest, then y,
// then z, as trilerp expects. With a step of 4, x = 10 lies between grid points 8 and 12 at
// fraction 0.5.
float CoarseNoise3D::value_at(int32_t x, int32_t y, int32_t z) const {
  int32_t gx = floor_div(x, step_xz_) * step_xz_, gy = floor_div(y, step_y_) * step_y_,
          gz = floor_div(z, step_xz_) * step_xz_;
  int32_t X = gx + step_xz_, Y = gy + step_y_, Z = gz + step_xz_;
  auto n = [&](int32_t a, int32_t b, int32_t c) { return noise_3d(np_, seed_, a, b, c); };
  const float c[8] = {n(gx, gy, gz), n(X, gy, gz), n(gx, Y, gz), n(X, Y, gz),
                      n(gx, gy, Z),  n(X, gy, Z),  n(gx, Y, Z),  n(X, Y, Z)};
  return trilerp(c, fraction(x - gx, step_xz_), fraction(y - gy, step_y_),
                 fraction(z - gz, step_xz_));
}

CoarseNoise3D::Grid CoarseNoise3D::grid(const Box& box) {
  Grid g;
  g.step_xz = step_xz_;
  g.step_y = step_y_;
  if (box.empty()) return g;
  g.origin = {floor_div(box.min.x, step_xz_) * step_xz_, floor_div(box.min.y, step_y_) * step_y_,
              floor_div(box.min.z, step_xz_) * step_xz_};
  // Box maxima are inclusive, and the last cell needs its far corner too. For x from 5 to 14 with
  // step 4 the origin is 4 and nx is 10 / 4 + 2 = 4: points 4, 8, 12 and 16.
  g.nx = floor_div(box.max.x - g.origin.x, step_xz_) + 2;
  g.ny = floor_div(box.max.y - g.origin.y, step_y_) + 2;
  g.nz = floor_div(box.max.z - g.origin.z, step_xz_) + 2;
  NoiseMap3D map(np_, seed_, g.nx, g.ny, g.nz);
  // Copied out of the local map so that g.values outlives it. The pointer refers to grid_, so a
  // later grid or fill call invalidates it, and it must not outlive this object.
  grid_ = map.fill(g.origin.x, g.origin.y, g.origin.z, step_xz_, step_y_, step_xz_);
  g.values = grid_.data();
  return g;
}

// Plain division is enough because a node inside the covered box is never below the origin. A grid
// made from an empty box has no values and must not be queried.
float CoarseNoise3D::Grid::interpolate(int32_t x, int32_t y, int32_t z) const {
  int i = (x - origin.x) / step_xz, j = (y - origin.y) / step_y, k = (z - origin.z) / step_xz;
  float c[8];
  corners(i, j, k, c);
  return trilerp(c, fraction(x - (origin.x + i * step_xz), step_xz),
                 fraction(y - (origin.y + j * step_y), step_y),
                 fraction(z - (origin.z + k * step_xz), step_xz));
}

// Goes through grid and so replaces the values behind any Grid obtained earlier.
void CoarseNoise3D::fill(const Box& box, std::vector<float>& out) {
  out.resize(size_t(box.volume()));
  if (box.empty()) return;
  const Grid g = grid(box);
  // Cell by cell: the corners are read once per cell, the fractions once per axis offset.
  Pos e = box.extent();
  float c[8];
  for (int k = 0; k + 1 < g.nz; ++k) {
    int32_t z0 = std::max(box.min.z, g.origin.z + k * g.step_xz);
    // Stops one node before the next grid plane, which belongs to the following cell, so each node
    // is written once. A range of 5 to 14 with step 4 splits into 5 .. 7, 8 .. 11 and 12 .. 14.
    int32_t z1 = std::min(box.max.z, g.origin.z + (k + 1) * g.step_xz - 1);
    for (int j = 0; j + 1 < g.ny; ++j) {
      int32_t y0 = std::max(box.min.y, g.origin.y + j * g.step_y);
      int32_t y1 = std::min(box.max.y, g.origin.y + (j + 1) * g.step_y - 1);
      for (int i = 0; i + 1 < g.nx; ++i) {
        int32_t x0 = std::max(box.min.x, g.origin.x + i * g.step_xz);
        int32_t x1 = std::min(box.max.x, g.origin.x + (i + 1) * g.step_xz - 1);
        if (x0 > x1 || y0 > y1 || z0 > z1) continue;
        g.corners(i, j, k, c);
        for (int32_t z = z0; z <= z1; ++z) {
          float tz = fraction(z - (g.origin.z + k * g.step_xz), g.step_xz);
          for (int32_t y = y0; y <= y1; ++y) {
            float ty = fraction(y - (g.origin.y + j * g.step_y), g.step_y);
            // Rows are indexed from the box minimum, while the fractions are measured from the
            // cell's grid point, which may lie outside the box.
            float* row = &out[(size_t(z - box.min.z) * e.y + size_t(y - box.min.y)) * e.x];
            for (int32_t x = x0; x <= x1; ++x)
              row[x - box.min.x] =
                  trilerp(c, fraction(x - (g.origin.x + i * g.step_xz), g.step_xz), ty, tz);
          }
        }
      }
    }
  }
}

}  // namespace engine
