// Saving and loading 10,000 map blocks through the SQLite block store, in blocks per second.
// Each block is 4 KiB of compressible bytes (runs of repeated node data with some noise),
// about the size of a stored block with metadata.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/sqlite_block_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int BLOCKS = 10000;
constexpr size_t BLOCK_BYTES = 4096;

std::vector<std::pair<engine::Pos, std::string>> make_blocks() {
  std::mt19937 rng(12345);
  std::vector<std::pair<engine::Pos, std::string>> blocks;
  blocks.reserve(BLOCKS);
  for (int i = 0; i < BLOCKS; ++i) {
    engine::Pos p{i % 25 - 12, (i / 25) % 20 - 10, i / 500 - 10};
    std::string bytes;
    bytes.reserve(BLOCK_BYTES);
    while (bytes.size() < BLOCK_BYTES) {
      char value = char(rng() % 8);  // a handful of node kinds
      size_t run = 1 + rng() % 64;   // in runs, as layers of ground are
      bytes.append(std::min(run, BLOCK_BYTES - bytes.size()), value);
    }
    blocks.emplace_back(p, std::move(bytes));
  }
  return blocks;
}

fs::path bench_dir(const char* what) {
  fs::path d = fs::temp_directory_path() /
               ("trov-bench-storage-" + std::string(what) + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// One save of all blocks in one transaction, into a new database each time.
void BM_SaveBlocks(benchmark::State& state) {
  const auto blocks = make_blocks();
  const fs::path dir = bench_dir("save");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path file = dir / ("map" + std::to_string(round++) + ".sqlite");
    auto store = std::make_unique<engine::SqliteBlockStore>(file);
    state.ResumeTiming();
    store->save(blocks);
    state.PauseTiming();
    store.reset();
    fs::remove(file);
    fs::remove(fs::path(file.string() + "-wal"));
    fs::remove(fs::path(file.string() + "-shm"));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * BLOCKS);
  state.SetBytesProcessed(state.iterations() * BLOCKS * int64_t(BLOCK_BYTES));
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveBlocks)->Unit(benchmark::kMillisecond);

// Saving all blocks again over the stored ones (the periodic save of a changed map).
void BM_ResaveBlocks(benchmark::State& state) {
  const auto blocks = make_blocks();
  const fs::path dir = bench_dir("resave");
  {
    engine::SqliteBlockStore store(dir / "map.sqlite");
    for (auto _ : state) store.save(blocks);
  }
  state.SetItemsProcessed(state.iterations() * BLOCKS);
  fs::remove_all(dir);
}
BENCHMARK(BM_ResaveBlocks)->Unit(benchmark::kMillisecond);

// Loading every block one by one, as the map loads blocks around players.
void BM_LoadBlocks(benchmark::State& state) {
  const auto blocks = make_blocks();
  const fs::path dir = bench_dir("load");
  {
    engine::SqliteBlockStore store(dir / "map.sqlite");
    store.save(blocks);
    size_t bytes = 0;
    for (auto _ : state)
      for (const auto& [pos, b] : blocks) {
        auto got = store.load(pos);
        bytes += got ? got->size() : 0;
        benchmark::DoNotOptimize(got);
      }
    if (bytes != size_t(state.iterations()) * BLOCKS * BLOCK_BYTES)
      state.SkipWithError("a stored block did not load back");
  }
  state.SetItemsProcessed(state.iterations() * BLOCKS);
  state.SetBytesProcessed(state.iterations() * BLOCKS * int64_t(BLOCK_BYTES));
  fs::remove_all(dir);
}
BENCHMARK(BM_LoadBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
