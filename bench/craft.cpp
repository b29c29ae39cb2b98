// Craft lookups with a thousand registered recipes: shaped recipes naming items and groups,
// shapeless recipes, cooking and fuel; grids that match and grids that match nothing.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"

namespace {

using engine::CraftMethod;
using engine::CraftRecipe;
using engine::ItemStack;

constexpr int ITEMS = 200;
constexpr int GROUPS = 10;

std::string item(int i) { return "bench:item" + std::to_string(i % ITEMS); }
std::string group(int g) { return "group:g" + std::to_string(g % GROUPS); }

struct World {
  engine::Log log;
  engine::ContentRegistry reg{log};

  World() {
    reg.set_current_package("bench");
    for (int i = 0; i < ITEMS; ++i) {
      engine::ItemDef d;
      d.groups["g" + std::to_string(i % GROUPS)] = 1;
      reg.register_craftitem(item(i), d);
    }
    auto& crafts = reg.crafts();
    // 400 shaped recipes naming items: an L of three cells.
    for (int i = 0; i < 400; ++i) {
      CraftRecipe r;
      r.output = "bench:shaped" + std::to_string(i);
      r.recipe = {{item(i), item(i + 1)}, {item(i + 2), ""}};
      crafts.register_craft(r);
    }
    // 200 shaped recipes with group cells: a column of a group over an item.
    for (int i = 0; i < 200; ++i) {
      CraftRecipe r;
      r.output = "bench:grouped" + std::to_string(i);
      r.recipe = {{group(i)}, {group(i + 3)}, {item(i * 7 + 5)}};
      crafts.register_craft(r);
    }
    // 300 shapeless recipes of two to four items, one in three with a group.
    for (int i = 0; i < 300; ++i) {
      CraftRecipe r;
      r.type = CraftRecipe::Type::Shapeless;
      r.output = "bench:mixed" + std::to_string(i) + " 2";
      r.items = {item(i * 3), item(i * 3 + 11)};
      if (i % 2) r.items.push_back(item(i * 5 + 1));
      if (i % 3 == 0) r.items.push_back(group(i));
      crafts.register_craft(r);
    }
    // 100 cooking recipes, ten of them by group, and fuels.
    for (int i = 0; i < 100; ++i) {
      CraftRecipe r;
      r.type = CraftRecipe::Type::Cooking;
      r.output = "bench:cooked" + std::to_string(i);
      r.items = {i < 10 ? "group:g" + std::to_string(i) + ",g" + std::to_string(i) : item(i + 50)};
      crafts.register_craft(r);
    }
    for (int g = 0; g < GROUPS; ++g) {
      CraftRecipe r;
      r.type = CraftRecipe::Type::Fuel;
      r.items = {group(g)};
      r.burntime = 5 + g;
      crafts.register_craft(r);
    }
    for (int i = 0; i < 20; ++i) {
      CraftRecipe r;
      r.type = CraftRecipe::Type::Fuel;
      r.items = {item(i * 9)};
      r.burntime = 30;
      crafts.register_craft(r);
    }
    reg.freeze();
  }
};

std::vector<ItemStack> grid(const std::vector<std::string>& cells) {
  std::vector<ItemStack> g;
  for (const auto& c : cells) g.push_back(c.empty() ? ItemStack() : ItemStack(c, 1));
  return g;
}

void run(benchmark::State& state, CraftMethod method, int width, std::vector<ItemStack> items,
         bool expect_hit) {
  World w;
  std::vector<ItemStack> left;
  // The first query builds the index; it is not part of the rate.
  auto first = w.reg.crafts().get_craft_result(method, width, items, w.reg, &left);
  const bool hit = !first.item.empty() || first.time > 0;
  if (hit != expect_hit) state.SkipWithError("the query did not answer as the benchmark expects");
  for (auto _ : state) {
    auto r = w.reg.crafts().get_craft_result(method, width, items, w.reg, &left);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ShapedItemsHit(benchmark::State& s) {
  run(s, CraftMethod::Normal, 3, grid({"", "", "", "", item(40), item(41), "", item(42), ""}), true);
}
void BM_ShapedGroupsHit(benchmark::State& s) {
  // A column: g7 item, g0 item, then item(7*17+5) -> grouped17 (groups g7 and g0).
  run(s, CraftMethod::Normal, 3, grid({item(17), "", "", item(20), "", "", item(17 * 7 + 5), "", ""}), true);
}
void BM_ShapelessHit(benchmark::State& s) {
  run(s, CraftMethod::Normal, 3, grid({item(11 * 3 + 11), "", item(11 * 5 + 1), "", "", "", "", item(33), ""}),
      true);
}
void BM_NormalMiss(benchmark::State& s) {
  run(s, CraftMethod::Normal, 3, grid({item(1), item(150), "", "", item(99), "", "", "", ""}), false);
}
void BM_CookingHit(benchmark::State& s) { run(s, CraftMethod::Cooking, 1, grid({item(120)}), true); }
void BM_CookingMiss(benchmark::State& s) { run(s, CraftMethod::Cooking, 1, grid({"bench:none"}), false); }
void BM_FuelByGroup(benchmark::State& s) { run(s, CraftMethod::Fuel, 1, grid({item(13)}), true); }

BENCHMARK(BM_ShapedItemsHit);
BENCHMARK(BM_ShapedGroupsHit);
BENCHMARK(BM_ShapelessHit);
BENCHMARK(BM_NormalMiss);
BENCHMARK(BM_CookingHit);
BENCHMARK(BM_CookingMiss);
BENCHMARK(BM_FuelByGroup);

}  // namespace

BENCHMARK_MAIN();
