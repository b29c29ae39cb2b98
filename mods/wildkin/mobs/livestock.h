#pragma once
// Pieces shared by the grazing kinds (cow, pig, reindeer, sheep and horse): their food lists
// and grass map, sound and animation records, the common utility stack entries and the kinds'
// callback pattern. Internal to the package's kind files; other packages use wildkin.h.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/content/item_stack.h"
#include "mods/movari/movari.h"
#include "mods/wildkin/wildkin.h"

namespace engine {
class ContentRegistry;
}

namespace wildkin::livestock {

// A looping animation with frame blend 0.3.
movari::AnimationDef loop_anim(double first, double last, double speed);
// A sound heard within 8 nodes.
movari::MobSound sound(const std::string& name, double gain);

// Every item (nodes included) whose name contains ":wheat" or that is in group `food_wheat`,
// leaving out names that contain "seed"; with `no_stages` also names ending in a digit (the
// growth stages of a crop).
std::vector<std::string> wheat_list(const engine::ContentRegistry& content, bool no_stages);
// Every item whose name contains ":carrot" and that is in group `food` or `food_carrot`.
std::vector<std::string> carrot_list(const engine::ContentRegistry& content);
// The turf grazing eats and the node it leaves behind.
std::map<std::string, std::string, std::less<>> grass_map();

// Stack entry: `score` always, with step delay 0.25 (the wandering entries).
movari::UtilityStackEntry always(const std::string& utility, double score);
// Stack entry: `score` when a draw from 1 to n comes out as 1, with step delay 0.25.
movari::UtilityStackEntry one_in(Wildkin& wk, const std::string& utility, int n, double score);
// Stack entry "wildkin:swim_to_land": 0.3 while the animal is in a liquid, step delay 0.25.
movari::UtilityStackEntry swim_to_land();

// What a kind adds to the shared callback pattern.
struct KindHooks {
  bool head_tracking = true;  // kinds with head data
  bool idle_sound = true;     // kinds with a "random" sound
  // After `initialize_api` and the lasso's restore.
  std::function<void(movari::Mob& mob)> activate;
  // The kind's own right-click handling, after feeding and naming did nothing.
  std::function<void(movari::Mob& mob, engine::ObjectRef clicker)> rightclick;
};

// Fills activation, step, death, right-click and punch handlers of the pattern every kind
// follows (activation also restores the owner from memory).
void set_callbacks(Wildkin& wk, movari::MobDef& def, KindHooks hooks);
// Sets the kind's `follow` list once all packages have loaded (the lists read every item).
void follow_after_load(Wildkin& wk, const std::string& kind,
                       std::function<std::vector<std::string>()> build);

// Shows one texture on the animal (the first texture of its properties).
void set_look(movari::Mob& mob, const std::string& texture);
// The animal's current first texture ("" when it has none).
std::string current_look(movari::Mob& mob);
// Drops the stack as an item at `pos`.
void drop_stack(Wildkin& wk, engine::Vec3 pos, const engine::ItemStack& stack);
// Reads a flag from memory (absent or not a flag reads as false).
bool recall_flag(const movari::Mob& mob, std::string_view key);

}  // namespace wildkin::livestock
