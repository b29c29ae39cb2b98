// The editing core's bulk operations on a loaded, lit map: filling, replacing, copying and
// stacking a 200^3 region (stone below y = 0, open sky above), each beside a memcpy of the
// same node bytes, and a fill of 464^3 (10^8 nodes) with the memory it takes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/blockwright/blockwright/blockwright.h"

namespace {

using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestServer;

// Bytes a node takes in the map: content id, param1, param2.
constexpr size_t kNodeBytes = sizeof(engine::ContentId) + 2;

TestOptions options() {
  TestOptions o;
  o.packages = {"blockwright", "default"};
  return o;
}

// A server whose map holds the box `lo` .. `hi` (and the blocks around it) with stone below
// y = 0 and air above, lit.
struct Editing {
  TestServer s{options()};
  blockwright::Blockwright& bw = s->package<blockwright::Blockwright>();

  Editing(Pos lo, Pos hi) {
    engine::Map& map = s.map();
    map.emerge_area(lo - Pos{16, 16, 16}, hi + Pos{16, 16, 16});
    if (lo.y < 0) bw.set(lo - Pos{16, 16, 16}, Pos{hi.x + 16, -1, hi.z + 16}, "default:stone");
  }
};

// Kilobytes of a field of /proc/self/status ("VmRSS", "VmHWM").
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::stol(line.substr(n + 1));
  return -1;
}

// Starts a new peak of the resident set (Linux: writing 5 to clear_refs).
void reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

const Pos kLo{0, -100, 0}, kHi{199, 99, 199};
const int64_t kVolume = int64_t(200) * 200 * 200;

void BM_Set200(benchmark::State& state) {
  Editing e(kLo, kHi);
  bool stone = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(e.bw.set(kLo, kHi, stone ? "default:stone" : "air"));
    stone = !stone;
  }
  state.SetItemsProcessed(state.iterations() * kVolume);
}
BENCHMARK(BM_Set200)->Unit(benchmark::kMillisecond);

void BM_Replace200(benchmark::State& state) {
  Editing e(kLo, kHi);
  bool forth = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(forth ? e.bw.replace(kLo, kHi, "default:stone", "default:cobble")
                                   : e.bw.replace(kLo, kHi, "default:cobble", "default:stone"));
    forth = !forth;
  }
  state.SetItemsProcessed(state.iterations() * kVolume);
}
BENCHMARK(BM_Replace200)->Unit(benchmark::kMillisecond);

// The terrain copied 200 nodes along x into a region cleared (untimed) before each copy.
void BM_Copy200(benchmark::State& state) {
  const Pos off{200, 0, 0};
  Editing e(kLo, kHi + off);
  for (auto _ : state) {
    state.PauseTiming();
    e.bw.set(kLo + off, kHi + off, "air");
    state.ResumeTiming();
    benchmark::DoNotOptimize(e.bw.copy2(kLo, kHi, off));
  }
  state.SetItemsProcessed(state.iterations() * kVolume);
}
BENCHMARK(BM_Copy200)->Unit(benchmark::kMillisecond);

// A 200 x 200 x 50 slab stacked three times along z into a region cleared (untimed) before:
// 6 M nodes written, a 200^3 box filled.
void BM_Stack200(benchmark::State& state) {
  const Pos slab_hi{kHi.x, kHi.y, kLo.z + 49};
  Editing e(kLo, kHi);
  int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.bw.set(Pos{kLo.x, kLo.y, kLo.z + 50}, kHi, "air");
    state.ResumeTiming();
    bool done = false;
    written = e.bw.stack(kLo, slab_hi, "z", 3, [&] { done = true; });
    // The test clock stands still, so the whole stack runs in its first batch.
    if (!done) state.SkipWithError("the stack did not finish in one batch");
  }
  state.SetItemsProcessed(state.iterations() * written);
}
BENCHMARK(BM_Stack200)->Unit(benchmark::kMillisecond);

// The floor for the rows above: the node bytes of the 200^3 region copied once.
void BM_Memcpy200(benchmark::State& state) {
  std::vector<char> from(size_t(kVolume) * kNodeBytes, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVolume);
}
BENCHMARK(BM_Memcpy200)->Unit(benchmark::kMillisecond);

// 10^8 nodes filled once with stone (light taken away from the upper half) or with air
// (sunlight flooding down through the whole region); counters give the resident memory of
// the loaded map before the fill and the peak during it, next to the region's own node bytes.
void BM_Set464(benchmark::State& state, const char* node) {
  const Pos lo{0, -232, 0}, hi{463, 231, 463};
  const int64_t volume = int64_t(464) * 464 * 464;
  Editing e(lo, hi);
  const long before_kb = status_kb("VmRSS");
  reset_peak();
  for (auto _ : state) benchmark::DoNotOptimize(e.bw.set(lo, hi, node));
  const long peak_kb = status_kb("VmHWM");
  state.SetItemsProcessed(state.iterations() * volume);
  state.counters["region_MB"] = double(volume) * kNodeBytes / 1e6;
  state.counters["rss_before_MB"] = double(before_kb) / 1e3;
  state.counters["peak_MB"] = double(peak_kb) / 1e3;
  state.counters["peak_over_before_MB"] = double(peak_kb - before_kb) / 1e3;
}
BENCHMARK_CAPTURE(BM_Set464, stone, "default:stone")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Set464, air, "air")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
