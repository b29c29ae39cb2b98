// The chicken: a farm bird that wanders in groups, follows a player who holds seeds, flees from
// whoever hurt it and flutters slowly down when it falls; its hens lay eggs. The callbacks are
// shared with the turkey.

#include <optional>
#include <string>
#include <utility>

#include "engine/server/server.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using movari::Mob;

namespace {

constexpr const char* CHICKEN = "wildkin:chicken";

}  // namespace

void Wildkin::fowl_callbacks(movari::MobDef& def, const std::string& egg) {
  kinds::KindHooks hooks;
  hooks.own_step = [this, egg](Mob& m) {
    // A hen lays by the size she had when the mark came: growing from 0.8 at the same mark
    // does not make a young one lay.
    const double scale = state(m).growth_scale.value_or(1);
    kinds::shared_step(*this, m, kinds::StepParts{});
    // A falling bird flaps its wings and sinks at half the usual pull.
    if (m._fall_start) {
      m.set_gravity(-4.9);
      m.animate("fall");
    }
    if (state(m).gender == "female" && scale > 0.8 && m.timer(60))
      random_drop_item(m, egg, 10);
  };
  kinds::set_callbacks(*this, def, std::move(hooks));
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
  using kinds::loop_anim;
  def.animations["stand"] = {loop_anim(1, 39, 20)};
  def.animations["walk"] = {loop_anim(41, 59, 30)};
  def.animations["run"] = {loop_anim(41, 59, 45)};
  def.animations["eat"] = {loop_anim(61, 89, 45)};
  def.animations["fall"] = {loop_anim(91, 99, 70)};
  def.sounds["random"] = kinds::sound("wildkin_chicken_idle", 0.5);
  def.sounds["hurt"] = kinds::sound("wildkin_chicken_hurt", 0.5);
  def.sounds["death"] = kinds::sound("wildkin_chicken_death", 0.5);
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

  def.utility_stack.push_back(kinds::always("wildkin:wander_group", 0.1));
  def.utility_stack.push_back(kinds::swim_to_land(0.5));
  def.utility_stack.push_back(global_utils.basic_follow);
  def.utility_stack.push_back(global_utils.basic_flee);

  fowl_callbacks(def, "wildkin:chicken_egg");

  movari().register_mob(CHICKEN, std::move(def));
  follow_seeds(CHICKEN);
  movari().register_spawn_egg(CHICKEN, "c6c6c6", "d22222");
}

}  // namespace wildkin
