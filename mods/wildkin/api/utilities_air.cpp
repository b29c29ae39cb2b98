// The utilities of animals that fly or live in water: wandering through the air, coming
// down to land, returning to the roost, attacking from the air, swimming in a school or
// alone, flopping out of water and catching a bug with the tongue.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/wildkin/api/geometry.h"
#include "mods/wildkin/api/utilities_common.h"

namespace wildkin::utils {

using detail::dir_to;
using detail::dir_to_yaw;
using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;
using movari::UtilityArgs;

namespace {

// ---- Aerial wandering ----

void start_aerial_wander(Wildkin& wk, Mob& mob) {
  if (!mob.has_pos()) return;
  Vec3 centre = mob.get_pos();
  int height_counter = 0;
  mob.set_utility([&wk, centre, height_counter](Mob& m) mutable {
    if (!m.has_pos()) return false;
    movari::Movari& fw = wk.movari();
    // The centre only ever rises: it keeps the flier about 2 nodes above the floor.
    if (--height_counter <= 0) {
      const double floor = fw.sensor_floor(m, 2, true).value_or(2);
      centre.y += 2 - floor;
      height_counter = 30;
    }
    if (m.get_action()) return false;
    const Vec3 pos = m.get_pos();
    std::optional<Vec3> dir;
    if (pos.distance(centre) > 8) dir = dir_to(pos, centre);
    const Vec3 p = m.get_wander_pos_3d(2, 5, dir);
    const AnimalDef& d = Wildkin::def_of(m);
    if (d.wander_action)
      d.wander_action(m, p, 3, "wildkin:fly_simple", 1, "fly", true);
    else
      fw.action_move(m, p, 3, "wildkin:fly_simple", 1, "fly");
    return false;
  });
}

// ---- Coming down to land ----

void start_fly_to_land(Wildkin& wk, Mob& mob) {
  bool landed = false;
  mob.set_utility([&wk, landed](Mob& m) mutable {
    if (m.get_action()) return false;
    if (landed) return true;
    movari::Movari& fw = wk.movari();
    if (m.touching_ground) {
      fw.action_idle(m, 0.5, "stand");
      landed = true;
      return false;
    }
    if (!m.has_pos()) return false;
    Vec3 p = m.get_wander_pos_3d(3, 6);
    p.y -= fw.sensor_floor(m, 10, true).value_or(10);
    fw.action_move(m, p, 3, "wildkin:fly_simple", 0.6, "fly");
    return false;
  });
}

// ---- Returning to the roost ----

bool default_is_home(Vec3 pos, Vec3 home) {
  return std::fabs(pos.x - home.x) < 0.5 && std::fabs(pos.z - home.z) < 0.5 &&
         std::fabs(pos.y - home.y) < 0.75;
}

// The last stretch onto the roost. The obstacle-avoiding flight halts up to 2.5 nodes short of
// its goal, which is farther out than the roost tests reach, and every new flight begun there
// would end at once. This flies straight at the home at the animal's speed, slowing so as to
// cover about the rest of the way in the last step instead of overshooting it, and ends at rest
// once the home test passes or after `timeout` seconds. Walkable nodes on the way stop it
// through the engine's collisions, as they would any flight.
void action_settle(Mob& mob, Vec3 home, HomeTest is_home, double timeout) {
  double remaining = timeout;
  mob.set_action([home, is_home, remaining](Mob& m) mutable {
    if (!m.has_pos()) return false;
    ObjectRef self = m.object();
    const Vec3 pos = m.get_pos();
    remaining -= m.dtime;
    if (is_home(pos, home) || remaining <= 0) {
      m.halt();
      self.set_velocity({0, 0, 0});
      return true;
    }
    m.set_gravity(0);
    m.animate("fly");
    const Vec3 to = home - pos;
    const double rest = m.dtime > 0 ? to.length() / m.dtime : to.length();
    self.set_velocity(to.normalize() * std::min(std::fabs(m.speed), rest));
    if (to.x != 0 || to.z != 0) m.turn_to(dir_to_yaw(to), std::fabs(m.turn_rate));
    return false;
  });
}

void start_fly_to_roost(Wildkin& wk, Mob& mob) {
  const std::optional<Vec3> home = Wildkin::state(mob).home_position;
  const AnimalDef& d = Wildkin::def_of(mob);
  const RoostAction roost = d.roost_action;
  const HomeTest is_home = d.is_home ? d.is_home : HomeTest(default_is_home);
  mob.set_utility([&wk, home, roost, is_home](Mob& m) {
    if (!m.has_pos()) return false;
    if (!home) return true;
    if (m.get_action()) return false;
    if (is_home(m.get_pos(), *home)) {
      if (roost)
        roost(m, 1, "stand");
      else
        wk.movari().action_idle(m, 1, "stand");
    } else if (m.get_pos().distance(*home) < detail::obstacle_flight_arrival(m.width)) {
      // The flight would count this as arrived: close the last stretch instead.
      action_settle(m, *home, is_home, 3);
    } else {
      wk.movari().action_move(m, *home, 3, "wildkin:fly_obstacle_avoidance", 1, "fly");
    }
    return false;
  });
}

// ---- Attacking from the air ----

void start_glide_attack(Wildkin& wk, Mob& mob, const UtilityArgs& args) {
  const ObjectRef target = arg_object(args, 0);
  mob.set_utility([&wk, target](Mob& m) {
    if (!m.has_pos()) return false;
    const movari::TargetState t = m.get_target(target);
    if (!t.alive || !t.pos) {
      Wildkin::state(m)._target = {};
      return true;
    }
    if (m.get_action()) return false;
    if (m.get_pos().distance(*t.pos) > 14)
      wk.movari().action_move(m, *t.pos, 3, "wildkin:fly_obstacle_avoidance", 0.5, "fly");
    else
      wk.action_flight_attack(m, target, 12);
    return false;
  });
}

// ---- Swimming ----

std::vector<Vec3> water_around(Wildkin& wk, Vec3 centre) {
  return nodes_around(wk, centre, 4, {"group:water"});
}

void start_aquatic_wander(Wildkin& wk, Mob& mob, bool school) {
  if (!mob.has_pos()) return;
  std::vector<Vec3> water = water_around(wk, mob.get_pos());
  mob.set_utility([&wk, school, water](Mob& m) mutable {
    if (water.empty()) return true;
    // Too little water to choose among: look again around where the animal is now.
    if (water.size() < 10 && m.has_pos()) water = water_around(wk, m.get_pos());
    if (m.get_action() || water.empty()) return false;
    const Vec3 w = water[size_t(roll(wk, int(water.size())) - 1)];
    if (school)
      wk.action_move_boid(m, w, 3, "wildkin:swim_simple", 1, "swim");
    else if (one_in(wk, 3))
      wk.movari().action_move(m, w, 3, "wildkin:swim_obstacle_avoidance", 0.5, "swim");
    else
      wk.action_float(m, roll(wk, 3), "float");
    return false;
  });
}

// ---- Flopping ----

void start_flop(Wildkin& wk, Mob& mob) {
  mob.set_utility([&wk](Mob& m) {
    if (!m.in_liquid.empty()) return true;
    if (!m.get_action()) wk.movari().action_idle(m, 0.1, "flop");
    m.set_vertical_velocity(0);
    m.set_gravity(-9.8);
    return false;
  });
}

// ---- Catching a bug ----

// Whether the node is one the animal eats (its follow list: names and "group:" entries).
bool eats_node(Wildkin& wk, const Mob& m, const engine::Node& node) {
  const engine::NodeDef* def = wk.server().content().find_node(node.name);
  for (const std::string& entry : m.follow) {
    if (entry == node.name) return true;
    if (def && entry.rfind("group:", 0) == 0) {
      auto it = def->groups.find(entry.substr(6));
      if (it != def->groups.end() && it->second != 0) return true;
    }
  }
  return false;
}

void start_eat_bug(Wildkin& wk, Mob& mob, const UtilityArgs& args) {
  const std::optional<Vec3> bug = arg_pos(args, 0);
  double timer = 0.2;
  bool caught = false;
  mob.set_utility([&wk, bug, timer, caught](Mob& m) mutable {
    if (!m.has_pos()) return false;
    if (!bug) return true;
    const Vec3 pos = m.get_pos();
    const double d = pos.distance(*bug);
    const Vec3 dir = dir_to(pos, *bug);
    const int frame = int(std::floor(d * 10));
    if (!m.get_action()) {
      if (d > 1) {
        wk.movari().action_move(m, *bug + dir_to(*bug, pos) * 0.25, 1);
      } else {
        wk.move_head(m, dir_to_yaw(dir), dir.y);
        wk.movari().action_idle(m, 0.1, "tongue_" + std::to_string(frame));
        caught = true;
      }
    }
    if (caught) {
      timer -= m.dtime;
      if (timer <= 0) {
        engine::Map& map = wk.server().map();
        const engine::Pos at = engine::to_node_pos(*bug);
        if (eats_node(wk, m, map.get_node(at))) map.remove_node(at);
        return true;
      }
    }
    return false;
  });
}

}  // namespace

void register_air_water_utilities(Wildkin& wk) {
  movari::Movari& fw = wk.movari();
  Wildkin* w = &wk;
  fw.register_utility("wildkin:aerial_wander",
                      [w](Mob& m, const UtilityArgs&) { start_aerial_wander(*w, m); });
  fw.register_utility("wildkin:fly_to_land",
                      [w](Mob& m, const UtilityArgs&) { start_fly_to_land(*w, m); });
  fw.register_utility("wildkin:fly_to_roost",
                      [w](Mob& m, const UtilityArgs&) { start_fly_to_roost(*w, m); });
  fw.register_utility("wildkin:glide_attack_target",
                      [w](Mob& m, const UtilityArgs& a) { start_glide_attack(*w, m, a); });
  fw.register_utility("wildkin:aquatic_wander_school",
                      [w](Mob& m, const UtilityArgs&) { start_aquatic_wander(*w, m, true); });
  fw.register_utility("wildkin:aquatic_wander",
                      [w](Mob& m, const UtilityArgs&) { start_aquatic_wander(*w, m, false); });
  fw.register_utility("wildkin:flop", [w](Mob& m, const UtilityArgs&) { start_flop(*w, m); });
  fw.register_utility("wildkin:eat_bug",
                      [w](Mob& m, const UtilityArgs& a) { start_eat_bug(*w, m, a); });
}

}  // namespace wildkin::utils
