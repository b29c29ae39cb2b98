// Map generation: one 80^3 chunk with a dozen biomes, caves, dungeons, ten ores and twenty
// decorations on one thread, alone and handed to a map with its light; noise samples per
// second for 2D and 3D maps.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/mapgen/mapgen.h"
#include "engine/mapgen/noise.h"
#include "engine/world/map.h"
#include "engine/world/voxel_area.h"

namespace {

using namespace engine;

// Builds a synthetic content set and world description, then times map generation and noise on one
// thread. Setup registers nodes and aliases, freezes the registry, and only then creates the
// generator, gives it biomes, ores and decorations and prepares it. The chunk benchmarks do this
// once before their loop and reuse the generator and one voxel buffer for all iterations. The
// noise benchmarks need no such preparation and sample noise objects directly.
struct Setup {
  Log log;
  // The registry is built from the log, so the log has to be declared first. Members are destroyed
  // in reverse order, so the generator goes before the registry and the log it was given.
  ContentRegistry content{log};
  std::unique_ptr<Mapgen> mapgen;

  explicit Setup(const std::string& mg_name) {
    content.set_current_package("bench");
    const char* solids[] = {"stone", "dirt", "grass", "sand", "gravel", "cobble", "mossy",
                            "desert_stone", "desert_sand", "snow", "snowblock", "clay",
                            "dry_dirt", "litter", "permafrost", "sandstone"};
    for (const char* n : solids) content.register_node(std::string("bench:") + n, NodeDef{});
    for (int i = 0; i < 10; ++i) content.register_node("bench:ore" + std::to_string(i), NodeDef{});
    for (const char* n : {"water", "river_water", "lava"}) {
      NodeDef d;
      d.liquidtype = "source";
      content.register_node(std::string("bench:") + n, d);
    }
    // The sixteen names match decorations 0 to 15 in register_world, which refer to them by
    // number.
    for (int i = 0; i < 16; ++i) {
      NodeDef d;
      d.walkable = false;
      content.register_node("bench:plant" + std::to_string(i), d);
    }
    NodeDef tree;
    tree.is_ground_content = false;
    tree.paramtype2 = "facedir";
    content.register_node("bench:tree", tree);
    content.register_node("bench:stair", tree);
    NodeDef leaves;
    leaves.is_ground_content = false;
    content.register_node("bench:leaves", leaves);
    // Maps the node names used by the generator to bench nodes, several of them to the same one,
    // such as apple and leaves. Only the first pair is spelled out in full; it fixes the element
    // type for the braces after it.
    for (auto [a, t] : {std::pair{"mapgen_stone", "bench:stone"}, {"mapgen_water_source", "bench:water"},
                        {"mapgen_river_water_source", "bench:river_water"}, {"mapgen_lava_source", "bench:lava"},
                        {"mapgen_cobble", "bench:cobble"}, {"mapgen_mossycobble", "bench:mossy"},
                        {"mapgen_stair_cobble", "bench:stair"}, {"mapgen_dirt", "bench:dirt"},
                        {"mapgen_dirt_with_grass", "bench:grass"}, {"mapgen_sand", "bench:sand"},
                        {"mapgen_gravel", "bench:gravel"}, {"mapgen_desert_stone", "bench:desert_stone"},
                        {"mapgen_desert_sand", "bench:desert_sand"}, {"mapgen_tree", "bench:tree"},
                        {"mapgen_leaves", "bench:leaves"}, {"mapgen_apple", "bench:leaves"},
                        {"mapgen_jungletree", "bench:tree"}, {"mapgen_jungleleaves", "bench:leaves"},
                        {"mapgen_pine_tree", "bench:tree"}, {"mapgen_pine_needles", "bench:leaves"},
                        {"mapgen_junglegrass", "bench:plant0"}, {"mapgen_snow", "bench:snow"},
                        {"mapgen_dirt_with_snow", "bench:snow"}, {"mapgen_ice", "bench:snowblock"}})
      content.register_alias(a, t);
    // All nodes and aliases have to be in by now; the generator below is prepared with the frozen
    // registry.
    content.freeze();

    MapgenSettings s;
    s.mg_name = mg_name;
    s.seed = 8;
    mapgen = std::make_unique<Mapgen>(log, s);
    // Biomes, ores and decorations are handed over before prepare, which receives the registry
    // holding the nodes they name.
    register_world(*mapgen);
    mapgen->prepare(content);
  }

  // Refers to nodes by the names the constructor registered, so renaming a node there means
  // changing it here too.
  static void register_world(Mapgen& mg) {
    // Twelve biomes: four climates, each with land, shore and deep.
    const char* tops[] = {"bench:grass", "bench:litter", "bench:desert_sand", "bench:snow"};
    for (int c = 0; c < 4; ++c) {
      for (int band = 0; band < 3; ++band) {
        BiomeDef b;
        b.name = "biome" + std::to_string(c) + "_" + std::to_string(band);
        // Heat and humidity rise together: climate 0 sits at 20 and 30, climate 3 at 95 and 75.
        b.heat_point = 20.0 + 25 * c;
        b.humidity_point = 30.0 + 15 * c;
        // The three bands meet without gap or overlap: land from 4 up to 31000, shore from -255 to
        // 3, deep from -31000 to -256.
        b.y_min = band == 0 ? 4 : band == 1 ? -255 : -31000;
        b.y_max = band == 0 ? 31000 : band == 1 ? 3 : -256;
        b.node_top = band == 0 ? tops[c] : "bench:sand";
        b.node_filler = band == 0 ? "bench:dirt" : "bench:sand";
        b.depth_filler = 3;
        b.vertical_blend = band == 1 ? 2 : 0;
        if (c == 2) b.node_stone = "bench:desert_stone";
        if (c == 3 && band == 0) b.node_dust = "bench:snowblock";
        if (band == 2) b.node_cave_liquid = {"bench:water", "bench:lava"};
        mg.register_biome(b);
      }
    }
    // Ten ores: scatter, blob, sheet, vein and stratum.
    for (int i = 0; i < 10; ++i) {
      OreDef o;
      o.ore = "bench:ore" + std::to_string(i);
      // Only bench:stone is listed as host, while the biomes of climate 2 use bench:desert_stone
      // as their stone.
      o.wherein = {"bench:stone"};
      o.y_min = -31000;
      o.y_max = 64;
      // Each case serves two ores, i and i + 5. Cases 0 and 1 both make scatter ores, so the set
      // is four scatter, two blob, two sheet and two stratum.
      switch (i % 5) {
        case 0: o.ore_type = OreType::Scatter; o.clust_scarcity = 8 * 8 * 8; o.clust_num_ores = 8; break;
        case 1: o.ore_type = OreType::Scatter; o.clust_scarcity = 14 * 14 * 14; o.clust_num_ores = 5; break;
        case 2:
          o.ore_type = OreType::Blob;
          o.clust_scarcity = 16 * 16 * 16;
          o.clust_size = 5;
          // Adding i to the seed gives each ore its own noise: the two blob ores use 702 and 707.
          o.noise_params = NoiseParams{0.5, 0.2, {5, 5, 5}, 700 + i, 1, 0.0};
          break;
        case 3:
          o.ore_type = OreType::Sheet;
          o.noise_params = NoiseParams{0, 1, {60, 60, 60}, 800 + i, 2, 0.5};
          o.noise_threshold = 0.4;
          // Replaces the wide range set above. It overlaps the surface chunk (y -32 to 47) but not
          // the deep one (y -432 to -353).
          o.y_min = -40;
          o.y_max = -10;
          break;
        default:
          o.ore_type = OreType::Stratum;
          // The stratum ores are i = 4 and i = 9, with offsets -20 and -45, so their noises centre
          // on different values.
          o.noise_params = NoiseParams{-5.0 * i, 8, {128, 128, 128}, 900 + i, 1, 0.5};
          o.stratum_thickness = 3;
          break;
      }
      mg.register_ore(o);
    }
    // Twenty decorations: sixteen plants and four trees.
    auto tree = std::make_shared<Schematic>(Pos{5, 8, 5});
    for (int y = 4; y < 8; ++y)
      for (int z = 0; z < 5; ++z)
        for (int x = 0; x < 5; ++x) tree->set(x, y, z, "bench:leaves", 200);
    // The trunk is set after the crown because both cover the centre column at y 4 and 5; in the
    // other order leaves would take its place there.
    for (int y = 1; y < 6; ++y) tree->set(2, y, 2, "bench:tree", 255, 0, true);
    for (int i = 0; i < 20; ++i) {
      DecorationDef d;
      d.name = "bench:deco" + std::to_string(i);
      // Each of the four land surfaces gets five decorations: four plants and, from i = 16 to 19,
      // one tree.
      d.place_on = {tops[i % 4]};
      d.sidelen = 16;
      d.noise_params = NoiseParams{0.02, 0.04, {100, 100, 100}, 300 + i, 3, 0.6};
      if (i < 16) {
        d.decoration = {"bench:plant" + std::to_string(i)};
        // Plants 0, 3, 6, 9, 12 and 15 get a height_max of 3, the other ten 0.
        d.height_max = i % 3 == 0 ? 3 : 0;
      } else {
        d.deco_type = DecorationType::Schematic;
        // The four tree decorations share this one schematic through its shared pointer.
        d.schematic = tree;
        d.flags = DECO_PLACE_CENTER_X | DECO_PLACE_CENTER_Z;
        d.rotation = Rotation::Random;
        // Trees lower the offset from 0.02 and the scale from 0.04, and keep the rest of the noise
        // assigned above, including the seed of 300 + i.
        d.noise_params->offset = 0.004;
        d.noise_params->scale = 0.01;
      }
      mg.register_decoration(d);
    }
    mg.set_gen_notify(GENNOTIFY_DUNGEON | GENNOTIFY_TEMPLE);
  }
};

// A surface chunk (hills, shore, rivers) and one deep underground.
void BM_GenerateChunk(benchmark::State& state, const char* mg_name, Pos minp) {
  Setup setup(mg_name);
  VoxelBuffer buf;
  // Picks the chunk: i % 16 steps x through offsets 0 to 1200 in strides of 80, and the 17th
  // iteration returns to the first, so a long run averages over the same sixteen pieces of
  // terrain.
  int64_t i = 0;
  for (auto _ : state) {
    // A new chunk each time along x, so nothing is remembered between iterations.
    GenerationResult r = setup.mapgen->generate(minp + Pos{80 * int32_t(i++ % 16), 0, 0}, buf);
    benchmark::DoNotOptimize(r.heightmap.data());
  }
  state.counters["nodes/s"] =
      benchmark::Counter(double(state.iterations()) * 80 * 80 * 80, benchmark::Counter::kIsRate);
  // Seconds per chunk (printed with its unit, e.g. "17ms").
  state.counters["per_chunk"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_GenerateChunk, biomes_surface, "biomes", Pos{-32, -32, -32})
    ->Unit(benchmark::kMillisecond);
// y -432 is five chunks of 80 below -32, so both starting points lie on the same chunk grid.
BENCHMARK_CAPTURE(BM_GenerateChunk, biomes_deep, "biomes", Pos{-32, -432, -32})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GenerateChunk, v6_surface, "v6", Pos{-32, -32, -32})
    ->Unit(benchmark::kMillisecond);

// The same surface chunk generated and handed to a fresh map, which makes its blocks and
// lights them: what a chunk costs the server.
void BM_GenerateChunkIntoMap(benchmark::State& state) {
  Setup setup("biomes");
  VoxelBuffer buf;
  int64_t i = 0;
  for (auto _ : state) {
    // Making and destroying the map happens with the clock paused, so only generating and writing
    // count. A new map each time means the write never meets blocks left by an earlier iteration.
    state.PauseTiming();
    auto map = std::make_unique<Map>(setup.content, setup.log, nullptr);
    state.ResumeTiming();
    GenerationResult r = setup.mapgen->generate(Pos{-32 + 80 * int32_t(i++ % 16), -32, -32}, buf);
    map->write_generated(buf, r.chunk);
    state.PauseTiming();
    map.reset();
    state.ResumeTiming();
  }
  state.counters["per_chunk"] = benchmark::Counter(
      double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenerateChunkIntoMap)->Unit(benchmark::kMillisecond);

void BM_NoiseMap2D(benchmark::State& state) {
  NoiseParams np{0, 1, {250, 250, 250}, 5, 3, 0.6};
  NoiseMap2D map(np, noise_seed(1, np.seed), 80, 80);
  // Moves by the map's width after each fill, so every fill covers the stretch next to the last
  // one instead of repeating it.
  int32_t x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.fill(x, 0).data());
    x += 80;
  }
  state.counters["samples/s"] =
      benchmark::Counter(double(state.iterations()) * 80 * 80, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NoiseMap2D);

void BM_NoiseMap3D(benchmark::State& state) {
  NoiseParams np{0, 1, {48, 32, 48}, 7, 3, 0.5};
  NoiseMap3D map(np, noise_seed(1, np.seed), 80, 80, 80);
  int32_t x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.fill(x, 0, 0).data());
    x += 80;
  }
  state.counters["samples/s"] =
      benchmark::Counter(double(state.iterations()) * 80 * 80 * 80, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NoiseMap3D)->Unit(benchmark::kMillisecond);

// Asks for one point per call, where the map benchmarks fill 6,400 or 512,000 at once; one
// iteration is therefore one sample.
void BM_NoisePoint3D(benchmark::State& state) {
  NoiseParams np{0, 1, {1, 1, 1}, 10115, 4, 0.5};
  WorldNoise noise(np, 1);
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(noise.get_3d(x, 5, 7));
    x += 1;
  }
  state.counters["samples/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NoisePoint3D);

}  // namespace

BENCHMARK_MAIN();
