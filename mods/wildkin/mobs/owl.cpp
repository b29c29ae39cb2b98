// The owl: roosts on top of the leaves of a tree by day, hunts rats and song birds from the
// air, and after eating raw rat meat dropped on the ground stays and takes a roost near it.

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;
using movari::UtilityArgs;
using movari::UtilityScore;

namespace {

constexpr const char* OWL = "wildkin:owl";
constexpr int HOME_RANGE = 16;

movari::AnimationDef anim(double x, double y, double speed, double blend = 0.3, bool loop = true) {
  return movari::AnimationDef{x, y, speed, blend, loop};
}

}  // namespace

void Wildkin::register_owl() {
  movari::MobDef def;
  def.max_health = 10;
  def.armor_groups = {{"fleshy", 100}};
  def.damage = 2;
  def.speed = 5;
  def.tracking_range = 32;
  def.despawn_after = 1000;
  def.properties.stepheight = 1.1;
  def.max_fall = 0;
  def.turn_rate = 4;
  def.hitbox = {0.15, 0.3};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_owl.b3d";
  def.textures = {{"wildkin_owl.png"}};
  def.makes_footstep_sound = true;
  def.animations["stand"] = {anim(1, 60, 20)};
  def.animations["fly"] = {anim(71, 89, 30)};
  def.animations["glide"] = {anim(101, 119, 20, 0.2)};
  def.animations["fly_punch"] = {anim(131, 149, 20, 0.1, false)};
  def.animations["eat"] = {anim(161, 179, 20, 0.1, false)};
  def.follow = {"wildkin:rat_raw"};

  // The nearest leaves top within 16 nodes becomes the roost (the first of equally near ones).
  auto find_home = [this](Mob& m) {
    if (!m.has_pos()) return;
    const Vec3 pos = m.get_pos();
    const engine::Pos p = engine::to_node_pos(pos);
    const engine::Pos r{HOME_RANGE, HOME_RANGE, HOME_RANGE};
    const std::vector<engine::Pos> leaves =
        server().map().find_nodes_in_area_under_air(p - r, p + r, {"group:leaves"});
    std::optional<engine::Pos> choice;
    double best = 0;
    for (const engine::Pos& n : leaves) {
      const double d = pos.distance(Vec3(n));
      if (choice && !(d < best)) continue;
      choice = n;
      best = d;
    }
    if (choice) set_home(m, Vec3(*choice + engine::Pos{0, 1, 0}));
  };

  AnimalDef animal;
  animal.wander_action = [this](Mob& m, Vec3 goal, double timeout, const std::string& method,
                                double speed_factor, const std::string& anim_name, bool) {
    movari().action_move(m, goal, timeout, method, speed_factor, anim_name);
  };
  // On the roost when right above the home in x and z, and either level with it or perched
  // on the leaves that fill it.
  animal.is_home = [this](Vec3 pos, Vec3 home) {
    if (!(std::fabs(pos.x - home.x) < 0.5 && std::fabs(pos.z - home.z) < 0.5)) return false;
    return std::fabs(pos.y - home.y) < 0.75 || movari().get_node_def(home).group("leaves") > 0;
  };
  animal.on_eat_drop = [this, find_home](Mob& m) {
    protect_from_despawn(m);
    find_home(m);
  };
  animal.catch_with_net = true;
  animal.catch_with_lasso = false;
  def.ext.set(std::move(animal));

  // ---- Utility stack ----
  def.utility_stack.push_back(
      {"wildkin:aerial_wander", [](Mob&) { return UtilityScore{0.1, UtilityArgs{}}; }, 0.25});
  def.utility_stack.push_back({"wildkin:fly_to_roost",
                               [this](Mob& m) {
                                 if (!m.has_pos()) return UtilityScore{};
                                 const Vec3 pos = m.get_pos();
                                 const ObjectRef player = movari().get_nearby_player(m);
                                 if (player.valid() && pos.distance(player.get_pos()) < 3) return UtilityScore{};
                                 const std::optional<Vec3>& home = state(m).home_position;
                                 if (!is_day || !home || pos.distance(*home) >= 8) return UtilityScore{};
                                 return UtilityScore{0.6, UtilityArgs{}};
                               },
                               std::nullopt});
  def.utility_stack.push_back({"wildkin:fly_to_food",
                               [this](Mob& m) {
                                 AnimalState& st = state(m);
                                 if (st.eat_cooldown > 0) {
                                   st.eat_cooldown -= 1;
                                   return UtilityScore{};
                                 }
                                 const std::optional<DroppedFood> food = get_dropped_food(m, "wildkin:rat_raw");
                                 if (!food) return UtilityScore{};
                                 return UtilityScore{0.7, UtilityArgs{food->object}};
                               },
                               std::nullopt});
  def.utility_stack.push_back({"wildkin:glide_attack_target",
                               [this](Mob& m) {
                                 const ObjectRef prey = movari().get_nearby_object(m, {"wildkin:rat", "wildkin:bird"});
                                 if (!prey.valid()) return UtilityScore{};
                                 return UtilityScore{0.4, UtilityArgs{prey}};
                               },
                               std::nullopt});

  // ---- Callbacks ----
  def.activate_func = [this, find_home](Mob& m, const std::string&, double) {
    initialize_api(m);
    initialize_lasso(m);
    const bool tp2home = m.recall("_tp2home").truthy();
    const std::optional<Vec3> home = recall_home(m);
    state(m).home_position = home;
    if (tp2home && home && m.has_pos()) m.object().set_pos(*home);
    if (!home || movari().get_node_def(*home).walkable) find_home(m);
  };

  def.step_func = [this](Mob& m, double, const engine::MoveResult*) {
    step_timers(m);
    do_growth(m, 60);
    update_lasso_effects(m);
    rotate_to_pitch(m);
    m.speed = 5;
  };

  def.deactivate_func = [this](Mob& m) {
    const std::optional<Vec3>& home = state(m).home_position;
    if (!home || m.get_utility() != std::optional<std::string>("wildkin:fly_to_roost")) return;
    const engine::Pos h = engine::to_node_pos(*home);
    if (!server().map().get_node_or_nil(h) || movari().get_node_def(h).walkable) return;
    if (server().map().get_natural_light(h, server().time_of_day()).value_or(0) > 0)
      m.memorize("_tp2home", true);
  };

  def.death_func = [](Mob& m) {
    if (m.get_utility() != std::optional<std::string>("wildkin:die")) m.initiate_utility("wildkin:die");
  };

  def.on_rightclick = [this](Mob& m, ObjectRef clicker) {
    if (feed(m, clicker, false, false)) return;
    set_nametag(m, clicker);
  };

  def.on_punch = [this](Mob& m, ObjectRef puncher, double time_from_last_punch,
                        const engine::ToolCapabilities& caps, Vec3 dir, int damage) {
    punch(m, puncher, time_from_last_punch, caps, dir, damage);
  };

  movari().register_mob(OWL, std::move(def));
  movari().register_spawn_egg(OWL, "412918", "735b46");
}

}  // namespace wildkin
