// The script language's hot path: a function called once for every node of a box, as the
// world editor's code-per-node command does, against the same work done from C++.

#include "engine/script/script.h"

#include <benchmark/benchmark.h>

#include <string>

#include "engine/testing/test_server.h"

namespace {

using namespace engine;

// The time limit is set out of the way: a slow run (under a profiler) must not stop a walk.
testing::TestOptions bench_options() {
  return testing::TestOptions{.settings = {{"script_time_limit", "3600"}},
                              .load = [](Server& server) {
                                server.content().register_node(":bench:stone", NodeDef{});
                                server.content().register_node(":bench:dirt", NodeDef{});
                              }};
}

// Runs `code` as the body of a function of `pos` for every node of a cube of side `n`
// (x outermost, z innermost), as //luatransform does: one walk per iteration. The code sees
// the global `fill`, switched between two node names each iteration so every write changes
// the node.
void run_box(benchmark::State& state, const char* code) {
  const int n = int(state.range(0));
  testing::TestServer server(bench_options());
  script::ScriptEnv env(server.server());
  server->map().emerge_area({0, 0, 0}, {n - 1, n - 1, n - 1});
  script::Function fn;
  if (auto err = env.compile_function(code, "pos", fn)) {
    state.SkipWithError(err->c_str());
    return;
  }
  bool stone = false;
  for (auto _ : state) {
    stone = !stone;
    env.set_global("fill", Value(stone ? "bench:stone" : "bench:dirt"));
    if (auto err = fn.call_over_box({0, 0, 0}, {n - 1, n - 1, n - 1})) {
      state.SkipWithError(err->c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n) * n * n);
}

// A call that does arithmetic only: the language's own cost per call.
void BM_ScriptCallArithmetic(benchmark::State& state) {
  run_box(state, "local s = pos.x + pos.y * 2 - pos.z if s < 0 then s = -s end");
}
BENCHMARK(BM_ScriptCallArithmetic)->Arg(100)->Iterations(4)->Unit(benchmark::kMillisecond);

// The same arithmetic in one loop of one chunk, without a call per item: what the calls cost
// on top.
void BM_ScriptLoopArithmetic(benchmark::State& state) {
  testing::TestServer server(bench_options());
  script::ScriptEnv env(server.server());
  const int64_t n = state.range(0);
  const std::string code = "for i = 1, " + std::to_string(n) +
                           " do local s = i + (i % 7) * 2 - (i % 13) if s < 0 then s = -s end end";
  for (auto _ : state) {
    if (auto err = env.run_chunk(code)) {
      state.SkipWithError(err->c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ScriptLoopArithmetic)->Arg(1000000)->Iterations(4)->Unit(benchmark::kMillisecond);

// Reads the node and writes another one: a million calls for the 100-node cube.
void BM_ScriptCallGetSetNode(benchmark::State& state) {
  run_box(state,
          "local n = core.get_node(pos) if n.name ~= fill then core.set_node(pos, {name = fill}) "
          "end");
}
BENCHMARK(BM_ScriptCallGetSetNode)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);

// The same reads and writes from C++, to separate the engine's cost from the language's.
void BM_CppGetSetNode(benchmark::State& state) {
  const int n = int(state.range(0));
  testing::TestServer server(bench_options());
  Map& map = server->map();
  map.emerge_area({0, 0, 0}, {n - 1, n - 1, n - 1});
  bool stone = false;
  for (auto _ : state) {
    stone = !stone;
    const std::string fill = stone ? "bench:stone" : "bench:dirt";
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y)
        for (int z = 0; z < n; ++z) {
          Node node = map.get_node({x, y, z});
          if (node.name != fill) map.set_node({x, y, z}, Node(fill));
        }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n) * n * n);
}
BENCHMARK(BM_CppGetSetNode)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
