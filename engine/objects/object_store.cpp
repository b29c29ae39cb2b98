/*
 * Owns the players and entities: each sits in a reusable slot, in a creation-ordered id list and
 * in a per-block bucket, and is named by slot index plus generation. insert fills all three;
 * mark_gone then hides an object from get and from the buckets at once, while its memory stays
 * until flush_removed has run the last callbacks. In between, references remain usable, so code
 * that has run a callback checks gone_ or calls get again. Whatever changes a position must call
 * index_update, since spatial queries take their candidates from the buckets. Map callbacks
 * installed by the constructor drive block activation and storage.
 */
#include "engine/objects/object_store.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/core/settings_table.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/entity.h"
#include "engine/objects/node_drops.h"
#include "engine/objects/player_object.h"
#include "engine/objects/server_object.h"
#include "engine/objects/value_text.h"
#include "engine/world/map.h"
#include "engine/world/raycast.h"

namespace engine {

namespace {

// Positions far beyond the map still index safely.
constexpr double INDEX_LIMIT = 1e9;

// The clamp comes before the conversion to node coordinates, so the infinite corner of a search
// becomes 1e9. NaN would pass through std::clamp unchanged, which is why set_pos and the queries
// test their input first.
Pos index_node_pos(Vec3 v) {
  auto c = [](double x) { return std::clamp(x, -INDEX_LIMIT, INDEX_LIMIT); };
  return to_node_pos({c(v.x), c(v.y), c(v.z)});
}

Pos index_block(Vec3 v) { return object_block(v); }

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Turns an attachment offset (tenths of a node) by a yaw: yaw θ maps +z to (-sin θ, 0, cos θ).
Vec3 turned_offset(Vec3 offset, double yaw) {
  // An offset of (0, 0, 10) is one node along +z; at a yaw of π/2 it comes out as (-1, 0, 0).
  // Height is scaled but not turned.
  const Vec3 o = offset / 10.0;
  const double c = std::cos(yaw), s = std::sin(yaw);
  return {o.x * c - o.z * s, o.y, o.x * s + o.z * c};
}

// A player's heading lives in look_yaw, so things attached to a player swing round with the view.
double yaw_of(const ServerObject& o) {
  if (o.is_player()) return static_cast<const PlayerObject&>(o).look_yaw;
  return o.rotation.y;
}

}  // namespace

// Filing and searching must share this clamped mapping, or a search would look in other buckets
// than those that objects beyond the limit were filed under.
Pos object_block(Vec3 pos) { return block_of(index_node_pos(pos)); }

double default_calculate_knockback(ObjectRef target, ObjectRef, double, const ToolCapabilities&,
                                   Vec3, double distance, int damage) {
  // No damage means no push, and immortal targets stay put even when the punch computed some
  // damage.
  if (damage == 0 || group_rating(target.get_armor_groups(), "immortal") != 0) return 0.0;
  // Approaches 8 nodes per second; half of it at 4 damage.
  constexpr double MAX_PUSH = 8.0;
  // The gap to 8 halves with every 4 points of damage: 4 damage gives 4, 8 gives 6 and 12 gives 7.
  double push = MAX_PUSH - MAX_PUSH * std::exp(-std::log(2.0) / 4.0 * damage);
  // At 4 damage this makes 4.4 below two nodes and 3.6 beyond four; from 2 to 4 inclusive the push
  // stays 4. punch passes distance 0 when there is no puncher object, which counts as near.
  if (distance < 2.0)
    push *= 1.1;
  else if (distance > 4.0)
    push *= 0.9;
  return push;
}

ObjectStore::ObjectStore(ContentRegistry& content, Map& map, Log& log, Random& random,
                         const Settings& settings)
    : content_(content), map_(map), log_(log), random_(random), settings_(settings) {
  // The callbacks capture this, so the store has to stay at one address, and the map has to
  // outlive it because the destructor writes to the map again.
  map_.on_block_activated = [this](Pos blockpos, double dtime_s) {
    activate_block(blockpos, dtime_s);
  };
  map_.on_block_deactivating = [this](Pos blockpos) { deactivate_block(blockpos); };
  map_.on_neighbour_changed = [this](Pos pos) { check_for_falling(pos); };
  map_.count_active_objects = [this](Pos blockpos) { return active_object_count(blockpos); };
  map_.ray_objects = [this](Vec3 from, Vec3 to,
                            std::vector<std::pair<double, PointedThing>>& out) {
    raycast_objects(from, to, out);
  };
}

ObjectStore::~ObjectStore() {
  // A map that lives on must not call into a destroyed store.
  map_.on_block_activated = nullptr;
  map_.on_block_deactivating = nullptr;
  map_.on_neighbour_changed = nullptr;
  map_.count_active_objects = nullptr;
  map_.ray_objects = nullptr;
}

double ObjectStore::gravity() const { return settings_.get_number(setting::movement_gravity); }

// Runs one entity callback and turns a std::exception into a log line, so that one failing entity
// does not end the step for the others. What the callback did before it threw stays done. It may
// also have removed obj; reading obj afterwards works because the memory is kept until
// flush_removed.
void ObjectStore::dispatch(ServerObject& obj, const char* what, const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log_.error("entity \"" + obj.entity_name + "\" (" +
               (obj.owner.empty() ? std::string("the engine") : "package \"" + obj.owner + "\"") +
               ") " + what + ": " + e.what());
  }
}

std::vector<ItemStack> ObjectStore::node_drops(const Node& node, const std::string& toolname) {
  // An installed hook replaces the registry's drop rules entirely.
  if (get_node_drops) return get_node_drops(node, toolname);
  // Qualified because the plain name would find the class's own get_node_drops.
  return engine::get_node_drops(content_, node, toolname, random_);
}

// ---------------------------------------------------------------------------------------------
// Ids and the spatial index

ObjectId ObjectStore::insert(std::unique_ptr<ServerObject> obj) {
  uint32_t index;
  // The slot freed last is reused first, which keeps slots_ from growing while holes exist.
  if (!free_slots_.empty()) {
    index = free_slots_.back();
    free_slots_.pop_back();
  } else {
    index = uint32_t(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  // Reuse raises the generation, so stale ids stop matching: once slot 5 goes from generation 1 to
  // 2, {5, 1} finds nothing and {5, 2} finds the new object. Zero is skipped when the counter
  // wraps.
  if (++slot.generation == 0) slot.generation = 1;
  obj->id_ = {index, slot.generation};
  // Unlike the rank, the serial is not renumbered when objects go, so it can order objects by age
  // at any time.
  obj->serial_ = next_serial_++;
  // Taken before the push_back below, so that order_[rank_] is this object's own id; refs_in_order
  // depends on that.
  obj->rank_ = uint32_t(order_.size());
  ServerObject& ref = *obj;
  slot.object = std::move(obj);
  slot.live = true;
  slot.player = ref.is_player();
  // Copied once, so item_entity has to be set before insert is called, as create_entity does.
  slot.item = ref.item_entity != nullptr;
  slot.def = ref.def;
  ++live_count_;
  order_.push_back(ref.id_);
  index_add(ref);
  note_reach(ref.props);
  return ref.id_;
}

// Also finds objects that are marked gone but not yet freed. Attachment clean-up and the last
// callbacks need those; other code should use get.
ServerObject* ObjectStore::get_any(ObjectId id) const {
  if (!id.valid() || id.index >= slots_.size()) return nullptr;
  const Slot& slot = slots_[id.index];
  if (slot.generation != id.generation) return nullptr;
  return slot.object.get();
}

ServerObject* ObjectStore::get(ObjectId id) const {
  const Slot* s = live_slot(id);
  return s ? s->object.get() : nullptr;
}

// The slot's flag answers for non-items without touching the object, and the cast itself was done
// once in create_entity.
BuiltinItem* ObjectStore::live_item(ObjectId id) const {
  const Slot* s = live_slot(id);
  return s && s->item ? s->object->item_entity : nullptr;
}

void ObjectStore::index_add(ServerObject& obj) {
  obj.index_block_ = index_block(obj.pos);
  std::vector<ObjectIndexEntry>& bucket = index_[obj.index_block_];
  obj.index_bucket_ = &bucket;  // the map's values stay in place until their key goes
  obj.index_slot_ = uint32_t(bucket.size());
  // The entry carries copies of position and rank so that queries can test and sort without
  // following the pointer. index_update and renumber keep the copies current.
  bucket.push_back({obj.pos, &obj, obj.rank_});
  obj.indexed_ = true;
}

void ObjectStore::index_remove(ServerObject& obj) {
  if (!obj.indexed_) return;
  std::vector<ObjectIndexEntry>& bucket = *obj.index_bucket_;
  // The last entry fills the hole, so removal takes constant time but bucket order is arbitrary.
  // The moved object must learn its new slot before the pop; when obj is itself last, both
  // assignments change nothing.
  bucket[obj.index_slot_] = bucket.back();
  bucket[obj.index_slot_].object->index_slot_ = obj.index_slot_;
  bucket.pop_back();
  // The key is the remembered block, not one computed from pos, because index_update calls this
  // after pos has changed. The bucket pointer is dead after the erase.
  if (bucket.empty()) index_.erase(obj.index_block_);
  obj.index_bucket_ = nullptr;
  obj.indexed_ = false;
}

void ObjectStore::index_update(ServerObject& obj) {
  // A gone object has left the index, and moving it must not file it again.
  if (!obj.indexed_) return;
  // Most of the work is saved while the object stays in its block: just the position copy is
  // refreshed.
  if (index_block(obj.pos) == obj.index_block_) {
    (*obj.index_bucket_)[obj.index_slot_].pos = obj.pos;
    return;
  }
  index_remove(obj);
  index_add(obj);
}

// Needed after order_ has shrunk, because ranks are positions in it. Both the object's rank and
// the copy in its bucket entry change; updating one alone would make queries return the wrong
// objects.
void ObjectStore::renumber() {
  for (size_t i = 0; i < order_.size(); ++i) {
    ServerObject* o = get_any(order_[i]);
    if (!o) continue;
    o->rank_ = uint32_t(i);
    if (o->indexed_) (*o->index_bucket_)[o->index_slot_].rank = uint32_t(i);
  }
}

void ObjectStore::mark_gone(ServerObject& obj) {
  if (obj.gone_) return;
  // Set before the snapshot is dropped, since that may load a block and whatever it sets off
  // should already find the object gone.
  obj.gone_ = true;
  slots_[obj.id_.index].live = false;
  // Stored or removed: its save-time record must not bring it back.
  if (!obj.is_player()) drop_snapshot(obj.id_);
  index_remove(obj);
  // Only queued here: callers up the stack may still be using the object.
  removed_.push_back(obj.id_);
  --live_count_;
  if (obj.is_player()) std::erase(player_ids_, obj.id_);
}

std::vector<ObjectRef> ObjectStore::all_objects() const {
  std::vector<ObjectRef> out;
  out.reserve(live_count_);
  for (ObjectId id : order_)
    if (get(id)) out.emplace_back(const_cast<ObjectStore*>(this), id);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Adding and removing

ObjectRef ObjectStore::add_entity(Vec3 pos, std::string_view name, const std::string& staticdata) {
  // Creates the entity, then hands it its static data through on_activate. The result is an empty
  // handle when the name is unknown, the position is not finite, the factory throws, or the entity
  // removes itself while activating.
  const EntityDef* def = content_.find_entity(name);
  if (!def) {
    log_.warning("add_entity: entity \"" + std::string(name) + "\" is not registered");
    return {};
  }
  if (!finite(pos)) return {};
  ServerObject* o = create_entity(*def, pos, Vec3{}, Vec3{}, 0);
  if (!o) return {};
  const ObjectId id = o->id_;
  dispatch(*o, "on_activate", [&] { o->entity->on_activate(staticdata, 0.0); });
  if (o->gone_) return {};
  return ObjectRef(this, id);
}

// Builds and registers an entity but leaves on_activate to the caller, since a new entity and one
// read back from a block get different data and elapsed time. The returned pointer holds until
// flush_removed frees the object.
ServerObject* ObjectStore::create_entity(const EntityDef& def, Vec3 pos, Vec3 velocity,
                                         Vec3 rotation, int hp) {
  auto obj = std::make_unique<ServerObject>(ServerObject::Kind::Entity);
  obj->pos = pos;
  obj->velocity = velocity;
  obj->rotation = rotation;
  obj->props = def.initial_properties;
  // Zero or less stands for full health, which is how add_entity asks for it.
  obj->hp = hp > 0 ? hp : obj->props.hp_max;
  obj->entity_name = def.name;
  obj->owner = def.owner;
  obj->def = &def;
  ServerObject& o = *obj;
  try {
    o.entity = def.factory ? def.factory() : std::make_unique<Entity>();
  } catch (const std::exception& e) {
    log_.error("entity \"" + def.name + "\": its factory failed: " + e.what());
    return nullptr;
  }
  // A factory may also return nothing; the rest of the store relies on entities having an object
  // to call.
  if (!o.entity) o.entity = std::make_unique<Entity>();
  o.item_entity = dynamic_cast<BuiltinItem*>(o.entity.get());
  const ObjectId id = insert(std::move(obj));
  // The id exists only after insert, so the factory and constructor cannot use self_; on_activate
  // is the first callback that can.
  o.entity->self_ = ObjectRef(this, id);
  o.entity->name_ = o.entity_name;
  return &o;
}

ObjectRef ObjectStore::add_item(Vec3 pos, const ItemStack& stack) {
  if (stack.empty() || stack.name() == "air" || stack.name() == "ignore") return {};
  // The stack travels as static data, so a fresh drop and one read back from a block start through
  // the same on_activate.
  return add_entity(pos, BUILTIN_ITEM, stack.to_string());
}

ObjectRef ObjectStore::add_player(const std::string& name, Vec3 pos) {
  // Adding a name twice returns the player already there and ignores the new position.
  if (ObjectRef existing = find_player(name)) return existing;
  auto obj = std::make_unique<PlayerObject>(name);
  obj->pos = finite(pos) ? pos : Vec3{};
  ObjectId id = insert(std::move(obj));
  player_ids_.push_back(id);
  return ObjectRef(this, id);
}

void ObjectStore::remove_player(const std::string& name) {
  ObjectRef p = find_player(name);
  if (ServerObject* o = p.get()) {
    detach_all(*o);
    mark_gone(*o);
  }
}

ObjectRef ObjectStore::find_player(std::string_view name) const {
  for (ObjectId id : player_ids_) {
    ServerObject* o = get(id);
    // The cast holds because add_player alone puts ids in player_ids_, and mark_gone takes them
    // out.
    if (o && static_cast<PlayerObject*>(o)->name() == name)
      return ObjectRef(const_cast<ObjectStore*>(this), id);
  }
  return {};
}

std::vector<ObjectRef> ObjectStore::players() const {
  std::vector<ObjectRef> out;
  for (ObjectId id : player_ids_)
    if (get(id)) out.emplace_back(const_cast<ObjectStore*>(this), id);
  return out;
}

void ObjectStore::remove(ObjectId id) {
  ServerObject* o = get(id);
  if (!o) return;
  // Detach first, so that the parent's on_detach_child still sees a live child.
  detach_all(*o);
  mark_gone(*o);
}

void ObjectStore::flush_removed() {
  // Callbacks in a batch can remove further objects. Those land in the emptied removed_ and get a
  // round of their own, while the batch being walked stays unchanged.
  while (!removed_.empty()) {
    std::vector<ObjectId> batch;
    batch.swap(removed_);
    for (ObjectId id : batch) {
      ServerObject* o = get_any(id);
      if (!o) continue;
      // store_entity has already told the entities it stored, with false; the flag keeps them from
      // hearing it twice. Here true means removed for good.
      if (o->entity && !o->deactivated_) {
        o->deactivated_ = true;
        dispatch(*o, "on_deactivate", [&] { o->entity->on_deactivate(true); });
      }
    }
    // Freeing waits until the whole batch has been told, so no callback in it meets a half-freed
    // neighbour.
    for (ObjectId id : batch) {
      Slot& slot = slots_[id.index];
      if (slot.generation != id.generation || !slot.object) continue;
      slot.object.reset();
      // The index becomes reusable only now, so no new object can take the slot while the old one
      // is still in memory.
      free_slots_.push_back(id.index);
    }
  }
  const size_t before = order_.size();
  // Compacted once at the end. Until then freed ids keep their places, so ranks given to objects
  // created by the callbacks stay correct.
  std::erase_if(order_, [this](ObjectId id) { return get_any(id) == nullptr; });
  if (order_.size() != before) renumber();
}

// ---------------------------------------------------------------------------------------------
// Queries

void ObjectStore::refs_in_order(std::vector<uint32_t>& ranks, std::vector<ObjectRef>& out) const {
  out.clear();
  out.reserve(ranks.size());
  auto* self = const_cast<ObjectStore*>(this);
  // Small results are sorted directly; for large ones a pass over bits avoids the sort.
  if (ranks.size() < 64) {
    std::sort(ranks.begin(), ranks.end());
  } else {
    // One bit per object in creation order: set the found ones, then read them back in
    // order (clearing the words again as they are read).
    const size_t words = (order_.size() + 63) / 64;
    // Rounded up to whole words: 130 objects need 3.
    if (rank_bits_.size() < words) rank_bits_.resize(words, 0);
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint32_t r : ranks) {
      // Rank 70 sets bit 6 of word 1. An object has one bucket entry, so no rank occurs twice and
      // none is lost by merging.
      rank_bits_[r / 64] |= uint64_t(1) << (r % 64);
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
    ranks.clear();
    // Words outside lo to hi were not touched. Zeroing the visited ones leaves the whole array
    // clear, which the next call counts on.
    for (uint32_t w = lo / 64; w <= hi / 64; ++w) {
      uint64_t bits = rank_bits_[w];
      rank_bits_[w] = 0;
      while (bits) {
        const int b = std::countr_zero(bits);
        // Clears the lowest set bit: 1010 in binary yields bit 1, becomes 1000, then yields bit 3.
        bits &= bits - 1;
        ranks.push_back(w * 64 + uint32_t(b));
      }
    }
  }
  for (uint32_t r : ranks) out.emplace_back(self, order_[r]);
  ranks.clear();
}

std::vector<ObjectRef> ObjectStore::get_objects_inside_radius(Vec3 pos, double radius) const {
  std::vector<ObjectRef> out;
  get_objects_inside_radius(pos, radius, out);
  return out;
}

void ObjectStore::get_objects_inside_radius(Vec3 pos, double radius,
                                            std::vector<ObjectRef>& out) const {
  out.clear();
  // Written as a negation so that a NaN radius is refused along with negative ones.
  if (!(radius >= 0) || !finite(pos)) return;
  // The corners are clamped to the index's limits before they become blocks (an infinite
  // radius reaches every bucket); the distance test uses the radius itself.
  const Vec3 r{radius, radius, radius};
  const double r2 = radius * radius;
  // This scratch list is shared by the queries and keeps its capacity between calls, so one query
  // must finish before the next starts.
  found_ranks_.clear();
  visit_blocks(index_block(pos - r), index_block(pos + r), [&](const ObjectIndexEntry& e) {
    // Measures to the object's position, not its box, and an object exactly on the radius counts.
    if ((e.pos - pos).length_sq() <= r2) found_ranks_.push_back(e.rank);
  });
  refs_in_order(found_ranks_, out);
}

std::vector<ObjectRef> ObjectStore::get_objects_in_area(Vec3 a, Vec3 b) const {
  std::vector<ObjectRef> out;
  get_objects_in_area(a, b, out);
  return out;
}

void ObjectStore::get_objects_in_area(Vec3 a, Vec3 b, std::vector<ObjectRef>& out) const {
  out.clear();
  if (!finite(a) || !finite(b)) return;
  // Lets the two corners come in any order.
  const Aabb box = Aabb(a, b).repaired();
  found_ranks_.clear();
  visit_blocks(index_block(box.min), index_block(box.max), [&](const ObjectIndexEntry& e) {
    if (box.contains(e.pos)) found_ranks_.push_back(e.rank);
  });
  refs_in_order(found_ranks_, out);
}

// Players and attached objects count too; gone ones do not, as mark_gone takes them out of their
// bucket.
int ObjectStore::active_object_count(Pos blockpos) const {
  auto it = index_.find(blockpos);
  return it == index_.end() ? 0 : int(it->second.size());
}

void ObjectStore::raycast_objects(Vec3 from, Vec3 to,
                                  std::vector<std::pair<double, PointedThing>>& out) const {
  if (!finite(from) || !finite(to)) return;
  const Vec3 d = to - from;
  const double length = d.length();
  // Objects are filed by position, yet a box can stick out into a neighbouring block. Widening the
  // search by the largest reach seen finds those as well.
  const Vec3 reach{max_selection_reach_, max_selection_reach_, max_selection_reach_};
  const Aabb seg = Aabb(from, to).repaired();
  // The caller's list may already hold hits; only the ones added here are sorted.
  const size_t first = out.size();
  visit_blocks(index_block(seg.min - reach), index_block(seg.max + reach), [&](const ObjectIndexEntry& e) {
    const ServerObject& o = *e.object;
    if (!o.props.pointable) return;
    const Aabb box = o.props.selectionbox.repaired().offset(o.pos);
    double tmin = 0;
    Pos normal;
    // Direction parts below 1e-12 count as parallel to the box's faces.
    if (!segment_box_entry(box, from, d, tmin, normal, 1e-12)) return;
    PointedThing pt = PointedThing::of_object(o.id_);
    pt.intersection_point = from + d * tmin;
    pt.intersection_normal = normal;
    // tmin is a fraction of the segment, so 0.25 on a ray of 8 nodes is stored as a distance of 2.
    out.emplace_back(tmin * length, pt);
  });
  std::sort(out.begin() + first, out.end(), [](const auto& a, const auto& b) {
    // Equal distances fall back to the id, because bucket order depends on earlier removals.
    if (a.first != b.first) return a.first < b.first;
    return a.second.object < b.second.object;
  });
}

// ---------------------------------------------------------------------------------------------
// Object state

void ObjectStore::set_pos(ServerObject& obj, Vec3 pos) {
  if (obj.attachment || !finite(pos)) return;  // attached objects follow their parent
  obj.pos = pos;
  // Ground contact belonged to the old place; the next physics step finds it again.
  obj.on_ground = false;
  index_update(obj);
  update_descendants(obj);
  if (obj.is_player()) {
    // Sent for moves made through this method; player_fall changes the position without it.
    static_cast<PlayerObject&>(obj).push_event(PlayerEvent("move").with("pos", vec_text(pos)));
    if (on_player_moved) on_player_moved(ObjectRef(this, obj.id()));
  }
}

void ObjectStore::set_properties(ServerObject& obj, const ObjectProperties& props) {
  obj.props = props;
  ++obj.props_version_;
  if (obj.is_player()) {
    auto& p = static_cast<PlayerObject&>(obj);
    if (p.props.hp_max < 0) p.props.hp_max = 0;
    // A lowered maximum pulls health down with it, 20 to 10 for a new maximum of 10. It is written
    // directly rather than through set_hp, so the health-change and death hooks do not run.
    if (p.hp > p.props.hp_max) {
      p.hp = p.props.hp_max;
      p.push_event(PlayerEvent("hp").with("hp", std::to_string(p.hp)));
    }
    if (p.breath > std::max(0, p.props.breath_max)) {
      p.breath = std::max(0, p.props.breath_max);
      p.push_event(PlayerEvent("breath").with("breath", std::to_string(p.breath)));
    }
    p.push_event(PlayerEvent("properties")
                     .with("visual", props.visual)
                     .with("mesh", props.mesh)
                     .with("visual_size", vec_text(props.visual_size))
                     .with("eye_height", number_text(props.eye_height))
                     .with("collisionbox", vec_text(props.collisionbox.min) + "," +
                                               vec_text(props.collisionbox.max))
                     .with("zoom_fov", number_text(props.zoom_fov))
                     .with("nametag", props.nametag));
  }
  note_reach(props);
}

// Keeps the largest distance any box has reached from its object's position, plus a margin of 1: a
// box from -0.5 to 1.5 gives 2.5. The values only grow. Too large a reach costs extra buckets in a
// search, while too small a one would miss objects.
void ObjectStore::note_reach(const ObjectProperties& props) {
  auto extent = [](const Aabb& b) {
    const Aabb s = b.repaired();
    return std::max({std::fabs(s.min.x), std::fabs(s.min.y), std::fabs(s.min.z),
                     std::fabs(s.max.x), std::fabs(s.max.y), std::fabs(s.max.z)});
  };
  const double sel = extent(props.selectionbox), col = extent(props.collisionbox);
  // An infinite box would stretch every later search over the whole index, so it is left out.
  if (std::isfinite(sel)) max_selection_reach_ = std::max(max_selection_reach_, sel + 1);
  if (std::isfinite(col)) max_collision_reach_ = std::max(max_collision_reach_, col + 1);
}

bool ObjectStore::is_immortal(const ServerObject& obj) const {
  if (group_rating(obj.armor_groups, "immortal") != 0) return true;
  // Turning damage off protects players; entities still need the armour group.
  return obj.is_player() && !settings_.get_bool("enable_damage", true);
}

void ObjectStore::set_hp(ServerObject& obj, int hp, const HpChangeReason& reason) {
  if (obj.gone_) return;
  hp = std::clamp(hp, 0, 65535);
  if (!obj.is_player()) {
    obj.hp = hp;
    if (hp == 0) {
      ObjectRef killer = reason.type == "punch" ? ObjectRef(this, reason.object) : ObjectRef();
      // Detaching comes before on_death, so parent and children are told while the entity is still
      // live. If on_death removes the entity itself, the remove below finds nothing to do.
      detach_all(obj);
      dispatch(obj, "on_death", [&] { obj.entity->on_death(killer); });
      remove(obj.id_);
    }
    return;
  }
  auto& p = static_cast<PlayerObject&>(obj);
  if (hp == p.hp) return;
  int change = hp - p.hp;
  // The hook's answer replaces the change: going from 20 to 15 passes -5, and an answer of -2
  // leaves 18.
  if (on_player_hpchange) change = on_player_hpchange(ObjectRef(this, p.id_), change, reason);
  if (p.gone_) return;
  // Summed in 64 bits because the hook may return any int.
  int new_hp = int(std::clamp<int64_t>(int64_t(p.hp) + change, 0, std::max(0, p.props.hp_max)));
  // Tested on the final value, so immortal players can still be healed.
  if (new_hp < p.hp && is_immortal(p)) return;
  const int old_hp = p.hp;
  if (new_hp == old_hp) return;
  p.hp = new_hp;
  p.push_event(PlayerEvent("hp").with("hp", std::to_string(new_hp)).with("reason", reason.type));
  // Death is reported only when health crosses from above zero to zero.
  if (old_hp > 0 && new_hp == 0 && on_player_death) on_player_death(ObjectRef(this, p.id_), reason);
}

uint16_t ObjectStore::punch(ServerObject& target, ObjectRef puncher, double time_from_last_punch,
                            const ToolCapabilities& caps, std::optional<Vec3> dir_opt) {
  if (target.gone_) return 0;
  const ServerObject* hitter = puncher.get();
  Vec3 dir = dir_opt ? *dir_opt : (hitter ? (target.pos - hitter->pos).normalize() : Vec3{});
  // A direction that is not finite becomes zero, so it cannot spoil the target's velocity; the
  // damage still applies.
  if (!finite(dir)) dir = {};
  uint16_t initial_wear = 0;
  if (hitter && hitter->is_player()) initial_wear = puncher.get_wielded_item().wear();
  const HitParams hit = get_hit_params(target.armor_groups, caps, time_from_last_punch, initial_wear);
  const ObjectId target_id = target.id_;
  // The punch's damage, with the puncher as its reason.
  auto take_damage = [&] {
    HpChangeReason reason;
    reason.type = "punch";
    reason.object = puncher.id();
    set_hp(target, target.hp - hit.hp, reason);
  };

  if (!target.is_player()) {
    // Stays false if on_punch throws, so the normal damage is then applied.
    bool handled = false;
    dispatch(target, "on_punch", [&] {
      handled = target.entity->on_punch(puncher, time_from_last_punch, caps, dir, hit.hp);
    });
    // The callback may have removed the target. The hit still happened, so the wear is returned.
    if (!get(target_id)) return hit.wear;
    if (!handled && hit.hp != 0) take_damage();
    return hit.wear;
  }

  // Refused before knockback and hooks, and without wear on the puncher's tool.
  if (is_immortal(target)) return 0;
  if (hitter && hitter->is_player() && !settings_.get_bool("enable_pvp", true)) return 0;
  ObjectRef target_ref(this, target_id);
  const double distance = hitter ? hitter->pos.distance(target.pos) : 0.0;
  const double push = calculate_knockback
                          ? calculate_knockback(target_ref, puncher, time_from_last_punch, caps,
                                                dir, distance, hit.hp)
                          : default_calculate_knockback(target_ref, puncher, time_from_last_punch,
                                                        caps, dir, distance, hit.hp);
  // The push comes before on_punchplayer, so a hook that answers true cancels the damage but not
  // the knockback.
  if (push != 0 && std::isfinite(push)) target_ref.add_velocity(dir * push);
  bool handled = false;
  if (on_punchplayer)
    handled = on_punchplayer(target_ref, puncher, time_from_last_punch, caps, dir, hit.hp);
  if (!handled && get(target_id)) take_damage();
  return hit.wear;
}

// ---------------------------------------------------------------------------------------------
// Attachment

void ObjectStore::set_attach(ServerObject& child, ObjectRef parent_ref, const std::string& bone,
                             Vec3 position, Vec3 rotation, bool forced_visible) {
  ServerObject* parent = parent_ref.get();
  if (!parent || parent == &child || child.gone_) return;
  // Refuse a parent that hangs (directly or further up) on the child.
  for (ServerObject* p = parent; p && p->attachment;) {
    p = get_any(p->attachment->parent);
    if (p == &child) {
      log_.warning("set_attach: refused an attachment that would make a loop");
      return;
    }
  }
  // Attaching again to the same parent just replaces bone and offsets: the child is not listed
  // twice and the parent gets no second callback.
  const bool same_parent = child.attachment && child.attachment->parent == parent->id_;
  if (child.attachment && !same_parent) set_detach(child);
  // The old parent's on_detach_child has run by now and may have removed either object.
  if (child.gone_ || parent->gone_) return;
  child.attachment = Attachment{parent->id_, bone, position, rotation, forced_visible};
  if (!same_parent) parent->children.push_back(child.id_);
  update_attached(child);
  update_descendants(child);
  if (child.is_player())
    static_cast<PlayerObject&>(child).push_event(PlayerEvent("attach")
                                                     .with("parent", std::to_string(parent->id_.index))
                                                     .with("bone", bone)
                                                     .with("position", vec_text(position))
                                                     .with("rotation", vec_text(rotation)));
  // Last, because the callback may detach or remove the child again and should see the attachment
  // complete.
  if (!same_parent && parent->entity) {
    ObjectRef child_ref(this, child.id_);
    dispatch(*parent, "on_attach_child", [&] { parent->entity->on_attach_child(child_ref); });
  }
}

void ObjectStore::set_detach(ServerObject& child) {
  if (!child.attachment) return;
  ServerObject* parent = get_any(child.attachment->parent);
  // Cleared before the callback, which therefore sees a free child; a nested set_detach returns at
  // once.
  child.attachment.reset();
  if (child.is_player())
    static_cast<PlayerObject&>(child).push_event(PlayerEvent("detach"));
  if (!parent) return;
  std::erase(parent->children, child.id_);
  if (parent->entity) {
    ObjectRef child_ref(this, child.id_);
    dispatch(*parent, "on_detach_child", [&] { parent->entity->on_detach_child(child_ref); });
  }
}

void ObjectStore::detach_all(ServerObject& obj) {
  set_detach(obj);
  // Works on a copy, since each set_detach erases from obj.children.
  const std::vector<ObjectId> children = obj.children;
  for (ObjectId id : children)
    if (ServerObject* c = get_any(id))
      if (c->attachment && c->attachment->parent == obj.id_) set_detach(*c);
  obj.children.clear();
}

void ObjectStore::update_attached(ServerObject& obj) {
  if (!obj.attachment) return;
  ServerObject* parent = get_any(obj.attachment->parent);
  if (!parent) return;
  // Only the parent's yaw turns the offset; its pitch and roll, and the bone, do not affect the
  // position here.
  obj.pos = parent->pos + turned_offset(obj.attachment->position, yaw_of(*parent));
  obj.velocity = parent->velocity;
  index_update(obj);
}

void ObjectStore::update_descendants(ServerObject& root) {
  // Children are pushed in reverse so that the first is popped first. With children A and B, A and
  // everything below it are placed before B, and a parent is always placed before its own
  // children, whose positions derive from it.
  std::vector<ObjectId> stack(root.children.rbegin(), root.children.rend());
  size_t visited = 0;
  // The visit count bounds the walk by the number of slots, so it ends even if the child lists
  // formed a loop.
  while (!stack.empty() && visited++ <= slots_.size()) {
    ObjectId id = stack.back();
    stack.pop_back();
    ServerObject* c = get_any(id);
    if (!c) continue;
    update_attached(*c);
    stack.insert(stack.end(), c->children.rbegin(), c->children.rend());
  }
}

}  // namespace engine
