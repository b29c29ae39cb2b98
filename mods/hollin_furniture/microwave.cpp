// The `microwave` unit: the microwave in force (replacing the kitchen unit's plain one) and
// its recipe rows. A run cooks the whole stack in the slot, three seconds per item, counted
// in one-second node timer ticks kept in the node's metadata.

#include <algorithm>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/hollin_furniture/appliances.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

using engine::ItemStack;
using engine::Node;
using engine::NodeDef;
using engine::ObjectRef;
using engine::Pos;

MicrowaveTick microwave_tick(int64_t cooking_time, int count) {
  MicrowaveTick t;
  const int64_t goal = 3 * int64_t(std::max(count, 0));
  // The stored count is outside input: any count past the goal cooks at once.
  t.cooking_time = std::clamp<int64_t>(cooking_time, 0, goal) + 1;
  if (t.cooking_time <= goal) {
    // Whole-number arithmetic: the floor of the exact share, never one short of it.
    t.percent = int(t.cooking_time * 100 / goal);
    t.again = true;
    return t;
  }
  t.cook = true;
  t.cooking_time = 0;
  return t;
}

const std::string* row_for(const ApplianceRecipes& table, const ItemStack& stack) {
  if (stack.empty()) return nullptr;
  auto it = table.recipes.find(stack.name());
  return it == table.recipes.end() ? nullptr : &it->second;
}

std::string microwave_formspec(int percent) {
  std::string bar = percent < 0
                        ? "image[7.05,.05;2,.4;hf_mw_bar.png^[transformR270]"
                        : "image[7.05,.05;2,.4;hf_mw_bar.png^[lowpart:" + std::to_string(percent) +
                              ":hf_mw_bar_on.png^[transformR270]";
  return "size[9,9.5]"
         "background[0,0;9,4.5;hf_microwave_GUI.png]"
         "image_button[6.88,3.45;.85,.84;hf_microwave_start.png;btn_start;start]" +
         bar +
         "list[current_player;main;.5,5;8,1;]"
         "list[current_player;main;.5,6.5;8,3;8]"
         "list[context;cook_slot;3.3,3;1,1;]"
         "label[0.5,0.4;Microwave]";
}

NodeDef plain_microwave_def() {
  // A body half a cell high, a little narrower and shallower than the cell, on a smaller
  // foot plate.
  NodeDef d = HollinFurniture::box_node("Microwave",
                                        {"hf_mw_top.png", "hf_mw_bottom.png", "hf_mw_right.png",
                                         "hf_mw_left.png", "hf_mw_back.png", "hf_mw_front.png"},
                                        {{-0.46875, -0.4375, -0.375, 0.46875, 0.0625, 0.4375},
                                         {-0.375, -0.5, -0.3125, 0.375, -0.4375, 0.375}},
                                        {{"cracky", 2}});
  d.paramtype = "";  // it carries no light value
  return d;
}

namespace {

const std::string kSlot = "cook_slot";

}  // namespace

void HollinFurniture::load_microwave() {
  NodeDef d = plain_microwave_def();

  d.on_construct = [this](Pos pos) {
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    meta.set_string("formspec", microwave_formspec(-1));
    meta.inventory().set_size(kSlot, 1);
  };

  d.allow_metadata_inventory_put = [this](Pos, const std::string&, int, const ItemStack& stack,
                                          ObjectRef) {
    return row_for(microwave, stack) ? stack.count() : 0;
  };
  // Nothing comes out while the timer runs.
  d.allow_metadata_inventory_take = [this](Pos pos, const std::string&, int, const ItemStack& stack,
                                           ObjectRef) {
    return server().map().get_node_timer(pos).is_started() ? 0 : stack.count();
  };

  d.on_receive_fields = [this](Pos pos, const std::string&, const engine::FormFields& fields,
                               ObjectRef) {
    if (fields.count("quit") || !fields.count("btn_start")) return;
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    if (!row_for(microwave, meta.inventory().get_stack(kSlot, 0))) return;
    // The count is kept: pressing start during a run only restarts the second.
    engine::NodeTimerRef timer = server().map().get_node_timer(pos);
    timer.stop();
    meta.set_string("formspec", microwave_formspec(-1));
    timer.start(1.0);
  };

  d.on_timer = [this](Pos pos, double) {
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    engine::Inventory& inv = meta.inventory();
    const ItemStack raw = inv.get_stack(kSlot, 0);
    const MicrowaveTick t = microwave_tick(meta.get_int("cooking_time"), raw.count());
    meta.set_string("formspec", microwave_formspec(t.percent));
    meta.set_int("cooking_time", t.cooking_time);
    if (!t.cook) return t.again;

    const std::string* product = row_for(microwave, raw);
    if (!product) return false;  // the slot no longer holds anything cookable
    ItemStack cooked(*product, raw.count());
    // A product with a smaller stack limit fills the slot; the rest comes out on top of the
    // microwave instead of vanishing.
    const int max = std::max(cooked.get_stack_max(server().content()), 1);
    int rest = cooked.count() - std::min(cooked.count(), max);
    cooked.set_count(cooked.count() - rest);
    inv.set_stack(kSlot, 0, cooked);
    const engine::Vec3 above{double(pos.x), pos.y + 0.75, double(pos.z)};
    while (rest > 0) {
      const int n = std::min(rest, max);
      if (server().core().add_item) server().core().add_item(above, ItemStack(*product, n));
      rest -= n;
    }
    return false;
  };

  d.can_dig = [this](Pos pos, ObjectRef) {
    const engine::NodeMeta* meta = server().map().find_meta(pos);
    return !meta || meta->inventory().is_empty(kSlot);
  };

  d.on_blast = [this](Pos pos, double) {
    std::vector<ItemStack> drops;
    server().package<default_::Default>().get_inventory_drops(pos, kSlot, drops);
    drops.emplace_back(node_name("microwave"));
    server().map().remove_node(pos);
    return drops;
  };

  register_furniture_node("microwave", std::move(d));

  microwave.register_recipe("default:ice", "default:water_source");
  // Rows for meats of mob packages that are not part of this game: they apply once a package
  // registers those items.
  microwave.register_recipe("fauna_pack:chicken_raw", "fauna_pack:chicken_cooked");
  microwave.register_recipe("fauna_pack:beef_raw", "fauna_pack:beef_cooked");
  microwave.register_recipe("wild_meat:meat_raw", "wild_meat:meat_cooked");
  microwave.register_recipe("farming:coffee_cup", "farming:coffee_cup_hot");
  microwave.register_recipe("farming:corn", "farming:corn_cob");
}

}  // namespace hollin_furniture
