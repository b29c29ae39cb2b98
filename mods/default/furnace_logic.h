#pragma once
// The furnace's arithmetic, apart from the world: how much fuel burns, how far cooking gets
// and what moves between the three lists in one run of the furnace's timer. The furnace node
// reads its metadata into a FurnaceState, runs it, and writes the state back.

#include <string>
#include <vector>

#include "engine/content/item_stack.h"

namespace engine {
class ContentRegistry;
class Translator;
}  // namespace engine

namespace default_::furnace {

inline constexpr int DST_SIZE = 4;
// The largest time, in seconds, a furnace's stored state is read with: far beyond any burn or
// cooking time, and small enough for the arithmetic to stay exact in quarter seconds.
inline constexpr double MAX_STORED_SECONDS = 1e9;

// What a furnace keeps between runs.
struct FurnaceState {
  double fuel_time = 0;       // seconds the current fuel has burnt
  double fuel_totaltime = 0;  // the current fuel's burn time; 0: not burning
  double src_time = 0;        // cooking progress of the input
  engine::ItemStack src;      // the input slot
  engine::ItemStack fuel;     // the fuel slot
  std::vector<engine::ItemStack> dst = std::vector<engine::ItemStack>(DST_SIZE);
};

// What one run decided, for the hover text, the form, the node and the sounds.
struct FurnaceRun {
  bool burning = false;
  int item_percent = 0;
  int fuel_percent = 0;      // meaningful while burning
  std::string item_state;    // "Empty", "Not cookable", "@1%", "100% (output full)"
  std::string fuel_state;    // "Empty", "@1%"
  std::string infotext;      // "Furnace active" or "Furnace inactive" over both states
  int cooling_sounds = 0;    // items that reached their cooking time (each hisses once)
  // Leftovers of spent fuel that did not fit into the output, to be dropped above.
  std::vector<engine::ItemStack> to_drop;
};

// Consumes `elapsed` seconds in steps bounded by the fuel left and the cooking left: burns
// fuel, cooks the input, moves results into the output, replaces spent fuel with what it
// leaves, and lights a new fuel only when the old one is spent and the input can be cooked.
// Cooking times, results and burn times come from the registry's craft queries; texts go
// through `S`.
FurnaceRun run_furnace(FurnaceState& state, double elapsed, const engine::ContentRegistry& content,
                       const engine::Translator& S);

}  // namespace default_::furnace
