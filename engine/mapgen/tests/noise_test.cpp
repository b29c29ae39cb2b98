/*
 * Checks that noise is varied, repeatable and the same whichever way it is computed. The first
 * tests sample WorldNoise directly for distinct values and for its dependence on both seeds. The
 * parameterised NoiseMaps test then fills whole 2D and 3D maps and compares each entry with the
 * point function given the same parameters and derived seed. The remaining tests cover the lower
 * bound of absolute-value noise, the coarse noise box fill against its own point lookup, and the
 * flag text parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/mapgen/noise.h"

namespace engine {
namespace {

// The dungeon-loot use: 3D noise sampled at whole positions with spread 1, turned into
// generator seeds. Every position must give its own seed.
TEST(Noise, VariedAtWholeNumbersWithSpreadOne) {
  NoiseParams np{0, 1, {1, 1, 1}, 10115, 4, 0.5};
  WorldNoise noise(np, 42);
  std::set<int64_t> seeds;
  int zeros = 0;
  for (int x = -10; x < 10; ++x)
    for (int z = -10; z < 10; ++z) {
      double v = noise.get_3d(x, 7, z);
      // Gradient noise is zero at its lattice points, and with spread 1 every position here is
      // one. Such noise would turn all 400 positions into the same seed.
      if (v == 0.0) ++zeros;
      // The product needs 64 bits, since summed octaves can pass 1 and overflow a 32-bit value.
      // For example, 0.25 gives 536870911 and -0.25 gives 536870912, because floor rounds down
      // before the sign is dropped.
      seeds.insert(std::llabs(int64_t(std::floor(v * 2147483647.0))));
    }
  EXPECT_EQ(zeros, 0);
  // 400 positions: collisions would mean the noise repeats on the lattice.
  EXPECT_GE(seeds.size(), 395u);

  // At most two of the 100 floats may be repeats.
  std::set<float> values2d;
  for (int x = 0; x < 100; ++x) values2d.insert(noise.get_2d(x, 3));
  EXPECT_GE(values2d.size(), 98u);
}

TEST(Noise, SeedsSeparateWorldsAndParameters) {
  NoiseParams np{0, 1, {50, 50, 50}, 7, 3, 0.5};
  // The worlds a and b differ only in world seed, a2 repeats a, and c below differs from a only in
  // the parameter seed.
  WorldNoise a(np, 1), b(np, 2), a2(np, 1);
  NoiseParams other = np;
  other.seed = 8;
  WorldNoise c(other, 1);
  int differ_world = 0, differ_params = 0;
  for (int i = 0; i < 50; ++i) {
    double x = i * 13.7, y = i * -3.1;
    EXPECT_EQ(a.get_2d(x, y), a2.get_2d(x, y));
    // The comparison adds 0 or 1. The limits below let up to four of the 50 points agree by
    // chance.
    differ_world += a.get_2d(x, y) != b.get_2d(x, y);
    differ_params += a.get_2d(x, y) != c.get_2d(x, y);
  }
  EXPECT_GT(differ_world, 45);
  EXPECT_GT(differ_params, 45);
}

struct MapCase {
  const char* label;
  NoiseParams np;
};

// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// case.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.label; }

class NoiseMaps : public ::testing::TestWithParam<MapCase> {};

// The maps are the fast path of the generators; the point functions answer the queries.
// They must agree exactly, or a query would describe a world other than the generated one.
TEST_P(NoiseMaps, MapsEqualPointValues) {
  const NoiseParams& np = GetParam().np;
  // The maps and the point functions take this already combined seed, so both sides must be given
  // the same one.
  int32_t seed = noise_seed(99, np.seed);
  NoiseMap2D m2(np, seed, 37, 23);
  // The x range runs from -19 to 17, so the map crosses zero, where rounding toward zero instead
  // of down would show.
  m2.fill(-19, 5);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      ASSERT_EQ(m2.at(x, y), noise_2d(np, seed, -19 + x, 5 + y)) << x << "," << y;

  NoiseMap3D m3(np, seed, 11, 9, 7);
  // The steps differ per axis, so swapped axes would be noticed: x runs from -40 to -10, y from -3
  // to 13 and z from 100 to 130.
  m3.fill(-40, -3, 100, 3, 2, 5);
  for (int z = 0; z < 7; ++z)
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 11; ++x)
        ASSERT_EQ(m3.at(x, y, z), noise_3d(np, seed, -40 + 3 * x, -3 + 2 * y, 100 + 5 * z));

  // The bound is two-sided for every case, and 1e-4 allows for float rounding.
  double dev = np.max_deviation();
  for (float v : m2.result()) {
    EXPECT_GE(v, np.offset - dev - 1e-4);
    EXPECT_LE(v, np.offset + dev + 1e-4);
  }
}

// The label becomes part of the test name, so it may hold only letters, digits and underscores and
// must be unique.
INSTANTIATE_TEST_SUITE_P(
    Params, NoiseMaps,
    ::testing::Values(MapCase{"defaults", NoiseParams{0, 1, {40, 30, 20}, 5, 3, 0.5}},
                      MapCase{"eased_offset", NoiseParams{10, 4, {7, 7, 7}, -3, 2, 0.7, 2.0,
                                                          NOISE_FLAG_EASED}},
                      MapCase{"absvalue", NoiseParams{-0.7, 4, {16, 16, 16}, 513, 1, 0.0, 2.0,
                                                      NOISE_FLAG_ABSVALUE | NOISE_FLAG_EASED}},
                      MapCase{"spread_one", NoiseParams{0, 1, {1, 1, 1}, 10115, 4, 0.5}},
                      MapCase{"lacunarity", NoiseParams{0, 2, {100, 50, 100}, 1, 5, 0.6, 2.7}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Noise, AbsValueNeverBelowOffset) {
  // With a positive scale and an absolute value, noise can only add to the offset of -0.7.
  NoiseParams np{-0.7, 4, {16, 16, 16}, 513337, 1, 0.0, 2.0, NOISE_FLAG_ABSVALUE | NOISE_FLAG_EASED};
  NoiseMap2D m(np, noise_seed(3, np.seed), 64, 64);
  for (float v : m.fill(0, 0)) EXPECT_GE(v, -0.7f - 1e-6f);
}

TEST(Noise, CoarseNoiseFillMatchesPointValue) {
  NoiseParams np{0, 1, {56, 36, 56}, 3, 3, 0.5};
  CoarseNoise3D coarse(np, noise_seed(5, np.seed), 4, 4);
  // The box starts off any multiple of 4 on all three axes and crosses zero in x and y, so partial
  // cells and negative positions are both covered.
  Box box{{-9, -5, 13}, {6, 10, 21}};
  std::vector<float> out;
  coarse.fill(box, out);
  // The fill order is x fastest, then y, then z, and i follows it through all 16 * 16 * 9 = 2304
  // values.
  size_t i = 0;
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y)
      for (int32_t x = box.min.x; x <= box.max.x; ++x, ++i)
        ASSERT_EQ(out[i], coarse.value_at(x, y, z)) << x << "," << y << "," << z;
}

TEST(Noise, FlagsParse) {
  // Named flags replace the default set unless the text also says "defaults": "eased" alone yields
  // just that flag, and an unknown word yields 0. Mapgen flag text works differently and starts
  // from its defaults.
  struct Case {
    const char* text;
    uint32_t flags;
  } cases[] = {
      {"", NOISE_FLAG_DEFAULTS},
      {"absvalue, eased", NOISE_FLAG_ABSVALUE | NOISE_FLAG_EASED},
      {"eased", NOISE_FLAG_EASED},
      {"defaults, noeased", NOISE_FLAG_DEFAULTS},
      {"defaults,absvalue", NOISE_FLAG_DEFAULTS | NOISE_FLAG_ABSVALUE},
      {"bogus", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_noise_flags(c.text), c.flags) << c.text;
}

}  // namespace
}  // namespace engine
