// A newcomer's world: the chunks around the spawn point of a few fixed seeds, generated
// with the whole base package, and read back. What must appear there appears, and nothing
// lies where the registrations do not allow it: surface nodes only in their biomes,
// minerals only in their height bands, decorations only in their biomes and height ranges.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/mapgen/mapgen.h"
#include "engine/world/voxel_area.h"
#include "mods/default/tests/worldgen_fixture.h"

namespace {

using engine::ContentId;
using engine::Pos;
using engine::testing::TestServer;
using Names = std::set<std::string>;

// Nodes that only the top, filler or dust of certain biomes, or decorations limited to
// them, put into a column: the biome of the column's surface must be one of these.
const std::map<std::string, Names> COLUMN_BIOMES = {
    {"default:desert_sand", {"desert"}},
    {"default:dirt_with_grass", {"grassland", "deciduous_forest"}},
    {"default:dirt_with_snow", {"taiga", "snowy_grassland"}},
    {"default:dirt_with_coniferous_litter", {"coniferous_forest"}},
    {"default:dirt_with_rainforest_litter", {"rainforest"}},
    {"default:dry_dirt_with_dry_grass", {"savanna"}},
    {"default:permafrost_with_stones", {"tundra"}},
    {"default:permafrost_with_moss", {"tundra"}},
    {"default:permafrost", {"tundra"}},
    {"default:snowblock", {"icesheet", "icesheet_ocean"}},
    {"default:snow",
     {"taiga", "taiga_ocean", "snowy_grassland", "snowy_grassland_ocean", "tundra_highland",
      "tundra", "tundra_beach"}},
    {"default:grass_1", {"grassland", "deciduous_forest"}},
    {"default:grass_5", {"grassland", "deciduous_forest"}},
    {"default:dry_grass_1", {"savanna"}},
    {"default:dry_grass_5", {"savanna"}},
    {"default:fern_1", {"coniferous_forest"}},
    {"default:junglegrass", {"rainforest"}},
    {"default:marram_grass_1", {"coniferous_forest_dunes", "grassland_dunes"}},
    {"default:sand_with_kelp",
     {"taiga_ocean", "snowy_grassland_ocean", "grassland_ocean", "coniferous_forest_ocean",
      "deciduous_forest_ocean", "sandstone_desert_ocean", "cold_desert_ocean"}},
    {"default:coral_green", {"desert_ocean", "savanna_ocean", "rainforest_ocean"}},
};

// Nodes that only the stone or the strata of certain biomes are made of: the biome at the
// node itself must be one of these.
const std::map<std::string, Names> NODE_BIOMES = {
    {"default:desert_stone", {"desert", "desert_ocean"}},
    {"default:sandstone", {"desert", "sandstone_desert", "sandstone_desert_ocean"}},
    {"default:cave_ice", {"icesheet"}},
    {"default:silver_sandstone", {"cold_desert"}},
    {"default:desert_sandstone", {"desert"}},
};

// Heights at which a node may lie. Minerals also lie in the high band from 1025 up.
struct Band {
  int lo, hi;
  bool high_band;
};
const std::map<std::string, Band> GENERAL_HEIGHTS = {
    {"default:stone_with_coal", {-31000, 64, true}},
    {"default:stone_with_tin", {-31000, -64, true}},
    {"default:stone_with_copper", {-31000, -64, true}},
    {"default:stone_with_iron", {-31000, -128, true}},
    {"default:stone_with_gold", {-31000, -256, true}},
    {"default:stone_with_mese", {-31000, -512, true}},
    {"default:stone_with_diamond", {-31000, -1024, true}},
    {"default:mese", {-31000, -2048, true}},
    {"default:clay", {-15, 0, false}},
    {"default:papyrus", {1, 4, false}},
    {"default:sand_with_kelp", {-10, -5, false}},
    {"default:coral_green", {-8, -2, false}},
    {"default:coral_skeleton", {-8, -2, false}},
    {"default:marram_grass_1", {5, 7, false}},
    {"default:silver_sandstone", {6, 46, false}},
    {"default:desert_sandstone", {6, 46, false}},
};

// The same for the "v6" world: its own mineral bands, and its papyrus on grass at y 1.
const std::map<std::string, Band> MGV6_HEIGHTS = {
    {"default:stone_with_coal", {-31000, 64, true}},
    {"default:stone_with_iron", {-31000, 0, true}},
    {"default:stone_with_copper", {-31000, -16, true}},
    {"default:stone_with_tin", {-31000, -32, true}},
    {"default:stone_with_gold", {-31000, -64, true}},
    {"default:stone_with_mese", {-31000, -64, true}},
    {"default:stone_with_diamond", {-31000, -128, true}},
    {"default:mese", {-31000, -1024, true}},
    {"default:clay", {-15, 0, false}},
    {"default:papyrus", {2, 5, false}},
};

struct Survey {
  std::optional<int32_t> spawn;
  std::map<std::string, long> biomes;           // surface columns of each biome
  std::map<std::string, long> nodes;            // nodes of each kind
  std::map<std::string, long> decorations;      // placements of each decoration ("" unnamed)
  std::map<std::string, std::string> problems;  // each kind of fault once, with a place

  void problem(const std::string& kind, Pos where) {
    problems.emplace(kind, engine::pos_to_string(where));
  }
};

// Generates the chunks around the spawn point (3 by 3 at its height, and two more under
// the middle one, down to where iron begins) and reads them back.
Survey survey(const std::string& mg_name, uint64_t seed) {
  Survey out;
  const bool v6 = mg_name == "v6";
  const std::map<std::string, Band>& heights = v6 ? MGV6_HEIGHTS : GENERAL_HEIGHTS;
  TestServer s(default_test::world_with(mg_name, 5, seed));
  engine::Mapgen& mg = s->mapgen();
  const engine::ContentRegistry& content = s.content();
  const std::vector<engine::DecorationDef>& decos = mg.registered_decorations();
  std::vector<engine::DecorationId> all;
  for (size_t i = 0; i < decos.size(); ++i) all.push_back(engine::DecorationId(i));
  mg.set_gen_notify(0, all);

  // Which surface nodes each biome may show: its top and riverbed, and what a decoration
  // that takes the place of the surface puts there.
  std::map<std::string, Names> surfaces;
  for (const engine::BiomeDef& b : mg.registered_biomes()) {
    if (b.node_top.empty()) continue;  // the stone shows, with whatever blobs lie in it
    Names& allowed = surfaces[b.name];
    allowed.insert(b.node_top);
    allowed.insert(b.node_riverbed.empty() ? b.node_top : b.node_riverbed);
    if (allowed.count("default:sand")) allowed.insert("default:clay");
  }
  for (const engine::DecorationDef& d : decos)
    if ((d.flags & engine::DECO_FORCE_PLACEMENT) && d.place_offset_y == -1)
      for (const std::string& b : d.biomes)
        surfaces[b].insert(d.decoration.begin(), d.decoration.end());

  std::vector<std::string> names(size_t(content.max_content_id()) + 1);
  for (size_t id = 0; id < names.size(); ++id) names[id] = content.get_name(ContentId(id));
  auto biome_name = [&](engine::BiomeId id) { return mg.get_biome_name(id).value_or("none"); };
  auto node_biome = [&](Pos p) {
    auto d = mg.get_biome_data(p);
    return d ? biome_name(d->biome) : std::string("none");
  };

  out.spawn = mg.get_spawn_level(0, 0);
  if (!out.spawn) return out;
  std::vector<Pos> chunks;
  for (int cz = -1; cz <= 1; ++cz)
    for (int cx = -1; cx <= 1; ++cx)
      chunks.push_back(mg.chunk_minp_of_block(engine::block_of(Pos{cx * 80, *out.spawn, cz * 80})));
  for (int below : {1, 2}) chunks.push_back(chunks[4] - Pos{0, below * 80, 0});

  engine::VoxelBuffer buf;
  for (Pos minp : chunks) {
    engine::GenerationResult r = mg.generate(minp, buf);
    const engine::Box& box = r.chunk;
    for (int32_t z = box.min.z; z <= box.max.z; ++z) {
      for (int32_t x = box.min.x; x <= box.max.x; ++x) {
        const size_t c = r.column(x, z);
        const int32_t top = r.heightmap[c];
        const bool surface_here = top >= box.min.y && top < box.max.y;
        const std::string biome = surface_here ? biome_name(r.biomemap[c]) : "";
        if (surface_here) {
          ++out.biomes[biome];
          const std::string& n = names[buf.data[buf.area.index(x, top, z)]];
          const engine::NodeDef& def = content.node_def(buf.data[buf.area.index(x, top, z)]);
          auto it = surfaces.find(biome);
          // Caves may open the surface (and trees beside them grow into the hole); the
          // ground left must be what the biome allows.
          if (n != "air" && def.is_ground_content && def.liquidtype == "none" &&
              it != surfaces.end() && !it->second.count(n))
            out.problem("surface " + n + " in " + biome, {x, top, z});
        }
        for (int32_t y = box.min.y; y <= box.max.y; ++y) {
          const std::string& n = names[buf.data[buf.area.index(x, y, z)]];
          ++out.nodes[n];
          if (auto it = COLUMN_BIOMES.find(n);
              !v6 && it != COLUMN_BIOMES.end() && surface_here && !it->second.count(biome))
            out.problem(n + " in a column of " + biome, {x, y, z});
          if (auto it = NODE_BIOMES.find(n); !v6 && it != NODE_BIOMES.end()) {
            std::string b = node_biome({x, y, z});
            if (!it->second.count(b)) out.problem(n + " in " + b, {x, y, z});
          }
          if (auto it = heights.find(n); it != heights.end()) {
            const Band& band = it->second;
            if ((y < band.lo || y > band.hi) && !(band.high_band && y >= 1025))
              out.problem(n + " outside its heights", {x, y, z});
          }
        }
      }
    }
    for (const auto& [id, placed] : r.gennotify.decoration) {
      const engine::DecorationDef& d = decos[id];
      for (Pos p : placed) {
        ++out.decorations[d.name];
        const std::string label = d.name.empty() ? "decoration #" + std::to_string(id) : d.name;
        if (p.y < d.y_min || p.y > d.y_max) out.problem(label + " outside its heights", p);
        if (d.biomes.empty()) continue;
        const size_t c = r.column(p.x, p.z);
        std::string b = r.heightmap[c] == p.y ? biome_name(r.biomemap[c]) : node_biome(p);
        if (!default_test::contains(d.biomes, b)) out.problem(label + " in " + b, p);
      }
    }
  }
  return out;
}

struct World {
  uint64_t seed;
  std::vector<std::string> biomes;       // each covers part of the ground around the spawn
  std::vector<std::string> decorations;  // each placed at least once
  std::vector<std::string> nodes;        // each present
};

const World WORLDS[] = {
    {66,
     {"grassland", "deciduous_forest", "grassland_dunes", "grassland_ocean"},
     {"default:apple_tree", "default:apple_log", "default:aspen_tree", "default:bush",
      "default:blueberry_bush", "default:grass_1", "default:grass_3", "default:grass_5",
      "default:marram_grass"},
     // Marram grass picks one of its three nodes for each placement.
     {"default:apple", "default:marram_grass_1", "default:marram_grass_2",
      "default:marram_grass_3"}},
    {44,
     {"grassland", "grassland_dunes", "savanna"},
     {"", "default:acacia_tree", "default:acacia_bush", "default:dry_grass_1",
      "default:dry_grass_5", "default:bush", "default:marram_grass"},
     {"default:dry_dirt", "default:acacia_tree", "default:acacia_leaves"}},
    {69,
     {"rainforest", "deciduous_forest"},
     {"default:jungle_tree", "default:jungle_log", "default:junglegrass", "default:apple_tree"},
     {"default:jungletree", "default:jungleleaves", "default:tree", "default:leaves"}},
};

// Under every spawn: coal near the surface, tin, copper and iron deeper down, blobs of
// clay, gravel and dirt, and dungeons.
constexpr const char* UNDERGROUND[] = {
    "default:stone_with_coal", "default:stone_with_tin", "default:stone_with_copper",
    "default:stone_with_iron", "default:clay",           "default:gravel",
    "default:cobble",          "default:mossycobble",
};

std::string listed(const Survey& got) {
  std::string out;
  for (const auto& [kind, where] : got.problems) out += kind + " at " + where + "\n";
  return out;
}

TEST(Worldgen, TheLandAroundTheSpawnPointHoldsWhatItsBiomesPromise) {
  for (const World& w : WORLDS) {
    SCOPED_TRACE("seed " + std::to_string(w.seed));
    Survey got = survey("biomes", w.seed);
    ASSERT_TRUE(got.spawn.has_value()) << "the spawn point is under water";
    EXPECT_TRUE(got.problems.empty()) << listed(got);
    for (const std::string& b : w.biomes) EXPECT_GT(got.biomes[b], 0) << "no " << b;
    for (const std::string& d : w.decorations)
      EXPECT_GT(got.decorations[d], 0) << "no " << (d.empty() ? "bare dry dirt" : d);
    for (const std::string& n : w.nodes) EXPECT_GT(got.nodes[n], 0) << "no " << n;
    for (const char* n : UNDERGROUND) EXPECT_GT(got.nodes[n], 0) << "no " << n;
    EXPECT_GT(got.nodes["default:silver_sand"], 0) << "no silver sand blobs";
    // Nothing from below y -256 this high up.
    for (const char* n : {"default:stone_with_gold", "default:stone_with_mese",
                          "default:stone_with_diamond", "default:mese"})
      EXPECT_EQ(got.nodes[n], 0) << n;
    // Every node the registrations name is registered.
    EXPECT_EQ(got.nodes["unknown"], 0);
  }
}

TEST(Worldgen, TheV6WorldGrowsItsOwnTreesAndPlantsAndNoneOfTheBiomeWorld) {
  Survey got = survey("v6", 66);
  ASSERT_TRUE(got.spawn.has_value());
  EXPECT_TRUE(got.problems.empty()) << listed(got);
  // The generator's own trees from the map-generator roles, the package's grass and shrubs.
  for (const char* n : {"default:tree", "default:leaves", "default:pine_tree",
                        "default:pine_needles", "default:dirt_with_grass", "default:snow"})
    EXPECT_GT(got.nodes[n], 0) << "no " << n;
  for (const char* d : {"default:grass_1", "default:grass_5", "default:dry_shrub"})
    EXPECT_GT(got.decorations[d], 0) << "no " << d;
  for (const char* n : UNDERGROUND) EXPECT_GT(got.nodes[n], 0) << "no " << n;
  for (const char* n : {"default:silver_sand", "default:dirt_with_coniferous_litter",
                        "default:dry_dirt_with_dry_grass", "default:permafrost_with_stones",
                        "default:marram_grass_1", "unknown"})
    EXPECT_EQ(got.nodes[n], 0) << n;
}

}  // namespace
