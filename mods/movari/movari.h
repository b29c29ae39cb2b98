#pragma once
// The mob framework: one shared mob class for every animal entity. A kind is registered from
// a mob definition (fields with the class's defaults, hooks, a utility stack); each mob keeps
// a memory that travels in its static data, scores its utilities to decide what to do, runs
// actions that move it through registered movement methods (steering, path searches within a
// time budget), feels physics and takes damage only through the framework, flocks with its
// own kind and is brought into the world by spawn items, eggs, spawn markers and node-scanning
// spawn rules.
//
// Conventions: a yaw θ faces (−sin θ, 0, cos θ); a direction (x, y, z) has the yaw −atan2(x, z).
// Mob health is the mob's own `hp`; every mob carries the armour group `immortal`, so the
// engine never changes it. Package functions that concern one mob take it first.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/content/extension.h"
#include "engine/content/item_def.h"
#include "engine/content/object_properties.h"
#include "engine/core/value.h"
#include "engine/objects/entity.h"
#include "engine/server/package.h"

namespace engine {
struct NodeDef;
class Map;
}  // namespace engine

namespace movari {

class Movari;
class Mob;

// ---- Utility protocol ----

// One argument of a utility: nothing, a flag, a number, a text, a position or an object.
using UtilityArg =
    std::variant<std::monostate, bool, double, std::string, engine::Vec3, engine::ObjectRef>;
// The arguments a utility is started with. The mob itself is always the implicit first
// argument (the utility function receives it as its first parameter); the list holds the rest.
using UtilityArgs = std::vector<UtilityArg>;

// What a scoring function answers: a score (0 or less: not wanted now) and, with a positive
// score, the argument list for the utility (a positive score without a list is never taken).
struct UtilityScore {
  double score = 0;
  std::optional<UtilityArgs> args;
};

using ScoreFn = std::function<UtilityScore(Mob& mob)>;
// Registered under a utility's name: reads what it needs and installs its step function with
// `mob.set_utility(step)` (it may return without one; it is then started again next step).
using UtilityFn = std::function<void(Mob& mob, const UtilityArgs& args)>;
// A running utility's step: true when the utility is finished.
using StepFn = std::function<bool(Mob& mob)>;
// The mob's current action: true when done.
using ActionFn = std::function<bool(Mob& mob)>;
// A movement method's step function: true when the goal is reached.
using MoveStepFn = std::function<bool(Mob& mob, engine::Vec3 goal, double speed_factor)>;
// A movement method: makes the step function of one move.
using MovementFactory = std::function<MoveStepFn(Mob& mob, engine::Vec3 goal, double speed_factor)>;

// One element of a definition's `utility_stack`.
struct UtilityStackEntry {
  std::string utility;               // name of a registered utility
  ScoreFn get_score;                 // the scoring function
  std::optional<double> step_delay;  // least seconds between two runs of the step function
};

// ---- Definition records ----

// A texture variant: the textures an entity shows (one texture is a list of one).
using TextureVariant = std::vector<std::string>;

// An animation of the mob's model.
struct AnimationDef {
  double x = 0, y = 0;  // first and last frame
  double speed = 15;    // frames per second
  double frame_blend = 0;
  bool loop = true;
};

// A sound of the mob: a record (gain, hearing distance, fade) or a plain sound file name,
// which plays with the engine's default parameters.
struct MobSound {
  std::string name;
  double gain = 1;
  double distance = 8;
  double fade = 1;
  bool plain = false;
  // A plain sound file name.
  static MobSound file(std::string name) {
    MobSound s;
    s.name = std::move(name);
    s.plain = true;
    return s;
  }
};

// An element of `drops`: the drop happens with probability 1 in `chance`.
struct DropDef {
  std::string name;  // empty ends the list
  int min = 1;
  int max = 2;
  int chance = 1;
};

struct Hitbox {
  double width = 0.5;  // half the box's width
  double height = 1;
};

// The mob definition passed to `register_mob`. Every field left as it is keeps the class
// default written here. Kinds add their own fields through `ext`.
struct MobDef {
  MobDef() { properties.stepheight = 1.1; }

  // Entity properties the engine reads (mesh, visual size, step height, ...).
  // Registration fills physical, visual, collision box and footstep sounds.
  engine::ObjectProperties properties;
  // Texture variants; empty: the entity's own textures are the variants.
  std::vector<TextureVariant> textures;

  Hitbox hitbox;
  double max_health = 20;
  double max_breath = 30;        // 0 turns drowning and suffocation off
  double fire_resistance = 0.5;  // 1 or more is immunity
  double fall_resistance = 0;    // share of fall damage taken away
  engine::Groups armor_groups{{"fleshy", 100}};
  double damage = 2;  // `fleshy` damage of punch_target
  double speed = 4;   // base speed of the movement methods
  double turn_rate = 5;
  double tracking_range = 16;           // radius of the nearby-object store (at least 8)
  std::optional<double> despawn_after;  // unset: no despawning
  double max_fall = 3;                  // 0 turns fall damage and the ground test off
  std::vector<std::string> follow;      // item names and "group:" names
  bool fancy_collide = false;           // mobs push one another apart
  double bouyancy_multiplier = 1;       // 0 turns buoyancy off
  double hydrodynamics_multiplier = 1;
  std::vector<std::string> immune_to;  // items whose punches do nothing
  bool protected_ = false;             // `protected`: hurt and heal change nothing
  std::vector<DropDef> drops;
  std::map<std::string, std::vector<AnimationDef>, std::less<>> animations;
  std::map<std::string, MobSound, std::less<>> sounds;
  int max_boids = 7;
  std::optional<double> boid_seperation;  // unset: three times `width`
  double util_timer = 1;                  // seconds between utility scorings
  // Empty: no utilities run.
  std::vector<UtilityStackEntry> utility_stack;
  std::optional<bool> collide_with_objects;  // unset: false
  std::optional<bool> makes_footstep_sound;  // unset: off

  // Hooks.
  std::function<void(Mob& mob, const std::string& staticdata, double dtime)> activate_func;
  std::function<void(Mob& mob, double dtime, const engine::MoveResult* moveresult)> step_func;
  std::function<void(Mob& mob)> death_func;
  std::function<void(Mob& mob)> deactivate_func;
  // Entity callbacks the kinds handle themselves.
  std::function<void(Mob& mob, engine::ObjectRef puncher, double time_from_last_punch,
                     const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage)>
      on_punch;
  std::function<void(Mob& mob, engine::ObjectRef clicker)> on_rightclick;
  std::function<void(Mob& mob, engine::ObjectRef child)> on_attach_child;
  std::function<void(Mob& mob, engine::ObjectRef child)> on_detach_child;
  std::function<engine::BlastResult(Mob& mob, int damage)> on_blast;

  // Other packages' fields (the animal package's definition extras).
  engine::Extensions ext;

  // Set by registration.
  std::string name;
  bool _movari_mob = false;
};

// Carried in the entity definition of every registered mob, so other packages can tell a mob
// of this framework from its definition and read the mob definition.
struct MobKind {
  std::shared_ptr<const MobDef> def;
};

// Set in an entity definition's `ext` to keep mobs from ever seeing the entity.
struct IgnoredByMobs {};

// ---- Per-mob records ----

// The movement record `_movement_data`.
struct MovementData {
  double gravity = -9.8;
  std::shared_ptr<MoveStepFn> func;  // the running movement method's step function
  std::optional<double> turn_rate;   // stored turn while a step delay runs
  std::optional<double> horz_vel, vert_vel;
  std::optional<engine::Vec3> goal;  // recorded by move()
  std::string method;
  double speed = 0;
  std::string anim;
  // The next-move functions' memory.
  struct LastMove {
    engine::Pos node;
    engine::Vec3 move;
  };
  std::optional<LastMove> last_move;
  // The flock list (missing until a flocking call made one).
  std::optional<std::vector<engine::ObjectRef>> boids;
  // Other packages' movement state (dropped with the record).
  engine::Extensions ext;
};

// The running utility record `_utility_data`.
struct UtilityRecord {
  std::string utility;  // "" = none
  std::shared_ptr<StepFn> func;
  double score = 0;
  std::optional<double> step_delay;
  std::optional<UtilityArgs> args;
};

// The nodes, open set and node snapshot of a path search (the search code's own).
struct PathSearchCore;

// A paused path search (`_path_data`); `active` false means none.
struct PathState {
  bool active = false;
  engine::Pos start;
  int count = 0;  // the open count
  // The node snapshot of the snapshot search: its area (block-aligned); the blocks in it are
  // read as the search first reaches them.
  bool has_snapshot = false;
  engine::Box vm_area;
  // The paused search's nodes (nullptr: none kept, the sets are empty).
  std::shared_ptr<PathSearchCore> core;
  // Nodes the paused search has expanded (closed) so far.
  size_t closed_count() const;
};

// What the framework reads of a node: the registered definition (nullptr for a name without
// one) and walkability as mobs see it (unregistered names are walkable, walkable nodes lower
// than 0.26 of a node are not).
struct NodeInfo {
  const engine::NodeDef* def = nullptr;
  bool walkable = true;
  int group(std::string_view name) const;
  // Drawn as a liquid (liquid sources; flowing liquid does not count).
  bool liquid_drawtype() const;
  int damage_per_second() const;
};

// A ray over nodes: clear, or blocked at `point` at `distance` from the start.
struct RaySight {
  bool clear = true;
  double distance = 0;
  engine::Vec3 point;
};

// The state of a target: alive, seen, and its position with y rounded to a whole number.
struct TargetState {
  bool alive = false;
  bool line_of_sight = false;
  std::optional<engine::Vec3> pos;
};

// ---- The mob ----

class Mob : public engine::Entity {
 public:
  Mob(Movari& movari, std::shared_ptr<const MobDef> def);
  ~Mob() override;
  Mob(const Mob&) = delete;
  Mob& operator=(const Mob&) = delete;

  // The framework and the kind's definition.
  Movari& movari() const { return movari_; }
  const MobDef& def() const { return *def_; }
  // Whether the entity still exists (the mob has a position).
  bool has_pos() const { return object().valid(); }
  engine::Vec3 get_pos() const { return object().get_pos(); }
  double get_yaw() const { return object().get_yaw(); }

  // Entity callbacks.
  void on_activate(const std::string& staticdata, double dtime_s) override;
  void on_step(double dtime, const engine::MoveResult* moveresult) override;
  bool on_punch(engine::ObjectRef puncher, double time_from_last_punch,
                const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage) override;
  void on_rightclick(engine::ObjectRef clicker) override;
  std::string get_staticdata() override { return staticdata(); }
  void on_deactivate(bool removal) override;
  void on_attach_child(engine::ObjectRef child) override;
  void on_detach_child(engine::ObjectRef child) override;
  engine::BlastResult on_blast(int damage) override;
  // The mob's own health (the engine's hp of a mob never changes).
  std::optional<engine::EntityHealth> reported_health() const override {
    return engine::EntityHealth{hp, max_health};
  }

  // ---- Class methods ----
  // Red tint for 0.2 s.
  void indicate_damage();
  // Records goal, method, speed and animation in the movement record (moves nothing).
  void move(engine::Vec3 goal, const std::string& method, double speed_factor = 1,
            const std::string& anim = "");
  // Keeps only the gravity of the movement record, drops the path search, target yaw = yaw.
  void halt();
  // Turns toward the yaw now, or stores the turn while a step delay runs.
  void turn_to(double yaw, double rate = 5);
  // Applies the stored turn while a step delay runs.
  void do_turn();
  // The vertical acceleration physics applies (−9.8 when none is given).
  void set_gravity(double gravity = -9.8);
  // Horizontal velocity along the facing, now or stored.
  void set_forward_velocity(double speed);
  // Vertical velocity, now or stored.
  void set_vertical_velocity(double speed);
  // Applies the stored velocities while a step delay runs.
  void do_velocity();
  // Adds dir × power to the velocity.
  void apply_knockback(std::optional<engine::Vec3> dir, double power = 6);
  // Punches the target with `fleshy` = damage.
  void punch_target(engine::ObjectRef target);
  // Health minus the amount rounded up, not below 0 (unless protected).
  void hurt(double amount);
  // Health plus the amount rounded up, not above max_health (unless protected).
  void heal(double amount);
  // The middle of the collision box; nothing when the entity is gone.
  std::optional<engine::Vec3> get_center_pos() const;
  // Whether the position lies in a box around the centre.
  bool pos_in_box(engine::Vec3 pos, std::optional<double> size = std::nullopt) const;
  // A wander target on the ground, `least` to `most` growing steps away.
  engine::Vec3 get_wander_pos(int least, int most, std::optional<engine::Vec3> dir = std::nullopt);
  // A wander target in free space.
  engine::Vec3 get_wander_pos_3d(int least, int most,
                                 std::optional<engine::Vec3> dir = std::nullopt,
                                 std::optional<double> vert_bias = std::nullopt);
  // No fire or liquid there, and ground within max_fall below.
  bool is_pos_safe(engine::Vec3 pos) const;
  // Plays the named animation unless it already plays.
  void animate(const std::string& name);
  // Shows the texture variant at the 1-based index of the list (the mob's textures when
  // none is given); answers the variant used.
  std::optional<TextureVariant> set_texture(int index,
                                            const std::vector<TextureVariant>* list = nullptr);
  // Visual size and collision box of the definition times the factor.
  void set_scale(double factor);
  // Own visual size divided by the parent's, axis by axis.
  void fix_attached_scale(engine::ObjectRef parent);
  // Stores the value in the memory and answers it.
  engine::Value memorize(std::string_view key, engine::Value value);
  // Removes the key from the memory.
  void forget(std::string_view key);
  // The remembered value (nil when none).
  engine::Value recall(std::string_view key) const;
  // True in the one step in which the active time passes a whole multiple of n seconds.
  bool timer(double n) const;
  // Plays one of the mob's sounds; the engine's handle, or nothing when it has no such sound.
  std::optional<int64_t> play_sound(const std::string& name);
  // The current collision box.
  engine::Aabb get_hitbox();
  // Top minus bottom of the current collision box.
  double get_height();
  // The current visual size, or nothing when the entity is gone.
  std::optional<engine::Vec3> get_visual_size();
  // The player's wielded stack and its name when the mob follows that item.
  std::optional<std::pair<engine::ItemStack, std::string>> follow_wielded_item(
      engine::ObjectRef player) const;
  std::optional<std::pair<engine::ItemStack, std::string>> follow_item(
      const engine::ItemStack& stack) const;
  // Alive, seen and position of a target.
  TargetState get_target(engine::ObjectRef target) const;
  // Fills the nearby-object store (radius: the tracking range; at least 8) and gives it;
  // nullptr (nothing) when the mob has no position.
  const std::vector<engine::ObjectRef>* store_nearby_objects(
      std::optional<double> radius = std::nullopt);
  // The entity properties, read at most once per step.
  const engine::ObjectProperties& get_props();
  // Actions.
  void set_action(ActionFn func);
  std::shared_ptr<ActionFn> get_action() const { return _action; }
  // No action; the movement step function and goal are dropped.
  void clear_action();
  // Utilities.
  void set_utility(StepFn func);
  // The running utility's name, or nothing.
  std::optional<std::string> get_utility() const;
  // Starts a registered utility on the running record (clears the action first).
  void initiate_utility(const std::string& name, const UtilityArgs& args = {});
  // The score the running utility runs under.
  void set_utility_score(double score = 0);
  double get_utility_score() const;
  // Starts the utility when the score is not below the running one's.
  void try_initiate_utility(const std::string& name, double score, const UtilityArgs& args = {});
  // No utility runs (the action stays but does not run).
  void clear_utility();
  // Activation and static data.
  // Activation from the stored record (the static data text).
  void activate(const std::string& staticdata, double dtime);
  // The record {perm_data, hp, texture_no} as record text.
  std::string staticdata();
  // Physics and vitals of one step.
  void _physics(const engine::MoveResult* moveresult);
  void _vitals();
  // Runs a movement method; its result (false without one).
  bool move_to(engine::Vec3 goal, const std::string& method, double speed_factor);
  // Utility scoring and execution of one step.
  void _execute_utilities();

  // ---- Fields (readable and writable by the kinds) ----
  double hp = 0;
  double dtime = 0.09;
  std::optional<engine::Vec3> stand_pos;
  std::optional<engine::Node> stand_node;
  bool touching_ground = false;
  std::string in_liquid;  // "" = not in liquid
  double width = 0.5, height = 1;
  double active_time = 0;
  engine::Value perm_data;  // the memory (a table)
  int texture_no = 0;       // 1-based; 0 = none
  std::vector<TextureVariant> textures;
  // Per-mob values of the definition's fields (a mob may change its own).
  double max_health, max_breath, fire_resistance, fall_resistance, damage, speed, turn_rate,
      tracking_range, max_fall, bouyancy_multiplier, hydrodynamics_multiplier;
  engine::Groups armor_groups;
  std::vector<std::string> follow, immune_to;
  std::vector<DropDef> drops;  // what drop_items drops (a mob may change its own loot)
  bool fancy_collide, protected_;
  std::optional<double> despawn_after;  // the limit in force
  bool _despawn = false;
  bool _ignore = false;  // never seen by other mobs
  // Whether mobs never see this mob's kind (its definition's IgnoredByMobs), once asked.
  mutable std::optional<bool> ignored_kind_;
  double _breath = 0;
  std::optional<double> _fall_start;
  std::optional<double> _tyaw;
  MovementData _movement_data;
  std::optional<UtilityRecord> _utility_data;
  std::optional<double> step_delay;
  double _step_delay = 0;
  std::shared_ptr<ActionFn> _action;
  PathState _path_data;
  std::vector<engine::ObjectRef> _nearby_objs;
  std::optional<engine::ObjectProperties> properties;  // cached for the current step
  std::string _anim;
  int _prop_tick = 0;
  // Fields of a restored record that have no place above (records of other frameworks).
  engine::Value fields;
  // Other packages' per-mob data.
  engine::Extensions ext;

 private:
  // Turns toward `target` at `rate` by the turning rule.
  void turn_now(double target, double rate);
  void set_props(const engine::ObjectProperties& props);

  Movari& movari_;
  std::shared_ptr<const MobDef> def_;
  bool active_ = false;  // activation gave the mob its health
  std::optional<std::string> saved_texture_mod_;
};

// ---- Spawning records ----

// A spawn rule of the area and generation-time spawners.
struct SpawnDef {
  int chance = 5;
  double min_height = 0, max_height = 128;
  double min_time = 0, max_time = 24000;
  int min_light = 6, max_light = 15;
  int min_group = 1, max_group = 4;
  // The caller's own lists (they may be filled after registering); nullptr: none.
  std::shared_ptr<std::vector<std::string>> nodes;
  std::shared_ptr<std::vector<std::string>> biomes;
  bool spawn_cluster = false;
  bool spawn_on_gen = false;
  bool spawn_in_nodes = false;
  int spawn_cap = 5;
  bool send_debug = false;
};

// A node-scanning spawn rule.
struct AbmSpawnDef {
  int chance = 3000;
  double interval = 30;
  int min_height = 0, max_height = 128;
  double min_time = 0, max_time = 24000;
  int min_light = 1, max_light = 15;
  int min_group = 1, max_group = 4;
  bool block_protected_spawn = false;
  std::vector<std::string> nodes{"group:soil", "group:stone"};
  std::vector<std::string> neighbors{"air"};
  bool spawn_on_load = false;
  bool spawn_in_nodes = false;
  int spawn_cap = 5;
};

// The definition of a spawn item: the item's own fields plus the spawning ones.
struct SpawnItemDef {
  engine::ItemDef item;    // description and inventory image may be left empty
  std::string col1, col2;  // six hexadecimal digits without "#"
  bool antispam = false;   // refuse while the same mob stands at the spot
  bool consume_in_creative = false;
};

using OnSpawnFn = std::function<void(Mob& mob, engine::Vec3 pos)>;

// ---- The package ----

class Movari final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "movari"; }
  void load() override;

  // ---- Registries ----
  std::map<std::string, UtilityFn, std::less<>> registered_utilities;
  std::map<std::string, MovementFactory, std::less<>> registered_movement_methods;
  std::map<std::string, std::shared_ptr<MobDef>, std::less<>> registered_mobs;
  std::map<std::string, SpawnDef, std::less<>> registered_mob_spawns;
  std::map<std::string, std::vector<OnSpawnFn>, std::less<>> registered_on_spawns;
  // Registered walkable nodes but "air" and "ignore" (built once all packages have loaded).
  std::vector<std::string> walkable_nodes;

  // Completes the definition and registers the kind's entity under `name`.
  MobDef& register_mob(const std::string& name, MobDef def);
  // Stores the utility function under the name (replacing an earlier one).
  void register_utility(const std::string& name, UtilityFn func);
  // Stores the movement method's factory under the name (replacing an earlier one).
  void register_movement_method(const std::string& name, MovementFactory factory);
  // The mob of an object, or nullptr.
  static Mob* get_mob(engine::ObjectRef obj);

  // ---- World queries ----
  // The object when it still exists, else an empty handle.
  engine::ObjectRef is_valid(engine::ObjectRef obj) const;
  engine::ObjectRef is_valid(const Mob& mob) const { return is_valid(mob.object()); }
  // A living player, or a mob with health above 0.
  bool is_alive(engine::ObjectRef obj) const;
  bool is_alive(const Mob& mob) const;
  // 0.5 plus the top of a walkable fixed node box; 1 for every other node.
  double get_node_height_from_def(std::string_view name) const;
  // The node's definition and walkability as mobs see it (by name, position or id).
  NodeInfo get_node_def(std::string_view name) const;
  NodeInfo get_node_def(engine::Pos pos) const;
  NodeInfo get_node_def(engine::Vec3 pos) const;
  NodeInfo get_node_def(engine::ContentId id) const;
  // The first free node standing on a walkable one, within `range` up or down; when there is
  // none, the last position examined (which may lie inside a walkable node).
  engine::Vec3 get_ground_level(engine::Vec3 pos, int range = 2) const;
  // As get_ground_level, but nothing when no free node on a walkable one lies within range.
  std::optional<engine::Vec3> find_ground_level(engine::Vec3 pos, int range = 2) const;
  // Whether a body of half-width `width` and `height` standing at `pos` has room.
  bool is_pos_moveable(engine::Vec3 pos, double width, double height) const;
  // A ray over nodes blocked by walkable nodes (and liquids with `water`).
  RaySight fast_ray_sight(engine::Vec3 pos1, engine::Vec3 pos2, bool water = false) const;
  // Distance straight down (up from the top of the box) to the first blocking node.
  std::optional<double> sensor_floor(Mob& mob, double range, bool water = false) const;
  std::optional<double> sensor_ceil(Mob& mob, double range, bool water = false) const;
  // Whether no sample between the points lies in a walkable node (the target test's sight).
  bool sight_line(engine::Vec3 a, engine::Vec3 b) const;
  // The best neighbouring node to step to, on the ground or in free space.
  std::optional<engine::Vec3> get_next_move(Mob& mob, engine::Vec3 goal) const;
  std::optional<engine::Vec3> get_next_move_3d(Mob& mob, engine::Vec3 goal) const;
  // Readers of the nearby-object store (filled with `range` when it is empty).
  engine::ObjectRef get_nearby_player(Mob& mob, std::optional<double> range = std::nullopt);
  std::vector<engine::ObjectRef> get_nearby_players(Mob& mob,
                                                    std::optional<double> range = std::nullopt);
  engine::ObjectRef get_nearby_object(Mob& mob, const std::vector<std::string>& names,
                                      std::optional<double> range = std::nullopt);
  std::vector<engine::ObjectRef> get_nearby_objects(Mob& mob, const std::vector<std::string>& names,
                                                    std::optional<double> range = std::nullopt);
  engine::ObjectRef get_nearby_entity(Mob& mob, const std::vector<std::string>& names,
                                      std::optional<double> range = std::nullopt) {
    return get_nearby_object(mob, names, range);
  }
  std::vector<engine::ObjectRef> get_nearby_entities(Mob& mob,
                                                     const std::vector<std::string>& names,
                                                     std::optional<double> range = std::nullopt) {
    return get_nearby_objects(mob, names, range);
  }

  // ---- Damage ----
  // A mob's punch handling: damage, knockback, tool wear, sounds and the damage flash.
  void basic_punch_func(Mob& mob, engine::ObjectRef puncher, double time_from_last_punch,
                        const engine::ToolCapabilities& caps, engine::Vec3 dir);
  // Drops the mob's loot at its position.
  void drop_items(Mob& mob);

  // ---- Pathfinding ----
  // Each gives the path (start first, goal last), an empty list when the search has paused
  // (snapshot search) or nothing when there is no path (yet); see pathfinding.cpp.
  std::optional<std::vector<engine::Pos>> find_lvm_path(Mob& mob, engine::Vec3 start,
                                                        engine::Vec3 goal, double width,
                                                        double height, int open_limit = 100,
                                                        bool climb = false, bool fly = false,
                                                        bool swim = false);
  std::optional<std::vector<engine::Pos>> find_path(Mob& mob, engine::Vec3 start, engine::Vec3 goal,
                                                    double width, double height,
                                                    int open_limit = 100, bool climb = false,
                                                    bool fly = false, bool swim = false);
  std::optional<std::vector<engine::Pos>> find_theta_path(Mob& mob, engine::Vec3 start,
                                                          engine::Vec3 goal, double width,
                                                          double height, int open_limit = 100,
                                                          bool climb = false, bool fly = false,
                                                          bool swim = false);

  // ---- Steering, actions ----
  // E, NE, N, W, SW, S, SE, NW.
  static const std::array<engine::Vec3, 8> steer_directions;
  // The first blocked sample above step height one node out from the front of the box.
  std::optional<engine::Vec3> get_collision(Mob& mob);
  // The most dangerous blocked sample at the nearest probed step.
  std::optional<engine::Vec3> get_collision_ranged(Mob& mob,
                                                   std::optional<engine::Vec3> dir = std::nullopt,
                                                   int range = 4, bool water = false);
  // A steering vector toward the goal over the eight directions (not normalised).
  std::optional<engine::Vec3> get_context_steering(Mob& mob, engine::Vec3 goal, int range = 8,
                                                   bool water = false);
  // The direction around the obstacle ahead, or nothing.
  std::optional<engine::Vec3> get_avoidance_dir(Mob& mob);
  void action_move(Mob& mob, engine::Vec3 goal, double timeout = 4,
                   const std::string& method = "movari:obstacle_avoidance",
                   double speed_factor = 0.5, const std::string& anim = "walk");
  void action_walk(Mob& mob, engine::Vec3 goal, double timeout = 4,
                   const std::string& method = "movari:obstacle_avoidance",
                   double speed_factor = 0.5, const std::string& anim = "walk") {
    action_move(mob, goal, timeout, method, speed_factor, anim);
  }
  // Stands still (halting every step) for `time` seconds.
  void action_idle(Mob& mob, double time, const std::string& anim = "stand");
  // Rolls the mob onto its side.
  void action_fallover(Mob& mob);

  // ---- Flocking ----
  std::optional<std::vector<engine::ObjectRef>> get_boid_cached(Mob& mob);
  // A unit direction to move in and the flock list; nothing with fewer than 2 mates.
  std::optional<std::pair<engine::Vec3, std::vector<engine::ObjectRef>>> get_boid_dir(Mob& mob);
  std::vector<engine::ObjectRef> get_boid_members(engine::Vec3 pos, double radius,
                                                  const std::string& name);
  // The older form's heading (a yaw) and vertical speed.
  std::optional<std::pair<double, double>> get_boid_angle(
      Mob& mob, const std::vector<engine::ObjectRef>* members = nullptr, double range = 4);

  // ---- Spawning ----
  // The spawn egg "<prefix>:spawn_<name>" (its image built from two colours).
  void register_spawn_egg(const std::string& name, const std::string& col1, const std::string& col2,
                          const std::string& inventory_image = "");
  // The spawn item "<prefix>:spawn_<name>" from the caller's item definition.
  void register_spawn_item(const std::string& name, SpawnItemDef def);
  // Stores the spawn rule of the area and generation-time spawners.
  void register_mob_spawn(const std::string& name, SpawnDef def);
  // Appends a function run for each mob of the name a spawner adds.
  void register_on_spawn(const std::string& name, OnSpawnFn func);
  // Registers a node-scanning spawn rule (a periodic or load-time node callback).
  void register_abm_spawn(const std::string& name, AbmSpawnDef def);
  // "wildkin:tropical_fish" gives "Tropical Fish".
  static std::string format_name(std::string_view entity_name);
  // The entity names that may spawn at a position; nothing where there is no biome.
  std::optional<std::vector<std::string>> get_spawnable_mobs(engine::Vec3 pos, bool on_gen);
  // One attempt of the area spawner around a player.
  void execute_spawns(engine::ObjectRef player);
  // Runs the on-spawn functions of the mob's kind with it and the spawn position.
  void run_on_spawns(engine::ObjectRef obj, engine::Vec3 pos);

 private:
  friend class Mob;
  void load_pathfinding();
  void load_steering();
  void load_spawning();
  void load_abm_spawning();
  void register_movement_methods();
  // Whether the time of day lies within the band.
  bool time_in_band(double min_time, double max_time) const;
  // Whether a node name matches a spawn node list ("group:" entries by rating).
  bool is_spawn_node(const std::vector<std::string>& entries, std::string_view node) const;
  // A marker into air only; false when the node there is anything else.
  bool place_marker(engine::Pos pos, const std::string& mob, int cluster);
  // A marker at an air spot, or the mobs themselves inside one of the rule's own spawn nodes;
  // false (nothing done) anywhere else.
  bool mark_spawn(engine::Pos pos, const std::string& mob, const SpawnDef& rule, int cluster);
  // Adds the group (one mob for a cluster of 0) and logs it; the last mob added.
  engine::ObjectRef add_group(engine::Pos pos, const std::string& mob, int64_t cluster);
  // The largest group a marker of the mob may hold.
  int64_t cluster_limit(const std::string& mob) const;
  void spawn_at_marker(engine::Pos pos);
  void mapgen_spawn(engine::Pos minp, engine::Pos maxp);
  void abm_spawn(const std::string& name, const AbmSpawnDef& def, engine::Pos pos,
                 std::optional<int> wider_count, bool on_load);
  bool can_spawn(const std::string& name, engine::Vec3 pos) const;

  // Whether mobs never see the entity (a mob with `_ignore`, or a kind marked IgnoredByMobs;
  // the mark is kept per kind once the registry is frozen and definitions no longer change).
  bool ignored_by_mobs(const engine::ObjectRef& obj) const;
  // A living entity of one of the names, not the mob itself, that mobs may see.
  bool wanted_entity(const Mob& mob, const engine::ObjectRef& o,
                     const std::vector<std::string>& names) const;
  mutable std::unordered_map<const engine::EntityDef*, bool> ignored_kinds_;
  // Scratch of the nearby-object store's query.
  std::vector<engine::ObjectRef> nearby_scratch_;
  // The active mobs by object slot (generation, mob): the store's filling looks hundreds of
  // objects up at a time without touching the objects that are not mobs.
  std::vector<std::pair<uint32_t, Mob*>> mobs_by_slot_;
  void note_mob(Mob& mob);
  void forget_mob(const Mob& mob);
  Mob* mob_at(engine::ObjectId id) const {
    if (id.index >= mobs_by_slot_.size()) return nullptr;
    const auto& [generation, mob] = mobs_by_slot_[id.index];
    return generation == id.generation ? mob : nullptr;
  }

 public:
  // What the framework reads of one node kind, kept by content id once the registry is
  // frozen (definitions no longer change then): the searches and probes ask it millions of
  // times a second.
  struct NodeKind {
    const engine::NodeDef* def = nullptr;  // nullptr: no registered definition
    bool walkable = true;                  // as mobs see it (get_node_def)
    bool stops_rays = false;               // pointable and walkable: ends a room-test ray
    bool full_cell = false;                // its selection box is the whole cell
    bool liquid_drawtype = false;
  };
  // The kind of a content id; nullptr before the freeze and for ids the table lacks (the
  // map's ids of unknown names), which callers work out the long way.
  const NodeKind* node_kind(engine::ContentId id) const {
    return id < node_kinds_.size() ? &node_kinds_[id] : build_node_kinds(id);
  }

 private:
  const NodeKind* build_node_kinds(engine::ContentId id) const;
  mutable std::vector<NodeKind> node_kinds_;

  // Search cores no search holds any more (finished, or dropped by a halt), kept for the next
  // searches with their buffers allocated. Shared with the cores' owners, which hand a core
  // back as they let it go.
  struct PathCorePool;
  std::shared_ptr<PathCorePool> path_cores_;
  std::shared_ptr<PathSearchCore> take_path_core();
  friend class PathSearch;

  // Read at load.
  double a_star_alloted_time_ = 500;
  double theta_star_alloted_time_ = 700;
  double spawn_step_ = 15;
  bool mapgen_spawning_ = true;
  int mapgen_spawn_interval_ = 5;
  double spawn_interval_ = 10;
  bool creative_mode_ = false;
  bool protected_spawn_ = true;
  int mapblock_limit_ = 99;
  double min_abm_dist_ = 32;
  // The largest group of a marker while no spawn rule is stored at all (spawn rules switched
  // off after markers were placed): a dozen, the size of a large school.
  static constexpr int64_t UNRULED_CLUSTER_LIMIT = 12;
  // Spawner countdowns.
  double spawn_countdown_ = 0;
  int mapgen_countdown_ = 1;
};

}  // namespace movari
