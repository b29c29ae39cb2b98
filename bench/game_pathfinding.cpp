// The mob framework's path searches in a loaded world, on the server's real clock: node
// expansions per second through a maze toward a goal outside it (each call spends its time
// budget, then the next call continues the search, until the maze is spent), and the
// duration of single calls (a new search's first call included) against the budget, as wall
// time and as the thread's CPU time (which leaves out the time other programs on a shared
// machine take the processor away).

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/movari/movari.h"

namespace {

using engine::Pos;
using engine::Vec3;

// The maze: CELLS x CELLS cells of 3 x 3 open nodes behind walls one node thick and three
// high, on a stone floor at y 0 (walls at every fourth x and z).
constexpr int CELLS = 24;
constexpr int SIZE = CELLS * 4 + 1;

class BenchPackage final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "bench"; }
  void load() override {
    server().content().register_node("bench:stone", engine::NodeDef{});
    server().package<movari::Movari>().register_mob("bench:mob", movari::MobDef{});
  }
};

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct World {
  engine::PackageCatalog catalog;
  std::unique_ptr<engine::Server> server;
  engine::ObjectRef mob_ref;

  // `budget_us`: each call's budget (0: the defaults, 500 and 700).
  explicit World(int budget_us = 0) {
    catalog = engine::game_catalog();
    catalog.push_back(engine::PackageInfo{"bench", {"movari"}, [](engine::Server& s) {
                                            return std::make_unique<BenchPackage>(s);
                                          }});
    engine::ServerOptions o;
    o.catalog = &catalog;
    o.packages = {"bench"};
    o.seed = 3;
    o.settings.set("mg_name", "singlenode");
    o.settings.set("chunksize", "1");
    if (budget_us > 0) {
      o.settings.set("movari_a_star_alloted_time", std::to_string(budget_us));
      o.settings.set("movari_theta_star_alloted_time", std::to_string(budget_us));
    }
    server = std::make_unique<engine::Server>(std::move(o));  // the system clock
    build_maze();
    mob_ref = server->objects().add_entity(Vec3(2, 1, 2), "bench:mob", "");
    mob().tracking_range = 1000;  // the snapshot search's goals lie across the maze
  }

  movari::Mob& mob() { return *movari::Movari::get_mob(mob_ref); }
  movari::Movari& mv() { return server->package<movari::Movari>(); }

  void build_maze() {
    engine::Map& map = server->map();
    map.emerge_area({-32, -16, -32}, {SIZE + 32, 31, SIZE + 32});
    engine::VoxelManip vm(map);
    vm.read_from_map({-32, -16, -32}, {SIZE + 32, 31, SIZE + 32});
    const engine::MapNode stone{map.content_id("bench:stone"), 0, 0};
    for (int z = 0; z < SIZE; ++z)
      for (int x = 0; x < SIZE; ++x) {
        vm.set_node_at({x, 0, z}, stone);
        if (x % 4 == 0 || z % 4 == 0)
          for (int y = 1; y <= 3; ++y) vm.set_node_at({x, y, z}, stone);
      }
    // Passages: a depth-first walk over the cells opens one wall between each cell and the
    // one it was reached from.
    engine::Random random(11);
    std::vector<bool> seen(CELLS * CELLS, false);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = true;
    while (!stack.empty()) {
      auto [cx, cz] = stack.back();
      std::vector<std::pair<int, int>> next;
      for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = cx + dx, nz = cz + dz;
        if (nx >= 0 && nz >= 0 && nx < CELLS && nz < CELLS && !seen[size_t(nz * CELLS + nx)])
          next.push_back({nx, nz});
      }
      if (next.empty()) {
        stack.pop_back();
        continue;
      }
      auto [nx, nz] = next[size_t(random.next(0, int64_t(next.size()) - 1))];
      seen[size_t(nz * CELLS + nx)] = true;
      // The wall between the two cells, three nodes wide.
      const int wx = cx == nx ? cx * 4 : std::max(cx, nx) * 4;
      const int wz = cz == nz ? cz * 4 : std::max(cz, nz) * 4;
      for (int i = 1; i <= 3; ++i)
        for (int y = 1; y <= 3; ++y) {
          if (cx == nx) vm.set_node_at({wx + i, y, wz}, {engine::CONTENT_AIR, 0, 0});
          else vm.set_node_at({wx, y, wz + i}, {engine::CONTENT_AIR, 0, 0});
        }
      stack.push_back({nx, nz});
    }
    vm.write_to_map();
  }
};

enum class Search { Snapshot, Live, Theta };

std::optional<std::vector<Pos>> search(World& w, Search kind, Vec3 start, Vec3 goal, int limit) {
  movari::Mob& m = w.mob();
  switch (kind) {
    case Search::Snapshot: return w.mv().find_lvm_path(m, start, goal, 0.5, 1, limit);
    case Search::Live: return w.mv().find_path(m, start, goal, 0.5, 1, limit);
    case Search::Theta: return w.mv().find_theta_path(m, start, goal, 0.5, 1, limit);
  }
  return std::nullopt;
}

// Expansions per second across the maze: every paused call adds the nodes it closed. The
// goal lies outside the maze's closed outer wall, so each search runs until the maze is
// spent (Theta* until its costs reach its limit), over many calls of 200 µs.
void maze(benchmark::State& state, Search kind) {
  World w(200);
  const Vec3 start(2, 1, 2), goal(SIZE + 8, 1, SIZE + 8);
  double expanded = 0, seconds = 0, cpu_seconds = 0;
  for (auto _ : state) {
    const size_t before = w.mob()._path_data.closed_count();
    const double c0 = thread_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    const auto path = search(w, kind, start, goal, 100000);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (w.mob()._path_data.active) {
      expanded += double(w.mob()._path_data.closed_count() - before);
      seconds += t;
      cpu_seconds += thread_seconds() - c0;
    }
    benchmark::DoNotOptimize(path);
  }
  state.counters["Mexpansions_per_s"] = seconds > 0 ? expanded / seconds * 1e-6 : 0;
  state.counters["Mexpansions_per_cpu_s"] = cpu_seconds > 0 ? expanded / cpu_seconds * 1e-6 : 0;
  state.counters["paused_calls_s"] = seconds;
}

void BM_MazeSnapshotAStar(benchmark::State& state) { maze(state, Search::Snapshot); }
void BM_MazeLiveAStar(benchmark::State& state) { maze(state, Search::Live); }
void BM_MazeTheta(benchmark::State& state) { maze(state, Search::Theta); }

// Single calls as the movement methods make them: goals within the tracking range around
// the mob, each search new (its first call builds the snapshot) or continued; the worst and
// the 99th-percentile call.
void calls(benchmark::State& state, Search kind) {
  World w;
  w.mob().tracking_range = 16;
  engine::Random random(5);
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    if (!w.mob()._path_data.active || random.next(1, 8) == 1) w.mob().halt();
    const Vec3 start(double(random.next(1, SIZE - 2)), 1, double(random.next(1, SIZE - 2)));
    const Vec3 goal = start + Vec3(double(random.next(-12, 12)), 0, double(random.next(-12, 12)));
    const double c0 = thread_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(search(w, kind, start, goal, 400));
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(thread_seconds() - c0);
  }
  auto p99 = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))] * 1e6;
  };
  state.counters["p99_us"] = p99(wall);
  state.counters["max_us"] = wall.back() * 1e6;
  state.counters["cpu_p99_us"] = p99(cpu);
  state.counters["cpu_max_us"] = cpu.back() * 1e6;
}

void BM_CallSnapshotAStar(benchmark::State& state) { calls(state, Search::Snapshot); }
void BM_CallLiveAStar(benchmark::State& state) { calls(state, Search::Live); }
void BM_CallTheta(benchmark::State& state) { calls(state, Search::Theta); }

BENCHMARK(BM_MazeSnapshotAStar)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MazeLiveAStar)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MazeTheta)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallSnapshotAStar)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallLiveAStar)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallTheta)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
