// The `dining_room` unit: the wooden chairs of the six rows of the wood table. The dining
// tables (plain, corner, centre and four-legged, shaped by check_table) belong here too and
// are not built yet.

#include "engine/server/server.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

void HollinFurniture::register_chairs() {
  using engine::Aabb;
  // Legs 0.125 square at the corners inset by 1/16, a seat slab around the node's middle
  // (where a seated player is put) and a back reaching 0.3125 into the node above.
  const std::vector<Aabb> boxes{
      {-0.4375, -0.5, -0.4375, -0.3125, -0.0625, -0.3125},
      {0.3125, -0.5, -0.4375, 0.4375, -0.0625, -0.3125},
      {-0.4375, -0.5, 0.3125, -0.3125, -0.0625, 0.4375},
      {0.3125, -0.5, 0.3125, 0.4375, -0.0625, 0.4375},
      {-0.4375, -0.0625, -0.4375, 0.4375, 0.0625, 0.4375},
      {-0.4375, 0.0625, 0.3125, 0.4375, 0.8125, 0.4375},
  };
  for (const WoodRow& row : woods) {
    engine::NodeDef def =
        box_node(row.words + " Chair", {row.image}, boxes,
                 {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"furniture", 1}, {"flammable", 1}});
    install_seat(def);
    register_furniture_node("chair_" + row.key, std::move(def));
  }
}

void HollinFurniture::load_dining_room() {
  register_chairs();
  // Not built yet: the dining tables of the six wood rows and their shaping handlers.
}

}  // namespace hollin_furniture
