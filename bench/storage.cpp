// Saving and loading 10,000 map blocks through the world database, in blocks per second: a
// save stages the blocks and commits them in one transaction, as a server's save does. Each
// block is 4 KiB of compressible bytes (runs of repeated node data with some noise), about
// the size of a stored block with metadata.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/mod_storage.h"
#include "engine/storage/player_store.h"
#include "engine/storage/world_database.h"
#include "engine/world/block_store.h"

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

// A fresh world folder for one round.
fs::path round_dir(const fs::path& dir, int round) {
  fs::path d = dir / ("w" + std::to_string(round));
  fs::create_directories(d);
  return d;
}

// One save of all blocks into a new database each time.
void BM_SaveBlocks(benchmark::State& state) {
  const auto blocks = make_blocks();
  const fs::path dir = bench_dir("save");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path world = round_dir(dir, round++);
    auto db = std::make_unique<engine::WorldDatabase>(world);
    auto batch = blocks;  // the map hands over a batch it made for the save
    state.ResumeTiming();
    db->blocks().save(std::move(batch));
    db->commit();
    state.PauseTiming();
    db.reset();
    fs::remove_all(world);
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
    engine::WorldDatabase db(dir);
    for (auto _ : state) {
      state.PauseTiming();
      auto batch = blocks;
      state.ResumeTiming();
      db.blocks().save(std::move(batch));
      db.commit();
    }
  }
  state.SetItemsProcessed(state.iterations() * BLOCKS);
  fs::remove_all(dir);
}
BENCHMARK(BM_ResaveBlocks)->Unit(benchmark::kMillisecond);

// A whole save of a busy world: the blocks with 50 players, package storage and the
// environment, in one commit (items are blocks).
void BM_SaveSnapshot(benchmark::State& state) {
  const auto blocks = make_blocks();
  const fs::path dir = bench_dir("snapshot");
  std::vector<engine::PlayerRecord> players(50);
  for (size_t i = 0; i < players.size(); ++i) {
    players[i].name = "player" + std::to_string(i);
    players[i].inventory.set_size("main", 32);
    for (int slot = 0; slot < 32; ++slot)
      players[i].inventory.set_stack("main", slot, engine::ItemStack("default:cobble", 99));
    players[i].metadata["homes:home"] = "(1,2,3)";
  }
  {
    engine::WorldDatabase db(dir);
    int round = 0;
    for (auto _ : state) {
      state.PauseTiming();
      auto batch = blocks;
      state.ResumeTiming();
      db.blocks().save(std::move(batch));
      for (engine::PlayerRecord& p : players) {
        p.hp = round % 20;
        db.players().save(p);
      }
      for (int k = 0; k < 200; ++k)
        db.mod_storage().storage("pkg").set_string("key" + std::to_string(k),
                                                   std::to_string(round));
      db.mod_storage().save();
      db.stage_meta_text(engine::ENV_META, "game_time = " + std::to_string(round++) + "\n");
      db.commit();
    }
  }
  state.SetItemsProcessed(state.iterations() * BLOCKS);
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveSnapshot)->Unit(benchmark::kMillisecond);

// Loading every block one by one, as the map loads blocks around players.
void BM_LoadBlocks(benchmark::State& state) {
  const auto blocks = make_blocks();
  const fs::path dir = bench_dir("load");
  {
    engine::WorldDatabase db(dir);
    db.blocks().save(blocks);
    db.commit();
    size_t bytes = 0;
    for (auto _ : state)
      for (const auto& [pos, b] : blocks) {
        auto got = db.blocks().load(pos);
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
