// The entry: the pane kinds, the hooks and load-time callback that reshape panes, and the
// steel bar door and trapdoor.

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/xpanes/xpanes.h"

namespace xpanes {

void Xpanes::load() {
  register_package_panes();

  engine::Server& s = server();
  // Every placement reshapes the panes around it (the update skips other nodes).
  s.hooks().placenode.add(
      [this](engine::Pos pos, const engine::Node&, engine::ObjectRef, const engine::Node&,
             const engine::ItemStack&, const engine::PointedThing&) {
        update_around(pos, true);
        return false;
      },
      "xpanes");
  s.hooks().dignode.add(
      [this](engine::Pos pos, const engine::Node&, engine::ObjectRef) {
        update_around(pos, false);
      },
      "xpanes");

  // Panes stored by older versions (and any stored pane) are reshaped once per block.
  engine::LbmDef lbm;
  lbm.name = "xpanes:gen2";
  lbm.label = "reshape panes";
  lbm.nodenames = {"group:pane"};
  lbm.run_at_every_load = false;
  lbm.action = [this](engine::Pos pos, const engine::Node&, double) { update_around(pos, true); };
  s.content().register_lbm(std::move(lbm));

  register_bar_door_and_trapdoor();
}

}  // namespace xpanes
