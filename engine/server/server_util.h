#pragma once
// Small server operations shared by the chat commands, the console and the test fixture.

#include <optional>
#include <string>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/core/geometry.h"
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

// Starts a `seconds` timer on every node named in `names` within the generated `chunk` that
// has none running. For the chunk-generated hooks: it reads the generation's shared voxel
// manipulator in one pass over its content ids instead of looking every node up in the map.
void start_timers_in_generated_chunk(Server& server, const Box& chunk,
                                     const std::vector<std::string>& names, double seconds);

// Places `node` into the air in front of the pointed face for `placer` and starts its timer
// of `seconds`: refused (the stack comes back unchanged) when either side of the face is
// protected against the placer or the cell is not air; otherwise one item is taken.
std::optional<ItemStack> place_in_air_with_timer(Server& server, const std::string& node,
                                                 ItemStack itemstack, ObjectRef placer,
                                                 const PointedThing& pointed, double seconds);

}  // namespace engine
