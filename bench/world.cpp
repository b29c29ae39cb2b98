// The map's hot paths: node reads and writes, single light changes, the voxel manipulator
// next to a plain memcpy of the same bytes, relighting a generated chunk, and saving and
// loading blocks through the memory block store (serialisation and compression included).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/world/block_store.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"

namespace {

using namespace engine;

struct Content {
  Log log;
  ContentRegistry reg{log};
  Content() {
    NodeDef stone;
    reg.register_node("bench:stone", stone);
    reg.register_node("bench:dirt", stone);
    NodeDef torch;
    torch.paramtype = "light";
    torch.sunlight_propagates = true;
    torch.walkable = false;
    torch.light_source = 13;
    reg.register_node("bench:torch", torch);
    NodeDef water;
    water.paramtype = "light";
    water.liquidtype = "source";
    water.liquid_alternative_source = "bench:water";
    water.liquid_alternative_flowing = "bench:water";
    reg.register_node("bench:water", water);
    reg.freeze();
  }
};

// Terrain for a box: stone below a wavy surface, dirt on top, caves with torches, air above.
VoxelBuffer terrain(const Content& c, Box box) {
  VoxelBuffer buf{VoxelArea(box)};
  ContentId stone, dirt, torch;
  c.reg.try_get_content_id("bench:stone", stone);
  c.reg.try_get_content_id("bench:dirt", dirt);
  c.reg.try_get_content_id("bench:torch", torch);
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t x = box.min.x; x <= box.max.x; ++x) {
      int32_t surface = 40 + ((x * 7 + z * 13) % 9) - 4;
      for (int32_t y = box.min.y; y <= box.max.y; ++y) {
        ContentId id = CONTENT_AIR;
        if (y < surface - 3) id = stone;
        else if (y < surface) id = dirt;
        bool cave = y > 8 && y < 20 && ((x / 6 + z / 6) % 3 == 0);
        if (cave) id = (x % 12 == 0 && z % 12 == 0 && y == 9) ? torch : CONTENT_AIR;
        buf.set({x, y, z}, {id, 0, 0});
      }
    }
  return buf;
}

const Box kChunk({0, 0, 0}, {79, 79, 79});

struct Loaded {
  Content c;
  MemoryBlockStore store;
  std::unique_ptr<Map> map;
  explicit Loaded(Box box = kChunk) {
    map = std::make_unique<Map>(c.reg, c.log, &store);
    map->write_generated(terrain(c, box));
  }
};

void BM_GetNode(benchmark::State& state) {
  Loaded w;
  uint32_t k = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    k = k * 1103515245u + 12345u;
    Pos p{int32_t(k % 80), int32_t((k >> 8) % 80), int32_t((k >> 16) % 80)};
    sum += w.map->get_node_raw(p).id;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetNode);

// Reading every node of the chunk in order, as area walks do.
void BM_GetNodeScan(benchmark::State& state) {
  Loaded w;
  int64_t sum = 0;
  for (auto _ : state) {
    for (int32_t z = 0; z < 80; ++z)
      for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 80; ++x) sum += w.map->get_node_raw({x, y, z}).id;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kChunk.volume());
}
BENCHMARK(BM_GetNodeScan)->Unit(benchmark::kMillisecond);

// Underground, so each write relights only around the node.
void BM_SetNode(benchmark::State& state) {
  Loaded w;
  ContentId ids[2];
  w.c.reg.try_get_content_id("bench:stone", ids[0]);
  w.c.reg.try_get_content_id("bench:dirt", ids[1]);
  uint32_t k = 0;
  for (auto _ : state) {
    k = k * 1103515245u + 12345u;
    Pos p{int32_t(k % 80), 25 + int32_t((k >> 8) % 10), int32_t((k >> 16) % 80)};
    w.map->set_node(p, MapNode{ids[k & 1], 0, 0});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetNode);

// Setting nodes in the open air and in caves: the light of the surroundings changes too.
void BM_SetNodeInTheOpen(benchmark::State& state) {
  Loaded w;
  ContentId ids[2] = {CONTENT_AIR, 0};
  w.c.reg.try_get_content_id("bench:stone", ids[1]);
  uint32_t k = 0;
  for (auto _ : state) {
    k = k * 1103515245u + 12345u;
    Pos p{int32_t(k % 80), 45 + int32_t((k >> 8) % 20), int32_t((k >> 16) % 80)};
    w.map->set_node(p, MapNode{ids[k & 1], 0, 0});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetNodeInTheOpen);

// One light change at a time in a lit 160 x 80 x 160 area, each timed on its own and then
// undone (also timed): a torch placed in the open or in a cave, a surface node dug out under
// the sky, a stone placed in the open air (shading the column below). Counters give the
// median, the 99th percentile and the slowest change.
enum class Change { Torch, Dig, Shade };

void light_changes(benchmark::State& state, Change change) {
  Loaded w(Box({0, 0, 0}, {159, 79, 159}));
  ContentId torch, dirt, stone;
  w.c.reg.try_get_content_id("bench:torch", torch);
  w.c.reg.try_get_content_id("bench:dirt", dirt);
  w.c.reg.try_get_content_id("bench:stone", stone);
  std::vector<double> us;
  uint32_t k = 7;
  Pos at{0, 0, 0};
  bool undo = false;
  for (auto _ : state) {
    MapNode n{CONTENT_AIR, 0, 0};
    if (!undo) {
      do {
        k = k * 1103515245u + 12345u;
        const int32_t x = 40 + int32_t(k % 80), z = 40 + int32_t((k >> 8) % 80);
        const int32_t top_dirt = 40 + ((x * 7 + z * 13) % 9) - 4 - 1;
        if (change == Change::Torch)  // alternately in a cave and above ground
          at = {x, ((k >> 16) & 1 ? 45 : 10) + int32_t((k >> 17) % 9), z};
        else if (change == Change::Dig)
          at = {x, top_dirt, z};
        else
          at = {x, 46 + int32_t((k >> 16) % 14), z};
      } while (change != Change::Dig && w.map->get_node_raw(at).id != CONTENT_AIR);
      if (change == Change::Torch) n = MapNode{torch, 0, 0};
      if (change == Change::Shade) n = MapNode{stone, 0, 0};
    } else if (change == Change::Dig) {
      n = MapNode{dirt, 0, 0};
    }
    auto t0 = std::chrono::steady_clock::now();
    w.map->set_node(at, n);
    auto t1 = std::chrono::steady_clock::now();
    double s = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(s);
    us.push_back(s * 1e6);
    undo = !undo;
  }
  std::sort(us.begin(), us.end());
  auto pct = [&](double q) { return us.empty() ? 0.0 : us[size_t(q * double(us.size() - 1))]; };
  state.counters["p50_us"] = pct(0.5);
  state.counters["p99_us"] = pct(0.99);
  state.counters["max_us"] = us.empty() ? 0.0 : us.back();
}
void BM_LightChangeTorch(benchmark::State& state) { light_changes(state, Change::Torch); }
void BM_LightChangeDig(benchmark::State& state) { light_changes(state, Change::Dig); }
void BM_LightChangeShade(benchmark::State& state) { light_changes(state, Change::Shade); }
BENCHMARK(BM_LightChangeTorch)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightChangeDig)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightChangeShade)->UseManualTime()->Unit(benchmark::kMicrosecond);

const Box kBig({0, 0, 0}, {127, 127, 127});

// Read a 128^3 box, change every stone to dirt and back, write it (without relighting).
void BM_VoxelManipReadModifyWrite128(benchmark::State& state) {
  Loaded w(kBig);
  VoxelManip vm(*w.map);
  ContentId stone, dirt;
  w.c.reg.try_get_content_id("bench:stone", stone);
  w.c.reg.try_get_content_id("bench:dirt", dirt);
  bool flip = false;
  for (auto _ : state) {
    vm.read_from_map(kBig.min, kBig.max);
    ContentId from = flip ? dirt : stone, to = flip ? stone : dirt;
    for (ContentId& id : vm.buffer().data)
      if (id == from) id = to;
    vm.write_to_map(false);
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * kBig.volume());
}
BENCHMARK(BM_VoxelManipReadModifyWrite128)->Unit(benchmark::kMillisecond);

// The same read-modify-write relighting the box.
void BM_VoxelManipReadModifyWriteLit128(benchmark::State& state) {
  Loaded w(kBig);
  VoxelManip vm(*w.map);
  ContentId stone, dirt;
  w.c.reg.try_get_content_id("bench:stone", stone);
  w.c.reg.try_get_content_id("bench:dirt", dirt);
  bool flip = false;
  for (auto _ : state) {
    vm.read_from_map(kBig.min, kBig.max);
    ContentId from = flip ? dirt : stone, to = flip ? stone : dirt;
    for (ContentId& id : vm.buffer().data)
      if (id == from) id = to;
    vm.write_to_map(true);
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * kBig.volume());
}
BENCHMARK(BM_VoxelManipReadModifyWriteLit128)->Unit(benchmark::kMillisecond);

// The floor: the same bytes (ids, param1, param2 of 128^3 nodes) copied out of blocks and
// back, with the same modification pass in between.
void BM_MemcpyReadModifyWrite128(benchmark::State& state) {
  const size_t n = size_t(kBig.volume());
  std::vector<uint8_t> world(n * 4, 1), buf(n * 4);
  for (auto _ : state) {
    std::memcpy(buf.data(), world.data(), buf.size());
    auto* ids = reinterpret_cast<ContentId*>(buf.data());
    for (size_t i = 0; i < n; ++i)
      if (ids[i] == 1) ids[i] = 2;
    std::memcpy(world.data(), buf.data(), buf.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBig.volume());
}
BENCHMARK(BM_MemcpyReadModifyWrite128)->Unit(benchmark::kMillisecond);

// Relighting a loaded 80^3 chunk of terrain with caves and torches.
void BM_RelightChunk80(benchmark::State& state) {
  Loaded w;
  for (auto _ : state) w.map->update_lighting(kChunk.min, kChunk.max);
  state.SetItemsProcessed(state.iterations() * kChunk.volume());
}
BENCHMARK(BM_RelightChunk80)->Unit(benchmark::kMillisecond);

// Handing a generated 80^3 chunk to a fresh map: blocks made, lit, liquids queued.
void BM_WriteGeneratedChunk80(benchmark::State& state) {
  Content c;
  VoxelBuffer buf = terrain(c, kChunk);
  for (auto _ : state) {
    state.PauseTiming();
    auto map = std::make_unique<Map>(c.reg, c.log, nullptr);
    state.ResumeTiming();
    map->write_generated(buf);
    state.PauseTiming();
    map.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kChunk.volume());
}
BENCHMARK(BM_WriteGeneratedChunk80)->Unit(benchmark::kMillisecond);

constexpr int kBlocks = 10000;

// 10,000 blocks of terrain (25 x 20 x 20 blocks) with some metadata and timers.
struct TenThousand {
  Content c;
  MemoryBlockStore store;
  std::unique_ptr<Map> map;
  TenThousand() {
    map = std::make_unique<Map>(c.reg, c.log, &store);
    Box box({0, 0, 0}, {25 * 16 - 1, 20 * 16 - 1, 20 * 16 - 1});
    for (int32_t bz = 0; bz < 20; ++bz) {
      Box slab({box.min.x, box.min.y, bz * 16}, {box.max.x, box.max.y, bz * 16 + 15});
      map->write_generated(terrain(c, slab));
    }
    for (int i = 0; i < 2000; ++i) {
      Pos p{(i * 37) % 400, 35 + i % 5, (i * 91) % 320};
      auto meta = map->get_meta(p);
      meta.set_string("infotext", "Chest");
      meta.inventory().set_size("main", 32);
      meta.inventory().set_stack("main", i % 32, ItemStack("bench:dirt", 1 + i % 99));
      map->get_node_timer(p).start(10);
    }
  }
};

void BM_SaveBlocks(benchmark::State& state) {
  TenThousand w;
  for (auto _ : state) {
    state.PauseTiming();
    for (Pos bp : w.map->loaded_blocks()) w.map->get_block(bp)->mark_modified();
    state.ResumeTiming();
    int n = w.map->save_dirty();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  state.counters["stored_bytes_per_block"] = [&] {
    size_t total = 0;
    for (Pos bp : w.store.list()) total += w.store.load(bp)->size();
    return double(total) / double(w.store.size());
  }();
}
BENCHMARK(BM_SaveBlocks)->Unit(benchmark::kMillisecond);

void BM_LoadBlocks(benchmark::State& state) {
  TenThousand w;
  w.map->save_all();
  std::vector<Pos> positions = w.store.list();
  for (auto _ : state) {
    state.PauseTiming();
    auto map = std::make_unique<Map>(w.c.reg, w.c.log, &w.store);
    state.ResumeTiming();
    for (Pos bp : positions) benchmark::DoNotOptimize(map->load_block(bp));
    state.PauseTiming();
    map.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(positions.size()));
}
BENCHMARK(BM_LoadBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
