// The rat: a pest that eats crops down by one growth stage, takes food from unowned chests,
// and flees from foxes, cats and players.

#include <optional>
#include <string>
#include <utility>

#include "engine/server/server.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;
using movari::UtilityArgs;
using movari::UtilityScore;

namespace {

constexpr const char* RAT = "wildkin:rat";

movari::AnimationDef anim(double x, double y, double speed, double blend = 0.3, bool loop = true) {
  return movari::AnimationDef{x, y, speed, blend, loop};
}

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
  def.animations["stand"] = {anim(1, 39, 20)};
  def.animations["walk"] = {anim(51, 69, 20)};
  def.animations["run"] = {anim(81, 99, 45)};
  def.animations["eat"] = {anim(111, 119, 20, 0.1, false)};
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
          const bool drawn = server().random().next(1, n) == 1;
          if (drawn || m.get_utility() == std::optional<std::string>(utility))
            return UtilityScore{0.2, UtilityArgs{}};
          return UtilityScore{};
        },
        std::nullopt};
  };

  def.utility_stack.push_back(
      {"wildkin:wander", [](Mob&) { return UtilityScore{0.1, UtilityArgs{}}; }, 0.25});
  def.utility_stack.push_back({"wildkin:swim_to_land",
                               [](Mob& m) {
                                 if (m.in_liquid.empty()) return UtilityScore{};
                                 return UtilityScore{0.3, UtilityArgs{}};
                               },
                               0.25});
  def.utility_stack.push_back(raid("wildkin:eat_crop", 6));
  def.utility_stack.push_back(raid("wildkin:steal_from_chest", 12));
  def.utility_stack.push_back({"wildkin:flee_from_target",
                               [this](Mob& m) {
                                 ObjectRef target = movari().get_nearby_object(m, {"wildkin:fox", "wildkin:cat"});
                                 if (!target.valid()) target = movari().get_nearby_player(m);
                                 if (!target.valid()) return UtilityScore{};
                                 return UtilityScore{0.6, UtilityArgs{target}};
                               },
                               std::nullopt});

  def.activate_func = [this](Mob& m, const std::string&, double) {
    initialize_api(m);
    initialize_lasso(m);
  };

  def.step_func = [this](Mob& m, double, const engine::MoveResult*) {
    step_timers(m);
    do_growth(m, 60);
    update_lasso_effects(m);
  };

  def.death_func = [](Mob& m) {
    if (m.get_utility() != std::optional<std::string>("wildkin:die")) m.initiate_utility("wildkin:die");
  };

  // The rat takes no food: only a nametag does anything.
  def.on_rightclick = [this](Mob& m, ObjectRef clicker) { set_nametag(m, clicker); };

  def.on_punch = [this](Mob& m, ObjectRef puncher, double time_from_last_punch,
                        const engine::ToolCapabilities& caps, Vec3 dir, int damage) {
    punch(m, puncher, time_from_last_punch, caps, dir, damage);
  };

  movari().register_mob(RAT, std::move(def));
  movari().register_spawn_egg(RAT, "605a55", "ff936f");
}

}  // namespace wildkin
