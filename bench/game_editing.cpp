// World editing over a cube of side N typed as chat commands: filling (the bulk reference),
// draining water, clearing plants, and saving the cube to a region file and loading it back.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/blockwright/blockwright/blockwright.h"

namespace {

using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

TestOptions options(const std::filesystem::path& world = {}) {
  TestOptions o;
  o.packages = {"blockwright_commands"};
  o.world_dir = world;
  o.load = [](engine::Server& s) {
    s.content().register_node("test:stone", engine::NodeDef{});
    engine::NodeDef water;
    water.drawtype = "liquid";
    water.walkable = false;
    water.buildable_to = true;
    s.content().register_node("test:water", std::move(water));
    engine::NodeDef grass;
    grass.drawtype = "plantlike";
    grass.walkable = false;
    grass.buildable_to = true;
    grass.groups = {{"flora", 1}};
    s.content().register_node("test:grass", std::move(grass));
  };
  return o;
}

// A server with an editor whose selection is the cube 0 .. n-1.
struct Editing {
  TestServer s;
  TestPlayer sam;
  int n;
  Editing(int n, const std::filesystem::path& world = {})
      : s(options(world)), sam(s.join("sam")), n(n) {
    s->grant_privilege("sam", "blockwright", "");
    say("//fixedpos set1 0 0 0");
    say("//fixedpos set2 " + std::to_string(n - 1) + " " + std::to_string(n - 1) + " " +
        std::to_string(n - 1));
  }
  // Types the line and confirms it when it asks.
  void say(const std::string& line) {
    sam.chat(line);
    for (const std::string& l : sam.chats())
      if (l.find("WARNING") != std::string::npos) sam.chat("//y");
    sam.chats();
  }
};

void nodes_counter(benchmark::State& state, int n) {
  state.counters["us_per_node"] =
      benchmark::Counter(double(n) * n * n, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

// Filling water with air: the same change of nodes and light as draining it.
void BM_Set(benchmark::State& state) {
  Editing e(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    e.say("//set water");
    state.ResumeTiming();
    e.say("//set air");
  }
  nodes_counter(state, e.n);
}

void BM_Drain(benchmark::State& state) {
  Editing e(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    e.say("//set water");
    state.ResumeTiming();
    e.say("//drain");
  }
  nodes_counter(state, e.n);
}

void BM_Clearcut(benchmark::State& state) {
  Editing e(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    e.say("//set grass");
    state.ResumeTiming();
    e.say("//clearcut");
  }
  nodes_counter(state, e.n);
}

// A stone cube saved to a region file, or loaded from one.
void save_load(benchmark::State& state, bool load) {
  char folder[] = "/tmp/bench-editing-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    Editing e(int(state.range(0)), folder);
    e.say("//set stone");
    e.say("//save cube");
    for (auto _ : state) e.say(load ? "//load cube" : "//save cube");
    nodes_counter(state, e.n);
  }
  std::filesystem::remove_all(folder);
}
void BM_Save(benchmark::State& state) { save_load(state, false); }
void BM_Load(benchmark::State& state) { save_load(state, true); }

BENCHMARK(BM_Set)->Arg(48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Drain)->Arg(48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clearcut)->Arg(48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(48)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
