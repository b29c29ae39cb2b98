#pragma once
// The engine's own entities: the dropped item ("__builtin:item") and the falling node
// ("__builtin:falling_node"). Packages extend them by registering a class derived from these
// under the same name; every member below stays reachable for them.

#include <optional>
#include <string>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/objects/entity.h"
#include "engine/world/node_meta.h"

namespace engine {

class ContentRegistry;

inline constexpr const char* BUILTIN_ITEM = "__builtin:item";
inline constexpr const char* BUILTIN_FALLING_NODE = "__builtin:falling_node";

// Registers both entities (the server calls it before the packages load).
void register_builtin_entities(ContentRegistry& content);

// A dropped item stack. It falls and collides, comes to rest on the ground (sliding on
// `slippery` nodes), merges with equal stacks lying within 1 node, is pushed out of solid
// nodes, expires after "item_entity_ttl" seconds (900; 0 or less: never) of its life, and is
// picked up into the puncher's "main" list (or by the item's own on_pickup). Its item and age
// survive unloading.
class BuiltinItem : public Entity {
 public:
  // The stack as item text; "" once the item is gone.
  std::string itemstring;
  // Seconds lived, across unloads.
  double age = 0;
  std::string dropped_by;
  // True while the engine moves it with gravity and collisions.
  bool physical_state = true;

  // Holds `item`, or with nothing re-reads `itemstring` (as at activation), and sizes the
  // entity's looks and box by the stack.
  virtual void set_item(std::optional<ItemStack> item = std::nullopt);
  // Physics on: physical, zero velocity, gravity.
  void enable_physics();
  // Physics off: not physical, zero velocity and acceleration.
  void disable_physics();
  // Merges the stack of another dropped item into this one when both fit in one stack;
  // the other is removed.
  bool try_merge_with(ItemStack& own_stack, ObjectRef other, BuiltinItem& other_entity);

  void on_activate(const std::string& staticdata, double dtime_s) override;
  void on_step(double dtime, const MoveResult* moveresult) override;
  bool on_punch(ObjectRef puncher, double time_from_last_punch, const ToolCapabilities& caps,
                Vec3 dir, int damage) override;
  std::string get_staticdata() override;
};

// A node falling as an entity: it carries the node and its metadata; on landing it sets the
// node (its construct callback runs) and restores the metadata; where it cannot land it drops
// the node's items and those of its inventory lists.
class FallingNode : public Entity {
 public:
  Node node;
  NodeMetaTable meta;
  // The node floats on liquids (group `float`).
  bool floats = false;

  // Takes the node to carry; an unregistered node removes the entity.
  virtual void set_node(const Node& n, const NodeMetaTable& m);
  // Tries to settle onto the node at `below` (into it when it can be built into); false when
  // it cannot land there.
  bool try_place(Pos below);
  // Sets the carried node at `target`, clearing what is there (a node that cannot be built
  // into goes through the store's clear_node_for_falling); false when it cannot.
  bool place_at(Pos target);
  // Drops the carried node's items and inventory at the entity's position and removes it.
  void drop_as_items();

  void on_activate(const std::string& staticdata, double dtime_s) override;
  void on_step(double dtime, const MoveResult* moveresult) override;
  std::string get_staticdata() override;
};

}  // namespace engine
