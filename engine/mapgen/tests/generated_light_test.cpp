// The light of generated chunks, handed to the map one after another in a shuffled order,
// against a plain reference: the light rules worked out from scratch over every loaded
// block with a simple relaxation until nothing changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/mapgen/map_ops.h"
#include "engine/mapgen/mapgen.h"
#include "engine/world/block_store.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"

namespace engine {
namespace {

// Content with light carriers of every kind: see-through plants, leaves and water that dim
// light, a lava that gives light, and lamps and torches placed by decorations.
struct LitContent {
  Log log;
  ContentRegistry content{log};

  LitContent() {
    log.start_capture();
    content.set_current_package("t");
    for (const char* n : {"stone", "dirt", "grass", "sand", "gravel", "cobble", "mossy",
                          "desert_stone", "desert_sand", "snow", "snowblock", "ore"})
      content.register_node(std::string("t:") + n, NodeDef{});
    for (const char* n : {"water", "river_water"}) {
      NodeDef d;
      d.liquidtype = "source";
      d.paramtype = "light";
      content.register_node(std::string("t:") + n, d);
    }
    NodeDef lava;
    lava.liquidtype = "source";
    lava.paramtype = "light";
    lava.light_source = 13;
    content.register_node("t:lava", lava);
    NodeDef plant;
    plant.walkable = false;
    plant.paramtype = "light";
    plant.sunlight_propagates = true;
    content.register_node("t:plant", plant);
    NodeDef torch = plant;
    torch.light_source = 12;
    content.register_node("t:torch", torch);
    NodeDef tree;
    tree.is_ground_content = false;
    content.register_node("t:tree", tree);
    content.register_node("t:stair", tree);
    NodeDef leaves;
    leaves.is_ground_content = false;
    leaves.paramtype = "light";
    content.register_node("t:leaves", leaves);
    NodeDef lamp;
    lamp.light_source = 14;
    content.register_node("t:lamp", lamp);
    const std::pair<const char*, const char*> roles[] = {
        {"mapgen_stone", "t:stone"},        {"mapgen_water_source", "t:water"},
        {"mapgen_river_water_source", "t:river_water"}, {"mapgen_lava_source", "t:lava"},
        {"mapgen_cobble", "t:cobble"},      {"mapgen_mossycobble", "t:mossy"},
        {"mapgen_stair_cobble", "t:stair"}, {"mapgen_dirt", "t:dirt"},
        {"mapgen_dirt_with_grass", "t:grass"}, {"mapgen_sand", "t:sand"},
        {"mapgen_gravel", "t:gravel"},      {"mapgen_desert_stone", "t:desert_stone"},
        {"mapgen_desert_sand", "t:desert_sand"}, {"mapgen_tree", "t:tree"},
        {"mapgen_leaves", "t:leaves"},      {"mapgen_apple", "t:leaves"},
        {"mapgen_jungletree", "t:tree"},    {"mapgen_jungleleaves", "t:leaves"},
        {"mapgen_pine_tree", "t:tree"},     {"mapgen_pine_needles", "t:leaves"},
        {"mapgen_junglegrass", "t:plant"},  {"mapgen_snow", "t:snow"},
        {"mapgen_dirt_with_snow", "t:snow"}, {"mapgen_ice", "t:snowblock"}};
    for (auto [alias, target] : roles) content.register_alias(alias, target);
    content.freeze();
  }
};

void register_world(Mapgen& mg) {
  const char* tops[] = {"t:grass", "t:sand", "t:desert_sand", "t:snow"};
  for (int c = 0; c < 4; ++c) {
    BiomeDef b;
    b.name = "b" + std::to_string(c);
    b.heat_point = 20.0 + 25 * c;
    b.humidity_point = 30.0 + 15 * c;
    b.node_top = tops[c];
    b.node_filler = "t:dirt";
    b.depth_filler = 3;
    b.node_water = "t:water";
    b.node_river_water = "t:river_water";
    if (c == 3) b.node_dust = "t:snowblock";
    b.node_cave_liquid = {"t:water", "t:lava"};
    mg.register_biome(b);
  }
  auto tree = std::make_shared<Schematic>(Pos{5, 8, 5});
  for (int y = 4; y < 8; ++y)
    for (int z = 0; z < 5; ++z)
      for (int x = 0; x < 5; ++x) tree->set(x, y, z, "t:leaves", 200);
  for (int y = 1; y < 6; ++y) tree->set(2, y, 2, "t:tree", 255, 0, true);
  const char* decos[] = {"t:plant", "t:torch", "t:lamp"};
  for (int i = 0; i < 4; ++i) {
    DecorationDef d;
    d.name = "t:deco" + std::to_string(i);
    d.place_on = {tops[i % 4]};
    d.sidelen = 16;
    d.noise_params = NoiseParams{0.02, 0.04, {100, 100, 100}, 300 + i, 3, 0.6};
    if (i < 3) {
      d.decoration = {decos[i]};
    } else {
      d.deco_type = DecorationType::Schematic;
      d.schematic = tree;
      d.flags = DECO_PLACE_CENTER_X | DECO_PLACE_CENTER_Z;
      d.noise_params->offset = 0.01;
      d.noise_params->scale = 0.01;
    }
    mg.register_decoration(d);
  }
}

// The light rules, from scratch over the loaded generated blocks: in each bank a node that
// carries light holds the most any source gives it, one less per step; by day the top layer
// of a block without a loaded block above counts as open sky (15 where sunlight passes, 14
// in other carriers), and 15 passes straight down through nodes that let sunlight through.
// Answers param1 (day | night << 4) of the carriers by block position.
std::unordered_map<Pos, std::vector<uint8_t>, PosHash> reference_light(const Map& map) {
  const ContentRegistry& reg = map.content();
  auto carries = [&](ContentId id) {
    if (id == CONTENT_AIR) return true;
    if (id == CONTENT_IGNORE) return false;
    const NodeDef& d = reg.node_def(id);
    return d.sunlight_propagates || d.paramtype == "light";
  };
  auto sun = [&](ContentId id) {
    return id == CONTENT_AIR || (id != CONTENT_IGNORE && reg.node_def(id).sunlight_propagates);
  };
  auto source = [&](ContentId id) {
    if (id == CONTENT_AIR || id == CONTENT_IGNORE) return 0;
    return std::clamp(reg.node_def(id).light_source, 0, 14);
  };
  std::unordered_map<Pos, std::vector<uint8_t>, PosHash> level[2];  // [bank][block][node]
  for (Pos bp : map.loaded_blocks())
    for (auto& bank : level) bank[bp].assign(4096, 0);
  auto block = [&](Pos p) { return map.get_block(block_pos(p)); };
  auto at = [&](int bank, Pos p) -> uint8_t* {
    auto it = level[bank].find(block_pos(p));
    return it == level[bank].end() ? nullptr : &it->second[size_t(MapBlock::index_of(p))];
  };
  // The level a node gives to its neighbours: its own for carriers, its source otherwise.
  auto gives = [&](int bank, Pos p) {
    const MapBlock* b = block(p);
    ContentId id = b->content[size_t(MapBlock::index_of(p))];
    return carries(id) ? int(*at(bank, p)) : source(id);
  };
  std::deque<Pos> work;
  for (int bank = 0; bank < 2; ++bank) {
    for (Pos bp : map.loaded_blocks()) {
      const MapBlock* b = map.get_block(bp);
      const bool sky = map.get_block(bp + Pos{0, 1, 0}) == nullptr;
      for (int i = 0; i < 4096; ++i) {
        const Pos p = b->node_pos(i);
        const ContentId id = b->content[size_t(i)];
        if (!carries(id)) {
          if (source(id) > 1) work.push_back(p);
          continue;
        }
        int l = source(id);
        if (bank == 0 && sky && (i >> 4 & 15) == 15) l = std::max(l, sun(id) ? 15 : 14);
        *at(bank, p) = uint8_t(l);
        if (l > 1) work.push_back(p);
      }
    }
    while (!work.empty()) {
      const Pos u = work.front();
      work.pop_front();
      const int l = gives(bank, u);
      for (size_t d = 0; d < 6; ++d) {
        const Pos v = u + kSixDirs[d];
        const MapBlock* vb = block(v);
        if (!vb) continue;
        const ContentId id = vb->content[size_t(MapBlock::index_of(v))];
        if (!carries(id)) continue;
        const int nl = bank == 0 && d == 3 && l == 15 && sun(id) ? 15 : l - 1;
        uint8_t* lv = at(bank, v);
        if (nl > *lv) {
          *lv = uint8_t(nl);
          work.push_back(v);
        }
      }
    }
  }
  std::unordered_map<Pos, std::vector<uint8_t>, PosHash> out;
  for (Pos bp : map.loaded_blocks()) {
    const MapBlock* b = map.get_block(bp);
    std::vector<uint8_t>& o = out[bp];
    o.assign(4096, 0);
    for (int i = 0; i < 4096; ++i)
      if (carries(b->content[size_t(i)])) o[size_t(i)] = uint8_t(level[0][bp][size_t(i)] | level[1][bp][size_t(i)] << 4);
  }
  return out;
}

// Every light carrier of the map holds what the reference gives it.
void expect_reference_light(const Map& map) {
  const auto expected = reference_light(map);
  int64_t compared = 0, lit_nodes = 0, dim = 0;
  for (Pos bp : map.loaded_blocks()) {
    const MapBlock* b = map.get_block(bp);
    const std::vector<uint8_t>& want = expected.at(bp);
    for (int i = 0; i < 4096; ++i) {
      if (!(map.node_def(b->content[size_t(i)]).sunlight_propagates ||
            map.node_def(b->content[size_t(i)]).paramtype == "light" || b->content[size_t(i)] == CONTENT_AIR))
        continue;
      ++compared;
      lit_nodes += want[size_t(i)] != 0;
      dim += (want[size_t(i)] & 15) > 0 && (want[size_t(i)] & 15) < 15;
      ASSERT_EQ(int(b->param1[size_t(i)]), int(want[size_t(i)]))
          << "at " << b->node_pos(i).x << "," << b->node_pos(i).y << "," << b->node_pos(i).z;
    }
  }
  // The chunks hold sky, shade and darkness, so the comparison covers every rule.
  EXPECT_GT(lit_nodes, 0);
  EXPECT_GT(dim, 0);
  EXPECT_LT(lit_nodes, compared);
}

struct Case {
  const char* mg_name;
  uint64_t seed;
  int chunksize;
};

class GeneratedLight : public ::testing::TestWithParam<Case> {};

TEST_P(GeneratedLight, MatchesTheLightRulesWorkedOutFromScratch) {
  const Case c = GetParam();
  LitContent lit;
  MapgenSettings settings;
  settings.mg_name = c.mg_name;
  settings.seed = c.seed;
  settings.chunksize = c.chunksize;
  Mapgen mapgen(lit.log, settings);
  register_world(mapgen);
  MemoryBlockStore store;
  Map map(lit.content, lit.log, &store);
  install_chunk_generator(map, mapgen);
  // Two by three by two chunks around the surface, handed over in a shuffled order: chunks
  // arriving above and beside lit ones change their light.
  std::vector<Pos> chunks;
  for (int z = 0; z < 2; ++z)
    for (int y = -1; y <= 1; ++y)
      for (int x = 0; x < 2; ++x) chunks.push_back({x, y, z});
  std::shuffle(chunks.begin(), chunks.end(), std::mt19937(uint32_t(c.seed)));
  const int32_t side = c.chunksize * 16;
  for (Pos ch : chunks) {
    const Pos node = mapgen.chunk_minp_of_block({0, 0, 0}) + ch * side;
    ASSERT_NE(map.emerge_block(block_pos(node)), nullptr);
  }

  expect_reference_light(map);

  // Then light changes of every kind on top: torches, lamps, plants, water and leaves put in
  // and taken out one by one and in bulk (some right under the open sky), and holes dug.
  std::mt19937 rng(uint32_t(c.seed * 31 + 7));
  const ContentId palette[] = {CONTENT_AIR,          map.content_id("t:stone"), map.content_id("t:torch"),
                               map.content_id("t:lamp"), map.content_id("t:leaves"), map.content_id("t:water"),
                               map.content_id("t:plant"), CONTENT_AIR};
  const Pos base = mapgen.chunk_minp_of_block({0, 0, 0}) + Pos{0, -side, 0};
  std::uniform_int_distribution<int32_t> coord(0, 2 * side - 14), height(0, 3 * side - 14), extent(0, 12);
  std::uniform_int_distribution<int> pick(0, 7);
  VoxelManip vm(map);
  for (int k = 0; k < 400; ++k) {
    Pos p = base + Pos{coord(rng), height(rng), coord(rng)};
    if (k % 10 == 3) {
      // Up in the top layer, under open sky.
      p.y = base.y + 3 * side - 1;
      map.set_node(p, MapNode{palette[4 + k % 3], 0, 0});
      continue;
    }
    if (k % 5 != 4) {
      map.set_node(p, MapNode{palette[pick(rng)], 0, 0});
      continue;
    }
    const Pos q = p + Pos{extent(rng), extent(rng), extent(rng)};
    vm.read_from_map(p, q);
    const ContentId id = palette[pick(rng)];
    for (int32_t z = p.z; z <= q.z; ++z)
      for (int32_t y = p.y; y <= q.y; ++y)
        for (int32_t x = p.x; x <= q.x; ++x)
          if (rng() % 3 == 0) vm.set_node_at({x, y, z}, {id, 0, 0});
    vm.write_to_map(true);
  }
  // A roof of leaves in the top layer: under open sky each of them holds 14 by itself.
  const int32_t top = base.y + 3 * side - 1;
  vm.read_from_map(base + Pos{4, 3 * side - 1, 4}, base + Pos{20, 3 * side - 1, 20});
  for (int32_t z = base.z + 4; z <= base.z + 20; ++z)
    for (int32_t x = base.x + 4; x <= base.x + 20; ++x) vm.set_node_at({x, top, z}, {palette[4], 0, 0});
  vm.write_to_map(true);
  expect_reference_light(map);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedLight,
                         ::testing::Values(Case{"biomes", 1, 2}, Case{"biomes", 7, 3},
                                           Case{"v6", 4, 2}, Case{"v6", 11, 3},
                                           Case{"biomes", 23, 5}));

}  // namespace
}  // namespace engine
