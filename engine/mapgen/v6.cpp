// The "v6" generator's own surface: climate zones built from the map-generator role nodes,
// and the trees it grows itself from schematics made here.

#include "engine/mapgen/v6.h"

#include "engine/content/registry.h"
#include "engine/mapgen/hash.h"

namespace engine {
namespace {

// Builds the plain data of the v6 generator: noise seeds, climate zones and decorations. Each
// climate becomes a stack of height bands that share one heat and humidity point and meet without
// gap or overlap. Trees are drawn into small schematics, leaves first and trunk second, and then
// wrapped in decorations. Those decorations name their zone by the same strings that v6_biomes
// builds its land bands from, so a renamed zone must be changed in both places.
BiomeDef zone(std::string name, double heat, double humidity, int y_min, int y_max) {
  BiomeDef b;
  b.name = std::move(name);
  b.heat_point = heat;
  b.humidity_point = humidity;
  b.y_min = y_min;
  b.y_max = y_max;
  return b;
}

// Leaves in a box around a trunk, a little ragged at the rim.
void add_leaves(Schematic& s, int cx, int cz, int y0, int y1, int radius, const char* leaves,
                uint8_t rim_prob, const char* fruit = nullptr) {
  for (int y = y0; y <= y1; ++y)
    for (int z = cz - radius; z <= cz + radius; ++z)
      for (int x = cx - radius; x <= cx + radius; ++x) {
        // The trees below fit their schematics exactly; this lets a leaf box reach past the edge
        // and simply be cut off.
        if (!s.contains(x, y, z)) continue;
        bool corner = (x == cx - radius || x == cx + radius) && (z == cz - radius || z == cz + radius);
        // The bottom and top layers count as rim too, so a box two layers high, such as y 4 to 5
        // in the pine, is rim throughout and gets rim_prob everywhere.
        bool rim = x == cx - radius || x == cx + radius || z == cz - radius || z == cz + radius ||
                   y == y0 || y == y1;
        // Drops the four upright edges of the box unless the rim is meant to be solid: at radius 2
        // a layer keeps 21 of its 25 cells.
        if (corner && rim_prob < 255) continue;
        uint8_t prob = rim ? rim_prob : 255;
        const char* node = leaves;
        // The hash sees only the position inside the schematic, so every copy of the tree carries
        // fruit in the same cells. A fruit on the rim keeps the rim's probability.
        if (fruit && mapgen_detail::hash_pos(0xA991E, x, y, z) % 8 == 0) node = fruit;
        s.set(x, y, z, node, prob);
      }
}

std::shared_ptr<const Schematic> apple_tree(bool with_apples) {
  auto s = std::make_shared<Schematic>(Pos{5, 8, 5});
  add_leaves(*s, 2, 2, 4, 7, 2, "mapgen_leaves", 200, with_apples ? "mapgen_apple" : nullptr);
  // Runs after the leaves so that the trunk replaces them at y 4 and 5 of the centre column; y 6
  // and 7 stay leaves above it.
  for (int y = 1; y <= 5; ++y) s->set(2, y, 2, "mapgen_tree", 255, 0, true);
  return s;
}

std::shared_ptr<const Schematic> jungle_tree() {
  auto s = std::make_shared<Schematic>(Pos{7, 15, 7});
  add_leaves(*s, 3, 3, 10, 14, 3, "mapgen_jungleleaves", 190);
  // The trunk ends at y 12 inside a crown that spans 10 to 14, which leaves two layers of leaves
  // over its top.
  for (int y = 1; y <= 12; ++y) s->set(3, y, 3, "mapgen_jungletree", 255, 0, true);
  // Buttress roots beside the base.
  for (auto [dx, dz] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
    s->set(3 + dx, 1, 3 + dz, "mapgen_jungletree", 160);
  return s;
}

std::shared_ptr<const Schematic> pine_tree() {
  auto s = std::make_shared<Schematic>(Pos{7, 15, 7});
  // Needle tiers narrowing upwards.
  add_leaves(*s, 3, 3, 4, 5, 3, "mapgen_pine_needles", 180);
  // The tiers stack without overlap and are 7, 5 and 3 nodes wide. The rim probability rises as
  // they narrow, so the thin upper tiers lose fewer needles.
  add_leaves(*s, 3, 3, 6, 8, 2, "mapgen_pine_needles", 210);
  add_leaves(*s, 3, 3, 9, 11, 1, "mapgen_pine_needles", 230);
  // The trunk stops at y 11, so these two needles form the tip.
  s->set(3, 12, 3, "mapgen_pine_needles");
  s->set(3, 13, 3, "mapgen_pine_needles");
  for (int y = 1; y <= 11; ++y) s->set(3, y, 3, "mapgen_pine_tree", 255, 0, true);
  return s;
}

DecorationDef tree(std::shared_ptr<const Schematic> s, std::string zone_name, NoiseParams np,
                   std::string name) {
  DecorationDef d;
  d.name = std::move(name);
  d.deco_type = DecorationType::Schematic;
  d.place_on = {"mapgen_dirt_with_grass", "mapgen_dirt_with_snow"};
  d.sidelen = 16;
  d.noise_params = np;
  d.biomes = {std::move(zone_name)};
  // An absolute height, not one counted from the water level that v6_biomes is given.
  d.y_min = 1;
  d.schematic = std::move(s);
  // The schematics are 5 or 7 nodes wide, so they have a true middle column and the trunk stays on
  // the chosen spot under any rotation.
  d.flags = DECO_PLACE_CENTER_X | DECO_PLACE_CENTER_Z;
  d.rotation = Rotation::Random;
  return d;
}

}  // namespace

// Sets only the seeds and keeps the other defaults. The seeds differ so that the four noises do
// not repeat one another's pattern.
NoiseTerrainParams v6_terrain_params() {
  NoiseTerrainParams p;
  p.base.seed = 0x6B01;
  p.mountains.seed = 0x6B02;
  p.overhang.seed = 0x6B03;
  p.river.seed = 0x6B04;
  return p;
}

ClimateParams v6_climate_params() {
  ClimateParams c;
  c.heat.seed = 0x6C01;
  c.humidity.seed = 0x6C02;
  c.heat.spread = {500, 500, 500};
  c.humidity.spread = {500, 500, 500};
  return c;
}

std::vector<BiomeDef> v6_biomes(int water_level, const ContentRegistry& content) {
  // With water_level 1 the seabed ends at -4, the beach runs from -3 to 2 and the land starts at
  // 3.
  const int land = water_level + 2, beach_top = water_level + 1, beach_bottom = water_level - 4;
  // Roles a game may leave out: without them the zones use the nodes they would cover.
  auto has_role = [&](const char* role) {
    // Only whether the lookup succeeds matters; the id itself is dropped.
    ContentId id;
    return content.try_get_content_id(content.resolve_alias(role), id);
  };
  const bool sandstone = has_role("mapgen_sandstone"), snowblock = has_role("mapgen_snowblock");
  std::vector<BiomeDef> out;
  struct Climate {
    const char* name;
    double heat, humidity;
  };
  for (Climate c : {Climate{"v6_grassland", 50, 45}, Climate{"v6_jungle", 82, 85},
                    Climate{"v6_desert", 90, 10}, Climate{"v6_snow", 5, 50}}) {
    std::string n = c.name;
    BiomeDef landz = zone(n, c.heat, c.humidity, land, 31000);
    BiomeDef beach = zone(n + "_beach", c.heat, c.humidity, beach_bottom, beach_top);
    BiomeDef bed = zone(n + "_seabed", c.heat, c.humidity, -31000, beach_bottom - 1);
    // Grassland and jungle keep these surfaces as they are; the desert and snow branches below
    // replace parts of them.
    landz.node_top = "mapgen_dirt_with_grass";
    landz.node_filler = "mapgen_dirt";
    landz.node_riverbed = "mapgen_sand";
    beach.node_top = beach.node_filler = "mapgen_sand";
    beach.vertical_blend = 1;
    bed.node_top = "mapgen_gravel";
    bed.depth_top = 1;
    bed.node_filler = "mapgen_sand";
    bed.depth_filler = 2;
    if (n == "v6_desert") {
      // Desert stone under the sand: its dungeons are desert temples.
      landz.node_top = landz.node_filler = "mapgen_desert_sand";
      landz.depth_filler = 2;
      // With sandstone the sand is a top layer 3 deep over 2 of sandstone; without it, top and
      // filler are both desert sand.
      if (sandstone) {
        // Dunes on a sandstone bed.
        landz.depth_top = 3;
        landz.node_filler = "mapgen_sandstone";
      }
      landz.node_stone = "mapgen_desert_stone";
      beach.node_top = beach.node_filler = "mapgen_desert_sand";
      beach.node_stone = "mapgen_desert_stone";
    } else if (n == "v6_snow") {
      landz.node_top = "mapgen_dirt_with_snow";
      landz.node_dust = "mapgen_snow";
      beach.node_top = beach.node_filler = "mapgen_gravel";
      beach.node_water_top = "mapgen_ice";
      beach.depth_water_top = 1;
      if (snowblock) {
        // The shore above the water drifted over with snow; the gravel stays under water.
        BiomeDef shore = beach;
        // The copy is taken before beach.y_max is lowered, so the shore keeps the old top. With
        // water_level 1 the shore covers 1 to 2 and the beach -3 to 0.
        shore.name = n + "_shore";
        shore.y_min = water_level;
        shore.vertical_blend = 0;
        shore.node_top = "mapgen_snowblock";
        beach.y_max = water_level - 1;
        out.push_back(landz);
        out.push_back(shore);
        out.push_back(beach);
        out.push_back(bed);
        // Skips the common pushes below, which would add the land, beach and seabed a second time.
        continue;
      }
    }
    out.push_back(landz);
    out.push_back(beach);
    out.push_back(bed);
  }
  return out;
}

std::vector<DecorationDef> v6_decorations() {
  std::vector<DecorationDef> out;
  // Both apple trees use the same noise seed and spread, so fruiting trees thicken where the plain
  // ones do, only more thinly.
  out.push_back(tree(apple_tree(false), "v6_grassland",
                     NoiseParams{0.004, 0.012, {250, 250, 250}, 0x6D01, 3, 0.66}, "v6:apple_tree"));
  out.push_back(tree(apple_tree(true), "v6_grassland",
                     NoiseParams{0.001, 0.004, {250, 250, 250}, 0x6D01, 3, 0.66}, "v6:apple_tree_fruit"));
  out.push_back(tree(jungle_tree(), "v6_jungle",
                     NoiseParams{0.03, 0.02, {250, 250, 250}, 0x6D02, 3, 0.66}, "v6:jungle_tree"));
  out.push_back(tree(pine_tree(), "v6_snow",
                     NoiseParams{0.006, 0.014, {250, 250, 250}, 0x6D03, 3, 0.66}, "v6:pine_tree"));
  DecorationDef grass;
  grass.name = "v6:junglegrass";
  grass.place_on = {"mapgen_dirt_with_grass"};
  grass.sidelen = 16;
  // A flat ratio in place of noise, so the grass is spread evenly over the jungle.
  grass.fill_ratio = 0.12;
  grass.biomes = {"v6_jungle"};
  grass.y_min = 1;
  grass.decoration = {"mapgen_junglegrass"};
  out.push_back(grass);
  return out;
}

}  // namespace engine
