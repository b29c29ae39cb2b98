#pragma once
// The content registry: nodes, items, entities, aliases, content ids, periodic and load-time
// node callbacks and craft recipes, with the owning package of every entry.
//
// Names carry the registering package's prefix ("default:stone"); a leading ":" registers
// the rest of the name under another prefix. Registering a name twice is a load error naming
// both packages. After freeze() content ids are final and registering is an error.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/entity_def.h"
#include "engine/content/item_def.h"
#include "engine/content/node_callbacks.h"
#include "engine/content/node_def.h"

namespace engine {

class Log;

// A load-time error in a definition; start-up stops with its message.
struct RegistrationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ContentRegistry {
 public:
  explicit ContentRegistry(Log& log);
  ~ContentRegistry();
  ContentRegistry(const ContentRegistry&) = delete;
  ContentRegistry& operator=(const ContentRegistry&) = delete;

  // The package whose load() is running: the owner of what is registered now, and the
  // prefix names must carry. Empty while the engine registers its own content.
  void set_current_package(std::string name) { current_package_ = std::move(name); }
  const std::string& current_package() const { return current_package_; }

  // Registration. Each returns the stored definition. Throws RegistrationError on a bad name,
  // a duplicate, or after the freeze.
  NodeDef& register_node(std::string_view name, NodeDef def);
  ItemDef& register_craftitem(std::string_view name, ItemDef def);
  ItemDef& register_tool(std::string_view name, ItemDef def);
  ItemDef& register_item(std::string_view name, ItemDef def);  // type taken from def.type
  EntityDef& register_entity(std::string_view name, EntityDef def);  // replaces an existing one
  void register_alias(std::string_view alias, std::string_view target);  // ignored if alias is an item
  void register_alias_force(std::string_view alias, std::string_view target);  // replaces the item
  void unregister_item(std::string_view name);
  // Changes a registered definition in place (until the freeze). Throws if not registered.
  void override_item(std::string_view name, const std::function<void(ItemDef&)>& change);
  void override_node(std::string_view name, const std::function<void(NodeDef&)>& change);
  // Replaces a node's definition wholesale (re-registration of an existing node, allowed until
  // the freeze); its content id stays.
  NodeDef& reregister_node(std::string_view name, NodeDef def);

  AbmDef& register_abm(AbmDef def);
  LbmDef& register_lbm(LbmDef def);  // name must carry the package's prefix

  CraftRegistry& crafts() { return crafts_; }
  const CraftRegistry& crafts() const { return crafts_; }

  // Lookup (aliases resolved).
  std::string resolve_alias(std::string_view name) const;  // name itself when not an alias
  const ItemDef* find_item(std::string_view name) const;    // nullptr when unknown
  const NodeDef* find_node(std::string_view name) const;
  const EntityDef* find_entity(std::string_view name) const;
  bool is_known_item(std::string_view name) const { return find_item(name) != nullptr; }
  bool is_known_node(std::string_view name) const { return find_node(name) != nullptr; }
  // The hand: the item with the empty name.
  const ItemDef& hand() const;
  int get_item_group(std::string_view name, std::string_view group) const;
  // The capabilities a stack of `item` digs and hits with: its own, else the hand's.
  const ToolCapabilities* tool_capabilities_of(std::string_view item) const;
  // Changes whenever items or aliases change; caches keyed on names compare it.
  uint64_t generation() const { return generation_; }

  // Content ids: every node gets one at registration; "air", "ignore" and "unknown" are fixed.
  // The id of a node name (aliases resolved); CONTENT_UNKNOWN for a name that is no node.
  ContentId get_content_id(std::string_view name) const;
  // Like get_content_id but false when the name is not a registered node.
  bool try_get_content_id(std::string_view name, ContentId& out) const;
  const std::string& get_name(ContentId id) const;  // "unknown" for ids without a node
  const NodeDef& node_def(ContentId id) const;      // the "unknown" node for unused ids
  ContentId max_content_id() const;                 // highest id in use
  // Ids of every node in "group:x" or named in `names` (names and "group:x" entries).
  std::vector<ContentId> content_ids_of(const std::vector<std::string>& names) const;

  // The connection number of a rail-like connection name (the group
  // `connect_to_raillike`): every node that asks for the same name gets the same number,
  // numbers counting from 1 in the order the names are first asked for.
  int raillike_group(std::string_view name);

  // Registration order. item_names() holds every item and node but the hand; the engine's
  // "air" and "ignore" come first.
  const std::vector<std::string>& item_names() const { return item_order_; }
  const std::vector<std::string>& node_names() const { return node_order_; }
  const std::vector<std::string>& entity_names() const { return entity_order_; }
  const std::map<std::string, std::string, std::less<>>& aliases() const { return aliases_; }
  const std::vector<std::unique_ptr<AbmDef>>& abms() const { return abms_; }
  const std::vector<std::unique_ptr<LbmDef>>& lbms() const { return lbms_; }
  // Mutable access for the engine's own load phases (all-packages-loaded hooks may change
  // definitions; after the freeze this is still allowed for engine-internal caches only).
  ItemDef* find_item_mut(std::string_view name);
  NodeDef* find_node_mut(std::string_view name);

  void freeze();
  bool frozen() const { return frozen_; }

 private:
  // One registered item; `node` points into `def` when the item is a node.
  struct Entry {
    std::unique_ptr<ItemDef> def;
    NodeDef* node = nullptr;
  };

  std::string check_name(std::string_view name) const;  // applies the prefix rule
  void check_not_frozen(std::string_view what) const;
  ItemDef& insert_item(std::string name, std::unique_ptr<ItemDef> def, NodeDef* node);
  const Entry* find_entry(std::string_view name) const;  // aliases resolved
  Entry* find_entry_exact(std::string_view name);
  void remove_item(const std::string& name);

  Log& log_;
  std::string current_package_;
  bool frozen_ = false;
  uint64_t generation_ = 0;
  std::unordered_map<std::string, Entry> items_;  // the hand is the entry with the empty name
  std::unordered_map<std::string, std::unique_ptr<EntityDef>> entities_;
  std::map<std::string, std::string, std::less<>> aliases_;
  std::vector<std::string> item_order_, node_order_, entity_order_;
  std::unordered_map<std::string, ContentId> name_to_id_;
  std::vector<const NodeDef*> id_to_def_;
  std::vector<std::string> id_to_name_;
  std::vector<std::unique_ptr<AbmDef>> abms_;
  std::vector<std::unique_ptr<LbmDef>> lbms_;
  CraftRegistry crafts_;
  std::unique_ptr<NodeDef> unknown_def_;
  std::map<std::string, int, std::less<>> raillike_groups_;
};

}  // namespace engine
