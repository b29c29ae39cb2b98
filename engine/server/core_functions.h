#pragma once
// The engine functions that packages replace or wrap, in one table (`server.core()`).
// Callers always call through the table at the moment of use; a package that wraps one keeps
// the previous value and calls it.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/tool_capabilities.h"
#include "engine/content/types.h"
#include "engine/objects/object_ref.h"

namespace engine {

// What item_place answers: the stack left in the hand and where a node was placed.
struct PlaceResult {
  ItemStack stack;
  std::optional<Pos> placed;
};

struct CoreFunctions {
  // Creative mode for a player name ("" asks the world's "creative_mode" setting alone).
  std::function<bool(const std::string& name)> is_creative_enabled;
  // Gives a dug node's drops to the digger (or drops them when they do not fit).
  std::function<void(Pos pos, const std::vector<ItemStack>& drops, ObjectRef digger)>
      handle_node_drops;
  // The drops of a node dug with the named tool.
  std::function<std::vector<ItemStack>(const Node& node, const std::string& toolname)>
      get_node_drops;
  // Push speed for a punched object.
  std::function<double(ObjectRef target, ObjectRef hitter, double time_from_last_punch,
                       const ToolCapabilities& caps, Vec3 dir, double distance, int damage)>
      calculate_knockback;
  // The engine's digging of a node by a player (the default `on_dig`); true when dug.
  std::function<bool(Pos pos, const Node& node, ObjectRef digger)> node_dig;
  std::function<void(Pos pos, const Node& node, ObjectRef puncher, const PointedThing& pointed)>
      node_punch;
  // Right-click placing: the pointed node's on_rightclick unless sneaking, else item_place_node.
  std::function<PlaceResult(const ItemStack& itemstack, ObjectRef placer,
                            const PointedThing& pointed, std::optional<int> param2)>
      item_place;
  std::function<PlaceResult(const ItemStack& itemstack, ObjectRef placer,
                            const PointedThing& pointed, std::optional<int> param2,
                            bool prevent_after_place)>
      item_place_node;
  std::function<ItemStack(const ItemStack& itemstack, ObjectRef placer,
                          const PointedThing& pointed)>
      item_place_object;
  std::function<ItemStack(const ItemStack& itemstack, ObjectRef dropper, Vec3 pos)> item_drop;
  std::function<std::optional<ItemStack>(const ItemStack& itemstack, ObjectRef user)>
      item_secondary_use;
  // Eating: changes health and leaves the replacement item; returns the stack left in hand.
  std::function<std::optional<ItemStack>(int hp_change, const std::string& replace_with_item,
                                         const ItemStack& itemstack, ObjectRef user,
                                         const PointedThing& pointed)>
      do_item_eat;
  // Protection: false unless a package wraps it; an empty name is allowed.
  std::function<bool(Pos pos, const std::string& name)> is_protected;
  std::function<void(Pos pos, const std::string& name)> record_protection_violation;
  // The first protected position found in the box (checked every `interval` nodes), or none.
  std::function<std::optional<Pos>(Pos minp, Pos maxp, const std::string& name, int interval)>
      is_area_protected;
  // Spawns a dropped item entity.
  std::function<ObjectRef(Vec3 pos, const ItemStack& item)> add_item;
};

}  // namespace engine
