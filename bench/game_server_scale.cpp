// The server at scale: a flat world saved to disk, 8 players standing apart and 2,000 (or
// 10,000) animals of ten kinds on a 100 x 80 field, stepped in ticks of 0.09 s. Each
// iteration is one tick; the counters give the mean and 99th-percentile tick and the share
// of each phase of the tick, and the program prints the phases of the slowest tick. The world
// around the players is generated and saved before the clock starts, so no map generation
// happens during the run; the periodic saves (every 5.3 s of game time) do.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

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
    // The generated world goes to disk now, not in the first measured save.
    s->save();
  }
};

void BM_ServerTick(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  engine::Server& server = scene.s.server();
  server.set_tick_timing(true);
  std::vector<double> ticks;
  // The slowest tick's phases.
  engine::Server::TickTimes worst, before = server.tick_times();
  double worst_t = 0;
  // The thread's own CPU time too: on a loaded machine it moves less than the wall clock.
  double cpu_sum = 0;
  for (auto _ : state) {
    const double c0 = thread_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    server.step(TICK);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu_sum += thread_seconds() - c0;
    state.SetIterationTime(t);
    ticks.push_back(t);
    const engine::Server::TickTimes after = server.tick_times();
    // TROV_BENCH_TICKS=1 lists every tick, with its start on the monotonic clock (for
    // matching a profile recorded with that clock to the ticks).
    if (std::getenv("TROV_BENCH_TICKS"))
      std::printf("tick %5.2f s at %.6f: %6.1f ms (node callbacks %.1f, mobs %.1f)\n",
                  server.game_time(), std::chrono::duration<double>(t0.time_since_epoch()).count(),
                  t * 1e3, (after.node_callbacks - before.node_callbacks) * 1e3,
                  (after.entity_steps - before.entity_steps) * 1e3);
    if (t > worst_t) {
      worst_t = t;
      worst = after;
      for (auto [w, b] : {std::pair{&worst.global_steps, before.global_steps},
                          {&worst.block_activation, before.block_activation},
                          {&worst.node_callbacks, before.node_callbacks},
                          {&worst.object_movement, before.object_movement},
                          {&worst.entity_steps, before.entity_steps},
                          {&worst.liquids, before.liquids},
                          {&worst.feedback, before.feedback},
                          {&worst.saving, before.saving}})
        *w -= b;
    }
    before = after;
  }
  std::printf(
      "slowest tick %.1f ms: global %.1f, blocks %.1f, node callbacks %.1f, physics %.1f, "
      "mobs %.1f, liquids %.1f, feedback %.1f, saving %.1f\n",
      worst_t * 1e3, worst.global_steps * 1e3, worst.block_activation * 1e3,
      worst.node_callbacks * 1e3, worst.object_movement * 1e3, worst.entity_steps * 1e3,
      worst.liquids * 1e3, worst.feedback * 1e3, worst.saving * 1e3);
  std::sort(ticks.begin(), ticks.end());
  double sum = 0;
  for (double t : ticks) sum += t;
  const size_t p99 = std::min(ticks.size() - 1, size_t(double(ticks.size()) * 0.99));
  state.counters["mean_ms"] = sum / double(ticks.size()) * 1e3;
  state.counters["p99_ms"] = ticks[p99] * 1e3;
  state.counters["max_ms"] = ticks.back() * 1e3;
  state.counters["cpu_mean_ms"] = cpu_sum / double(ticks.size()) * 1e3;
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
