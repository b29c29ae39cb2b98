// Node-scanning spawn rules: a periodic (or load-time) node callback per rule that spawns the
// mob directly where a player is within the active range but not too near, the light and time
// of day suit, the body fits and not too many of the mob are about.

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/movari/internal.h"
#include "mods/movari/movari.h"

namespace movari {

using engine::ObjectRef;
using engine::Pos;
using engine::Vec3;

// Takes the upper x extent of the collision box as the half width for both x and z, and the upper
// y extent as the height. An unknown mob is measured with the default box.
bool Movari::can_spawn(const std::string& name, Vec3 pos) const {
  const engine::EntityDef* def = server().content().find_entity(name);
  const engine::Aabb box =
      def ? def->initial_properties.collisionbox : engine::ObjectProperties{}.collisionbox;
  const double w = box.max.x, h = box.max.y;
  bool fits = true;
  detail::for_each_height(h, [&](double y) {
    detail::for_each_offset(w, [&](double x) {
      // The offset callbacks return nothing and cannot end their loops, so once a walkable node is
      // found they skip the remaining checks through the flag. The height callback passes the flag
      // back as its result.
      if (!fits) return;
      detail::for_each_offset(w, [&](double z) {
        if (fits && get_node_def(pos + Vec3{x, y, z}).walkable) fits = false;
      });
    });
    return fits;
  });
  return fits;
}

void Movari::abm_spawn(const std::string& name, const AbmSpawnDef& def, Pos node_pos,
                       std::optional<int> wider_count, bool on_load) {
  engine::Map& map = server().map();
  engine::Random& random = server().random();
  // The mob appears in the node above the matched one, unless the rule spawns inside the nodes
  // themselves, as for a liquid.
  const Pos p = def.spawn_in_nodes ? node_pos : node_pos + Pos{0, 1, 0};

  // Protection stops a spawn if the setting forbids spawning in protected areas or the rule itself
  // asks for it.
  if ((!protected_spawn_ || def.block_protected_spawn) && server().is_protected(p, "")) return;
  if (on_load) {
    // A load-time callback has no chance, neighbor or height limits of its own, so they are
    // applied here. A chance of 5 lets one node in five through, and the lower bound of 1 keeps
    // the range valid.
    if (random.next(1, std::max(1, def.chance)) != 1) return;
    if (!map.find_node_near(p, 1, def.neighbors, true)) return;
    if (p.y < def.min_height || p.y > def.max_height) return;
  }
  if (!time_in_band(def.min_time, def.max_time)) return;
  const int light = map.get_node_light(p, server().time_of_day()).value_or(7);
  if (light < def.min_light || light > def.max_light) return;
  // Only the periodic path has this count. With a limit of 99, 98 objects pass and 99 stop the
  // spawn.
  if (wider_count && *wider_count >= mapblock_limit_) return;

  // The setting counts map blocks of 16 nodes, so a range of 4 reaches 64 nodes.
  const double range = map.options().active_block_range * 16.0;
  int count = 0;
  bool player_near = false;
  for (const ObjectRef& o : server().objects().get_objects_inside_radius(Vec3(p), range)) {
    if (o.is_player()) {
      player_near = true;
      // One player who is too near is enough to stop the spawn, even if others are far enough
      // away.
      if (o.get_pos().distance(Vec3(p)) < min_abm_dist_) return;
    } else if (o.get_entity_name() == name && ++count > def.spawn_cap) {
      // The count is raised before comparing: with a cap of 2, two present mobs pass and the third
      // stops the spawn.
      return;
    }
  }
  if (!player_near) return;
  if (!can_spawn(name, Vec3(p))) return;

  const int group = int(random.next(def.min_group, def.max_group));
  if (group > 1) {
    const engine::EntityDef* edef = server().content().find_entity(name);
    const double w = edef ? edef->initial_properties.collisionbox.max.x : 0.5;
    // A half width of 0.5 gives an offset of 1, so each member is moved by -1, 0 or 1 along x and
    // z.
    const int offset = int(std::ceil(w));
    for (int i = 0; i < group; ++i) {
      const Vec3 moved = Vec3(p) + Vec3{double(random.next(-offset, offset)), 0,
                                        double(random.next(-offset, offset))};
      Vec3 at = get_ground_level(moved, 3);
      // Falls back to the spot that was already found to fit, so members may share it.
      if (!can_spawn(name, at)) at = Vec3(p);
      ObjectRef obj = server().objects().add_entity(at, name);
      if (obj.valid()) run_on_spawns(obj, Vec3(p));
    }
  } else {
    ObjectRef obj = server().objects().add_entity(Vec3(p), name);
    if (obj.valid()) run_on_spawns(obj, Vec3(p));
  }
  server().log().action("[Movari] [ABM Spawning] Spawned " + std::to_string(group) + " " + name +
                        " at " + engine::pos_to_string(p));
}

void Movari::load_abm_spawning() {
  protected_spawn_ = server().settings().get_bool("movari_protected_spawn", true);
  const engine::Settings& settings = server().settings();
  mapblock_limit_ = int(settings.get_number({"movari_mapblock_limit", 99, 0, 1000000, true}));
  min_abm_dist_ = settings.get_number({"movari_min_abm_dist", 32, 0, 100000});
}

void Movari::register_abm_spawn(const std::string& name, AbmSpawnDef def) {
  // A rule is either load-time or periodic, never both.
  if (def.spawn_on_load) {
    engine::LbmDef lbm;
    lbm.name = name + "_spawning";
    lbm.label = name + " spawning";
    lbm.nodenames = def.nodes;
    lbm.run_at_every_load = false;
    lbm.action = [this, name, def](Pos pos, const engine::Node&, double) {
      abm_spawn(name, def, pos, std::nullopt, true);
    };
    server().content().register_lbm(std::move(lbm));
    return;
  }
  engine::AbmDef abm;
  abm.label = name + " spawning";
  abm.nodenames = def.nodes;
  abm.neighbors = def.neighbors;
  abm.interval = def.interval;
  abm.chance = def.chance;
  abm.catch_up = false;
  abm.min_y = def.min_height;
  abm.max_y = def.max_height;
  // Name and rule are captured by value because the callback outlives this call.
  abm.action = [this, name, def](Pos pos, const engine::Node&, int, int wider) {
    abm_spawn(name, def, pos, wider, false);
  };
  server().content().register_abm(std::move(abm));
}

}  // namespace movari
