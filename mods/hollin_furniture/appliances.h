#pragma once
// The kitchen appliances' shared pieces: the cooking arithmetic of the microwave and the
// oven as pure functions over their small state (the stored tick count and what the slots
// hold), their forms, and the plain microwave and toaster definitions that two units
// register. Internal to the furniture package (its units and tests include it).

#include <cstdint>
#include <string>

#include "engine/content/item_stack.h"
#include "engine/content/node_def.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

// What one microwave timer tick decides.
struct MicrowaveTick {
  int64_t cooking_time = 0;  // the count to store
  int percent = -1;          // the bar's fill in the form; -1 shows the idle form
  bool again = false;        // the timer runs another second
  bool cook = false;         // the whole stack turns into its product now
};
// One tick of a run over a slot holding `count` items (the goal is three ticks per item):
// the count rises by one; the bar shows floor(count / goal * 100) while the count has not
// passed the goal, and the tick after the goal cooks everything and ends the run.
MicrowaveTick microwave_tick(int64_t cooking_time, int count);

// What one oven timer tick decides.
struct OvenTick {
  int64_t cooking_time = 0;      // the count to store
  int percent = -1;              // 33 or 66 between cooking ticks; -1 shows the idle form
  bool cook_one = false;         // one raw item becomes one product now
  bool nothing_to_cook = false;  // a cooking tick found no known raw item: the run ends
  bool again = false;            // the timer runs another second
};
// One tick of a run. `input_filled`: the input slot held a stack when the tick began;
// `input_known`: that stack's item has a recipe row; `output_has_room`: the output slot can
// take one more product. Every third tick cooks one item; a cooking tick without room waits
// (the count stays one short of it, so the next tick tries again) and loses nothing; the run
// ends at the first tick that begins with an empty input.
OvenTick oven_tick(int64_t cooking_time, bool input_filled, bool input_known, bool output_has_room);

// The microwave's form: idle for a percent below 0, else the bar filled to `percent`.
std::string microwave_formspec(int percent);
// The oven's form: idle for a percent below 0, else the flame filled to `percent`.
std::string oven_formspec(int percent);

// The product a recipe table gives for the item of `stack`, or nullptr (also for an empty
// stack).
const std::string* row_for(const ApplianceRecipes& table, const engine::ItemStack& stack);

// The shapes and looks of the plain microwave and the empty toaster, without behaviour.
engine::NodeDef plain_microwave_def();
engine::NodeDef plain_toaster_def(std::string description);

}  // namespace hollin_furniture
