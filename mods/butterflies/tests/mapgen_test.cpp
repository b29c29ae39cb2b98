// Where map generation puts butterflies: the decoration's registration, and generated
// worlds read back with the notified positions and the timers the package started there.

#include "engine/mapgen/mapgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/mapgen/generation_result.h"
#include "mods/butterflies/tests/fixture.h"

namespace {

using engine::DecorationDef;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestServer;

const std::vector<std::string> BUTTERFLIES = {
    "butterflies:butterfly_white", "butterflies:butterfly_red", "butterflies:butterfly_violet"};

TEST(ButterflyMapgen, OneDecorationWithEveryGeneratorAfterTheBasePackage) {
  for (const char* mg_name : {"biomes", "flat", "v6"}) {
    SCOPED_TRACE(mg_name);
    TestServer s(butterflies_test::still_time({"butterflies", "flowers"}, {{"mg_name", mg_name}}));
    const std::vector<DecorationDef>& all = s->mapgen().registered_decorations();
    ASSERT_FALSE(all.empty());
    // Last: the base package cleared the list and registered its own, then the flowers.
    const DecorationDef& d = all.back();
    EXPECT_EQ(s->mapgen().get_decoration_id("butterflies:butterfly"), all.size() - 1);
    EXPECT_EQ(d.name, "butterflies:butterfly");
    EXPECT_EQ(d.deco_type, engine::DecorationType::Simple);
    EXPECT_EQ(d.place_on, std::vector<std::string>{"default:dirt_with_grass"});
    EXPECT_EQ(d.place_offset_y, 2);
    EXPECT_EQ(d.sidelen, 80);
    EXPECT_DOUBLE_EQ(d.fill_ratio, 0.005);
    EXPECT_FALSE(d.noise_params);
    EXPECT_EQ(d.biomes, (std::vector<std::string>{"grassland", "deciduous_forest"}));
    EXPECT_EQ(d.y_min, 1);
    EXPECT_EQ(d.y_max, 31000);
    EXPECT_EQ(d.decoration, BUTTERFLIES);
    EXPECT_EQ(d.height, 1);
    EXPECT_EQ(d.spawn_by, std::vector<std::string>{"group:flower"});
    EXPECT_EQ(d.num_spawn_by, 1);
    EXPECT_EQ(d.flags, 0u);
  }
}

// A notified placement and the biome of its surface node.
struct Placement {
  Pos surface;
  std::string biome;
};

// A world made by the biome generator in chunks of 80 nodes, with the flowers; every
// notified butterfly placement is recorded with its biome. `more` registers more of the
// test's own.
struct World {
  std::vector<Placement> placed;
  std::unique_ptr<TestServer> s;

  World(uint64_t seed, std::function<void(engine::Server&)> more = {}) {
    TestOptions o;
    o.packages = {"butterflies", "flowers"};
    o.seed = seed;
    o.settings = {{"mg_name", "biomes"}, {"chunksize", "5"}, {"time_speed", "0"}};
    o.load = [this, more](engine::Server& server) {
      if (more) more(server);
      server.hooks().generated.add([this, &server](Pos, Pos, uint64_t) {
        const engine::GenerationResult& gen = *server.generation_result();
        const engine::Mapgen& mg = server.mapgen();
        auto id = mg.get_decoration_id("butterflies:butterfly");
        auto it = gen.gennotify.decoration.find(*id);
        if (it == gen.gennotify.decoration.end()) return;
        for (Pos p : it->second) {
          const size_t c = gen.column(p.x, p.z);
          engine::BiomeId b =
              gen.heightmap[c] == p.y ? gen.biomemap[c] : mg.get_biome_data(p)->biome;
          placed.push_back({p, mg.get_biome_name(b).value_or("none")});
        }
      });
    };
    s = std::make_unique<TestServer>(o);
  }

  // Generates the 3 by 3 chunks around the spawn point; answers their node boxes.
  std::vector<engine::Box> generate_around_spawn() {
    std::vector<engine::Box> out;
    const std::optional<int32_t> spawn = (*s)->mapgen().get_spawn_level(0, 0);
    EXPECT_TRUE(spawn);
    for (int cz = -1; cz <= 1; ++cz)
      for (int cx = -1; cx <= 1; ++cx) {
        const Pos p{cx * 80, spawn.value_or(0), cz * 80};
        s->node(p);
        out.push_back(
            (*s)->mapgen().chunk_box((*s)->mapgen().chunk_minp_of_block(engine::block_of(p))));
      }
    return out;
  }
};

bool has_flower_beside(TestServer& s, Pos surface) {
  for (int dy = 0; dy <= 1; ++dy)
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dz == 0) continue;
        const engine::NodeDef* def = s.content().find_node(s.node(surface + Pos{dx, dy, dz}).name);
        if (def && engine::group_rating(def->groups, "flower") > 0) return true;
      }
  return false;
}

TEST(ButterflyMapgen, ButterfliesFlutterOverGrassBesideFlowersInTheirBiomesWithTimersStarted) {
  for (uint64_t seed : {44u, 66u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    World w(seed);
    TestServer& s = *w.s;
    const std::vector<engine::Box> chunks = w.generate_around_spawn();
    const std::vector<Placement> placed = w.placed;  // checking may generate more
    ASSERT_FALSE(placed.empty()) << "the world around the spawn point has butterflies";

    std::set<Pos> expected_nodes;
    for (const Placement& p : placed) {
      SCOPED_TRACE(engine::pos_to_string(p.surface));
      EXPECT_GE(p.surface.y, 1);
      EXPECT_EQ(s.node(p.surface).name, "default:dirt_with_grass");
      EXPECT_TRUE(p.biome == "grassland" || p.biome == "deciduous_forest") << p.biome;
      EXPECT_TRUE(has_flower_beside(s, p.surface));
      const Pos at = p.surface + Pos{0, 3, 0};
      expected_nodes.insert(at);
      const std::string name = s.node(at).name;
      EXPECT_NE(std::find(BUTTERFLIES.begin(), BUTTERFLIES.end(), name), BUTTERFLIES.end()) << name;
      // The first look at the light comes a second after generation.
      EXPECT_DOUBLE_EQ(s.map().get_node_timer(at).get_timeout(), 1);
    }
    // No butterfly anywhere else.
    for (const engine::Box& box : chunks)
      for (Pos p : s.map().find_nodes_in_area(box.min, box.max, BUTTERFLIES).positions) {
        EXPECT_TRUE(expected_nodes.count(p))
            << "a butterfly without a flower at " << engine::pos_to_string(p);
      }
  }
}

TEST(ButterflyMapgen, NoTimerIsStartedWhereALaterDecorationTookTheButterflysPlace) {
  // Stones forced into the place three above the grass in many columns, after the
  // butterflies have been placed.
  World w(44, [](engine::Server& server) {
    engine::DecorationDef d;
    d.place_on = {"default:dirt_with_grass"};
    d.sidelen = 80;
    d.fill_ratio = 1;
    d.place_offset_y = 2;
    d.flags = engine::DECO_FORCE_PLACEMENT;
    d.decoration = {"default:stone"};
    server.mapgen().register_decoration(d);
  });
  TestServer& s = *w.s;
  w.generate_around_spawn();
  const std::vector<Placement> placed = w.placed;
  int covered = 0, kept = 0;
  for (const Placement& p : placed) {
    const Pos at = p.surface + Pos{0, 3, 0};
    if (s.node(at).name == "default:stone") {
      ++covered;
      EXPECT_FALSE(s.map().get_node_timer(at).is_started()) << engine::pos_to_string(at);
    } else {
      ++kept;
      EXPECT_TRUE(s.map().get_node_timer(at).is_started()) << engine::pos_to_string(at);
    }
  }
  EXPECT_GT(covered, 0) << "the stones covered some butterflies";
  EXPECT_GT(kept, 0) << "and left others";
}

}  // namespace
