/*
 * Registers the default nodes by running each group's registration function in turn.
 */
#include "mods/default/default.h"

namespace default_ {

void Default::load_nodes() {
  register_stone_nodes();
  register_liquid_nodes();
  register_tree_nodes();
  register_plant_nodes();
  register_coral_nodes();
  register_building_nodes();
}

}  // namespace default_
