// The two ore sets: their order, the height bands of the minerals, the blobs and the strata.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/mapgen/mapgen.h"
#include "mods/default/tests/worldgen_fixture.h"

namespace {

using engine::OreDef;
using engine::OreType;
using engine::testing::TestServer;

// Checks the ores registered for two map generators, "v6" and "biomes", against tables of expected
// values. This function starts a server on a world with the named generator and hands the ores
// back by value, so the list outlives the server. of_type narrows such a list to one kind, and the
// tables are then compared with it index by index, so moving a registration fails just as changing
// a number does.
std::vector<OreDef> ores_of(const char* mg_name) {
  TestServer s(default_test::world_with(mg_name));
  return s->mapgen().registered_ores();
}

// Keeps the matches in registration order. The table tests pair entry i with row i, so sorting or
// merging here would break them.
std::vector<OreDef> of_type(const std::vector<OreDef>& ores, OreType type) {
  std::vector<OreDef> out;
  for (const OreDef& o : ores)
    if (o.ore_type == type) out.push_back(o);
  return out;
}

TEST(Ores, StrataThenBlobsThenScatteredMinerals) {
  // Each ore replaces only its hosts, in registration order: nothing later lands inside an
  // earlier blob or stratum.
  auto kinds_of = [](const char* mg_name) {
    std::vector<OreType> out;
    for (const OreDef& o : ores_of(mg_name)) out.push_back(o.ore_type);
    return out;
  };
  // Expands counts into a flat list so a whole ordering is compared at once: {Blob, 4}, {Scatter,
  // 23} becomes 27 entries, four blobs and then 23 scatters. An interleaved registration fails
  // even when the totals agree.
  auto run = [](std::vector<std::pair<OreType, int>> parts) {
    std::vector<OreType> out;
    for (auto [t, n] : parts) out.insert(out.end(), size_t(n), t);
    return out;
  };
  EXPECT_EQ(kinds_of("v6"), run({{OreType::Blob, 4}, {OreType::Scatter, 23}}));
  EXPECT_EQ(kinds_of("biomes"),
            run({{OreType::Stratum, 5}, {OreType::Blob, 4}, {OreType::Scatter, 24}}));
}

// One scattered band: height range, cluster scarcity as the cube's edge, ores per cluster
// and cluster size.
struct Band {
  const char* ore;
  int y_min, y_max, edge, ores, size;
};

TEST(Ores, TheScatteredBandsOfEachSet) {
  // Bands of one mineral may overlap in this set: at height -100 both the -31000 to 64 and the
  // -31000 to 0 rows of coal apply. No row covers heights 65 to 1024.
  const std::vector<Band> v6 = {
      {"stone_with_coal", 1025, 31000, 8, 9, 3},
      {"stone_with_coal", -31000, 64, 8, 8, 3},
      {"stone_with_coal", -31000, 0, 24, 27, 6},
      {"stone_with_iron", 1025, 31000, 9, 12, 3},
      {"stone_with_iron", -31000, 0, 7, 5, 3},
      {"stone_with_iron", -31000, -64, 24, 27, 6},
      {"stone_with_copper", 1025, 31000, 9, 5, 3},
      {"stone_with_copper", -63, -16, 12, 4, 3},
      {"stone_with_copper", -31000, -64, 9, 5, 3},
      {"stone_with_tin", 1025, 31000, 10, 5, 3},
      {"stone_with_tin", -127, -32, 13, 4, 3},
      {"stone_with_tin", -31000, -128, 10, 5, 3},
      {"stone_with_gold", 1025, 31000, 13, 5, 3},
      {"stone_with_gold", -255, -64, 15, 3, 2},
      {"stone_with_gold", -31000, -256, 13, 5, 3},
      {"stone_with_mese", 1025, 31000, 14, 5, 3},
      {"stone_with_mese", -255, -64, 18, 3, 2},
      {"stone_with_mese", -31000, -256, 14, 5, 3},
      {"stone_with_diamond", 1025, 31000, 15, 4, 3},
      {"stone_with_diamond", -255, -128, 17, 4, 3},
      {"stone_with_diamond", -31000, -256, 15, 4, 3},
      {"mese", 1025, 31000, 36, 3, 2},
      {"mese", -31000, -1024, 36, 3, 2},
  };
  // Unlike in v6, the lower bands of a mineral meet without overlapping, as coal does with -127 to
  // 64 and then -31000 to -128. Tin and copper also come before iron here, and the rows must keep
  // that order because they are matched by position.
  const std::vector<Band> general = {
      {"stone_with_coal", 1025, 31000, 8, 9, 3},
      {"stone_with_coal", -127, 64, 8, 8, 3},
      {"stone_with_coal", -31000, -128, 12, 30, 5},
      {"stone_with_tin", 1025, 31000, 10, 5, 3},
      {"stone_with_tin", -127, -64, 13, 4, 3},
      {"stone_with_tin", -31000, -128, 10, 5, 3},
      {"stone_with_copper", 1025, 31000, 9, 5, 3},
      {"stone_with_copper", -127, -64, 12, 4, 3},
      {"stone_with_copper", -31000, -128, 9, 5, 3},
      {"stone_with_iron", 1025, 31000, 9, 12, 3},
      {"stone_with_iron", -255, -128, 7, 5, 3},
      {"stone_with_iron", -31000, -256, 12, 29, 5},
      {"stone_with_gold", 1025, 31000, 13, 5, 3},
      {"stone_with_gold", -511, -256, 15, 3, 2},
      {"stone_with_gold", -31000, -512, 13, 5, 3},
      {"stone_with_mese", 1025, 31000, 14, 5, 3},
      {"stone_with_mese", -1023, -512, 18, 3, 2},
      {"stone_with_mese", -31000, -1024, 14, 5, 3},
      {"stone_with_diamond", 1025, 31000, 15, 4, 3},
      {"stone_with_diamond", -2047, -1024, 17, 4, 3},
      {"stone_with_diamond", -31000, -2048, 15, 4, 3},
      {"mese", 1025, 31000, 36, 3, 2},
      {"mese", -4095, -2048, 36, 3, 2},
      {"mese", -31000, -4096, 28, 5, 3},
  };
  for (const auto& [mg_name, expected] : {std::pair{"v6", v6}, std::pair{"biomes", general}}) {
    SCOPED_TRACE(mg_name);
    std::vector<OreDef> got = of_type(ores_of(mg_name), OreType::Scatter);
    // Fatal, because the loop below runs to the size of got and a longer list would read past the
    // end of expected. It ends the whole test, so a mismatch in v6 leaves biomes unchecked.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Band& e = expected[i];
      SCOPED_TRACE(std::string(e.ore) + " " + std::to_string(e.y_min));
      EXPECT_EQ(got[i].ore, "default:" + std::string(e.ore));
      EXPECT_EQ(got[i].y_min, e.y_min);
      EXPECT_EQ(got[i].y_max, e.y_max);
      // The table holds the edge and the ore holds the volume: an edge of 8 means 512, and 36
      // means 46656.
      EXPECT_EQ(got[i].clust_scarcity, e.edge * e.edge * e.edge);
      EXPECT_EQ(got[i].clust_num_ores, e.ores);
      EXPECT_EQ(got[i].clust_size, e.size);
    }
  }
}

TEST(Ores, ScatteredMineralsLieInStoneInEveryBiome) {
  for (const char* mg_name : {"v6", "biomes"}) {
    SCOPED_TRACE(mg_name);
    for (const OreDef& o : of_type(ores_of(mg_name), OreType::Scatter)) {
      // The whole list is compared, so a second host would fail even with stone present.
      EXPECT_EQ(o.wherein, std::vector<std::string>{"default:stone"}) << o.ore;
      // An empty list stands for no biome limit. It must be empty in the biomes set too, where the
      // dirt blobs and the strata do carry one.
      EXPECT_TRUE(o.biomes.empty()) << o.ore;
    }
  }
}

TEST(Ores, TheBlobs) {
  // Holds just what varies between blobs. Scarcity, cluster size, threshold and the other noise
  // parameters are common to them and are written out in the loop.
  struct Blob {
    const char* ore;
    std::vector<std::string> wherein;
    int y_min, y_max;
    int32_t seed;
  };
  const std::vector<Blob> v6 = {
      {"default:clay", {"default:sand"}, -15, 0, -316},
      {"default:sand", {"default:stone", "default:desert_stone"}, -31, 0, 2316},
      {"default:dirt", {"default:stone"}, -31, 31000, 17676},
      {"default:gravel", {"default:stone"}, -31000, 31000, 766},
  };
  const std::vector<Blob> general = {
      {"default:clay", {"default:sand"}, -15, 0, -316},
      {"default:silver_sand", {"default:stone"}, -31000, 31000, 2316},
      {"default:dirt", {"default:stone"}, -31, 31000, 17676},
      {"default:gravel", {"default:stone"}, -31000, 31000, 766},
  };
  for (const auto& [mg_name, expected] : {std::pair{"v6", v6}, std::pair{"biomes", general}}) {
    SCOPED_TRACE(mg_name);
    TestServer s(default_test::world_with(mg_name));
    std::vector<OreDef> blobs = of_type(s->mapgen().registered_ores(), OreType::Blob);
    ASSERT_EQ(blobs.size(), expected.size());
    for (size_t i = 0; i < blobs.size(); ++i) {
      const OreDef& o = blobs[i];
      const Blob& e = expected[i];
      SCOPED_TRACE(e.ore);
      EXPECT_EQ(o.ore, e.ore);
      EXPECT_EQ(o.wherein, e.wherein);
      EXPECT_EQ(o.y_min, e.y_min);
      EXPECT_EQ(o.y_max, e.y_max);
      EXPECT_EQ(o.clust_scarcity, 16 * 16 * 16);
      EXPECT_EQ(o.clust_size, 5);
      EXPECT_EQ(o.noise_threshold, 0.0);
      // Has to stop the test when the noise is missing, since the next line dereferences the
      // optional.
      ASSERT_TRUE(o.noise_params.has_value());
      EXPECT_EQ(*o.noise_params, engine::NoiseParams(0.5, 0.2, {5, 5, 5}, e.seed, 1, 0.0));
      // Dirt in the biomes set is the one blob tied to biomes, and the next test checks its list.
      // mg_name is a plain char pointer, so it is wrapped in a string to compare text and not
      // addresses.
      if (o.ore != "default:dirt" || std::string(mg_name) == "v6") {
        EXPECT_TRUE(o.biomes.empty());
      }
    }
  }
}

TEST(Ores, DirtBlobsLieExactlyInTheBiomesWhoseFillerIsDirt) {
  TestServer s(default_test::world_with("biomes"));
  std::vector<std::string> dirt_filled;
  for (const engine::BiomeDef& b : s->mapgen().registered_biomes())
    if (b.node_filler == "default:dirt") dirt_filled.push_back(b.name);
  // Keeps the comparison below from passing on two empty lists. The number must change whenever a
  // biome gains or loses dirt as its filler.
  ASSERT_EQ(dirt_filled.size(), 8u);
  for (const OreDef& o : s->mapgen().registered_ores())
    if (o.ore_type == OreType::Blob && o.ore == "default:dirt") {
      // Order counts as well as content: the ore must list its biomes in the order they were
      // registered.
      EXPECT_EQ(o.biomes, dirt_filled);
    }
}

TEST(Ores, TheStrataLieInTheDesertsOnly) {
  struct Stratum {
    const char* ore;
    const char* wherein;
    int offset, thickness;
    const char* biome;
  };
  const Stratum expected[] = {
      {"default:silver_sandstone", "default:stone", 28, 4, "cold_desert"},
      {"default:silver_sandstone", "default:stone", 24, 2, "cold_desert"},
      {"default:desert_sandstone", "default:desert_stone", 28, 4, "desert"},
      {"default:desert_sandstone", "default:desert_stone", 24, 2, "desert"},
      {"default:sandstone", "default:desert_stone", 21, 2, "desert"},
  };
  std::vector<OreDef> strata = of_type(ores_of("biomes"), OreType::Stratum);
  ASSERT_EQ(strata.size(), std::size(expected));
  for (size_t i = 0; i < strata.size(); ++i) {
    const OreDef& o = strata[i];
    const Stratum& e = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(o.ore, e.ore);
    EXPECT_EQ(o.wherein, std::vector<std::string>{e.wherein});
    EXPECT_EQ(o.biomes, std::vector<std::string>{e.biome});
    EXPECT_EQ(o.clust_scarcity, 1);
    EXPECT_EQ(o.stratum_thickness, e.thickness);
    // The limits lie 18 nodes either side of the offset, two more than the noise scale of 16. An
    // offset of 28 gives 10 to 46, and 21 gives 3 to 39.
    EXPECT_EQ(o.y_min, e.offset - 18);
    EXPECT_EQ(o.y_max, e.offset + 18);
    ASSERT_TRUE(o.noise_params.has_value());
    const engine::NoiseParams& np = *o.noise_params;
    EXPECT_EQ(np.offset, e.offset);
    // Scale, spread, seed and octaves are the same for all five strata, so they rise and fall
    // together and differ by offset: the two silver sandstone layers stay 28 - 24 = 4 nodes apart.
    EXPECT_EQ(np.scale, 16);
    EXPECT_EQ(np.spread, (engine::Vec3{128, 128, 128}));
    EXPECT_EQ(np.seed, 90122);
    EXPECT_EQ(np.octaves, 1);
  }
}

}  // namespace
