#pragma once
// Small server operations shared by the chat commands, the console and the test fixture.

#include <string>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/objects/object_ref.h"

namespace engine {

class Server;

struct GiveResult {
  ItemStack given;     // the stack asked for
  ItemStack leftover;  // what did not fit into "main"
  std::string error;   // "" on success
};

// Adds an item string to a connected player's "main" list.
GiveResult give_item(Server& server, const std::string& player, const std::string& itemstring);

// Right-click on a node face, as a client does it: a node that shows its own form (its
// metadata holds "formspec" and it has no right-click handler) opens that form unless the
// player sneaks; otherwise the wielded item's placing (player_place). Refused without
// "interact".
void player_rightclick_node(Server& server, ObjectRef player, Pos pos, Face face);

// set_node for a player action or the console: an exception escaping the node callbacks is
// logged at "error" naming the package of the node whose callback failed, and goes no
// further. Answers whether the node asked for now stands there.
bool set_node_guarded(Server& server, Pos pos, const Node& node);
// remove_node with the same guard.
bool remove_node_guarded(Server& server, Pos pos);

}  // namespace engine
