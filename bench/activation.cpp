// Block activation around a player falling fast through space not yet generated, with
// chunks of 80 nodes and the default active range: server steps per second (real time is
// 11.1, a step every 0.09 s) at generation budgets of one chunk per step (the default),
// three, and 64 (nothing held back); the slowest step and the most blocks generated in one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/objects/object_ref.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace {

using namespace engine;

void BM_FallingPlayerSteps(benchmark::State& state) {
  const int64_t chunks = state.range(0);
  testing::TestOptions o;
  o.settings = {{"mg_name", "flat"},
                {"flat_ground_level", "0"},
                {"chunksize", "5"},
                {"active_block_range", "4"},
                {"generation_nodes_per_step", std::to_string(chunks * 80 * 80 * 80)}};
  o.load = [](Server& s) {
    s.content().register_node("test:stone", NodeDef{});
    s.content().register_alias("mapgen_stone", "test:stone");
  };
  testing::TestServer s(o);
  ObjectRef player = s.join("sam").ref();
  Map& map = s.map();
  constexpr int kSteps = 20;
  int32_t column = 0;
  uint64_t most = 0;
  double slowest = 0;
  for (auto _ : state) {
    // A fresh column each time: arriving there generates at once (not measured), then the
    // fall at 200 nodes a second leaves the generated area within a few steps.
    state.PauseTiming();
    column += 400;
    player.set_pos(Vec3(column, 20000, 0));
    player.set_velocity({0, -200, 0});
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) {
      const uint64_t before = map.generated_block_count();
      const auto t0 = std::chrono::steady_clock::now();
      s->step(0.09);
      slowest = std::max(
          slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      most = std::max(most, map.generated_block_count() - before);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
  state.counters["most_blocks_in_a_step"] = double(most);
  state.counters["slowest_step_ms"] = slowest * 1000;
}
BENCHMARK(BM_FallingPlayerSteps)->Arg(1)->Arg(3)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
