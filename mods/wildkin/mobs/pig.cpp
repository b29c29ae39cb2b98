// The pig: its mob definition, utility stack, callbacks and spawn item, and its crop eating
// ("wildkin:eat_from_turf": now and then a pig eats a crop standing just ahead of it).

#include <memory>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/wildkin/api/geometry.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

namespace {

// Eats one listed crop standing just ahead of the animal: the node is replaced by what the
// animal's `consumable_nodes` names and the animal pauses for a second. Solid nodes of the
// crop packages (soil, straw) are never eaten; only what stands on the ground is.
void register_eat_from_turf(Wildkin& wk) {
  wk.movari().register_utility("wildkin:eat_from_turf", [&wk](movari::Mob& mob,
                                                             const movari::UtilityArgs&) {
    auto ate = std::make_shared<bool>(false);
    mob.set_utility([&wk, ate](movari::Mob& m) -> bool {
      if (!m.has_pos()) return true;
      if (m.get_action()) return false;
      if (*ate) return true;
      const engine::Vec3 ahead =
          m.get_pos() + detail::yaw_to_dir(m.get_yaw()) * m.width + engine::Vec3{0, 0.5, 0};
      const engine::Pos pos = engine::to_node_pos(ahead);
      engine::Map& map = wk.server().map();
      const std::optional<engine::Node> node = map.get_node_or_nil(pos);
      if (!node) return true;
      const auto& crops = Wildkin::def_of(m).consumable_nodes;
      const auto it = crops.find(node->name);
      if (it == crops.end() || wk.movari().get_node_def(pos).walkable) return true;
      map.set_node(pos, engine::Node(it->second));
      *ate = true;
      wk.movari().action_idle(m, 1, "stand");
      return false;
    });
  });
}

}  // namespace

// At load: registers "wildkin:pig" with `movari().register_mob`.
void Wildkin::register_pig() {
  using kinds::loop_anim;
  register_eat_from_turf(*this);

  movari::MobDef def;
  def.max_health = 10;
  def.armor_groups = {{"fleshy", 100}};
  def.damage = 0;
  def.speed = 3;
  def.tracking_range = 16;
  def.despawn_after = 1500;
  def.properties.stepheight = 1.1;
  def.turn_rate = 6;
  def.hitbox = {0.35, 0.7};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_pig.b3d";
  def.makes_footstep_sound = true;
  def.animations["stand"] = {loop_anim(30, 50, 10)};
  def.animations["walk"] = {loop_anim(1, 20, 30)};
  def.animations["run"] = {loop_anim(1, 20, 45)};
  def.sounds["random"] = kinds::sound("wildkin_pig_random", 1.0);
  def.sounds["hurt"] = kinds::sound("wildkin_pig_hurt", 1.0);
  def.sounds["death"] = kinds::sound("wildkin_pig_death", 1.0);
  def.drops = {{"wildkin:porkchop_raw", 1, 3, 1}};

  AnimalDef animal;
  for (int i = 1; i <= 3; ++i) {
    const std::string coat = "wildkin_pig_" + std::to_string(i) + ".png";
    animal.female_textures.push_back({coat});
    animal.male_textures.push_back({coat + "^wildkin_pig_tusks.png"});
  }
  animal.flee_puncher = true;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  def.ext.set(std::move(animal));

  def.utility_stack = {kinds::always("wildkin:wander", 0.1),
                       kinds::one_in(*this, "wildkin:eat_from_turf", 25, 0.2),
                       kinds::swim_to_land(), global_utils.basic_follow, global_utils.basic_flee};

  kinds::KindHooks hooks;
  hooks.restores_owner = true;
  hooks.step_parts.head_tracking = false;  // no head data
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob("wildkin:pig", std::move(def));
  kinds::follow_after_load(*this, "wildkin:pig",
                           [this] { return kinds::carrot_list(server().content()); });
  // The crops: every node of the farming package, eaten down to air.
  on_all_loaded([this] {
    auto it = movari().registered_mobs.find("wildkin:pig");
    if (it == movari().registered_mobs.end()) return;
    AnimalDef* animal = it->second->ext.get<AnimalDef>();
    if (!animal) return;
    for (const std::string& name : server().content().node_names())
      if (name.rfind("farming:", 0) == 0) animal->consumable_nodes[name] = "air";
  });
  movari().register_spawn_egg("wildkin:pig", "e0b1a7", "cc9485");
}

}  // namespace wildkin
