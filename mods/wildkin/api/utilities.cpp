// The animals' utilities: every "wildkin:" behaviour registered with the mob framework and
// the two shared stack entries `global_utils.basic_follow` and `global_utils.basic_flee`.
// This file holds what the utility files share and the behaviours on the ground: dying,
// swimming back to land, the three kinds of wandering, grazing, running to a place and
// fleeing (with the kicking variant). The flying, swimming and roosting behaviours are in
// utilities_air.cpp, the companions', riders' and raiders' in utilities_companion.cpp.
//
// Every utility follows one pattern: its start reads the arguments and installs a step whose
// state (timers, flags, chosen places) lives in the step's own capture, so each start begins
// afresh; "no action runs" is the mob's action being empty.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/wildkin/api/geometry.h"
#include "mods/wildkin/api/utilities_common.h"

namespace wildkin {

using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;
using movari::UtilityArgs;

namespace utils {

// ---- Shared helpers ----

ObjectRef arg_object(const UtilityArgs& args, size_t i) {
  // std::get_if gives null when the slot holds another type, so a missing argument and a mistyped
  // one both come back as an empty handle and nothing throws.
  if (i >= args.size()) return {};
  if (const ObjectRef* o = std::get_if<ObjectRef>(&args[i])) return *o;
  return {};
}

std::optional<Vec3> arg_pos(const UtilityArgs& args, size_t i) {
  if (i >= args.size()) return std::nullopt;
  if (const Vec3* p = std::get_if<Vec3>(&args[i])) return *p;
  return std::nullopt;
}

// A slot without a double reads as nothing, which lets the caller put in its own default:
// start_run_to_pos falls back to 3 seconds this way.
std::optional<double> arg_number(const UtilityArgs& args, size_t i) {
  if (i >= args.size()) return std::nullopt;
  if (const double* d = std::get_if<double>(&args[i])) return *d;
  return std::nullopt;
}

bool arg_flag(const UtilityArgs& args, size_t i) {
  if (i >= args.size()) return false;
  const bool* b = std::get_if<bool>(&args[i]);
  return b && *b;
}

// The max keeps the upper bound from dropping below the lower one. It also means one_in is certain
// to succeed for n of 1 or less, so a kind with a move_chance of 1 passes the wander draw on every
// try.
int roll(Wildkin& wk, int n) { return int(wk.server().random().next(int64_t(1), int64_t(std::max(n, 1)))); }

bool one_in(Wildkin& wk, int n) { return roll(wk, n) == 1; }

// A name that is listed but maps to an empty entry counts as missing, so run_or_walk falls back to
// "walk" for it as well.
bool has_animation(const Mob& mob, const std::string& name) {
  auto it = mob.def().animations.find(name);
  return it != mob.def().animations.end() && !it->second.empty();
}

std::string run_or_walk(const Mob& mob) { return has_animation(mob, "run") ? "run" : "walk"; }

// The search covers a cube, not a ball. A centre of (0, 0, 0) with r 4 spans -4 to 4 on each axis,
// 9 × 9 × 9 = 729 nodes, and its corners lie about 6.9 nodes away.
std::vector<Vec3> nodes_around(Wildkin& wk, Vec3 centre, double r,
                               const std::vector<std::string>& names) {
  const engine::Pos lo = engine::to_node_pos(centre - Vec3{r, r, r});
  const engine::Pos hi = engine::to_node_pos(centre + Vec3{r, r, r});
  std::vector<Vec3> out;
  for (const engine::Pos& p : wk.server().map().find_nodes_in_area(lo, hi, names).positions)
    out.emplace_back(p);
  return out;
}

void add_eat_particle(Wildkin& wk, Mob& mob, const std::string& item) {
  if (!mob.has_pos()) return;
  const engine::ContentRegistry& content = wk.server().content();
  std::string image;
  // A node supplies its first tile. A node without tiles fails this test and drops to the item
  // lookup, so its inventory image can still serve.
  if (const engine::NodeDef* node = content.find_node(item); node && !node->tiles.empty())
    image = node->tiles.front().name;
  else if (const engine::ItemDef* def = content.find_item(item))
    image = def->inventory_image;
  if (image.empty()) return;

  // Without head data the mob's width and height stand in for the head's forward and upward
  // offsets. Yaw 0 faces +z: h 0.5 and v 1 put the crumbs 0.5 ahead in z and 1 up, while a quarter
  // turn (yaw π/2) moves the 0.5 to -x.
  const AnimalDef& d = Wildkin::def_of(mob);
  const double h = d.head_data ? d.head_data->pivot_h : mob.width;
  const double v = d.head_data ? d.head_data->pivot_v : mob.height;
  const double yaw = mob.get_yaw();
  const Vec3 head = mob.get_pos() + Vec3{-std::sin(yaw) * h, v, std::cos(yaw) * h};

  engine::Random& random = wk.server().random();
  const int cx = int(random.next(int64_t(0), int64_t(3)));
  const int cy = int(random.next(int64_t(0), int64_t(3)));
  engine::ParticleSpawnerDef def;
  def.amount = 12;
  def.time = 0.5;
  def.minpos = def.maxpos = head;
  def.minvel = {-1, 1, -1};
  def.maxvel = {1, 2, 1};
  def.minacc = def.maxacc = {0, -9.8, 0};
  def.minsize = 1;
  def.maxsize = 2;
  def.collisiondetection = true;
  def.collision_removal = true;
  // The cell indexes run from 0 to 3. An image "a.png" with cx 1 and cy 2 gives
  // "a.png^[sheet:4x4:1,2".
  def.texture = image + "^[sheet:4x4:" + std::to_string(cx) + "," + std::to_string(cy);
  wk.server().feedback().add_particlespawner(def);
}

namespace {

using detail::dir_to;
using detail::dir_to_yaw;

// ---- Dying ----

void smoke_burst(Wildkin& wk, Vec3 pos) {
  engine::Random& random = wk.server().random();
  // Drawn once for the whole burst.
  const double a = double(random.next(int64_t(-1), int64_t(1)));
  const double b = double(random.next(int64_t(-1), int64_t(1)));
  const double c = double(random.next(int64_t(-2), int64_t(2)));
  const double d = double(random.next(int64_t(-2), int64_t(2)));
  engine::ParticleSpawnerDef def;
  def.amount = 8;
  def.time = 0.25;
  def.minpos = {pos.x - 0.1, pos.y, pos.z - 0.1};
  def.maxpos = {pos.x + 0.1, pos.y + 0.1, pos.z + 0.1};
  def.minvel = {a, -0.25, b};
  def.maxvel = {c, -0.25, d};
  // The upward pull soon beats the starting fall of 0.25: at 2 to 3 nodes per second squared the
  // smoke turns to rise after roughly 0.08 to 0.13 seconds.
  def.minacc = {0, 2, 0};
  def.maxacc = {0, 3, 0};
  def.minexptime = 0.75;
  def.maxexptime = 1;
  def.minsize = def.maxsize = 4;
  def.glow = 1;
  def.texture = "movari_smoke_particle.png";
  def.animation = "vertical_frames:4:4:1";
  wk.server().feedback().add_particlespawner(def);
}

void start_die(Wildkin& wk, Mob& mob) {
  bool started = false;
  double timer = 1.5;
  // The flag and the timer are captured by value because this function has returned by the time
  // the step runs; mutable lets the step change its own copies. Only wk is held by reference, so
  // it must outlive the mob's utility.
  mob.set_utility([&wk, started, timer](Mob& m) mutable {
    if (!started) {
      started = true;
      m.play_sound("death");
      wk.movari().action_fallover(m);
    }
    timer -= m.dtime;
    // The timer stays at or below zero while the mob has no position, so the ending is tried again
    // on later steps. Smoke and drops come before the removal because both need the mob while it
    // is still in the world.
    if (timer <= 0 && m.has_pos()) {
      smoke_burst(wk, m.get_pos());
      wk.movari().drop_items(m);
      m.object().remove();
    }
    // The removal ends it.
    return false;
  });
}

// ---- Swimming to land ----

void start_swim_to_land(Wildkin& wk, Mob& mob) {
  bool searched = false;
  std::optional<Vec3> target;
  mob.set_utility([&wk, searched, target](Mob& m) mutable {
    if (!searched) {
      searched = true;
      engine::Map& map = wk.server().map();
      // Looks in 24 directions, at 1, 16, 31 and so on up to 346 degrees. The first that fits is
      // taken, which need not be the nearest bank.
      for (int deg = 1; deg < 360; deg += 15) {
        const double yaw = double(deg) * detail::PI / 180;
        const std::optional<engine::Pos> hit = wk.find_collision(m, detail::yaw_to_dir(yaw));
        if (!hit) continue;
        // The node above the obstacle must be exactly "air", so a wall two nodes high is passed
        // over, and so is a bank with a plant on top.
        if (map.get_node(*hit + engine::Pos{0, 1, 0}).name == "air") {
          target = Vec3(*hit);
          break;
        }
      }
    }
    // The search is not repeated: with no bank found, the utility ends on its first step.
    if (!target) return true;
    if (!m.has_pos()) return false;
    const Vec3 pos = m.get_pos();
    const double yaw = dir_to_yaw(dir_to(pos, *target));
    // A heading error of up to 0.1 radian, just under 6 degrees, is left alone.
    if (std::fabs(detail::shortest_angle(m.get_yaw(), yaw)) > 0.1) m.turn_to(yaw, 12);
    m.set_gravity(-9.8);
    m.set_forward_velocity(m.speed * 0.66);
    m.animate("walk");
    // Reaching the bank is not required: standing on ground outside any liquid also ends the swim,
    // wherever that happens.
    return pos.distance(*target) <= 1 || (m.in_liquid.empty() && m.touching_ground);
  });
}

// ---- Wandering ----

enum class Wander { Plain, Group, Skittish };

void start_wander(Wildkin& wk, Mob& mob, Wander kind) {
  if (!mob.has_pos()) return;
  Vec3 centre = mob.get_pos();
  // Counts steps, not seconds: with steps of 0.1 seconds, 500 of them take 50 seconds. The plain
  // kind does not use it.
  int counter = 500;
  std::optional<Vec3> flee_dir;
  mob.set_utility([&wk, kind, centre, counter, flee_dir](Mob& m) mutable {
    movari::Movari& fw = wk.movari();
    if (kind == Wander::Group) {
      // Without a position the counter keeps falling below zero, and the centre is then refreshed
      // on the first step that has one.
      if (--counter <= 0 && m.has_pos()) {
        std::vector<Vec3> others;
        for (const ObjectRef& o : fw.get_nearby_objects(m, {m.name()})) others.push_back(o.get_pos());
        // When no average can be formed, the group's centre becomes the animal's own position.
        centre = Wildkin::get_average_pos(others).value_or(m.get_pos());
        counter = 500;
      }
    } else if (kind == Wander::Skittish) {
      if (--counter <= 0) {
        if (!m.has_pos()) return true;
        const ObjectRef player = fw.get_nearby_player(m);
        if (player.valid()) {
          const movari::TargetState t = m.get_target(player);
          // Points from the player to the animal, that is, away from the player. If no player is
          // seen, a direction set earlier is kept.
          if (t.alive && t.line_of_sight && t.pos) flee_dir = dir_to(*t.pos, m.get_pos());
        }
        counter = 500;
      }
    }
    // The counters above run on during an action; only the choice of the next action waits for the
    // current one to finish.
    if (m.get_action() || !m.has_pos()) return false;

    const AnimalDef& d = Wildkin::def_of(m);
    const bool group = kind == Wander::Group;
    // The kind's own values win. Otherwise a plain wanderer moves on one draw in 5 and idles 1 to
    // 4 seconds, the other two move on one in 3 and idle 1 to 3.
    const int move_chance = d.move_chance.value_or(kind == Wander::Plain ? 5 : 3);
    const int idle_time = d.idle_time.value_or(kind == Wander::Plain ? 4 : 3);
    const Vec3 p = m.get_wander_pos(2, 3, kind == Wander::Skittish ? flee_dir : std::nullopt);
    // The centre acts as a leash: with a tracking range of 16 a goal must lie less than 8 nodes
    // from it. A goal outside, like a failed draw, turns into an idle spell. For the plain and
    // skittish kinds the centre stays where the utility started.
    if (one_in(wk, move_chance) && p.distance(centre) < m.tracking_range / 2) {
      if (d.wander_action)
        d.wander_action(m, p, 2, "movari:obstacle_avoidance", 0.5, "walk", group);
      else if (group)
        wk.action_move_boid(m, p, 2, "movari:obstacle_avoidance", 0.5, "walk", true);
      else
        fw.action_move(m, p, 2);
      // The flight direction steers a single move. Idle spells before that move leave it in place.
      flee_dir.reset();
    } else {
      fw.action_idle(m, roll(wk, idle_time), "stand");
    }
    return false;
  });
}

// ---- Grazing ----

void graze_particles(Wildkin& wk, engine::Pos at, const engine::NodeDef* def) {
  if (!def) return;
  const std::string image = !def->tiles.empty() ? def->tiles.front().name : def->inventory_image;
  if (image.empty()) return;
  const Vec3 p(at);
  engine::ParticleSpawnerDef bits;
  bits.amount = 6;
  bits.time = 0.1;
  bits.minpos = bits.maxpos = {p.x, p.y - 0.49, p.z};
  bits.minvel = {-1, 1, -1};
  bits.maxvel = {1, 2, 1};
  bits.minacc = {0, -5, 0};
  bits.maxacc = {0, -9, 0};
  bits.minexptime = 1;
  bits.maxexptime = 1.5;
  bits.minsize = 1;
  bits.maxsize = 2;
  bits.collisiondetection = true;
  bits.vertical = false;
  bits.texture = image + "^[resize:8x8";
  wk.server().feedback().add_particlespawner(bits);
}

void start_eat_turf(Wildkin& wk, Mob& mob) {
  bool ate = false;
  mob.set_utility([&wk, ate](Mob& m) mutable {
    if (m.get_action()) return false;
    // Set once the bite is done, and tested after the action check, so the utility ends only when
    // the "eat" idle has played out.
    if (ate) return true;
    if (!m.has_pos()) return false;
    // The ground node just ahead of the feet.
    const Vec3 turf = m.get_pos() + detail::yaw_to_dir(m.get_yaw()) * m.width - Vec3{0, 0.5, 0};
    // Feet at y 8.5 stand on the node centred at y 8, and 8.5 - 0.5 = 8 picks that node.
    const engine::Pos at = engine::to_node_pos(turf);
    engine::Map& map = wk.server().map();
    const engine::Node node = map.get_node(at);
    const auto& eats = Wildkin::def_of(m).consumable_nodes;
    auto it = eats.find(node.name);
    // Ground the kind does not list ends the utility at once, with the map untouched.
    if (it == eats.end()) return true;
    // The crumbs use the definition of the node read before the swap, so they show what was eaten
    // and not what replaces it.
    graze_particles(wk, at, wk.server().content().find_node(node.name));
    map.set_node(at, engine::Node(it->second));
    // Cleared both in the live state and in the mob's memory; change the two together or they will
    // disagree.
    Wildkin::state(m).collected = false;
    m.memorize("collected", false);
    wk.movari().action_idle(m, 1, "eat");
    ate = true;
    return false;
  });
}

// ---- Running to a place ----

void start_run_to_pos(Wildkin& wk, Mob& mob, const UtilityArgs& args) {
  const std::optional<Vec3> goal = arg_pos(args, 0);
  double timeout = arg_number(args, 1).value_or(3);
  mob.set_utility([&wk, goal, timeout](Mob& m) mutable {
    if (!goal) return true;
    // Arriving does not end the utility: once a move is over, another to the same goal begins,
    // until the time is up.
    if (!m.get_action())
      wk.movari().action_move(m, *goal, 2, "movari:obstacle_avoidance", 1, run_or_walk(m));
    timeout -= m.dtime;
    return timeout <= 0;
  });
}

// ---- Fleeing ----

void start_flee(Wildkin& wk, Mob& mob, const UtilityArgs& args, bool defend) {
  const ObjectRef target = arg_object(args, 0);
  // Seconds of lost sight still allowed. Each step with a clear view sets it back to 3, so brief
  // cover does not stop the flight.
  double sight = 3;
  mob.set_utility([&wk, target, sight, defend](Mob& m) mutable {
    AnimalState& st = Wildkin::state(m);
    const movari::TargetState t = m.get_target(target);
    if (!t.alive || !t.pos) {
      // Every ending clears the puncher. basic_flee scores on that handle, so leaving it set would
      // let the same flight be chosen again.
      st._puncher = {};
      return true;
    }
    if (t.line_of_sight)
      sight = 3;
    else
      sight -= m.dtime;
    if (sight <= 0) {
      st._puncher = {};
      return true;
    }
    if (!m.has_pos()) return false;
    const Vec3 pos = m.get_pos();
    const double distance = pos.distance(*t.pos);
    if (distance > m.tracking_range) {
      st._puncher = {};
      return true;
    }
    // The ending tests stand above this line so that they also run in the middle of a move.
    if (m.get_action()) return false;
    const Vec3 p = m.get_wander_pos(2, 3, dir_to(*t.pos, pos));
    const std::string anim = run_or_walk(m);
    // The defending kind runs until the target is within its width plus 0.5 nodes, and then kicks:
    // a width of 0.5 gives a reach of 1.
    if (!defend)
      wk.movari().action_move(m, p, 2, "movari:context_based_steering", 1, anim);
    else if (distance > m.width + 0.5)
      wk.movari().action_move(m, p, 2, "movari:obstacle_avoidance", 1, anim);
    else
      wk.action_punch_aoe(m, target);  // the kick
    return false;
  });
}

}  // namespace

void register_ground_utilities(Wildkin& wk) {
  movari::Movari& fw = wk.movari();
  // The handlers keep this plain pointer, so the Wildkin must stay at the same address for as long
  // as they can be called.
  Wildkin* w = &wk;
  fw.register_utility("wildkin:die", [w](Mob& m, const UtilityArgs&) { start_die(*w, m); });
  fw.register_utility("wildkin:swim_to_land",
                      [w](Mob& m, const UtilityArgs&) { start_swim_to_land(*w, m); });
  fw.register_utility("wildkin:wander",
                      [w](Mob& m, const UtilityArgs&) { start_wander(*w, m, Wander::Plain); });
  fw.register_utility("wildkin:wander_group",
                      [w](Mob& m, const UtilityArgs&) { start_wander(*w, m, Wander::Group); });
  fw.register_utility("wildkin:wander_skittish",
                      [w](Mob& m, const UtilityArgs&) { start_wander(*w, m, Wander::Skittish); });
  fw.register_utility("wildkin:eat_turf", [w](Mob& m, const UtilityArgs&) { start_eat_turf(*w, m); });
  fw.register_utility("wildkin:run_to_pos",
                      [w](Mob& m, const UtilityArgs& a) { start_run_to_pos(*w, m, a); });
  fw.register_utility("wildkin:flee_from_target",
                      [w](Mob& m, const UtilityArgs& a) { start_flee(*w, m, a, false); });
  fw.register_utility("wildkin:flee_from_target_defend",
                      [w](Mob& m, const UtilityArgs& a) { start_flee(*w, m, a, true); });
}

}  // namespace utils

// ---- Registration ----

void Wildkin::register_utilities() {
  utils::register_ground_utilities(*this);
  utils::register_air_water_utilities(*this);
  utils::register_companion_utilities(*this);

  movari::Movari* fw = &movari();
  Wildkin* self = this;

  // Follows the lasso holder (forced) or a nearby player holding the animal's food.
  global_utils.basic_follow.utility = "wildkin:follow_player";
  global_utils.basic_follow.step_delay.reset();
  // The lasso holder is looked up by name on each scoring. When that gives no valid player, the
  // choice falls to a nearby one, who must hold the right food.
  global_utils.basic_follow.get_score = [self, fw](Mob& m) -> movari::UtilityScore {
    ObjectRef holder;
    if (const std::string* name = std::get_if<std::string>(&state(m)._lassod_to))
      holder = self->server().get_player_by_name(*name);
    const bool forced = holder.valid();
    const ObjectRef player = forced ? holder : fw->get_nearby_player(m);
    // A forced follow skips the food test. The argument order is a contract with the utility: the
    // player at index 0, the forced flag at index 1.
    if (player.valid() && (forced || m.follow_wielded_item(player)))
      return {0.4, UtilityArgs{player, forced}};
    return {};
  };

  // Flees from the last puncher while it is still in the world.
  global_utils.basic_flee.utility = "wildkin:flee_from_target";
  global_utils.basic_flee.step_delay.reset();
  // The puncher goes in at index 0, where start_flee reads its target. The score of 0.6 stands
  // above the 0.4 of basic_follow.
  global_utils.basic_flee.get_score = [](Mob& m) -> movari::UtilityScore {
    AnimalState& st = state(m);
    if (st._puncher.valid()) return {0.6, UtilityArgs{st._puncher}};
    // A handle that is no longer valid is swapped for an empty one, and the empty score offers no
    // flight.
    st._puncher = {};
    return {};
  };
}

}  // namespace wildkin
