#pragma once
// Item definitions: craft items, tools, and the item side of every node.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/extension.h"
#include "engine/content/item_stack.h"
#include "engine/content/tool_capabilities.h"
#include "engine/content/types.h"

namespace engine {

enum class ItemType { None, Node, Craft, Tool };

struct ItemDef {
  virtual ~ItemDef() = default;

  ItemType type = ItemType::Craft;
  std::string name;                // set by the registry ("default:stone"; "" is the hand)
  std::string owner;               // the package that registered it
  std::string description;
  std::string short_description;
  Groups groups;
  std::string inventory_image;
  std::string inventory_overlay;
  std::string wield_image;
  std::string wield_overlay;
  Vec3 wield_scale{1, 1, 1};
  std::string palette;
  std::string color;
  int stack_max = 99;
  double range = -1;               // pointing range in nodes; negative: the hand's
  bool liquids_pointable = false;
  int light_source = 0;            // light of the wielded item
  std::optional<ToolCapabilities> tool_capabilities;
  ItemSounds sound;
  std::string node_placement_prediction;
  std::string node_dig_prediction = "air";
  bool wallmounted_rotate_vertical = false;

  // Right-click at a node. nullopt leaves the wielded stack as it was; an empty callback means
  // the engine's item_place.
  std::function<std::optional<ItemStack>(ItemStack itemstack, ObjectRef placer,
                                         const PointedThing& pointed)>
      on_place;
  // Right-click at nothing (or at an object without its own right-click handling).
  std::function<std::optional<ItemStack>(ItemStack itemstack, ObjectRef user,
                                         const PointedThing& pointed)>
      on_secondary_use;
  // Dropping from the inventory; an empty callback means the engine's item_drop.
  std::function<std::optional<ItemStack>(ItemStack itemstack, ObjectRef dropper, Vec3 pos)>
      on_drop;
  // Left-click; when set, it replaces digging and punching with this item.
  std::function<std::optional<ItemStack>(ItemStack itemstack, ObjectRef user,
                                         const PointedThing& pointed)>
      on_use;
  // After a node was dug with this item; an empty callback adds the dig's wear.
  std::function<std::optional<ItemStack>(ItemStack itemstack, ObjectRef user, const Node& node,
                                         const DigParams& digparams)>
      after_use;
  // When the item entity carrying this item is picked up; empty = the engine's pickup.
  std::function<std::optional<ItemStack>(ItemStack itemstack, ObjectRef picker,
                                         const PointedThing& pointed, double time_from_last_punch)>
      on_pickup;

  // Records of other packages read from this definition (farming soils, door data ...).
  Extensions ext;
};

}  // namespace engine
