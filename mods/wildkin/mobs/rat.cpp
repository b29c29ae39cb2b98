// The rat: a pest that eats crops down by one growth stage, takes food from unowned chests,
// and flees from foxes, cats and players.

#include <optional>
#include <string>
#include <utility>

#include "engine/server/server.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ObjectRef;
using movari::Mob;
using movari::UtilityArgs;
using movari::UtilityScore;

namespace {

// Builds the rat's definition and registers it with its spawn egg. Its behaviour comes from the
// utility stack: wandering and swimming to land are shared entries, the two raids use one local
// factory with different odds, and fleeing scores whatever threat is near. The hooks mostly switch
// shared parts off, and the definition is moved into the registry last.
constexpr const char* RAT = "wildkin:rat";

}  // namespace

void Wildkin::register_rat() {
  movari::MobDef def;
  def.max_health = 5;
  def.armor_groups = {{"fleshy", 100}};
  def.damage = 0;
  def.speed = 3;
  def.tracking_range = 12;
  def.despawn_after = 2500;
  def.properties.stepheight = 1.1;
  def.max_fall = 0;
  def.turn_rate = 12;
  def.bouyancy_multiplier = 0.5;
  def.hitbox = {0.15, 0.3};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_rat.b3d";
  def.textures = {{"wildkin_rat_1.png"}, {"wildkin_rat_2.png"}, {"wildkin_rat_3.png"}};
  def.makes_footstep_sound = false;
  using kinds::loop_anim;
  def.animations["stand"] = {loop_anim(1, 39, 20)};
  def.animations["walk"] = {loop_anim(51, 69, 20)};
  def.animations["run"] = {loop_anim(81, 99, 45)};
  def.animations["eat"] = {kinds::once_anim(111, 119, 20, 0.1)};
  def.drops = {{"wildkin:rat_raw", 1, 1, 1}};

  AnimalDef animal;
  animal.flee_puncher = true;
  animal.catch_with_net = true;
  animal.catch_with_lasso = false;
  def.ext.set(std::move(animal));

  // A raid is started on a fresh draw at each scoring, and keeps its score once running.
  auto raid = [this](const std::string& utility, int n) {
    return movari::UtilityStackEntry{
        utility,
        [this, utility, n](Mob& m) {
          // The draw is made on every scoring, even during a raid. With n = 6 an idle rat starts
          // on about one scoring in six, with n = 12 on one in twelve.
          const bool drawn = server().random().next(1, n) == 1;
          // Without the second test, a running crop raid would lose its score on about five
          // scorings in six.
          if (drawn || m.get_utility() == std::optional<std::string>(utility))
            return UtilityScore{0.2, UtilityArgs{}};
          return UtilityScore{};
        },
        std::nullopt};
  };

  def.utility_stack.push_back(kinds::always("wildkin:wander", 0.1));
  def.utility_stack.push_back(kinds::swim_to_land());
  def.utility_stack.push_back(raid("wildkin:eat_crop", 6));
  def.utility_stack.push_back(raid("wildkin:steal_from_chest", 12));
  def.utility_stack.push_back({"wildkin:flee_from_target",
                               [this](Mob& m) {
                                 ObjectRef target = movari().get_nearby_object(m, {"wildkin:fox", "wildkin:cat"});
                                 // Players are looked up only when no fox or cat is near, so a
                                 // predator is the one fled from even if a player is closer.
                                 if (!target.valid()) target = movari().get_nearby_player(m);
                                 if (!target.valid()) return UtilityScore{};
                                 // The score of 0.6 is above the 0.2 of a raid and the 0.1 of
                                 // wandering.
                                 return UtilityScore{0.6, UtilityArgs{target}};
                               },
                               std::nullopt});

  kinds::KindHooks hooks;
  hooks.step_parts.head_tracking = false;
  // The definition sets no sounds, so there is nothing to play while idle.
  hooks.step_parts.idle_sound = false;
  // The rat takes no food: only a nametag does anything.
  hooks.feeds = false;
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob(RAT, std::move(def));
  movari().register_spawn_egg(RAT, "605a55", "ff936f");
}

}  // namespace wildkin
