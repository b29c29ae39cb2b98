// The server at scale: a flat world saved to disk, 8 players standing apart and 2,000 (or
// 10,000) animals of ten kinds on a 100 x 80 field, stepped in ticks of 0.09 s. Each
// iteration is one tick; the counters give the mean and 99th-percentile tick and the share
// of each phase of the tick. The world around the players is generated before the clock
// starts, so no map generation happens during the run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace {

using engine::Vec3;
using engine::testing::TestOptions;
using engine::testing::TestServer;

constexpr double TICK = 0.09;
constexpr int WARMUP_TICKS = 20;
constexpr int MEASURED_TICKS = 200;
// The field: x from -50 to 50, z from -40 to 40; the flat ground's top node is at y 8.
constexpr double FIELD_X = 50, FIELD_Z = 40, GROUND = 8.5;

const std::vector<std::string> KINDS = {
    "wildkin:sheep", "wildkin:cow",  "wildkin:chicken", "wildkin:horse",    "wildkin:wolf",
    "wildkin:fox",   "wildkin:bird", "wildkin:rat",     "wildkin:reindeer", "wildkin:pig"};

// A folder for the world, removed afterwards.
struct WorldDir {
  std::filesystem::path path;
  WorldDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trov-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~WorldDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

TestOptions options(const WorldDir& dir) {
  TestOptions o;  // every package of the game, as the server binary loads them
  o.world_dir = dir.path;
  o.seed = 7;
  // The server's own defaults for what the test fixture narrows.
  o.settings = {{"mg_name", "flat"}, {"chunksize", "5"}, {"active_block_range", "4"}};
  return o;
}

struct Scene {
  WorldDir dir;
  TestServer s{options(dir)};

  explicit Scene(int animals) {
    std::vector<Vec3> spots;
    for (int i = 0; i < 8; ++i)
      spots.push_back({-37.5 + 25.0 * (i % 4), GROUND + 0.5, i < 4 ? -20.0 : 20.0});
    // Everything the players will make active, generated now.
    const int r = s->map().options().active_block_range * 16 + 16;
    s->map().emerge_area({-int(FIELD_X) - r, -r, -int(FIELD_Z) - r},
                         {int(FIELD_X) + r, r + 16, int(FIELD_Z) + r});
    for (int i = 0; i < 8; ++i) s.join("player" + std::to_string(i + 1)).set_pos(spots[size_t(i)]);
    s->set_time_of_day(0.5);
    engine::Random random(99);
    for (int i = 0; i < animals; ++i) {
      const Vec3 pos{random.next_double(-FIELD_X, FIELD_X), GROUND + 0.5,
                     random.next_double(-FIELD_Z, FIELD_Z)};
      s->objects().add_entity(pos, KINDS[size_t(i) % KINDS.size()], "");
    }
    for (int i = 0; i < WARMUP_TICKS; ++i) s->step(TICK);
  }
};

void BM_ServerTick(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  engine::Server& server = scene.s.server();
  server.set_tick_timing(true);
  std::vector<double> ticks;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    server.step(TICK);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(t);
    ticks.push_back(t);
  }
  std::sort(ticks.begin(), ticks.end());
  double sum = 0;
  for (double t : ticks) sum += t;
  const size_t p99 = std::min(ticks.size() - 1, size_t(double(ticks.size()) * 0.99));
  state.counters["mean_ms"] = sum / double(ticks.size()) * 1e3;
  state.counters["p99_ms"] = ticks[p99] * 1e3;
  state.counters["max_ms"] = ticks.back() * 1e3;
  const engine::Server::TickTimes tt = server.tick_times();
  const double total = tt.global_steps + tt.block_activation + tt.node_callbacks +
                       tt.object_movement + tt.entity_steps + tt.liquids + tt.feedback + tt.saving;
  auto share = [&](const char* name, double v) { state.counters[name] = 100 * v / total; };
  share("%global", tt.global_steps);
  share("%blocks", tt.block_activation);
  share("%nodecb", tt.node_callbacks);
  share("%physics", tt.object_movement);
  share("%mobs", tt.entity_steps);
  share("%liquids", tt.liquids);
  share("%feedback", tt.feedback);
  share("%saving", tt.saving);
  state.counters["objects"] = double(server.objects().object_count());
}

BENCHMARK(BM_ServerTick)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(MEASURED_TICKS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
