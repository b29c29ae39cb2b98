// Track following: the direction rule, the path correction, the rail test, the small vector
// operations the cart uses, and the seating of a driver.

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/content/registry.h"
#include "engine/objects/object_ref.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/carts/carts.h"
#include "mods/player_api/player_api.h"

namespace carts {

int Carts::get_sign(double z) {
  if (z == 0) return 0;
  return z > 0 ? 1 : -1;
}

engine::Pos Carts::node_of(engine::Vec3 v) {
  const engine::Vec3 r = engine::round_vec(v);
  return {int32_t(r.x), int32_t(r.y), int32_t(r.z)};
}

engine::Pos Carts::velocity_to_dir(engine::Vec3 v) {
  if (std::fabs(v.x) > std::fabs(v.z)) return {get_sign(v.x), get_sign(v.y), 0};
  return {0, get_sign(v.y), get_sign(v.z)};
}

bool Carts::is_rail(engine::Pos pos, std::optional<int> railtype) {
  engine::Map& map = server().map();
  engine::MapNode node = map.get_node_raw(pos);
  if (node.id == engine::CONTENT_IGNORE) {
    // Not loaded: read the one node from the stored map.
    engine::VoxelManip vm(map);
    vm.read_from_map(pos, pos);
    node = vm.get_node_at(pos);
  }
  const engine::Groups& groups = server().content().node_def(node.id).groups;
  if (engine::group_rating(groups, "rail") == 0) return false;
  if (!railtype) return true;
  return engine::group_rating(groups, "connect_to_raillike") == *railtype;
}

std::optional<engine::Pos> Carts::check_front_up_down(engine::Pos pos, engine::Pos dir,
                                                      bool check_up,
                                                      std::optional<int> railtype) {
  // Level first, then one up (when climbing is allowed), then one down.
  dir.y = 0;
  if (is_rail(pos + dir, railtype)) return dir;
  if (check_up) {
    dir.y = 1;
    if (is_rail(pos + dir, railtype)) return dir;
  }
  dir.y = -1;
  if (is_rail(pos + dir, railtype)) return dir;
  return std::nullopt;
}

RailDirection Carts::get_rail_direction(engine::Vec3 pos_in, engine::Pos dir,
                                        const std::optional<engine::PlayerControls>& ctrl,
                                        std::optional<int> old_switch,
                                        std::optional<int> railtype) {
  const engine::Pos pos = node_of(pos_in);
  engine::Pos left, right;
  if (dir.z != 0 && dir.x == 0) {
    left.x = -dir.z;
    right.x = dir.z;
  } else if (dir.x != 0 && dir.z == 0) {
    left.z = dir.x;
    right.z = -dir.x;
  }
  // Whether a side may still be tried: excluded by the switch memory or tried already.
  bool left_check = true, right_check = true;

  // A driver on a slope goes on straight, so that nobody switches tracks on a slope.
  const bool straight_priority = ctrl && dir.y != 0;
  if (straight_priority)
    if (auto cur = check_front_up_down(pos, dir, true, railtype)) return {*cur, std::nullopt};

  if (ctrl) {
    // The way chosen at the last node is not chosen again at this one.
    if (old_switch == 1)
      left_check = false;
    else if (old_switch == 2)
      right_check = false;
    if (ctrl->left && left_check) {
      if (auto cur = check_front_up_down(pos, left, false, railtype)) return {*cur, 1};
      left_check = false;
    }
    if (ctrl->right && right_check) {
      if (auto cur = check_front_up_down(pos, right, false, railtype)) return {*cur, 2};
      right_check = false;
    }
  }

  if (!straight_priority)
    if (auto cur = check_front_up_down(pos, dir, true, railtype)) return {*cur, std::nullopt};
  // Turns never climb.
  if (left_check)
    if (auto cur = check_front_up_down(pos, left, false, railtype)) return {*cur, std::nullopt};
  if (right_check)
    if (auto cur = check_front_up_down(pos, right, false, railtype)) return {*cur, std::nullopt};
  // Back the way it came, only when no switch memory holds it (a track end bounces).
  if (!old_switch) {
    const engine::Pos back{-dir.x, dir.y, -dir.z};
    if (auto cur = check_front_up_down(pos, back, true, railtype)) return {*cur, std::nullopt};
  }
  return {engine::Pos{}, std::nullopt};
}

std::optional<PathFix> Carts::pathfinder(engine::Vec3 pos_in, engine::Pos old_pos,
                                         engine::Pos old_dir, double distance,
                                         const std::optional<engine::PlayerControls>& ctrl,
                                         std::optional<int> pf_switch,
                                         std::optional<int> railtype) {
  const engine::Pos pos = node_of(pos_in);
  if (pos == old_pos) return std::nullopt;
  engine::Pos pf_pos = old_pos;
  engine::Pos pf_dir = old_dir;
  const double wanted = std::floor(distance + 1);
  const int steps = wanted < path_distance_max ? int(std::max(wanted, 0.0)) : path_distance_max;
  for (int i = 0; i < steps; ++i) {
    // A memory of 0 in place of none: the correction never reverses.
    RailDirection r = get_rail_direction(engine::Vec3(pf_pos), pf_dir, ctrl,
                                         pf_switch ? pf_switch : std::optional<int>(0), railtype);
    pf_dir = r.dir;
    pf_switch = r.switch_code;
    if (pf_dir == engine::Pos{}) return PathFix{pf_pos, pf_dir};
    pf_pos += pf_dir;
    if (pf_pos == pos) return std::nullopt;
  }
  return PathFix{pf_pos, pf_dir};
}

engine::Groups Carts::get_rail_groups(const engine::Groups& additional_groups) {
  engine::Groups groups{{"dig_immediate", 2},
                        {"attached_node", 1},
                        {"rail", 1},
                        {"connect_to_raillike", server().content().raillike_group("rail")}};
  for (const auto& [name, rating] : additional_groups) groups[name] = rating;
  return groups;
}

void Carts::manage_attachment(engine::ObjectRef player, engine::ObjectRef obj) {
  if (!player.valid()) return;
  const std::string name = player.get_player_name();
  if (obj.valid()) {
    if (player.get_attach_parent() == obj) return;
    // Attach first: leaving another seat on the way releases the player there, and what is
    // set below must come after that release.
    player.set_attach(obj, "", {0, -4.5, 0}, {0, 0, 0});
    server().package<player_api::PlayerApi>().set_player_attached(name, true);
    player.set_eye_offset({0, -4, 0}, {0, -4, 0});
    // The player model leaves attached players alone, so the animation is set here.
    server().package<player_api::PlayerApi>().set_animation(player, "stand");
    return;
  }
  server().package<player_api::PlayerApi>().set_player_attached(name, false);
  player.set_detach();
  player.set_eye_offset({0, 0, 0}, {0, 0, 0});
}

RailParams Carts::get_railparams(engine::Vec3 pos) {
  const engine::Node node = server().map().get_node(engine::to_node_pos(pos));
  auto it = railparams.find(node.name);
  return it == railparams.end() ? RailParams{} : it->second;
}

}  // namespace carts
