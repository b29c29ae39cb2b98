// The animals' own ways of moving and their own actions on the framework's protocols: four
// movement methods for flying and swimming straight at a goal or around obstacles, and the
// actions of chasing, gliding pursuit, the diving attack, flock moves, floating, clinging
// under a ceiling, the jumping punch and the kick.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/server/server.h"
#include "mods/wildkin/api/geometry.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using detail::dir_to;
using detail::dir_to_yaw;
using detail::PI;
using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;

namespace {

// The sign of the shortest angle tells which way to turn; callers here ask only how far, so it is
// dropped.
double yaw_difference(double a, double b) { return std::fabs(detail::shortest_angle(a, b)); }

// The speed a method moves at for a speed factor.
double speed_of(const Mob& m, double speed_factor) { return std::fabs(m.speed) * speed_factor; }

double turn_rate_of(const Mob& m) { return std::fabs(m.turn_rate); }

// The length in seconds of the first variant of a named animation (0 without one).
double animation_length(const Mob& m, const std::string& name) {
  // The x and y of an animation are its first and last frame and speed is frames per second:
  // frames 30 to 60 at speed 30 last 1 second. A speed of 0 gives 0 instead of a division by zero.
  auto it = m.def().animations.find(name);
  if (it == m.def().animations.end() || it->second.empty()) return 0;
  const movari::AnimationDef& a = it->second.front();
  return a.speed != 0 ? (a.y - a.x) / a.speed : 0;
}

// The direction around the obstacle ahead, keeping the vertical part of the velocity.
std::optional<Vec3> avoidance_dir(movari::Movari& framework, Mob& m) {
  // Takes the point one node ahead along the velocity, pushes it horizontally away from the
  // collision point and returns the direction to the result. At the origin moving at (2, 0, 0)
  // with a hit at (1.5, 0, 0.5), the point (1, 0, 0) is pushed by about (-1.41, 0, -1.41) to
  // (-0.41, 0, -1.41), so the mob turns away to the side. Empty when nothing is in the way.
  if (!m.has_pos()) return std::nullopt;
  const std::optional<Vec3> hit = framework.get_collision(m);
  if (!hit) return std::nullopt;
  const Vec3 pos = m.get_pos();
  const Vec3 v = m.object().get_velocity();
  const Vec3 ahead = pos + v.normalize();
  Vec3 force = ahead - *hit;
  force.y = 0;
  const double len = v.length();
  // The push grows with the speed but is at least 1 long, so a slow mob is still turned aside.
  force = force.normalize() * (len > 1 ? len : 1);
  return dir_to(pos, ahead + force);
}

// The simple flying and swimming step: straight at the goal.
movari::MoveStepFn simple_step(double slow_factor, bool lift_off_ground) {
  return [slow_factor, lift_off_ground](Mob& m, Vec3 goal, double speed_factor) {
    if (!m.has_pos()) return false;
    const Vec3 pos = m.get_pos();
    // The arrival distance follows the width within limits: width 1 arrives at 1.33, anything up
    // to 0.5 at 0.665 and anything from 1.5 at about 2.
    if (pos.distance(goal) < std::clamp(m.width, 0.5, 1.5) * 1.33) {
      m.halt();
      return true;
    }
    const Vec3 dir = dir_to(pos, goal);
    const double yaw = dir_to_yaw(dir);
    const double speed = speed_of(m, speed_factor);
    // While the goal is 45 degrees or more off the facing, forward speed is cut, so the mob turns
    // towards it instead of sweeping a wide arc. The vertical speed below is not cut.
    m.set_forward_velocity(yaw_difference(m.get_yaw(), yaw) < PI / 4 ? speed : speed * slow_factor);
    m.set_vertical_velocity(speed * dir.y);
    m.turn_to(yaw, turn_rate_of(m));
    // Repeated each step until the mob is off the ground and out of liquid. Swimmers pass false,
    // as being in liquid would otherwise push them up on every step.
    if (lift_off_ground && (m.touching_ground || !m.in_liquid.empty()))
      m.object().add_velocity({0, 2, 0});
    return false;
  };
}

}  // namespace

// ---- Movement methods ----

void Wildkin::register_movement_methods() {
  movari::Movari& framework = movari();
  // The step functions run long after this call, so they hold a pointer to the framework they are
  // registered with.
  movari::Movari* fw = &framework;

  framework.register_movement_method("wildkin:fly_simple", [](Mob& mob, Vec3, double) {
    // The outer function runs when a move starts and prepares the mob; the function it returns
    // then runs per step and gets the current goal as an argument, so the goal is ignored here.
    mob.set_gravity(0);
    return simple_step(0.33, true);
  });

  framework.register_movement_method("wildkin:swim_simple", [](Mob& mob, Vec3, double) {
    mob.set_gravity(0);
    return simple_step(0.66, false);
  });

  framework.register_movement_method(
      "wildkin:swim_obstacle_avoidance", [fw](Mob& mob, Vec3, double) -> movari::MoveStepFn {
        mob.set_gravity(0);
        // Timer and steering are copied into the returned function, so each move of each mob has
        // its own.
        double timer = 0.25;
        std::optional<Vec3> steer;
        return [fw, timer, steer](Mob& m, Vec3 goal, double speed_factor) mutable {
          if (!m.has_pos()) return false;
          const Vec3 pos = m.get_pos();
          if (pos.distance(goal) < std::clamp(m.width, 0.5, 1.5) * 1.33) {
            m.halt();
            return true;
          }
          // Not restarted: after the first 0.25 s the steering is renewed every step.
          timer -= m.dtime;
          // With no collision ahead the result is empty, which clears the old steering and sends
          // the swimmer straight at the goal again.
          if (timer <= 0) steer = avoidance_dir(*fw, m);
          Vec3 dir = dir_to(pos, goal);
          if (steer) {
            // Only the horizontal part goes around the obstacle; height still follows the goal.
            steer->y = dir.y;
            dir = *steer;
          }
          const double yaw = dir_to_yaw(dir);
          const double speed = speed_of(m, speed_factor);
          // While steering around something the swimmer keeps full speed even in a sharp turn.
          m.set_forward_velocity(yaw_difference(m.get_yaw(), yaw) < PI / 4 || steer ? speed
                                                                                    : speed * 0.33);
          m.set_vertical_velocity(speed * dir.y);
          m.turn_to(yaw, turn_rate_of(m));
          return false;
        };
      });

  framework.register_movement_method(
      "wildkin:fly_obstacle_avoidance", [fw](Mob& mob, Vec3, double) -> movari::MoveStepFn {
        mob.set_gravity(0);
        double timer = 0.25;
        std::optional<Vec3> steer;
        return [fw, timer, steer](Mob& m, Vec3 goal, double speed_factor) mutable {
          if (!m.has_pos()) return false;
          const Vec3 pos = m.get_pos();
          if (pos.distance(goal) < detail::obstacle_flight_arrival(m.width)) {
            m.halt();
            return true;
          }
          // The countdown is reset on the step after it runs out, so steering is renewed once per
          // round. With steps of 0.1 seconds the timer goes 0.15, 0.05, -0.05 (steer), 0.25, a
          // round of four steps.
          if (timer > 0)
            timer -= m.dtime;
          else
            timer = 0.25;
          if (timer <= 0) {
            // An empty answer keeps the previous steering, so unlike the swimming method the flier
            // holds its last course around an obstacle.
            if (std::optional<Vec3> s = fw->get_context_steering(m, goal, 4, true)) steer = s;
          }
          const Vec3 dir = steer ? *steer : dir_to(pos, goal);
          const double speed = speed_of(m, speed_factor);
          m.set_forward_velocity(speed);
          m.set_vertical_velocity(speed * dir.y);
          m.turn_to(dir_to_yaw(dir), turn_rate_of(m));
          return false;
        };
      });
}

// ---- Pursuit ----

void Wildkin::action_pursue(Mob& mob, ObjectRef target, double timeout, const std::string& method,
                            double speed_factor, const std::string& anim) {
  // The variables captured by the mutable function are the action's memory from step to step;
  // returning true ends the action.
  double timer = timeout;
  std::optional<Vec3> goal;
  mob.set_action([target, timer, goal, method, speed_factor, anim](Mob& m) mutable {
    const movari::TargetState t = m.get_target(target);
    if (!t.alive || !t.pos) return true;
    // The first goal is taken even without a line of sight; after that it moves only when the
    // target is seen more than 3 nodes from it.
    if (!goal) goal = *t.pos;
    timer -= m.dtime;
    m.animate(anim);
    bool safe = true;
    // A max_fall of 0 means no fall check, so such a mob chases over any drop; for others a goal
    // that fails the check ends the chase.
    if (m.max_fall > 0) {
      if (!m.has_pos()) return false;
      safe = m.is_pos_safe(*goal);
    }
    // Out of sight, the chase keeps heading for the last seen spot.
    if (t.line_of_sight && goal->distance(*t.pos) > 3) goal = *t.pos;
    // The order matters: once time is up or the goal is refused, move_to is not called and gives
    // no further push.
    return timer <= 0 || !safe || m.move_to(*goal, method, speed_factor);
  });
}

void Wildkin::action_pursue_glide(Mob& mob, ObjectRef target, double timeout,
                                  const std::string& method, double speed_factor,
                                  const std::string& anim) {
  double timer = timeout;
  double glide = speed_factor;
  std::optional<Vec3> goal;
  mob.set_action([target, timer, glide, goal, method, speed_factor, anim](Mob& m) mutable {
    const movari::TargetState t = m.get_target(target);
    if (!t.alive || !t.pos) return true;
    if (!goal) goal = *t.pos;
    timer -= m.dtime;
    m.animate(anim);
    if (t.line_of_sight && goal->distance(*t.pos) > 3) goal = *t.pos;
    // Sinking builds up speed by 0.5 per second to about 0.5 over the given factor, and level or
    // rising flight loses it at half that rate. From a factor of 1, one second of diving gives 1.5
    // and two seconds of level flight bring it back.
    const double vy = m.object().get_velocity().y;
    if (vy < 0 && glide < speed_factor + 0.5)
      glide += m.dtime * 0.5;
    else if (vy >= 0 && glide > speed_factor)
      glide -= m.dtime * 0.25;
    return timer <= 0 || m.move_to(*goal, method, glide);
  });
}

// ---- The diving attack ----

void Wildkin::action_flight_attack(Mob& mob, ObjectRef target, double timeout) {
  // Looked up once at the start. A kind without this animation gets 0, so its hits land without a
  // punch pose.
  const double hit_length = animation_length(mob, "fly_punch");
  double hit_time = 0;
  double timer = timeout;
  double cooldown = 0;
  double speed_factor = 0.5;
  std::optional<Vec3> retreat;
  const std::string method = "wildkin:fly_obstacle_avoidance";
  mob.set_action([target, timeout, hit_length, hit_time, timer, cooldown, speed_factor, retreat,
                  method](Mob& m) mutable {
    if (!m.has_pos()) return false;
    const Vec3 pos = m.stand_pos.value_or(m.get_pos());
    if (timer <= 0) return true;
    const movari::TargetState t = m.get_target(target);
    if (!t.alive || !t.pos) return true;
    const double distance = pos.distance(*t.pos);
    if (distance > 32) return true;

    const double vy = m.object().get_velocity().y;
    // A dive raises the factor from 0.5 towards 1, and climbing or level flight takes it back
    // twice as fast. The glide pose starts above 0.6, after about 0.2 seconds of diving.
    if (vy < 0 && speed_factor < 1)
      speed_factor += m.dtime * 0.5;
    else if (vy >= 0 && speed_factor > 0.5)
      speed_factor -= m.dtime;

    if (hit_time > 0) {
      m.animate("fly_punch");
      hit_time -= m.dtime;
    } else {
      m.animate(speed_factor > 0.6 ? "glide" : "fly");
    }

    // After a hit the animal flies to a random point until the cooldown ends. A point reached
    // early is dropped below, and the next step picks another while the cooldown lasts.
    if (cooldown > 0) {
      if (!retreat) retreat = m.get_wander_pos_3d(3, 6, std::nullopt, 1);
      cooldown -= m.dtime;
    } else {
      retreat.reset();
      cooldown = 0;
    }

    if (retreat && m.move_to(*retreat, method, speed_factor)) retreat.reset();
    // An open retreat keeps the attack from moving the mob as well. A hit needs both the arrival
    // from move_to and the target within reach; then a third of the whole timeout is spent away, 4
    // seconds for a timeout of 12.
    if (!retreat && m.move_to(*t.pos, method, speed_factor) && distance < m.width + 1) {
      m.punch_target(target);
      cooldown = timeout / 3;
      hit_time = hit_length;
    }
    timer -= m.dtime;
    return false;
  });
}

// ---- Flock moves ----

void Wildkin::action_move_flock(Mob& mob, Vec3 goal, double timeout, const std::string& method,
                                double speed_factor, const std::string& anim, bool steer) {
  movari::Movari* fw = &movari();
  std::vector<ObjectRef> members;
  // A flock already known is used if it has more than two members, otherwise one is looked up
  // within 12 nodes. The list is fixed for the whole action, so animals arriving later are not
  // taken in.
  if (mob._movement_data.boids && mob._movement_data.boids->size() > 2)
    members = *mob._movement_data.boids;
  else if (mob.has_pos())
    members = fw->get_boid_members(mob.get_pos(), 12, mob.name());
  double timer = timeout;
  std::optional<Vec3> flock_goal;
  mob.set_action([fw, goal, method, speed_factor, anim, steer, members, timer,
                  flock_goal](Mob& m) mutable {
    if (!m.has_pos()) return false;
    timer -= m.dtime;
    const Vec3 pos = m.get_pos();
    const bool safe = !(m.max_fall > 0) || m.is_pos_safe(goal);
    if (members.size() > 2) {
      if (std::optional<std::pair<double, double>> angle = fw->get_boid_angle(m, &members, 12)) {
        // The flock's heading is mixed with the bearing of the goal at weight 0.3, so the group
        // stays together yet drifts towards the goal. The mob then aims 4 nodes along the mix, at
        // ground level if it minds falls.
        const double yaw = detail::blend_angle(angle->first, dir_to_yaw(goal - pos), 0.3);
        Vec3 dir = detail::yaw_to_dir(yaw);
        dir.y = angle->second;
        Vec3 g = pos + dir * 4;
        if (m.max_fall > 0) g = fw->get_ground_level(g, 2);
        flock_goal = g;
      }
    }
    // Comes after the flock, so getting around an obstacle wins over keeping formation. The height
    // is that of the real goal.
    if (steer) {
      if (std::optional<Vec3> s = avoidance_dir(*fw, m))
        flock_goal = Vec3{pos.x + 2 * s->x, goal.y, pos.z + 2 * s->z};
    }
    // The flock goal outlives the step that set it: without a new angle or obstacle the mob keeps
    // heading for the last one.
    if (timer <= 0 || !safe || m.move_to(flock_goal.value_or(goal), method, speed_factor)) return true;
    m.animate(anim);
    return false;
  });
}

void Wildkin::action_move_boid(Mob& mob, Vec3 goal, double timeout, const std::string& method,
                               double speed_factor, const std::string& anim, bool water) {
  movari::Movari* fw = &movari();
  double timer = timeout;
  mob.set_action([fw, goal, method, speed_factor, anim, water, timer](Mob& m) mutable {
    if (!m.has_pos()) return false;
    timer -= m.dtime;
    const Vec3 pos = m.get_pos();
    const bool safe = !(m.max_fall > 0) || m.is_pos_safe(goal);

    std::optional<Vec3> flock;
    // The first member of a flock to step works out the direction and leaves it with its mates,
    // which then use it without a search of their own.
    if (const HandedBoidDir* handed = m._movement_data.ext.get<HandedBoidDir>()) {
      flock = handed->dir;
    } else if (auto found = fw->get_boid_dir(m)) {
      flock = found->first;
      for (const ObjectRef& mate : found->second) {
        movari::Mob* other = movari::Movari::get_mob(mate);
        if (other && mate.valid() && mate != m.object())
          other->_movement_data.ext.set(HandedBoidDir{found->first});
      }
    }

    Vec3 move_goal = goal;
    if (flock) {
      Vec3 d = *flock;
      // Half of the climb or dive towards the goal is added, so the flock's direction does not
      // hold the mob at the wrong height. The aim then lies one node more than its width ahead.
      d.y += dir_to(pos, goal).y * 0.5;
      move_goal = pos + d * (m.width + 1);
      if (m.max_fall > 0) move_goal = fw->get_ground_level(move_goal, 2);
    }
    // Steering is given as an offset from the mob and replaces the flock's aim when there is one.
    if (std::optional<Vec3> s = fw->get_context_steering(m, move_goal, 1, water)) move_goal = pos + *s;

    if (timer <= 0 || !safe || m.move_to(move_goal, method, speed_factor)) return true;
    m.animate(anim);
    // A handed direction serves one step.
    m._movement_data.ext.erase<HandedBoidDir>();
    return false;
  });
}

// ---- Floating and clinging ----

void Wildkin::action_float(Mob& mob, double seconds, const std::string& anim) {
  double remaining = seconds;
  mob.set_action([remaining, anim](Mob& m) mutable {
    // Set again on each step. As the time is checked last, even a duration of 0 floats for one
    // step.
    m.set_gravity(-0.14);
    m.halt();
    m.animate(anim);
    remaining -= m.dtime;
    return remaining <= 0;
  });
}

void Wildkin::action_cling(Mob& mob, double seconds) {
  if (!mob.has_pos()) return;
  auto under_ceiling = [this](Vec3 p) { return movari().get_node_def(p + Vec3{0, 1, 0}).walkable; };
  if (!under_ceiling(mob.get_pos())) {
    AnimalState& st = state(mob);
    // The home is tested before it is dereferenced, and it must still have a walkable node right
    // above it to count.
    if (!st.home_position || !under_ceiling(*st.home_position)) {
      // Nothing to hang from at home either: the roost is gone.
      mob.forget("home_position");
      st.home_position.reset();
      return;
    }
    // The roost test lets a bat settle up to a node short of its home, where nothing may be
    // overhead yet: it goes up onto the home and hangs there. Farther off it is not there yet.
    if (mob.get_pos().distance(*st.home_position) >= 1) return;
    // The jump is shorter than one node and the home was just found to have a ceiling, so the mob
    // can hang there at once.
    mob.object().set_pos(*st.home_position);
  }
  double remaining = seconds;
  mob.set_action([remaining](Mob& m) mutable {
    m.set_gravity(0);
    m.halt();
    // Follows halt so that the upward push is what remains, pressing the mob against the ceiling
    // while it hangs.
    m.set_vertical_velocity(1);
    m.set_forward_velocity(0);
    m.animate("cling");
    remaining -= m.dtime;
    return remaining <= 0;
  });
}

// ---- Punches ----

void Wildkin::action_punch(Mob& mob, ObjectRef target) {
  double timeout = 2;
  bool jumped = false;
  engine::Server* srv = &server();
  mob.set_action([srv, target, timeout, jumped](Mob& m) mutable {
    const movari::TargetState t = m.get_target(target);
    if (!t.alive || !t.pos) return true;
    if (!m.has_pos()) return false;
    const Vec3 pos = m.get_pos();
    const Vec3 dir = dir_to(pos, *t.pos);
    // One leap per action, started only from the ground; a mob in the air waits for the landing
    // while the 2 seconds run on.
    if (!jumped && m.touching_ground) {
      m.object().add_velocity({3 * dir.x, 2, 3 * dir.z});
      jumped = true;
    }
    timeout -= m.dtime;
    if (timeout <= 0) return true;
    if (pos.distance(*t.pos) < m.width + 1) {
      m.punch_target(target);
      engine::ToolCapabilities caps;
      // An interval of 1 with 1 second since the last punch counts as a fully charged hit for the
      // knockback. Damage is rounded to a whole number, 2.5 to 3.
      caps.full_punch_interval = 1.0;
      const int damage = int(std::lround(m.damage));
      caps.damage_groups["fleshy"] = damage;
      const auto& knockback = srv->core().calculate_knockback;
      const double push =
          knockback ? knockback(target, m.object(), 1.0, caps, dir, 2.0, damage) : 0;
      // The punch comes first and may have removed the target, so the handle is checked again
      // before the push. Without a knockback function the push is 0.
      if (push != 0 && target.valid()) target.add_velocity(dir * push);
      return true;
    }
    return false;
  });
}

void Wildkin::action_punch_aoe(Mob& mob, ObjectRef target) {
  const double length = animation_length(mob, "punch_aoe");
  double remaining = length;
  bool hit = false;
  mob.set_action([target, length, remaining, hit](Mob& m) mutable {
    const movari::TargetState t = m.get_target(target);
    if (!t.alive || !t.pos) return true;
    if (!m.has_pos()) return false;
    m.halt();
    m.animate("punch_aoe");
    remaining -= m.dtime;
    // The hit lands once, in the second half of the animation: with a length of 1 second, when
    // less than 0.5 remains. Without the animation the length is 0, so the first step both hits
    // and finishes.
    if (!hit && m.get_pos().distance(*t.pos) < m.width + 1 && remaining < length / 2) {
      m.punch_target(target);
      hit = true;
    }
    if (remaining <= 0) {
      m.animate("stand");
      return true;
    }
    return false;
  });
}

}  // namespace wildkin
