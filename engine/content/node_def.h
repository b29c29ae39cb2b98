#pragma once
// Node definitions: a node is also an item, so NodeDef extends ItemDef with the node's
// looks, physics, liquid, light and callback fields.

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/content/item_def.h"

namespace engine {

class NodeMetaSnapshot;  // a copy of a node's metadata (engine/world/node_meta.h)

// One face image of a node.
struct TileDef {
  std::string name;
  std::optional<bool> backface_culling;
  std::string align_style;       // "node", "world", "user" or ""
  int scale = 0;
  std::string animation;         // "vertical_frames:W:H:LENGTH" or "" (kept for clients)
  std::optional<bool> tileable_vertical;  // unset: the texture repeats vertically
  std::string color;
  TileDef() = default;
  TileDef(std::string n) : name(std::move(n)) {}
  TileDef(const char* n) : name(n) {}
  bool operator==(const TileDef&) const = default;
};

// Shapes of collision, selection and drawn boxes, in node coordinates (-0.5 .. 0.5).
struct NodeBox {
  enum class Type { Regular, Fixed, Wallmounted, Leveled, Connected };
  Type type = Type::Regular;
  std::vector<Aabb> fixed;
  // Wallmounted.
  std::vector<Aabb> wall_top, wall_bottom, wall_side;
  // Connected: drawn toward each side that connects, the disconnected ones otherwise.
  std::vector<Aabb> connect_top, connect_bottom, connect_front, connect_left, connect_back,
      connect_right;
  std::vector<Aabb> disconnected_top, disconnected_bottom, disconnected_front, disconnected_left,
      disconnected_back, disconnected_right, disconnected, disconnected_sides;

  static NodeBox regular() { return {}; }
  static NodeBox of_fixed(std::vector<Aabb> boxes) {
    NodeBox b;
    b.type = Type::Fixed;
    b.fixed = std::move(boxes);
    return b;
  }
};

// What digging a node gives.
struct DropEntry {
  std::vector<std::string> items;  // item strings
  int rarity = 0;                  // taken with chance 1 in rarity; 0 or 1 = always
  std::vector<std::string> tools;  // taken only with one of these tools ("~pattern" = find)
  bool inherit_color = false;
  std::vector<std::string> tool_groups;

  // An entry giving the one item string `item` with chance 1 in `rarity`.
  static DropEntry of(std::string item, int rarity = 0) {
    DropEntry e;
    e.items = {std::move(item)};
    e.rarity = rarity;
    return e;
  }
};

struct NodeDrop {
  enum class Kind { Self, Text, List };
  Kind kind = Kind::Self;   // Self: the node itself
  std::string text;         // Kind::Text: "default:clay_lump 4"; "" drops nothing
  int max_items = 0;        // Kind::List: entries taken at most (0 = no limit)
  std::vector<DropEntry> items;

  static NodeDrop self() { return {}; }
  static NodeDrop of_text(std::string t) {
    NodeDrop d;
    d.kind = Kind::Text;
    d.text = std::move(t);
    return d;
  }
  static NodeDrop nothing() { return of_text(""); }
  static NodeDrop of_list(int max_items, std::vector<DropEntry> entries) {
    NodeDrop d;
    d.kind = Kind::List;
    d.max_items = max_items;
    d.items = std::move(entries);
    return d;
  }
};

// The screwdriver's question to a node: forbid turning, let the default turn happen, or ask
// the rule's callback.
struct RotateRule {
  enum class Kind { Default, Forbid, Custom };
  // What the callback decides about one turn.
  enum class Outcome {
    Refuse,          // no change, no wear
    TurnedItself,    // the callback turned the node; the tool only takes its wear
    HandlerApplies,  // the tool applies the new param2 as it does for any node
  };
  // The callback's answer. The conversions are implicit on purpose: a rule may answer an
  // Outcome or, as rules written for two answers do, a bool (true: turned itself, false:
  // refused); read as a bool, the answer is true unless the turn is refused.
  struct Result {
    Outcome outcome;
    Result(Outcome o) : outcome(o) {}
    Result(bool turned_itself) : outcome(turned_itself ? Outcome::TurnedItself : Outcome::Refuse) {}
    operator bool() const { return outcome != Outcome::Refuse; }
    bool operator==(Outcome o) const { return outcome == o; }
  };
  Kind kind = Kind::Default;
  std::function<Result(Pos pos, const Node& node, ObjectRef user, int mode, int new_param2)> fn;
};

// The answer of `on_skeleton_key_use`: the secret, the key's description and the owner.
struct KeyLockGrant {
  std::string secret;
  std::string description;
  std::string owner;
};

struct NodeDef : ItemDef {
  NodeDef() { type = ItemType::Node; }

  // Looks (kept for clients and for the `content` listing).
  std::string drawtype = "normal";
  double visual_scale = 1.0;
  std::vector<TileDef> tiles, overlay_tiles, special_tiles;
  std::string use_texture_alpha;
  std::string mesh;
  std::optional<Color> post_effect_color;
  std::string paramtype;   // "" or "light"
  std::string paramtype2;  // "", "facedir", "4dir", "wallmounted", "leveled", "meshoptions",
                           // "color", "colorfacedir", "flowingliquid", "degrotate", ...
  int place_param2 = -1;   // -1 = none
  int waving = 0;
  bool legacy_facedir_simple = false;
  bool legacy_wallmounted = false;
  bool legacy_mineral = false;  // kept for clients and the `content` listing

  // World behaviour.
  bool is_ground_content = true;
  bool sunlight_propagates = false;
  bool walkable = true;
  bool pointable = true;
  bool diggable = true;
  bool climbable = false;
  int move_resistance = 0;
  bool buildable_to = false;
  bool floodable = false;
  int light_source = 0;      // 0 .. 14
  int damage_per_second = 0;
  int drowning = 0;
  int leveled = 0;
  int leveled_max = 127;
  bool rightclickable = true;

  // Liquids.
  std::string liquidtype = "none";  // "none", "source", "flowing"
  std::string liquid_alternative_flowing;
  std::string liquid_alternative_source;
  int liquid_viscosity = 0;
  bool liquid_renewable = true;
  int liquid_range = 8;
  bool liquid_move_physics = true;

  NodeBox node_box;
  std::optional<NodeBox> selection_box;
  std::optional<NodeBox> collision_box;
  std::vector<std::string> connects_to;  // names and "group:x"
  std::vector<std::string> connect_sides;

  NodeDrop drop;
  NodeSounds sounds;

  // Callbacks. An empty callback means the engine's default (often: nothing).
  std::function<void(Pos pos)> on_construct;
  std::function<void(Pos pos)> on_destruct;
  std::function<void(Pos pos, const Node& oldnode)> after_destruct;
  // A liquid is about to replace this floodable node; true keeps the node.
  std::function<bool(Pos pos, const Node& oldnode, const Node& newnode)> on_flood;
  // Called with the drops of a dug node before they are handed out; may change them.
  std::function<void(Pos pos, const Node& oldnode, const NodeMetaSnapshot& oldmeta,
                     std::vector<ItemStack>& drops)>
      preserve_metadata;
  // After the engine's item_place set the node; true keeps the item in the stack.
  std::function<bool(Pos pos, ObjectRef placer, ItemStack& itemstack, const PointedThing& pointed)>
      after_place_node;
  std::function<bool(Pos pos, ObjectRef player)> can_dig;
  std::function<void(Pos pos, const Node& oldnode, const NodeMetaSnapshot& oldmeta,
                     ObjectRef digger)>
      after_dig_node;
  std::function<void(Pos pos, const Node& node, ObjectRef puncher, const PointedThing& pointed)>
      on_punch;
  // Returns the stack left in the clicker's hand.
  std::function<ItemStack(Pos pos, const Node& node, ObjectRef clicker, ItemStack itemstack,
                          const PointedThing& pointed)>
      on_rightclick;
  // Replaces the engine's node_dig; true when the node was dug.
  std::function<bool(Pos pos, const Node& node, ObjectRef digger)> on_dig;
  // Node timer expiry; true starts the timer again with the same timeout.
  std::function<bool(Pos pos, double elapsed)> on_timer;
  std::function<void(Pos pos, const std::string& formname, const FormFields& fields,
                     ObjectRef sender)>
      on_receive_fields;

  // Node-inventory permissions: the count allowed (0 refuses; -1 = infinite take).
  std::function<int(Pos pos, const std::string& from_list, int from_index,
                    const std::string& to_list, int to_index, int count, ObjectRef player)>
      allow_metadata_inventory_move;
  std::function<int(Pos pos, const std::string& listname, int index, const ItemStack& stack,
                    ObjectRef player)>
      allow_metadata_inventory_put;
  std::function<int(Pos pos, const std::string& listname, int index, const ItemStack& stack,
                    ObjectRef player)>
      allow_metadata_inventory_take;
  std::function<void(Pos pos, const std::string& from_list, int from_index,
                     const std::string& to_list, int to_index, int count, ObjectRef player)>
      on_metadata_inventory_move;
  std::function<void(Pos pos, const std::string& listname, int index, const ItemStack& stack,
                     ObjectRef player)>
      on_metadata_inventory_put;
  std::function<void(Pos pos, const std::string& listname, int index, const ItemStack& stack,
                     ObjectRef player)>
      on_metadata_inventory_take;

  // Cross-package protocols.
  // Explosion: position and intensity; returns the drops. Set but returning nothing makes the
  // node blast-proof; the callback removes its node itself when it is to go.
  std::function<std::vector<ItemStack>(Pos pos, double intensity)> on_blast;
  // A flame consumes the node (runs instead of the removal).
  std::function<void(Pos pos)> on_burn;
  // Lit by flint and steel, a fuse or an igniting neighbour (igniter may be empty).
  std::function<void(Pos pos, ObjectRef igniter)> on_ignite;
  RotateRule on_rotate;
  std::function<void(Pos pos, ObjectRef player)> on_key_use;
  std::function<std::optional<KeyLockGrant>(Pos pos, ObjectRef player,
                                            const std::string& newsecret)>
      on_skeleton_key_use;

  // Convenience for helpers: the drawn box used for collisions when none is given.
  const NodeBox& effective_collision_box() const {
    return collision_box ? *collision_box : node_box;
  }
  const NodeBox& effective_selection_box() const {
    return selection_box ? *selection_box : node_box;
  }
};

}  // namespace engine
