// The tropical fish: swims in schools in water, in three species looks, and flops and
// suffocates on land. Fish stored under the older per-species names become tropical fish.

#include <optional>
#include <string>
#include <utility>

#include "engine/server/server.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using movari::Mob;
using movari::UtilityArgs;
using movari::UtilityScore;

namespace {

constexpr const char* FISH = "wildkin:tropical_fish";

}  // namespace

void Wildkin::register_tropical_fish() {
  movari::MobDef def;
  def.max_health = 5;
  def.max_breath = 0;
  def.armor_groups = {{"fleshy", 150}};
  def.damage = 0;
  def.speed = 2;
  def.tracking_range = 6;
  def.despawn_after = 2500;
  def.properties.stepheight = 0.1;
  def.max_fall = 0;
  def.turn_rate = 8;
  def.bouyancy_multiplier = 0;
  def.hitbox = {0.15, 0.3};
  def.properties.visual_size = {7, 7, 7};
  def.properties.mesh = "wildkin_clownfish.b3d";
  def.textures = {{"wildkin_clownfish.png"}, {"wildkin_blue_tang.png"}, {"wildkin_angelfish.png"}};
  def.makes_footstep_sound = false;
  def.animations["swim"] = {kinds::loop_anim(1, 20, 20)};
  def.animations["flop"] = {kinds::loop_anim(30, 40, 20)};

  AnimalDef animal;
  animal.catch_with_net = true;
  animal.catch_with_lasso = false;
  def.ext.set(std::move(animal));

  def.utility_stack.push_back(kinds::always("wildkin:aquatic_wander_school", 0.1));
  // Out of water every scoring costs a point of health.
  def.utility_stack.push_back({"wildkin:flop",
                               [](Mob& m) {
                                 if (!m.in_liquid.empty()) return UtilityScore{};
                                 m.hurt(1);
                                 return UtilityScore{1, UtilityArgs{}};
                               },
                               0.25});

  kinds::KindHooks hooks;
  hooks.activate = [](Mob& m, const std::string&) {
    // The angelfish has a body of its own.
    if (m.texture_no == 3 && m.has_pos()) {
      engine::ObjectProperties props = m.get_props();
      props.mesh = "wildkin_angelfish.b3d";
      m.object().set_properties(props);
      m.properties.reset();
    }
  };
  hooks.step_parts.head_tracking = false;
  hooks.step_parts.idle_sound = false;
  hooks.feeds = false;  // only a nametag does anything
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob(FISH, std::move(def));
  movari().register_spawn_egg(FISH, "e28821", "f6e5d2");
  for (const char* old_name : {"wildkin:clownfish", "wildkin:blue_tang", "wildkin:angelfish"})
    alias_mob(old_name, FISH);
}

}  // namespace wildkin
