// The decoration sets: what each places where, how the records relate to each other, and
// whether the schematic shapes fit the way they are placed.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/registry.h"
#include "engine/mapgen/mapgen.h"
#include "mods/default/tests/worldgen_fixture.h"

namespace {

using default_test::find_decoration;
using engine::DecorationDef;
using engine::DecorationType;
using engine::NoiseParams;
using engine::testing::TestServer;

// Short form for noise with the same spread on all three axes. Flags are not a parameter, so a
// caller that needs special ones sets them on the result, as the marram grass record does further
// down.
NoiseParams np(double offset, double scale, double spread, int32_t seed, int octaves,
               double persistence) {
  return NoiseParams(offset, scale, {spread, spread, spread}, seed, octaves, persistence);
}

// The length is compared first, because for a suffix longer than the text the subtraction of the
// two unsigned sizes would wrap around to a huge position.
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(Decorations, TheV6SetAddsPapyrusCactiGrassAndShrubsEverywhere) {
  // The expected values of one record, in the order used by the positional initialisers below, so
  // a field moved here has to move in each row as well.
  struct Row {
    const char* name;
    std::vector<std::string> place_on;
    NoiseParams noise;
    int y_min, y_max, height, height_max, param2;
  };
  // The five grass heights share one noise, so their records differ in nothing but the name and
  // the node placed.
  const NoiseParams grass = np(0, 0.007, 100, 329, 3, 0.6);
  // Rows and registered decorations are compared by position, so the order of registration is part
  // of what this table fixes.
  const Row rows[] = {
      {"default:papyrus",
       {"default:dirt_with_grass"},
       np(-0.3, 0.7, 100, 354, 3, 0.7),
       1,
       1,
       2,
       4,
       0},
      {"default:cactus",
       {"default:desert_sand"},
       np(-0.012, 0.024, 100, 230, 3, 0.6),
       1,
       30,
       3,
       4,
       0},
      {"default:grass_1", {"default:dirt_with_grass"}, grass, 1, 30, 1, 0, 0},
      {"default:grass_2", {"default:dirt_with_grass"}, grass, 1, 30, 1, 0, 0},
      {"default:grass_3", {"default:dirt_with_grass"}, grass, 1, 30, 1, 0, 0},
      {"default:grass_4", {"default:dirt_with_grass"}, grass, 1, 30, 1, 0, 0},
      {"default:grass_5", {"default:dirt_with_grass"}, grass, 1, 30, 1, 0, 0},
      {"default:dry_shrub",
       {"default:desert_sand", "default:dirt_with_snow"},
       np(0, 0.035, 100, 329, 3, 0.6),
       1,
       30,
       1,
       0,
       4},
  };
  TestServer s(default_test::world_with("v6"));
  const auto& decos = s->mapgen().registered_decorations();
  // This has to stop the test on a mismatch, since the loop runs over the registered records and
  // uses the same index to read from the rows.
  ASSERT_EQ(decos.size(), std::size(rows));
  for (size_t i = 0; i < decos.size(); ++i) {
    const DecorationDef& d = decos[i];
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(d.name, r.name);
    // A simple decoration lists the nodes it places, and in this set that is one node with the
    // same name as the record.
    EXPECT_EQ(d.deco_type, DecorationType::Simple);
    EXPECT_EQ(d.decoration, std::vector<std::string>{r.name});
    EXPECT_EQ(d.place_on, r.place_on);
    EXPECT_EQ(d.sidelen, 16);
    // The noise is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(d.noise_params.has_value());
    EXPECT_EQ(*d.noise_params, r.noise);
    // An empty biome list means the record is not bound to a biome, which is how this set covers
    // the whole world.
    EXPECT_TRUE(d.biomes.empty());
    EXPECT_EQ(d.y_min, r.y_min);
    EXPECT_EQ(d.y_max, r.y_max);
    EXPECT_EQ(d.height, r.height);
    EXPECT_EQ(d.height_max, r.height_max);
    EXPECT_EQ(d.param2, r.param2);
    // A maximum at or below param2 describes no range. The dry shrub, with a param2 of 4,
    // therefore passes whether its maximum was left at 0 or set to 4.
    EXPECT_LE(d.param2_max, d.param2);
  }
  // Papyrus is the first row, and the size check above guarantees that the element exists. It is
  // the one record here whose neighbours are checked: one water source beside it is asked for.
  const DecorationDef& papyrus = decos[0];
  EXPECT_EQ(papyrus.spawn_by, std::vector<std::string>{"default:water_source"});
  EXPECT_EQ(papyrus.num_spawn_by, 1);
}

// A misspelt biome, node or file name would simply place nothing in the world, so each name is
// looked up in the registry that owns it: biomes in the map generator, nodes in the content.
TEST(Decorations, EveryBiomeANodeAndAFileTheGeneralSetNamesExists) {
  TestServer s(default_test::world_with("biomes"));
  const engine::Mapgen& mg = s->mapgen();
  const engine::ContentRegistry& c = s.content();
  for (const DecorationDef& d : mg.registered_decorations()) {
    // Some records have no name, and the trace then says so instead of staying blank.
    SCOPED_TRACE(d.name.empty() ? "(unnamed)" : d.name);
    for (const std::string& b : d.biomes) EXPECT_TRUE(mg.get_biome_id(b).has_value()) << b;
    // The three node lists are walked through pointers, so they share one check without being
    // copied.
    for (const auto* list : {&d.place_on, &d.spawn_by, &d.decoration})
      for (const std::string& n : *list) EXPECT_TRUE(c.is_known_node(n)) << n;
    if (d.deco_type == DecorationType::Schematic) {
      // Ends the test if the shape was not loaded, because the next line dereferences it.
      ASSERT_NE(d.schematic, nullptr);
      // Schematics use air for their empty cells, so that name is passed over and the rest must be
      // registered nodes.
      for (const std::string& n : d.schematic->names())
        if (n != "air") {
          EXPECT_TRUE(c.is_known_node(n)) << d.schematic_file << ": " << n;
        }
    }
  }
  // Ores are restricted to biomes in the same way, so a wrong biome name is looked for there too.
  for (const engine::OreDef& o : mg.registered_ores())
    for (const std::string& b : o.biomes) EXPECT_TRUE(mg.get_biome_id(b).has_value()) << b;
}

// Layer y of a shape ends up at the surface height plus the offset plus y. The test uses this to
// split a shape into the layers that go into the ground and the first layer that stands on it.
TEST(Decorations, SchematicShapesStandOnTheirColumnAndLeaveTheGroundAlone) {
  TestServer s(default_test::world_with("biomes"));
  for (const DecorationDef& d : s->mapgen().registered_decorations()) {
    if (d.deco_type != DecorationType::Schematic) continue;
    SCOPED_TRACE(d.name);
    const engine::Schematic& shape = *d.schematic;
    const engine::Pos size = shape.size();
    // The layer just above the surface node, and the layers of the ground.
    const int above = 1 - d.place_offset_y;
    // With an offset of 0 the first free layer is 1, with an offset of 1 it is 0, and with the
    // emergent jungle tree's -4 it is 5. Outside the shape's height there would be no such layer,
    // and the cell lookups below would leave the shape.
    ASSERT_TRUE(above >= 0 && above < size.y);
    // A forced cell replaces whatever is already there, so in these layers it would dig into the
    // terrain. For a shape with offset 1 the range is empty and the loop does nothing.
    for (int y = 0; y < above; ++y)
      for (int z = 0; z < size.z; ++z)
        for (int x = 0; x < size.x; ++x)
          EXPECT_FALSE(shape.cell(x, y, z).force_place)
              << "cuts the ground at " << x << "," << y << "," << z;
    // Both flags are required, so logs, which are centred along one axis, are left out of the
    // check for a middle column.
    if ((d.flags & engine::DECO_PLACE_CENTER_X) && (d.flags & engine::DECO_PLACE_CENTER_Z)) {
      // Centred and turned at random: only a middle column survives every turn in place.
      EXPECT_EQ(size.x % 2, 1);
      // An odd size has a true middle: 5 halves to 2, with two columns on each side. An even size
      // such as 4 has none, and a turned shape would stand beside its spot.
      EXPECT_EQ(size.z % 2, 1);
      const engine::SchematicCell& foot = shape.cell(size.x / 2, above, size.z / 2);
      // The foot of the trunk must be placed each time, because a cell with a lower probability
      // could be left out and the tree would float.
      EXPECT_EQ(foot.prob, engine::SCHEMATIC_PROB_ALWAYS);
      EXPECT_NE(shape.cell_name(size.x / 2, above, size.z / 2), "air");
    }
  }
}

TEST(Decorations, TheEmergentJungleTreeIsThirtyTwoTall) {
  // Its height range stops at 32 and it needs large chunks because of it.
  TestServer s(default_test::world_with("biomes", 5));
  // The record is looked up by name and not by index, so this test does not depend on the order of
  // the set.
  const DecorationDef* d = find_decoration(s->mapgen(), "default:emergent_jungle_tree");
  ASSERT_NE(d, nullptr);
  // Two separate assertions, because the record must exist before its schematic can be read, and
  // the schematic before its size.
  ASSERT_NE(d->schematic, nullptr);
  EXPECT_EQ(d->schematic->size().y, 32);
}

// "a|b|c" as a list of "default:" names (empty text: no names).
std::vector<std::string> nodes(std::string_view text) {
  std::vector<std::string> out;
  // For sand|stone the first pass finds the bar at 4, adds default:sand and keeps stone. The
  // second finds no bar, adds the whole remainder and empties the text, which ends the loop. An
  // empty text never enters it, so a field left blank gives an empty list.
  while (!text.empty()) {
    size_t bar = text.find('|');
    out.push_back("default:" + std::string(text.substr(0, bar)));
    text = bar == std::string_view::npos ? std::string_view{} : text.substr(bar + 1);
  }
  return out;
}

// Splits in the same way but without the prefix, since biome names have none. The prefix has eight
// characters, so cutting at 8 leaves the bare word.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  for (std::string& n : nodes(text)) out.push_back(n.substr(8));
  return out;
}

// One record of the general set. `places` is the node list of a simple record or the file of
// a schematic one; noise wins over the fill ratio when given.
struct Row {
  // The rows use designated initialisers, which must follow the order of the fields here. Moving a
  // field means moving it in the rows too. The defaults let a row mention just what sets its
  // record apart.
  const char* name;
  const char* places;
  const char* place_on;
  int sidelen;
  // When this is left out, the record must have no noise at all, and its fill ratio is compared
  // instead.
  std::optional<NoiseParams> noise = std::nullopt;
  double fill = 0;
  // Biomes are written without a prefix, while the node lists above get theirs added when
  // compared.
  const char* biomes = "";
  int y_min = 1, y_max = 31000;
  int offset = 0;
  uint32_t flags = 0;
  bool rotate = false;
  // Naming neighbours here also changes the expected neighbour count, so the number needs no field
  // of its own.
  const char* spawn_by = "";
  // A maximum of 0 means that there is no range and the value beside it is used alone.
  int height = 1, height_max = 0, param2 = 0, param2_max = 0;
};

// Trees and bushes are centred on both axes. Logs lie along one direction and get the X flag
// alone.
constexpr uint32_t XZ = engine::DECO_PLACE_CENTER_X | engine::DECO_PLACE_CENTER_Z;
constexpr uint32_t X = engine::DECO_PLACE_CENTER_X;
constexpr uint32_t FORCE = engine::DECO_FORCE_PLACEMENT;

// The grass heights use the same seed and spread, so one noise field decides between them. Offset
// and scale add up to 0.06 in each row: -0.03 + 0.09 for grass_5, 0.03 + 0.03 for grass_1, 0.09 -
// 0.03 for dry_grass_1. Changing one of the pair alone breaks this balance.
NoiseParams grass_noise(double offset, double scale) { return np(offset, scale, 200, 329, 3, 0.6); }
// The trees share a seed as well. Pairs with opposite scales, such as 0.048 for the pine and
// -0.048 for the small pine, or 0.015 for the apple tree and -0.015 for the aspen, make one kind
// thick where the other is thin.
NoiseParams tree_noise(double offset, double scale) { return np(offset, scale, 250, 2, 3, 0.66); }
// Bushes differ in their seed alone. The plain bush and the pine bush both use 137, and they have
// no biome in common.
NoiseParams bush_noise(int32_t seed) { return np(-0.004, 0.01, 100, seed, 3, 0.7); }

TEST(Decorations, TheGeneralSetRecordByRecord) {
  // The flags are set after construction, because the short form has no parameter for them. The
  // comparison below covers the whole noise, so a missing flag would fail the marram row.
  NoiseParams marram = np(-0.7, 4.0, 16, 513337, 1, 0.0);
  marram.flags = engine::NOISE_FLAG_ABSVALUE | engine::NOISE_FLAG_EASED;
  // The large and the small cactus use the same noise, and so do the two papyrus records after it,
  // so each pair is defined once.
  const NoiseParams cactus = np(-0.0003, 0.0009, 200, 230, 3, 0.6);
  const NoiseParams papyrus = np(-0.3, 0.7, 200, 354, 3, 0.7);
  // The order is the expected order of registration, and it is what identifies the unnamed
  // records. Those with an offset of -1 and the force flag swap the surface node itself, as corals
  // and kelp do with sand. The moss on permafrost comes before the snow, which lists that moss
  // among the nodes it may lie on.
  const Row rows[] = {
      {.name = "",
       .places = "dry_dirt",
       .place_on = "dry_dirt_with_dry_grass",
       .sidelen = 4,
       .noise = np(-1.5, -1.5, 200, 329, 4, 1.0),
       .biomes = "savanna",
       .offset = -1,
       .flags = FORCE},
      {.name = "apple_tree",
       .places = "apple_tree.kvs",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = tree_noise(0.024, 0.015),
       .biomes = "deciduous_forest",
       .flags = XZ,
       .rotate = true},
      {.name = "apple_log",
       .places = "apple_log.kvs",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = tree_noise(0.0012, 0.0007),
       .biomes = "deciduous_forest",
       .offset = 1,
       .flags = X,
       .rotate = true,
       .spawn_by = "dirt_with_grass"},
      {.name = "emergent_jungle_tree",
       .places = "emergent_jungle_tree.kvs",
       .place_on = "dirt_with_rainforest_litter",
       .sidelen = 80,
       .noise = np(0.0, 0.0025, 250, 2685, 3, 0.7),
       .biomes = "rainforest",
       .y_max = 32,
       .offset = -4,
       .flags = XZ,
       .rotate = true},
      {.name = "jungle_tree",
       .places = "jungle_tree.kvs",
       .place_on = "dirt_with_rainforest_litter",
       .sidelen = 80,
       .fill = 0.1,
       .biomes = "rainforest",
       .flags = XZ,
       .rotate = true},
      {.name = "jungle_tree(swamp)",
       .places = "jungle_tree.kvs",
       .place_on = "dirt",
       .sidelen = 16,
       .noise = np(0.0, -0.1, 200, 354, 1, 0.5),
       .biomes = "rainforest_swamp",
       .y_min = -1,
       .y_max = 0,
       .flags = XZ,
       .rotate = true},
      {.name = "jungle_log",
       .places = "jungle_log.kvs",
       .place_on = "dirt_with_rainforest_litter",
       .sidelen = 80,
       .fill = 0.005,
       .biomes = "rainforest",
       .offset = 1,
       .flags = X,
       .rotate = true,
       .spawn_by = "dirt_with_rainforest_litter"},
      {.name = "pine_tree",
       .places = "pine_tree.kvs",
       .place_on = "dirt_with_snow|dirt_with_coniferous_litter",
       .sidelen = 16,
       .noise = tree_noise(0.010, 0.048),
       .biomes = "taiga|coniferous_forest",
       .y_min = 4,
       .flags = XZ},
      {.name = "small_pine_tree",
       .places = "small_pine_tree.kvs",
       .place_on = "dirt_with_snow|dirt_with_coniferous_litter",
       .sidelen = 16,
       .noise = tree_noise(0.010, -0.048),
       .biomes = "taiga|coniferous_forest",
       .y_min = 4,
       .flags = XZ},
      {.name = "pine_log",
       .places = "pine_log.kvs",
       .place_on = "dirt_with_snow|dirt_with_coniferous_litter",
       .sidelen = 80,
       .fill = 0.0018,
       .biomes = "taiga|coniferous_forest",
       .y_min = 4,
       .offset = 1,
       .flags = X,
       .rotate = true,
       .spawn_by = "dirt_with_snow|dirt_with_coniferous_litter"},
      {.name = "acacia_tree",
       .places = "acacia_tree.kvs",
       .place_on = "dry_dirt_with_dry_grass",
       .sidelen = 16,
       .noise = tree_noise(0, 0.002),
       .biomes = "savanna",
       .flags = XZ,
       .rotate = true},
      {.name = "acacia_log",
       .places = "acacia_log.kvs",
       .place_on = "dry_dirt_with_dry_grass",
       .sidelen = 16,
       .noise = tree_noise(0, 0.001),
       .biomes = "savanna",
       .offset = 1,
       .flags = X,
       .rotate = true,
       .spawn_by = "dry_dirt_with_dry_grass"},
      {.name = "aspen_tree",
       .places = "aspen_tree.kvs",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = tree_noise(0.0, -0.015),
       .biomes = "deciduous_forest",
       .flags = XZ},
      {.name = "aspen_log",
       .places = "aspen_log.kvs",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = tree_noise(0.0, -0.0008),
       .biomes = "deciduous_forest",
       .offset = 1,
       .flags = X,
       .rotate = true,
       .spawn_by = "dirt_with_grass"},
      {.name = "large_cactus",
       .places = "large_cactus.kvs",
       .place_on = "desert_sand",
       .sidelen = 16,
       .noise = cactus,
       .biomes = "desert",
       .y_min = 4,
       .flags = XZ,
       .rotate = true},
      {.name = "cactus",
       .places = "cactus",
       .place_on = "desert_sand",
       .sidelen = 16,
       .noise = cactus,
       .biomes = "desert",
       .y_min = 4,
       .height = 2,
       .height_max = 5},
      {.name = "papyrus_on_dirt",
       .places = "papyrus_on_dirt.kvs",
       .place_on = "dirt",
       .sidelen = 16,
       .noise = papyrus,
       .biomes = "rainforest_swamp",
       .y_min = 0,
       .y_max = 0},
      {.name = "papyrus_on_dry_dirt",
       .places = "papyrus_on_dry_dirt.kvs",
       .place_on = "dry_dirt",
       .sidelen = 16,
       .noise = papyrus,
       .biomes = "savanna_shore",
       .y_min = 0,
       .y_max = 0},
      {.name = "bush",
       .places = "bush.kvs",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = bush_noise(137),
       .biomes = "grassland|deciduous_forest",
       .flags = XZ},
      {.name = "blueberry_bush",
       .places = "blueberry_bush.kvs",
       .place_on = "dirt_with_grass|dirt_with_snow",
       .sidelen = 16,
       .noise = bush_noise(697),
       .biomes = "grassland|snowy_grassland",
       .offset = 1,
       .flags = XZ},
      {.name = "acacia_bush",
       .places = "acacia_bush.kvs",
       .place_on = "dry_dirt_with_dry_grass",
       .sidelen = 16,
       .noise = bush_noise(90155),
       .biomes = "savanna",
       .flags = XZ},
      {.name = "pine_bush",
       .places = "pine_bush.kvs",
       .place_on = "dirt_with_snow",
       .sidelen = 16,
       .noise = bush_noise(137),
       .biomes = "taiga|snowy_grassland",
       .y_min = 4,
       .flags = XZ},
      {.name = "grass_5",
       .places = "grass_5",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = grass_noise(-0.03, 0.09),
       .biomes = "grassland|deciduous_forest"},
      {.name = "grass_4",
       .places = "grass_4",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = grass_noise(-0.015, 0.075),
       .biomes = "grassland|deciduous_forest"},
      {.name = "grass_3",
       .places = "grass_3",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = grass_noise(0, 0.06),
       .biomes = "grassland|deciduous_forest"},
      {.name = "grass_2",
       .places = "grass_2",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = grass_noise(0.015, 0.045),
       .biomes = "grassland|deciduous_forest"},
      {.name = "grass_1",
       .places = "grass_1",
       .place_on = "dirt_with_grass",
       .sidelen = 16,
       .noise = grass_noise(0.03, 0.03),
       .biomes = "grassland|deciduous_forest"},
      {.name = "dry_grass_5",
       .places = "dry_grass_5",
       .place_on = "dry_dirt_with_dry_grass",
       .sidelen = 16,
       .noise = grass_noise(0.01, 0.05),
       .biomes = "savanna"},
      {.name = "dry_grass_4",
       .places = "dry_grass_4",
       .place_on = "dry_dirt_with_dry_grass",
       .sidelen = 16,
       .noise = grass_noise(0.03, 0.03),
       .biomes = "savanna"},
      {.name = "dry_grass_3",
       .places = "dry_grass_3",
       .place_on = "dry_dirt_with_dry_grass",
       .sidelen = 16,
       .noise = grass_noise(0.05, 0.01),
       .biomes = "savanna"},
      {.name = "dry_grass_2",
       .places = "dry_grass_2",
       .place_on = "dry_dirt_with_dry_grass",
       .sidelen = 16,
       .noise = grass_noise(0.07, -0.01),
       .biomes = "savanna"},
      {.name = "dry_grass_1",
       .places = "dry_grass_1",
       .place_on = "dry_dirt_with_dry_grass",
       .sidelen = 16,
       .noise = grass_noise(0.09, -0.03),
       .biomes = "savanna"},
      {.name = "fern_3",
       .places = "fern_3",
       .place_on = "dirt_with_coniferous_litter",
       .sidelen = 16,
       .noise = np(0, 0.2, 100, 14936, 3, 0.7),
       .biomes = "coniferous_forest",
       .y_min = 6},
      {.name = "fern_2",
       .places = "fern_2",
       .place_on = "dirt_with_coniferous_litter",
       .sidelen = 16,
       .noise = np(0, 0.2, 100, 801, 3, 0.7),
       .biomes = "coniferous_forest",
       .y_min = 6},
      {.name = "fern_1",
       .places = "fern_1",
       .place_on = "dirt_with_coniferous_litter",
       .sidelen = 16,
       .noise = np(0, 0.2, 100, 5, 3, 0.7),
       .biomes = "coniferous_forest",
       .y_min = 6},
      {.name = "junglegrass",
       .places = "junglegrass",
       .place_on = "dirt_with_rainforest_litter",
       .sidelen = 80,
       .fill = 0.1,
       .biomes = "rainforest"},
      {.name = "dry_shrub",
       .places = "dry_shrub",
       .place_on = "desert_sand|sand|silver_sand",
       .sidelen = 16,
       .noise = np(0, 0.02, 200, 329, 3, 0.6),
       .biomes = "desert|sandstone_desert|cold_desert",
       .y_min = 2,
       .param2 = 4},
      {.name = "marram_grass",
       .places = "marram_grass_1|marram_grass_2|marram_grass_3",
       .place_on = "sand",
       .sidelen = 4,
       .noise = marram,
       .biomes = "coniferous_forest_dunes|grassland_dunes",
       .y_min = 4,
       .y_max = 6},
      {.name = "",
       .places = "permafrost_with_moss",
       .place_on = "permafrost_with_stones",
       .sidelen = 4,
       .noise = np(-0.8, 2.0, 100, 53995, 3, 1.0),
       .biomes = "tundra",
       .y_min = 2,
       .y_max = 50,
       .offset = -1,
       .flags = FORCE},
      {.name = "",
       .places = "snow",
       .place_on = "permafrost_with_moss|permafrost_with_stones|stone|gravel",
       .sidelen = 4,
       .noise = np(0, 1.0, 100, 172555, 3, 1.0),
       .biomes = "tundra|tundra_beach",
       .y_max = 50},
      {.name = "corals",
       .places = "coral_green|coral_pink|coral_cyan|coral_brown|coral_orange|coral_skeleton",
       .place_on = "sand",
       .sidelen = 4,
       .noise = np(-4, 4, 50, 7013, 3, 0.7),
       .biomes = "desert_ocean|savanna_ocean|rainforest_ocean",
       .y_min = -8,
       .y_max = -2,
       .offset = -1,
       .flags = FORCE},
      {.name = "kelp",
       .places = "sand_with_kelp",
       .place_on = "sand",
       .sidelen = 16,
       .noise = np(-0.04, 0.1, 200, 87112, 3, 0.7),
       .biomes = "taiga_ocean|snowy_grassland_ocean|grassland_ocean|coniferous_forest_ocean|"
                 "deciduous_forest_ocean|sandstone_desert_ocean|cold_desert_ocean",
       .y_min = -10,
       .y_max = -5,
       .offset = -1,
       .flags = FORCE,
       .param2 = 48,
       .param2_max = 96},
  };
  // The same world settings as in the emergent jungle tree's test, because that tree has a row
  // here and must be registered for the positions to match.
  TestServer s(default_test::world_with("biomes", 5));
  const auto& decos = s->mapgen().registered_decorations();
  // A record added or removed shifts the rows after it, so a different count ends the test before
  // it compares unrelated pairs.
  ASSERT_EQ(decos.size(), std::size(rows));
  for (size_t i = 0; i < decos.size(); ++i) {
    const DecorationDef& d = decos[i];
    const Row& r = rows[i];
    // The position, counted from 1, tells apart the records that share an empty name.
    SCOPED_TRACE(std::to_string(i + 1) + " " + r.name);
    // The first character of an empty name is the terminating zero, which counts as false. An
    // unnamed record must then have an empty name and not a bare prefix.
    EXPECT_EQ(d.name, *r.name ? "default:" + std::string(r.name) : "");
    // The ending of the places text decides the kind of the record, so a row needs no separate
    // field for it.
    const bool schematic = ends_with(r.places, ".kvs");
    EXPECT_EQ(d.deco_type, schematic ? DecorationType::Schematic : DecorationType::Simple);
    if (schematic) {
      // Just the end of the path is compared, because the part before it depends on where the
      // package is installed.
      EXPECT_TRUE(ends_with(d.schematic_file, std::string("/schematics/") + r.places))
          << d.schematic_file;
      // Rotation is compared for schematics alone, as the rotate field of a row says nothing about
      // a simple record.
      EXPECT_EQ(d.rotation, r.rotate ? engine::Rotation::Random : engine::Rotation::R0);
    } else {
      EXPECT_EQ(d.decoration, nodes(r.places));
    }
    EXPECT_EQ(d.place_on, nodes(r.place_on));
    EXPECT_EQ(d.sidelen, r.sidelen);
    // Two optionals are equal when both are empty or both hold equal values, so a record with
    // noise fails against a row that has none.
    EXPECT_EQ(d.noise_params, r.noise);
    // Noise takes precedence over the fill ratio, so the ratio is not looked at when a row gives
    // noise. Jungle grass has none and must have a ratio of 0.1.
    if (!r.noise) {
      EXPECT_EQ(d.fill_ratio, r.fill);
    }
    EXPECT_EQ(d.biomes, words(r.biomes));
    EXPECT_EQ(d.y_min, r.y_min);
    EXPECT_EQ(d.y_max, r.y_max);
    EXPECT_EQ(d.place_offset_y, r.offset);
    // The flags are compared as a whole, so an extra flag fails just like a missing one.
    EXPECT_EQ(d.flags, r.flags);
    EXPECT_EQ(d.spawn_by, nodes(r.spawn_by));
    // A record that names neighbours asks for eight of them, as the logs do so that they lie on
    // even ground. Without neighbours the count is -1.
    EXPECT_EQ(d.num_spawn_by, *r.spawn_by ? 8 : -1);
    // The cactus is the row with a real range here, 2 to 5 nodes tall.
    EXPECT_EQ(d.height, r.height);
    EXPECT_EQ(d.height_max, r.height_max);
    EXPECT_EQ(d.param2, r.param2);
    // Unlike the v6 test, this one fixes the maximum exactly. Kelp keeps its height in param2 in
    // sixteenths of a node, so its range of 48 to 96 means plants of 3 to 6 nodes.
    EXPECT_EQ(d.param2_max, r.param2_max);
  }
}

}  // namespace
