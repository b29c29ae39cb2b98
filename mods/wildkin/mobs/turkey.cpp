// The turkey: the chicken's larger cousin, with the same callbacks (mobs/chicken.cpp); its
// stack entries run at every step.

#include <optional>
#include <string>
#include <utility>

#include "engine/server/server.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::Vec3;
using movari::Mob;

namespace {

// Fills in the turkey's definition from plain settings and hands it to the mob framework once, at
// registration. Its behaviour is put together from shared parts: wandering, swimming ashore,
// following and fleeing come as ready-made stack entries, and fowl_callbacks adds the callbacks.
// The animal record is moved into the definition and the definition into the framework, so a
// setting has to be made before its holder is moved.
constexpr const char* TURKEY = "wildkin:turkey";

}  // namespace

void Wildkin::register_turkey() {
  movari::MobDef def;
  def.max_health = 10;
  def.armor_groups = {{"fleshy", 150}};
  def.damage = 0;
  def.speed = 4;
  def.tracking_range = 16;
  def.despawn_after = 1500;
  def.properties.stepheight = 1.1;
  def.max_fall = 8;
  def.hitbox = {0.3, 0.6};
  def.properties.visual_size = {7, 7, 7};
  def.properties.mesh = "wildkin_turkey.b3d";
  def.makes_footstep_sound = true;
  using kinds::loop_anim;
  def.animations["stand"] = {loop_anim(0, 0, 1)};
  def.animations["walk"] = {loop_anim(10, 30, 30)};
  def.animations["run"] = {loop_anim(40, 60, 45)};
  def.animations["fall"] = {loop_anim(70, 90, 30)};
  def.sounds["random"] = kinds::sound("wildkin_turkey_idle", 1.0);
  def.sounds["hurt"] = kinds::sound("wildkin_turkey_hurt", 1.0);
  def.sounds["death"] = kinds::sound("wildkin_turkey_death", 1.0);
  def.drops = {{"wildkin:poultry_raw", 2, 4, 1}, {"wildkin:feather", 2, 4, 2}};

  AnimalDef animal;
  // def.textures stays empty for this kind; the looks are given by sex and for chicks here
  // instead.
  animal.female_textures = {{"wildkin_turkey_hen.png"}};
  animal.male_textures = {{"wildkin_turkey_tom.png"}};
  animal.child_textures = {{"wildkin_turkey_chick.png"}};
  HeadData head;
  head.offset = {0, 0.15, 0};
  head.pitch_correction = 45;
  head.pivot_h = 0.45;
  head.pivot_v = 0.65;
  animal.head_data = head;
  animal.move_chance = 2;
  animal.idle_time = 1;
  // Wandering goes through the framework's plain action_move, and the trailing flag is ignored.
  // The lambda holds this, so the Wildkin object must outlive the registered kind.
  animal.wander_action = [this](Mob& m, Vec3 goal, double timeout, const std::string& method,
                                double speed_factor, const std::string& anim_name, bool) {
    movari().action_move(m, goal, timeout, method, speed_factor, anim_name);
  };
  animal.flee_puncher = true;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  def.ext.set(std::move(animal));

  def.utility_stack.push_back(kinds::always("wildkin:wander_group", 0.1, std::nullopt));
  def.utility_stack.push_back(kinds::swim_to_land(0.5, std::nullopt));
  def.utility_stack.push_back(global_utils.basic_follow);
  def.utility_stack.push_back(global_utils.basic_flee);

  // Works on def itself and so has to run before register_mob takes it.
  fowl_callbacks(def, "wildkin:turkey_egg");

  movari().register_mob(TURKEY, std::move(def));
  // Goes by the registered name, since def has been moved away by now.
  follow_seeds(TURKEY);
  movari().register_spawn_egg(TURKEY, "352b22", "2f2721");
}

}  // namespace wildkin
