// Physics, vitals and damage: gravity, buoyancy and drag in liquids, crowd pushing and
// friction; fall, drowning, burning and crowding damage; health, knockback, the mob's own
// punch, the package's punch handling, loot drops and the damage flash.

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/movari/internal.h"
#include "mods/movari/movari.h"

namespace movari {

using engine::ObjectRef;
using engine::Vec3;

// ---- Health ----

void Mob::hurt(double amount) {
  // While protected_ is set the call changes nothing. Otherwise the amount is rounded up to whole
  // points first, so 0.2 costs 1 and 2.5 costs 3, and health stops at 0.
  if (protected_) return;
  hp = std::max(0.0, hp - std::ceil(amount));
}

void Mob::heal(double amount) {
  if (protected_) return;
  hp = std::min(max_health, hp + std::ceil(amount));
}

void Mob::apply_knockback(std::optional<Vec3> dir, double power) {
  // The push is added to the velocity the object already has, so several knocks in one step add
  // up. Without a direction or a valid object nothing happens.
  if (!dir || !object().valid()) return;
  object().add_velocity(*dir * power);
}

void Mob::punch_target(ObjectRef target) {
  if (!target.valid() || !object().valid()) return;
  engine::ToolCapabilities caps;
  caps.full_punch_interval = 1.0;
  // Halves round away from zero, so a damage of 2.5 is dealt as 3. The 1.0 passed to punch equals
  // the interval set above, which makes this a fully charged hit.
  caps.damage_groups["fleshy"] = int(std::lround(damage));
  target.punch(object(), 1.0, caps);
}

void Mob::indicate_damage() {
  engine::ObjectRef self = object();
  if (!self.valid()) return;
  // Stored on the first flash and then kept. Reading it again while a flash is still showing would
  // take the red tint for the mob's normal look.
  if (!saved_texture_mod_) saved_texture_mod_ = self.get_texture_mod();
  self.set_texture_mod(*saved_texture_mod_ + "^[colorize:#FF000040");
  Movari& pkg = movari_;
  // The callback holds the object reference, not this Mob, and looks the mob up again, because it
  // may be gone 0.2 seconds later.
  pkg.server().after(0.2, [&pkg, self]() mutable {
    Mob* m = Movari::get_mob(self);
    // A mob that died meanwhile keeps the tint.
    if (m && pkg.is_alive(*m) && m->saved_texture_mod_)
      self.set_texture_mod(*m->saved_texture_mod_);
  });
}

// ---- Vitals ----

void Mob::_vitals() {
  if (!stand_pos || !stand_node) return;
  const Vec3 p = *stand_pos;
  // Fall, drowning and burning damage are summed here and reach hurt as one amount, so they are
  // rounded up once and cause one flash.
  double dmg = 0;

  if (max_fall > 0) {
    if (!in_liquid.empty()) {
      // A fall into a liquid ends there: surfacing later is no landing.
      _fall_start.reset();
    } else {
      // The height of the first step off the ground is kept until the landing. With max_fall 3 and
      // fall_resistance 0.25, leaving at 20 and landing at 10 is a drop of 10 and gives 7.5, which
      // hurt takes as 8.
      std::optional<double> start = _fall_start;
      if (!start && !touching_ground) start = p.y;
      if (touching_ground && start) {
        const double drop = *start - p.y;
        if (drop >= max_fall) dmg = drop - drop * fall_resistance;
        start.reset();
      }
      _fall_start = start;
    }
  }

  if (timer(1)) {
    if (max_breath > 0) {
      // The head is sampled just inside the top of the body, taken from the body's own
      // position: the stand position is lifted a little, and from it a body pressed against a
      // ceiling (a hanging bat) would sample the ceiling and count as out of air.
      const Vec3 body = has_pos() ? get_pos() : p;
      const NodeInfo head = movari_.get_node_def(body + Vec3{0, height - 0.01, 0});
      if (head.group("liquid") > 0 || head.walkable) {
        // Breath runs out before health does: from 10, ten checks use it up and the eleventh costs
        // a point. A head inside a walkable node counts like one under water, and so does a node
        // without a definition, which reads as walkable.
        if (_breath <= 0) {
          dmg += 1;
        } else {
          _breath -= 1;
          memorize("_breath", _breath);
        }
      } else if (_breath < max_breath) {
        // Regained breath stops at the mob's full breath.
        _breath = std::min(max_breath, _breath + 1);
        memorize("_breath", _breath);
      }
    }
    if (fire_resistance < 1) {
      // A fire_resistance of 0.5 on an igniter with 4 damage per second gives 2; at 1 or more the
      // whole test is skipped.
      const NodeInfo stand = movari_.get_node_def(stand_node->name);
      if (stand.group("igniter") > 0 && stand.damage_per_second() > 0)
        dmg += stand.damage_per_second() * (1 - fire_resistance);
    }
  }

  if (dmg > 0) {
    hurt(dmg);
    indicate_damage();
    if (movari_.server().random().next(1, 4) == 1) play_sound("hurt");
  }

  if (timer(5)) {
    const auto around = movari_.server().objects().get_objects_inside_radius(p, 0.2);
    if (around.size() > 10) {
      indicate_damage();
      // Health is set directly, so neither protected_ nor the limit at 0 in hurt applies. The
      // value fails the hp > 0 test of is_alive before death_func runs.
      hp = -1;
      if (def_->death_func) def_->death_func(*this);
    }
  }
}

// ---- Physics ----

void Mob::_physics(const engine::MoveResult*) {
  if (!stand_pos || !stand_node) return;
  engine::ObjectRef self = object();
  if (!self.valid()) return;
  const Vec3 p = *stand_pos;
  const double g = _movement_data.gravity;

  const NodeInfo stand = movari_.get_node_def(stand_node->name);
  if (stand.group("liquid") <= 0) {
    self.set_acceleration({0, g, 0});
    in_liquid.clear();
  } else {
    // Kept for _vitals, which ends a fall when it is set, and for the friction step below, which
    // is skipped in liquids.
    in_liquid = stand_node->name;
    self.set_acceleration({0, g * 0.5, 0});
    if (movari_.get_node_def(p + Vec3{0, height * 0.5, 0}).group("liquid") > 0) {
      // With g at -9.8 and a multiplier of 1, a height of 1 gives 4.9 and a height of 2 gives
      // 2.45. The vertical speed then eases towards b, with acceleration set to zero so that
      // gravity does not pull against it.
      double b = std::fabs(g * 0.5) / height * bouyancy_multiplier;
      Vec3 v = self.get_velocity();
      if (b > 0) {
        b = std::min(b, 4.9);
        self.set_acceleration({0, 0, 0});
        v.y = v.y + (b - v.y) * dtime * 0.5;
      }
      v.x *= hydrodynamics_multiplier;
      v.z *= hydrodynamics_multiplier;
      if (b == 0) v.y *= hydrodynamics_multiplier;
      self.set_velocity(v);
    }
  }

  if (fancy_collide && hp > 0) {
    const double r = width + 0.25;
    const auto objs =
        movari_.server().objects().get_objects_in_area(p - Vec3{r, r, r}, p + Vec3{r, r, r});
    if (objs.size() >= 2) {
      engine::Random& random = movari_.server().random();
      int pushed = 0;
      for (ObjectRef o : objs) {
        if (o == self) continue;
        // Counted before the tests below, so dropped items and attached objects use up a place
        // too. This bounds the work in a dense crowd to four neighbours a step.
        if (pushed++ >= 4) break;
        if (!movari_.is_alive(o) || o.get_attach() || self.get_attach()) continue;
        Vec3 d = detail::dir_to(p, o.get_pos());
        d.y = 0;
        // Two objects at the same spot have no direction between them, so a random one is drawn;
        // it can come out as zero, and then nobody moves this step.
        if (d.x == 0 && d.z == 0) {
          const double a = double(random.next(-1, 1)), b = double(random.next(-1, 1));
          d = {a * random.next_double(), 0, b * random.next_double()};
        }
        self.add_velocity(d * -2.2);
        o.add_velocity(d * 1.1);
      }
    }
  }

  if (in_liquid.empty() && g != 0) {
    // On the ground the loss grows with the step: 0.03 seconds takes 30 percent of the horizontal
    // speed, and from 0.05 seconds on it stays at half. In the air it is a quarter per step.
    const double f = touching_ground ? std::min(dtime * 10, 0.5) : 0.25;
    Vec3 v = self.get_velocity();
    v.x *= 1 - f;
    v.z *= 1 - f;
    self.set_velocity(v);
  }
}

// ---- The package's punch handling and loot ----

void Movari::basic_punch_func(Mob& mob, ObjectRef puncher, double time_from_last_punch,
                              const engine::ToolCapabilities& caps, Vec3 dir) {
  if (!puncher.valid()) return;
  engine::ItemStack tool;
  std::string tool_name;
  bool wear = false;
  if (puncher.is_player()) {
    tool = puncher.get_wielded_item();
    tool_name = tool.name();
    wear = !server().is_creative_enabled(puncher.get_player_name());
  }
  // Immunity ends the punch here, before damage, tool wear, sounds and the flash.
  if (std::find(mob.immune_to.begin(), mob.immune_to.end(), tool_name) != mob.immune_to.end())
    return;

  const double interval = caps.full_punch_interval;
  const double charge = interval > 0 ? std::clamp(time_from_last_punch / interval, 0.0, 1.0) : 1.0;
  const engine::Groups armor = mob.object().get_armor_groups();
  // Each damage group is scaled by charge and by the armor rating in percent: 8 points at a charge
  // of 0.5 against a rating of 50 give 2.
  double dmg = 0;
  for (const auto& [group, value] : caps.damage_groups)
    dmg += value * charge * engine::group_rating(armor, group) / 100.0;

  if (dmg > 0) {
    dir.y = 0.2;
    if (mob.touching_ground) {
      const double distance = mob.get_pos().distance(puncher.get_pos());
      // Power falls with distance and is capped at 8: 2 damage from 4 nodes away gives 4, while 4
      // damage from 2 nodes away would give 16 and is cut.
      const double power = distance > 0 ? std::clamp(dmg / distance * 8, 0.0, 8.0) : 8.0;
      mob.apply_knockback(dir, power);
    }
    mob.hurt(dmg);
  }

  if (wear) {
    // Wear follows the tool's punch interval and not the damage dealt: 0.75 seconds gives 90.
    const int amount = int(std::floor(interval / 75 * 9000));
    tool.add_wear(amount, server().content());
    puncher.set_wielded_item(tool);
  }
  engine::Random& random = server().random();
  if (random.next(1, 2) == 1) mob.play_sound("hurt");
  if (time_from_last_punch > 0.5) mob.play_sound("hit");
  mob.indicate_damage();
}

void Movari::drop_items(Mob& mob) {
  if (!mob.has_pos()) return;
  engine::Random& random = server().random();
  const Vec3 pos = mob.get_pos();
  for (const DropDef& d : mob.drops) {
    // An empty name ends the list; entries after it are not looked at.
    if (d.name.empty()) break;
    const int count = int(random.next(d.min, d.max));
    // A chance of 3 drops the entry one time in three; 1 or less drops it every time.
    if (random.next(1, std::max(1, d.chance)) != 1) continue;
    const engine::ItemStack stack(d.name, count);
    ObjectRef item = server().core().add_item ? server().core().add_item(pos, stack)
                                              : server().objects().add_item(pos, stack);
    if (item.valid())
      item.add_velocity({double(random.next(-2, 2)), 1.5, double(random.next(-2, 2))});
  }
}

}  // namespace movari
