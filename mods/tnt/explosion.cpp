// The explosion: the blast over the voxel manipulator, the node rule, drops, the effect on
// players and entities, throwing the drops out, and the flash, smoke and debris.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/core/text.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/server_object.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/tnt/tnt.h"

namespace tnt {

namespace {

using engine::ContentId;
using engine::ItemStack;
using engine::MapNode;
using engine::Pos;
using engine::Vec3;

// The grown radius floor(radius * count^(1/3)), kept within 0 .. MAX_BLAST_RADIUS (a
// radius that is not a number gives 0).
int grown_radius(double radius, int count) {
  // The cube root makes the destroyed volume grow in step with the number of charges: radius 3
  // with 8 charges gives 6. With 64 charges the computed root lies just below 4, so the floor
  // gives 11 and not 12. A count of 0 gives radius 0.
  const double r = std::floor(radius * std::pow(double(count), 1.0 / 3.0));
  if (!(r >= 0)) return 0;
  // The limit is applied while the value is still a double, because converting a double beyond the
  // range of int is undefined.
  return int(std::min(r, double(Tnt::MAX_BLAST_RADIUS)));
}

// Whole-number damage and health, as the engine stores them (truncated towards zero, kept
// within the 32-bit range).
int to_int(double v) {
  if (!std::isfinite(v)) return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
  return int(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

// The node nearest `pos`, halves away from zero, kept well inside the 32-bit range so that
// the boxes around it cannot overflow.
Pos centre_of(Vec3 pos) {
  static constexpr double LIMIT = 1 << 30;
  auto axis = [](double v) {
    const double r = engine::round_half_away(v);
    // An infinite coordinate, or one that is not a number, becomes 0 here, since clamping cannot
    // make a usable position of it.
    return int32_t(std::isfinite(r) ? std::clamp(r, -LIMIT, LIMIT) : 0);
  };
  return {axis(pos.x), axis(pos.y), axis(pos.z)};
}

// Sets the centre marker. The map runs its falling checks after every set_node; these must
// wait until the crater is written, or a node resting on the charge would fall (or drop)
// before the blast reaches it instead of being blown up.
void place_marker(engine::Map& map, Pos pos) {
  // Puts the hook back in its destructor, so the map gets its falling checks back even if set_node
  // throws.
  struct Restore {
    engine::Map& map;
    std::function<void(Pos)> hook;
    ~Restore() { map.on_neighbour_changed = std::move(hook); }
  } restore{map, std::exchange(map.on_neighbour_changed, nullptr)};
  map.set_node(pos, engine::Node("tnt:boom"));
}

}  // namespace

// Fills a table indexed by content id, so that the destruction pass finds a node's rule without a
// lookup by name. load has it run once all packages are registered; a definition changed after
// that is not seen by explosions until the table is built again.
void Tnt::build_node_cache() {
  const engine::ContentRegistry& content = server().content();
  // The highest id is itself an index, hence the one extra entry. Ids that no name resolves to
  // keep known as false, and tnt_explode removes such nodes without drops.
  node_cache_.assign(size_t(content.max_content_id()) + 1, CachedNode{});
  for (const std::string& name : content.node_names()) {
    ContentId id;
    if (!content.try_get_content_id(name, id)) continue;
    const engine::NodeDef* def = content.find_node(name);
    if (!def || id >= node_cache_.size()) continue;
    CachedNode& c = node_cache_[id];
    c.known = true;
    c.name = name;
    c.owner = def->owner;
    if (auto it = def->groups.find("flammable"); it != def->groups.end()) c.flammable = it->second;
    c.on_blast = def->on_blast;
  }
}

// Inside this function def is a named variable and so an lvalue, which picks the overload below
// rather than calling this one again. It lets callers pass a temporary.
void Tnt::boom(Vec3 pos, TntDef&& def) { boom(pos, def); }

// Runs one whole explosion and writes the defaults it fills in back into the caller's record: a
// radius of 3 with no damage radius leaves damage_radius at 6.
void Tnt::boom(Vec3 pos, TntDef& def) {
  engine::Map& map = server().map();
  if (!def.radius) def.radius = 1;
  if (!def.damage_radius) def.damage_radius = *def.radius * 2;

  const Pos node_pos = centre_of(pos);
  // The owner has to be read before place_marker puts another node where the charge stands; the
  // protection checks and the log depend on it.
  const std::string owner = map.get_meta(node_pos).get_string("owner");
  // The marker is what makes the centre count as one charge in tnt_explode. With explode_center
  // the count starts at 1 without it. If protection is ignored and explode_center is off, only
  // explosives already standing around the centre count, and with none the radius is 0.
  if (!def.explode_center && !def.ignore_protection) place_marker(map, node_pos);

  engine::SoundParams bang;
  bang.pos = pos;
  bang.gain = 2.5;
  // Uses the base radius, not the grown one: 3 is heard up to 60 nodes away, while 8 would give
  // 160 and is held to 128.
  bang.max_hear_distance = std::min(20 * *def.radius, 128.0);
  server().feedback().sound_play(engine::SimpleSound{def.sound.empty() ? "tnt_explode" : def.sound},
                                 bang, true);

  BlastOutcome blast = tnt_explode(pos, *def.radius, def.ignore_protection, def.ignore_on_blast,
                                   owner, def.explode_center);
  // Damage reaches further in the same proportion as the crater grew: base 3 grown to 6 with a
  // damage radius of 6 gives 6 / 3 * 6 = 12. The divisor is at least 1, so a base radius of 0 does
  // not divide by zero.
  double damage_radius = blast.radius / std::max(1.0, *def.radius) * *def.damage_radius;
  // Written as a negated comparison so that a value that is not a number also becomes 0.
  if (!(damage_radius >= 0)) damage_radius = 0;
  damage_radius = std::min(damage_radius, MAX_DAMAGE_RADIUS);

  // Must come before eject_drops: it adds the drops of entities to blast.drops, and the items
  // thrown out afterwards are not themselves pushed by this blast.
  entity_physics(pos, damage_radius, blast.drops);
  if (!def.disable_drops) eject_drops(blast.drops, pos, blast.radius);
  add_effects(pos, blast.radius, blast.drops);
  server().log().action("A TNT explosion occurred at " + engine::pos_to_string(pos) +
                        " with radius " + std::to_string(blast.radius));
}

// Works in a fixed order: consume the charges, change the nodes in the buffer, write it to the
// map, let loose nodes fall, run the on_blast callbacks, then start the flames. The callbacks thus
// see the finished crater, and what they change is not overwritten by the buffer. Answers the
// grown radius and the merged drops.
BlastOutcome Tnt::tnt_explode(Vec3 pos, double radius, bool ignore_protection, bool ignore_on_blast,
                              const std::string& owner, bool explode_center) {
  engine::Map& map = server().map();
  engine::ContentRegistry& content = server().content();
  const Pos centre = centre_of(pos);

  // Explosives packed around the centre are consumed and enlarge the blast.
  std::vector<ContentId> explosives;
  for (const char* name : {"tnt:tnt", "tnt:tnt_burning", "tnt:boom"}) {
    ContentId id;
    if (content.try_get_content_id(name, id)) explosives.push_back(id);
  }
  engine::VoxelManip vm(map);
  vm.read_from_map(centre - Pos{2, 2, 2}, centre + Pos{2, 2, 2});
  int count = explode_center ? 1 : 0;
  {
    engine::VoxelBuffer& buf = vm.buffer();
    for (int32_t z = -2; z <= 2; ++z)
      for (int32_t y = -2; y <= 2; ++y)
        for (int32_t x = -2; x <= 2; ++x) {
          const Pos p = centre + Pos{x, y, z};
          if (!buf.area.contains(p)) continue;
          const size_t i = buf.area.index(p);
          if (std::find(explosives.begin(), explosives.end(), buf.data[i]) == explosives.end())
            continue;
          ++count;
          // Charges are cleared before the destruction pass, so they give no drops and are not
          // handled a second time there.
          buf.data[i] = engine::CONTENT_AIR;
          buf.param2[i] = 0;
        }
  }
  // The crater box is read from the map next, so the cleared charges must be in the map by then.
  vm.write_to_map(true);

  const int R = grown_radius(radius, count);

  // The destruction pass.
  vm.read_from_map(centre - Pos{R, R, R}, centre + Pos{R, R, R});
  engine::VoxelBuffer& buf = vm.buffer();
  engine::SeededRandom pr(server().clock().wall_seconds());
  const engine::NodeDef* flame_def = content.find_node("fire:basic_flame");
  // Stays CONTENT_IGNORE when no flame node is registered; flammable nodes are then destroyed like
  // others.
  ContentId flame_id = engine::CONTENT_IGNORE;
  if (flame_def) content.try_get_content_id("fire:basic_flame", flame_id);
  const std::function<void(Pos)> flame_construct = flame_def ? flame_def->on_construct : nullptr;
  const std::string flame_owner = flame_def ? flame_def->owner : "";

  BlastOutcome out;
  out.radius = R;
  struct BlastCall {
    Pos pos;
    std::function<std::vector<ItemStack>(Pos, double)> on_blast;
    std::string owner;
  };
  std::vector<BlastCall> on_blast_queue;
  std::vector<Pos> fire_queue;
  const double R2 = double(R) * double(R);
  for (int32_t z = -R; z <= R; ++z)
    for (int32_t y = -R; y <= R; ++y)
      for (int32_t x = -R; x <= R; ++x) {
        // A node is hit when its distance is at most R * sqrt(100 / k), which gives the crater its
        // ragged edge: k = 125 reaches 0.894 R and k = 80 reaches 1.118 R. With R = 3, a node at
        // squared distance 8 has 9 / 8 = 1.125 and goes when k is 112 or less.
        const int k = pr.next(80, 125);
        const double d2 = double(x) * x + double(y) * y + double(z) * z;
        // The centre has distance 0 and cannot be divided by; it is hit as soon as the radius is
        // at least 1.
        const bool hit = d2 == 0 ? R >= 1 : R2 / d2 >= k / 100.0;
        if (!hit) continue;
        const Pos p = centre + Pos{x, y, z};
        if (!buf.area.contains(p)) continue;
        const size_t i = buf.area.index(p);
        const ContentId cid = buf.data[i];
        if (cid == engine::CONTENT_AIR || cid == engine::CONTENT_IGNORE) continue;

        // The node rule.
        if (!ignore_protection && server().is_protected(p, owner)) continue;
        // Without a cache entry there is no name to ask drops for, so the node just vanishes.
        if (cid >= node_cache_.size() || !node_cache_[cid].known) {
          buf.data[i] = engine::CONTENT_AIR;
          buf.param2[i] = 0;
          continue;
        }
        const CachedNode& c = node_cache_[cid];
        // Tested before flammable, so a node with both goes to its callback. It stays in the
        // buffer unchanged; removing it is up to the callback.
        if (c.on_blast && !ignore_on_blast) {
          on_blast_queue.push_back({p, c.on_blast, c.owner});
          continue;
        }
        // A node that turns into flame gives no drops.
        if (c.flammable && flame_id != engine::CONTENT_IGNORE) {
          buf.data[i] = flame_id;
          buf.param2[i] = 0;
          fire_queue.push_back(p);
          continue;
        }
        buf.data[i] = engine::CONTENT_AIR;
        buf.param2[i] = 0;
        std::vector<ItemStack> drops;
        if (server().core().get_node_drops)
          drops = server().core().get_node_drops(engine::Node(c.name), "");
        for (const ItemStack& item : drops) add_drop(out.drops, item);
      }
  vm.write_to_map(true);

  // Nodes left hanging fall or drop now that the crater is written.
  const double fall_reach = 1.4 * R;
  // For R = 3 the checks reach to just under 4.2 nodes, so the box goes out to 5 and the distance
  // test below trims it to a ball. That covers the ragged edge at 1.118 R and the nodes just
  // outside it.
  const int32_t reach = int32_t(std::ceil(fall_reach));
  engine::ObjectStore& objects = server().objects();
  // Height is the outer loop, from the bottom up, so a node is checked after the one beneath it
  // has had its chance to fall.
  for (int32_t y = -reach; y <= reach; ++y)
    for (int32_t z = -reach; z <= reach; ++z)
      for (int32_t x = -reach; x <= reach; ++x)
        if (std::sqrt(double(x) * x + double(y) * y + double(z) * z) < fall_reach)
          objects.check_single_for_falling(centre + Pos{x, y, z});

  for (const BlastCall& call : on_blast_queue) {
    const Vec3 d = Vec3(call.pos) - Vec3(centre);
    // Distances under 1 count as 1. With R = 3 a node 2 away gets intensity 9 / 4, and the centre
    // gets 9.
    const double dist = std::max(1.0, d.length());
    const double intensity = R2 / (dist * dist);
    std::vector<ItemStack> drops;
    // A callback that throws is logged and leaves drops empty, and the remaining ones still run.
    server().guard(
        call.owner, [&] { drops = call.on_blast(call.pos, intensity); }, "an on_blast callback");
    for (const ItemStack& item : drops) add_drop(out.drops, item);
  }

  // Writing the buffer only stored the flame's id; its on_construct, which starts the burning, has
  // to be called separately for each new flame.
  if (flame_construct)
    for (const Pos& p : fire_queue)
      server().guard(
          flame_owner, [&] { flame_construct(p); }, "a flame");

  server().log().action("TNT owned by " + owner + " detonated at " + engine::pos_to_string(centre) +
                        " with radius " + std::to_string(R));
  return out;
}

// Merges drops by item name. The first stack's wear and other data are kept and only the count
// grows, past the stack limit if need be; eject_drops cuts it down later.
void Tnt::add_drop(Drops& drops, const ItemStack& item) {
  if (item.empty()) return;
  if (auto it = loss_prob.find(item.name()); it != loss_prob.end()) {
    // An entry with loss number N is lost whole with a chance of 1 in N, whatever its count.
    if (server().random().next(1, it->second) == 1) return;
  }
  auto [slot, inserted] = drops.try_emplace(item.name(), item);
  if (!inserted) slot->second.set_count(slot->second.count() + item.count());
}

void Tnt::entity_physics(Vec3 pos, double radius, Drops& drops) {
  engine::ObjectStore& store = server().objects();
  for (engine::ObjectRef obj : store.get_objects_inside_radius(pos, radius)) {
    // The list was made before the loop, and the effects on an earlier object may have removed
    // this one.
    if (!obj.valid()) continue;
    const Vec3 obj_pos = obj.get_pos();
    // Keeps damage and push finite close to the centre. With radius 6, an object 2 away takes 4 /
    // 2 * 6 = 12 damage, and one within 1 takes 24.
    const double dist = std::max(1.0, pos.distance(obj_pos));
    const double damage = 4 / dist * radius;

    if (obj.is_player()) {
      // A player exactly at the centre has no direction and so gets no push, but still takes the
      // full damage.
      const Vec3 dir = (obj_pos - pos).normalize();
      obj.add_velocity(dir * (2 / dist * radius));
      // Health is set directly rather than through a punch, so armour does not lessen the damage.
      obj.set_hp(to_int(obj.get_hp() - damage));
      continue;
    }

    engine::Entity* entity = obj.get_entity();
    engine::ServerObject* object = obj.get();
    if (!entity || !object) continue;
    engine::BlastResult result;
    store.dispatch(*object, "on_blast", [&] { result = entity->on_blast(to_int(damage)); });

    // The callback may have removed the object, so it is checked again here, and once more before
    // the punch.
    if (result.do_knockback && obj.valid())
      obj.set_velocity(calc_velocity(pos, obj_pos, obj.get_velocity(), radius * 10));
    if (result.do_damage && obj.valid() &&
        engine::group_rating(obj.get_armor_groups(), "immortal") == 0) {
      engine::ToolCapabilities caps;
      caps.full_punch_interval = 1.0;
      caps.damage_groups["fleshy"] = to_int(damage);
      // The object is passed as its own puncher, as the blast has no object to stand for it.
      obj.punch(obj, 1.0, caps, std::nullopt);
    }
    for (const ItemStack& item : result.drops) add_drop(drops, item);
  }
}

Vec3 Tnt::calc_velocity(Vec3 pos1, Vec3 pos2, Vec3 old_vel, double power) {
  if (pos1 == pos2) return old_vel;
  engine::Random& rnd = server().random();
  Vec3 vel = (pos2 - pos1).normalize() * power;
  // Power 60 over a distance of 10 adds a speed of 6; distances under 1 count as 1.
  vel = vel / std::max(1.0, pos1.distance(pos2));
  vel += old_vel;
  const double jx = rnd.next_double() - 0.5, jy = rnd.next_double() - 0.5,
               jz = rnd.next_double() - 0.5;
  vel += Vec3{jx, jy, jz};
  const double speed = vel.length();
  // Comes after the old velocity and the jitter are added, so the limit holds for the result;
  // scaling the whole vector keeps its direction.
  if (speed > 250) vel = vel / (speed / 250);
  return vel;
}

void Tnt::eject_drops(const Drops& drops, Vec3 pos, int radius) {
  engine::ContentRegistry& content = server().content();
  engine::Random& rnd = server().random();
  const int64_t piece_max = int64_t(radius) * radius;
  for (const auto& [name, item] : drops) {
    const int stack_max = item.get_stack_max(content);
    // At most one full stack of each item is thrown and the rest is lost: with a stack limit of 99
    // and radius 6, 600 cobble come out as pieces of 36, 36 and 27.
    int left = std::min(item.count(), stack_max);
    while (left > 0) {
      // The lower bound of 1 keeps the loop moving when the radius is 0, which then throws single
      // items.
      const int take = int(std::max<int64_t>(1, std::min<int64_t>({piece_max, left, stack_max})));
      const Vec3 spot = rand_pos(pos, radius);
      ItemStack piece = item;
      piece.set_count(take);
      engine::ObjectRef obj;
      if (server().core().add_item) obj = server().core().add_item(spot, piece);
      if (obj.valid()) {
        obj.set_acceleration({0, -10, 0});
        const double vx = double(rnd.next(-3, 3)), vy = double(rnd.next(0, 10)),
                     vz = double(rnd.next(-3, 3));
        obj.set_velocity({vx, vy, vz});
      }
      left -= take;
    }
  }
}

// Tries up to five random columns at the height of the centre and takes the first whose node can
// be walked through. If none is found it answers the centre itself, without testing it.
Vec3 Tnt::rand_pos(Vec3 center, int radius) {
  engine::Random& rnd = server().random();
  for (int tries = 0; tries < 5; ++tries) {
    Vec3 spot = center;
    spot.x = center.x + double(rnd.next(-radius, radius));
    spot.z = center.z + double(rnd.next(-radius, radius));
    const engine::NodeDef* def =
        server().content().find_node(server().map().get_node(engine::to_node_pos(spot)).name);
    if (def && !def->walkable) return spot;
  }
  return center;
}

void Tnt::add_effects(Vec3 pos, int radius, const Drops& drops) {
  engine::Feedback& feedback = server().feedback();
  const double r = radius;

  engine::ParticleDef flash;
  flash.pos = pos;
  flash.expirationtime = 0.4;
  flash.size = r * 10;
  flash.collisiondetection = false;
  flash.vertical = false;
  flash.texture = "tnt_boom.png";
  flash.glow = 15;
  feedback.add_particle(flash);

  // Smoke and debris start inside a cube with sides of one radius around the centre.
  const Vec3 half{r / 2, r / 2, r / 2};
  engine::ParticleSpawnerDef smoke;
  smoke.amount = 64;
  smoke.time = 0.5;
  smoke.minpos = pos - half;
  smoke.maxpos = pos + half;
  smoke.minvel = {-10, -10, -10};
  smoke.maxvel = {10, 10, 10};
  smoke.minexptime = 1;
  smoke.maxexptime = 2.5;
  smoke.minsize = r * 3;
  smoke.maxsize = r * 5;
  smoke.texture = "tnt_smoke.png";
  feedback.add_particlespawner(smoke);

  // The debris looks like the drop that came most often.
  std::string texture = "tnt_blast.png";
  std::string node;
  int most = 0;
  for (const auto& [name, stack] : drops) {
    if (stack.count() <= most) continue;
    most = stack.count();
    if (const engine::NodeDef* def = server().content().find_node(name)) {
      node = name;
      // Only a first tile that has nothing set but its name lends its texture; otherwise the
      // texture chosen so far stays, though the node is already set.
      if (!def->tiles.empty() && def->tiles.front() == engine::TileDef(def->tiles.front().name))
        texture = def->tiles.front().name;
    }
  }
  engine::ParticleSpawnerDef debris;
  debris.amount = 64;
  debris.time = 0.1;
  debris.minpos = pos - half;
  debris.maxpos = pos + half;
  debris.minvel = {-3, 0, -3};
  debris.maxvel = {3, 5, 3};
  // Equal lower and upper bounds give every piece the same downward pull.
  debris.minacc = {0, -10, 0};
  debris.maxacc = {0, -10, 0};
  debris.minexptime = 0.8;
  debris.maxexptime = 2.0;
  debris.minsize = r * 0.33;
  debris.maxsize = r;
  debris.texture = texture;
  debris.node = node;
  debris.collisiondetection = true;
  feedback.add_particlespawner(debris);
}

}  // namespace tnt
