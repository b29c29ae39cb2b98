// The vessels shelf: sixteen slots that take vessels only, a form with an image on each
// empty slot and a hover text counting what it holds.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/vessels/vessels.h"

namespace vessels {

namespace {

// Two rows of eight; the column and row arithmetic in update_vessels_shelf relies on this layout.
constexpr int SHELF_SLOTS = 16;
// The form string spells this list name out again, so a rename must change both.
constexpr const char* LIST = "vessels";

}  // namespace

// Form and hover text are rebuilt whole from the current contents, so this must run after each
// change to the list, not before it.
void Vessels::update_vessels_shelf(engine::Pos pos) {
  engine::NodeMetaRef meta = server().map().get_meta(pos);
  const engine::InventoryList* list = meta.inventory().get_list(LIST);
  // The player's first eight slots are drawn apart as the hotbar, and the second list therefore
  // starts at index 8. The listring entries let a quick move go between shelf and player.
  std::string form =
      "size[8,7;]"
      "list[context;vessels;0,0.3;8,3;]"
      "list[current_player;main;0,2.85;8,1;]"
      "list[current_player;main;0,4.08;8,3;8]"
      "listring[context;vessels]"
      "listring[current_player;main]" +
      default_::Default::get_hotbar_bg(0, 2.85);
  int items = 0;
  for (int i = 0; i < SHELF_SLOTS; ++i) {
    // A list that is absent or shorter than expected reads as empty slots, which the call from
    // on_construct depends on.
    const engine::ItemStack stack =
        list && i < int(list->size()) ? list->get_stack(i) : engine::ItemStack();
    if (stack.empty()) {
      // Slot 10, for example, lands in column 10 % 8 = 2 of the second row, at y 1.3.
      form += "image[" + engine::format_number(i % 8) + "," +
              engine::format_number(i < 8 ? 0.3 : 1.3) + ";1,1;vessels_shelf_slot.png]";
    } else {
      // Counts items, not stacks: stacks of 5 and 3 add up to 8.
      items += stack.count();
    }
  }
  meta.set_string("formspec", form);
  meta.set_string("infotext", items == 0 ? S_("Empty Vessels Shelf")
                                         : S_("Vessels Shelf (@1 items)", items));
}

void Vessels::register_shelf() {
  engine::NodeDef d;
  d.description = S_("Vessels Shelf");
  d.tiles = {"default_wood.png",  "default_wood.png",  "default_wood.png",
             "default_wood.png",  "vessels_shelf.png", "vessels_shelf.png"};
  d.paramtype2 = "facedir";
  d.is_ground_content = false;
  d.groups = {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};
  d.sounds = default_::Default::node_sound_wood_defaults();

  d.on_construct = [this](engine::Pos pos) {
    // The form is written before the list exists, so every slot shows its image.
    update_vessels_shelf(pos);
    server().map().get_meta(pos).inventory().set_size(LIST, SHELF_SLOTS);
  };
  // A filled shelf cannot be dug, which keeps its contents from being lost with the node.
  d.can_dig = [this](engine::Pos pos, engine::ObjectRef) {
    return server().map().get_meta(pos).inventory().is_empty(LIST);
  };
  // The result is how many items may go in: the whole stack for a vessel, otherwise none.
  d.allow_metadata_inventory_put = [this](engine::Pos, const std::string&, int,
                                          const engine::ItemStack& stack, engine::ObjectRef) {
    return server().content().get_item_group(stack.name(), "vessel") != 0 ? stack.count() : 0;
  };

  // Every change is logged, then the form and hover text follow the contents.
  engine::NodeDef loggers;
  // `loggers` only serves to collect the logging callbacks. Each lambda below keeps its own copy,
  // because this local is gone by the time they run, and calls it before refreshing the shelf.
  server().package<default_::Default>().set_inventory_action_loggers(loggers, "vessels shelf");
  d.on_metadata_inventory_move = [this, log = loggers.on_metadata_inventory_move](
                                     engine::Pos pos, const std::string& from_list,
                                     int from_index, const std::string& to_list, int to_index,
                                     int count, engine::ObjectRef player) {
    log(pos, from_list, from_index, to_list, to_index, count, player);
    update_vessels_shelf(pos);
  };
  d.on_metadata_inventory_put = [this, log = loggers.on_metadata_inventory_put](
                                    engine::Pos pos, const std::string& listname, int index,
                                    const engine::ItemStack& stack, engine::ObjectRef player) {
    log(pos, listname, index, stack, player);
    update_vessels_shelf(pos);
  };
  d.on_metadata_inventory_take = [this, log = loggers.on_metadata_inventory_take](
                                     engine::Pos pos, const std::string& listname, int index,
                                     const engine::ItemStack& stack, engine::ObjectRef player) {
    log(pos, listname, index, stack, player);
    update_vessels_shelf(pos);
  };

  // An explosion never burns the shelf nor loses its contents: both come out as drops.
  d.on_blast = [this](engine::Pos pos, double) {
    std::vector<engine::ItemStack> drops;
    // The contents are gathered before remove_node, which takes the node's inventory away with it.
    server().package<default_::Default>().get_inventory_drops(pos, LIST, drops);
    drops.emplace_back("vessels:shelf");
    server().map().remove_node(pos);
    return drops;
  };
  server().content().register_node("vessels:shelf", std::move(d));
}

}  // namespace vessels
