// World generation: the map-generator roles, and the biomes, ores and decorations of the
// world. Everything here runs once at load; what is registered depends on the world's map
// generator: "v6" gets its own ores and decorations and no biomes, every other generator the
// biome world.
//
// The engine places ores and decorations in registration order, each ore replacing only its
// host nodes, so the order of the records below matters: strata before blobs before
// scattered minerals, and the bare dry-dirt patches before everything else that stands on
// savanna grass.

#include "engine/mapgen/mapgen.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/default/default.h"

namespace default_ {

using engine::BiomeDef;
using engine::DecorationDef;
using engine::DecorationType;
using engine::NoiseParams;
using engine::OreDef;
using engine::OreType;

namespace {

std::string d(std::string_view name) { return "default:" + std::string(name); }

// Noise with the same spread on every axis and the engine's default lacunarity.
NoiseParams noise(double offset, double scale, double spread, int32_t seed, int octaves,
                  double persistence, uint32_t flags = engine::NOISE_FLAG_DEFAULTS) {
  return NoiseParams(offset, scale, {spread, spread, spread}, seed, octaves, persistence, 2.0,
                     flags);
}

// ---- map-generator roles ----

// The first three serve every generator, the rest the "v6" generator, which places these
// nodes itself.
constexpr std::pair<const char*, const char*> MAPGEN_ALIASES[] = {
    {"mapgen_stone", "default:stone"},
    {"mapgen_water_source", "default:water_source"},
    {"mapgen_river_water_source", "default:river_water_source"},
    {"mapgen_lava_source", "default:lava_source"},
    {"mapgen_dirt", "default:dirt"},
    {"mapgen_dirt_with_grass", "default:dirt_with_grass"},
    {"mapgen_sand", "default:sand"},
    {"mapgen_gravel", "default:gravel"},
    {"mapgen_desert_stone", "default:desert_stone"},
    {"mapgen_desert_sand", "default:desert_sand"},
    {"mapgen_dirt_with_snow", "default:dirt_with_snow"},
    {"mapgen_snowblock", "default:snowblock"},
    {"mapgen_snow", "default:snow"},
    {"mapgen_ice", "default:ice"},
    {"mapgen_tree", "default:tree"},
    {"mapgen_leaves", "default:leaves"},
    {"mapgen_apple", "default:apple"},
    {"mapgen_jungletree", "default:jungletree"},
    {"mapgen_jungleleaves", "default:jungleleaves"},
    {"mapgen_junglegrass", "default:junglegrass"},
    {"mapgen_pine_tree", "default:pine_tree"},
    {"mapgen_pine_needles", "default:pine_needles"},
    {"mapgen_cobble", "default:cobble"},
    {"mapgen_stair_cobble", "stairs:stair_cobble"},
    {"mapgen_mossycobble", "default:mossycobble"},
    {"mapgen_stair_desert_stone", "stairs:stair_desert_stone"},
};

// ---- ores ----

// A scattered mineral band: clusters of `ores` nodes in cubes of `size`, one cluster per
// `edge`³ nodes of stone.
struct ScatterBand {
  const char* ore;
  int y_min, y_max;
  int edge;
  int ores;
  int size;
};

void register_scatter(engine::Mapgen& mg, const ScatterBand& b) {
  OreDef o;
  o.ore_type = OreType::Scatter;
  o.ore = d(b.ore);
  o.wherein = {"default:stone"};
  o.clust_scarcity = b.edge * b.edge * b.edge;
  o.clust_num_ores = b.ores;
  o.clust_size = b.size;
  o.y_min = b.y_min;
  o.y_max = b.y_max;
  mg.register_ore(std::move(o));
}

// A noise-shaped lump: every blob of both sets has the same size, scarcity and noise apart
// from its seed.
void register_blob(engine::Mapgen& mg, const char* ore, std::vector<std::string> wherein, int y_min,
                   int y_max, int32_t seed, std::vector<std::string> biomes = {}) {
  OreDef o;
  o.ore_type = OreType::Blob;
  o.ore = d(ore);
  o.wherein = std::move(wherein);
  o.clust_scarcity = 16 * 16 * 16;
  o.clust_size = 5;
  o.y_min = y_min;
  o.y_max = y_max;
  o.noise_threshold = 0.0;
  o.noise_params = noise(0.5, 0.2, 5, seed, 1, 0.0);
  o.biomes = std::move(biomes);
  mg.register_ore(std::move(o));
}

// A layer whose centre height follows the noise around `offset`; it reaches 18 nodes either
// way of it.
void register_stratum(engine::Mapgen& mg, const char* ore, const char* wherein, int offset,
                      int thickness, const char* biome) {
  OreDef o;
  o.ore_type = OreType::Stratum;
  o.ore = d(ore);
  o.wherein = {d(wherein)};
  o.clust_scarcity = 1;
  o.y_min = offset - 18;
  o.y_max = offset + 18;
  NoiseParams np;  // no persistence: the engine's own (one octave makes it moot)
  np.offset = offset;
  np.scale = 16;
  np.spread = {128, 128, 128};
  np.seed = 90122;
  np.octaves = 1;
  o.noise_params = np;
  o.stratum_thickness = thickness;
  o.biomes = {biome};
  mg.register_ore(std::move(o));
}

// Mineral by mineral, each from the highest band down. The first band of every mineral is
// the same high band in both sets.
constexpr ScatterBand MGV6_SCATTER[] = {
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

// Below the high band the three bands of each mineral cover disjoint heights.
constexpr ScatterBand GENERAL_SCATTER[] = {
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

// ---- biomes ----

// One biome record as the table writes it; empty names and zero depths leave the field to
// the generator. Water top, river water, cave liquids and dungeon nodes follow rules by name
// (biome_rules below).
struct BiomeRow {
  const char* name;
  int y_min, y_max;
  double heat, humidity;
  int vertical_blend;
  const char* dust;
  const char* top;
  int depth_top;
  const char* filler;
  int depth_filler;
  const char* stone;
  const char* riverbed;
  int depth_riverbed;
};

constexpr BiomeRow BIOMES[] = {
    // icesheet
    {"icesheet", -8, 31000, 0, 73, 0, "snowblock", "snowblock", 1, "snowblock", 3, "cave_ice",
     "gravel", 2},
    {"icesheet_ocean", -255, -9, 0, 73, 0, "snowblock", "sand", 1, "sand", 3, "", "", 0},
    {"icesheet_under", -31000, -256, 0, 73, 0, "", "", 0, "", 0, "", "", 0},
    // tundra
    {"tundra_highland", 47, 31000, 0, 40, 0, "snow", "", 0, "", 0, "", "gravel", 2},
    {"tundra", 2, 46, 0, 40, 4, "", "permafrost_with_stones", 1, "permafrost", 1, "", "gravel", 2},
    {"tundra_beach", -3, 1, 0, 40, 1, "", "gravel", 1, "gravel", 2, "", "gravel", 2},
    {"tundra_ocean", -255, -4, 0, 40, 1, "", "sand", 1, "sand", 3, "", "gravel", 2},
    {"tundra_under", -31000, -256, 0, 40, 0, "", "", 0, "", 0, "", "", 0},
    // taiga
    {"taiga", 4, 31000, 25, 70, 0, "snow", "dirt_with_snow", 1, "dirt", 3, "", "sand", 2},
    {"taiga_ocean", -255, 3, 25, 70, 1, "snow", "sand", 1, "sand", 3, "", "sand", 2},
    {"taiga_under", -31000, -256, 25, 70, 0, "", "", 0, "", 0, "", "", 0},
    // snowy grassland
    {"snowy_grassland", 4, 31000, 20, 35, 0, "snow", "dirt_with_snow", 1, "dirt", 1, "", "sand", 2},
    {"snowy_grassland_ocean", -255, 3, 20, 35, 1, "snow", "sand", 1, "sand", 3, "", "sand", 2},
    {"snowy_grassland_under", -31000, -256, 20, 35, 0, "", "", 0, "", 0, "", "", 0},
    // grassland
    {"grassland", 6, 31000, 50, 35, 0, "", "dirt_with_grass", 1, "dirt", 1, "", "sand", 2},
    {"grassland_dunes", 4, 5, 50, 35, 1, "", "sand", 1, "sand", 2, "", "sand", 2},
    {"grassland_ocean", -255, 3, 50, 35, 0, "", "sand", 1, "sand", 3, "", "sand", 2},
    {"grassland_under", -31000, -256, 50, 35, 0, "", "", 0, "", 0, "", "", 0},
    // coniferous forest
    {"coniferous_forest", 6, 31000, 45, 70, 0, "", "dirt_with_coniferous_litter", 1, "dirt", 3, "",
     "sand", 2},
    {"coniferous_forest_dunes", 4, 5, 45, 70, 1, "", "sand", 1, "sand", 3, "", "sand", 2},
    {"coniferous_forest_ocean", -255, 3, 45, 70, 0, "", "sand", 1, "sand", 3, "", "sand", 2},
    {"coniferous_forest_under", -31000, -256, 45, 70, 0, "", "", 0, "", 0, "", "", 0},
    // deciduous forest
    {"deciduous_forest", 1, 31000, 60, 68, 0, "", "dirt_with_grass", 1, "dirt", 3, "", "sand", 2},
    {"deciduous_forest_shore", -1, 0, 60, 68, 0, "", "dirt", 1, "dirt", 3, "", "sand", 2},
    {"deciduous_forest_ocean", -255, -2, 60, 68, 1, "", "sand", 1, "sand", 3, "", "sand", 2},
    {"deciduous_forest_under", -31000, -256, 60, 68, 0, "", "", 0, "", 0, "", "", 0},
    // desert
    {"desert", 4, 31000, 92, 16, 0, "", "desert_sand", 1, "desert_sand", 1, "desert_stone", "sand",
     2},
    {"desert_ocean", -255, 3, 92, 16, 1, "", "sand", 1, "sand", 3, "desert_stone", "sand", 2},
    {"desert_under", -31000, -256, 92, 16, 0, "", "", 0, "", 0, "", "", 0},
    // sandstone desert
    {"sandstone_desert", 4, 31000, 60, 0, 0, "", "sand", 1, "sand", 1, "sandstone", "sand", 2},
    {"sandstone_desert_ocean", -255, 3, 60, 0, 0, "", "sand", 1, "sand", 3, "sandstone", "sand", 2},
    {"sandstone_desert_under", -31000, -256, 60, 0, 0, "", "", 0, "", 0, "", "", 0},
    // cold desert
    {"cold_desert", 4, 31000, 40, 0, 0, "", "silver_sand", 1, "silver_sand", 1, "", "sand", 2},
    {"cold_desert_ocean", -255, 3, 40, 0, 1, "", "sand", 1, "sand", 3, "", "sand", 2},
    {"cold_desert_under", -31000, -256, 40, 0, 0, "", "", 0, "", 0, "", "", 0},
    // savanna
    {"savanna", 1, 31000, 89, 42, 0, "", "dry_dirt_with_dry_grass", 1, "dry_dirt", 1, "", "sand",
     2},
    {"savanna_shore", -1, 0, 89, 42, 0, "", "dry_dirt", 1, "dry_dirt", 3, "", "sand", 2},
    {"savanna_ocean", -255, -2, 89, 42, 1, "", "sand", 1, "sand", 3, "", "sand", 2},
    {"savanna_under", -31000, -256, 89, 42, 0, "", "", 0, "", 0, "", "", 0},
    // rainforest
    {"rainforest", 1, 31000, 86, 65, 0, "", "dirt_with_rainforest_litter", 1, "dirt", 3, "", "sand",
     2},
    {"rainforest_swamp", -1, 0, 86, 65, 0, "", "dirt", 1, "dirt", 3, "", "sand", 2},
    {"rainforest_ocean", -255, -2, 86, 65, 1, "", "sand", 1, "sand", 3, "", "sand", 2},
    {"rainforest_under", -31000, -256, 86, 65, 0, "", "", 0, "", 0, "", "", 0},
};

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

BiomeDef biome_record(const BiomeRow& r) {
  BiomeDef b;
  b.name = r.name;
  b.y_min = r.y_min;
  b.y_max = r.y_max;
  b.heat_point = r.heat;
  b.humidity_point = r.humidity;
  if (r.vertical_blend) b.vertical_blend = r.vertical_blend;
  if (*r.dust) b.node_dust = d(r.dust);
  if (*r.top) {
    b.node_top = d(r.top);
    b.depth_top = r.depth_top;
  }
  if (*r.filler) {
    b.node_filler = d(r.filler);
    b.depth_filler = r.depth_filler;
  }
  if (*r.stone) b.node_stone = d(r.stone);
  if (*r.riverbed) {
    b.node_riverbed = d(r.riverbed);
    b.depth_riverbed = r.depth_riverbed;
  }

  const std::string_view name = r.name;
  // Only the ice sheet freezes its water over, sea and rivers alike.
  if (name == "icesheet" || name == "icesheet_ocean") {
    b.node_water_top = "default:ice";
    b.depth_water_top = 10;
  }
  if (name == "icesheet") b.node_river_water = "default:ice";
  if (ends_with(name, "_ocean")) b.node_cave_liquid = {"default:water_source"};
  if (ends_with(name, "_under"))
    b.node_cave_liquid = {"default:water_source", "default:lava_source"};

  // Dungeons are built of the biome's own stone where it has one worth showing; the
  // "_under" biomes below them have cobble like everywhere else.
  if (name == "icesheet") {
    b.node_dungeon = "default:ice";
    b.node_dungeon_stair = "stairs:stair_ice";
  } else if (name == "desert" || name == "desert_ocean") {
    b.node_dungeon = "default:desert_stone";
    b.node_dungeon_stair = "stairs:stair_desert_stone";
  } else if (name == "sandstone_desert" || name == "sandstone_desert_ocean") {
    b.node_dungeon = "default:sandstonebrick";
    b.node_dungeon_stair = "stairs:stair_sandstone_block";
  } else {
    b.node_dungeon = "default:cobble";
    b.node_dungeon_alt = "default:mossycobble";
    b.node_dungeon_stair = "stairs:stair_cobble";
  }
  return b;
}

// ---- decorations ----

DecorationDef simple(std::string name, std::vector<std::string> place_on, int sidelen,
                     std::vector<std::string> biomes, int y_min, int y_max,
                     std::vector<std::string> nodes) {
  DecorationDef r;
  r.name = std::move(name);
  r.deco_type = DecorationType::Simple;
  r.place_on = std::move(place_on);
  r.sidelen = sidelen;
  r.biomes = std::move(biomes);
  r.y_min = y_min;
  r.y_max = y_max;
  r.decoration = std::move(nodes);
  return r;
}

// Fill ratio or noise: exactly one of the two is set by the callers below.
DecorationDef with_noise(DecorationDef r, const NoiseParams& np) {
  r.noise_params = np;
  return r;
}

DecorationDef with_fill(DecorationDef r, double fill_ratio) {
  r.noise_params.reset();
  r.fill_ratio = fill_ratio;
  return r;
}

void register_grass_decoration(engine::Mapgen& mg, double offset, double scale, int length) {
  std::string node = d("grass_" + std::to_string(length));
  mg.register_decoration(with_noise(
      simple(node, {d("dirt_with_grass")}, 16, {"grassland", "deciduous_forest"}, 1, 31000, {node}),
      noise(offset, scale, 200, 329, 3, 0.6)));
}

void register_dry_grass_decoration(engine::Mapgen& mg, double offset, double scale, int length) {
  std::string node = d("dry_grass_" + std::to_string(length));
  mg.register_decoration(
      with_noise(simple(node, {d("dry_dirt_with_dry_grass")}, 16, {"savanna"}, 1, 31000, {node}),
                 noise(offset, scale, 200, 329, 3, 0.6)));
}

void register_fern_decoration(engine::Mapgen& mg, int32_t seed, int length) {
  std::string node = d("fern_" + std::to_string(length));
  mg.register_decoration(with_noise(
      simple(node, {d("dirt_with_coniferous_litter")}, 16, {"coniferous_forest"}, 6, 31000, {node}),
      noise(0, 0.2, 100, seed, 3, 0.7)));
}

}  // namespace

// ---- the world-generation part of the package ----

void Default::load_mapgen() {
  engine::ContentRegistry& content = server().content();
  for (auto [role, node] : MAPGEN_ALIASES) content.register_alias(role, node);

  // Whatever a package loaded before this one registered is dropped: the world is this
  // package's, and later packages add to it.
  engine::Mapgen& mg = server().mapgen();
  mg.clear_registered_biomes();
  mg.clear_registered_ores();
  mg.clear_registered_decorations();

  if (mg.get_mapgen_setting("mg_name").value_or("") == "v6") {
    register_mgv6_ores();
    register_mgv6_decorations();
  } else {
    register_biomes();
    register_ores();
    register_decorations();
  }
}

void Default::register_mgv6_ores() {
  engine::Mapgen& mg = server().mapgen();
  register_blob(mg, "clay", {d("sand")}, -15, 0, -316);
  register_blob(mg, "sand", {d("stone"), d("desert_stone")}, -31, 0, 2316);
  register_blob(mg, "dirt", {d("stone")}, -31, 31000, 17676);
  register_blob(mg, "gravel", {d("stone")}, -31000, 31000, 766);
  for (const ScatterBand& b : MGV6_SCATTER) register_scatter(mg, b);
}

void Default::register_ores() {
  engine::Mapgen& mg = server().mapgen();
  register_stratum(mg, "silver_sandstone", "stone", 28, 4, "cold_desert");
  register_stratum(mg, "silver_sandstone", "stone", 24, 2, "cold_desert");
  register_stratum(mg, "desert_sandstone", "desert_stone", 28, 4, "desert");
  register_stratum(mg, "desert_sandstone", "desert_stone", 24, 2, "desert");
  register_stratum(mg, "sandstone", "desert_stone", 21, 2, "desert");

  register_blob(mg, "clay", {d("sand")}, -15, 0, -316);
  register_blob(mg, "silver_sand", {d("stone")}, -31000, 31000, 2316);
  // Exactly the biomes whose filler is dirt.
  register_blob(mg, "dirt", {d("stone")}, -31, 31000, 17676,
                {"taiga", "snowy_grassland", "grassland", "coniferous_forest", "deciduous_forest",
                 "deciduous_forest_shore", "rainforest", "rainforest_swamp"});
  register_blob(mg, "gravel", {d("stone")}, -31000, 31000, 766);
  for (const ScatterBand& b : GENERAL_SCATTER) register_scatter(mg, b);
}

void Default::register_biomes() {
  engine::Mapgen& mg = server().mapgen();
  for (const BiomeRow& row : BIOMES) mg.register_biome(biome_record(row));
}

void Default::register_mgv6_decorations() {
  engine::Mapgen& mg = server().mapgen();

  DecorationDef papyrus =
      with_noise(simple(d("papyrus"), {d("dirt_with_grass")}, 16, {}, 1, 1, {d("papyrus")}),
                 noise(-0.3, 0.7, 100, 354, 3, 0.7));
  papyrus.height = 2;
  papyrus.height_max = 4;
  papyrus.spawn_by = {d("water_source")};
  papyrus.num_spawn_by = 1;
  mg.register_decoration(std::move(papyrus));

  DecorationDef cactus =
      with_noise(simple(d("cactus"), {d("desert_sand")}, 16, {}, 1, 30, {d("cactus")}),
                 noise(-0.012, 0.024, 100, 230, 3, 0.6));
  cactus.height = 3;
  cactus.height_max = 4;
  mg.register_decoration(std::move(cactus));

  for (int length = 1; length <= 5; ++length) {
    std::string node = d("grass_" + std::to_string(length));
    mg.register_decoration(with_noise(simple(node, {d("dirt_with_grass")}, 16, {}, 1, 30, {node}),
                                      noise(0, 0.007, 100, 329, 3, 0.6)));
  }

  DecorationDef shrub = with_noise(simple(d("dry_shrub"), {d("desert_sand"), d("dirt_with_snow")},
                                          16, {}, 1, 30, {d("dry_shrub")}),
                                   noise(0, 0.035, 100, 329, 3, 0.6));
  shrub.param2 = 4;
  mg.register_decoration(std::move(shrub));
}

void Default::register_decorations() {
  engine::Mapgen& mg = server().mapgen();
  // Read once, as a number; a text that is no number counts as the generator's own size.
  const int chunksize = [&] {
    auto text = mg.get_mapgen_setting("chunksize");
    auto n = text ? engine::parse_double(*text) : std::nullopt;
    return n ? int(*n) : mg.settings().chunksize;
  }();
  const std::string folder = (server().data_path("default") / "schematics").string() + "/";

  // A schematic record: `file` in the package's schematics folder.
  auto schematic = [&](std::string name, std::vector<std::string> place_on, int sidelen,
                       std::vector<std::string> biomes, int y_min, int y_max, const char* file) {
    DecorationDef r;
    r.name = std::move(name);
    r.deco_type = DecorationType::Schematic;
    r.place_on = std::move(place_on);
    r.sidelen = sidelen;
    r.biomes = std::move(biomes);
    r.y_min = y_min;
    r.y_max = y_max;
    r.schematic_file = folder + file;
    return r;
  };
  const uint32_t CENTRED = engine::DECO_PLACE_CENTER_X | engine::DECO_PLACE_CENTER_Z;
  // Fallen logs lie on flat ground of their own surface, one node up, centred along their
  // length only.
  auto log = [&](DecorationDef r, std::vector<std::string> spawn_by) {
    r.place_offset_y = 1;
    r.flags = engine::DECO_PLACE_CENTER_X;
    r.rotation = engine::Rotation::Random;
    r.spawn_by = std::move(spawn_by);
    r.num_spawn_by = 8;
    return r;
  };
  auto centred = [&](DecorationDef r, bool rotate) {
    r.flags = CENTRED;
    if (rotate) r.rotation = engine::Rotation::Random;
    return r;
  };

  // Bare dry-dirt patches first: they turn savanna grass into dry dirt, so nothing that
  // stands on the grass is placed on them.
  {
    DecorationDef r = with_noise(
        simple("", {d("dry_dirt_with_dry_grass")}, 4, {"savanna"}, 1, 31000, {d("dry_dirt")}),
        noise(-1.5, -1.5, 200, 329, 4, 1.0));
    r.place_offset_y = -1;
    r.flags = engine::DECO_FORCE_PLACEMENT;
    mg.register_decoration(std::move(r));
  }

  // Deciduous forest: apple trees and logs.
  mg.register_decoration(
      centred(with_noise(schematic(d("apple_tree"), {d("dirt_with_grass")}, 16,
                                   {"deciduous_forest"}, 1, 31000, "apple_tree.kvs"),
                         noise(0.024, 0.015, 250, 2, 3, 0.66)),
              true));
  mg.register_decoration(log(with_noise(schematic(d("apple_log"), {d("dirt_with_grass")}, 16,
                                                  {"deciduous_forest"}, 1, 31000, "apple_log.kvs"),
                                        noise(0.0012, 0.0007, 250, 2, 3, 0.66)),
                             {d("dirt_with_grass")}));

  // Rainforest. The emergent tree is 32 nodes tall and sunk 4 into the ground; smaller
  // chunks cannot hold it.
  if (chunksize >= 5) {
    DecorationDef r =
        centred(with_noise(schematic(d("emergent_jungle_tree"), {d("dirt_with_rainforest_litter")},
                                     80, {"rainforest"}, 1, 32, "emergent_jungle_tree.kvs"),
                           noise(0.0, 0.0025, 250, 2685, 3, 0.7)),
                true);
    r.place_offset_y = -4;
    mg.register_decoration(std::move(r));
  }
  mg.register_decoration(
      centred(with_fill(schematic(d("jungle_tree"), {d("dirt_with_rainforest_litter")}, 80,
                                  {"rainforest"}, 1, 31000, "jungle_tree.kvs"),
                        0.1),
              true));
  mg.register_decoration(
      centred(with_noise(schematic(d("jungle_tree(swamp)"), {d("dirt")}, 16, {"rainforest_swamp"},
                                   -1, 0, "jungle_tree.kvs"),
                         noise(0.0, -0.1, 200, 354, 1, 0.5)),
              true));
  mg.register_decoration(
      log(with_fill(schematic(d("jungle_log"), {d("dirt_with_rainforest_litter")}, 80,
                              {"rainforest"}, 1, 31000, "jungle_log.kvs"),
                    0.005),
          {d("dirt_with_rainforest_litter")}));

  // Taiga and coniferous forest: the tall and the small pine share one noise, opposite ways.
  const std::vector<std::string> pine_ground = {d("dirt_with_snow"),
                                                d("dirt_with_coniferous_litter")};
  mg.register_decoration(
      centred(with_noise(schematic(d("pine_tree"), pine_ground, 16, {"taiga", "coniferous_forest"},
                                   4, 31000, "pine_tree.kvs"),
                         noise(0.010, 0.048, 250, 2, 3, 0.66)),
              false));
  mg.register_decoration(
      centred(with_noise(schematic(d("small_pine_tree"), pine_ground, 16,
                                   {"taiga", "coniferous_forest"}, 4, 31000, "small_pine_tree.kvs"),
                         noise(0.010, -0.048, 250, 2, 3, 0.66)),
              false));
  mg.register_decoration(
      log(with_fill(schematic(d("pine_log"), pine_ground, 80, {"taiga", "coniferous_forest"}, 4,
                              31000, "pine_log.kvs"),
                    0.0018),
          pine_ground));

  // Savanna.
  mg.register_decoration(
      centred(with_noise(schematic(d("acacia_tree"), {d("dry_dirt_with_dry_grass")}, 16,
                                   {"savanna"}, 1, 31000, "acacia_tree.kvs"),
                         noise(0, 0.002, 250, 2, 3, 0.66)),
              true));
  mg.register_decoration(log(with_noise(schematic(d("acacia_log"), {d("dry_dirt_with_dry_grass")},
                                                  16, {"savanna"}, 1, 31000, "acacia_log.kvs"),
                                        noise(0, 0.001, 250, 2, 3, 0.66)),
                             {d("dry_dirt_with_dry_grass")}));

  // Aspens grow where apple trees thin out: the same noise, negated.
  mg.register_decoration(
      centred(with_noise(schematic(d("aspen_tree"), {d("dirt_with_grass")}, 16,
                                   {"deciduous_forest"}, 1, 31000, "aspen_tree.kvs"),
                         noise(0.0, -0.015, 250, 2, 3, 0.66)),
              false));
  mg.register_decoration(log(with_noise(schematic(d("aspen_log"), {d("dirt_with_grass")}, 16,
                                                  {"deciduous_forest"}, 1, 31000, "aspen_log.kvs"),
                                        noise(0.0, -0.0008, 250, 2, 3, 0.66)),
                             {d("dirt_with_grass")}));

  // Desert: large cacti and cactus columns share one noise.
  const NoiseParams cactus_noise = noise(-0.0003, 0.0009, 200, 230, 3, 0.6);
  mg.register_decoration(centred(with_noise(schematic(d("large_cactus"), {d("desert_sand")}, 16,
                                                      {"desert"}, 4, 31000, "large_cactus.kvs"),
                                            cactus_noise),
                                 true));
  {
    DecorationDef r =
        with_noise(simple(d("cactus"), {d("desert_sand")}, 16, {"desert"}, 4, 31000, {d("cactus")}),
                   cactus_noise);
    r.height = 2;
    r.height_max = 5;
    mg.register_decoration(std::move(r));
  }

  // Papyrus at the water's edge, only at y 0.
  const NoiseParams papyrus_noise = noise(-0.3, 0.7, 200, 354, 3, 0.7);
  mg.register_decoration(with_noise(schematic(d("papyrus_on_dirt"), {d("dirt")}, 16,
                                              {"rainforest_swamp"}, 0, 0, "papyrus_on_dirt.kvs"),
                                    papyrus_noise));
  mg.register_decoration(with_noise(schematic(d("papyrus_on_dry_dirt"), {d("dry_dirt")}, 16,
                                              {"savanna_shore"}, 0, 0, "papyrus_on_dry_dirt.kvs"),
                                    papyrus_noise));

  // Bushes.
  mg.register_decoration(
      centred(with_noise(schematic(d("bush"), {d("dirt_with_grass")}, 16,
                                   {"grassland", "deciduous_forest"}, 1, 31000, "bush.kvs"),
                         noise(-0.004, 0.01, 100, 137, 3, 0.7)),
              false));
  {
    DecorationDef r = centred(
        with_noise(schematic(d("blueberry_bush"), {d("dirt_with_grass"), d("dirt_with_snow")}, 16,
                             {"grassland", "snowy_grassland"}, 1, 31000, "blueberry_bush.kvs"),
                   noise(-0.004, 0.01, 100, 697, 3, 0.7)),
        false);
    r.place_offset_y = 1;
    mg.register_decoration(std::move(r));
  }
  mg.register_decoration(
      centred(with_noise(schematic(d("acacia_bush"), {d("dry_dirt_with_dry_grass")}, 16,
                                   {"savanna"}, 1, 31000, "acacia_bush.kvs"),
                         noise(-0.004, 0.01, 100, 90155, 3, 0.7)),
              false));
  mg.register_decoration(
      centred(with_noise(schematic(d("pine_bush"), {d("dirt_with_snow")}, 16,
                                   {"taiga", "snowy_grassland"}, 4, 31000, "pine_bush.kvs"),
                         noise(-0.004, 0.01, 100, 137, 3, 0.7)),
              false));

  // Grasses and dry grasses, longest first: offset plus scale is 0.06 for every length.
  constexpr struct {
    int length;
    double grass_offset, grass_scale, dry_offset, dry_scale;
  } GRASSES[] = {
      {5, -0.03, 0.09, 0.01, 0.05},   {4, -0.015, 0.075, 0.03, 0.03}, {3, 0, 0.06, 0.05, 0.01},
      {2, 0.015, 0.045, 0.07, -0.01}, {1, 0.03, 0.03, 0.09, -0.03},
  };
  for (const auto& g : GRASSES)
    register_grass_decoration(mg, g.grass_offset, g.grass_scale, g.length);
  for (const auto& g : GRASSES)
    register_dry_grass_decoration(mg, g.dry_offset, g.dry_scale, g.length);
  register_fern_decoration(mg, 14936, 3);
  register_fern_decoration(mg, 801, 2);
  register_fern_decoration(mg, 5, 1);

  mg.register_decoration(with_fill(simple(d("junglegrass"), {d("dirt_with_rainforest_litter")}, 80,
                                          {"rainforest"}, 1, 31000, {d("junglegrass")}),
                                   0.1));
  {
    DecorationDef r = with_noise(
        simple(d("dry_shrub"), {d("desert_sand"), d("sand"), d("silver_sand")}, 16,
               {"desert", "sandstone_desert", "cold_desert"}, 2, 31000, {d("dry_shrub")}),
        noise(0, 0.02, 200, 329, 3, 0.6));
    r.param2 = 4;  // the plant shape the dry shrub is always stored with
    mg.register_decoration(std::move(r));
  }
  mg.register_decoration(with_noise(
      simple(d("marram_grass"), {d("sand")}, 4, {"coniferous_forest_dunes", "grassland_dunes"}, 4,
             6, {d("marram_grass_1"), d("marram_grass_2"), d("marram_grass_3")}),
      noise(-0.7, 4.0, 16, 513337, 1, 0.0,
            engine::NOISE_FLAG_ABSVALUE | engine::NOISE_FLAG_EASED)));

  // Tundra: moss on the stony permafrost, then snow on what is left bare.
  {
    DecorationDef r = with_noise(simple("", {d("permafrost_with_stones")}, 4, {"tundra"}, 2, 50,
                                        {d("permafrost_with_moss")}),
                                 noise(-0.8, 2.0, 100, 53995, 3, 1.0));
    r.place_offset_y = -1;
    r.flags = engine::DECO_FORCE_PLACEMENT;
    mg.register_decoration(std::move(r));
  }
  mg.register_decoration(with_noise(
      simple("", {d("permafrost_with_moss"), d("permafrost_with_stones"), d("stone"), d("gravel")},
             4, {"tundra", "tundra_beach"}, 1, 50, {d("snow")}),
      noise(0, 1.0, 100, 172555, 3, 1.0)));

  // The sea floor: corals in the warm seas, kelp in the others. Both take the place of the
  // sand they grow from.
  {
    DecorationDef r =
        with_noise(simple(d("corals"), {d("sand")}, 4,
                          {"desert_ocean", "savanna_ocean", "rainforest_ocean"}, -8, -2,
                          {d("coral_green"), d("coral_pink"), d("coral_cyan"), d("coral_brown"),
                           d("coral_orange"), d("coral_skeleton")}),
                   noise(-4, 4, 50, 7013, 3, 0.7));
    r.place_offset_y = -1;
    r.flags = engine::DECO_FORCE_PLACEMENT;
    mg.register_decoration(std::move(r));
  }
  {
    DecorationDef r = with_noise(simple(d("kelp"), {d("sand")}, 16,
                                        {"taiga_ocean", "snowy_grassland_ocean", "grassland_ocean",
                                         "coniferous_forest_ocean", "deciduous_forest_ocean",
                                         "sandstone_desert_ocean", "cold_desert_ocean"},
                                        -10, -5, {d("sand_with_kelp")}),
                                 noise(-0.04, 0.1, 200, 87112, 3, 0.7));
    r.place_offset_y = -1;
    r.flags = engine::DECO_FORCE_PLACEMENT;
    // The kelp node reads param2 as its height in sixteenths: 3 to 6 nodes.
    r.param2 = 48;
    r.param2_max = 96;
    mg.register_decoration(std::move(r));
  }
}

}  // namespace default_
