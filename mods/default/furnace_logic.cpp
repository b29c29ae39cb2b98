#include "mods/default/furnace_logic.h"

#include <algorithm>
#include <optional>

#include "engine/content/craft.h"
#include "engine/content/inventory.h"
#include "engine/content/registry.h"
#include "engine/core/translator.h"
#include "engine/server/package_helpers.h"

namespace default_::furnace {

using engine::CraftMethod;
using engine::CraftResult;
using engine::ItemStack;

namespace {

// The first stack of a one-slot list as the craft query leaves it (empty when none).
ItemStack first_of(const std::vector<ItemStack>& list) {
  return list.empty() ? ItemStack() : list.front();
}

}  // namespace

FurnaceRun run_furnace(FurnaceState& st, double elapsed, const engine::ContentRegistry& content,
                       const engine::Translator& S) {
  const engine::CraftRegistry& crafts = content.crafts();
  engine::InventoryList dst("dst", DST_SIZE);
  dst.set_items(st.dst);

  FurnaceRun run;
  // The lists as the last step read them (before that step changed them).
  bool lists_read = false;
  ItemStack src_read, fuel_read;
  // The cooking answer of the last step, and the burn time of the last fuel recipe fetched.
  CraftResult cooked;
  bool cookable = false;
  std::optional<double> fetched_burntime;
  bool dst_full = false;
  bool update = true;

  while (elapsed > 0 && update) {
    update = false;
    lists_read = true;
    src_read = st.src;
    fuel_read = st.fuel;

    std::vector<ItemStack> aftercooked;
    cooked = crafts.get_craft_result(CraftMethod::Cooking, 1, {st.src}, content, &aftercooked);
    cookable = cooked.time != 0;

    // A step never runs past the fuel left nor, while cooking, past the cooking left. When
    // the progress already exceeds a new input's cooking time the step is negative: the
    // item completes and the excess goes back to the time and the fuel.
    double step = std::min(elapsed, st.fuel_totaltime - st.fuel_time);
    if (cookable) step = std::min(step, cooked.time - st.src_time);

    if (st.fuel_time < st.fuel_totaltime) {
      // The fuel burns.
      st.fuel_time += step;
      if (cookable) {
        st.src_time += step;
        if (st.src_time >= cooked.time) {
          if (dst.room_for_item(cooked.item, content)) {
            dst.add_item(cooked.item, content);
            st.src = first_of(aftercooked);
            st.src_time -= cooked.time;
            update = true;
          } else {
            dst_full = true;
          }
          ++run.cooling_sounds;
        } else {
          update = true;
        }
      }
    } else {
      // Nothing burns: light a new fuel, but only for something to cook.
      if (cookable) {
        std::vector<ItemStack> afterfuel;
        CraftResult fuel =
            crafts.get_craft_result(CraftMethod::Fuel, 1, {st.fuel}, content, &afterfuel);
        fetched_burntime = fuel.time;
        if (fuel.time == 0) {
          st.fuel_totaltime = 0;
          st.src_time = 0;
        } else {
          // What the fuel leaves in its slot stays only when it burns too; anything else
          // joins the replacements, so the fuel slot never blocks with a spent item.
          ItemStack left = first_of(afterfuel);
          std::vector<ItemStack> replacements = fuel.replacements;
          if (crafts.get_craft_result(CraftMethod::Fuel, 1, {left}, content).time == 0) {
            replacements.push_back(left);
            st.fuel = ItemStack();
          } else {
            st.fuel = left;
          }
          // Only the first replacement is kept: into the output, or dropped above.
          if (!replacements.empty()) {
            ItemStack leftover = dst.add_item(replacements.front(), content);
            if (!leftover.empty()) run.to_drop.push_back(leftover);
          }
          update = true;
          st.fuel_totaltime = fuel.time + (st.fuel_totaltime - st.fuel_time);
        }
      } else {
        st.fuel_totaltime = 0;
        st.src_time = 0;
      }
      st.fuel_time = 0;
    }
    elapsed -= step;
  }

  if (fetched_burntime && st.fuel_totaltime > *fetched_burntime)
    st.fuel_totaltime = *fetched_burntime;
  if (lists_read && src_read.empty()) st.src_time = 0;
  st.dst = dst.items();

  if (cookable) {
    run.item_percent = engine::percent_of(st.src_time, cooked.time);
    run.item_state = dst_full ? S("100% (output full)") : S("@1%", run.item_percent);
  } else {
    run.item_percent = 0;
    run.item_state = lists_read && !src_read.empty() ? S("Not cookable") : S("Empty");
  }

  run.fuel_state = S("Empty");
  if (st.fuel_totaltime != 0) {
    run.burning = true;
    run.fuel_percent = 100 - engine::percent_of(st.fuel_time, st.fuel_totaltime);
    run.fuel_state = S("@1%", run.fuel_percent);
  } else if (lists_read && !fuel_read.empty()) {
    run.fuel_state = S("@1%", 0);
  }

  run.infotext = (run.burning ? S("Furnace active") : S("Furnace inactive")) + "\n" +
                 S("(Item: @1; Fuel: @2)", run.item_state, run.fuel_state);
  return run;
}

}  // namespace default_::furnace
