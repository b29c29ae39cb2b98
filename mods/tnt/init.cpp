// The explosives package: settings, the centre marker, gunpowder, the TNT stick and recipes,
// the ignition beside flames and lava, the block "tnt:tnt", and the blast node cache.

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/server/server.h"
#include "mods/tnt/tnt.h"

namespace tnt {

void Tnt::load() {
  // Explosives are on by "enable_tnt"; unset, in single-player only.
  const std::optional<bool> enable = server().settings().get_bool("enable_tnt");
  tnt_enabled_ = enable ? *enable : server().is_singleplayer();
  // A radius that is not a finite number reads as the default; a negative one as none.
  const double radius = server().settings().get_double("tnt_radius", 3);
  tnt_radius_ = std::isfinite(radius) ? std::clamp(radius, 0.0, double(MAX_BLAST_RADIUS)) : 3.0;

  register_boom_marker();
  register_gunpowder();
  register_craft_items();
  if (tnt_enabled_) register_ignition();

  TntDef block;
  block.name = "tnt:tnt";
  block.description = S_("TNT");
  block.radius = tnt_radius_;
  register_tnt(block);

  // Explosions read node kinds by content id, from what every package has registered.
  server().register_on_mods_loaded([this] { build_node_cache(); });
}

}  // namespace tnt
