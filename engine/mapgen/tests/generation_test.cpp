/*
 * Generates chunks with small hand-made worlds and checks nodes, maps and notifications. Several
 * tests build two generators that differ in one flag, ore or chunk size and compare their buffers
 * position by position, so the second serves as the reference for the first. A generator is used
 * in a fixed order: register biomes, ores and decorations, call prepare() with the content, then
 * generate(). Counters next to the assertions prove that the examined chunks held the thing under
 * test, since a loop that meets no such node would pass without checking anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/mapgen/tests/mapgen_fixture.h"

namespace engine {
namespace {

using mapgen_test::at;
using mapgen_test::hash_buffer;
using mapgen_test::TestContent;
using mapgen_test::world;

const Pos ORIGIN_CHUNK{-32, -32, -32};

// Heat and humidity are the same for each biome made here, so the height range alone decides
// between them unless a test changes a climate point. The single top node over three filler nodes
// is what the layer checks build on.
BiomeDef biome(const std::string& name, int y_min, int y_max, const std::string& top,
               const std::string& filler = "test:dirt") {
  BiomeDef b;
  b.name = name;
  b.y_min = y_min;
  b.y_max = y_max;
  b.node_top = top;
  b.depth_top = 1;
  b.node_filler = filler;
  b.depth_filler = 3;
  b.heat_point = 50;
  b.humidity_point = 50;
  return b;
}

// Layer 0 stays unset, so the grass the tree stands on survives and the trunk starts one node
// above it; the decoration test relies on both. The trunk is set after the leaves because both
// loops write (1, 3, 1), which has to end as trunk.
std::shared_ptr<const Schematic> small_tree() {
  auto s = std::make_shared<Schematic>(Pos{3, 5, 3});
  for (int y = 3; y <= 4; ++y)
    for (int z = 0; z < 3; ++z)
      for (int x = 0; x < 3; ++x) s->set(x, y, z, "test:leaves", 220);
  for (int y = 1; y <= 3; ++y) s->set(1, y, 1, "test:tree", 255, 0, true);
  return s;
}

// Three biomes stacked by height, two ores and three decorations: the set most tests use.
struct TestWorld {
  DecorationId flowers = 0, tree = 0;
};

// Grass covers both meadow and lowland, so a flower restricted to the meadow can be told from one
// that merely needs grass. The tests that compare tiled or shifted chunks pass false for
// with_spawn_by and so make no claim about a decoration that depends on its neighbours. The
// returned ids are needed to find the decorations in the notifications.
TestWorld register_test_world(Mapgen& mg, bool with_spawn_by = true) {
  TestWorld w;
  mg.register_biome(biome("meadow", 6, 31000, "test:grass"));
  mg.register_biome(biome("lowland", 2, 5, "test:grass"));
  BiomeDef beach = biome("beach", -31000, 1, "test:sand", "test:sand");
  beach.node_cave_liquid = {"test:water"};
  mg.register_biome(beach);

  OreDef scatter;
  scatter.ore = "test:ore_a";
  scatter.wherein = {"test:stone"};
  scatter.clust_scarcity = 8 * 8 * 8;
  scatter.clust_num_ores = 6;
  scatter.clust_size = 3;
  scatter.y_max = 20;
  mg.register_ore(scatter);
  OreDef blob;
  blob.ore_type = OreType::Blob;
  blob.ore = "test:gravel";
  blob.wherein = {"test:stone", "test:dirt"};
  blob.clust_scarcity = 16 * 16 * 16;
  blob.clust_size = 5;
  blob.noise_params = NoiseParams{0.5, 0.2, {5, 5, 5}, 766, 1, 0.0};
  mg.register_ore(blob);

  DecorationDef flowers;
  flowers.name = "test:flowers";
  flowers.place_on = {"test:grass"};
  flowers.sidelen = 16;
  flowers.noise_params = NoiseParams{0.05, 0.1, {100, 100, 100}, 436, 3, 0.6};
  flowers.biomes = {"meadow"};
  flowers.decoration = {"test:flower", "test:bush"};
  w.flowers = mg.register_decoration(flowers);
  DecorationDef tree;
  tree.name = "test:tree";
  tree.deco_type = DecorationType::Schematic;
  tree.place_on = {"test:grass"};
  tree.sidelen = 8;
  tree.fill_ratio = 0.02;
  tree.schematic = small_tree();
  tree.flags = DECO_PLACE_CENTER_X | DECO_PLACE_CENTER_Z;
  tree.rotation = Rotation::Random;
  w.tree = mg.register_decoration(tree);
  if (with_spawn_by) {
    DecorationDef shore;
    shore.name = "test:shore_bush";
    shore.place_on = {"test:sand"};
    shore.sidelen = 16;
    shore.fill_ratio = 0.5;
    shore.decoration = {"test:bush"};
    // A bush needs at least two water nodes of either kind near it; the decoration test counts
    // them again in the finished chunk.
    shore.spawn_by = {"test:water", "test:river_water"};
    shore.num_spawn_by = 2;
    mg.register_decoration(shore);
  }
  // Comes after the registrations because it takes the ids they return. The recorded positions
  // also go into hash_result(), so changing this selection changes the pinned results.
  mg.set_gen_notify(GENNOTIFY_DUNGEON | GENNOTIFY_TEMPLE, {w.flowers, w.tree});
  return w;
}

// Xor followed by multiplication makes the hash depend on order, so the same positions listed in
// another sequence give another value. Heights and biomes are included, but heat and humidity are
// not: a change there shows up only if it moves a biome or a node.
uint64_t hash_result(const GenerationResult& r) {
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&](int64_t v) {
    h ^= uint64_t(v);
    h *= 1099511628211ULL;
  };
  for (const auto& list : {r.gennotify.dungeon, r.gennotify.temple})
    for (Pos p : list) mix(p.x), mix(p.y), mix(p.z);
  // The id is mixed in with each position, so a placement that moves from one decoration to
  // another changes the hash even at the same spot.
  for (const auto& [id, list] : r.gennotify.decoration)
    for (Pos p : list) mix(id), mix(p.x), mix(p.y), mix(p.z);
  for (int32_t v : r.heightmap) mix(v);
  for (BiomeId b : r.biomemap) mix(b);
  return h;
}

// GoogleTest builds a new fixture for each test, so the content is fresh every time, while the
// generators inside one test share it and their node ids can be compared directly.
class Generation : public ::testing::Test {
 protected:
  TestContent tc;
};

// The same seed gives byte-identical chunks, whatever was generated before and in which
// generator object. The pinned hashes catch any change to what a world looks like: a change
// that is meant must update them (and breaks existing worlds' borders).
TEST_F(Generation, GoldenChunksPerGenerator) {
  struct Case {
    const char* mg_name;
    Pos minp;
    uint64_t nodes, result;
  } cases[] = {
      {"biomes", ORIGIN_CHUNK, 0xcb47b58d9182217aULL, 0xd4484b11e701a0d0ULL},
      // Caverns, cave liquids and dungeons.
      {"biomes", {-32, -352, -32}, 0xe58d3de2b8195269ULL, 0x5617e637a419f883ULL},
      {"v6", ORIGIN_CHUNK, 0x174890ee69397a64ULL, 0xbc9acc9f6cfbe926ULL},
      {"flat", ORIGIN_CHUNK, 0x05012fda584900ddULL, 0x6af31b6fc414c251ULL},
      {"singlenode", ORIGIN_CHUNK, 0x41984fa61f1ee325ULL, 0x9785fa3eb6945683ULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mg_name) + " " + std::to_string(c.minp.y));
    Mapgen mg(tc.log, world(c.mg_name, 12345));
    register_test_world(mg);
    mg.prepare(tc.content);
    VoxelBuffer buf;
    GenerationResult r = mg.generate(c.minp, buf);
    uint64_t hn = hash_buffer(buf), hr = hash_result(r);
    // Both checks are EXPECT and print the new value in hex, so one run shows both numbers needed
    // when an intended change updates the table.
    EXPECT_EQ(hn, c.nodes) << std::hex << "nodes 0x" << hn;
    EXPECT_EQ(hr, c.result) << std::hex << "result 0x" << hr;

    // Other chunks in between change nothing; neither does a fresh generator.
    VoxelBuffer other;
    // These run on the same generator and would expose noise maps or other state left behind by an
    // earlier chunk.
    mg.generate({48, -32, -32}, other);
    mg.generate({-32, 48, 48}, other);
    VoxelBuffer again;
    GenerationResult r2 = mg.generate(c.minp, again);
    EXPECT_EQ(hash_buffer(again), hn);
    EXPECT_EQ(hash_result(r2), hr);
    Mapgen fresh(tc.log, world(c.mg_name, 12345));
    register_test_world(fresh);
    fresh.prepare(tc.content);
    VoxelBuffer third;
    fresh.generate(c.minp, third);
    // The fresh generator is compared array by array instead of by hash, which also rules out a
    // hash collision.
    EXPECT_EQ(third.data, buf.data);
    EXPECT_EQ(third.param2, buf.param2);
  }
}

// The hash above is not constant: another seed or another chunk gives other nodes.
TEST_F(Generation, SeedAndPositionChangeTheChunk) {
  std::set<uint64_t> hashes;
  for (uint64_t seed : {1, 2})
    for (Pos p : {ORIGIN_CHUNK, Pos{48, -32, -32}}) {
      Mapgen mg(tc.log, world("biomes", seed));
      register_test_world(mg);
      mg.prepare(tc.content);
      VoxelBuffer buf;
      mg.generate(p, buf);
      hashes.insert(hash_buffer(buf));
    }
  // Two seeds times two positions give four chunks; a set of four means that no two of them hash
  // alike.
  EXPECT_EQ(hashes.size(), 4u);
}

// Nodes depend on their position only: the 125 chunks of 16 nodes that tile one chunk of 80
// give exactly its nodes (dungeons, which stay inside their own chunk, are left out). This
// is what makes chunk borders match: trees, caves, ores and surfaces cross them whole.
TEST_F(Generation, SmallChunksTileALargeOne) {
  for (const char* name : {"biomes", "v6"}) {
    SCOPED_TRACE(name);
    // Seeds whose origin chunk holds hills, shore and water.
    MapgenSettings big = world(name, std::string(name) == "v6" ? 1 : 8, "nodungeons");
    MapgenSettings small = big;
    // One block per side gives chunks of 16 nodes. Block coordinates -2..2 then cover -32..47 on
    // each axis, and 125 times 4096 nodes make the 512000 of the large chunk.
    small.chunksize = 1;
    Mapgen mg_big(tc.log, big), mg_small(tc.log, small);
    register_test_world(mg_big, false);
    register_test_world(mg_small, false);
    mg_big.prepare(tc.content);
    mg_small.prepare(tc.content);
    VoxelBuffer whole, part;
    GenerationResult rb = mg_big.generate(ORIGIN_CHUNK, whole);
    // Mismatches are counted instead of stopping at the first, so a failure tells a few stray
    // border nodes from a chunk that is wrong throughout.
    size_t mismatches = 0;
    std::set<ContentId> kinds;
    for (int bz = -2; bz <= 2; ++bz)
      for (int by = -2; by <= 2; ++by)
        for (int bx = -2; bx <= 2; ++bx) {
          Pos minp = mg_small.chunk_minp_of_block({bx, by, bz});
          ASSERT_EQ(minp, (Pos{bx * 16, by * 16, bz * 16}));
          mg_small.generate(minp, part);
          for (size_t i = 0; i < part.data.size(); ++i) {
            // The two buffers have different strides, so an index has to go through the world
            // position before it can be used in the other one.
            Pos p = part.area.position(i);
            size_t j = whole.area.index(p);
            kinds.insert(part.data[i]);
            if (part.data[i] != whole.data[j] || part.param2[i] != whole.param2[j]) ++mismatches;
          }
        }
    EXPECT_EQ(mismatches, 0u);
    // The chunk holds more than stone and air, or the comparison would prove little.
    EXPECT_GE(kinds.size(), 6u);
    if (std::string(name) == "biomes") {
      EXPECT_FALSE(rb.gennotify.decoration.empty());
    }
  }
}

// Two neighbouring chunks and one generated half way between them agree where they overlap.
TEST_F(Generation, ShiftedChunkAgreesWithNeighbours) {
  Mapgen mg(tc.log, world("biomes", 4242, "nodungeons"));
  register_test_world(mg, false);
  mg.prepare(tc.content);
  VoxelBuffer a, b, mid;
  mg.generate(ORIGIN_CHUNK, a);
  mg.generate(ORIGIN_CHUNK + Pos{80, 0, 0}, b);
  mg.generate(ORIGIN_CHUNK + Pos{40, 0, 0}, mid);
  size_t compared = 0;
  // The middle chunk covers x from 8 to 87. Its first 40 layers, 8..47, lie in the left chunk and
  // the other 40, 48..87, in the right one, so testing the left area is enough to choose the
  // source.
  for (size_t i = 0; i < mid.data.size(); ++i) {
    Pos p = mid.area.position(i);
    const VoxelBuffer& src = a.area.contains(p) ? a : b;
    ASSERT_EQ(mid.data[i], at(src, p)) << p.x << "," << p.y << "," << p.z;
    ++compared;
  }
  EXPECT_EQ(compared, size_t(80 * 80 * 80));
}

TEST_F(Generation, CavesCutOnlyGroundContent) {
  // Below -20 the stone is a node caves may not cut; above it ordinary stone.
  auto make = [&](const std::string& flags) {
    auto mg = std::make_unique<Mapgen>(tc.log, world("biomes", 99, flags));
    mg->register_biome(biome("upper", -20, 31000, "test:grass"));
    BiomeDef deep = biome("deep", -31000, -21, "test:grass");
    deep.node_stone = "test:hard";
    mg->register_biome(deep);
    mg->prepare(tc.content);
    return mg;
  };
  // The pair differs in the caves flag alone. What the generator without caves produced therefore
  // shows what stood at each position before a cave could cut it.
  auto with = make("caves, nodungeons, nodecorations");
  auto without = make("nocaves, nodungeons, nodecorations");
  size_t hard = 0, cut = 0, water = 0;
  ContentId c_hard = tc.id("test:hard"), c_water = tc.id("test:water");
  // The second chunk spans y -112..-33 and lies wholly in the deep biome, while the other two
  // cross its border at -21 and also hold ordinary stone and water.
  for (Pos minp : {ORIGIN_CHUNK, Pos{-32, -112, -32}, Pos{48, -32, 48}}) {
    VoxelBuffer a, b;
    with->generate(minp, a);
    without->generate(minp, b);
    for (size_t i = 0; i < a.data.size(); ++i) {
      if (b.data[i] == c_hard) {
        ++hard;
        ASSERT_EQ(a.data[i], c_hard);
      }
      // Water is not ground content either: a cave that cut into the sea would show up here.
      if (b.data[i] == c_water) {
        ++water;
        ASSERT_EQ(a.data[i], c_water);
      }
      if (b.data[i] != a.data[i]) ++cut;
    }
  }
  EXPECT_GT(hard, 100000u);
  EXPECT_GT(cut, 1000u);  // the caves are there, in the ordinary stone
}

struct OreCase {
  const char* label;
  OreDef def;
  bool fills_range;  // every host node in the range becomes ore
};

// Gives the cases a common ore and host, so the test can look for one ore id. Both ends of the
// height range are inclusive.
OreDef ore(OreType t, int y_min, int y_max) {
  OreDef d;
  d.ore_type = t;
  d.ore = "test:ore_b";
  d.wherein = {"test:stone"};
  d.y_min = y_min;
  d.y_max = y_max;
  return d;
}

// One case for each way of shaping an ore, plus a stratum without noise. That last one has nothing
// to vary it, so it must turn all stone in its four layers, -6 to -3, into ore; the noisy kinds
// must leave some stone in their range.
std::vector<OreCase> ore_cases() {
  std::vector<OreCase> out;
  OreDef scatter = ore(OreType::Scatter, -20, 10);
  scatter.clust_scarcity = 6 * 6 * 6;
  scatter.clust_num_ores = 8;
  out.push_back({"scatter", scatter, false});
  OreDef blob = ore(OreType::Blob, -31, 0);
  blob.clust_scarcity = 10 * 10 * 10;
  blob.clust_size = 5;
  blob.noise_params = NoiseParams{0.5, 0.2, {5, 5, 5}, 2316, 1, 0.0};
  out.push_back({"blob", blob, false});
  OreDef sheet = ore(OreType::Sheet, -25, -5);
  sheet.noise_params = NoiseParams{0, 1, {40, 40, 40}, 11, 2, 0.5};
  sheet.noise_threshold = 0.2;
  sheet.column_height_min = 2;
  sheet.column_height_max = 4;
  out.push_back({"sheet", sheet, false});
  OreDef puff = ore(OreType::Puff, -25, -5);
  puff.noise_params = NoiseParams{0, 1, {40, 40, 40}, 12, 2, 0.5};
  puff.noise_threshold = 0.2;
  puff.np_puff_top = NoiseParams{2, 3, {20, 20, 20}, 13, 2, 0.5};
  puff.np_puff_bottom = NoiseParams{1, 2, {20, 20, 20}, 14, 2, 0.5};
  out.push_back({"puff", puff, false});
  OreDef vein = ore(OreType::Vein, -32, 0);
  vein.noise_params = NoiseParams{0, 1, {30, 30, 30}, 15, 3, 0.5};
  vein.noise_threshold = 0.1;
  out.push_back({"vein", vein, false});
  OreDef stratum = ore(OreType::Stratum, -28, 8);
  stratum.noise_params = NoiseParams{-10, 4, {64, 64, 64}, 90122, 1, 0.5};
  stratum.stratum_thickness = 3;
  out.push_back({"stratum", stratum, false});
  out.push_back({"stratum_without_noise", ore(OreType::Stratum, -6, -3), true});
  return out;
}

// GoogleTest finds this by argument-dependent lookup and prints the label; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const OreCase& c, std::ostream* os) { *os << c.label; }

class Ores : public ::testing::TestWithParam<OreCase> {
 protected:
  TestContent tc;
};

// Both generators use the same seed and flags and differ by the one ore, so a changed node can
// only come from it. Each changed node must be the ore, must have been stone and must lie in the
// height range.
TEST_P(Ores, StayInTheirRangeAndHosts) {
  const OreCase& c = GetParam();
  Mapgen with(tc.log, world("biomes", 5, "nocaves, nodungeons, nodecorations"));
  Mapgen without(tc.log, world("biomes", 5, "nocaves, nodungeons, nodecorations"));
  with.register_ore(c.def);
  with.prepare(tc.content);
  without.prepare(tc.content);
  VoxelBuffer a, b;
  with.generate(ORIGIN_CHUNK, a);
  without.generate(ORIGIN_CHUNK, b);
  ContentId c_ore = tc.id("test:ore_b"), c_stone = tc.id("test:stone");
  size_t placed = 0, host_in_range = 0;
  for (size_t i = 0; i < a.data.size(); ++i) {
    Pos p = a.area.position(i);
    bool in_range = p.y >= c.def.y_min && p.y <= c.def.y_max;
    if (in_range && b.data[i] == c_stone) ++host_in_range;
    // An unchanged node is normally of no interest. For the case that fills its range, though,
    // unchanged stone inside the range is a node the ore missed.
    if (a.data[i] == b.data[i]) {
      if (c.fills_range && in_range) {
        ASSERT_NE(b.data[i], c_stone) << p.y;
      }
      continue;
    }
    ++placed;
    ASSERT_EQ(a.data[i], c_ore);
    ASSERT_EQ(b.data[i], c_stone) << "replaced a node that is not its host";
    ASSERT_TRUE(in_range) << "y " << p.y;
  }
  EXPECT_GT(placed, 20u);
  if (c.fills_range) EXPECT_EQ(placed, host_in_range);  // a plain layer fills its range
  else EXPECT_LT(placed, host_in_range);                // the others are shaped
}

// The labels become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, Ores, ::testing::ValuesIn(ore_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Generation, OresKeepToTheirBiomes) {
  Mapgen mg(tc.log, world("biomes", 5, "nocaves, nodungeons, nodecorations"));
  mg.register_biome(biome("upper", -10, 31000, "test:grass"));
  mg.register_biome(biome("lower", -31000, -11, "test:grass"));
  // The height range reaches far beyond the chunk, so nothing but the biome list can keep this ore
  // out of the upper biome.
  OreDef d = ore(OreType::Scatter, -31000, 31000);
  d.clust_scarcity = 5 * 5 * 5;
  d.biomes = {"lower"};
  mg.register_ore(d);
  mg.prepare(tc.content);
  VoxelBuffer buf;
  mg.generate(ORIGIN_CHUNK, buf);
  size_t placed = 0;
  BiomeId lower = *mg.get_biome_id("lower");
  for (size_t i = 0; i < buf.data.size(); ++i) {
    if (buf.data[i] != tc.id("test:ore_b")) continue;
    Pos p = buf.area.position(i);
    ++placed;
    // The border is checked twice, by height and through the biome query, so the ore placement and
    // get_biome_data() must agree about it.
    ASSERT_LE(p.y, -11);
    ASSERT_EQ(mg.get_biome_data(p)->biome, lower);
  }
  EXPECT_GT(placed, 100u);
}

TEST_F(Generation, DecorationsRespectPlaceOnBiomesAndSpawnBy) {
  Mapgen mg(tc.log, world("biomes", 8, "nocaves, nodungeons"));
  TestWorld w = register_test_world(mg);
  mg.prepare(tc.content);
  ContentId grass = tc.id("test:grass"), sand = tc.id("test:sand"), flower = tc.id("test:flower"),
            bush = tc.id("test:bush"), water = tc.id("test:water"), trunk = tc.id("test:tree"),
            river = tc.id("test:river_water");
  size_t flowers = 0, bushes_on_sand = 0, lowland_grass = 0, trees = 0;
  std::set<ContentId> chosen;
  for (Pos minp : {ORIGIN_CHUNK, Pos{48, -32, -32}, Pos{-32, -32, 48}, Pos{-112, -32, -32}}) {
    VoxelBuffer buf;
    GenerationResult r = mg.generate(minp, buf);
    const Box& c = r.chunk;
    // The reported position is the ground node under the decoration, not the decoration itself.
    // That is why grass is expected at p and the flower, bush or trunk one node higher, which may
    // already be outside the chunk.
    for (Pos p : r.gennotify.get("decoration#" + std::to_string(w.flowers))) {
      ASSERT_TRUE(c.contains(p));
      ASSERT_EQ(at(buf, p), grass);
      ASSERT_EQ(mg.get_biome_data(p)->biome, *mg.get_biome_id("meadow"));
      if (c.contains(p + Pos{0, 1, 0})) chosen.insert(at(buf, p + Pos{0, 1, 0}));
    }
    for (Pos p : r.gennotify.get("decoration#" + std::to_string(w.tree))) {
      ASSERT_EQ(at(buf, p), grass);
      if (c.contains(p + Pos{0, 1, 0})) {
        ASSERT_EQ(at(buf, p + Pos{0, 1, 0}), trunk);
        ++trees;
      }
    }
    // One node is left out on each side because the checks below read the node underneath and the
    // neighbours around it, which would fall outside the buffer at the edge.
    for (int32_t z = c.min.z + 1; z < c.max.z; ++z)
      for (int32_t y = c.min.y + 1; y < c.max.y; ++y)
        for (int32_t x = c.min.x + 1; x < c.max.x; ++x) {
          ContentId id = at(buf, {x, y, z}), below = at(buf, {x, y - 1, z});
          // Counts bare grass at heights 2 to 5, the lowland's range. Without such places the
          // height check on flowers would prove nothing.
          if (below == grass && id == CONTENT_AIR && y - 1 >= 2 && y - 1 <= 5) ++lowland_grass;
          if (id == flower) {
            ++flowers;
            ASSERT_EQ(below, grass);
            ASSERT_GE(y - 1, 6) << "a flower outside its biome";
          }
          if (id == bush && below == sand) {
            ++bushes_on_sand;
            // Looks at the eight neighbours at the level of the bush and the eight around the sand
            // under it, 16 nodes in all. The threshold of 2 repeats num_spawn_by of the shore
            // bush.
            int wet = 0;
            for (int dy = -1; dy <= 0; ++dy)
              for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx)
                  if ((dx || dz) && (at(buf, {x + dx, y + dy, z + dz}) == water ||
                                     at(buf, {x + dx, y + dy, z + dz}) == river))
                    ++wet;
            ASSERT_GE(wet, 2) << x << "," << y << "," << z;
          }
        }
  }
  EXPECT_GT(flowers, 10u);
  EXPECT_GT(bushes_on_sand, 3u);
  EXPECT_GT(lowland_grass, 10u);  // grass outside the flowers' biome exists and stays bare
  EXPECT_GT(trees, 3u);
  // One of the list, at random (or the trunk of a later tree, which is forced into place).
  EXPECT_TRUE(chosen.count(flower) && chosen.count(bush));
  for (ContentId id : chosen) EXPECT_TRUE(id == flower || id == bush || id == trunk);
}

// Dungeons are built of the biome's dungeon nodes or, without them, of nodes chosen by its
// stone; desert ones are temples. The rooms are reported under their kind where the
// dungeon-loot scan finds them: at floor level, with walls within 9 nodes on three sides or
// more and a room at least 4 wide.
TEST_F(Generation, DungeonKindsWallsStairsAndNotifications) {
  struct Case {
    const char* label;
    const char* stone;      // node_stone ("" = "mapgen_stone")
    const char* top;
    const char* dungeon;    // node_dungeon, alt, stair
    const char* alt;
    const char* stair;
    std::vector<const char*> walls;  // what the rooms are built of
    const char* expect_stair;        // "" = steps of wall nodes
    bool temple;
  } cases[] = {
      {"cobble by default", "", "test:grass", "", "", "", {"test:cobble", "test:mossy"}, "test:stair", false},
      {"desert stone makes temples", "test:desert_stone", "test:desert_sand", "", "", "",
       {"test:desert_stone"}, "test:stair_desert", true},
      {"sandstone makes brick dungeons", "test:sandstone", "test:sand", "", "", "",
       {"test:sandstonebrick"}, "test:stair_sandstone", false},
      {"snow on top makes ice dungeons", "", "test:snowblock", "", "", "",
       {"test:ice", "test:snowblock"}, "", false},
      {"the biome's desert stone", "", "test:grass", "test:desert_stone", "", "test:stair",
       {"test:desert_stone"}, "test:stair", true},
      {"the biome's ice", "", "test:grass", "test:ice", "", "test:stair", {"test:ice"}, "test:stair", false},
      {"the biome's own nodes", "", "test:grass", "test:hard", "test:gravel", "test:stair_sandstone",
       {"test:hard", "test:gravel"}, "test:stair_sandstone", false},
      {"an unknown dungeon node falls back to the stone's choice", "test:desert_stone", "test:grass",
       "test:missing", "", "", {"test:desert_stone"}, "test:stair_desert", true},
  };
  // Nodes only dungeons place in these worlds.
  std::set<ContentId> dungeon_only;
  // Desert stone and snow blocks are missing from this list because some cases also use them as
  // stone or surface, where finding them says nothing about dungeons.
  for (const char* n : {"test:cobble", "test:mossy", "test:sandstonebrick", "test:ice", "test:hard",
                        "test:stair", "test:stair_desert", "test:stair_sandstone"})
    dungeon_only.insert(tc.id(n));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Mapgen mg(tc.log, world("biomes", 2024, "nocaves, nodecorations"));
    BiomeDef b = biome("land", -31000, 31000, c.top);
    b.node_stone = c.stone;
    b.node_dungeon = c.dungeon;
    b.node_dungeon_alt = c.alt;
    b.node_dungeon_stair = c.stair;
    mg.register_biome(b);
    mg.set_gen_notify(GENNOTIFY_DUNGEON | GENNOTIFY_TEMPLE);
    mg.prepare(tc.content);
    std::set<ContentId> wall_ids;
    for (const char* n : c.walls) wall_ids.insert(tc.id(n));
    std::set<ContentId> allowed = wall_ids;
    // CONTENT_IGNORE marks a case without a stair node of its own; the search and the final stair
    // check both test for it.
    ContentId stair = *c.expect_stair ? tc.id(c.expect_stair) : CONTENT_IGNORE;
    allowed.insert(stair);
    size_t rooms = 0, candidates = 0, stairs = 0;
    std::set<ContentId> walls_seen;
    // Tries at most 12 chunks, four along x at each of the depths -192, -272 and -352. It stops
    // early once three rooms qualify and, where a stair node is expected, one has been seen.
    for (int i = 0; i < 12 && (candidates < 3 || (stair != CONTENT_IGNORE && stairs == 0)); ++i) {
      VoxelBuffer buf;
      GenerationResult r = mg.generate({-32 + 80 * (i % 4), -192 - 80 * (i / 4), -32}, buf);
      // The list of the other kind has to stay empty, so a temple reported as a dungeon fails even
      // if its nodes are right.
      EXPECT_TRUE((c.temple ? r.gennotify.dungeon : r.gennotify.temple).empty());
      for (ContentId id : buf.data) {
        if (dungeon_only.count(id)) {
          ASSERT_TRUE(allowed.count(id)) << tc.content.get_name(id);
        }
        if (wall_ids.count(id)) walls_seen.insert(id);
        stairs += id == stair;
      }
      for (Pos p : c.temple ? r.gennotify.temple : r.gennotify.dungeon) {
        ++rooms;
        ASSERT_EQ(at(buf, p), CONTENT_AIR);
        ASSERT_TRUE(wall_ids.count(at(buf, p - Pos{0, 1, 0})));
        // Positions outside the chunk read as CONTENT_IGNORE, which wall_like() rejects, so a room
        // at the chunk's edge gets no wall from nodes that were not generated.
        auto get = [&](Pos q) { return buf.area.contains(q) ? at(buf, q) : CONTENT_IGNORE; };
        auto wall_like = [&](Pos q) { ContentId id = get(q); return id != CONTENT_AIR && id != CONTENT_IGNORE; };
        int walls = 0, half[2] = {0, 0};
        for (Pos d : {Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}}) {
          for (int k = 1; k <= 9; ++k) {
            Pos q = p + d * k;
            if (!wall_like(q)) continue;
            // The first solid node in a direction counts as a wall if there is floor just in front
            // of it and another solid node above it. A lone step or a block one node high ends the
            // search in that direction without counting.
            if (wall_like(q - d - Pos{0, 1, 0}) && wall_like(q + Pos{0, 1, 0})) {
              ++walls;
              // Index 0 holds the free distance along x and index 1 along z. A wall at k = 3
              // leaves k - 1 = 2 free nodes; of two opposite walls the nearer one replaces the
              // farther.
              int& h = half[d.x != 0 ? 0 : 1];
              if (h == 0 || h > k - 1) h = k - 1;
            }
            break;
          }
        }
        // Three walls out of four directions mean at least one on each axis, so both halves have
        // been measured. A half of 2 doubles to 4 and just passes, while a half of 1 gives 2 and
        // fails.
        if (walls >= 3 && std::min(half[0], half[1]) * 2 >= 4) ++candidates;
      }
    }
    EXPECT_GT(rooms, 0u);
    EXPECT_GT(candidates, 0u);
    EXPECT_EQ(walls_seen, wall_ids);  // patches of the alternative node among the walls
    if (stair != CONTENT_IGNORE) {
      EXPECT_GT(stairs, 0u);
    }
  }
}

TEST_F(Generation, BiomeMapsAgreeWithQueries) {
  Mapgen mg(tc.log, world("biomes", 6, "nocaves"));
  mg.register_biome(biome("warm", -31000, 31000, "test:grass"));
  BiomeDef cold = biome("cold", -31000, 31000, "test:snow");
  // Both biomes span all heights and share their humidity, so heat alone separates them. The
  // chunks are 1000 nodes apart so that both climates turn up.
  cold.heat_point = 20;
  mg.register_biome(cold);
  mg.prepare(tc.content);
  VoxelBuffer buf;
  std::set<BiomeId> seen;
  for (int i = 0; i < 5; ++i) {
    GenerationResult r = mg.generate(ORIGIN_CHUNK + Pos{1000 * i, 0, 0}, buf);
    for (int32_t z = r.chunk.min.z; z <= r.chunk.max.z; z += 7)
      for (int32_t x = r.chunk.min.x; x <= r.chunk.max.x; x += 7) {
        size_t c = r.column(x, z);
        // The query uses the height stored in the map, since the maps describe the surface and a
        // query at another height could give a different answer.
        Pos p{x, r.heightmap[c], z};
        auto d = mg.get_biome_data(p);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->biome, r.biomemap[c]);
        EXPECT_FLOAT_EQ(d->heat, r.heatmap[c]);
        EXPECT_FLOAT_EQ(d->humidity, r.humiditymap[c]);
        EXPECT_FLOAT_EQ(mg.get_heat(p), r.heatmap[c]);
        seen.insert(d->biome);
        // The surface node is the biome's top.
        if (p.y >= r.chunk.min.y && p.y < r.chunk.max.y) {
          EXPECT_EQ(at(buf, p), d->biome == *mg.get_biome_id("cold") ? tc.id("test:snow")
                                                                       : tc.id("test:grass"));
        }
      }
  }
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(*mg.get_biome_name(*mg.get_biome_id("cold")), "cold");
  // An unknown name and an id that was never registered both give an empty optional instead of a
  // default biome.
  EXPECT_FALSE(mg.get_biome_id("nowhere"));
  EXPECT_FALSE(mg.get_biome_name(77));
}

// Surface, filler and stone under the top; dust on land; the water-top node over the sea;
// river water over riverbeds; the blended border between two biomes.
TEST_F(Generation, BiomeLayersWaterAndBlend) {
  Mapgen mg(tc.log, world("biomes", 8, "nocaves, nodungeons, nodecorations"));
  BiomeDef land = biome("land", 3, 31000, "test:grass", "test:dirt");
  land.depth_filler = 2;
  land.node_dust = "test:snow";
  // The land biome starts at 3 and may reach two nodes further down, so heights 1 and 2 can show
  // either surface. The checks on fixed layers keep away from them.
  land.vertical_blend = 2;
  mg.register_biome(land);
  BiomeDef shore = biome("shore", -31000, 2, "test:sand", "test:gravel");
  shore.depth_filler = 2;
  shore.node_stone = "test:hard";
  shore.node_water_top = "test:ice";
  shore.depth_water_top = 2;
  shore.node_riverbed = "test:gravel";
  shore.depth_riverbed = 2;
  shore.node_river_water = "test:water";
  mg.register_biome(shore);
  mg.prepare(tc.content);
  auto id = [&](const char* n) { return tc.id(n); };
  size_t land_cols = 0, sea_cols = 0, river_cols = 0;
  std::set<ContentId> blend_tops;
  // Hills and a river; a coast with the sea.
  for (Pos minp : {ORIGIN_CHUNK, Pos{-32, -32, 48}, Pos{-112, -32, -192}}) {
    VoxelBuffer buf;
    GenerationResult r = mg.generate(minp, buf);
    for (int32_t z = r.chunk.min.z; z <= r.chunk.max.z; ++z)
      for (int32_t x = r.chunk.min.x; x <= r.chunk.max.x; ++x) {
        int32_t t = r.heightmap[r.column(x, z)];
        // The checks read from three nodes under the surface to above it. The height map can also
        // describe tops near or beyond the chunk's edge, and those columns are skipped.
        if (t - 3 < r.chunk.min.y || t + 3 > r.chunk.max.y) continue;
        ContentId top = at(buf, {x, t, z}), above = at(buf, {x, t + 1, z});
        // From 6 upwards even the deepest node checked, t - 3, is at 3 or higher and so within the
        // land biome's own range. One top node and two filler nodes put the stone exactly at t -
        // 3. Surfaces from 3 to 5 are not checked.
        if (t >= 6) {
          ++land_cols;
          ASSERT_EQ(top, id("test:grass"));
          ASSERT_EQ(at(buf, {x, t - 1, z}), id("test:dirt"));
          ASSERT_EQ(at(buf, {x, t - 2, z}), id("test:dirt"));
          ASSERT_EQ(at(buf, {x, t - 3, z}), id("test:stone"));
          ASSERT_EQ(above, id("test:snow"));
        } else if (t >= 1 && t <= 2) {
          blend_tops.insert(top);
        } else if (above == id("test:water") && t <= -2) {
          // The shore's river water is its sea water too: tell rivers apart by their bed.
          // The water-top node covers the sea, not rivers; at height 1 the land biome (which
          // has none) may reach down.
          if (top == id("test:gravel")) {
            ++river_cols;
            ASSERT_EQ(at(buf, {x, t - 1, z}), id("test:gravel"));
            ASSERT_EQ(at(buf, {x, 0, z}), id("test:water"));
          } else {
            ++sea_cols;
            ASSERT_EQ(top, id("test:sand"));
            ASSERT_EQ(at(buf, {x, 0, z}), id("test:ice"));
          }
          // The water-top node is two deep and covers heights 1 and 0, so -1 is the first layer of
          // plain water. A bed at -2 or lower is required for that layer to exist.
          ASSERT_EQ(at(buf, {x, -1, z}), id("test:water"));
          ASSERT_EQ(at(buf, {x, t - 3, z}), id("test:hard"));
        }
      }
  }
  EXPECT_GT(land_cols, 500u);
  EXPECT_GT(sea_cols, 10u);
  EXPECT_GT(river_cols, 10u);
  // At heights 1 and 2 the land biome reaches down into the shore's range.
  EXPECT_TRUE(blend_tops.count(id("test:grass")) && blend_tops.count(id("test:sand")));
}

TEST_F(Generation, SpawnLevelStandsOnGroundAboveWater) {
  for (const char* name : {"biomes", "v6", "flat"}) {
    SCOPED_TRACE(name);
    Mapgen mg(tc.log, world(name, 3, "nocaves, nodungeons, nodecorations"));
    mg.register_biome(biome("land", -31000, 31000, "test:grass"));
    mg.prepare(tc.content);
    size_t found = 0, refused = 0;
    // Every third column in x and z is sampled, 27 by 27 or 729 for each chunk.
    for (Pos minp : {ORIGIN_CHUNK, Pos{-32, -32, 48}, Pos{1008, -32, -32}}) {
      VoxelBuffer buf;
      GenerationResult r = mg.generate(minp, buf);
      for (int32_t z = r.chunk.min.z; z <= r.chunk.max.z; z += 3)
        for (int32_t x = r.chunk.min.x; x <= r.chunk.max.x; x += 3) {
          auto s = mg.get_spawn_level(x, z);
          if (!s) {
            ++refused;
            continue;
          }
          // The answer may lie above or below this chunk, where there are no nodes to compare.
          // Such columns count neither as found nor as refused.
          if (!r.chunk.contains({x, *s - 1, z}) || !r.chunk.contains({x, *s + 1, z})) continue;
          ++found;
          // The spawn level is where the feet go, so the ground is one node lower and the head one
          // node higher.
          ContentId ground = at(buf, {x, *s - 1, z});
          EXPECT_NE(ground, CONTENT_AIR);
          EXPECT_FALSE(tc.content.node_def(ground).liquidtype != "none");
          // Air, or the thin dust of a snowy surface.
          ContentId feet = at(buf, {x, *s, z});
          EXPECT_TRUE(feet == CONTENT_AIR || feet == tc.id("test:snow"));
          EXPECT_EQ(at(buf, {x, *s + 1, z}), CONTENT_AIR);
          EXPECT_GE(*s - 1, 1);
        }
    }
    EXPECT_GT(found, 50u);
    if (std::string(name) == "flat") {
      EXPECT_EQ(refused, 0u);
      // The flat ground is at 8, so the spawn level is 9, and no column may be refused.
      EXPECT_EQ(mg.get_spawn_level(0, 0), 9);
    }
  }
  Mapgen empty(tc.log, world("singlenode", 3));
  EXPECT_FALSE(empty.get_spawn_level(0, 0));
}

TEST_F(Generation, FlatAndSinglenode) {
  Mapgen flat(tc.log, world("flat", 1, "nocaves, nodungeons"));
  flat.prepare(tc.content);
  VoxelBuffer buf;
  GenerationResult r = flat.generate(ORIGIN_CHUNK, buf);
  // Nothing is registered here, so grass over dirt over stone comes from the generator's own node
  // choice without biomes.
  for (int32_t v : r.heightmap) ASSERT_EQ(v, 8);
  for (int32_t x = -32; x < 48; x += 9) {
    EXPECT_EQ(at(buf, {x, 8, 3}), tc.id("test:grass"));
    EXPECT_EQ(at(buf, {x, 7, 3}), tc.id("test:dirt"));
    EXPECT_EQ(at(buf, {x, 0, 3}), tc.id("test:stone"));
  }
  EXPECT_FALSE(flat.get_biome_data({0, 0, 0}));  // nothing registered

  Mapgen single(tc.log, world("singlenode", 1));
  register_test_world(single);
  single.prepare(tc.content);
  r = single.generate(ORIGIN_CHUNK, buf);
  EXPECT_TRUE(std::all_of(buf.data.begin(), buf.data.end(), [](ContentId id) { return id == CONTENT_AIR; }));
  // Decorations and notifications are registered, yet with no ground there is nothing to place or
  // report.
  EXPECT_TRUE(r.gennotify.empty());
  // A column without ground reports one node below the chunk: -32 - 1 = -33.
  for (int32_t v : r.heightmap) ASSERT_EQ(v, -33);
  EXPECT_TRUE(single.get_biome_data({0, 8, 0}));  // biomes are still answered
}

TEST_F(Generation, V6HasNoBiomeDataAndBuildsItsOwnSurface) {
  Mapgen mg(tc.log, world("v6", 2, "nocaves, nodungeons"));
  mg.prepare(tc.content);
  EXPECT_FALSE(mg.get_biome_data({0, 8, 0}));
  VoxelBuffer buf;
  std::set<ContentId> tops;
  size_t trunks = 0;
  for (Pos minp : {ORIGIN_CHUNK, Pos{48, -32, -32}, Pos{-32, -32, 48}, Pos{48, -32, 48}}) {
    GenerationResult r = mg.generate(minp, buf);
    // This generator does not use the registered biomes, so its map holds the value for none
    // throughout.
    for (BiomeId b : r.biomemap) ASSERT_EQ(b, BIOME_NONE);
    for (int32_t z = r.chunk.min.z; z <= r.chunk.max.z; ++z)
      for (int32_t x = r.chunk.min.x; x <= r.chunk.max.x; ++x) {
        int32_t h = r.heightmap[r.column(x, z)];
        // Tops outside the chunk have no node in the buffer to look up.
        if (h >= r.chunk.min.y && h < r.chunk.max.y) tops.insert(at(buf, {x, h, z}));
      }
    for (ContentId id : buf.data) trunks += id == tc.id("test:tree");
  }
  for (ContentId t : tops)
    EXPECT_TRUE(t == tc.id("test:grass") || t == tc.id("test:sand") || t == tc.id("test:gravel") ||
                t == tc.id("test:desert_sand") || t == tc.id("test:gravel"))
        << tc.content.get_name(t);
  EXPECT_GT(trunks, 0u);  // its own trees
}

// "v6" lays desert sand on sandstone and snow blocks on the shores of its snow zone where
// the game maps those roles; without them the sand and gravel go deeper, and no warning is
// given for the missing roles.
TEST(GenerationV6, OptionalRolesShapeDesertAndSnowySurfaces) {
  // These positions belong to seed 1: there the chunks contain desert and snowy shore. With
  // another seed or other noise the counters below may stay at zero, and new positions would have
  // to be found.
  const Pos desert_chunk{-32, -32, -352}, snow_chunk{-352, -32, -32};
  for (bool roles : {true, false}) {
    SCOPED_TRACE(roles ? "with the roles" : "without them");
    // The content differs between the two rounds, so each builds its own instead of using the
    // fixture.
    TestContent tc(roles);
    Mapgen mg(tc.log, world("v6", 1, "nocaves, nodungeons, nodecorations"));
    mg.prepare(tc.content);
    const int wl = mg.settings().water_level;
    const ContentId desert_sand = tc.id("test:desert_sand"), sandstone = tc.id("test:sandstone"),
                    snowblock = tc.id("test:snowblock"), gravel = tc.id("test:gravel");
    VoxelBuffer buf;
    GenerationResult r = mg.generate(desert_chunk, buf);
    size_t dunes = 0;
    for (int32_t z = r.chunk.min.z; z <= r.chunk.max.z; ++z)
      for (int32_t x = r.chunk.min.x; x <= r.chunk.max.x; ++x) {
        int32_t h = r.heightmap[r.column(x, z)];
        // Starts two nodes above the water level to keep clear of the shore band, and needs room
        // in the chunk for the nodes under the surface.
        if (h < wl + 2 || h - 4 < r.chunk.min.y || h >= r.chunk.max.y) continue;
        if (at(buf, {x, h, z}) != desert_sand) continue;
        ++dunes;
        ASSERT_EQ(at(buf, {x, h - 3, z}), roles ? sandstone : tc.id("test:desert_stone"));
        ASSERT_EQ(at(buf, {x, h - 2, z}), desert_sand);
      }
    EXPECT_GT(dunes, 0u);

    r = mg.generate(snow_chunk, buf);
    size_t shores = 0;
    for (int32_t z = r.chunk.min.z; z <= r.chunk.max.z; ++z)
      for (int32_t x = r.chunk.min.x; x <= r.chunk.max.x; ++x) {
        int32_t h = r.heightmap[r.column(x, z)];
        if (h - 1 < r.chunk.min.y || h >= r.chunk.max.y) continue;
        ContentId top = at(buf, {x, h, z});
        if (top == snowblock) {
          ASSERT_TRUE(h >= wl && h <= wl + 1) << h;  // above the water only
          ASSERT_EQ(at(buf, {x, h - 1, z}), gravel);
        }
        // The same two shore heights are counted in both rounds, with gravel standing where the
        // snow block has no role.
        shores += h >= wl && h <= wl + 1 && top == (roles ? snowblock : gravel);
      }
    EXPECT_GT(shores, 0u);
    // Comparing with all snow blocks in the buffer proves that none lies outside the counted
    // surfaces, and without the role there must be none at all. The cast matches the signed result
    // of std::count.
    EXPECT_EQ(std::count(buf.data.begin(), buf.data.end(), snowblock), roles ? ptrdiff_t(shores) : 0);
    EXPECT_FALSE(tc.log.captured_contains(LogLevel::Warning, "mapgen_"));
  }
}

TEST_F(Generation, NothingBeyondTheMapgenLimit) {
  MapgenSettings s = world("flat", 1);
  // The chunk reaches 47, so a limit of 40 cuts through it. The ground level of 20 puts the probed
  // height 0 deep in the stone, which means air at 41 can only come from the limit; 40 itself
  // still belongs to the world.
  s.mapgen_limit = 40;
  s.flat_ground_level = 20;
  Mapgen mg(tc.log, s);
  mg.prepare(tc.content);
  VoxelBuffer buf;
  mg.generate(ORIGIN_CHUNK, buf);
  EXPECT_EQ(at(buf, {40, 0, 0}), tc.id("test:stone"));
  EXPECT_EQ(at(buf, {41, 0, 0}), CONTENT_AIR);
  EXPECT_EQ(at(buf, {0, 0, 41}), CONTENT_AIR);
}

}  // namespace
}  // namespace engine
