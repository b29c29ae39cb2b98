// The boat entity: boarding and leaving, taking it back by a punch, steering, drag and
// buoyancy.

#include <cmath>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/boats/boats.h"
#include "mods/player_api/player_api.h"

namespace boats {

namespace {

// Zero has its own result so that a boat at rest keeps speed 0 and gets no drag.
int sign_of(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

// Yaw 0 gives (0, y, v), straight along +z; a quarter turn to the left points along -x. The
// vertical part passes through unchanged.
engine::Vec3 Boats::get_velocity(double v, double yaw, double y) {
  return {-std::sin(yaw) * v, y, std::cos(yaw) * v};
}

bool Boats::is_water(engine::Pos pos) {
  const engine::NodeDef& def = server().map().get_node_def(pos);
  return engine::group_rating(def.groups, "water") != 0;
}

// Punches do no damage to an immortal object, so `on_punch` alone decides what becomes of the
// boat. Stored text that is not a number leaves `v` as it was.
void Boat::on_activate(const std::string& staticdata, double) {
  object().set_armor_groups({{"immortal", 1}});
  if (auto stored = engine::parse_double(staticdata)) v = *stored;
}

// Written as exact text so that the speed read back on activation is the same number.
std::string Boat::get_staticdata() { return engine::exact_number_text(v); }

// The driver gets off, anyone may board an empty boat, and a click by another player while someone
// drives does nothing.
void Boat::on_rightclick(engine::ObjectRef clicker) {
  if (!clicker.valid() || !clicker.is_player()) return;
  engine::Server& server = boats_.server();
  auto& pa = server.package<player_api::PlayerApi>();
  const std::string name = clicker.get_player_name();
  if (driver && *driver == name) {
    // Read before detaching, as it is the place the player is put back to, raised by 0.2, once the
    // detach has taken effect.
    const engine::Vec3 stood = clicker.get_pos();
    // The detach-child callback clears the seat.
    clicker.set_detach();
    pa.set_animation(clicker, "stand", 30);
    server.after(0.1, [clicker, stood]() mutable {
      if (clicker.valid()) clicker.set_pos(stood + engine::Vec3{0, 0.2, 0});
    });
  } else if (!driver) {
    clicker.set_attach(object(), "", {0.5, 1, -3}, {0, 0, 0});
    driver = name;
    pa.set_player_attached(name, true);
    server.after(0.2, [&pa, clicker] {
      // The player model exists only for players online.
      if (clicker.valid()) pa.set_animation(clicker, "sit", 30);
    });
    clicker.set_look_horizontal(object().get_yaw());
  }
}

// Reacts only to the recorded driver. In `on_punch` the driver is cleared before the detach, so
// this returns early and the punch handler resets the attached state itself.
void Boat::on_detach_child(engine::ObjectRef child) {
  if (!driver || !child.is_player() || child.get_player_name() != *driver) return;
  boats_.server().package<player_api::PlayerApi>().set_player_attached(*driver, false);
  driver.reset();
  auto_ = false;
}

bool Boat::on_punch(engine::ObjectRef puncher, double, const engine::ToolCapabilities&,
                    engine::Vec3, int) {
  // The boat stays in the world for 0.1 seconds after being taken. The `removed` flag keeps a
  // second punch in that time from giving a second item.
  if (!puncher.valid() || !puncher.is_player() || removed) return true;
  engine::Server& server = boats_.server();
  const std::string name = puncher.get_player_name();
  if (driver && *driver == name) {
    driver.reset();
    puncher.set_detach();
    server.package<player_api::PlayerApi>().set_player_attached(name, false);
  }
  if (driver) return true;  // someone else drives

  removed = true;
  if (engine::Inventory* inv = puncher.get_inventory()) {
    const engine::ItemStack boat("boats:boat");
    // In creative mode the item is given only if the player has none yet; what does not fit in the
    // inventory is dropped at the boat.
    if (!server.is_creative_enabled(name) || !inv->contains_item("main", boat)) {
      const engine::ItemStack leftover = inv->add_item("main", boat, server.content());
      if (!leftover.empty()) server.core().add_item(object().get_pos(), leftover);
    }
  }
  // Removed a little later, so that the puncher has been detached first.
  server.after(0.1, [self = object()]() mutable {
    if (self.valid()) self.remove();
  });
  return true;
}

void Boat::on_step(double dtime, const engine::MoveResult*) {
  engine::Server& server = boats_.server();
  engine::ObjectRef self = object();

  // A collision that slowed the boat lowers the speed; a push does not start a boat at rest.
  engine::Vec3 velo = self.get_velocity();
  // The length has no sign, so the direction comes from the old `v`: at -3, slowed to 1 by a
  // collision, it becomes -1. At `v` 0 the product stays 0 whatever the push.
  v = std::hypot(velo.x, velo.z) * sign_of(v);

  if (driver) {
    if (engine::ObjectRef player = server.get_player_by_name(*driver); player.valid()) {
      const engine::PlayerControls ctrl = player.get_player_control();
      // Both keys together switch cruise mode on and leave the speed alone in this step; back
      // alone ends it.
      if (ctrl.up && ctrl.down) {
        if (!auto_) {
          auto_ = true;
          server.feedback().chat_send_player(*driver, boats_.S_("Boat cruise mode on"));
        }
      } else if (ctrl.down) {
        v -= 2.0 * dtime;
        if (auto_) {
          auto_ = false;
          server.feedback().chat_send_player(*driver, boats_.S_("Boat cruise mode off"));
        }
      } else if (ctrl.up || auto_) {
        v += 2.0 * dtime;
      }
      // Reversing turns the other way.
      const double turn = v < -0.001 ? -0.9 : 0.9;
      if (ctrl.left)
        self.set_yaw(self.get_yaw() + turn * dtime);
      else if (ctrl.right)
        self.set_yaw(self.get_yaw() - turn * dtime);
    }
  }

  velo = self.get_velocity();
  // An empty boat at rest skips the water checks and everything after them.
  if (!driver && v == 0 && velo == engine::Vec3{}) {
    self.set_pos(self.get_pos());
    return;
  }

  // Drag against the motion; under full throttle it balances at 5 nodes per second.
  const double drag = dtime * sign_of(v) * (0.01 + 0.0796 * v * v);
  // Drag larger than the remaining speed would push the boat backwards, so it stops at zero.
  if (std::fabs(v) <= std::fabs(drag))
    v = 0;
  else
    v -= drag;

  const double yaw = self.get_yaw();
  engine::Vec3 pos = self.get_pos();
  const engine::Pos below = engine::to_node_pos(pos - engine::Vec3{0, 0.5, 0});
  engine::Vec3 new_velo, new_acce;
  if (!boats_.is_water(below)) {
    const engine::Node node = server.map().get_node(below);
    const engine::NodeDef* def = server.content().find_node(node.name);
    // A node with no definition counts as solid ground.
    if (!def || def->walkable) {
      // Aground.
      v = 0;
      new_acce = {0, 1, 0};
    } else {
      new_acce = {0, -9.8, 0};
    }
    new_velo = Boats::get_velocity(v, yaw, velo.y);
    self.set_pos(self.get_pos());
  } else if (boats_.is_water(below + engine::Pos{0, 1, 0})) {
    // Under water: rise, faster while still sinking, at most at 5.
    double y = velo.y;
    // At the limit no acceleration is set, so the boat rises no faster.
    if (y >= 5)
      y = 5;
    else if (y < 0)
      new_acce = {0, 20, 0};
    else
      new_acce = {0, 5, 0};
    new_velo = Boats::get_velocity(v, yaw, y);
    self.set_pos(self.get_pos());
  } else if (std::fabs(velo.y) < 1) {
    // At the surface.
    pos.y = std::floor(pos.y) + 0.5;
    // Heights of 1.3 and 1.7 both become 1.5; with the vertical speed set to 0 the boat rests
    // level.
    self.set_pos(pos);
    new_velo = Boats::get_velocity(v, yaw, 0);
  } else {
    // Still moving up or down at 1 or more: it keeps that motion and is not snapped to the surface
    // yet.
    new_velo = Boats::get_velocity(v, yaw, velo.y);
    self.set_pos(self.get_pos());
  }
  // The next step reads this velocity back to find how much a collision took away.
  self.set_velocity(new_velo);
  self.set_acceleration(new_acce);
}

}  // namespace boats
