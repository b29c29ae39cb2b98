// The shared life-cycle and interaction helpers of the animals: gender, growth and looks at
// activation; trust, growth, head movement and idle sounds per step; feeding, taming, naming
// and riding on right-click; punch handling that makes an animal flee; and the queries and
// effects the utilities use (dropped food, the collision ray, random drops, particle bursts).

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/core/record_text.h"
#include "engine/core/text.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/feedback.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/raycast.h"
#include "mods/player_api/player_api.h"
#include "mods/wildkin/api/geometry.h"
#include "mods/wildkin/api/stored.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

using engine::ObjectRef;
using engine::Vec3;
using movari::Mob;

namespace {

// Degrees in one radian: multiplying by it turns radians into degrees, dividing turns degrees into
// radians.
constexpr double DEG = 180.0 / detail::PI;
const engine::Color WHITE{255, 255, 255, 255};
// A young starts at this growth scale and grows in tenths to grown (1).
constexpr double YOUNG_SCALE = 0.7;
// Trust: no kind gives more than the cat's 10; punches take it below 0, one at a time.
constexpr double TRUST_CEILING = 10;
constexpr double TRUST_FLOOR = -1000000;
// The most players an animal keeps a trust for.
constexpr size_t MAX_TRUSTED = 256;

// An entity that, once activated, hands its place to a new entity of another kind.
class AliasEntity final : public engine::Entity {
 public:
  explicit AliasEntity(std::string target) : target_(std::move(target)) {}
  // The new entity is added first because its position comes from this one. The old entity's
  // stored data is not passed on, so the replacement starts fresh.
  void on_activate(const std::string&, double) override {
    ObjectRef self = object();
    if (!self.valid() || !store()) return;
    store()->add_entity(self.get_pos(), target_);
    self.remove();
  }

 private:
  std::string target_;
};

// The head point: the position moved `h` along the facing and raised by `v`.
Vec3 head_point(const Mob& mob, double h, double v) {
  // Feeding uses this for the crumbs and head tracking for the pivot to look from; the mob needs a
  // position before the call.
  return mob.get_pos() + detail::yaw_to_dir(mob.get_yaw()) * h + Vec3{0, v, 0};
}

// Takes one item from the player's wielded stack.
void take_wielded(ObjectRef player) {
  // The stack is changed locally and has to be set back for the player to lose the item.
  engine::ItemStack stack = player.get_wielded_item();
  stack.take_item(1);
  player.set_wielded_item(stack);
}

}  // namespace

// ---- Package table access ----

movari::Movari& Wildkin::movari() const {
  return movari_ ? *movari_ : server().package<movari::Movari>();
}

AnimalState& Wildkin::state(Mob& mob) {
  // Creates the state on first use, so callers need no null check. After storing, it is fetched
  // again so that the reference is to the stored state and not to the temporary.
  if (AnimalState* s = mob.ext.get<AnimalState>()) return *s;
  mob.ext.set(AnimalState{});
  return *mob.ext.get<AnimalState>();
}

const AnimalDef& Wildkin::def_of(const Mob& mob) {
  static const AnimalDef none;  // immutable: the defaults of a kind without animal fields
  const AnimalDef* d = mob.def().ext.get<AnimalDef>();
  return d ? *d : none;
}

// ---- Texts and positions ----

std::optional<std::string> Wildkin::correct_name(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view s = *text;
  // Keeps what lies between the first colon and the next: "wildkin:arctic_fox" leaves
  // "arctic_fox", and "a:b:c" leaves "b". A text without a colon is used whole.
  if (const size_t colon = s.find(':'); colon != std::string_view::npos) {
    s = s.substr(colon + 1);
    if (const size_t next = s.find(':'); next != std::string_view::npos) s = s.substr(0, next);
  }
  std::string out(s);
  bool after_other = true;  // the start counts as following a non-alphanumeric character
  for (char& c : out) {
    // The cast matters because isalnum is undefined for negative char values. An underscore is not
    // alphanumeric, so the letter after it is raised before the underscores become spaces:
    // "arctic_fox" gives "Arctic Fox".
    const unsigned char u = static_cast<unsigned char>(c);
    if (after_other && u >= 'a' && u <= 'z') c = char(u - 'a' + 'A');
    after_other = !std::isalnum(u);
  }
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

std::optional<Vec3> Wildkin::get_average_pos(const std::vector<Vec3>& list) {
  // An empty list has no average, and returning here avoids dividing by zero.
  if (list.empty()) return std::nullopt;
  Vec3 sum;
  for (const Vec3& p : list) sum += p;
  return sum / double(list.size());
}

// ---- Body and head ----

void Wildkin::rotate_to_pitch(Mob& mob) {
  ObjectRef self = mob.object();
  if (!self.valid()) return;
  const Vec3 r = self.get_rotation();
  if (mob._anim == "fly") {
    // The vertical part of the unit velocity serves directly as the pitch in radians: climbing at
    // 45 degrees gives about 0.71. The weight is at most the angle still to go, so the turn
    // softens near its end.
    const Vec3 v = self.get_velocity().normalize();
    const double w = std::min(5 * mob.dtime, std::fabs(detail::shortest_angle(r.x, v.y)));
    const double pitch = std::clamp(detail::blend_angle(r.x, v.y, w), -0.75, 0.75);
    self.set_rotation({pitch, r.y, r.z});
  } else if (r.x != 0) {
    // Any other animation levels the body at once; a body already level is not written again.
    self.set_rotation({0, r.y, r.z});
  }
}

void Wildkin::move_head(Mob& mob, double target_yaw, std::optional<double> pitch) {
  const AnimalDef& d = def_of(mob);
  if (!d.head_data) return;
  ObjectRef self = mob.object();
  if (!self.valid()) return;
  const HeadData& head = *d.head_data;
  const std::string bone = head.bone.empty() ? "Head.CTRL" : head.bone;
  const double correction = head.pitch_correction;  // degrees
  // A bone never turned yet rests at no rotation.
  const engine::BoneOverride current = self.get_bone_override(bone).value_or(engine::BoneOverride{});
  // Bone rotations are in degrees with pitch on x and yaw on z, while the arithmetic here is in
  // radians.
  const double bone_pitch = current.rotation.x / DEG;
  const double bone_yaw = current.rotation.z / DEG;
  const double limit = 45 / DEG;

  const double body_yaw = mob.get_yaw();
  // The head takes half of the angle between the body and the target: 60 degrees off turns it 30.
  // Beyond 45 after halving, as with 100 degrees giving 50, it looks straight ahead instead of
  // stopping at the limit.
  double y = target_yaw == body_yaw ? 0 : detail::shortest_angle(target_yaw, body_yaw) / 2;
  if (std::fabs(y) > limit) y = 0;

  const Vec3 dir{-std::sin(y), pitch.value_or(0), std::cos(y)};
  // The yaw is within 45 degrees here, so dir.z is well above 0 and the division holds. With yaw 0
  // a pitch of 0.5 gives 0.5; anything above about 0.785 falls back to 0.
  double t = std::sqrt(dir.x * dir.x + dir.y * dir.y) / dir.z;
  if (std::fabs(t) > limit) t = 0;

  // The blend weight grows with the step time, 0.15 for a step of 0.05 seconds, so the head eases
  // round over several steps instead of snapping.
  const double w1 = std::min(3 * mob.dtime, std::fabs(detail::shortest_angle(bone_yaw, target_yaw)));
  y = detail::blend_angle(bone_yaw, y, w1);
  const double rest = t + correction / DEG;
  const double w2 = std::min(3 * mob.dtime, std::fabs(detail::shortest_angle(bone_pitch, rest)));
  t = detail::blend_angle(bone_pitch, rest, w2);

  engine::BoneOverride over;
  over.position = head.offset;
  // The pitch limits are centred on the correction, since a model with a correction of 90 degrees
  // rests there and may move from 45 to 135.
  over.rotation = {std::clamp(t * DEG, correction - 45, correction + 45), 0,
                   std::clamp(y * DEG, -45.0, 45.0)};
  self.set_bone_override(bone, over);
}

void Wildkin::head_tracking(Mob& mob) {
  const AnimalDef& d = def_of(mob);
  if (!d.head_data || !mob.has_pos()) return;
  AnimalState& st = state(mob);
  ObjectRef self = mob.object();
  const double yaw = mob.get_yaw();
  const Vec3 pivot = head_point(mob, d.head_data->pivot_h, d.head_data->pivot_v);

  // An animal on the move drops whoever it was watching and brings its head back in line with the
  // body.
  if (self.get_velocity().length() > 2) {
    st.head_tracking = {};
    move_head(mob, yaw, 0);
    return;
  }
  if (st.head_tracking.valid()) {
    // Aims 1.4 nodes above the target's position, not at its feet.
    const Vec3 aim = st.head_tracking.get_pos() + Vec3{0, 1.4, 0};
    const Vec3 dir = detail::dir_to(pivot, aim);
    const double target = detail::dir_to_yaw(dir);
    // Past 18 degrees the body turns too, but only while standing, so that watching a player does
    // not pull the animal off a path it is walking.
    if (std::fabs(detail::shortest_angle(yaw, target)) > detail::PI / 10 && mob._anim == "stand")
      mob.turn_to(target, 1);
    move_head(mob, target, dir.y);
    return;
  }
  // Reached when there is no target or its object is gone; clearing the handle makes the two cases
  // alike.
  st.head_tracking = {};
  // The timer is asked first, so a number is drawn only every 6 seconds. At one chance in four an
  // idle animal starts watching someone about every 24 seconds, if a player is within 6 nodes.
  if (mob.timer(6) && server().random().next(1, 4) == 1) {
    const std::vector<ObjectRef> players = movari().get_nearby_players(mob, 6);
    if (!players.empty())
      st.head_tracking = players[size_t(server().random().next(1, int64_t(players.size())) - 1)];
  }
  move_head(mob, yaw, 0);
}

// ---- Entities, rays, drops and particles ----

void Wildkin::alias_mob(const std::string& old_name, const std::string& new_name) {
  engine::EntityDef def;
  // The name is captured by copy because the factory is kept and called long after this function
  // returns.
  def.factory = [new_name]() -> std::unique_ptr<engine::Entity> {
    return std::make_unique<AliasEntity>(new_name);
  };
  // The leading colon marks a name that may carry another package's prefix; it is added only where
  // missing.
  const std::string name = !old_name.empty() && old_name.front() == ':' ? old_name : ":" + old_name;
  server().content().register_entity(name, std::move(def));
}

std::optional<engine::Pos> Wildkin::find_collision(Mob& mob, Vec3 dir) {
  if (!mob.has_pos()) return std::nullopt;
  const Vec3 from = mob.get_pos();
  // With a unit direction the ray is 16 nodes long. The result is the node that was hit, not the
  // free one in front of it.
  engine::Raycast ray(server().map(), from, from + dir * 16, false, false);
  while (std::optional<engine::PointedThing> hit = ray.next())
    if (hit->is_node()) return hit->under;
  return std::nullopt;
}

void Wildkin::random_drop_item(Mob& mob, const std::string& item, int n) {
  // The range drawn below must start at 1, so n under 1 drops nothing; n of 1 drops on every call
  // and n of 10 on one in ten.
  if (!mob.has_pos() || n < 1) return;
  engine::Random& random = server().random();
  if (random.next(1, n) != 1) return;
  ObjectRef dropped = drop_item(mob.get_pos(), engine::ItemStack(item, 1));
  if (!dropped.valid()) return;
  const double a = double(random.next(-2, 2));
  const double b = double(random.next(-2, 2));
  dropped.add_velocity({a, 1.5, b});
}

ObjectRef Wildkin::drop_item(Vec3 pos, const engine::ItemStack& stack) {
  // The replaceable core function goes first, so an override of item dropping also applies to the
  // animals; the object store is used when none is set.
  const engine::CoreFunctions& core = server().core();
  return core.add_item ? core.add_item(pos, stack) : server().objects().add_item(pos, stack);
}

void Wildkin::particle_spawner(Vec3 pos, const std::string& texture, const std::string& type,
                               std::optional<Vec3> min_pos, std::optional<Vec3> max_pos) {
  engine::ParticleSpawnerDef def;
  def.texture = texture;
  // Without given corners the particles fill a cube 4 nodes wide around the position and rise
  // slowly. A type other than the two handled here returns before anything is spawned.
  if (type == "float") {
    def.amount = 16;
    def.time = 0.25;
    def.minpos = min_pos.value_or(pos - Vec3{2, 2, 2});
    def.maxpos = max_pos.value_or(pos + Vec3{2, 2, 2});
    def.minvel = {0, 0.2, 0};
    def.maxvel = {0, 0.25, 0};
    def.minexptime = 0.75;
    def.maxexptime = 1;
    def.minsize = def.maxsize = 4;
    def.glow = 1;
  } else if (type == "splash") {
    // The burst sits on the water around the position, whatever corners were given.
    def.amount = 6;
    def.time = 0.25;
    def.minpos = {pos.x - 7.0 / 16, pos.y + 0.6, pos.z - 7.0 / 16};
    def.maxpos = {pos.x + 7.0 / 16, pos.y + 0.6, pos.z + 7.0 / 16};
    def.minvel = {-1, 2, -1};
    def.maxvel = {1, 5, 1};
    def.minacc = def.maxacc = {0, -9.81, 0};
    def.minsize = 2;
    def.maxsize = 4;
    def.collisiondetection = true;
  } else {
    return;
  }
  server().feedback().add_particlespawner(def);
}

std::optional<DroppedFood> Wildkin::get_dropped_food(Mob& mob, std::optional<std::string> item) {
  if (!mob.has_pos()) return std::nullopt;
  const Vec3 pos = mob.get_pos();
  for (const ObjectRef& o : server().objects().get_objects_inside_radius(pos, mob.tracking_range)) {
    const engine::BuiltinItem* dropped = o.entity_as<engine::BuiltinItem>();
    // Objects that are not dropped items are skipped, and so are item entities whose text is
    // empty.
    if (!dropped || dropped->itemstring.empty()) continue;
    // The wanted text is matched as plain text, never run as a pattern.
    bool wanted = item && !item->empty() && dropped->itemstring.find(*item) != std::string::npos;
    // The given text adds to what the animal follows and does not replace it: with "apple", a
    // dropped "default:apple 3" matches, and so does any stack it would follow from a hand. The
    // first match in the store's order is returned, which need not be the nearest.
    if (!wanted) {
      const std::optional<engine::ItemStack> stack = engine::ItemStack::parse(dropped->itemstring);
      wanted = stack && mob.follow_item(*stack).has_value();
    }
    if (wanted) return DroppedFood{o, o.get_pos()};
  }
  return std::nullopt;
}

// ---- Despawning and names ----

void Wildkin::protect_from_despawn(Mob& mob) {
  // The live fields take effect now, and the memorized ones carry the same choice over to later
  // activations.
  mob._despawn = false;
  mob.despawn_after.reset();
  mob.memorize("_despawn", false);
  mob.memorize("despawn_after", false);
}

bool Wildkin::set_nametag(Mob& mob, ObjectRef clicker) {
  const std::string player = clicker.valid() ? clicker.get_player_name() : "";
  if (player.empty()) return false;
  const engine::ItemStack wielded = clicker.get_wielded_item();
  if (wielded.name() != "wildkin:nametag") return false;
  // The name is cut at a byte limit without splitting a UTF-8 character. If nothing is left the
  // call returns false, and the player keeps the tag.
  const std::string tag =
      engine::utf8_truncate(wielded.meta().get_string("name"), MAX_NAMETAG_BYTES);
  if (tag.empty()) return false;

  AnimalState& st = state(mob);
  st.nametag = tag;
  mob.memorize("nametag", tag);
  // Naming ends the despawn countdown but, unlike protect_from_despawn, leaves _despawn as it is.
  mob.despawn_after.reset();
  mob.memorize("despawn_after", false);
  mob.object().set_nametag(tag, WHITE);
  mob.properties.reset();

  // Paid last, after each check that can still refuse; creative players keep their tag.
  if (!server().is_creative_enabled(player)) take_wielded(clicker);
  return true;
}

// ---- Activation and per-step work ----

void Wildkin::initialize_api(Mob& mob) {
  AnimalState& st = state(mob);
  engine::Random& random = server().random();

  // Only the two known words are accepted from memory. Anything else counts as unset and draws a
  // new gender, and the texture number is then cleared because it may index the other gender's
  // list.
  if (const std::optional<std::string> gender =
          stored::one_of(mob.recall("gender"), {"male", "female"})) {
    st.gender = *gender;
  } else {
    st.gender = random.next(1, 2) == 1 ? "male" : "female";
    mob.memorize("gender", st.gender);
    mob.texture_no = 0;
  }

  const engine::Value nametag = mob.recall("nametag");
  if (nametag.is_string() && !nametag.as_string().empty()) {
    // Cut as a nametag's name is cut when it is written.
    st.nametag = engine::utf8_truncate(nametag.as_string(), MAX_NAMETAG_BYTES);
    if (st.nametag.size() != nametag.as_string().size()) mob.memorize("nametag", st.nametag);
    if (mob.has_pos()) {
      mob.object().set_nametag(st.nametag, WHITE);
      mob.properties.reset();
    }
  }

  // A scale already in the state is written to memory first, so it wins over the stored one when
  // memory is read back just below.
  if (st.growth_scale) mob.memorize("growth_scale", *st.growth_scale);
  // From the young's first tenth to grown: the size and the box are the definition's times it.
  const double scale =
      detail::tenth(stored::clamped(mob.recall("growth_scale"), YOUNG_SCALE, 1.0).value_or(1.0));
  st.growth_scale = scale;
  mob.set_scale(scale);

  const AnimalDef& d = def_of(mob);
  // Only 0.7 is below this limit. A valid child texture number is kept, so the young looks the
  // same after each activation, and the return keeps the adult textures off it.
  if (scale < 0.8 && !d.child_textures.empty()) {
    const int n = int(d.child_textures.size());
    if (mob.texture_no <= 0 || mob.texture_no > n) mob.texture_no = int(random.next(1, n));
    mob.set_texture(mob.texture_no, &d.child_textures);
    return;
  }
  const std::vector<movari::TextureVariant>& by_gender =
      st.gender == "male" ? d.male_textures : d.female_textures;
  // Kinds without textures for this gender use the common list.
  const std::vector<movari::TextureVariant>& list = by_gender.empty() ? mob.textures : by_gender;
  if (list.empty()) return;
  if (mob.texture_no <= 0) mob.texture_no = int(random.next(1, int64_t(list.size())));
  mob.set_texture(mob.texture_no, &list);
}

void Wildkin::step_timers(Mob& mob) {
  AnimalState& st = state(mob);
  // Counts down the 60 seconds add_trust sets and is memorized on each step, so the wait goes on
  // where it stopped after a reload.
  st.trust_cooldown = st.trust_cooldown > 0 ? st.trust_cooldown - mob.dtime : 0;
  mob.memorize("trust_cooldown", st.trust_cooldown);
}

void Wildkin::do_growth(Mob& mob, double interval) {
  AnimalState& st = state(mob);
  const double scale = st.growth_scale.value_or(1.0);
  // An unset scale counts as grown. The scale is tested first, so grown animals do not run the
  // timer.
  if (!(scale < 1.0) || !mob.timer(interval)) return;
  // Rounding is needed for the exact comparison with 0.8 below: 0.7 + 0.1 in doubles comes out
  // just under it. A young goes 0.7, 0.8, 0.9, 1, so it is grown after three intervals.
  const double grown = detail::tenth(scale + 0.1);
  st.growth_scale = grown;
  mob.set_scale(grown);

  const AnimalDef& d = def_of(mob);
  if (grown < 0.8 && !d.child_textures.empty()) {
    const bool listed = mob.texture_no >= 1 && size_t(mob.texture_no) <= d.child_textures.size();
    mob.set_texture(listed ? mob.texture_no : 1, &d.child_textures);
  }
  // The adult look comes at this one step. The gender lists are used only when both have entries,
  // otherwise the common list.
  if (grown == 0.8) {
    const bool by_gender = !d.male_textures.empty() && !d.female_textures.empty();
    const std::vector<movari::TextureVariant>& list =
        by_gender ? (st.gender == "male" ? d.male_textures : d.female_textures) : mob.textures;
    if (!list.empty()) {
      // With a single child texture the number says nothing about the adult look, so one is drawn;
      // with several, the child's number carries over and the animal keeps its variant.
      if (d.child_textures.size() == 1)
        mob.texture_no = int(server().random().next(1, int64_t(list.size())));
      mob.set_texture(mob.texture_no, &list);
    }
  }
  mob.memorize("growth_scale", grown);
}

void Wildkin::random_sound(Mob& mob) {
  // One chance in four each 8 seconds, so about one sound in 32 seconds.
  if (mob.timer(8) && server().random().next(1, 4) == 1) mob.play_sound("random");
}

// ---- Trust ----

void Wildkin::add_trust(Mob& mob, ObjectRef player, int amount) {
  AnimalState& st = state(mob);
  // The cooldown starts anew on each call, even when the trust itself stays as it is.
  st.trust_cooldown = 60;
  const std::string name = player.valid() ? player.get_player_name() : "";
  auto it = st.trust.find(name);
  const int current = it == st.trust.end() ? 0 : it->second;
  // Trust above 4 is left alone: a gain of 1 takes 4 to 5, and further calls change nothing.
  if (current > 4) return;
  st.trust[name] = current + amount;
  // Memory holds the trust as one table, so it is rebuilt from all entries on each change.
  engine::Value stored = engine::Value::table();
  for (const auto& [who, value] : st.trust) stored.set(who, value);
  mob.memorize("trust", stored);
}

void Wildkin::restore_trust(Mob& mob) {
  AnimalState& st = state(mob);
  st.trust.clear();
  mob.recall("trust").for_each([&st](const engine::Value& k, const engine::Value& v) {
    // A player's name, or "" for whatever punched it that was no player.
    const bool nobody = k.is_string() && k.as_string().empty();
    const std::optional<std::string> name = nobody ? std::string() : stored::player_name(k);
    // The value is held in a range that fits an int before the cast below, which drops any
    // fraction. Entries past the limit of trusted players are left out, so a bloated memory cannot
    // grow the map.
    const std::optional<double> trust = stored::clamped(v, TRUST_FLOOR, TRUST_CEILING);
    if (name && trust && st.trust.size() < MAX_TRUSTED) st.trust[*name] = int(*trust);
  });
}

// ---- Feeding and taming ----

bool Wildkin::feed(Mob& mob, ObjectRef clicker, bool /*breed*/, bool tame) {
  if (!mob.has_pos()) return false;
  const std::string feeder = clicker.valid() && clicker.is_player() ? clicker.get_player_name() : "";
  // False here tells the caller that the hand held no food, so the click can be used for something
  // else; nothing has been changed yet.
  const std::optional<std::pair<engine::ItemStack, std::string>> food = mob.follow_wielded_item(clicker);
  if (!food) return false;

  const AnimalDef& d = def_of(mob);
  if (const engine::ItemDef* item = server().content().find_item(food->second);
      item && !item->inventory_image.empty()) {
    // Crumbs fly from the head where the kind describes one, else from half a node ahead and up.
    const Vec3 at = d.head_data ? head_point(mob, d.head_data->pivot_h, d.head_data->pivot_v)
                                : head_point(mob, 0.5, 0.5);
    engine::ParticleSpawnerDef bits;
    bits.amount = 3;
    bits.time = 0.1;
    bits.minpos = bits.maxpos = at;
    bits.minvel = {-1, 3, -1};
    bits.maxvel = {1, 4, 1};
    bits.minacc = bits.maxacc = {0, -9.8, 0};
    bits.minsize = 2;
    bits.maxsize = 4;
    bits.texture = item->inventory_image;
    bits.collisiondetection = true;
    bits.collision_removal = true;
    server().feedback().add_particlespawner(bits);
  }

  AnimalState& st = state(mob);
  st.feed_no += 1;
  // Each feeding heals a fifth of full health up to the maximum: with 20, an animal at 18 ends at
  // 20, not 22.
  mob.hp = std::min(mob.max_health, mob.hp + mob.max_health / 5);

  // The fifth feeding starts the count over. It protects the animal from despawning even when tame
  // is false; the owner and the green burst need tame.
  if (st.feed_no >= 5) {
    st.feed_no = 0;
    if (tame) {
      st.owner = feeder;
      mob.memorize("owner", feeder);
      const Vec3 pos = mob.get_pos();
      const Vec3 half{mob.width, mob.width, mob.width};
      engine::ParticleSpawnerDef burst;
      burst.amount = 12;
      burst.time = 0.1;
      burst.minpos = pos - half;
      burst.maxpos = pos + half;
      burst.minvel = {0, 3, 0};
      burst.maxvel = {0, 4, 0};
      burst.minsize = 4;
      burst.maxsize = 6;
      burst.glow = 16;
      burst.texture = "movari_particle_green.png";
      server().feedback().add_particlespawner(burst);
    }
    protect_from_despawn(mob);
  }

  if (!server().is_creative_enabled(feeder)) take_wielded(clicker);
  return true;
}

// ---- Riding ----

void Wildkin::mount(Mob& mob, ObjectRef player, std::optional<Seat> seat) {
  if (!movari().is_alive(player) || !player.is_player()) return;
  player_api::PlayerApi& pa = server().package<player_api::PlayerApi>();
  AnimalState& st = state(mob);
  const std::string name = player.get_player_name();

  // Calling this again with the same animal gets the rider off, as does a call without a seat, so
  // one right-click handler can serve both ways.
  if (!seat || (mob.object().valid() && player.get_attach_parent() == mob.object())) {
    player.set_detach();
    engine::ObjectProperties props = player.get_properties();
    // Undoes on the player what riding may have changed: size, eye offset, pose and the attached
    // mark, which otherwise keeps player_api from animating them.
    props.visual_size.x = 1;
    props.visual_size.y = 1;
    player.set_properties(props);
    player.set_eye_offset({}, {});
    pa.set_animation(player, "stand", 30);
    pa.player_attached[name] = false;
    st.rider = {};
    return;
  }

  // Seating needs the animal's entity; without it the player stays as they are.
  if (!mob.has_pos()) return;
  pa.player_attached[name] = true;
  st.rider = player;
  player.set_attach(mob.object(), "Torso", seat->pos, seat->rot);
  player.set_eye_offset({0, 25, 0}, {0, 15, 15});
  // Stops what the animal was doing on its own, so that it does not carry the rider along on its
  // old errand.
  mob.clear_utility();
  // The sitting pose is set a moment after the attachment. The handle is captured by value, since
  // the player may leave in those 0.3 seconds.
  server().after(0.3, [this, player] {
    // Only a player still online has a model to animate.
    if (!player.valid()) return;
    server().package<player_api::PlayerApi>().set_animation(player, "sit", 30);
  });
}

// ---- Punches ----

void Wildkin::punch(Mob& mob, ObjectRef puncher, double time_from_last_punch,
                    const engine::ToolCapabilities& caps, Vec3 dir, int /*damage*/) {
  // The common handling of damage runs first; the puncher is then recorded for the fleeing
  // behaviour to find.
  movari().basic_punch_func(mob, puncher, time_from_last_punch, caps, dir);
  state(mob)._puncher = puncher;
  // Ending the current behaviour lets the animal choose again at once. One already fleeing is left
  // to it, as repeated punches would otherwise restart the flight each time.
  if (def_of(mob).flee_puncher && mob.get_utility() != std::optional<std::string>("wildkin:flee_from_target"))
    mob.clear_utility();
}

// ---- Young ----

ObjectRef Wildkin::add_young(Vec3 pos, const std::string& name, double scale) {
  // The scale travels inside the new entity's activation data under perm_data, the memory from
  // which initialize_api recalls growth_scale. It is held there to 0.7 to 1, so a smaller scale
  // given here still starts at 0.7.
  engine::Value memory = engine::Value::table();
  memory.set("growth_scale", detail::tenth(scale));
  engine::Value record = engine::Value::table();
  record.set("perm_data", memory);
  return server().objects().add_entity(pos, name, engine::serialize_record(record));
}

}  // namespace wildkin
