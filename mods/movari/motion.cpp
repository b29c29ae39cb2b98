// Mob motion, looks and targets: the movement record with its stored velocity and turn,
// halting, wander targets, the safety test, animations, textures, scale, sounds, the follow
// test and the target test.

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/movari/internal.h"
#include "mods/movari/movari.h"

namespace movari {

using detail::dir_to_yaw;
using detail::yaw_to_dir;
using engine::Vec3;

// ---- Motion ----

void Mob::move(Vec3 goal, const std::string& method, double speed_factor, const std::string& anim) {
  // Only records the request; no velocity changes here. A new call replaces goal, method and
  // speed, while an empty anim keeps the one already set.
  _movement_data.goal = goal;
  _movement_data.method = method;
  _movement_data.speed = speed * speed_factor;
  if (!anim.empty()) _movement_data.anim = anim;
}

void Mob::halt() {
  // Starts from a fresh record so that no part of the old request survives, apart from gravity,
  // which is a lasting setting and not part of a movement.
  MovementData fresh;
  fresh.gravity = _movement_data.gravity;
  fresh.speed = 0;
  _movement_data = std::move(fresh);
  _path_data = PathState{};
  // The present yaw becomes the target, otherwise do_turn would go on turning toward the old one.
  _tyaw = object().valid() ? object().get_yaw() : 0.0;
}

// Turns part of the way to target by blending the two headings as vectors, which takes the short
// way round across ±π.
void Mob::turn_now(double target, double rate) {
  engine::ObjectRef self = object();
  if (!self.valid()) return;
  const engine::Vec3 rot = self.get_rotation();
  const double y = rot.y;
  const double delta = detail::shortest_angle(y, target);
  // Not capped at 1: a long step at a high rate turns past the target.
  const double w = std::min(dtime * rate, std::fabs(delta));
  // The weight is not an angle. With a gap of 1, a step of 0.05 and a rate of 5, w is 0.25 and the
  // turn about 0.23. With a gap of 0.1, w is 0.1 and the turn about 0.01, so the motion eases out
  // near the target.
  const double yaw = detail::blend_angle(y, target, w);
  self.set_rotation({rot.x, yaw, rot.z});
}

// Under step_delay the target is only stored, and do_turn works toward it in each step. Otherwise
// this call makes a single partial turn, and the caller must repeat it.
void Mob::turn_to(double yaw, double rate) {
  if (step_delay) {
    _tyaw = yaw;
    _movement_data.turn_rate = rate;
    return;
  }
  turn_now(yaw, rate);
}

void Mob::do_turn() {
  if (!step_delay || !_tyaw) return;
  // A rate of 5 applies when the movement record holds none.
  turn_now(*_tyaw, _movement_data.turn_rate.value_or(5));
}

void Mob::set_gravity(double gravity) { _movement_data.gravity = gravity; }

// Sets the speed along the facing direction and leaves vertical speed alone, so falling or jumping
// goes on undisturbed.
void Mob::set_forward_velocity(double v) {
  if (step_delay) {
    _movement_data.horz_vel = v;
    return;
  }
  engine::ObjectRef self = object();
  if (!self.valid()) return;
  const Vec3 dir = yaw_to_dir(self.get_yaw());
  const Vec3 vel = self.get_velocity();
  self.set_velocity({dir.x * v, vel.y, dir.z * v});
}

// The counterpart of set_forward_velocity: horizontal speed is kept, and under step_delay the
// value waits for do_velocity.
void Mob::set_vertical_velocity(double v) {
  if (step_delay) {
    _movement_data.vert_vel = v;
    return;
  }
  engine::ObjectRef self = object();
  if (!self.valid()) return;
  Vec3 vel = self.get_velocity();
  vel.y = v;
  self.set_velocity(vel);
}

void Mob::do_velocity() {
  if (!step_delay) return;
  engine::ObjectRef self = object();
  if (!self.valid()) return;
  Vec3 vel = self.get_velocity();
  if (_movement_data.horz_vel) {
    // The yaw is read when the speed is applied, so a stored forward speed follows the mob as it
    // turns.
    const Vec3 dir = yaw_to_dir(self.get_yaw());
    vel.x = dir.x * *_movement_data.horz_vel;
    vel.z = dir.z * *_movement_data.horz_vel;
  }
  // A part with no stored value keeps the object's present velocity.
  if (_movement_data.vert_vel) vel.y = *_movement_data.vert_vel;
  self.set_velocity(vel);
}

// ---- Places ----

std::optional<Vec3> Mob::get_center_pos() const {
  if (!object().valid()) return std::nullopt;
  // Uses the height cached by activate and on_step, so a change of box shows here only after the
  // next refresh.
  return object().get_pos() + Vec3{0, height * 0.5, 0};
}

bool Mob::pos_in_box(Vec3 pos, std::optional<double> size) const {
  const std::optional<Vec3> c = get_center_pos();
  if (!c) return false;
  // Both sizes are reaches from the centre: a given size of 2 tests a cube 4 nodes wide. Without
  // one, the mob's own box is used, at least 0.5 to each side.
  const double h = size ? *size : std::max(width, 0.5);
  const double v = size ? *size : height * 0.5;
  return pos.x >= c->x - h && pos.x <= c->x + h && pos.z >= c->z - h && pos.z <= c->z + h &&
         pos.y >= c->y - v && pos.y <= c->y + v;
}

Vec3 Mob::get_wander_pos(int least, int most, std::optional<Vec3> dir) {
  engine::Random& random = movari_.server().random();
  const Vec3 exact = get_pos();
  Vec3 start = detail::round_floor(exact);
  if (movari_.get_node_def(start).walkable) {
    // Pressed against a fence: step back toward where the mob really is.
    start = start + detail::dir_to(start, exact) * 1.5;
    // Only x and z are rounded again, since the ground search on the next lines settles y.
    start.x = std::floor(start.x + 0.5);
    start.z = std::floor(start.z + 0.5);
    start = movari_.get_ground_level(start, 1);
  }
  const double w = std::max(width, 0.6);
  const int n = int(random.next(least, most));
  // Each draw gives a value from −1 to 1 in tenths; normalising then leaves only the direction.
  const double a = double(random.next(-10, 10)) * 0.1;
  const double b = double(random.next(-10, 10)) * 0.1;
  Vec3 d = Vec3{a, 0, b}.normalize();
  Vec3 p = start + d * w;
  if (!dir) {
    for (int k = 0; k < 3 && movari_.get_node_def(p).walkable; ++k) {
      // A quarter turn about the vertical, (1, 0, 0) to (0, 0, −1). Three of these after the first
      // try cover all four sides.
      d = {d.z, 0, -d.x};
      p = start + d * w;
    }
  } else {
    d = *dir;
  }
  // The climb allowed per try in whole nodes: a stepheight of 1.1 gives 1, and 0.6 gives 0.
  const int range = int(std::floor(std::max(0.0, get_props().stepheight)));
  for (int i = 1; i <= n; ++i) {
    // The offset is added to the last accepted point and grows with i, so on open flat ground
    // three tries reach 1, 3 and 6 lengths of d from the first point. The count n is a number of
    // tries, not a distance.
    Vec3 q = p + d * double(i);
    // A solid node, or one with no floor under it, sends the search up or down by at most range
    // nodes.
    if (movari_.get_node_def(q).walkable || !movari_.get_node_def(q - Vec3{0, 1, 0}).walkable)
      q = movari_.get_ground_level(q, range);
    // Still solid after the search, so the way is blocked and the last accepted point stands.
    if (movari_.get_node_def(q).walkable) break;
    p = q;
  }
  return p;
}

// Like get_wander_pos but with a vertical part, and a point needs no floor beneath it.
Vec3 Mob::get_wander_pos_3d(int least, int most, std::optional<Vec3> dir,
                            std::optional<double> vert_bias) {
  engine::Random& random = movari_.server().random();
  const Vec3 start = detail::round_floor(get_pos());
  const double w = std::max(width, 0.6);
  const int n = int(random.next(least, most));
  const double a = double(random.next(-10, 10)) * 0.1;
  const double b = double(random.next(-10, 10)) * 0.1;
  // The bias replaces the vertical draw before normalising, so the sideways draws still affect the
  // slope: a bias of 1 beside a = 1 and b = 0 climbs at 45°.
  const double c = vert_bias ? *vert_bias : double(random.next(-10, 10)) * 0.1;
  Vec3 d = Vec3{a, c, b}.normalize();
  Vec3 p = start + d * w;
  if (!dir) {
    for (int k = 0; k < 3 && movari_.get_node_def(p).walkable; ++k) {
      // The quarter turn keeps the vertical part, so the slope stays the same on each side tried.
      d = {d.z, d.y, -d.x};
      p = start + d * w;
    }
  } else {
    d = *dir;
  }
  const int range = int(std::floor(std::max(0.0, get_props().stepheight)));
  for (int i = 1; i <= n; ++i) {
    Vec3 q = p + d * double(i);
    // Only a solid node calls for the ground search; open air or water is accepted as it is.
    if (movari_.get_node_def(q).walkable) q = movari_.get_ground_level(q, range);
    if (movari_.get_node_def(q).walkable) break;
    p = q;
  }
  return p;
}

// Refuses a place that burns, lies in liquid or has liquid directly below, then looks for a floor
// within the allowed fall.
bool Mob::is_pos_safe(Vec3 pos) const {
  const NodeInfo here = movari_.get_node_def(pos);
  if (here.group("igniter") > 0 || here.liquid_drawtype()) return false;
  if (movari_.get_node_def(pos - Vec3{0, 1, 0}).liquid_drawtype()) return false;
  // A max_fall of 0 switches the depth test off, so any drop passes.
  if (max_fall == 0) return true;
  // A negative max_fall counts as 3.
  const int fall = int(max_fall > 0 ? max_fall : 3);
  const engine::Pos base = detail::to_pos(pos);
  // Looks from one node below downward: with a fall of 3, a floor three nodes down passes and one
  // four down does not.
  for (int i = 1; i <= fall; ++i)
    if (movari_.get_node_def(engine::Pos{base.x, base.y - i, base.z}).walkable) return true;
  return false;
}

// ---- Looks and sounds ----

void Mob::animate(const std::string& name) {
  // Asking for the animation already playing does nothing, so callers may ask in every step
  // without restarting it.
  if (name.empty() || _anim == name) return;
  auto it = def_->animations.find(name);
  // An unknown name leaves the current animation and _anim unchanged.
  if (it == def_->animations.end() || it->second.empty()) return;
  const std::vector<AnimationDef>& list = it->second;
  // Several entries under one name are variants, one drawn at random; a single entry uses no
  // random number.
  const AnimationDef& a =
      list.size() == 1 ? list.front()
                       : list[size_t(movari_.server().random().next(0, int64_t(list.size()) - 1))];
  engine::Animation anim;
  anim.frame_start = a.x;
  anim.frame_end = a.y;
  anim.speed = a.speed;
  anim.blend = a.frame_blend;
  anim.loop = a.loop;
  object().set_animation(anim);
  _anim = name;
}

std::optional<TextureVariant> Mob::set_texture(int index, const std::vector<TextureVariant>* list) {
  const std::vector<TextureVariant>& l = list ? *list : textures;
  // The index counts from 1, as texture_no does, hence the subtraction below. An index outside the
  // list changes nothing.
  if (index < 1 || size_t(index) > l.size()) return std::nullopt;
  const TextureVariant entry = l[size_t(index) - 1];
  if (object().valid()) {
    engine::ObjectProperties props = get_props();
    props.textures = entry;
    set_props(props);
  }
  // The entry is returned even when the object is gone and nothing was applied.
  return entry;
}

void Mob::set_scale(double factor) {
  if (!object().valid()) return;
  // Sizes come from the definition, not the present properties, so calls do not build up:
  // set_scale(0.5) twice still gives half size. The registered record is preferred over the one
  // the mob was made with.
  const MobDef* d = def_.get();
  if (auto it = movari_.registered_mobs.find(name()); it != movari_.registered_mobs.end())
    d = it->second.get();
  engine::ObjectProperties props = get_props();
  props.visual_size = d->properties.visual_size * factor;
  const engine::Aabb& box = d->properties.collisionbox;
  props.collisionbox = {box.min * factor, box.max * factor};
  set_props(props);
}

void Mob::fix_attached_scale(engine::ObjectRef parent) {
  if (!object().valid() || !parent.valid()) return;
  const Vec3 own = get_props().visual_size;
  const Vec3 theirs = parent.get_properties().visual_size;
  engine::ObjectProperties props = get_props();
  // Divides out the parent's scale, so that multiplying by it gives the mob's own size again: 10
  // under a parent of 2 becomes 5. An axis where the parent is 0 is left as it is. A second call
  // would divide the reduced size again.
  props.visual_size = {theirs.x != 0 ? own.x / theirs.x : own.x,
                       theirs.y != 0 ? own.y / theirs.y : own.y,
                       theirs.z != 0 ? own.z / theirs.z : own.z};
  set_props(props);
}

std::optional<int64_t> Mob::play_sound(const std::string& sound_name) {
  auto it = def_->sounds.find(sound_name);
  if (it == def_->sounds.end() || !object().valid()) return std::nullopt;
  const MobSound& s = it->second;
  engine::SoundParams params;
  params.object = object().id();
  engine::SimpleSound spec{s.name};
  // A plain sound plays with the default gain, distance and pitch.
  if (!s.plain) {
    const int r = int(movari_.server().random().next(-10, 10));
    params.gain = s.gain;
    params.max_hear_distance = s.distance;
    params.fade = s.fade;
    // The draw from −10 to 10 gives a pitch between 0.95 and 1.05, so repeats do not sound
    // identical.
    params.pitch = 1 - r * 0.005;
    // The sound's own gain and pitch stay 1: the engine multiplies them with the parameters'.
  }
  return movari_.server().feedback().sound_play(spec, params);
}

// ---- Following and targets ----

std::optional<std::pair<engine::ItemStack, std::string>> Mob::follow_wielded_item(
    engine::ObjectRef player) const {
  if (!player.valid() || follow.empty()) return std::nullopt;
  return follow_item(player.get_wielded_item());
}

std::optional<std::pair<engine::ItemStack, std::string>> Mob::follow_item(
    const engine::ItemStack& stack) const {
  if (follow.empty() || stack.empty()) return std::nullopt;
  const std::string& n = stack.name();
  const engine::ContentRegistry& content = movari_.server().content();
  // An entry matches by exact item name or by group, and the first match decides.
  for (const std::string& f : follow) {
    if (n == f) return std::make_pair(stack, n);
    const size_t colon = f.find(':');
    if (colon == std::string::npos) continue;
    // The text after the first colon is taken as a group name whatever stands before it:
    // "group:seed" tests the group "seed", and "farm:wheat" also accepts items in a group "wheat".
    const std::string group = f.substr(colon + 1);
    if (!group.empty() && content.get_item_group(n, group) > 0) return std::make_pair(stack, n);
  }
  return std::nullopt;
}

// For a dead target, or a mob without a valid object, the state is returned as constructed and the
// target's position is not read.
TargetState Mob::get_target(engine::ObjectRef target) const {
  TargetState out;
  const std::optional<Vec3> centre = get_center_pos();
  if (!movari_.is_alive(target) || !centre) return out;
  Vec3 pos = target.get_pos();
  // Height is rounded to the nearest whole number, so 1.4 becomes 1 and 1.5 becomes 2; the sight
  // line ends at this rounded height.
  pos.y = std::floor(pos.y + 0.5);
  out.alive = true;
  out.pos = pos;
  out.line_of_sight = movari_.sight_line(*centre, pos);
  return out;
}

}  // namespace movari
