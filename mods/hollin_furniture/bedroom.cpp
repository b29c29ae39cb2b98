// The `bedroom` unit: a nightstand for each of the five woods, storing items by the storage
// pattern.

#include "engine/server/server.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::load_bedroom() {
  // A top and a bottom board, the body, and two drawer fronts with a knob each.
  const std::vector<engine::Aabb> boxes{
      {-0.5, 0.4375, -0.5, 0.5, 0.5, 0.5},
      {-0.5, -0.5, -0.5, 0.5, -0.4375, 0.5},
      {-0.4375, -0.4375, -0.375, 0.4375, 0.4375, 0.5},
      {-0.375, 0.0625, -0.4375, 0.375, 0.375, -0.375},
      {-0.375, -0.375, -0.4375, 0.375, -0.0625, -0.375},
      {-0.0625, 0.1875, -0.5, 0.0625, 0.25, -0.4375},
      {-0.0625, -0.25, -0.5, 0.0625, -0.1875, -0.4375},
  };
  const StorageSpec storage{9, "size [9,10]", "bgcolor[#080808BB;true]",
                            "list[current_name;storage;3,1.5;3,3;]",
                            "list[current_player;main;0.5,6.2;8,3;]"};
  for (const WoodRow& row : five_woods) {
    engine::NodeDef def = box_node(
        row.words + " Nightstand", {row.image}, boxes,
        {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}, {"flammable", 1}});
    install_storage(def, storage);
    register_furniture_node("nightstand_" + row.key, std::move(def));
  }
}

}  // namespace hollin_furniture
