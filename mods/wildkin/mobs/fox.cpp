// The fox: a wild small predator that hunts rats and chickens, keeps away from players who
// walk upright (the nearer, the more eagerly), eats raw meat lying on the ground and is no
// longer despawned once it has, and follows whoever leads it on a lasso.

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

constexpr const char* FOX = "wildkin:fox";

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
  using kinds::loop_anim;
  def.animations["stand"] = {loop_anim(1, 39, 10)};
  def.animations["walk"] = {loop_anim(41, 59, 30)};
  def.animations["run"] = {loop_anim(41, 59, 45)};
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
  def.utility_stack.push_back(kinds::always("wildkin:wander_skittish", 0.1));
  def.utility_stack.push_back(kinds::swim_to_land());
  def.utility_stack.push_back(kinds::attack_nearby(*this, {"wildkin:rat", "wildkin:chicken"}, 0.4));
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
  def.utility_stack.push_back(kinds::to_dropped_food(*this, "wildkin:walk_to_food"));
  def.utility_stack.push_back({"wildkin:follow_player",
                               [this](Mob& m) {
                                 const ObjectRef holder = lasso_holder(m);
                                 if (!holder.valid()) return UtilityScore{};
                                 return UtilityScore{0.6, UtilityArgs{holder, true}};
                               },
                               std::nullopt});

  // ---- Callbacks ----
  kinds::KindHooks hooks;
  hooks.step_parts.idle_sound = false;
  hooks.players_only = true;
  hooks.feed_breeds = true;
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob(FOX, std::move(def));
  movari().register_spawn_egg(FOX, "d0602d", "c9c9c9");
}

}  // namespace wildkin
