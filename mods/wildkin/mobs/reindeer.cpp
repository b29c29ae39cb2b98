// The reindeer: its mob definition, utility stack (herd wandering), callbacks and spawn item.

#include "engine/server/server.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

// At load: registers "wildkin:reindeer" with `movari().register_mob`.
void Wildkin::register_reindeer() {
  using kinds::loop_anim;
  movari::MobDef def;
  def.max_health = 20;
  def.armor_groups = {{"fleshy", 125}};
  def.damage = 0;
  def.speed = 3;
  def.tracking_range = 16;
  def.despawn_after = 1500;
  def.properties.stepheight = 1.1;
  def.turn_rate = 4;
  def.boid_seperation = 1;
  def.hitbox = {0.45, 0.9};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_reindeer.b3d";
  def.makes_footstep_sound = true;
  def.textures = {{"wildkin_reindeer.png"}};
  def.animations["stand"] = {loop_anim(1, 60, 10)};
  // Walking and running share frames 70 to 110 and differ only in playback speed, 40 against 50.
  def.animations["walk"] = {loop_anim(70, 110, 40)};
  def.animations["run"] = {loop_anim(70, 110, 50)};
  // Each entry gives the item, the smallest and largest count, and the chance as one in so many:
  // venison 1 to 3 always, leather 1 to 3 in half of the cases.
  def.drops = {{"wildkin:venison_raw", 1, 3, 1}, {"wildkin:leather", 1, 3, 2}};

  AnimalDef animal;
  animal.consumable_nodes = kinds::grass_map();
  animal.head_data = HeadData{"Head.CTRL", {0, 0.7, 0}, -45, 1, 1};
  animal.move_chance = 2;
  animal.idle_time = 1;
  animal.flee_puncher = true;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  // The animal data is moved away here, so its fields must be filled in before this line.
  def.ext.set(std::move(animal));

  // Grazing scores 0.2 against 0.1 for herd wandering, but only on about one draw in 64.
  def.utility_stack = {kinds::always("wildkin:wander_group", 0.1),
                       kinds::one_in(*this, "wildkin:eat_turf", 64, 0.2), kinds::swim_to_land(),
                       global_utils.basic_follow, global_utils.basic_flee};

  kinds::KindHooks hooks;
  hooks.restores_owner = true;
  hooks.step_parts.idle_sound = false;  // no sounds of its own
  kinds::set_callbacks(*this, def, std::move(hooks));

  // The callbacks must already be in place, because the definition is moved into the registry
  // here.
  movari().register_mob("wildkin:reindeer", std::move(def));
  kinds::follow_after_load(*this, "wildkin:reindeer",
                           [this] { return kinds::wheat_list(server().content(), false); });
  movari().register_spawn_egg("wildkin:reindeer", "413022", "d5c0a3");
}

}  // namespace wildkin
