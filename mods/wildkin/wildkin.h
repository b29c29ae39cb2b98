#pragma once
// The animal package: sixteen animal kinds on the mob framework, with the shared life-cycle
// and interaction helpers every kind calls (gender, growth, looks, trust, feeding, taming,
// naming, riding, punch handling), the package's own movement methods and actions, its
// utilities, handling tools, products, spawn rules and guide book.
//
// Every kind follows one callback pattern: activation runs `initialize_api` and then the
// lasso's restore; each step runs `step_timers`, `head_tracking` (kinds with head data),
// `do_growth(mob, 60)`, the lasso's update and `random_sound` (kinds with idle sounds); death
// starts "wildkin:die"; a right-click tries `feed`, then `set_nametag`, then the kind's own
// handling, stopping at the first that acts; most kinds use `punch` as their punch handler.
//
// What the package adds to a kind's mob definition is the record `AnimalDef` in the
// definition's `ext`; what it keeps per animal is the record `AnimalState` in the mob's
// `ext` (reach it with `Wildkin::state(mob)`). Memory keys shared by every kind: "gender",
// "growth_scale", "trust_cooldown", "trust", "nametag", "owner", "despawn_after",
// "_despawn", "home_position", "_lassod_to".

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/value.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"
#include "mods/movari/movari.h"

namespace wildkin {

// ---- Definition extras ----

// The head bone of a kind and its pivot point.
struct HeadData {
  std::string bone = "Head.CTRL";  // the model bone that turns
  engine::Vec3 offset;             // the bone position written with every turn
  double pitch_correction = 0;     // degrees: the bone pitch at rest
  double pivot_h = 0;              // how far ahead of the position the head pivot lies
  double pivot_v = 0;              // how high above the position the head pivot lies
};

// What a wander move runs: (animal, goal, timeout, method, speed factor, animation, flag).
using WanderAction = std::function<void(movari::Mob& mob, engine::Vec3 goal, double timeout,
                                        const std::string& method, double speed_factor,
                                        const std::string& anim, bool flag)>;
// What a roosting animal does on its roost: (animal, seconds, animation).
using RoostAction =
    std::function<void(movari::Mob& mob, double seconds, const std::string& anim)>;
// Whether an animal at `pos` has reached its roost at `home`.
using HomeTest = std::function<bool(engine::Vec3 pos, engine::Vec3 home)>;

// The fields the animal package adds to a mob definition (`def.ext.set(AnimalDef{...})`).
// Every field is optional; an absent record means all defaults.
struct AnimalDef {
  bool catch_with_net = false;    // the net catches the kind (shown by the guide book)
  bool catch_with_lasso = false;  // the lasso takes only kinds that set it
  bool flee_puncher = false;      // a punch makes the animal score its utilities afresh
  // No head movement without it; feeding particles then start 0.5 ahead and 0.5 up.
  std::optional<HeadData> head_data;
  // What grazing eats (node name) and what it leaves behind.
  std::map<std::string, std::string, std::less<>> consumable_nodes;
  std::function<void(movari::Mob& mob)> on_eat_drop;  // after eating a dropped food item
  std::optional<int> move_chance;  // a wander move starts on a draw of 1 in n
  std::optional<int> idle_time;    // longest idle pause between wander moves (seconds)
  RoostAction roost_action;        // empty: the framework's idle action
  HomeTest is_home;                // empty: within 0.5 horizontally and 0.75 vertically
  WanderAction wander_action;      // empty: the utility's own move action
  bool assist_owner = false;       // told of the foreign mobs its owner punches
  // Adult looks by gender and the look of young below scale 0.8 (empty: the kind's textures).
  std::vector<movari::TextureVariant> male_textures, female_textures, child_textures;
};

// What holds a lassoed animal: nothing, a player name or a fence node position.
using LassoHolder = std::variant<std::monostate, std::string, engine::Pos>;

// What the animal package keeps on each animal (not persisted unless its memory key is).
struct AnimalState {
  std::string gender;                   // "male" or "female"
  std::optional<double> growth_scale;   // unset: grown (1); young start at 0.7
  double trust_cooldown = 0;            // seconds left
  std::map<std::string, int, std::less<>> trust;  // player name to trust (at most 5)
  std::string nametag;                  // the name shown above the animal
  std::string owner;                    // the player who tamed it ("" = none)
  int feed_no = 0;                      // feedings since the last fifth one
  engine::ObjectRef rider;              // the player riding it
  engine::ObjectRef head_tracking;      // the player the head follows
  engine::ObjectRef _puncher;           // the object that punched it last
  engine::ObjectRef _target;            // what an attacker goes for
  engine::ObjectRef owner_target;       // a foreign mob the owner punched (assisting pets)
  std::string order;                    // "wander", "follow" or "sit" ("" = "wander")
  double punch_cooldown = 0;            // seconds until the next punch may start
  double eat_cooldown = 0;              // counted down by the eating score functions
  std::optional<engine::Vec3> home_position;  // the roost
  LassoHolder _lassod_to;               // the lasso holder
  engine::ObjectRef _lasso_ent;         // the rope entity
  bool collected = false;               // milked or shorn
  std::optional<double> jump_power;     // the horse's jump
};

// The seat of a rider on an animal (`mount`).
struct Seat {
  engine::Vec3 pos;  // offset on the animal
  engine::Vec3 rot;  // rotation (degrees)
};

// A named group of biomes: the registry keeps the caller's record and fills `biomes`.
struct BiomeGroup {
  std::string name_kw;  // the biome's name must contain it ("" matches every name)
  std::string turf_kw;  // the biome's top node name must contain it ("" matches every one)
  double min_heat = 0, max_heat = 100;
  double min_humidity = 0, max_humidity = 100;
  std::optional<double> min_height;  // the biome's lowest height must be at least this
  std::optional<double> max_height;  // the biome's highest height must be at most this
  // Filled after all packages have loaded. Shared: spawn rules hold this very list.
  std::shared_ptr<std::vector<std::string>> biomes = std::make_shared<std::vector<std::string>>();
};

// The two ready-made utility stack entries most kinds put into their stacks.
struct GlobalUtils {
  movari::UtilityStackEntry basic_follow;  // "wildkin:follow_player"
  movari::UtilityStackEntry basic_flee;    // "wildkin:flee_from_target"
};

// Marks an entity definition as one of another mob framework (the entity record carries
// one of their fields `logic`, `brainfunc`, `bh_tree` or the shared mob-interface marker).
// Once all packages have loaded, such entities get a punch handler that tells the
// puncher's assisting pets whom their owner punched.
struct ForeignMob {
  std::string framework;
};

// A flock direction handed on by a flock-mate's boid move: kept in the receiving animal's
// movement data (`_movement_data.ext`) until its next boid-move step uses it, or any halt.
struct HandedBoidDir {
  engine::Vec3 dir;
};

// The dropped food an animal found.
struct DroppedFood {
  engine::ObjectRef object;
  engine::Vec3 pos;
};

class Wildkin final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "wildkin"; }
  void load() override;

  // ======== Core ========

  // The animal kinds, in load order.
  const std::vector<std::string> animals{
      "wildkin:bat",     "wildkin:bird",     "wildkin:cat",   "wildkin:chicken",
      "wildkin:cow",     "wildkin:fox",      "wildkin:frog",  "wildkin:horse",
      "wildkin:owl",     "wildkin:pig",      "wildkin:rat",   "wildkin:reindeer",
      "wildkin:sheep",   "wildkin:turkey",   "wildkin:tropical_fish", "wildkin:wolf"};
  // The active tamed pets of each online player (cats and wolves add and remove
  // themselves); the entry exists from join to leave.
  std::map<std::string, std::vector<engine::ObjectRef>, std::less<>> pets;
  // True while the time of day lies strictly between 4500 and 19500 of 24000; renewed
  // every 10 seconds.
  bool is_day = true;
  // Kept in the package storage "spawn_points"; nothing adds or reads entries.
  engine::Value spawn_points = engine::Value::table();
  // Player name to the guide book's font scale (the text the book's choice returns);
  // absent means 1. Kept in the package storage "libri_font_size".
  std::map<std::string, std::string, std::less<>> libri_font_size;

  // Writes both storage tables to the package storage (at shutdown, at every leave and
  // every 120 seconds).
  void save_storage();

  // Adds `fn` to the work done once all packages have loaded, after the crop tagging and
  // before the spawn rules' biome lists (items and kinds building their lists).
  void on_all_loaded(std::function<void()> fn);

  // The framework.
  movari::Movari& movari() const;
  // The animal record of a mob (made on first use).
  static AnimalState& state(movari::Mob& mob);
  // The animal fields of a mob's definition (all defaults when the kind has none).
  static const AnimalDef& def_of(const movari::Mob& mob);

  // ======== Life-cycle and interaction helpers ========

  // An item or entity name as a title ("wildkin:tropical_fish" gives "Tropical Fish").
  static std::optional<std::string> correct_name(std::optional<std::string_view> text);
  // The mean position; nothing for an empty list.
  static std::optional<engine::Vec3> get_average_pos(const std::vector<engine::Vec3>& list);
  // Tilts the body along the flight direction while "fly" plays.
  void rotate_to_pitch(movari::Mob& mob);
  // Turns the head bone toward a yaw (radians) and pitch within the head's limits.
  void move_head(movari::Mob& mob, double target_yaw, std::optional<double> pitch = std::nullopt);
  // Per step: the head follows a nearby player.
  void head_tracking(movari::Mob& mob);
  // Registers `old_name` as an entity that replaces itself by a new `new_name` (at load).
  void alias_mob(const std::string& old_name, const std::string& new_name);
  // The first node hit by a ray 16 direction-lengths long (objects and liquids passed).
  std::optional<engine::Pos> find_collision(movari::Mob& mob, engine::Vec3 dir);
  // Drops one `item` with a chance of 1 in n.
  void random_drop_item(movari::Mob& mob, const std::string& item, int n);
  // Drops the stack into the world at `pos` (the engine's replaceable item drop); the dropped
  // item, or an empty handle when none was made.
  engine::ObjectRef drop_item(engine::Vec3 pos, const engine::ItemStack& stack);
  // A "float" (default) or "splash" particle burst; other types make nothing.
  void particle_spawner(engine::Vec3 pos, const std::string& texture,
                        const std::string& type = "float",
                        std::optional<engine::Vec3> min_pos = std::nullopt,
                        std::optional<engine::Vec3> max_pos = std::nullopt);
  // The first dropped item within the tracking range whose item text contains `item` (a
  // plain text, when given) or names an item the animal follows.
  std::optional<DroppedFood> get_dropped_food(movari::Mob& mob,
                                              std::optional<std::string> item = std::nullopt);
  // The animal never despawns.
  void protect_from_despawn(movari::Mob& mob);
  // The longest name a nametag carries, in bytes (cut at a character boundary).
  static constexpr size_t MAX_NAMETAG_BYTES = 64;
  // Names the animal with the clicker's named nametag; true when it did.
  bool set_nametag(movari::Mob& mob, engine::ObjectRef clicker);
  // Activation: gender, nametag, growth scale and look.
  void initialize_api(movari::Mob& mob);
  // Per step: counts the trust cooldown down.
  void step_timers(movari::Mob& mob);
  // Per step: a young grows one tenth at every `interval`-second mark of its active time.
  void do_growth(movari::Mob& mob, double interval);
  // Per step: the idle sound now and then.
  void random_sound(movari::Mob& mob);
  // Raises the player's trust (up to 5) and restarts the 60-second trust cooldown.
  void add_trust(movari::Mob& mob, engine::ObjectRef player, int amount = 1);
  // Reads the trust map from memory (the kinds that keep trust, at activation).
  void restore_trust(movari::Mob& mob);
  // Feeding with a followed item: heals, tames at every fifth feeding; true when fed.
  bool feed(movari::Mob& mob, engine::ObjectRef clicker, bool breed = false, bool tame = false);
  // Seats the player on the animal, or unseats the player (already seated on it, or no seat).
  void mount(movari::Mob& mob, engine::ObjectRef player, std::optional<Seat> seat = std::nullopt);
  // Punch handling that leads to flight.
  void punch(movari::Mob& mob, engine::ObjectRef puncher, double time_from_last_punch,
             const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage = 0);
  // Adds a young of `name` at `pos` that starts at the given growth scale; an empty handle
  // when it could not be made.
  engine::ObjectRef add_young(engine::Vec3 pos, const std::string& name, double scale = 0.7);

  // ======== Movement methods and actions ========
  // Movement methods: "wildkin:fly_simple", "wildkin:swim_simple",
  // "wildkin:swim_obstacle_avoidance", "wildkin:fly_obstacle_avoidance".

  // Chases the target, heading for where it was last seen.
  void action_pursue(movari::Mob& mob, engine::ObjectRef target, double timeout = 4,
                     const std::string& method = "movari:obstacle_avoidance",
                     double speed_factor = 0.5, const std::string& anim = "walk");
  // A pursuit whose speed grows while sinking and shrinks while climbing.
  void action_pursue_glide(movari::Mob& mob, engine::ObjectRef target, double timeout,
                           const std::string& method, double speed_factor,
                           const std::string& anim = "walk");
  // The diving attack of kinds with "fly", "glide" and "fly_punch".
  void action_flight_attack(movari::Mob& mob, engine::ObjectRef target, double timeout = 12);
  // A move steered by the flock's heading.
  void action_move_flock(movari::Mob& mob, engine::Vec3 goal, double timeout = 4,
                         const std::string& method = "movari:obstacle_avoidance",
                         double speed_factor = 0.5, const std::string& anim = "walk",
                         bool steer = false);
  // A move steered by the flock direction, shared among flock-mates for one step.
  void action_move_boid(movari::Mob& mob, engine::Vec3 goal, double timeout = 4,
                        const std::string& method = "movari:obstacle_avoidance",
                        double speed_factor = 0.5, const std::string& anim = "walk",
                        bool water = false);
  // Hovers in place with a faint sinking gravity.
  void action_float(movari::Mob& mob, double seconds, const std::string& anim);
  // Hangs under the node above (the bat's roost); forgets the home when nothing is above.
  void action_cling(movari::Mob& mob, double seconds);
  // Jumps at the target and punches it with knockback.
  void action_punch(movari::Mob& mob, engine::ObjectRef target);
  // The kick of kinds with "punch_aoe" and "stand".
  void action_punch_aoe(movari::Mob& mob, engine::ObjectRef target);

  // ======== Spawn rules and biome groups (api/spawning.cpp) ========

  // Group name to its definition; the lists are filled once all packages have loaded.
  std::map<std::string, BiomeGroup, std::less<>> registered_biome_groups;
  // Stores the group (replacing one of the same name) with a new empty biome list.
  void register_biome_group(const std::string& name, BiomeGroup def);
  // At load: the nine biome groups.
  void register_biome_groups();
  // After all packages have loaded, first of this package's work: sorts the biomes.
  void group_biomes();
  // At load when `spawn_mobs` is on: the spawn rules and the bird's spawn hook.
  void load_spawn_rules();
  // After all packages have loaded, after the grouping: the merged biome lists.
  void fill_spawn_biome_lists();
  // The merged biome lists the chicken's and the pig's rules hold (grassland then tropical;
  // temperate then boreal), made by `load_spawn_rules` and filled after the grouping.
  std::shared_ptr<std::vector<std::string>> chicken_spawn_biomes, pig_spawn_biomes;
  // The song bird's spawn hook: finds a nest near the spawn position or places one, and makes
  // it the bird's home.
  void settle_bird(movari::Mob& mob, engine::Vec3 spawn_pos);

  // ======== Utilities (api/utilities.cpp) ========

  // The shared follow and flee entries.
  GlobalUtils global_utils;
  // At load: every "wildkin:" utility and the two shared entries.
  void register_utilities();

  // ======== Lasso (api/lasso.cpp) ========

  // At load: the lasso item, its recipes, the rope and knot entities.
  void load_lasso();
  // Activation: restores the rope (and knot) from memory.
  void initialize_lasso(movari::Mob& mob);
  // Per step: keeps the rope, releases, pulls.
  void update_lasso_effects(movari::Mob& mob);
  // Player name to the animal that player leads (at most one), for the server's run only.
  std::map<std::string, engine::ObjectRef, std::less<>> using_lasso;
  // Makes the rope from the holder to the animal; an empty handle when none could be made.
  engine::ObjectRef add_lasso(movari::Mob& mob, const LassoHolder& holder);
  // The velocity one step of the rope's pull adds for an animal at `p`, holder at `h`, `d` apart.
  static engine::Vec3 get_rope_velocity(engine::Vec3 p, engine::Vec3 h, double d);
  // Unties the animal of a knot, drops the lasso beside it and removes the knot.
  void remove_from_fence(engine::ObjectRef knot);

  // ======== Items and tools (api/craftitems.cpp, api/tools.cpp) ========

  // At load: products, foods, eggs, guano and the nest.
  void register_craftitems();
  // At load: net, crate, nametag, saddle, shears, cat toy and their recipes.
  void register_tools();
  // The setting "guano_fertilization", read at load: a guano bucket grows plants around it.
  bool guano_fertilization = false;
  // Advances a numbered plant node by one growth stage (nothing at its last stage).
  void grow_crops(engine::Pos pos, const std::string& node_name);
  // The secondary use of the net and of the crate item: catches the pointed animal.
  std::optional<engine::ItemStack> mob_storage_use(engine::ItemStack stack, engine::ObjectRef player,
                                                   const engine::PointedThing& pointed);
  // Player name to the nametag stack whose naming form is open (not stored).
  std::map<std::string, engine::ItemStack, std::less<>> pending_nametags;

  // ======== Guide book (api/libri.cpp) ========

  // At load: the guide book item, its recipes and form handling.
  void load_libri();
  // After all packages have loaded: the book's pages.
  void build_libri_pages();
  // The pages, biome cubes and readers' current pages (defined in api/libri.cpp).
  struct LibriBook;
  std::shared_ptr<LibriBook> libri_state;
  LibriBook& libri();
  // Shows a page ("home_1".."home_3" or an entity name) as the form "wildkin:libri_<short>",
  // rendered for the player with the book's chapters, and makes it the player's current page.
  void show_libri_page(const std::string& player, const std::string& key,
                       const engine::ItemStack& book);
  // The form text of a page for a player holding `book` ("" for a page that does not exist).
  std::string render_libri_page(std::string_view key, const engine::ItemStack& book,
                                std::string_view player);
  // The kinds recorded in a guide book, in the order the home pages list them.
  std::vector<std::string> libri_chapters(const engine::ItemStack& book);
  // Every 2 seconds: models and biomes move on, animal-page readers see their page again.
  void refresh_libri();
  // A submission of one of the book's forms (false: not handled).
  bool libri_receive_fields(engine::ObjectRef player, const std::string& formname,
                            const engine::FormFields& fields);

  // ======== Kinds (mobs/<kind>.cpp), loaded in the order of `animals` ========

  void register_bat();
  void register_bird();
  void register_cat();
  void register_chicken();
  void register_cow();
  void register_fox();
  void register_frog();
  void register_horse();
  void register_owl();
  void register_pig();
  void register_rat();
  void register_reindeer();
  void register_sheep();
  void register_turkey();
  void register_tropical_fish();
  void register_wolf();

  // ======== Pets (mobs/cat.cpp, used by mobs/wolf.cpp and mobs/fox.cpp) ========

  // The online player named by the animal's lasso, or an empty handle.
  engine::ObjectRef lasso_holder(movari::Mob& mob);
  // Activation of a cat or wolf: lists it with its owner's pets while the owner is online.
  void list_pet(movari::Mob& mob);
  // Deactivation of a cat or wolf: takes every occurrence of it off its owner's pet list.
  void unlist_pet(movari::Mob& mob);
  // A pet's follow entry: the owner when `owner_counts` (the order is "follow" and the pet
  // obeys the online owner), else the lasso holder (both forced), else the first nearby
  // player; 0.6 with (player, forced) when forced or that player holds food.
  movari::UtilityScore pet_follow_score(movari::Mob& mob, bool owner_counts);
  // The owner's order change ("wander" to "follow" to "sit" to "wander"), stored at once and
  // started as described by the order; answers the new order.
  std::string cycle_order(movari::Mob& mob, engine::ObjectRef owner);

  // ======== Fliers and small animals (mobs/bat.cpp, mobs/bird.cpp, mobs/owl.cpp, ...) ========

  // Once all packages have loaded, sets the kind's `follow` to the seed list: every registered
  // item name that contains ":seed_" or "_seed" (bird, chicken, turkey).
  void follow_seeds(const std::string& kind);
  // The roost in memory "home_position" (nothing when absent or malformed).
  static std::optional<engine::Vec3> recall_home(const movari::Mob& mob);
  // Sets the animal's `home_position` and stores it in memory.
  static void set_home(movari::Mob& mob, engine::Vec3 home);
  // The chicken's and the turkey's callbacks: activation, the step (with the gliding fall and
  // the hens laying `egg`), death, right-click (feeding tames) and punch.
  void fowl_callbacks(movari::MobDef& def, const std::string& egg);

 private:
  // Load steps (init.cpp).
  void load_storage();
  void start_pet_lists();
  void day_check();
  void arm_periodic_save();
  void register_aliases();
  void all_loaded();
  // After all packages have loaded: the `crop` group on the farming growth stages and every
  // node registered again.
  void tag_crops();
  // After all packages have loaded: other frameworks' entities get the pet notification.
  void wrap_foreign_mobs();
  void notify_pets(engine::ObjectRef punched, engine::ObjectRef puncher);
  // The movement methods (api/actions.cpp).
  void register_movement_methods();

  movari::Movari* movari_ = nullptr;  // the framework, found at load
  std::vector<std::function<void()>> all_loaded_fns_;
  bool spawn_rules_loaded_ = false;
};

}  // namespace wildkin
