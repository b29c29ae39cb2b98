#pragma once
// Inventory actions a player asks for: moving items between two inventory slots the player
// may reach, with the permission and notification callbacks of node inventories, detached
// inventories and the player's own inventory; the craft preview; taking crafts.
//
// Slot indices are 0-based here and in every callback (the console shows them 1-based).
// Reach: "current_player" and "player:<own name>" (another player's only with the "server"
// privilege), "nodemeta:X,Y,Z" of a loaded node holding metadata within the server's
// interaction range (measured from the player's eyes to the node's centre), and
// "detached:NAME" when that inventory is shown to the player. Permission answers are clamped
// to the count asked; 0 refuses; a take answering -1 is infinite (the source keeps its items).
// Moving and crafting need the "interact" privilege. The definitions' and detached
// inventories' callbacks are guarded: one that throws is logged naming its package, a
// failing permission refuses.

#include <string>

#include "engine/content/inventory.h"
#include "engine/content/item_stack.h"
#include "engine/objects/object_ref.h"

namespace engine {

class Server;

// One move as a player asks it.
struct InventoryMove {
  InventoryLocation from;
  std::string from_list;
  int from_index = 0;
  InventoryLocation to;
  std::string to_list;
  int to_index = 0;
  int count = 0;  // 0 = the whole stack
};

// Moves items as asked, when every permission allows it: a different item in the target
// slot is swapped when the whole stack moves; moving out of "craftpreview" crafts once into
// the target slot; nothing moves into "craftpreview". Returns the number of items moved (0
// when refused; nothing changed then).
int player_inventory_move(Server& server, ObjectRef player, const InventoryMove& move);

// Recomputes the player's "craftpreview" from "craft" (the craft query, then the
// craft_predict hooks).
void update_craft_preview(Server& server, ObjectRef player);

// Takes the craft result `times` times (each one craft of the recipe): the grid is consumed
// with the recipe's replacements (into the emptied cell, else "main", else dropped), the
// craft hooks run (they see the grid as it was and may change the result), and the result
// goes into "main" (what does not fit is dropped at the player). Stops early when nothing
// matches, when the unchanged result would not fit, or after a craft that left the grid as it
// was (nothing used up: it would go on for ever). Returns the number of crafts made.
int player_craft(Server& server, ObjectRef player, int times = 1);

}  // namespace engine
