/*
 * Stores the nodes, items, entities and node callbacks that packages register, and finds them
 * again by name, alias or content id. Nodes and other items share one name table, filled by
 * insert_item(); a node also gets an id, which indexes id_to_def_ and id_to_name_, two tables that
 * must stay the same length. Definitions sit on the heap, so pointers to them survive growth of
 * the tables. Lookups try the exact name first and follow aliases after that. Registration is open
 * until freeze(), after which the registering and overriding calls throw.
 */
#include "engine/content/registry.h"

#include <algorithm>
#include <set>

#include "engine/core/log.h"

namespace engine {

namespace {

// How many alias hops a lookup follows before it gives up (guards against cycles).
constexpr int MAX_ALIAS_HOPS = 16;

// The same characters that item strings accept in a name, so a registered name can be written to
// text and parsed back.
bool valid_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':';
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string owner_label(const std::string& owner) {
  return owner.empty() ? std::string("the engine") : "package " + quoted(owner);
}

// The engine's own node definitions.

// Air and ignore: invisible, not walkable, pointable or diggable, built over, dropping
// nothing and kept out of the creative inventory.
NodeDef make_airlike(std::string description) {
  NodeDef d;
  d.description = std::move(description);
  d.drawtype = "airlike";
  d.walkable = false;
  d.pointable = false;
  d.diggable = false;
  d.buildable_to = true;
  d.is_ground_content = true;
  d.rightclickable = false;
  d.drop = NodeDrop::nothing();
  d.groups["not_in_creative_inventory"] = 1;
  return d;
}

// Unlike ignore, air lets sunlight through and can be flooded.
NodeDef make_air() {
  NodeDef d = make_airlike("Air");
  d.paramtype = "light";
  d.sunlight_propagates = true;
  d.floodable = true;
  return d;
}

NodeDef make_ignore() {
  // Built over like air: placing into an unloaded position is refused elsewhere.
  NodeDef d = make_airlike("Ignore");
  d.paramtype = "none";
  d.sunlight_propagates = false;
  return d;
}

// Solid and diggable, unlike air and ignore. node_def() returns this definition for ids out of
// range and for ids whose node was removed.
NodeDef make_unknown() {
  NodeDef d;
  d.description = "Unknown Node";
  d.drawtype = "normal";
  d.tiles = {TileDef("unknown_node.png")};
  d.walkable = true;
  d.pointable = true;
  d.diggable = true;
  d.groups["not_in_creative_inventory"] = 1;
  return d;
}

// The bare hand: a modest record that the game package replaces.
ItemDef make_hand() {
  ItemDef d;
  d.type = ItemType::None;
  d.stack_max = 1;
  // The hand needs a range of its own, because a negative range on an item means the hand's.
  d.range = 4.0;
  ToolCapabilities caps;
  caps.full_punch_interval = 0.9;
  caps.max_drop_level = 0;
  caps.groupcaps["crumbly"] = ToolGroupCap{{{2, 3.0}, {3, 0.7}}, 0, 1};
  caps.groupcaps["snappy"] = ToolGroupCap{{{3, 0.4}}, 0, 1};
  caps.groupcaps["oddly_breakable_by_hand"] = ToolGroupCap{{{1, 3.5}, {2, 2.0}, {3, 0.7}}, 0, 1};
  caps.damage_groups["fleshy"] = 1;
  d.tool_capabilities = caps;
  return d;
}

}  // namespace

ContentRegistry::ContentRegistry(Log& log) : log_(log) {
  // Kept outside items_: the name "unknown" has a content id but no item entry. It must exist
  // before any node can be removed, since freed ids are pointed at it.
  unknown_def_ = std::make_unique<NodeDef>(make_unknown());
  unknown_def_->name = "unknown";
  // The fixed ids: air 0, ignore 1, unknown 2.
  register_node("air", make_air());
  register_node("ignore", make_ignore());
  // Ids are positions in these tables, so this entry must come third, right after air and ignore,
  // and both tables must grow together.
  id_to_def_.push_back(unknown_def_.get());
  id_to_name_.push_back("unknown");
  name_to_id_["unknown"] = CONTENT_UNKNOWN;
  // The hand is an item but not listed among the registered items.
  ItemDef hand = make_hand();
  auto def = std::make_unique<ItemDef>(std::move(hand));
  // Stored directly because check_name() refuses the empty name. The removing functions refuse ""
  // as well, so hand() can count on this entry.
  items_[""] = Entry{std::move(def), nullptr};
}

ContentRegistry::~ContentRegistry() = default;

// Returns the name without its leading ':'. In package "default", "default:stone" passes,
// ":other:stone" passes as "other:stone", and "stone" throws.
std::string ContentRegistry::check_name(std::string_view name) const {
  std::string_view bare = name;
  bool any_prefix = false;
  if (!bare.empty() && bare.front() == ':') {
    bare.remove_prefix(1);
    any_prefix = true;
  }
  // Checked after the ':' is stripped, so ":" alone counts as empty too.
  if (bare.empty()) throw RegistrationError("Empty name cannot be registered");
  if (!std::all_of(bare.begin(), bare.end(), valid_name_char))
    throw RegistrationError("Name " + quoted(name) +
                            " contains characters other than letters, digits, \"_\" and \":\"");
  if (!any_prefix && !current_package_.empty()) {
    std::string prefix = current_package_ + ":";
    // The length test demands something after the prefix: "default:" alone is refused.
    bool ok = bare.size() > prefix.size() && bare.substr(0, prefix.size()) == prefix;
    if (!ok)
      throw RegistrationError("Name " + quoted(name) + " does not follow naming conventions: " +
                              quoted(prefix) + " or \":\" prefix required");
  }
  return std::string(bare);
}

// The caller's text opens the message, so it should read as an action on a named thing.
void ContentRegistry::check_not_frozen(std::string_view what) const {
  if (frozen_)
    throw RegistrationError(std::string(what) + " after loading has finished" +
                            (current_package_.empty() ? "" : " (package " + quoted(current_package_) + ")"));
}

// Both refusals come before the first change, so a registration refused here leaves the tables as
// they were.
ItemDef& ContentRegistry::insert_item(std::string name, std::unique_ptr<ItemDef> def,
                                      NodeDef* node) {
  auto it = items_.find(name);
  if (it != items_.end())
    throw RegistrationError("Item " + quoted(name) + " registered by " +
                            owner_label(it->second.def->owner) + " is registered again by " +
                            owner_label(current_package_));
  if (node) {
    if (id_to_def_.size() > 0xFFFF) throw RegistrationError("Too many node kinds: no content id left for " + quoted(name));
    // The next id is the current table size. The last one handed out is 0xFFFF; with 65536 entries
    // in place the check above refuses more.
    ContentId id = ContentId(id_to_def_.size());
    id_to_def_.push_back(node);
    id_to_name_.push_back(name);
    name_to_id_[name] = id;
    node_order_.push_back(name);
  }
  def->name = name;
  def->owner = current_package_;
  // Taken before the pointer moves into the map. The object itself stays where it is, so the
  // reference remains valid.
  ItemDef& ref = *def;
  items_[name] = Entry{std::move(def), node};
  item_order_.push_back(name);
  aliases_.erase(name);  // a registered item shadows an alias of the same name
  // Registering, overriding, removing and aliasing items raise this number; entities and node
  // callbacks leave it alone.
  ++generation_;
  return ref;
}

NodeDef& ContentRegistry::register_node(std::string_view name, NodeDef def) {
  check_not_frozen("Registering node " + quoted(name));
  std::string full = check_name(name);
  def.type = ItemType::Node;
  auto owned = std::make_unique<NodeDef>(std::move(def));
  // Keeps the NodeDef type, which is lost when ownership passes on as a pointer to ItemDef. Entry
  // holds both: one pointer owns, the other gives access to the node fields without a cast.
  // ItemDef's virtual destructor makes deletion through the base correct.
  NodeDef* node = owned.get();
  insert_item(std::move(full), std::move(owned), node);
  return *node;
}

ItemDef& ContentRegistry::register_craftitem(std::string_view name, ItemDef def) {
  def.type = ItemType::Craft;
  return register_item(name, std::move(def));
}

ItemDef& ContentRegistry::register_tool(std::string_view name, ItemDef def) {
  def.type = ItemType::Tool;
  return register_item(name, std::move(def));
}

ItemDef& ContentRegistry::register_item(std::string_view name, ItemDef def) {
  check_not_frozen("Registering item " + quoted(name));
  // An ItemDef has no node fields and would get no content id here, so such an entry could never
  // be placed as a node.
  if (def.type == ItemType::Node)
    throw RegistrationError("Item " + quoted(name) + " is a node: register it with register_node");
  std::string full = check_name(name);
  // Tools carry their own wear, so they do not stack; override_item() applies the same rule again.
  if (def.type == ItemType::Tool) def.stack_max = 1;
  return insert_item(std::move(full), std::make_unique<ItemDef>(std::move(def)), nullptr);
}

EntityDef& ContentRegistry::register_entity(std::string_view name, EntityDef def) {
  check_not_frozen("Registering entity " + quoted(name));
  // "__builtin:" names are the engine's; any package may replace them.
  std::string full = std::string_view(name).substr(0, 10) == "__builtin:" ? std::string(name)
                                                                         : check_name(name);
  def.name = full;
  def.owner = current_package_;
  auto it = entities_.find(full);
  // Where a second item of the same name throws, a second entity replaces the first. It keeps its
  // place in entity_order_ and takes the current package as its owner.
  if (it != entities_.end()) {
    *it->second = std::move(def);  // in place: pointers held elsewhere stay valid
    return *it->second;
  }
  auto owned = std::make_unique<EntityDef>(std::move(def));
  EntityDef& ref = *owned;
  entities_[full] = std::move(owned);
  entity_order_.push_back(full);
  return ref;
}

// Any package may alias any name, and the target is not checked, so it may be registered later. A
// second alias of the same name replaces the first.
void ContentRegistry::register_alias(std::string_view alias, std::string_view target) {
  check_not_frozen("Registering alias " + quoted(alias));
  std::string a(alias);
  if (!a.empty() && a.front() == ':') a.erase(0, 1);
  if (items_.count(a)) {
    log_.info("Not registering alias " + quoted(a) + " -> " + quoted(target) +
              ": an item of that name is registered");
    return;
  }
  aliases_[a] = std::string(target);
  ++generation_;
}

void ContentRegistry::register_alias_force(std::string_view alias, std::string_view target) {
  check_not_frozen("Registering alias " + quoted(alias));
  std::string a(alias);
  if (!a.empty() && a.front() == ':') a.erase(0, 1);
  if (items_.count(a)) {
    if (a.empty() || a == "air" || a == "ignore")
      throw RegistrationError("The engine's item " + quoted(a) + " cannot be replaced by an alias");
    // The item has to go first: resolve_alias() stops at a registered name and would never reach
    // the alias.
    remove_item(a);
  }
  aliases_[a] = std::string(target);
  ++generation_;
}

// Expects the exact stored name and does nothing if there is none. Callers check beforehand that
// the name is not one of the engine's own.
void ContentRegistry::remove_item(const std::string& name) {
  auto it = items_.find(name);
  if (it == items_.end()) return;
  if (it->second.node) {
    auto id_it = name_to_id_.find(name);
    if (id_it != name_to_id_.end()) {
      // The id is not handed out again: ids already stored keep meaning "no such node".
      id_to_def_[id_it->second] = unknown_def_.get();
      id_to_name_[id_it->second] = "unknown";
      name_to_id_.erase(id_it);
    }
    node_order_.erase(std::remove(node_order_.begin(), node_order_.end(), name), node_order_.end());
  }
  item_order_.erase(std::remove(item_order_.begin(), item_order_.end(), name), item_order_.end());
  // This destroys the definition, so the id table must already point elsewhere. Pointers to it
  // obtained earlier end here as well.
  items_.erase(it);
  ++generation_;
}

// Takes the exact name: aliases are not followed and a leading ':' is not stripped. A missing item
// is only logged.
void ContentRegistry::unregister_item(std::string_view name) {
  check_not_frozen("Unregistering item " + quoted(name));
  std::string n(name);
  if (n.empty() || n == "air" || n == "ignore")
    throw RegistrationError("The engine's item " + quoted(n) + " cannot be unregistered");
  if (!items_.count(n)) {
    log_.warning("Not unregistering item " + quoted(n) + ": it is not registered");
    return;
  }
  remove_item(n);
}

// Does not follow aliases; callers that accept them resolve the name first.
ContentRegistry::Entry* ContentRegistry::find_entry_exact(std::string_view name) {
  auto it = items_.find(std::string(name));
  return it == items_.end() ? nullptr : &it->second;
}

void ContentRegistry::override_item(std::string_view name,
                                    const std::function<void(ItemDef&)>& change) {
  check_not_frozen("Overriding item " + quoted(name));
  std::string target = resolve_alias(name);
  Entry* e = find_entry_exact(target);
  if (!e) throw RegistrationError("Attempt to override non-existent item " + quoted(name));
  ItemDef& def = *e->def;
  // Copies, not references, because the callback edits the stored definition directly and may
  // overwrite these fields.
  const std::string keep_name = def.name, keep_owner = def.owner;
  const ItemType keep_type = def.type;
  change(def);
  // What the registry keys on stays as registered.
  def.name = keep_name;
  def.owner = keep_owner;
  def.type = keep_type;
  if (keep_type == ItemType::Tool) def.stack_max = 1;
  ++generation_;
}

void ContentRegistry::override_node(std::string_view name,
                                    const std::function<void(NodeDef&)>& change) {
  check_not_frozen("Overriding node " + quoted(name));
  std::string target = resolve_alias(name);
  Entry* e = find_entry_exact(target);
  // An item that is not a node fails here even though it exists, since the callback needs the node
  // fields.
  if (!e || !e->node) throw RegistrationError("Attempt to override non-existent node " + quoted(name));
  NodeDef& def = *e->node;
  const std::string keep_name = def.name, keep_owner = def.owner;
  change(def);
  def.name = keep_name;
  def.owner = keep_owner;
  def.type = ItemType::Node;
  ++generation_;
}

// Replaces the whole definition, where override_node() edits it: fields left unset in def go back
// to their defaults. The name must be the node's own, not an alias.
NodeDef& ContentRegistry::reregister_node(std::string_view name, NodeDef def) {
  check_not_frozen("Re-registering node " + quoted(name));
  std::string n(name);
  if (!n.empty() && n.front() == ':') n.erase(0, 1);
  Entry* e = find_entry_exact(n);
  if (!e || !e->node) throw RegistrationError("Attempt to re-register non-existent node " + quoted(name));
  NodeDef& stored = *e->node;
  // Saved before the assignment overwrites it; the node still belongs to the package that first
  // registered it.
  const std::string keep_owner = stored.owner;
  stored = std::move(def);  // in place: the id and every pointer to the definition stay
  stored.name = n;
  stored.owner = keep_owner;
  stored.type = ItemType::Node;
  ++generation_;
  return stored;
}

AbmDef& ContentRegistry::register_abm(AbmDef def) {
  check_not_frozen("Registering periodic node callback " + quoted(def.label));
  // Written as a negation so that a NaN interval is refused too.
  if (!(def.interval > 0))
    throw RegistrationError("Periodic node callback " + quoted(def.label) + " needs an interval above 0");
  if (def.chance < 1)
    throw RegistrationError("Periodic node callback " + quoted(def.label) + " needs a chance of 1 or more");
  def.owner = current_package_;
  // Each definition has its own allocation, so the returned reference stays valid as the list
  // grows.
  abms_.push_back(std::make_unique<AbmDef>(std::move(def)));
  return *abms_.back();
}

LbmDef& ContentRegistry::register_lbm(LbmDef def) {
  check_not_frozen("Registering load-time node callback " + quoted(def.name));
  // The stored name has lost any leading ':', so the duplicate search below must compare this
  // form, not def.name.
  std::string full = check_name(def.name);
  for (const auto& l : lbms_)
    if (l->name == full)
      throw RegistrationError("Load-time node callback " + quoted(full) + " registered by " +
                              owner_label(l->owner) + " is registered again by " +
                              owner_label(current_package_));
  def.name = full;
  def.owner = current_package_;
  lbms_.push_back(std::make_unique<LbmDef>(std::move(def)));
  return *lbms_.back();
}

std::string ContentRegistry::resolve_alias(std::string_view name) const {
  std::string current(name);
  for (int hop = 0; hop < MAX_ALIAS_HOPS; ++hop) {
    // Tested before the aliases, so a registered item ends the chain. With a -> b -> c and c
    // registered, the third pass returns c.
    if (items_.count(current)) return current;
    auto it = aliases_.find(current);
    // A name that leads nowhere is returned without an error; callers find out when they look it
    // up.
    if (it == aliases_.end()) return current;
    current = it->second;
  }
  // A cycle (or an absurdly long chain): the name stays unresolved.
  return std::string(name);
}

const ContentRegistry::Entry* ContentRegistry::find_entry(std::string_view name) const {
  auto it = items_.find(std::string(name));
  if (it != items_.end()) return &it->second;
  it = items_.find(resolve_alias(name));
  return it == items_.end() ? nullptr : &it->second;
}

const ItemDef* ContentRegistry::find_item(std::string_view name) const {
  const Entry* e = find_entry(name);
  return e ? e->def.get() : nullptr;
}

const NodeDef* ContentRegistry::find_node(std::string_view name) const {
  const Entry* e = find_entry(name);
  // Null for an unknown name and also for an item that is not a node.
  return e ? e->node : nullptr;
}

const EntityDef* ContentRegistry::find_entity(std::string_view name) const {
  auto it = entities_.find(std::string(name));
  return it == entities_.end() ? nullptr : it->second.get();
}

const ItemDef& ContentRegistry::hand() const { return *items_.at("").def; }

int ContentRegistry::get_item_group(std::string_view name, std::string_view group) const {
  const ItemDef* def = find_item(name);
  return def ? group_rating(def->groups, group) : 0;
}

const ToolCapabilities* ContentRegistry::tool_capabilities_of(std::string_view item) const {
  const ItemDef* def = find_item(item);
  // An item without capabilities digs and punches like the hand. The pointer leads into the stored
  // definition, so it lasts only as long as that does.
  if (def && def->tool_capabilities) return &*def->tool_capabilities;
  const ItemDef& h = hand();
  return h.tool_capabilities ? &*h.tool_capabilities : nullptr;
}

ContentId ContentRegistry::get_content_id(std::string_view name) const {
  ContentId id;
  // The result is the same for a missing name and for "unknown" itself; try_get_content_id() tells
  // them apart.
  return try_get_content_id(name, id) ? id : CONTENT_UNKNOWN;
}

bool ContentRegistry::try_get_content_id(std::string_view name, ContentId& out) const {
  auto it = name_to_id_.find(std::string(name));
  // An alias counts only if it ends at a node; one that ends at a craft item yields false, and out
  // keeps its value.
  if (it == name_to_id_.end()) it = name_to_id_.find(resolve_alias(name));
  if (it == name_to_id_.end()) return false;
  out = it->second;
  return true;
}

const std::string& ContentRegistry::get_name(ContentId id) const {
  return id < id_to_name_.size() ? id_to_name_[id] : unknown_def_->name;
}

const NodeDef& ContentRegistry::node_def(ContentId id) const {
  // Callers need no null check: ids out of range and ids of removed nodes both give the unknown
  // node.
  return id < id_to_def_.size() ? *id_to_def_[id] : *unknown_def_;
}

// The constructor fills three slots, so the subtraction cannot wrap. Slots of removed nodes still
// count.
ContentId ContentRegistry::max_content_id() const { return ContentId(id_to_def_.size() - 1); }

std::vector<ContentId> ContentRegistry::content_ids_of(const std::vector<std::string>& names) const {
  // The set drops nodes matched by several entries and returns the ids in ascending order.
  std::set<ContentId> ids;
  for (const std::string& entry : names) {
    if (entry.rfind("group:", 0) == 0) {
      // "group:a,b": nodes in every one of the named groups.
      std::vector<std::string> groups;
      std::string_view rest = std::string_view(entry).substr(6);
      while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view g = rest.substr(0, comma);
        // Skips the gaps in lists such as "a,,b".
        if (!g.empty()) groups.emplace_back(g);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      // all_of is true for an empty list, so without this a bare "group:" would match every node.
      if (groups.empty()) continue;
      for (size_t id = 0; id < id_to_def_.size(); ++id) {
        // Passes over the unknown node and the slots of removed nodes, which share its definition.
        if (id == CONTENT_UNKNOWN || id_to_def_[id] == unknown_def_.get()) continue;
        const Groups& g = id_to_def_[id]->groups;
        if (std::all_of(groups.begin(), groups.end(),
                        [&](const std::string& name) { return group_rating(g, name) != 0; }))
          ids.insert(ContentId(id));
      }
    } else {
      ContentId id;
      // Names that are not nodes are left out silently.
      if (try_get_content_id(entry, id)) ids.insert(id);
    }
  }
  return std::vector<ContentId>(ids.begin(), ids.end());
}

// Follows aliases, and unlike override_item() does not restore name, owner and type afterwards, so
// the caller must leave them alone.
ItemDef* ContentRegistry::find_item_mut(std::string_view name) {
  const Entry* e = find_entry(name);
  return e ? e->def.get() : nullptr;
}

NodeDef* ContentRegistry::find_node_mut(std::string_view name) {
  const Entry* e = find_entry(name);
  return e ? e->node : nullptr;
}

int ContentRegistry::raillike_group(std::string_view name) {
  if (auto it = raillike_groups_.find(name); it != raillike_groups_.end()) return it->second;
  // Ids start at 1 and entries are not removed here, so the size plus one is unused: the first
  // name gets 1, the second 2, and asking again returns the same id.
  const int id = int(raillike_groups_.size()) + 1;
  raillike_groups_.emplace(std::string(name), id);
  return id;
}

void ContentRegistry::freeze() { frozen_ = true; }

}  // namespace engine
