// The fox: a wild small predator that hunts rats and chickens, keeps away from players who
// walk upright (the nearer, the more eagerly), eats raw meat lying on the ground and is no
// longer despawned once it has, and follows whoever leads it on a lasso.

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

constexpr const char* FOX = "wildkin:fox";

movari::AnimationDef anim(double x, double y, double speed) {
  return movari::AnimationDef{x, y, speed, 0.3, true};
}

}  // namespace

void Wildkin::register_fox() {
  movari::MobDef def;
  def.max_health = 15;
  def.armor_groups = {{"fleshy", 100}};
  def.damage = 4;
  def.speed = 5;
  def.tracking_range = 24;
  def.despawn_after = 2000;
  def.properties.stepheight = 1.1;
  def.max_fall = 3;
  def.hitbox = {0.35, 0.7};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_fox.b3d";
  def.makes_footstep_sound = true;
  def.textures = {{"wildkin_fox_1.png"}};
  def.animations["stand"] = {anim(1, 39, 10)};
  def.animations["walk"] = {anim(41, 59, 30)};
  def.animations["run"] = {anim(41, 59, 45)};
  def.follow = {"wildkin:rat_raw", "wildkin:mutton_raw", "wildkin:beef_raw",
                "wildkin:porkchop_raw", "wildkin:poultry_raw"};

  AnimalDef animal;
  HeadData head;
  head.offset = {0, 0.18, 0};
  head.pitch_correction = -67;
  head.pivot_h = 0.65;
  head.pivot_v = 0.65;
  animal.head_data = head;
  animal.on_eat_drop = [this](Mob& m) { protect_from_despawn(m); };
  animal.flee_puncher = true;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  def.ext.set(std::move(animal));

  // ---- Utility stack ----
  def.utility_stack.push_back({"wildkin:wander_skittish",
                               [](Mob&) { return UtilityScore{0.1, UtilityArgs{}}; }, 0.25});
  def.utility_stack.push_back({"wildkin:swim_to_land",
                               [](Mob& m) {
                                 if (m.in_liquid.empty()) return UtilityScore{};
                                 return UtilityScore{0.3, UtilityArgs{}};
                               },
                               0.25});
  def.utility_stack.push_back(
      {"wildkin:attack_target",
       [this](Mob& m) {
         const ObjectRef prey = movari().get_nearby_object(m, {"wildkin:rat", "wildkin:chicken"});
         if (!prey.valid() || !m.is_pos_safe(prey.get_pos())) return UtilityScore{};
         return UtilityScore{0.4, UtilityArgs{prey}};
       },
       std::nullopt});
  // Flight from whoever punched it, else from the nearest player, unless that one sneaks:
  // 0.5 beside the fox, falling to 0 at the tracking range.
  def.utility_stack.push_back(
      {"wildkin:flee_from_target",
       [this](Mob& m) {
         AnimalState& st = state(m);
         const ObjectRef target = st._puncher.valid() ? st._puncher : movari().get_nearby_player(m);
         if (!target.valid() || !m.has_pos() ||
             (target.is_player() && target.get_player_control().sneak)) {
           st._puncher = {};
           return UtilityScore{};
         }
         st._puncher = target;
         const double distance = m.get_pos().distance(target.get_pos());
         const double score = (m.tracking_range - distance) / m.tracking_range / 2;
         return UtilityScore{score, UtilityArgs{target}};
       },
       std::nullopt});
  def.utility_stack.push_back(
      {"wildkin:walk_to_food",
       [this](Mob& m) {
         AnimalState& st = state(m);
         if (st.eat_cooldown > 0) {
           st.eat_cooldown -= 1;
           return UtilityScore{};
         }
         const std::optional<DroppedFood> food = get_dropped_food(m);
         if (!food) return UtilityScore{};
         return UtilityScore{0.7, UtilityArgs{food->object}};
       },
       std::nullopt});
  def.utility_stack.push_back({"wildkin:follow_player",
                               [this](Mob& m) {
                                 const ObjectRef holder = lasso_holder(m);
                                 if (!holder.valid()) return UtilityScore{};
                                 return UtilityScore{0.6, UtilityArgs{holder, true}};
                               },
                               std::nullopt});

  // ---- Callbacks ----
  def.activate_func = [this](Mob& m, const std::string&, double) {
    initialize_api(m);
    initialize_lasso(m);
  };

  def.step_func = [this](Mob& m, double, const engine::MoveResult*) {
    step_timers(m);
    head_tracking(m);
    do_growth(m, 60);
    update_lasso_effects(m);
  };

  def.death_func = [](Mob& m) {
    if (m.get_utility() != std::optional<std::string>("wildkin:die")) m.initiate_utility("wildkin:die");
  };

  def.on_rightclick = [this](Mob& m, ObjectRef clicker) {
    if (!clicker.valid() || !clicker.is_player()) return;
    if (feed(m, clicker, true, true)) return;
    set_nametag(m, clicker);
  };

  def.on_punch = [this](Mob& m, ObjectRef puncher, double time_from_last_punch,
                        const engine::ToolCapabilities& caps, Vec3 dir, int damage) {
    punch(m, puncher, time_from_last_punch, caps, dir, damage);
  };

  movari().register_mob(FOX, std::move(def));
  movari().register_spawn_egg(FOX, "d0602d", "c9c9c9");
}

}  // namespace wildkin
