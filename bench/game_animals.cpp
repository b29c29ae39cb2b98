// Animals at work: one server tick with a herd of sheep, and with a mixed crowd of kinds,
// wandering, grazing and flocking on a grass field around a watching player.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"

namespace {

using engine::Node;
using engine::Vec3;
using engine::testing::TestOptions;
using engine::testing::TestServer;

// Half the side: x and z run from -40 to 40, so the field is 81 by 81 nodes.
constexpr int FIELD = 40;

TestOptions options() {
  TestOptions o;
  o.packages = {"wildkin"};
  o.settings = {{"time_speed", "0"}, {"spawn_mobs", "false"}};
  return o;
}

void field(TestServer& s) {
  for (int z = -FIELD; z <= FIELD; ++z)
    for (int x = -FIELD; x <= FIELD; ++x) {
      s.set_node({x, 0, z}, Node("default:dirt_with_grass"));
      // True where x - z is a multiple of 5, as at (0, 0), (5, 0) and (1, 1): diagonal stripes
      // over about a fifth of the field.
      if ((x * 7 + z * 3) % 5 == 0) s.set_node({x, 1, z}, Node("default:grass_3"));
    }
}

void run(benchmark::State& state, const std::vector<std::string>& kinds) {
  TestServer s(options());
  s->objects().player_physics = false;
  auto watcher = s.join("watcher");
  watcher.set_pos({0, 1, 0});
  s->set_time_of_day(0.5);
  field(s);
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) {
    // Rows of ten, six nodes apart, from -27: animal 57 stands at x 15, z 3. More than 120 animals
    // would overrun the field's edge.
    const double x = (i % 10) * 6 - 27, z = (i / 10) * 6 - 27;
    // With ten kinds the cycle matches the row length, so each kind fills one column.
    s->objects().add_entity(Vec3(x, 1, z), kinds[i % kinds.size()], "");
  }
  // Let them settle into their behaviours before measuring.
  for (int i = 0; i < 50; ++i) s->step(0.09);
  for (auto _ : state) s->step(0.09);
  // Less one for the watcher.
  state.counters["mobs_left"] = double(s->objects().all_objects().size() - 1);
  // Time per tick over the number placed, even if some are gone: 2 ms with 100 placed gives 20 µs.
  state.counters["us_per_placed"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TickSheep(benchmark::State& state) { run(state, {"wildkin:sheep"}); }
void BM_TickMixed(benchmark::State& state) {
  run(state, {"wildkin:sheep", "wildkin:cow", "wildkin:chicken", "wildkin:horse", "wildkin:wolf",
              "wildkin:fox", "wildkin:bird", "wildkin:rat", "wildkin:reindeer", "wildkin:pig"});
}

BENCHMARK(BM_TickSheep)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickMixed)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
