// Where map generation puts fireflies: the decorations of the "v6" world and of every other
// generator, and generated worlds read back with the notified positions and the timers the
// package started there.

#include "engine/mapgen/mapgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/mapgen/generation_result.h"
#include "mods/fireflies/tests/fixture.h"

namespace {

using engine::DecorationDef;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestServer;

const std::vector<std::string> GRASS = {"default:dirt_with_grass"};
const std::vector<std::string> FOREST_FLOORS = {
    "default:dirt_with_grass", "default:dirt_with_coniferous_litter",
    "default:dirt_with_rainforest_litter", "default:dirt"};
const std::vector<std::string> FORESTS = {"deciduous_forest", "coniferous_forest", "rainforest",
                                          "rainforest_swamp"};

TEST(FireflyMapgen, TwoDecorationsChosenByTheGenerator) {
  struct Row {
    std::string name;
    std::vector<std::string> place_on;
    int offset;
    double fill_ratio;
    std::vector<std::string> biomes;
    int y_min;
  };
  struct Case {
    std::string mg_name;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"v6",
       {{"fireflies:firefly_low", GRASS, 2, 0.0002, {}, 1},
        {"fireflies:firefly_high", GRASS, 3, 0.0002, {}, 1}}},
      {"biomes",
       {{"fireflies:firefly_low", FOREST_FLOORS, 2, 0.0005, FORESTS, -1},
        {"fireflies:firefly_high", FOREST_FLOORS, 3, 0.0005, FORESTS, -1}}},
      {"flat",
       {{"fireflies:firefly_low", FOREST_FLOORS, 2, 0.0005, FORESTS, -1},
        {"fireflies:firefly_high", FOREST_FLOORS, 3, 0.0005, FORESTS, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mg_name);
    TestServer s(fireflies_test::still_time({"fireflies"}, {{"mg_name", c.mg_name}}));
    const std::vector<DecorationDef>& all = s->mapgen().registered_decorations();
    // Last: the base package cleared the list and registered its own first.
    ASSERT_GE(all.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const Row& r = c.rows[i];
      SCOPED_TRACE(r.name);
      const DecorationDef& d = all[all.size() - c.rows.size() + i];
      EXPECT_EQ(s->mapgen().get_decoration_id(r.name), all.size() - c.rows.size() + i);
      EXPECT_EQ(d.name, r.name);
      EXPECT_EQ(d.deco_type, engine::DecorationType::Simple);
      EXPECT_EQ(d.place_on, r.place_on);
      EXPECT_EQ(d.place_offset_y, r.offset);
      EXPECT_EQ(d.sidelen, 80);
      EXPECT_DOUBLE_EQ(d.fill_ratio, r.fill_ratio);
      EXPECT_FALSE(d.noise_params);
      EXPECT_EQ(d.biomes, r.biomes);
      EXPECT_EQ(d.y_min, r.y_min);
      EXPECT_EQ(d.y_max, 31000);
      EXPECT_EQ(d.decoration, std::vector<std::string>{"fireflies:hidden_firefly"});
      EXPECT_EQ(d.height, 1);
      EXPECT_EQ(d.num_spawn_by, -1);
      EXPECT_EQ(d.flags, 0u);
    }
  }
}

// A notified placement: its decoration, its surface node and the biome there.
struct Placement {
  std::string decoration;
  Pos surface;
  std::string biome;
};

// A world made by `mg_name` in chunks of 80 nodes; every notified firefly placement is
// recorded with its biome.
struct World {
  std::vector<Placement> placed;
  std::unique_ptr<TestServer> s;

  World(const std::string& mg_name, uint64_t seed) {
    TestOptions o;
    o.packages = {"fireflies"};
    o.seed = seed;
    o.settings = {{"mg_name", mg_name}, {"chunksize", "5"}, {"time_speed", "0"}};
    o.load = [this](engine::Server& server) {
      server.hooks().generated.add([this, &server](Pos, Pos, uint64_t) {
        const engine::GenerationResult& gen = *server.generation_result();
        const engine::Mapgen& mg = server.mapgen();
        for (const char* name : {"fireflies:firefly_low", "fireflies:firefly_high"}) {
          auto it = gen.gennotify.decoration.find(*mg.get_decoration_id(name));
          if (it == gen.gennotify.decoration.end()) continue;
          for (Pos p : it->second) {
            std::string biome = "none";
            if (std::optional<engine::BiomeData> d = mg.get_biome_data(p)) {
              const size_t c = gen.column(p.x, p.z);
              biome = mg.get_biome_name(gen.heightmap[c] == p.y ? gen.biomemap[c] : d->biome)
                          .value_or("none");
            }
            placed.push_back({name, p, biome});
          }
        }
      });
    };
    s = std::make_unique<TestServer>(o);
  }

  // Generates the 5 by 5 chunks around the spawn point; answers their node boxes.
  std::vector<engine::Box> generate_around_spawn() {
    std::vector<engine::Box> out;
    const std::optional<int32_t> spawn = (*s)->mapgen().get_spawn_level(0, 0);
    EXPECT_TRUE(spawn);
    for (int cz = -2; cz <= 2; ++cz)
      for (int cx = -2; cx <= 2; ++cx) {
        const Pos p{cx * 80, spawn.value_or(0), cz * 80};
        s->node(p);
        out.push_back(
            (*s)->mapgen().chunk_box((*s)->mapgen().chunk_minp_of_block(engine::block_of(p))));
      }
    return out;
  }
};

TEST(FireflyMapgen, HiddenFirefliesHangOverTheForestFloorWithTimersStarted) {
  struct Case {
    std::string mg_name;
    uint64_t seed;
    std::vector<std::string> floors;
    std::vector<std::string> biomes;  // empty: any
    // Some fireflies hang in the chunk above their floor's: that chunk's blocks did not
    // exist when the floor's chunk placed them, and their timers start when it is generated.
    bool some_in_the_chunk_above;
  };
  const Case cases[] = {
      {"biomes", 69, FOREST_FLOORS, FORESTS, true},
      {"v6", 66, GRASS, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mg_name);
    World w(c.mg_name, c.seed);
    TestServer& s = *w.s;
    const std::vector<engine::Box> chunks = w.generate_around_spawn();
    const std::vector<Placement> placed = w.placed;  // checking may generate more
    std::map<std::string, int> per_decoration;
    std::set<Pos> expected_nodes;
    int in_the_chunk_above = 0;
    const engine::Mapgen& mg = s->mapgen();
    for (const Placement& p : placed) {
      SCOPED_TRACE(p.decoration + " at " + engine::pos_to_string(p.surface));
      ++per_decoration[p.decoration];
      EXPECT_GE(p.surface.y, c.mg_name == "v6" ? 1 : -1);
      const std::string floor = s.node(p.surface).name;
      EXPECT_NE(std::find(c.floors.begin(), c.floors.end(), floor), c.floors.end()) << floor;
      if (!c.biomes.empty()) {
        EXPECT_NE(std::find(c.biomes.begin(), c.biomes.end(), p.biome), c.biomes.end()) << p.biome;
      }
      // The low one three above the floor, the high one four.
      const Pos at = p.surface + Pos{0, p.decoration == "fireflies:firefly_low" ? 3 : 4, 0};
      expected_nodes.insert(at);
      if (mg.chunk_minp_of_block(engine::block_of(at)) !=
          mg.chunk_minp_of_block(engine::block_of(p.surface)))
        ++in_the_chunk_above;
      EXPECT_EQ(s.node(at).name, "fireflies:hidden_firefly");
      EXPECT_DOUBLE_EQ(s.map().get_node_timer(at).get_timeout(), 1);
    }
    EXPECT_GT(per_decoration["fireflies:firefly_low"], 0);
    EXPECT_GT(per_decoration["fireflies:firefly_high"], 0);
    if (c.some_in_the_chunk_above) {
      EXPECT_GT(in_the_chunk_above, 0);
    }
    // No firefly anywhere else.
    for (const engine::Box& box : chunks)
      for (Pos p :
           s.map().find_nodes_in_area(box.min, box.max, {"fireflies:hidden_firefly"}).positions) {
        EXPECT_TRUE(expected_nodes.count(p)) << engine::pos_to_string(p);
      }
  }
}

}  // namespace
