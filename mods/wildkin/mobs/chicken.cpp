// The chicken: a farm bird that wanders in groups, follows a player who holds seeds, flees from
// whoever hurt it and flutters slowly down when it falls; its hens lay eggs. The callbacks are
// shared with the turkey.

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

constexpr const char* CHICKEN = "wildkin:chicken";

movari::AnimationDef anim(double x, double y, double speed) {
  return movari::AnimationDef{x, y, speed, 0.3, true};
}

movari::MobSound sound(const std::string& file) {
  movari::MobSound s;
  s.name = file;
  s.gain = 0.5;
  s.distance = 8;
  return s;
}

}  // namespace

void Wildkin::fowl_callbacks(movari::MobDef& def, const std::string& egg) {
  def.activate_func = [this](Mob& m, const std::string&, double) {
    initialize_api(m);
    initialize_lasso(m);
  };

  def.step_func = [this, egg](Mob& m, double, const engine::MoveResult*) {
    // A hen lays by the size she had when the mark came: growing from 0.8 at the same mark
    // does not make a young one lay.
    const double scale = state(m).growth_scale.value_or(1);
    step_timers(m);
    head_tracking(m);
    do_growth(m, 60);
    update_lasso_effects(m);
    random_sound(m);
    // A falling bird flaps its wings and sinks at half the usual pull.
    if (m._fall_start) {
      m.set_gravity(-4.9);
      m.animate("fall");
    }
    if (state(m).gender == "female" && scale > 0.8 && m.timer(60))
      random_drop_item(m, egg, 10);
  };

  def.death_func = [](Mob& m) {
    if (m.get_utility() != std::optional<std::string>("wildkin:die")) m.initiate_utility("wildkin:die");
  };

  def.on_rightclick = [this](Mob& m, ObjectRef clicker) {
    if (feed(m, clicker, false, true)) return;
    set_nametag(m, clicker);
  };

  def.on_punch = [this](Mob& m, ObjectRef puncher, double time_from_last_punch,
                        const engine::ToolCapabilities& caps, Vec3 dir, int damage) {
    punch(m, puncher, time_from_last_punch, caps, dir, damage);
  };
}

void Wildkin::register_chicken() {
  movari::MobDef def;
  def.max_health = 5;
  def.armor_groups = {{"fleshy", 150}};
  def.damage = 0;
  def.speed = 4;
  def.tracking_range = 4;
  def.despawn_after = 1500;
  def.properties.stepheight = 1.1;
  def.max_fall = 8;
  def.turn_rate = 7;
  def.hitbox = {0.15, 0.3};
  def.properties.visual_size = {7, 7, 7};
  def.properties.mesh = "wildkin_chicken.b3d";
  def.makes_footstep_sound = true;
  def.animations["stand"] = {anim(1, 39, 20)};
  def.animations["walk"] = {anim(41, 59, 30)};
  def.animations["run"] = {anim(41, 59, 45)};
  def.animations["eat"] = {anim(61, 89, 45)};
  def.animations["fall"] = {anim(91, 99, 70)};
  def.sounds["random"] = sound("wildkin_chicken_idle");
  def.sounds["hurt"] = sound("wildkin_chicken_hurt");
  def.sounds["death"] = sound("wildkin_chicken_death");
  def.drops = {{"wildkin:poultry_raw", 1, 3, 1}, {"wildkin:feather", 1, 3, 2}};

  AnimalDef animal;
  for (int i = 1; i <= 3; ++i) {
    animal.female_textures.push_back({"wildkin_chicken_" + std::to_string(i) + ".png"});
    animal.male_textures.push_back({"wildkin_rooster_" + std::to_string(i) + ".png"});
  }
  animal.child_textures = {{"wildkin_chicken_child.png"}};
  HeadData head;
  head.offset = {0, 0.45, 0};
  head.pitch_correction = 40;
  head.pivot_h = 0.25;
  head.pivot_v = 0.55;
  animal.head_data = head;
  animal.move_chance = 2;
  animal.idle_time = 1;
  animal.flee_puncher = true;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  def.ext.set(std::move(animal));

  def.utility_stack.push_back(
      {"wildkin:wander_group", [](Mob&) { return UtilityScore{0.1, UtilityArgs{}}; }, 0.25});
  def.utility_stack.push_back({"wildkin:swim_to_land",
                               [](Mob& m) {
                                 if (m.in_liquid.empty()) return UtilityScore{};
                                 return UtilityScore{0.5, UtilityArgs{}};
                               },
                               0.25});
  def.utility_stack.push_back(global_utils.basic_follow);
  def.utility_stack.push_back(global_utils.basic_flee);

  fowl_callbacks(def, "wildkin:chicken_egg");

  movari().register_mob(CHICKEN, std::move(def));
  follow_seeds(CHICKEN);
  movari().register_spawn_egg(CHICKEN, "c6c6c6", "d22222");
}

}  // namespace wildkin
