// The mob class: activation from the stored record, the order of work in every step, death,
// despawning, deactivation, the memory, the interval timer and the cached properties.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/core/record_text.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/movari/movari.h"

namespace movari {

namespace {

// Static data comes from the world: bounded like any outside data.
engine::RecordReadOptions static_data_limits() {
  engine::RecordReadOptions o;
  o.max_size = size_t(1) << 20;
  o.max_depth = 32;
  return o;
}

// The longest active life a stored record may claim (about 30 years): far below the size at
// which adding a step's seconds would no longer move the clock.
constexpr double MAX_ACTIVE_TIME = 1e9;

}  // namespace

// Copies the tunable values out of the shared definition, so one mob's can change without touching
// its kind. Members are initialised in the order the class declares them, so def_, which moves
// from the parameter, must stay declared after the members that read it.
Mob::Mob(Movari& movari, std::shared_ptr<const MobDef> def)
    : max_health(def->max_health),
      max_breath(def->max_breath),
      fire_resistance(def->fire_resistance),
      fall_resistance(def->fall_resistance),
      damage(def->damage),
      speed(def->speed),
      turn_rate(def->turn_rate),
      tracking_range(def->tracking_range),
      max_fall(def->max_fall),
      bouyancy_multiplier(def->bouyancy_multiplier),
      hydrodynamics_multiplier(def->hydrodynamics_multiplier),
      armor_groups(def->armor_groups),
      follow(def->follow),
      immune_to(def->immune_to),
      fancy_collide(def->fancy_collide),
      protected_(def->protected_),
      despawn_after(def->despawn_after),
      movari_(movari),
      def_(std::move(def)) {
  textures = def_->textures;
  drops = def_->drops;
  perm_data = engine::Value::table();
  fields = engine::Value::table();
}

Mob::~Mob() { movari_.forget_mob(*this); }

// Keeps a table indexed by object slot. The generation is stored beside the pointer because a
// slot's index can be used again by a later object.
void Movari::note_mob(Mob& mob) {
  const engine::ObjectId id = mob.object().id();
  if (!id.valid()) return;
  if (id.index >= mobs_by_slot_.size()) mobs_by_slot_.resize(size_t(id.index) + 1, {0, nullptr});
  mobs_by_slot_[id.index] = {id.generation, &mob};
}

void Movari::forget_mob(const Mob& mob) {
  const engine::ObjectId id = mob.object().id();
  // Clears the slot only while it still points at this mob; a newer mob noted under the same index
  // must keep its entry.
  if (id.index < mobs_by_slot_.size() && mobs_by_slot_[id.index].second == &mob)
    mobs_by_slot_[id.index] = {0, nullptr};
}

// ---- Entity callbacks ----

void Mob::on_activate(const std::string& staticdata, double dtime_s) {
  activate(staticdata, dtime_s);
}

bool Mob::on_punch(engine::ObjectRef puncher, double time_from_last_punch,
                   const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage_amount) {
  if (def_->on_punch)
    def_->on_punch(*this, puncher, time_from_last_punch, caps, dir, damage_amount);
  // Health is the framework's: the engine applies nothing.
  return true;
}

void Mob::on_rightclick(engine::ObjectRef clicker) {
  if (def_->on_rightclick) def_->on_rightclick(*this, clicker);
}

void Mob::on_attach_child(engine::ObjectRef child) {
  if (def_->on_attach_child) def_->on_attach_child(*this, child);
}

void Mob::on_detach_child(engine::ObjectRef child) {
  if (def_->on_detach_child) def_->on_detach_child(*this, child);
}

engine::BlastResult Mob::on_blast(int damage_amount) {
  if (def_->on_blast) return def_->on_blast(*this, damage_amount);
  return Entity::on_blast(damage_amount);
}

void Mob::on_deactivate(bool) {
  // The action is dropped first, so deactivate_func already sees a mob without one.
  _action.reset();
  if (def_->deactivate_func) def_->deactivate_func(*this);
}

// ---- Activation and static data ----

void Mob::activate(const std::string& staticdata_text, double dtime_s) {
  engine::ObjectRef self = object();
  movari_.note_mob(*this);
  engine::Random& random = movari_.server().random();

  // Clears cached properties so that the box below comes from the object as it is now.
  properties.reset();
  const engine::Aabb box = get_hitbox();
  // This is the distance from the middle to the side, half the full width for a box centred on the
  // origin, while height is the full height.
  width = box.max.x;
  height = box.max.y - box.min.y;

  _tyaw = self.get_yaw();
  in_liquid.clear();
  touching_ground = false;

  _movement_data = MovementData{};
  _path_data = PathState{};
  _action.reset();

  const engine::Vec3 pos = self.get_pos();
  if (const std::optional<engine::Node> here =
          movari_.server().map().get_node_or_nil(engine::to_node_pos(pos))) {
    if (movari_.server().content().get_item_group(here->name, "liquid") > 0) in_liquid = here->name;
  }

  // The stored record: its known fields land in the members, the rest in `fields`.
  bool has_perm_data = false;
  bool restored_hp = false;
  engine::Value memory;
  if (!staticdata_text.empty()) {
    // Text that does not parse into a table is ignored, and the mob starts with the defaults
    // below.
    if (std::optional<engine::Value> rec =
            engine::deserialize_record(staticdata_text, nullptr, static_data_limits());
        rec && rec->is_table()) {
      rec->for_each([&](const engine::Value& key, const engine::Value& value) {
        // A key that is not a string becomes an empty name here, matches none of the known names
        // and is kept in fields under its own key.
        const std::string k = key.is_string() ? key.as_string() : std::string();
        if (k == "perm_data" && value.is_table()) {
          perm_data = value;
          has_perm_data = true;
        } else if (k == "memory") {
          memory = value;
        } else if (k == "hp" && value.is_number() && std::isfinite(value.as_number())) {
          hp = value.as_number();
          restored_hp = true;
        } else if (k == "texture_no" && value.is_integer() && value.as_number() >= 1 &&
                   value.as_number() <= std::numeric_limits<int>::max()) {
          texture_no = int(value.as_int());
        } else {
          // The flag is read into its member and also stays in fields.
          if (k == "_ignore") _ignore = value.truthy();
          fields.set_key(key, value);
        }
      });
    }
  }
  // With no variants defined, each texture of the current properties becomes a variant of its own,
  // so set_texture still has a list to index.
  if (textures.empty()) {
    for (const std::string& t : get_props().textures) textures.push_back({t});
  }

  // A record without perm_data may hold the older form, a memory table, which takes its place. The
  // texture is then drawn afresh, even if the record named one.
  if (!has_perm_data) {
    perm_data = memory.is_table() ? memory : engine::Value::table();
    if (!textures.empty()) texture_no = int(random.next(1, int64_t(textures.size())));
  }

  const double stored_time = perm_data.get("active_time").as_number(0);
  // The clock is bounded before use: −5 becomes 0, 1e12 becomes 1e9, and a value that is not
  // finite becomes 0.
  active_time = std::isfinite(stored_time) ? std::clamp(stored_time, 0.0, MAX_ACTIVE_TIME) : 0;

  // A stored limit overrides the definition's. A stored value that is not a finite number switches
  // despawning off for this mob.
  if (perm_data.has("despawn_after")) {
    const engine::Value& d = perm_data.get("despawn_after");
    despawn_after = d.is_number() && std::isfinite(d.as_number())
                        ? std::optional<double>(d.as_number())
                        : std::nullopt;
  }
  _despawn = perm_data.get("_despawn").as_bool(false);
  // The mark was set by on_step in an earlier activation. Removal here skips the rest of the
  // set-up, activate_func included.
  if (_despawn && despawn_after) {
    self.remove();
    return;
  }

  const engine::Value& breath = perm_data.get("_breath");
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires, even if max_breath is negative.
  _breath = breath.is_number() && std::isfinite(breath.as_number())
                ? std::clamp(breath.as_number(), 0.0, std::max(0.0, max_breath))
                : max_breath;

  // texture_no counts from 1, so 0 means that none was chosen.
  if (!textures.empty() && texture_no > 0) set_texture(texture_no, &textures);

  if (!restored_hp) hp = max_health;
  active_ = true;

  engine::Groups groups = armor_groups;
  // Health is kept in hp by the framework, so the engine must not apply damage itself. The group
  // is added to a copy, leaving armor_groups as defined.
  groups["immortal"] = 1;
  self.set_armor_groups(groups);

  // Runs before activate_func so that the callback finds the nearby lists filled.
  store_nearby_objects();

  if (def_->activate_func) def_->activate_func(*this, staticdata_text, dtime_s);
}

std::string Mob::staticdata() {
  engine::Value rec = engine::Value::table();
  rec.set("perm_data", perm_data);
  // Before activation has finished, hp has not been settled yet, so full health is written
  // instead.
  rec.set("hp", active_ ? hp : max_health);
  int no = texture_no;
  if (no <= 0 && !textures.empty())
    no = int(movari_.server().random().next(1, int64_t(textures.size())));
  // Without texture variants there is no index to keep.
  if (no > 0) rec.set("texture_no", no);
  return engine::serialize_record(rec);
}

// ---- The step ----

void Mob::on_step(double step_dtime, const engine::MoveResult* moveresult) {
  if (!active_) return;
  engine::ObjectRef self = object();
  if (!self.valid()) return;
  engine::Map& map = movari_.server().map();

  // The small lift puts the sample just above the surface the mob rests on, not exactly on its
  // edge.
  stand_pos = self.get_pos() + engine::Vec3{0, 0.01, 0};
  if (!stand_node) stand_node = map.get_node(engine::to_node_pos(*stand_pos));
  dtime = step_dtime;
  touching_ground = moveresult ? moveresult->touching_ground : false;

  // The node underfoot is read again every sixth step to save map reads, so stand_node can lag
  // behind stand_pos in between.
  if (--_prop_tick <= 0) {
    stand_node = map.get_node(engine::to_node_pos(*stand_pos));
    _prop_tick = 6;
  }

  // The box can change while the mob lives, for example through set_scale, so the cached sizes are
  // renewed when a whole second passes.
  if (timer(1)) {
    const engine::Aabb box = get_hitbox();
    width = box.max.x;
    height = box.max.y - box.min.y;
  }

  _vitals();
  _physics(moveresult);

  if (timer(10)) store_nearby_objects();

  // Velocity goes out before the turn, so it uses the yaw from before this step's turn. Values
  // that the utilities or step_func store under step_delay wait for the next step.
  do_velocity();
  do_turn();

  if (!def_->utility_stack.empty()) _execute_utilities();

  // While hp stays at 0 or below, death_func runs in every step, and step_func, the clock and
  // despawning are skipped. Without a death_func the step carries on.
  if (hp <= 0 && def_->death_func) {
    def_->death_func(*this);
    halt();
    return;
  }

  if (def_->step_func) def_->step_func(*this, step_dtime, moveresult);

  // The property cache lasts for one step at most, so changes made directly on the object are seen
  // in the next.
  properties.reset();

  active_time += step_dtime;
  // Stored in perm_data as well, since activate reads the clock back from there.
  memorize("active_time", active_time);

  if (despawn_after) {
    // A limit of 0 (or less) is reached at once.
    const double k = *despawn_after > 0 ? std::floor(active_time / *despawn_after)
                                        : std::numeric_limits<double>::infinity();
    // Counts whole lifetimes. With a limit of 600, the mob is marked from 600 s, so its next
    // activation removes it; if it stays active until 1200 s it is removed here.
    if (k > 1) {
      object().remove();
      return;
    }
    if (k > 0 && !_despawn) _despawn = memorize("_despawn", true).as_bool();
  }
}

// ---- Memory, timer, properties ----

engine::Value Mob::memorize(std::string_view key, engine::Value value) {
  // What is stored here is saved with staticdata, so values must be of kinds a record can hold.
  perm_data.set(key, value);
  return value;
}

void Mob::forget(std::string_view key) { perm_data.erase(key); }

engine::Value Mob::recall(std::string_view key) const { return perm_data.get(key); }

// True in the step that carries the clock onto a whole second divisible by n. From 9.98 with a
// step of 0.05, timer(1) and timer(10) both hold. Only the last second reached is tested: a step
// from 9.5 to 11.5 tests 11. The clock moves late in on_step, so earlier calls in a step agree.
bool Mob::timer(double n) const {
  const double t1 = std::floor(active_time);
  const double t2 = std::floor(active_time + dtime);
  return t2 > t1 && std::fmod(t2, n) == 0;
}

const engine::ObjectProperties& Mob::get_props() {
  if (!properties) properties = object().get_properties();
  return *properties;
}

void Mob::set_props(const engine::ObjectProperties& props) {
  object().set_properties(props);
  // The next get_props then reads back what the object really holds.
  properties.reset();
}

engine::Aabb Mob::get_hitbox() {
  if (!object().valid()) return def_->properties.collisionbox;
  // The box alone when the step has not read the properties yet: it is what they would say.
  return properties ? properties->collisionbox : object().get_collision_box();
}

double Mob::get_height() {
  const engine::Aabb box = get_hitbox();
  return box.max.y - box.min.y;
}

std::optional<engine::Vec3> Mob::get_visual_size() {
  if (!object().valid()) return std::nullopt;
  return get_props().visual_size;
}

}  // namespace movari
