// The biomes: their climate families, the ground each one builds at its own climate point,
// and the water, cave and dungeon nodes they set.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/mapgen/mapgen.h"
#include "engine/world/voxel_area.h"
#include "mods/default/tests/worldgen_fixture.h"

namespace {

using engine::BiomeDef;
using engine::Pos;
using engine::testing::TestServer;

// The size test comes first because the subtraction is unsigned and would wrap round for a suffix
// longer than s.
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The family a biome belongs to: its name without the band suffix.
std::string family_of(const std::string& name) {
  // Only these endings are cut, not whatever follows the last underscore: "tundra_highland" gives
  // "tundra", while "cold_desert" comes back whole. A band with a new ending would count as a
  // family of its own until the ending is added here.
  for (const char* suffix :
       {"_ocean", "_under", "_beach", "_dunes", "_shore", "_swamp", "_highland"})
    if (ends_with(name, suffix)) return name.substr(0, name.size() - std::string(suffix).size());
  return name;
}

// One climate family: all of its bands share the heat and humidity. The "_under" band is left out
// of the list, as the test appends it to every family.
struct Family {
  const char* name;
  double heat, humidity;
  std::vector<std::pair<std::string, int>> bands;  // from the top down: name, lowest y
};

// Walks the registered biomes and the expected bands in step, so the families below must stand in
// registration order. A biome moved elsewhere in the list fails here even if its own values are
// right.
TEST(Biomes, EachFamilyStacksFromBottomToTopWithoutGapOrOverlap) {
  const std::vector<Family> expected = {
      {"icesheet", 0, 73, {{"icesheet", -8}, {"icesheet_ocean", -255}}},
      {"tundra",
       0,
       40,
       {{"tundra_highland", 47}, {"tundra", 2}, {"tundra_beach", -3}, {"tundra_ocean", -255}}},
      {"taiga", 25, 70, {{"taiga", 4}, {"taiga_ocean", -255}}},
      {"snowy_grassland", 20, 35, {{"snowy_grassland", 4}, {"snowy_grassland_ocean", -255}}},
      {"grassland", 50, 35, {{"grassland", 6}, {"grassland_dunes", 4}, {"grassland_ocean", -255}}},
      {"coniferous_forest",
       45,
       70,
       {{"coniferous_forest", 6},
        {"coniferous_forest_dunes", 4},
        {"coniferous_forest_ocean", -255}}},
      {"deciduous_forest",
       60,
       68,
       {{"deciduous_forest", 1}, {"deciduous_forest_shore", -1}, {"deciduous_forest_ocean", -255}}},
      {"desert", 92, 16, {{"desert", 4}, {"desert_ocean", -255}}},
      {"sandstone_desert", 60, 0, {{"sandstone_desert", 4}, {"sandstone_desert_ocean", -255}}},
      {"cold_desert", 40, 0, {{"cold_desert", 4}, {"cold_desert_ocean", -255}}},
      {"savanna", 89, 42, {{"savanna", 1}, {"savanna_shore", -1}, {"savanna_ocean", -255}}},
      {"rainforest",
       86,
       65,
       {{"rainforest", 1}, {"rainforest_swamp", -1}, {"rainforest_ocean", -255}}},
  };
  TestServer s(default_test::world_with("biomes"));
  const std::vector<BiomeDef>& biomes = s->mapgen().registered_biomes();
  // The table lists 31 bands, and each of the 12 families adds one "_under" band, which makes 43.
  ASSERT_EQ(biomes.size(), 43u);
  // Registered family by family, each from the top down, every band reaching down to the
  // next and the last ("_under") down to the bottom of the world.
  size_t i = 0;
  for (const Family& f : expected) {
    SCOPED_TRACE(f.name);
    // Holds the y_max expected of the next band and starts each family at the top of the world.
    int32_t top = 31000;
    std::vector<std::pair<std::string, int>> bands = f.bands;
    bands.emplace_back(std::string(f.name) + "_under", -31000);
    for (const auto& [name, y_min] : bands) {
      // Stops the test before the index can run past the end of the registered list.
      ASSERT_LT(i, biomes.size());
      const BiomeDef& b = biomes[i++];
      EXPECT_EQ(b.name, name);
      EXPECT_EQ(b.y_max, top) << name;
      EXPECT_EQ(b.y_min, y_min) << name;
      EXPECT_EQ(b.heat_point, f.heat) << name;
      EXPECT_EQ(b.humidity_point, f.humidity) << name;
      EXPECT_EQ(family_of(b.name), f.name);
      // The next band must begin right under this one. For the tundra this gives 31000 to 47, 46
      // to 2, 1 to -3, -4 to -255 and, for "_under", -256 to -31000.
      top = y_min - 1;
    }
  }
}

// Feeds each biome's own climate point and two heights of its band to a chooser that knows all the
// biomes, so a biome fails if another one wins at its own point.
TEST(Biomes, AtItsClimatePointAndHeightEachBiomeIsTheOneChosen) {
  TestServer s(default_test::world_with("biomes"));
  const engine::Mapgen& mg = s->mapgen();
  const std::vector<BiomeDef>& biomes = mg.registered_biomes();
  engine::BiomeChooser chooser(biomes, mg.settings().seed);
  for (size_t i = 0; i < biomes.size(); ++i) {
    const BiomeDef& b = biomes[i];
    // Both points are optional values and are dereferenced below, so a biome without them has to
    // end the test here.
    ASSERT_TRUE(b.heat_point && b.humidity_point) << b.name;
    // The lowest node of the band: the band above reaches down into it by its vertical blend
    // only when it is narrower than that blend, which no band is.
    for (int32_t y : {b.y_min, b.y_min + (b.y_max - b.y_min) / 2}) {
      engine::BiomeId got =
          chooser.choose(float(*b.heat_point), float(*b.humidity_point), {7, y, -3});
      EXPECT_EQ(mg.get_biome_name(got).value_or("none"), b.name) << "at y " << y;
    }
  }
}

// The ground a biome builds: dust over the top layer over the filler over its stone.
struct Ground {
  // The registered biome name, used as it is; the node names below are written without their
  // "default:" prefix, which full() adds.
  const char* biome;
  const char* dust;
  const char* top;
  const char* filler;
  // The number of filler nodes expected directly under the top node; with 0 the stone follows at
  // once.
  int depth_filler;
  const char* stone;
};

// Empty names: not set (no dust; the stone of the band for top and filler; the base stone).
constexpr Ground GROUNDS[] = {
    {"icesheet", "snowblock", "snowblock", "snowblock", 3, "cave_ice"},
    {"icesheet_ocean", "", "sand", "sand", 3, ""},
    {"icesheet_under", "", "", "", 0, ""},
    {"tundra_highland", "snow", "", "", 0, ""},
    {"tundra", "", "permafrost_with_stones", "permafrost", 1, ""},
    {"tundra_beach", "", "gravel", "gravel", 2, ""},
    {"tundra_ocean", "", "sand", "sand", 3, ""},
    {"tundra_under", "", "", "", 0, ""},
    {"taiga", "snow", "dirt_with_snow", "dirt", 3, ""},
    {"taiga_ocean", "", "sand", "sand", 3, ""},
    {"taiga_under", "", "", "", 0, ""},
    {"snowy_grassland", "snow", "dirt_with_snow", "dirt", 1, ""},
    {"snowy_grassland_ocean", "", "sand", "sand", 3, ""},
    {"snowy_grassland_under", "", "", "", 0, ""},
    {"grassland", "", "dirt_with_grass", "dirt", 1, ""},
    {"grassland_dunes", "", "sand", "sand", 2, ""},
    {"grassland_ocean", "", "sand", "sand", 3, ""},
    {"grassland_under", "", "", "", 0, ""},
    {"coniferous_forest", "", "dirt_with_coniferous_litter", "dirt", 3, ""},
    {"coniferous_forest_dunes", "", "sand", "sand", 3, ""},
    {"coniferous_forest_ocean", "", "sand", "sand", 3, ""},
    {"coniferous_forest_under", "", "", "", 0, ""},
    {"deciduous_forest", "", "dirt_with_grass", "dirt", 3, ""},
    {"deciduous_forest_shore", "", "dirt", "dirt", 3, ""},
    {"deciduous_forest_ocean", "", "sand", "sand", 3, ""},
    {"deciduous_forest_under", "", "", "", 0, ""},
    {"desert", "", "desert_sand", "desert_sand", 1, "desert_stone"},
    {"desert_ocean", "", "sand", "sand", 3, "desert_stone"},
    {"desert_under", "", "", "", 0, ""},
    {"sandstone_desert", "", "sand", "sand", 1, "sandstone"},
    {"sandstone_desert_ocean", "", "sand", "sand", 3, "sandstone"},
    {"sandstone_desert_under", "", "", "", 0, ""},
    {"cold_desert", "", "silver_sand", "silver_sand", 1, ""},
    {"cold_desert_ocean", "", "sand", "sand", 3, ""},
    {"cold_desert_under", "", "", "", 0, ""},
    {"savanna", "", "dry_dirt_with_dry_grass", "dry_dirt", 1, ""},
    {"savanna_shore", "", "dry_dirt", "dry_dirt", 3, ""},
    {"savanna_ocean", "", "sand", "sand", 3, ""},
    {"savanna_under", "", "", "", 0, ""},
    {"rainforest", "", "dirt_with_rainforest_litter", "dirt", 3, ""},
    {"rainforest_swamp", "", "dirt", "dirt", 3, ""},
    {"rainforest_ocean", "", "sand", "sand", 3, ""},
    {"rainforest_under", "", "", "", 0, ""},
};

// An empty name yields otherwise unchanged, so the fallback must already be a complete node name:
// "sand" gives "default:sand", while an empty dust gives "air".
std::string full(const char* name, const char* otherwise) {
  return *name ? "default:" + std::string(name) : std::string(otherwise);
}

// For every row of GROUNDS, builds a small flat world from the registered definitions of one
// family, generates it and reads single nodes of one column from the top layer down to the stone,
// then upwards to the dust or the water.
TEST(Biomes, EachBiomeBuildsItsOwnGroundAtItsClimatePoint) {
  TestServer s(default_test::world_with("biomes"));
  const engine::Mapgen& registered = s->mapgen();
  const engine::ContentRegistry& content = s.content();
  for (const Ground& g : GROUNDS) {
    SCOPED_TRACE(g.biome);
    const BiomeDef* b = default_test::find_biome(registered, g.biome);
    // Ends the whole test rather than this row, since b is dereferenced from here on.
    ASSERT_NE(b, nullptr);
    // A flat world of this biome's family alone, so that the whole world stands at the
    // family's climate point; its ground lies inside this biome's band, at least 9 above
    // the water when the band is open upwards.
    const int32_t ground = b->y_min == -31000             ? -300
                           : b->y_max == 31000            ? std::max(b->y_min, 1) + 9
                           : ends_with(b->name, "_ocean") ? -20
                                                          : b->y_min;
    engine::MapgenSettings ms;
    ms.mg_name = "flat";
    ms.seed = 99;
    ms.chunksize = 1;
    ms.flat_ground_level = ground;
    // Only biomes and light are switched on. Caves, dungeons and decorations stay off, as they
    // could replace the very nodes that are compared below.
    ms.flags = engine::MG_BIOMES | engine::MG_LIGHT;
    engine::Mapgen mg(s.log(), ms);
    // The whole family is registered, not just the biome under test, so that the heights above and
    // below its band also belong to a biome, as in the real world.
    for (const BiomeDef& other : registered.registered_biomes())
      if (family_of(other.name) == family_of(b->name)) mg.register_biome(other);
    mg.prepare(content);
    // Generates the chunk holding height y afresh on each call and reads the node at x 5, z 5.
    // floor_div rounds down, which matters below zero: y -20 lies in block -2 (-32 to -17),
    // whereas plain division would give -1.
    auto name_at = [&](int32_t y) {
      engine::VoxelBuffer buf;
      mg.generate(mg.chunk_minp_of_block({0, engine::floor_div(y, 16), 0}), buf);
      return content.get_name(buf.data[buf.area.index(Pos{5, y, 5})]);
    };
    const std::string stone = full(g.stone, "default:stone");
    // The fallback can be plain stone because no row leaves the top empty while naming a stone of
    // its own.
    EXPECT_EQ(name_at(ground), full(g.top, "default:stone"));
    for (int i = 1; i <= g.depth_filler; ++i)
      EXPECT_EQ(name_at(ground - i), full(g.filler, "default:stone")) << "filler " << i;
    // Below the band another biome decides the stone, so the node under the filler is compared
    // only while it is still inside. The desert has its ground at 13 and one filler node, so 11 is
    // checked; grassland_dunes has its ground at 4 and two filler nodes, so 1 falls below its band
    // and is skipped.
    if (ground - g.depth_filler - 1 >= b->y_min) {
      EXPECT_EQ(name_at(ground - g.depth_filler - 1), stone);
    }
    // Lower ground lies under the water, where the node above it is neither dust nor air.
    if (ground >= 1) {
      EXPECT_EQ(name_at(ground + 1), full(g.dust, "air"));
    }
    // The ice sheet freezes the top 10 nodes of its water (down to -8); other seas stay
    // open.
    const std::string water_top =
        family_of(b->name) == "icesheet" ? "default:ice" : "default:water_source";
    // The water surface is at y 1. Each check below runs only if the ground is lower than the
    // height it reads: a ground of -3 gets just this one, while -20 and -300 get all three.
    if (ground < 1) {
      EXPECT_EQ(name_at(1), water_top);
    }
    if (ground < -8) {
      EXPECT_EQ(name_at(-8), water_top);
    }
    // The first node under the ten that may be frozen, so even the ice sheet has open water here.
    if (ground < -9) {
      EXPECT_EQ(name_at(-9), "default:water_source");
    }
  }
}

// Derives the expected nodes from each biome's name alone, and reads the definitions without
// generating any terrain. An empty string means that the biome does not set the node.
TEST(Biomes, WaterCaveAndDungeonNodesFollowTheBiomeName) {
  TestServer s(default_test::world_with("biomes"));
  for (const BiomeDef& b : s->mapgen().registered_biomes()) {
    SCOPED_TRACE(b.name);
    // The "_under" band of the ice sheet is not included, so it must leave its water top unset.
    const bool ice = b.name == "icesheet" || b.name == "icesheet_ocean";
    EXPECT_EQ(b.node_water_top, ice ? "default:ice" : "");
    if (ice) {
      EXPECT_EQ(b.depth_water_top, 10);
    }
    EXPECT_EQ(b.node_river_water, b.name == "icesheet" ? "default:ice" : "");
    EXPECT_EQ(b.node_water, "");

    // Stays empty for surface bands, which must list no cave liquid at all. The vectors are
    // compared whole, so the order of water and lava counts too.
    std::vector<std::string> cave;
    if (ends_with(b.name, "_ocean")) cave = {"default:water_source"};
    if (ends_with(b.name, "_under")) cave = {"default:water_source", "default:lava_source"};
    EXPECT_EQ(b.node_cave_liquid, cave);

    // The three entries are the main node, the alternative and the stair. This set holds unless a
    // name below replaces it as a whole, so icesheet_ocean and the "_under" bands of both deserts
    // keep cobble.
    std::vector<std::string> dungeon = {"default:cobble", "default:mossycobble",
                                        "stairs:stair_cobble"};
    if (b.name == "icesheet") dungeon = {"default:ice", "", "stairs:stair_ice"};
    if (b.name == "desert" || b.name == "desert_ocean")
      dungeon = {"default:desert_stone", "", "stairs:stair_desert_stone"};
    if (b.name == "sandstone_desert" || b.name == "sandstone_desert_ocean")
      dungeon = {"default:sandstonebrick", "", "stairs:stair_sandstone_block"};
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas and pass too many arguments to the macro.
    EXPECT_EQ((std::vector<std::string>{b.node_dungeon, b.node_dungeon_alt, b.node_dungeon_stair}),
              dungeon);
  }
}

TEST(Biomes, OnlyTheListedBandsBlendIntoTheBandBelow) {
  // Holds only the bands with a blend. Every biome is visited, and one that is absent here must
  // have a blend of exactly 0, so a new blend has to be entered in this table.
  const std::map<std::string, int> blends = {
      {"tundra", 4},
      {"tundra_beach", 1},
      {"tundra_ocean", 1},
      {"taiga_ocean", 1},
      {"snowy_grassland_ocean", 1},
      {"grassland_dunes", 1},
      {"coniferous_forest_dunes", 1},
      {"deciduous_forest_ocean", 1},
      {"desert_ocean", 1},
      {"cold_desert_ocean", 1},
      {"savanna_ocean", 1},
      {"rainforest_ocean", 1},
  };
  TestServer s(default_test::world_with("biomes"));
  for (const BiomeDef& b : s->mapgen().registered_biomes()) {
    auto it = blends.find(b.name);
    EXPECT_EQ(b.vertical_blend, it == blends.end() ? 0 : it->second) << b.name;
  }
}

TEST(Biomes, TheBandsWithoutGroundOfTheirOwnSetNoGroundNodes) {
  TestServer s(default_test::world_with("biomes"));
  for (const BiomeDef& b : s->mapgen().registered_biomes()) {
    const bool under = ends_with(b.name, "_under");
    // Besides the "_under" bands only tundra_highland goes on to the checks. It shares their empty
    // top, filler and stone, but has snow as dust and a gravel riverbed two nodes deep.
    if (!under && b.name != "tundra_highland") continue;
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.node_top, "");
    EXPECT_EQ(b.node_filler, "");
    EXPECT_EQ(b.node_stone, "");
    EXPECT_EQ(b.node_dust, under ? "" : "default:snow");
    EXPECT_EQ(b.node_riverbed, under ? "" : "default:gravel");
    if (!under) {
      EXPECT_EQ(b.depth_riverbed, 2);
    }
  }
}

// Starts a second server with biomes just to obtain names to ask for: the v6 list is expected to
// be empty, so looping over it would check nothing. The absence is tested in three ways, by the
// list, by name and by position.
TEST(Biomes, TheV6GeneratorHasNone) {
  TestServer biomes(default_test::world_with("biomes"));
  TestServer v6(default_test::world_with("v6"));
  EXPECT_TRUE(v6->mapgen().registered_biomes().empty());
  for (const BiomeDef& b : biomes->mapgen().registered_biomes())
    EXPECT_FALSE(v6->mapgen().get_biome_id(b.name).has_value()) << b.name;
  EXPECT_FALSE(v6->mapgen().get_biome_data({0, 10, 0}).has_value());
}

}  // namespace
