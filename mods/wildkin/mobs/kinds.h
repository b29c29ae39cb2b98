#pragma once
// Pieces shared by the package's animal kinds (mobs/*.cpp): animation and sound records, the
// common utility stack entries, the food lists and grass map of the grazing kinds, and the
// callback pattern every kind follows, with hooks for what a kind adds to it. Internal to the
// package's kind files; other packages use wildkin.h.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/item_stack.h"
#include "mods/movari/movari.h"
#include "mods/wildkin/api/stored.h"
#include "mods/wildkin/wildkin.h"

namespace engine {
class ContentRegistry;
}

namespace wildkin::kinds {

// Whether `part` occurs in `text`.
inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// ---- Records ----

// A looping animation (frame blend 0.3 unless given).
movari::AnimationDef loop_anim(double first, double last, double speed, double blend = 0.3);
// An animation played once (frame blend 0.3 unless given).
movari::AnimationDef once_anim(double first, double last, double speed, double blend = 0.3);
// A sound heard within `distance` nodes.
movari::MobSound sound(const std::string& name, double gain, double distance = 8);

// One row of a kind's animation table: looping unless said, frame blend 0.3 unless given.
struct AnimRow {
  const char* name;
  double first, last, speed;
  bool loop = true;
  double blend = 0.3;
};
// One row of a kind's sound table: the sound's name, its file and gain (heard within 8 nodes).
struct SoundRow {
  const char* name;
  const char* file;
  double gain;
};
// Sets the kind's animations (each a single record) and sounds from the tables.
template <size_t N>
void set_animations(movari::MobDef& def, const AnimRow (&rows)[N]) {
  for (const AnimRow& r : rows)
    def.animations[r.name] = {movari::AnimationDef{r.first, r.last, r.speed, r.blend, r.loop}};
}
template <size_t N>
void set_sounds(movari::MobDef& def, const SoundRow (&rows)[N]) {
  for (const SoundRow& r : rows) def.sounds[r.name] = sound(r.file, r.gain);
}

// The kind's own record `T` in the mob's `ext`, made empty on first use.
template <class T>
T& own_state(movari::Mob& mob) {
  if (T* s = mob.ext.get<T>()) return *s;
  mob.ext.set(T{});
  return *mob.ext.get<T>();
}

// The animal's trust for the named player (0 for a stranger).
int trust_of(const AnimalState& st, const std::string& name);
// Stores the animal's trust map in memory "trust".
void store_trust(movari::Mob& mob);
// Reads the roost from memory into `home_position` and answers it; a flier unloaded on its
// way to the roost ("_tp2home") is set down there.
std::optional<engine::Vec3> restore_home(movari::Mob& mob);

// ---- Utility stack entries ----

// The step delay of the wandering and other frequent entries.
constexpr double STEP_DELAY = 0.25;

// `score` always.
movari::UtilityStackEntry always(const std::string& utility, double score,
                                 std::optional<double> step_delay = STEP_DELAY);
// `score` when a draw from 1 to n comes out as 1, with step delay 0.25.
movari::UtilityStackEntry one_in(Wildkin& wk, const std::string& utility, int n, double score);
// `score` while the animal is in a liquid.
movari::UtilityStackEntry in_liquid(const std::string& utility, double score,
                                    std::optional<double> step_delay = STEP_DELAY);
// "wildkin:swim_to_land": `score` while the animal is in a liquid.
movari::UtilityStackEntry swim_to_land(double score = 0.3,
                                       std::optional<double> step_delay = STEP_DELAY);
// "wildkin:attack_target" on the nearest of the `prey` kinds: `score` when its position is
// safe to go to.
movari::UtilityStackEntry attack_nearby(Wildkin& wk, std::vector<std::string> prey, double score);
// "wildkin:fly_to_roost" of the fliers that roost in the open: 0.6 by day (`by_day`) or by
// night when the roost is within 8 nodes and no player is within 3.
movari::UtilityStackEntry fly_to_roost(Wildkin& wk, bool by_day);
// `utility` toward dropped food (`item`, else what the animal follows): 0.7 once the eating
// cooldown has counted down (one a scoring).
movari::UtilityStackEntry to_dropped_food(Wildkin& wk, const std::string& utility,
                                          std::optional<std::string> item = std::nullopt);

// ---- Food of the grazing kinds ----

// Every item (nodes included) whose name contains ":wheat" or that is in group `food_wheat`,
// leaving out names that contain "seed"; with `no_stages` also names ending in a digit (the
// growth stages of a crop).
std::vector<std::string> wheat_list(const engine::ContentRegistry& content, bool no_stages);
// Every item whose name contains ":carrot" and that is in group `food` or `food_carrot`.
std::vector<std::string> carrot_list(const engine::ContentRegistry& content);
// The turf grazing eats and the node it leaves behind.
std::map<std::string, std::string, std::less<>> grass_map();
// Sets the kind's `follow` list once all packages have loaded (the lists read every item).
void follow_after_load(Wildkin& wk, const std::string& kind,
                       std::function<std::vector<std::string>()> build);

// ---- The callback pattern ----

// Which parts of the shared step a kind runs, in this order: `step_timers`, `head_tracking`,
// `do_growth(mob, 60)`, the lasso's update, `rotate_to_pitch`, `random_sound`.
struct StepParts {
  bool head_tracking = true;  // kinds with head data
  bool lasso = true;          // kinds a lasso can hold
  bool pitch = false;         // fliers
  bool idle_sound = true;     // kinds with a "random" sound
};

// Runs the shared step (for kinds that must look at the animal before it).
void shared_step(Wildkin& wk, movari::Mob& mob, const StepParts& parts);

using ClickFn = std::function<void(movari::Mob& mob, engine::ObjectRef clicker)>;
using PunchFn =
    std::function<void(movari::Mob& mob, engine::ObjectRef puncher, double time_from_last_punch,
                       const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage)>;

// What a kind adds to the shared callback pattern.
struct KindHooks {
  // Activation: `initialize_api`, the lasso's restore (`restores_lasso`), the owner from
  // memory (`restores_owner`), then `activate` (with the stored record the animal came
  // back from, "" for a new one).
  bool restores_lasso = true;
  bool restores_owner = false;
  std::function<void(movari::Mob& mob, const std::string& staticdata)> activate;
  // Step: the shared step, then `step`. `own_step` replaces both (for a kind that must look
  // at the animal before the shared step; it calls `shared_step` itself).
  StepParts step_parts;
  std::function<void(movari::Mob& mob)> step;
  std::function<void(movari::Mob& mob)> own_step;
  // Deactivation (none when empty).
  std::function<void(movari::Mob& mob)> deactivate;
  // Right-click: a clicker that is no player is ignored (`players_only`); then feeding
  // (`feeds`, with `feed`'s flags), calling `fed` when it acted; then naming; then
  // `rightclick`, stopping at the first that acts. `own_rightclick` replaces all of it.
  bool players_only = false;
  bool feeds = true;
  bool feed_breeds = false;
  bool feed_tames = true;
  ClickFn fed;
  ClickFn rightclick;
  ClickFn own_rightclick;
  // Punch: `Wildkin::punch` unless the kind has its own handler.
  PunchFn punch;
};

// Fills activation, step, deactivation, death, right-click and punch handlers of the pattern
// every kind follows; death starts "wildkin:die" unless it runs already.
void set_callbacks(Wildkin& wk, movari::MobDef& def, KindHooks hooks);

// ---- Looks and items ----

// Shows one texture on the animal (the first texture of its properties).
void set_look(movari::Mob& mob, const std::string& texture);
// The animal's current first texture ("" when it has none).
std::string current_look(movari::Mob& mob);
// Reads a flag from memory (absent or not a flag reads as false).
bool recall_flag(const movari::Mob& mob, std::string_view key);
// The owner in memory ("" when absent or not a player's name).
std::string recall_owner(const movari::Mob& mob);
// The order in memory: "wander", "follow" or "sit" (anything else reads as "wander").
std::string recall_order(const movari::Mob& mob);

}  // namespace wildkin::kinds
