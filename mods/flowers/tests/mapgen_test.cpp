// The decorations of flowers, mushrooms and waterlilies, one set per kind of map generator,
// registered after the base package's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mapgen/mapgen.h"
#include "mods/flowers/tests/fixture.h"

namespace {

using engine::DecorationDef;
using engine::NoiseParams;
using engine::testing::TestServer;

// Checks the decorations left in the map generator after loading against tables of expected rows.
// Each test builds its rows by hand, starts a server through world() with a chosen generator name
// and hands both to expect_rows. That picks out the decorations that place flowers nodes and
// compares them with the rows one by one, so rows must stand in registration order. np repeats the
// three octaves and the single spread of the package's own noise, so a row gives just the five
// numbers that vary.
NoiseParams np(double offset, double scale, double spread, int32_t seed, double persistence) {
  return NoiseParams(offset, scale, {spread, spread, spread}, seed, 3, persistence);
}

// One expected decoration.
struct Row {
  std::string name;
  std::vector<std::string> place_on;
  NoiseParams noise;
  std::vector<std::string> biomes;
  int y_min, y_max;
  std::string node;
  // This default and the next suit land plants; the lily rows override both with 3 and 1.
  int param2_max = 0;
  int place_offset_y = 0;
  std::vector<std::string> spawn_by = {};
  // Must equal what an untouched DecorationDef holds, since simple() leaves num_spawn_by alone.
  int num_spawn_by = -1;
};

// The decorations registered by the flowers package, in order.
std::vector<const DecorationDef*> flower_decorations(TestServer& s) {
  // The pointers lead into the server's own list, so they are good only as long as that list stays
  // as it is.
  std::vector<const DecorationDef*> out;
  for (const DecorationDef& d : s->mapgen().registered_decorations())
    for (const std::string& node : d.decoration)
      if (node.rfind("flowers:", 0) == 0) {
        // The match is on the node placed, not on the decoration's name: the biome set's lily is
        // named "default:waterlily" but places a flowers node.
        out.push_back(&d);
        // Without this a decoration with two matching nodes would be listed twice and the count
        // would be off.
        break;
      }
  return out;
}

void expect_rows(TestServer& s, const std::vector<Row>& rows) {
  const auto& all = s->mapgen().registered_decorations();
  const std::vector<const DecorationDef*> decos = flower_decorations(s);
  // Equal sizes make the shared index below valid for both lists. A failed ASSERT leaves only this
  // function, so the caller goes on with its next generator.
  ASSERT_EQ(decos.size(), rows.size());
  // They come last: the base package cleared everything and registered its own first.
  ASSERT_GE(all.size(), rows.size());
  // Compares addresses, so rows must not be empty. With 11 rows and, say, 40 decorations, the
  // first match must be element 29; 11 matches from there on leave no room for a foreign one
  // between or after them.
  EXPECT_EQ(decos.front(), &all[all.size() - rows.size()]);
  for (size_t i = 0; i < rows.size(); ++i) {
    const DecorationDef& d = *decos[i];
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(d.name, r.name);
    EXPECT_EQ(d.deco_type, engine::DecorationType::Simple);
    EXPECT_EQ(d.place_on, r.place_on);
    EXPECT_EQ(d.sidelen, 16);
    // Has to come before the dereference in the next check.
    ASSERT_TRUE(d.noise_params);
    EXPECT_EQ(*d.noise_params, r.noise);
    EXPECT_EQ(d.biomes, r.biomes);
    EXPECT_EQ(d.y_min, r.y_min);
    EXPECT_EQ(d.y_max, r.y_max);
    EXPECT_EQ(d.decoration, std::vector<std::string>{r.node});
    // Zero for the lily too: its random facing runs from param2 0 up to param2_max 3.
    EXPECT_EQ(d.param2, 0);
    EXPECT_EQ(d.param2_max, r.param2_max);
    EXPECT_EQ(d.place_offset_y, r.place_offset_y);
    EXPECT_EQ(d.spawn_by, r.spawn_by);
    EXPECT_EQ(d.num_spawn_by, r.num_spawn_by);
    EXPECT_EQ(d.flags, 0u);
    // Every biome named exists in this world.
    for (const std::string& b : d.biomes) EXPECT_TRUE(s->mapgen().get_biome_id(b)) << b;
  }
}

engine::testing::TestOptions world(const std::string& mg_name) {
  return flowers_test::still_time({{"mg_name", mg_name}});
}

TEST(FlowerDecorations, BiomeGenerators) {
  const std::vector<std::string> grass = {"default:dirt_with_grass"};
  const std::vector<std::string> meadows = {"grassland", "deciduous_forest"};
  std::vector<Row> rows;
  const std::pair<const char*, int32_t> seeds[] = {
      {"rose", 436},          {"tulip", 19822},       {"dandelion_yellow", 1220999},
      {"chrysanthemum_green", 800081},                {"geranium", 36662},
      {"viola", 1133},        {"dandelion_white", 73133}, {"tulip_black", 42},
  };
  for (const auto& [name, seed] : seeds) {
    const std::string node = std::string("flowers:") + name;
    rows.push_back({node, grass, np(-0.02, 0.04, 200, seed, 0.6), meadows, 1, 31000, node});
  }
  for (const char* node : {"flowers:mushroom_brown", "flowers:mushroom_red"})
    rows.push_back({node,
                    {"default:dirt_with_grass", "default:dirt_with_coniferous_litter"},
                    np(0, 0.006, 250, 2, 0.66),
                    {"deciduous_forest", "coniferous_forest"},
                    1,
                    31000,
                    node});
  // The name and the placed node differ here, and the last two values are the facing limit and the
  // height offset.
  rows.push_back({"default:waterlily",
                  {"default:dirt"},
                  np(-0.12, 0.3, 200, 33, 0.7),
                  {"rainforest_swamp", "savanna_shore", "deciduous_forest_shore"},
                  0,
                  0,
                  "flowers:waterlily_waving",
                  3,
                  1});
  // Any generator name but "v6" gets the biome set.
  for (const char* mg_name : {"singlenode", "flat", "valleys"}) {
    SCOPED_TRACE(mg_name);
    // A new server for each name, because the setting is read while the package loads.
    TestServer s(world(mg_name));
    expect_rows(s, rows);
  }
}

TEST(FlowerDecorations, TheV6Generator) {
  const std::vector<std::string> grass = {"default:dirt_with_grass"};
  std::vector<Row> rows;
  for (const char* name :
       {"rose", "tulip", "dandelion_yellow", "geranium", "viola", "dandelion_white"}) {
    const std::string node = std::string("flowers:") + name;
    rows.push_back({node, grass, np(0, 0.006, 100, 436, 0.6), {}, 1, 30, node});
  }
  for (const char* node : {"flowers:mushroom_brown", "flowers:mushroom_red"})
    rows.push_back(
        {node, grass, np(0, 0.04, 100, 7133, 0.6), {}, 1, 30, node, 0, 0, {"default:tree"}, 1});
  rows.push_back({"flowers:waterlily", {"default:dirt"}, np(-0.12, 0.3, 100, 33, 0.7), {}, 0, 0,
                  "flowers:waterlily_waving", 3, 1});
  TestServer s(world("v6"));
  expect_rows(s, rows);

  // Nothing places a green chrysanthemum or a black tulip in a "v6" world.
  for (const DecorationDef& d : s->mapgen().registered_decorations())
    for (const std::string& node : d.decoration) {
      // Goes over the whole list, so a decoration of the base package placing either node would
      // fail as well.
      EXPECT_NE(node, "flowers:chrysanthemum_green") << d.name;
      EXPECT_NE(node, "flowers:tulip_black") << d.name;
    }
}

}  // namespace
