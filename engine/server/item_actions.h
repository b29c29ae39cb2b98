#pragma once
// The engine's basic player rules: default placing and digging, dug drops, punching nodes,
// dropping and eating items, and the player actions the console carries out with them.
//
// The defaults live in the server's table of replaceable functions (`server.core()`), put
// there by install_default_item_actions; every step that other code may replace (the
// right-click placing, node placing, digging, the drops handler, protection, the creative
// query, spawning dropped items) is called through the table at the moment of use.
//
// Digging from inside a dig (an after_dig_node that digs the node above, and so on up a
// column) runs directly a few levels deep; deeper digs wait their turn and run one after the
// other once the digs in progress finish, answering true at once (accepted), so that no
// structure a player builds can grow the call stack without bound.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/objects/object_ref.h"
#include "engine/server/core_functions.h"

namespace engine {

class Server;

// Fills `server.core()` with the engine's item_place, item_place_node, item_place_object,
// node_dig, node_punch, handle_node_drops, item_drop, item_secondary_use and do_item_eat, and
// with get_node_drops, is_protected, record_protection_violation, is_creative_enabled and
// add_item where the server has not set them already.
void install_default_item_actions(Server& server);

// Orientation overrides for rotate_and_place.
struct OrientFlags {
  bool invert_wall = false;    // a side counts as not a side and the other way round
  bool force_wall = false;     // always lie on the side
  bool force_ceiling = false;  // always stand upside down
  bool force_floor = false;    // always stand upright
  bool force_facedir = false;  // upright and upside down ignore the look (facing 0 / 20)
};

// Places a "facedir" node oriented by the placer's horizontal look and the pointed face:
// against a side it lies with its axis along the look (top towards the placer), against a
// ceiling it stands upside down, otherwise upright; a pointed node that can be built over is
// never a side. The pointed node's right-click handler runs instead unless the placer sneaks.
// With `infinitestacks` the stack comes back as it was. Returns the stack left in the hand.
ItemStack rotate_and_place(Server& server, const ItemStack& itemstack, ObjectRef placer,
                           const PointedThing& pointed, bool infinitestacks = false,
                           OrientFlags flags = {}, bool prevent_after_place = false);
// The rotating placement of trunks and cacti: sneaking swaps side and not-side, creative
// players keep the item, and the node's after_place_node is not run.
ItemStack rotate_node(Server& server, const ItemStack& itemstack, ObjectRef placer,
                      const PointedThing& pointed);

// An item's use callback that eats it: `hp_change` health and `replace_with_item` left
// behind, through `server.core().do_item_eat` at the moment of use.
std::function<std::optional<ItemStack>(ItemStack, ObjectRef, const PointedThing&)> item_eat(
    Server& server, int hp_change, std::string replace_with_item = "");

// The point where the placer's line of sight meets the pointed face (eye height and eye
// offset included).
Vec3 pointed_thing_to_face_pos(const ObjectRef& placer, const PointedThing& pointed);
// An object's eye position: its position raised by its eye height and first-person offset.
Vec3 eye_position(const ObjectRef& object);

// ---- Player actions (the console's @NAME commands) ----
// Each acts with the player's wielded item and puts the stack the action leaves back into
// the wielded slot. A node within reach whose block is not loaded is loaded (or generated)
// first; they do nothing for an invalid player or an unloaded node beyond reach, and nothing
// for a player without the "interact" privilege (see may_interact). The callbacks they reach
// are guarded: an exception escaping one is logged at "error" naming the package that
// registered it, the action counts as refused where it needed the callback's answer, and
// nothing reaches the caller.

// Whether the player may act on the world (dig, place, use, punch, right-click, drop, move
// items, craft): it needs "interact". A refusal is logged and told to the player in chat.
bool may_interact(Server& server, const ObjectRef& player, std::string_view action);

// How far a player points with what they hold: the wielded item's range, or the hand's when
// nothing is wielded or the item has no range of its own (the player's "hand" list item,
// else the game's hand, which creative worlds lengthen).
double pointing_range(Server& server, const ObjectRef& player);
// Whether the node at `pos` (any point of it) lies within the pointing range of the player's
// eye, with a node's slack for movement between pointing and acting. Every node and object
// action checks it first and does nothing beyond; the console answers "out of reach".
bool within_reach(Server& server, const ObjectRef& player, Pos pos);
// The same for an object: any point of its selection box.
bool within_reach(Server& server, const ObjectRef& player, const ObjectRef& target);

// Digging completed at `pos`: refused when the wielded item (or the hand) cannot dig the
// node; an item with its own use callback uses it instead; else the node's on_dig or the
// engine's node_dig. True when the node was dug.
bool player_dig(Server& server, ObjectRef player, Pos pos);
// Right-click on a node face: the item's on_place, or the engine's item_place.
void player_place(Server& server, ObjectRef player, Pos pos, Face face);
// Left-click with the item's use action at a node face, an object or nothing; without one,
// a node is punched and an object hit.
void player_use(Server& server, ObjectRef player, const PointedThing& pointed);
// Punching a node: its on_punch, or the engine's node_punch (the punch hooks).
void player_punch_node(Server& server, ObjectRef player, Pos pos);
// Hitting an object with the wielded item.
void player_punch_object(Server& server, ObjectRef player, ObjectRef target);
// Right-click on an object: the object's own right-click handling.
void player_rightclick_object(Server& server, ObjectRef player, ObjectRef target);
// Right-click at nothing: the item's on_secondary_use, or the engine's item_secondary_use.
void player_secondary_use(Server& server, ObjectRef player);
// Drops `count` items (0 = the whole stack) of the wielded stack through the item's on_drop
// or the engine's item_drop; what is not dropped stays in the hand.
void player_drop(Server& server, ObjectRef player, int count = 0);

// A pointed node for an action given only a position: the face turned towards the player.
PointedThing pointed_node_facing(const ObjectRef& player, Pos pos);

}  // namespace engine
