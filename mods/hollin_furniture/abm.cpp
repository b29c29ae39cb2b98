// The `abm` unit: the fireplace's periodic callback, once a second over every fireplace. Fuel
// in the slot is taken in one item at a time; each item burns for four intervals per second
// of its burn time, the fireplace showing flames and the share of the item burnt so far.

#include <string>
#include <vector>

#include "engine/server/package_helpers.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

namespace {

// Far beyond any fuel's burn time, and small enough for quarter-second steps to stay exact.
constexpr double MAX_BURN_SECONDS = 1e9;

}  // namespace

void HollinFurniture::burn_fireplace(engine::Pos pos, const engine::Node& node) {
  engine::Map& map = server().map();
  engine::NodeMetaRef meta = map.get_meta(pos);
  const std::string cold = node_name("fireplace");
  const std::string burning = node_name("fireplace_on");

  for (const char* key : {"fuel_totaltime", "fuel_time"})
    if (meta.get_string(key).empty()) meta.set_float(key, 0);
  // Stored numbers are outside input: a burn time no fuel exceeds, and a share of it burnt.
  const double total = engine::stored_number(meta, "fuel_totaltime", 0, MAX_BURN_SECONDS);
  double time = engine::stored_number(meta, "fuel_time", 0, total);
  if (time < total) {
    time += 0.25;
    meta.set_float("fuel_time", time);
  }

  if (time < total) {
    // The crackle is heard around the fireplace, not everywhere.
    engine::SoundParams params;
    params.pos = engine::Vec3(pos);
    server().feedback().sound_play({"fire_small", 0.07}, params, true);
    const int percent = engine::percent_of(time, total);
    meta.set_string("infotext", "Fireplace active: " + std::to_string(percent) + "%");
    map.swap_node(pos, engine::Node(burning, node.param1, node.param2));
    meta.set_string("formspec", fireplace_formspec);
    return;
  }

  // The burning item is used up: take in the next one, or go out.
  engine::InventoryList* fuel = meta.inventory().get_list("fuel");
  engine::CraftResult burnt;
  std::vector<engine::ItemStack> left;
  if (fuel && !fuel->is_empty())
    burnt = server().content().crafts().get_craft_result(engine::CraftMethod::Fuel, 1,
                                                         fuel->items(), server().content(), &left);
  if (!(burnt.time > 0)) {
    if (node.name == burning) {
      meta.set_string("infotext", "Put more wood in the fireplace!");
      map.swap_node(pos, engine::Node(cold, node.param1, node.param2));
      meta.set_string("formspec", fireplace_formspec);
    }
    return;
  }
  meta.set_float("fuel_totaltime", burnt.time);
  meta.set_float("fuel_time", 0);
  // One item leaves the slot. What a fuel leaves behind (the lava bucket's empty bucket) takes
  // its place in the slot, or comes out of the fireplace when the slot is still taken.
  fuel->set_stack(0, left.empty() ? engine::ItemStack() : left[0]);
  for (const engine::ItemStack& item : burnt.replacements)
    if (!item.empty()) server().core().add_item(engine::Vec3(pos) + engine::Vec3{0, 0.5, 0}, item);
}

void HollinFurniture::load_abm() {
  engine::AbmDef abm;
  abm.label = "Fireplace burning";
  abm.nodenames = {node_name("fireplace"), node_name("fireplace_on")};
  abm.interval = 1;
  abm.chance = 1;
  abm.action = [this](engine::Pos pos, const engine::Node& node, int, int) {
    burn_fireplace(pos, node);
  };
  server().content().register_abm(std::move(abm));
}

}  // namespace hollin_furniture
