#pragma once
// The object store: every player and entity of one server, with generational ids, a spatial
// index by map block, the entity step and physics, storage of entities in their map blocks,
// the built-in falling and attached node rules, and the hooks through which the server plugs
// in behaviour that lives above this layer.
//
// Order: queries and steps visit objects in the order they were created (activated).
// Removal: ObjectRef::remove() takes effect at once for every query and handle; the memory is
// freed by flush_removed(), which the server calls at its phase boundaries (step() calls it
// at its end too).

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/tool_capabilities.h"
#include "engine/content/types.h"
#include "engine/objects/object_ref.h"
#include "engine/objects/physics.h"
#include "engine/world/static_object.h"

namespace engine {

class ContentRegistry;
struct EntityDef;
class Log;
class Map;
class Random;
class Settings;
class ServerObject;
class PlayerObject;
class BuiltinItem;
struct NodeMetaTable;
struct NodeDef;

// The engine's knockback: no push for damage 0 or an `immortal` target; otherwise up to 8
// nodes per second growing with the damage, 10 % more within 2 nodes, 10 % less beyond 4.
double default_calculate_knockback(ObjectRef target, ObjectRef hitter,
                                   double time_from_last_punch, const ToolCapabilities& caps,
                                   Vec3 dir, double distance, int damage);

// The one rule for whether a node of `def` with `param2` at `pos` has the support its
// `attached_node` rating asks for, used when placing it and when checking it after changes
// around it. The support is the neighbour at: 2 below, 3 above, 4 the side the facing's back
// points to (below for kinds without a facing); any other positive rating behaves as 1, the
// side a wall-mounted node is mounted on (below for other kinds). A walkable neighbour holds
// the node, and so do neighbours that are not loaded ("ignore": nothing drops at the border of
// the loaded world) and unknown nodes. A rating of 0 or less needs no support.
bool has_attached_support(const Map& map, const NodeDef& def, Pos pos, uint8_t param2, int rating);

// The map block an object position lies in; positions far beyond the map (objects may be
// anywhere finite) are clamped first, so the result is always defined.
Pos object_block(Vec3 pos);

// An object in the spatial index: its position (kept up to date with every move) and its
// place in the creation order, next to each other for the queries' scans.
struct ObjectIndexEntry {
  Vec3 pos;
  ServerObject* object = nullptr;
  uint32_t rank = 0;
};

class ObjectStore {
 public:
  // Installs the store into the map's hooks (block activation and deactivation, node
  // changes, object counts and ray casts); the destructor takes them out again.
  ObjectStore(ContentRegistry& content, Map& map, Log& log, Random& random,
              const Settings& settings);
  ~ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  ContentRegistry& content() { return content_; }
  Map& map() { return map_; }
  const Map& map() const { return map_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  const Settings& settings() const { return settings_; }

  // ---- Objects ----
  // A new entity of a registered kind, activated with `staticdata` (dtime_s 0). An empty
  // handle when the name is not registered or the activation removed the entity.
  ObjectRef add_entity(Vec3 pos, std::string_view name, const std::string& staticdata = "");
  // A dropped item ("__builtin:item") holding `stack`; empty for an empty stack.
  ObjectRef add_item(Vec3 pos, const ItemStack& stack);
  // The object of a connecting player (an existing one of that name is returned as it is).
  ObjectRef add_player(const std::string& name, Vec3 pos);
  // A player leaves: it is detached from its parent and its children from it (each parent
  // entity's on_detach_child runs), then it is removed.
  void remove_player(const std::string& name);
  ObjectRef find_player(std::string_view name) const;
  // Connected players in the order they joined.
  std::vector<ObjectRef> players() const;
  ObjectRef ref(ObjectId id) { return ObjectRef(this, id); }
  // The live object of an id, or nullptr when it is gone or the id is stale.
  ServerObject* get(ObjectId id) const;
  // Whether the id names a live player; the live dropped item it names, or nullptr.
  bool is_live_player(ObjectId id) const {
    const Slot* s = live_slot(id);
    return s && s->player;
  }
  BuiltinItem* live_item(ObjectId id) const;
  const EntityDef* live_entity_def(ObjectId id) const {
    const Slot* s = live_slot(id);
    return s ? s->def : nullptr;
  }
  // Removes an entity or a leaving player (see remove_player): detaches it at once.
  void remove(ObjectId id);
  // Frees removed objects (running each removed entity's on_deactivate(true)).
  void flush_removed();
  // Live objects, in creation order.
  std::vector<ObjectRef> all_objects() const;
  // Calls `visit(ServerObject&)` for every live object, in creation order, without copying
  // the list: the visitor must not add or remove objects.
  template <class Visit>
  void for_each_object(Visit&& visit) const {
    for (ObjectId id : order_)
      if (ServerObject* o = get(id)) visit(*o);
  }
  // One more than the largest slot index an object id can have now (ids index arrays).
  size_t slot_count() const { return slots_.size(); }
  size_t object_count() const { return live_count_; }

  // ---- Queries (object positions; creation order) ----
  // Any radius and box is safe: a NaN or negative radius or a box with a NaN or infinite
  // corner finds nothing, and huge ones (up to infinity for the radius) find what lies in
  // them without overflowing anything.
  std::vector<ObjectRef> get_objects_inside_radius(Vec3 pos, double radius) const;
  // The same into `out` (replacing what it held), for callers that query every step.
  void get_objects_inside_radius(Vec3 pos, double radius, std::vector<ObjectRef>& out) const;
  // Objects whose position lies in the box (corners in any order, both included).
  std::vector<ObjectRef> get_objects_in_area(Vec3 min, Vec3 max) const;
  void get_objects_in_area(Vec3 min, Vec3 max, std::vector<ObjectRef>& out) const;
  // Objects whose position lies in the map block (periodic node callbacks count them).
  int active_object_count(Pos blockpos) const;
  // Pointable objects whose selection box the segment meets: (distance from `from`, hit)
  // pairs, nearest first.
  void raycast_objects(Vec3 from, Vec3 to,
                       std::vector<std::pair<double, PointedThing>>& out) const;

  // ---- The step ----
  // Moves every object not attached to another (physics for physical entities, integration
  // for the others, falling, node damage, drowning and breath for players), runs each
  // entity's on_step, moves attached objects with their parents, stores entities that left
  // the active area, and flushes removed objects.
  void step(double dtime);
  // Players fall, land (fall damage) and are knocked back only while this is on.
  bool player_physics = true;
  // While on, step() sums the wall-clock time the entities' on_step callbacks take (turning
  // it on starts the sum afresh).
  void set_step_timing(bool on);
  double entity_step_seconds() const { return entity_step_seconds_; }

  // ---- Storage in map blocks ----
  // Brings back the entities stored in the block (each gets on_activate with `dtime_s`, the
  // seconds the block was away). Unregistered kinds stay stored.
  void activate_block(Pos blockpos, double dtime_s);
  // Stores the block's entities with static_save (name, static data, position, velocity,
  // yaw, health) and drops the others; each gets on_deactivate(false).
  void deactivate_block(Pos blockpos);
  // Stores every entity (at shutdown, before the map's final save).
  void deactivate_all();
  // Before a save: writes a fresh record (as deactivation would store it) of every active
  // entity with static_save into the block it is in now, replacing the record written for it
  // before (the blocks that change are marked for saving), so that a world reopened after a
  // crash finds each such entity once. Such a record leaves its block when the entity is
  // stored or removed, and a block activated while the entity is still active does not
  // bring it back.
  void save_snapshots();

  // ---- Falling and attached nodes ----
  // Checks the node at `pos` and, as nodes start to fall or drop, the nodes around them:
  // `falling_node` nodes over a node that does not hold them start falling; `attached_node`
  // nodes whose support is gone drop their items. Runs as a loop; a call made while a check
  // runs (through the map's node-changed hook) joins the running one.
  void check_for_falling(Pos pos);
  // The single-node check; true when the node started falling or dropped.
  bool check_single_for_falling(Pos pos);
  // Turns the node at `pos` into a falling node entity carrying it and its metadata.
  ObjectRef spawn_falling_node(Pos pos);
  // Removes the node at `pos` and drops its items there (an attached node whose support
  // went).
  void drop_attached_node(Pos pos);

  // ---- Hooks the server sets (empty ones fall back to the engine's own behaviour) ----
  // Push speed of a punched player; empty: default_calculate_knockback.
  std::function<double(ObjectRef target, ObjectRef hitter, double time_from_last_punch,
                       const ToolCapabilities& caps, Vec3 dir, double distance, int damage)>
      calculate_knockback;
  // The punch-player hooks; true: the engine applies no damage. Empty: none.
  std::function<bool(ObjectRef player, ObjectRef hitter, double time_from_last_punch,
                     const ToolCapabilities& caps, Vec3 dir, int damage)>
      on_punchplayer;
  // The health-change hooks of players: may change the change (returned). Empty: unchanged.
  std::function<int(ObjectRef player, int hp_change, const HpChangeReason& reason)>
      on_player_hpchange;
  // A player's health reached 0 (the death hooks). Empty: nothing more happens.
  std::function<void(ObjectRef player, const HpChangeReason& reason)> on_player_death;
  // The drops of a node dug with a tool name; empty: get_node_drops with this store's
  // generator.
  std::function<std::vector<ItemStack>(const Node& node, const std::string& toolname)>
      get_node_drops;
  // Clears a non-buildable node a falling node lands in (the engine's digging with no
  // digger); true when the cell is free afterwards. Empty: the node is removed and its items
  // dropped.
  std::function<bool(Pos pos, const Node& node)> clear_node_for_falling;
  // Plays a one-off sound at a position (node fall and place sounds). Empty: silent.
  std::function<void(const SimpleSound& sound, Vec3 pos)> play_sound;
  // A player was put somewhere by set_pos (not by walking): the server brings the world
  // around the new position in at once. Empty: nothing.
  std::function<void(ObjectRef player)> on_player_moved;

  // ---- Engine internals used by ObjectRef and the built-in entities ----
  void set_pos(ServerObject& obj, Vec3 pos);
  void set_hp(ServerObject& obj, int hp, const HpChangeReason& reason);
  uint16_t punch(ServerObject& target, ObjectRef puncher, double time_from_last_punch,
                 const ToolCapabilities& caps, std::optional<Vec3> dir);
  void set_attach(ServerObject& child, ObjectRef parent, const std::string& bone, Vec3 position,
                  Vec3 rotation, bool forced_visible);
  void set_detach(ServerObject& child);
  void set_properties(ServerObject& obj, const ObjectProperties& props);
  // Runs an entity callback, logging an exception that escapes it with the entity's name and
  // owner instead of passing it on.
  void dispatch(ServerObject& obj, const char* what, const std::function<void()>& f);
  // The node drops through the hook (or the engine's rule).
  std::vector<ItemStack> node_drops(const Node& node, const std::string& toolname);
  // Gravity of the world (setting "movement_gravity", 9.81 by default).
  double gravity() const;
  // The `immortal` armour group, or a player while "enable_damage" is off.
  bool is_immortal(const ServerObject& obj) const;

 private:
  // What queries over many objects ask is kept in the slot, so that they need not touch the
  // objects themselves.
  struct Slot {
    std::unique_ptr<ServerObject> object;
    uint32_t generation = 0;
    bool live = false;    // the object is there and not removed
    bool player = false;  // it is a player
    bool item = false;    // it is a dropped item (its entity a BuiltinItem)
    const EntityDef* def = nullptr;  // its kind's definition (entities)
  };

  ObjectId insert(std::unique_ptr<ServerObject> obj);
  const Slot* live_slot(ObjectId id) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.live && s.generation == id.generation ? &s : nullptr;
  }
  // Makes and inserts an entity of `def` (its properties and owner; `hp` 0 or less takes the
  // definition's hp_max) before its on_activate runs. nullptr, logged, when the factory fails.
  ServerObject* create_entity(const EntityDef& def, Vec3 pos, Vec3 velocity, Vec3 rotation, int hp);
  ServerObject* get_any(ObjectId id) const;  // also removed but not yet flushed ones
  void mark_gone(ServerObject& obj);
  void index_add(ServerObject& obj);
  void index_remove(ServerObject& obj);
  // Brings the object's index entry up to date with its position (call after every move).
  void index_update(ServerObject& obj);
  // Calls `visit(const ObjectIndexEntry&)` for every object indexed in the blocks of the
  // block box (any box: a huge one walks the filled buckets instead).
  template <class Visit>
  void visit_blocks(Pos lo, Pos hi, Visit&& visit) const;
  void note_reach(const ObjectProperties& props);
  // Replaces `out` with the objects of `ranks` (emptied), in creation order.
  void refs_in_order(std::vector<uint32_t>& ranks, std::vector<ObjectRef>& out) const;
  // Gives every object its place in order_ again (after a flush dropped some).
  void renumber();
  void detach_all(ServerObject& obj);
  void step_entity(ServerObject& obj, double dtime);
  void step_player(PlayerObject& player, double dtime);
  void player_environment(PlayerObject& player, double dtime);
  void player_fall(PlayerObject& player, double dtime);
  void move_physical(ServerObject& obj, double dtime, MoveResult& result);
  void update_attached(ServerObject& obj);
  void update_descendants(ServerObject& root);
  void store_entity(ServerObject& obj, Pos blockpos);
  // The record storing the entity would write (its get_staticdata runs).
  StaticObject static_record(ServerObject& obj);
  // Takes the entity's save-time record out of its block, if it has one.
  void drop_snapshot(ObjectId id);
  // Whether `record` in the block is the save-time record of an entity still active that
  // is not in `matched` yet (it is added there).
  bool is_live_snapshot(Pos blockpos, const StaticObject& record, std::vector<ObjectId>& matched);
  void run_falling_checks();

  ContentRegistry& content_;
  Map& map_;
  Log& log_;
  Random& random_;
  const Settings& settings_;

  std::vector<Slot> slots_;
  std::vector<uint32_t> free_slots_;
  std::vector<ObjectId> removed_;  // gone, awaiting flush
  std::vector<ObjectId> order_;    // creation order (flushed ids dropped at each flush)
  uint64_t next_serial_ = 1;
  size_t live_count_ = 0;
  std::unordered_map<Pos, std::vector<ObjectIndexEntry>, PosHash> index_;
  // Query scratch: the ranks found, and one bit per rank to put them in order.
  mutable std::vector<uint32_t> found_ranks_;
  mutable std::vector<uint64_t> rank_bits_;
  std::vector<ObjectId> player_ids_;  // join order

  // How far selection boxes reach from their object's position (grows, never shrinks).
  double max_selection_reach_ = 3;
  double max_collision_reach_ = 3;  // the same for collision boxes

  bool step_timing_ = false;
  double entity_step_seconds_ = 0;

  PhysicsScratch scratch_;
  std::vector<ObjectObstacle> obstacles_;

  // Which of the falling (FALLS) and attached (HANGS) rules a node kind has.
  static constexpr uint8_t FALLS = 1, HANGS = 2;
  uint8_t fall_rules(ContentId id);
  std::vector<uint8_t> fall_rules_;  // by content id, once the registry is frozen

  // The save-time records in blocks, by block, and the block of each entity's record.
  struct Snapshot {
    ObjectId id;
    StaticObject record;
  };
  std::unordered_map<Pos, std::vector<Snapshot>, PosHash> snapshots_;
  std::map<ObjectId, Pos> snapshot_block_;

  // Falling checks waiting to run, and whether a check is running.
  std::vector<Pos> falling_stack_;
  bool checking_falling_ = false;
};

template <class Visit>
void ObjectStore::visit_blocks(Pos lo, Pos hi, Visit&& visit) const {
  if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return;
  // In doubles: the sides of a box from far corners multiply past 64 bits.
  const double volume = (double(hi.x) - lo.x + 1) * (double(hi.y) - lo.y + 1) *
                        (double(hi.z) - lo.z + 1);
  if (volume > double(index_.size())) {
    // Fewer filled buckets than blocks in the box: walk the buckets.
    const Box box(lo, hi);
    for (const auto& [blockpos, entries] : index_)
      if (box.contains(blockpos))
        for (const ObjectIndexEntry& e : entries) visit(e);
    return;
  }
  for (int64_t z = lo.z; z <= hi.z; ++z)
    for (int64_t y = lo.y; y <= hi.y; ++y)
      for (int64_t x = lo.x; x <= hi.x; ++x) {
        auto it = index_.find({int32_t(x), int32_t(y), int32_t(z)});
        if (it == index_.end()) continue;
        for (const ObjectIndexEntry& e : it->second) visit(e);
      }
}

}  // namespace engine
