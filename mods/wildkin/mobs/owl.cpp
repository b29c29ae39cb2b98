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
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;
using movari::UtilityArgs;
using movari::UtilityScore;

namespace {

// Builds the owl's definition and registers it together with its spawn egg. One search, find_home,
// picks a roost above nearby leaves; it runs on activation when no usable home is remembered, and
// again after the owl eats a drop. The is_home test and the deactivate hook then work from that
// stored position. The animal data and hooks are moved into the definition, and the definition
// into the registry, so each must be complete before its move.
constexpr const char* OWL = "wildkin:owl";
// Applied to each axis separately, so the search covers a cube: leaves in a corner can be chosen
// at about 27.7 nodes (16 times the square root of 3).
constexpr int HOME_RANGE = 16;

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
  using kinds::loop_anim;
  using kinds::once_anim;
  def.animations["stand"] = {loop_anim(1, 60, 20)};
  def.animations["fly"] = {loop_anim(71, 89, 30)};
  def.animations["glide"] = {loop_anim(101, 119, 20, 0.2)};
  def.animations["fly_punch"] = {once_anim(131, 149, 20, 0.1)};
  def.animations["eat"] = {once_anim(161, 179, 20, 0.1)};
  def.follow = {"wildkin:rat_raw"};

  // The nearest leaves top within 16 nodes becomes the roost (the first of equally near ones).
  auto find_home = [this](Mob& m) {
    if (!m.has_pos()) return;
    const Vec3 pos = m.get_pos();
    const engine::Pos p = engine::to_node_pos(pos);
    const engine::Pos r{HOME_RANGE, HOME_RANGE, HOME_RANGE};
    // Only leaves with air directly above are returned, which leaves the node over the chosen one
    // free to perch in.
    const std::vector<engine::Pos> leaves =
        server().map().find_nodes_in_area_under_air(p - r, p + r, {"group:leaves"});
    std::optional<engine::Pos> choice;
    double best = 0;
    for (const engine::Pos& n : leaves) {
      const double d = pos.distance(Vec3(n));
      // The strict comparison keeps the earlier of two equally near nodes. The first node is taken
      // whatever its distance, so the starting value of best is never compared.
      if (choice && !(d < best)) continue;
      choice = n;
      best = d;
    }
    // The roost is the air node over the leaves: leaves at y 10 give a home at y 11. When no
    // leaves are found, no new home is set.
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
    // For a home at (10, 11, 10), an owl at (10.4, 11.5, 10) is home: 0.4 is under 0.5 and the
    // height difference 0.5 is under 0.75. At x 10.5 it is not.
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
  def.utility_stack.push_back(kinds::always("wildkin:aerial_wander", 0.1));
  def.utility_stack.push_back(kinds::fly_to_roost(*this, true));
  def.utility_stack.push_back(
      kinds::to_dropped_food(*this, "wildkin:fly_to_food", "wildkin:rat_raw"));
  def.utility_stack.push_back({"wildkin:glide_attack_target",
                               [this](Mob& m) {
                                 const ObjectRef prey = movari().get_nearby_object(m, {"wildkin:rat", "wildkin:bird"});
                                 if (!prey.valid()) return UtilityScore{};
                                 // The prey travels in the arguments, so the attack gets the same
                                 // object that was scored.
                                 return UtilityScore{0.4, UtilityArgs{prey}};
                               },
                               std::nullopt});

  // ---- Callbacks ----
  kinds::KindHooks hooks;
  hooks.activate = [this, find_home](Mob& m, const std::string&) {
    const std::optional<Vec3> home = kinds::restore_home(m);
    // A remembered home is kept unless its node has become walkable, for example because something
    // was built there; then a new roost is sought.
    if (!home || movari().get_node_def(*home).walkable) find_home(m);
  };

  hooks.step_parts.head_tracking = false;
  hooks.step_parts.pitch = true;
  hooks.step_parts.idle_sound = false;
  // Sets the speed back to the defined 5 on every step, so a change made elsewhere does not last.
  hooks.step = [](Mob& m) { m.speed = 5; };

  hooks.deactivate = [this](Mob& m) {
    const std::optional<Vec3>& home = state(m).home_position;
    // Only an owl that has a home and is already on its way to the roost goes further.
    if (!home || m.get_utility() != std::optional<std::string>("wildkin:fly_to_roost")) return;
    const engine::Pos h = engine::to_node_pos(*home);
    // The node is checked for presence first, since an unloaded node says nothing about whether
    // the roost is still free.
    if (!server().map().get_node_or_nil(h) || movari().get_node_def(h).walkable) return;
    // Natural light above 0 at the current time of day is required, and an unknown light level
    // counts as 0. The flag goes into memory, so it can be read after the owl is loaded again.
    if (server().map().get_natural_light(h, server().time_of_day()).value_or(0) > 0)
      m.memorize("_tp2home", true);
  };
  hooks.feed_tames = false;
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob(OWL, std::move(def));
  movari().register_spawn_egg(OWL, "412918", "735b46");
}

}  // namespace wildkin
