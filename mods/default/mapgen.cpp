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
#include <optional>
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

// How a decoration sits on the node it is placed on.
enum class Placement {
  Plain,
  Centred,        // centred on the node
  CentredTurned,  // centred, in a random one of the four turns
  Log,            // a fallen log: one node up, centred along its length only, turned at
                  // random, on flat ground of its own surface (all 8 neighbours)
  Replacing,      // takes the place of the node it grows from, whatever is there
};

// One decoration as the tables below write it. Node names are the package's own, without
// "default:"; a row without a schematic is a simple decoration of its `nodes`.
struct DecorationRow {
  std::string_view name = "";  // "" for none
  std::string_view schematic = "";
  std::vector<std::string_view> place_on = {};
  int sidelen = 16;
  std::vector<std::string_view> biomes = {};
  int y_min = 1, y_max = 31000;
  // Placement density: the noise when there is one, else the fill ratio.
  std::optional<NoiseParams> noise = std::nullopt;
  double fill_ratio = 0.02;
  Placement placement = Placement::Plain;
  int place_offset_y = 0;
  std::vector<std::string_view> nodes = {};
  int height = 1, height_max = 0;
  int param2 = 0, param2_max = 0;
  std::vector<std::string_view> spawn_by = {};
  int num_spawn_by = -1;
};

std::vector<std::string> own_names(const std::vector<std::string_view>& names) {
  std::vector<std::string> out;
  for (std::string_view n : names) out.push_back(d(n));
  return out;
}

// The decoration record of a row; schematic files are read from `folder`.
DecorationDef decoration_record(const DecorationRow& row, const std::string& folder) {
  DecorationDef r;
  if (!row.name.empty()) r.name = d(row.name);
  r.place_on = own_names(row.place_on);
  r.sidelen = row.sidelen;
  r.biomes.assign(row.biomes.begin(), row.biomes.end());
  r.y_min = row.y_min;
  r.y_max = row.y_max;
  r.noise_params = row.noise;
  r.fill_ratio = row.fill_ratio;
  r.place_offset_y = row.place_offset_y;
  r.spawn_by = own_names(row.spawn_by);
  r.num_spawn_by = row.num_spawn_by;
  if (row.schematic.empty()) {
    r.deco_type = DecorationType::Simple;
    r.decoration = own_names(row.nodes);
    r.height = row.height;
    r.height_max = row.height_max;
    r.param2 = row.param2;
    r.param2_max = row.param2_max;
  } else {
    r.deco_type = DecorationType::Schematic;
    r.schematic_file = folder + std::string(row.schematic);
  }
  switch (row.placement) {
    case Placement::Plain:
      break;
    case Placement::Centred:
      r.flags = engine::DECO_PLACE_CENTER_X | engine::DECO_PLACE_CENTER_Z;
      break;
    case Placement::CentredTurned:
      r.flags = engine::DECO_PLACE_CENTER_X | engine::DECO_PLACE_CENTER_Z;
      r.rotation = engine::Rotation::Random;
      break;
    case Placement::Log:
      r.place_offset_y = 1;
      r.flags = engine::DECO_PLACE_CENTER_X;
      r.rotation = engine::Rotation::Random;
      r.spawn_by = r.place_on;
      r.num_spawn_by = 8;
      break;
    case Placement::Replacing:
      r.place_offset_y = -1;
      r.flags = engine::DECO_FORCE_PLACEMENT;
      break;
  }
  return r;
}

// The "v6" generator's plants: no biomes, and grass only on grass.
std::vector<DecorationRow> mgv6_decoration_rows() {
  std::vector<DecorationRow> rows = {
      {.name = "papyrus", .place_on = {"dirt_with_grass"}, .y_max = 1,
       .noise = noise(-0.3, 0.7, 100, 354, 3, 0.7), .nodes = {"papyrus"}, .height = 2,
       .height_max = 4, .spawn_by = {"water_source"}, .num_spawn_by = 1},
      {.name = "cactus", .place_on = {"desert_sand"}, .y_max = 30,
       .noise = noise(-0.012, 0.024, 100, 230, 3, 0.6), .nodes = {"cactus"}, .height = 3,
       .height_max = 4},
  };
  static constexpr std::string_view GRASSES[] = {"grass_1", "grass_2", "grass_3", "grass_4",
                                                 "grass_5"};
  for (std::string_view grass : GRASSES)
    rows.push_back({.name = grass, .place_on = {"dirt_with_grass"}, .y_max = 30,
                    .noise = noise(0, 0.007, 100, 329, 3, 0.6), .nodes = {grass}});
  rows.push_back({.name = "dry_shrub", .place_on = {"desert_sand", "dirt_with_snow"}, .y_max = 30,
                  .noise = noise(0, 0.035, 100, 329, 3, 0.6), .nodes = {"dry_shrub"},
                  .param2 = 4});
  return rows;
}

// The trees, logs, cacti, papyrus and bushes of the biome world. Bare dry-dirt patches come
// first: they turn savanna grass into dry dirt, so nothing that stands on the grass is
// placed on them. The emergent jungle tree (32 nodes tall, sunk 4 into the ground) only
// where chunks are large enough to hold it.
std::vector<DecorationRow> plant_decoration_rows(bool large_chunks) {
  const std::vector<std::string_view> pine_ground = {"dirt_with_snow",
                                                     "dirt_with_coniferous_litter"};
  const std::vector<std::string_view> pine_biomes = {"taiga", "coniferous_forest"};
  // Aspens grow where apple trees thin out, the small pines where the tall ones do: the
  // same noise, negated. Large cacti and cactus columns share one noise, and so do the two
  // papyrus kinds at the water's edge (only at y 0).
  const NoiseParams cactus_noise = noise(-0.0003, 0.0009, 200, 230, 3, 0.6);
  const NoiseParams papyrus_noise = noise(-0.3, 0.7, 200, 354, 3, 0.7);
  std::vector<DecorationRow> rows = {
      {.place_on = {"dry_dirt_with_dry_grass"}, .sidelen = 4, .biomes = {"savanna"},
       .noise = noise(-1.5, -1.5, 200, 329, 4, 1.0), .placement = Placement::Replacing,
       .nodes = {"dry_dirt"}},
      {.name = "apple_tree", .schematic = "apple_tree.kvs", .place_on = {"dirt_with_grass"},
       .biomes = {"deciduous_forest"}, .noise = noise(0.024, 0.015, 250, 2, 3, 0.66),
       .placement = Placement::CentredTurned},
      {.name = "apple_log", .schematic = "apple_log.kvs", .place_on = {"dirt_with_grass"},
       .biomes = {"deciduous_forest"}, .noise = noise(0.0012, 0.0007, 250, 2, 3, 0.66),
       .placement = Placement::Log},
  };
  if (large_chunks)
    rows.push_back({.name = "emergent_jungle_tree", .schematic = "emergent_jungle_tree.kvs",
                    .place_on = {"dirt_with_rainforest_litter"}, .sidelen = 80,
                    .biomes = {"rainforest"}, .y_max = 32,
                    .noise = noise(0.0, 0.0025, 250, 2685, 3, 0.7),
                    .placement = Placement::CentredTurned, .place_offset_y = -4});
  const std::vector<DecorationRow> more = {
      {.name = "jungle_tree", .schematic = "jungle_tree.kvs",
       .place_on = {"dirt_with_rainforest_litter"}, .sidelen = 80, .biomes = {"rainforest"},
       .fill_ratio = 0.1, .placement = Placement::CentredTurned},
      {.name = "jungle_tree(swamp)", .schematic = "jungle_tree.kvs", .place_on = {"dirt"},
       .biomes = {"rainforest_swamp"}, .y_min = -1, .y_max = 0,
       .noise = noise(0.0, -0.1, 200, 354, 1, 0.5), .placement = Placement::CentredTurned},
      {.name = "jungle_log", .schematic = "jungle_log.kvs",
       .place_on = {"dirt_with_rainforest_litter"}, .sidelen = 80, .biomes = {"rainforest"},
       .fill_ratio = 0.005, .placement = Placement::Log},
      {.name = "pine_tree", .schematic = "pine_tree.kvs", .place_on = pine_ground,
       .biomes = pine_biomes, .y_min = 4, .noise = noise(0.010, 0.048, 250, 2, 3, 0.66),
       .placement = Placement::Centred},
      {.name = "small_pine_tree", .schematic = "small_pine_tree.kvs", .place_on = pine_ground,
       .biomes = pine_biomes, .y_min = 4, .noise = noise(0.010, -0.048, 250, 2, 3, 0.66),
       .placement = Placement::Centred},
      {.name = "pine_log", .schematic = "pine_log.kvs", .place_on = pine_ground, .sidelen = 80,
       .biomes = pine_biomes, .y_min = 4, .fill_ratio = 0.0018, .placement = Placement::Log},
      {.name = "acacia_tree", .schematic = "acacia_tree.kvs",
       .place_on = {"dry_dirt_with_dry_grass"}, .biomes = {"savanna"},
       .noise = noise(0, 0.002, 250, 2, 3, 0.66), .placement = Placement::CentredTurned},
      {.name = "acacia_log", .schematic = "acacia_log.kvs", .place_on = {"dry_dirt_with_dry_grass"},
       .biomes = {"savanna"}, .noise = noise(0, 0.001, 250, 2, 3, 0.66),
       .placement = Placement::Log},
      {.name = "aspen_tree", .schematic = "aspen_tree.kvs", .place_on = {"dirt_with_grass"},
       .biomes = {"deciduous_forest"}, .noise = noise(0.0, -0.015, 250, 2, 3, 0.66),
       .placement = Placement::Centred},
      {.name = "aspen_log", .schematic = "aspen_log.kvs", .place_on = {"dirt_with_grass"},
       .biomes = {"deciduous_forest"}, .noise = noise(0.0, -0.0008, 250, 2, 3, 0.66),
       .placement = Placement::Log},
      {.name = "large_cactus", .schematic = "large_cactus.kvs", .place_on = {"desert_sand"},
       .biomes = {"desert"}, .y_min = 4, .noise = cactus_noise,
       .placement = Placement::CentredTurned},
      {.name = "cactus", .place_on = {"desert_sand"}, .biomes = {"desert"}, .y_min = 4,
       .noise = cactus_noise, .nodes = {"cactus"}, .height = 2, .height_max = 5},
      {.name = "papyrus_on_dirt", .schematic = "papyrus_on_dirt.kvs", .place_on = {"dirt"},
       .biomes = {"rainforest_swamp"}, .y_min = 0, .y_max = 0, .noise = papyrus_noise},
      {.name = "papyrus_on_dry_dirt", .schematic = "papyrus_on_dry_dirt.kvs",
       .place_on = {"dry_dirt"}, .biomes = {"savanna_shore"}, .y_min = 0, .y_max = 0,
       .noise = papyrus_noise},
      {.name = "bush", .schematic = "bush.kvs", .place_on = {"dirt_with_grass"},
       .biomes = {"grassland", "deciduous_forest"}, .noise = noise(-0.004, 0.01, 100, 137, 3, 0.7),
       .placement = Placement::Centred},
      {.name = "blueberry_bush", .schematic = "blueberry_bush.kvs",
       .place_on = {"dirt_with_grass", "dirt_with_snow"}, .biomes = {"grassland", "snowy_grassland"},
       .noise = noise(-0.004, 0.01, 100, 697, 3, 0.7), .placement = Placement::Centred,
       .place_offset_y = 1},
      {.name = "acacia_bush", .schematic = "acacia_bush.kvs",
       .place_on = {"dry_dirt_with_dry_grass"}, .biomes = {"savanna"},
       .noise = noise(-0.004, 0.01, 100, 90155, 3, 0.7), .placement = Placement::Centred},
      {.name = "pine_bush", .schematic = "pine_bush.kvs", .place_on = {"dirt_with_snow"},
       .biomes = {"taiga", "snowy_grassland"}, .y_min = 4,
       .noise = noise(-0.004, 0.01, 100, 137, 3, 0.7), .placement = Placement::Centred},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// Grasses and dry grasses (longest first: offset plus scale is 0.06 for every length), ferns,
// the other small plants, then the tundra's moss and snow and the sea floor's corals and
// kelp.
std::vector<DecorationRow> ground_decoration_rows() {
  struct Grass {
    std::string_view grass, dry_grass;
    double grass_offset, grass_scale, dry_offset, dry_scale;
  };
  static constexpr Grass GRASSES[] = {
      {"grass_5", "dry_grass_5", -0.03, 0.09, 0.01, 0.05},
      {"grass_4", "dry_grass_4", -0.015, 0.075, 0.03, 0.03},
      {"grass_3", "dry_grass_3", 0, 0.06, 0.05, 0.01},
      {"grass_2", "dry_grass_2", 0.015, 0.045, 0.07, -0.01},
      {"grass_1", "dry_grass_1", 0.03, 0.03, 0.09, -0.03},
  };
  struct Fern {
    std::string_view fern;
    int32_t seed;
  };
  static constexpr Fern FERNS[] = {{"fern_3", 14936}, {"fern_2", 801}, {"fern_1", 5}};

  std::vector<DecorationRow> rows;
  for (const Grass& g : GRASSES)
    rows.push_back({.name = g.grass, .place_on = {"dirt_with_grass"},
                    .biomes = {"grassland", "deciduous_forest"},
                    .noise = noise(g.grass_offset, g.grass_scale, 200, 329, 3, 0.6),
                    .nodes = {g.grass}});
  for (const Grass& g : GRASSES)
    rows.push_back({.name = g.dry_grass, .place_on = {"dry_dirt_with_dry_grass"},
                    .biomes = {"savanna"},
                    .noise = noise(g.dry_offset, g.dry_scale, 200, 329, 3, 0.6),
                    .nodes = {g.dry_grass}});
  for (const Fern& f : FERNS)
    rows.push_back({.name = f.fern, .place_on = {"dirt_with_coniferous_litter"},
                    .biomes = {"coniferous_forest"}, .y_min = 6,
                    .noise = noise(0, 0.2, 100, f.seed, 3, 0.7), .nodes = {f.fern}});

  const std::vector<DecorationRow> others = {
      {.name = "junglegrass", .place_on = {"dirt_with_rainforest_litter"}, .sidelen = 80,
       .biomes = {"rainforest"}, .fill_ratio = 0.1, .nodes = {"junglegrass"}},
      // param2 4: the plant shape the dry shrub is always stored with.
      {.name = "dry_shrub", .place_on = {"desert_sand", "sand", "silver_sand"},
       .biomes = {"desert", "sandstone_desert", "cold_desert"}, .y_min = 2,
       .noise = noise(0, 0.02, 200, 329, 3, 0.6), .nodes = {"dry_shrub"}, .param2 = 4},
      {.name = "marram_grass", .place_on = {"sand"}, .sidelen = 4,
       .biomes = {"coniferous_forest_dunes", "grassland_dunes"}, .y_min = 4, .y_max = 6,
       .noise = noise(-0.7, 4.0, 16, 513337, 1, 0.0,
                      engine::NOISE_FLAG_ABSVALUE | engine::NOISE_FLAG_EASED),
       .nodes = {"marram_grass_1", "marram_grass_2", "marram_grass_3"}},
      {.place_on = {"permafrost_with_stones"}, .sidelen = 4, .biomes = {"tundra"}, .y_min = 2,
       .y_max = 50, .noise = noise(-0.8, 2.0, 100, 53995, 3, 1.0),
       .placement = Placement::Replacing, .nodes = {"permafrost_with_moss"}},
      {.place_on = {"permafrost_with_moss", "permafrost_with_stones", "stone", "gravel"},
       .sidelen = 4, .biomes = {"tundra", "tundra_beach"}, .y_max = 50,
       .noise = noise(0, 1.0, 100, 172555, 3, 1.0), .nodes = {"snow"}},
      {.name = "corals", .place_on = {"sand"}, .sidelen = 4,
       .biomes = {"desert_ocean", "savanna_ocean", "rainforest_ocean"}, .y_min = -8, .y_max = -2,
       .noise = noise(-4, 4, 50, 7013, 3, 0.7), .placement = Placement::Replacing,
       .nodes = {"coral_green", "coral_pink", "coral_cyan", "coral_brown", "coral_orange",
                 "coral_skeleton"}},
      // The kelp node reads param2 as its height in sixteenths: 3 to 6 nodes.
      {.name = "kelp", .place_on = {"sand"},
       .biomes = {"taiga_ocean", "snowy_grassland_ocean", "grassland_ocean",
                  "coniferous_forest_ocean", "deciduous_forest_ocean", "sandstone_desert_ocean",
                  "cold_desert_ocean"},
       .y_min = -10, .y_max = -5, .noise = noise(-0.04, 0.1, 200, 87112, 3, 0.7),
       .placement = Placement::Replacing, .nodes = {"sand_with_kelp"}, .param2 = 48,
       .param2_max = 96},
  };
  rows.insert(rows.end(), others.begin(), others.end());
  return rows;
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
  for (const DecorationRow& row : mgv6_decoration_rows())
    mg.register_decoration(decoration_record(row, ""));
}

void Default::register_decorations() {
  engine::Mapgen& mg = server().mapgen();
  // Read once, as a number; a text that is no number counts as the generator's own size.
  const std::optional<std::string> text = mg.get_mapgen_setting("chunksize");
  const std::optional<double> chunksize = text ? engine::parse_double(*text) : std::nullopt;
  const bool large_chunks = chunksize ? *chunksize >= 5 : mg.settings().chunksize >= 5;
  const std::string folder = (server().data_path("default") / "schematics").string() + "/";
  for (const DecorationRow& row : plant_decoration_rows(large_chunks))
    mg.register_decoration(decoration_record(row, folder));
  for (const DecorationRow& row : ground_decoration_rows())
    mg.register_decoration(decoration_record(row, folder));
}

}  // namespace default_
