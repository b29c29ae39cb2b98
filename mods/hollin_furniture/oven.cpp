// The `oven` unit: the oven and its recipe rows. It starts by itself when known raw food is
// put in and cooks one item every third one-second timer tick from the input slot into the
// output slot, until a tick begins with the input empty.

#include <algorithm>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/hollin_furniture/appliances.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

using engine::ItemStack;
using engine::NodeDef;
using engine::ObjectRef;
using engine::Pos;

namespace {

// Far more one-second ticks than any run lasts.
constexpr int64_t MAX_OVEN_COUNT = int64_t(1) << 60;

}  // namespace

OvenTick oven_tick(int64_t cooking_time, bool input_filled, bool input_known,
                   bool output_has_room) {
  OvenTick t;
  // The stored count is outside input. Only its phase (every third tick cooks) matters: a
  // count too large to go on counting keeps its phase and starts again low.
  int64_t count = std::max<int64_t>(cooking_time, 0);
  if (count > MAX_OVEN_COUNT) count %= 3;
  t.cooking_time = count + 1;
  if (t.cooking_time % 3 == 0) {
    if (!input_known) {
      t.nothing_to_cook = true;
      t.cooking_time = 0;
      return t;
    }
    if (output_has_room)
      t.cook_one = true;
    else
      --t.cooking_time;  // wait for room: the next tick is a cooking tick again
  }
  const int64_t phase = t.cooking_time % 3;
  t.percent = phase == 1 ? 33 : phase == 2 ? 66 : -1;
  if (input_filled) {
    t.again = true;
  } else {
    t.cooking_time = 0;
    t.percent = -1;
  }
  return t;
}

std::string oven_formspec(int percent) {
  std::string flame = percent < 0 ? "image[3.5,1.5;1,1;default_furnace_fire_bg.png]"
                                  : "image[3.5,1.5;1,1;default_furnace_fire_bg.png^[lowpart:" +
                                        std::to_string(percent) + ":default_furnace_fire_fg.png]";
  return "size[8,7]" + flame +
         "list[current_player;main;0,3;8,3;]"
         "list[context;input;2,1.5;1,1;]"
         "list[context;output;5,1.5;1,1;]"
         "label[3,0.5;Oven]"
         "label[0.5,1;Uncooked Food]"
         "label[4.5,1;Cooked Food]";
}

void HollinFurniture::load_oven() {
  // A top slab over the whole cell, a body set back from the front, a door panel and a handle
  // bar across the upper part of the door.
  NodeDef d = box_node("Oven",
                       {"hf_oven_top.png", "hf_oven_bottom.png", "hf_oven_right.png",
                        "hf_oven_left.png", "hf_oven_back.png", "hf_oven_front.png"},
                       {{-0.5, 0.375, -0.5, 0.5, 0.5, 0.5},
                        {-0.5, -0.5, -0.375, 0.5, 0.375, 0.5},
                        {-0.4375, -0.4375, -0.4375, 0.4375, 0.3125, -0.375},
                        {-0.375, 0.1875, -0.5, 0.375, 0.25, -0.4375}},
                       {{"cracky", 2}, {"tubedevice", 1}, {"tubedevice_receiver", 1}});
  d.paramtype = "";  // it carries no light value
  d.is_ground_content = false;

  d.on_construct = [this](Pos pos) {
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    meta.set_string("formspec", oven_formspec(-1));
    meta.inventory().set_size("input", 1);
    meta.inventory().set_size("output", 1);
  };

  d.allow_metadata_inventory_put = [this](Pos, const std::string&, int, const ItemStack& stack,
                                          ObjectRef) {
    return row_for(oven, stack) ? stack.count() : 0;
  };

  // After a put or a take: a known raw item in the input (re)starts the second, keeping the
  // count; anything else leaves a running timer alone.
  auto restart = [this](Pos pos) {
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    if (!row_for(oven, meta.inventory().get_stack("input", 0))) return;
    engine::NodeTimerRef timer = server().map().get_node_timer(pos);
    timer.stop();
    meta.set_string("formspec", oven_formspec(-1));
    timer.start(1.0);
  };
  d.on_metadata_inventory_put = [restart](Pos pos, const std::string&, int, const ItemStack&,
                                          ObjectRef) { restart(pos); };
  d.on_metadata_inventory_take = [restart](Pos pos, const std::string&, int, const ItemStack&,
                                           ObjectRef) { restart(pos); };

  d.on_timer = [this](Pos pos, double) {
    engine::NodeMetaRef meta = server().map().get_meta(pos);
    engine::Inventory& inv = meta.inventory();
    ItemStack raw = inv.get_stack("input", 0);
    const std::string* product = row_for(oven, raw);
    ItemStack out = inv.get_stack("output", 0);
    const bool room = product && out.item_fits(ItemStack(*product, 1), server().content());

    const OvenTick t = oven_tick(meta.get_int("cooking_time"), !raw.empty(), product, room);
    if (t.nothing_to_cook) {
      server().feedback().chat_send_all("Oven cooked nothing because there was nothing to cook.");
      meta.set_int("cooking_time", 0);
      meta.set_string("formspec", oven_formspec(-1));
      return false;
    }
    if (t.cook_one) {
      const ItemStack cooked(*product, 1);
      raw.take_item(1);
      out.add_item(cooked, server().content());
      inv.set_stack("input", 0, raw);
      inv.set_stack("output", 0, out);
    }
    meta.set_string("formspec", oven_formspec(t.percent));
    meta.set_int("cooking_time", t.cooking_time);
    return t.again;
  };

  d.can_dig = [this](Pos pos, ObjectRef) {
    const engine::NodeMeta* meta = server().map().find_meta(pos);
    return !meta || (meta->inventory().is_empty("input") && meta->inventory().is_empty("output"));
  };

  d.on_blast = [this](Pos pos, double) {
    std::vector<ItemStack> drops;
    auto& base = server().package<default_::Default>();
    base.get_inventory_drops(pos, "input", drops);
    base.get_inventory_drops(pos, "output", drops);
    drops.emplace_back(node_name("oven"));
    server().map().remove_node(pos);
    return drops;
  };

  register_furniture_node("oven", std::move(d));

  oven.register_recipe("default:ice", "default:water_source");
  // Rows for meats of a mob package that is not part of this game.
  oven.register_recipe("fauna_pack:chicken_raw", "test:chicken_cooked");
  oven.register_recipe("fauna_pack:beef_raw", "test:beef_cooked");
  oven.register_recipe("farming:coffee_cup", "farming:coffee_cup_hot");
}

}  // namespace hollin_furniture
