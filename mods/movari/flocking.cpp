// Flocking: each mob keeps a short list of mates of its own kind and derives a direction
// from their positions, headings and climb rates (alignment, separation, cohesion). The
// newer form caches one list per mob and gives a unit direction; the older form shares one
// list among a group and gives a yaw and a vertical speed.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "mods/movari/internal.h"
#include "mods/movari/movari.h"

namespace movari {

using detail::dir_to;
using detail::dir_to_yaw;
using engine::ObjectRef;
using engine::Vec3;

namespace {

// Sums the yaws as unit vectors, because a plain mean fails where yaws wrap: for 3.1 and −3.1 the
// sines cancel and both cosines are near −1, so the result is π, not 0. An empty list gives 0.
double mean_heading(const std::vector<double>& yaws) {
  double s = 0, c = 0;
  for (double y : yaws) {
    s += std::sin(y);
    c += std::cos(y);
  }
  return std::atan2(s, c);
}

}  // namespace

// Fills up the mob's own list and searches the world only while it is short of max_boids. The
// result can be empty; nullopt means that the mob has no position.
std::optional<std::vector<ObjectRef>> Movari::get_boid_cached(Mob& mob) {
  if (!mob.has_pos()) return std::nullopt;
  const double r = mob.tracking_range * 0.5;
  // The clamp comes before the cast, since a negative max_boids would turn into a huge unsigned
  // limit.
  const size_t m = size_t(std::max(0, mob.def().max_boids));
  std::vector<ObjectRef> list = mob._movement_data.boids.value_or(std::vector<ObjectRef>{});
  list.erase(
      std::remove_if(list.begin(), list.end(), [](const ObjectRef& o) { return !o.valid(); }),
      list.end());
  // Writes the pruned list back only where a cache exists, so a mob that has not yet found mates
  // stays without one.
  if (mob._movement_data.boids) mob._movement_data.boids = list;
  if (list.size() >= m) return list;

  const auto objs = server().objects().get_objects_inside_radius(mob.get_pos(), r);
  // This return leaves the cache as it was pruned above, so mates already noted are kept for the
  // next call.
  if (objs.size() < 2) return std::vector<ObjectRef>{};
  for (const ObjectRef& o : objs) {
    if (list.size() >= m) break;
    if (o == mob.object()) continue;
    Mob* other = get_mob(o);
    if (!other || o.get_entity_name() != mob.name()) continue;
    if (std::find(list.begin(), list.end(), o) != list.end()) continue;
    const auto& theirs = other->_movement_data.boids;
    // A mate whose own list is full is passed over, which limits how many lists one mob appears
    // in; a mate with no list yet is accepted.
    if (theirs && theirs->size() >= m) continue;
    list.push_back(o);
  }
  mob._movement_data.boids = list;
  return list;
}

// Takes the mates from get_boid_cached, sums their positions, headings and climb rates in one pass
// and blends them into a unit vector. Fewer than two mates give nullopt.
std::optional<std::pair<Vec3, std::vector<ObjectRef>>> Movari::get_boid_dir(Mob& mob) {
  if (!mob.has_pos()) return std::nullopt;
  const std::optional<std::vector<ObjectRef>> list = get_boid_cached(mob);
  if (!list || list->size() < 2) return std::nullopt;
  const Vec3 pos = mob.get_pos();
  int n = 0;
  Vec3 sum;
  double sin_sum = 0, cos_sum = 0, lift_sum = 0;
  std::optional<Vec3> closest;
  double closest_dist = 0;
  for (const ObjectRef& o : *list) {
    if (!o.valid()) continue;
    const Vec3 p = o.get_pos();
    ++n;
    sum += p;
    sin_sum += std::sin(o.get_yaw());
    cos_sum += std::cos(o.get_yaw());
    lift_sum += o.get_velocity().y;
    const double d = pos.distance(p);
    if (!closest || d < closest_dist) {
      closest = p;
      closest_dist = d;
    }
  }
  if (n == 0) return std::nullopt;
  const Vec3 centre = sum / n;
  const double lift = lift_sum / n;
  const double r = mob.tracking_range * 0.5;
  // Runs from 1 at the mob's own position to 0 at distance r. It goes negative for a cached mate
  // that has since moved beyond r, because range is tested only when a mate is added.
  const double closeness = (r - closest_dist) / r;
  const double alignment = std::atan2(sin_sum, cos_sum);
  double steer;
  // With a tracking range of 16, r is 8 and this branch needs a mate closer than 0.8 nodes.
  if (closeness > 0.9) {
    const double away = dir_to_yaw(pos - *closest);
    steer = std::atan2(0.5 * std::sin(alignment) + 0.5 * std::sin(away),
                       0.5 * std::cos(alignment) + 0.5 * std::cos(away));
  } else {
    steer = dir_to_yaw(centre - pos);
  }
  // Alignment is blended in again with equal weight. In the close case with alignment 0 and away
  // π/2, steer is π/4 and the final angle π/8.
  const double angle =
      std::atan2(std::sin(steer) + std::sin(alignment), std::cos(steer) + std::cos(alignment));
  // The horizontal part has length 1 before lift is added, so a mean climb rate of 1 gives a 45°
  // climb.
  const Vec3 dir = Vec3{-std::sin(angle), lift, std::cos(angle)}.normalize();
  return std::make_pair(dir, *list);
}

std::vector<ObjectRef> Movari::get_boid_members(Vec3 pos, double radius, const std::string& name) {
  std::vector<ObjectRef> list;
  const auto objs = server().objects().get_objects_inside_radius(pos, radius);
  if (objs.size() < 2) return list;
  size_t m = 7;
  // The limit of 7 holds only for a name that is not registered.
  if (auto it = registered_mobs.find(name); it != registered_mobs.end())
    m = size_t(std::max(0, it->second->max_boids));
  for (const ObjectRef& o : objs) {
    if (list.size() > m) break;
    if (!o.is_player() && o.get_entity_name() == name) list.push_back(o);
  }
  // Each member gets a copy of the same list, replacing the one get_boid_cached would otherwise go
  // on using. A list of one is returned but not stored.
  if (list.size() >= 2)
    for (const ObjectRef& o : list)
      if (Mob* member = get_mob(o)) member->_movement_data.boids = list;
  return list;
}

std::optional<std::pair<double, double>> Movari::get_boid_angle(Mob& mob,
                                                                const std::vector<ObjectRef>* given,
                                                                double range) {
  if (!mob.has_pos()) return std::nullopt;
  const Vec3 pos = mob.get_pos();
  std::vector<ObjectRef> built;
  if (!given) built = get_boid_members(pos, range, mob.name());
  // Binds to the caller's list without copying it; built is declared outside the test so that the
  // reference stays valid to the end.
  const std::vector<ObjectRef>& members = given ? *given : built;
  if (members.size() < 3) return std::nullopt;

  const double yaw = mob.get_yaw();
  const double lift = mob.object().get_velocity().y;
  std::vector<Vec3> positions;
  std::vector<double> lifts, yaws;
  std::optional<Vec3> closest;
  double closest_dist = 0;
  for (const ObjectRef& o : members) {
    if (!o.valid() || o == mob.object()) continue;
    const Vec3 v = o.get_velocity();
    // Mates that hardly move sideways are left out, since their yaw says little about where the
    // group is going.
    if (!(std::fabs(v.x) > 0.1 || std::fabs(v.z) > 0.1)) continue;
    const Vec3 p = o.get_pos();
    positions.push_back(p);
    lifts.push_back(v.normalize().y);
    yaws.push_back(o.get_yaw());
    const double d = pos.distance(p);
    if (!closest || d < closest_dist) {
      closest = p;
      closest_dist = d;
    }
  }
  // Counts moving mates other than the mob itself. Past this point closest is set and the
  // divisions by list size cannot be by zero.
  if (positions.size() < 3) return std::nullopt;

  const Vec3 to_closest = dir_to(pos, *closest);
  const double alignment = mean_heading(yaws);
  Vec3 centre;
  for (const Vec3& p : positions) centre += p;
  // Moves the centre one node along the group's heading, so cohesion aims ahead of the group.
  centre = centre / double(positions.size()) + detail::yaw_to_dir(alignment);
  const Vec3 to_centre = dir_to(pos, centre);
  // Mirrors the bearing of the closest mate about the mob's own yaw: with yaw 0.2 and the mate at
  // 0.5 the result is −0.1, a turn to the other side.
  const double separation = yaw - (dir_to_yaw(to_closest) - yaw);
  const double cohesion = dir_to_yaw(to_centre);
  const double s = mob.def().boid_seperation ? *mob.def().boid_seperation : 3 * mob.width;

  std::vector<double> headings{alignment};
  const double horiz_closest = std::hypot(closest->x - pos.x, closest->z - pos.z);
  const double horiz_centre = std::hypot(centre.x - pos.x, centre.z - pos.z);
  // Separation takes precedence over cohesion. With six members and s = 1.5, cohesion starts
  // beyond 2.97 nodes from the centre; between the two limits alignment acts alone.
  if (horiz_closest < s)
    headings.push_back(separation);
  else if (horiz_centre > (double(members.size()) * 0.33) * s)
    headings.push_back(cohesion);

  double lift_mean = 0;
  for (double l : lifts) lift_mean += l;
  lift_mean /= double(lifts.size());
  std::vector<double> verticals{lift_mean};
  const double height_diff = std::fabs(closest->y - pos.y);
  // Height works in the same way: closer than s pushes away from the mate's level, beyond 1.5 s
  // pulls toward the centre, and between them only the mean climb counts.
  if (height_diff < s) {
    verticals.push_back(mob.speed * -to_closest.y);
  } else if (height_diff > 1.5 * s) {
    const double c = mob.speed * to_centre.y;
    // Nine tenths of the wanted climb plus one tenth of the present one: c = 2 from rest gives
    // 1.8.
    verticals.push_back(c + (lift - c) * 0.1);
  }
  double vertical = 0;
  for (double v : verticals) vertical += v;
  vertical /= double(verticals.size());
  return std::make_pair(mean_heading(headings), vertical);
}

}  // namespace movari
