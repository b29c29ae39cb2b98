// The cart entity `carts:cart` and its item: placing on a rail, riding, pushing by punches,
// picking up, carrying dropped items, and the track following of each step.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/core/record_text.h"
#include "engine/core/value.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/object_store.h"
#include "engine/server/package_helpers.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/carts/carts.h"

namespace carts {

namespace {

// A stored direction component: its sign (a direction holds nothing else).
int stored_component(const engine::Value& v) {
  // The finite check has to come first: get_sign finds NaN neither equal to nor above 0 and would
  // return -1 for it. A stored 5 gives 1, infinity gives 0.
  const double d = v.as_number(0);
  return std::isfinite(d) ? Carts::get_sign(d) : 0;
}

}  // namespace

void Cart::on_activate(const std::string& staticdata, double) {
  engine::ObjectRef self = object();
  self.set_armor_groups({{"immortal", 1}});
  // A cart coming back has no track state, so it rests until it is punched.
  self.set_velocity({});
  self.set_acceleration({});
  // get_staticdata writes text that begins with "return". With other text the cart keeps its
  // defaults, an old_dir of (1, 0, 0) and no railtype, and the first punch reads the railtype from
  // the node.
  if (!staticdata.starts_with("return")) return;
  const std::optional<engine::Value> data = engine::deserialize_record(staticdata);
  if (!data || !data->is_table()) return;
  railtype.reset();
  if (const engine::Value& rt = data->get("railtype"); rt.is_number() && std::isfinite(rt.as_number()))
    railtype = int(rt.as_int());
  if (const engine::Value& od = data->get("old_dir"); od.is_table())
    old_dir = {stored_component(od.get("x")), stored_component(od.get("y")),
               stored_component(od.get("z"))};
}

// The driver, the carried items and old_pos are not written. A cart that comes back therefore has
// no last handled node, and its first moving step skips the path correction.
std::string Cart::get_staticdata() {
  engine::Value data = engine::Value::table();
  if (railtype) data.set("railtype", *railtype);
  data.set("old_dir", engine::Value::record({{"x", old_dir.x}, {"y", old_dir.y}, {"z", old_dir.z}}));
  return engine::serialize_record(data);
}

// The driver's click releases the seat, another player's click takes a free one, and a click on a
// cart driven by someone else does nothing.
void Cart::on_rightclick(engine::ObjectRef clicker) {
  if (!clicker.valid() || !clicker.is_player()) return;
  const std::string name = clicker.get_player_name();
  if (driver && *driver == name) {
    // The detach-child callback clears `driver`.
    carts_.manage_attachment(clicker, {});
  } else if (!driver) {
    carts_.manage_attachment(clicker, object());
    driver = name;
  }
}

void Cart::on_detach_child(engine::ObjectRef child) {
  if (driver && child.is_player() && child.get_player_name() == *driver) {
    // Cleared before manage_attachment, which calls set_detach itself: a callback from that call
    // finds no driver and does not enter this branch again. The call is still needed for a player
    // detached by other means, to reset the eye offset and the attached flag.
    driver.reset();
    carts_.manage_attachment(child, {});
    return;
  }
  // A carried item that leaves the cart lies down again as a dropped item.
  auto it = std::find(attached_items.begin(), attached_items.end(), child);
  if (it == attached_items.end()) return;
  attached_items.erase(it);
  if (auto* item = child.entity_as<engine::BuiltinItem>()) item->enable_physics();
}

void Cart::on_deactivate(bool) {
  // A looped sound plays until stopped: a cart that leaves the world takes its sound along.
  stop_sound();
}

void Cart::stop_sound() {
  if (!sound_handle) return;
  carts_.server().feedback().sound_stop(*sound_handle);
  sound_handle.reset();
}

// A punch does not move the cart here. It leaves a push in `velocity` and sets `punched`, and the
// next rail_on_step adds the push. A second punch before that step replaces the first instead of
// adding to it.
bool Cart::on_punch(engine::ObjectRef puncher, double time_from_last_punch,
                    const engine::ToolCapabilities& caps, engine::Vec3, int) {
  engine::Server& server = carts_.server();
  engine::ObjectRef self = object();
  const engine::Vec3 pos = self.get_pos();
  const engine::Vec3 vel = self.get_velocity();
  // A cart at rest takes the rail type of the node it stands on. A moving cart keeps the type it
  // has, so it goes on following the same kind of rail.
  if (!railtype || vel == engine::Vec3{}) {
    const engine::Node node = server.map().get_node(engine::to_node_pos(pos));
    railtype = server.content().get_item_group(node.name, "connect_to_raillike");
  }

  if (!puncher.valid() || !puncher.is_player()) {
    // Without a look direction the push goes on along old_dir, at speed 2. No switch memory is
    // passed, so at the end of a track the rule may answer with the way back.
    const RailDirection d =
        carts_.get_rail_direction(pos, old_dir, std::nullopt, std::nullopt, railtype);
    if (d.dir == engine::Pos{}) return true;
    velocity = engine::Vec3(d.dir) * 2;
    punched = true;
    return true;
  }

  // Tested before the driver's speed limit, so a driver can pick up the cart at any speed.
  if (puncher.get_player_control().sneak) {
    pick_up(puncher);
    return true;
  }

  // Only the driver is held to this limit. With the default of 5, a velocity of (0, 0, -6) gives 6
  // and the punch is dropped, while another player's punch still counts.
  if (driver && puncher.get_player_name() == *driver &&
      std::fabs(vel.x + vel.z) > carts_.punch_speed_max)
    return true;

  // Looking along (0.3, -0.5, 0.8) gives (0, -1, 1), then (0, 0, 1). The pitch of the look is
  // dropped because the direction rule finds climbs and descents by itself.
  engine::Pos push = Carts::velocity_to_dir(puncher.get_look_dir());
  push.y = 0;
  const RailDirection d = carts_.get_rail_direction(pos, push, std::nullopt, std::nullopt, railtype);
  if (d.dir == engine::Pos{}) return true;

  // An interval of zero or less would spoil the division below, so 1 second stands in for it.
  const double interval = caps.full_punch_interval > 0 ? caps.full_punch_interval : 1.0;
  const double punch_time = std::min(time_from_last_punch, interval);
  // The push grows with the wait since the last punch, up to 2. With an interval of 1, a punch
  // after 0.5 s gives 1, and one after 3 s is cut to 1 s and gives 2.
  const double f = 2 * punch_time / interval;
  velocity = engine::Vec3(d.dir) * f;
  old_dir = d.dir;
  punched = true;
  return true;
}

void Cart::pick_up(engine::ObjectRef puncher) {
  engine::Server& server = carts_.server();
  engine::ObjectRef self = object();
  stop_sound();
  if (driver) {
    // Puts the cart back on its last handled node first, so the driver is released there and not
    // somewhere between nodes.
    if (old_pos) self.set_pos(engine::Vec3(*old_pos));
    carts_.manage_attachment(server.get_player_by_name(*driver), {});
  }
  // Detaching takes each item out of the list (on_detach_child): walk a copy.
  const std::vector<engine::ObjectRef> items = attached_items;
  for (engine::ObjectRef item : items)
    if (item.valid()) item.set_detach();

  if (engine::Inventory* inv = puncher.get_inventory()) {
    const engine::ItemStack cart("carts:cart");
    // A creative player who already holds a cart gets no second one. For the others, what does not
    // fit into the inventory is dropped where the cart stands, so this must come before the
    // removal.
    if (!server.is_creative_enabled(puncher.get_player_name()) || !inv->contains_item("main", cart)) {
      const engine::ItemStack leftover = inv->add_item("main", cart, server.content());
      if (!leftover.empty()) server.core().add_item(self.get_pos(), leftover);
    }
  }
  self.remove();
}

void Cart::on_step(double dtime, const engine::MoveResult*) {
  rail_on_step(dtime);
  // The step may end in a rail's on_step callback, which gets the cart and can remove it. The
  // sound needs a valid object to read the velocity from.
  if (object().valid()) rail_sound(dtime);
}

// What one step of track following works out before it moves the cart.
struct Cart::TrackStep {
  // Copies of the object's values. The helpers change them freely, and show_step writes each back
  // only when its update flag is set.
  engine::Vec3 pos, vel;
  engine::Pos dir;  // where the cart goes on from here
  bool dir_changed = false;
  bool update_pos = false, update_vel = false;
  double acc = 0;  // along dir
  // Filled by run_along. It stays empty when the cart is stopped, and rail_on_step then looks the
  // parameters up for the place where the cart came to rest.
  std::optional<RailParams> params;
};

// Does its work once per node: the way on is chosen, velocity and acceleration are set, and the
// steps that stay within that node return early while the engine carries the cart on with those
// values.
void Cart::rail_on_step(double dtime) {
  engine::ObjectRef self = object();
  TrackStep st;
  st.vel = self.get_velocity();
  if (punched) {
    st.vel += velocity;
    self.set_velocity(st.vel);
    // Makes a punch on a slope count as a change of slope. With old_dir (1, 0, 0) and a way of (1,
    // 1, 0), run_along rounds the position to the node and sets the speed along the slope anew.
    old_dir.y = 0;
  } else if (st.vel == engine::Vec3{}) {
    return;
  }

  st.pos = self.get_pos();
  engine::Pos cart_dir = Carts::velocity_to_dir(st.vel);
  const bool same_dir = cart_dir == old_dir;
  // Each node is handled once.
  if (old_pos && !punched && same_dir && Carts::node_of(st.pos) == *old_pos) return;

  const std::optional<engine::PlayerControls> ctrl = driver_controls();
  // Set when, for example, old_dir is (1, 0, 0) and the velocity has become (-0.02, 0, 0). A cart
  // that was climbing is left out: it takes the reversed direction and rolls back down.
  bool stop_wiggle = false;
  if (old_pos && same_dir) {
    correct_path(st, cart_dir, ctrl, dtime);
  } else if (old_pos && old_dir.y != 1 && !punched) {
    // The velocity turned against the last direction on level or descending track: friction
    // or braking passed zero, and the cart comes to rest instead of rolling back.
    stop_wiggle = true;
  }

  const RailDirection way = carts_.get_rail_direction(st.pos, cart_dir, ctrl, old_switch, railtype);
  st.dir = way.dir;
  st.dir_changed = st.dir != old_dir;
  if (stop_wiggle || st.dir == engine::Pos{})
    stop_on_track(st, stop_wiggle);
  else
    run_along(st, ctrl);

  const double vel_len = st.vel.length();
  // The cap is on the whole length, slope included: (7, 7, 0) is about 9.9 long and becomes about
  // (4.95, 4.95, 0) at a cap of 7.
  if (vel_len > carts_.speed_max) {
    st.vel = st.vel * (carts_.speed_max / vel_len);
    st.update_vel = true;
  }
  // At the cap a positive acceleration would carry the cart past it before the next node is
  // handled. A negative one stays, so brakes and climbs still slow it.
  if (vel_len >= carts_.speed_max && st.acc > 0) st.acc = 0;
  self.set_acceleration(engine::Vec3(st.dir) * st.acc);

  // Taken from the corrected position, since the next step's path correction starts at this node.
  // The new old_dir may be stored only now because the helpers above compare against the last one.
  old_pos = Carts::node_of(st.pos);
  old_dir = st.dir;
  // Holding left takes a left branch with code 1, the next handled node ignores the key and stores
  // none, and the one after that can turn left again.
  old_switch = way.switch_code;

  if (punched) {
    take_items_beside(st.pos);
    punched = false;
    st.update_vel = true;
  }

  if (!st.params) st.params = carts_.get_railparams(st.pos);
  if (st.update_vel || st.update_pos) show_step(st);
  // Comes last, so the callback finds the cart's state finished and what it sets is not
  // overwritten in this step.
  if (st.params->on_step) st.params->on_step(*this, dtime);
}

std::optional<engine::PlayerControls> Cart::driver_controls() const {
  if (!driver) return std::nullopt;
  engine::ObjectRef player = carts_.server().get_player_by_name(*driver);
  if (!player.valid()) return std::nullopt;
  return player.get_player_control();
}

// Needs old_pos to be set, because it is read without a test.
void Cart::correct_path(TrackStep& st, engine::Pos& cart_dir,
                        const std::optional<engine::PlayerControls>& ctrl, double dtime) {
  // Nodes skipped in one step: re-trace the track from the last handled node.
  const double distance =
      dtime * (st.vel.length() + 0.5 * dtime * object().get_acceleration().length());
  // At speed 7 without acceleration, a step of 0.1 s covers 0.7 and the search walks one node. A
  // step of 0.5 s covers 3.5 and would allow 4, but path_distance_max holds it to 3.
  if (auto fix = carts_.pathfinder(st.pos, *old_pos, old_dir, distance, ctrl, old_switch, railtype)) {
    st.pos = engine::Vec3(fix->pos);
    st.update_pos = true;
    cart_dir = fix->dir;
  }
}

void Cart::stop_on_track(TrackStep& st, bool stop_wiggle) {
  // Keeping the last direction instead of zero lets the cart face the same way at rest and gives a
  // later punch by a non-player a direction to push along.
  st.dir = old_dir;
  st.vel = {};
  const engine::Pos pos_r = Carts::node_of(st.pos);
  if (!carts_.is_rail(pos_r, railtype) && old_pos) {
    // Off the track: back onto the last handled node.
    st.pos = engine::Vec3(*old_pos);
  } else if (!stop_wiggle) {
    // End of the track.
    st.pos = engine::Vec3(pos_r);
    st.dir_changed = false;
    st.dir.y = 0;
  } else {
    // Only the height is rounded, so a cart that ran out of speed rests where it is along the
    // track.
    st.pos.y = std::floor(st.pos.y + 0.5);
  }
  st.update_pos = st.update_vel = true;
}

void Cart::run_along(TrackStep& st, const std::optional<engine::PlayerControls>& ctrl) {
  // A velocity of (0, 0, -4) turned into (1, 0, 0) becomes (4, 0, 0), and into (1, 1, 0) it
  // becomes (4, 4, 0). On a change of slope the cart also starts from the node's centre.
  if (st.dir_changed) {
    // The speed along the track carries into the new direction.
    st.vel = engine::Vec3(st.dir) * std::fabs(st.vel.x + st.vel.z);
    st.update_vel = true;
    if (st.dir.y != old_dir.y) {
      st.pos = engine::round_vec(st.pos);
      st.update_pos = true;
    }
  }
  // Centred on the rail.
  if (st.dir.z != 0 && std::floor(st.pos.x + 0.5) != st.pos.x) {
    st.pos.x = std::floor(st.pos.x + 0.5);
    st.update_pos = true;
  }
  if (st.dir.x != 0 && std::floor(st.pos.z + 0.5) != st.pos.z) {
    st.pos.z = std::floor(st.pos.z + 0.5);
    st.update_pos = true;
  }
  // Climbing costs 4 and descending gains 4. A rail with its own acceleration replaces both brake
  // and coasting, so the down key does nothing there. Otherwise a coasting descent gives 3.6 and a
  // braked climb -7.
  st.acc = st.dir.y * -4.0;
  st.params = carts_.get_railparams(st.pos);
  if (st.params->acceleration && *st.params->acceleration != 0)
    st.acc += *st.params->acceleration;
  else if (ctrl && ctrl->down)
    st.acc -= 3;  // the brake
  else
    st.acc -= 0.4;  // coasting
}

void Cart::take_items_beside(engine::Vec3 pos) {
  // Take along the dropped items lying beside the cart where this step puts it (the path
  // correction may have put it back a few nodes).
  engine::ObjectRef self = object();
  for (engine::ObjectRef obj : self.store()->get_objects_inside_radius(pos, 1.0)) {
    if (obj.get_entity_name() != engine::BUILTIN_ITEM) continue;
    auto* item = obj.entity_as<engine::BuiltinItem>();
    // Items whose physical state is already off are passed over.
    if (!item || !item->physical_state) continue;
    item->disable_physics();
    obj.set_attach(self, "", {0, 0, 0}, {0, 0, 0});
    // on_detach_child knows carried items by this list and turns their physics on again when they
    // leave.
    attached_items.push_back(obj);
  }
}

void Cart::show_step(const TrackStep& st) {
  engine::ObjectRef self = object();
  // In units of pi: towards positive z is 0, negative x 0.5, negative z 1 and positive x 1.5.
  double yaw = 0;
  if (st.dir.x < 0)
    yaw = 0.5;
  else if (st.dir.x > 0)
    yaw = 1.5;
  else if (st.dir.z < 0)
    yaw = 1;
  self.set_yaw(yaw * std::numbers::pi);

  // The mesh's poses: frame 0 level, 1 descending, 2 climbing.
  engine::Animation pose;
  pose.frame_start = pose.frame_end = st.dir.y == -1 ? 1 : st.dir.y == 1 ? 2 : 0;
  pose.speed = 1;
  pose.blend = 0;
  self.set_animation(pose);

  if (st.update_vel) self.set_velocity(st.vel);
  if (st.update_pos) {
    if (st.dir_changed)
      self.set_pos(st.pos);
    else
      self.move_to(st.pos, true);
  }
}

void Cart::rail_sound(double dtime) {
  // The first call only starts the countdown, so a cart is silent for about its first second.
  if (!sound_ttl) {
    sound_ttl = 1.0;
    return;
  }
  if (*sound_ttl > 0) {
    *sound_ttl -= dtime;
    return;
  }
  sound_ttl = 1.0;
  engine::Server& server = carts_.server();
  if (sound_handle) {
    // The old loop runs on for 0.2 s under the new one, so there is no gap. The callback holds the
    // handle and the server but not the cart, which may be gone by then.
    const int64_t handle = *sound_handle;
    sound_handle.reset();
    server.after(0.2, [&server, handle] { server.feedback().sound_stop(handle); });
  }
  const double speed = object().get_velocity().length();
  if (speed > 0) {
    engine::SoundParams params;
    params.object = object().id();
    // The gain is set when a loop starts, 0.5 at full speed and 0.25 at half, and each renewal
    // brings it up to date.
    params.gain = (speed / carts_.speed_max) / 2;
    params.loop = true;
    sound_handle = server.feedback().sound_play(engine::SimpleSound{"carts_cart_moving"}, params);
  }
}

void Carts::load_cart() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;

  engine::EntityDef def;
  engine::ObjectProperties& props = def.initial_properties;
  // Not physical: engine collisions would stop the cart on slopes; it moves only as it says.
  props.physical = false;
  props.collisionbox = engine::Aabb(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5);
  props.visual = "mesh";
  props.mesh = "carts_cart.b3d";
  props.visual_size = {1, 1, 1};
  props.textures = {"carts_cart.png"};
  def.factory = [this] { return std::make_unique<Cart>(*this); };
  content.register_entity("carts:cart", std::move(def));

  engine::ItemDef item;
  item.description = S("Cart") + "\n" + S("(Sneak+Click to pick up)");
  item.inventory_image = "[inventorycube{carts_cart_top.png{carts_cart_front.png{carts_cart_side.png";
  item.wield_image = "carts_cart_front.png";
  item.on_place = [this](engine::ItemStack stack, engine::ObjectRef placer,
                         const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
    engine::Server& srv = server();
    if (auto handled = engine::rightclick_pointed_node(srv, placer, stack, pointed)) return handled;
    if (!pointed.is_node()) return stack;
    // Clicking the rail itself finds it in `under`; clicking a face of a neighbouring node, such
    // as the top of the ground below, finds it in `above`.
    if (is_rail(pointed.under))
      srv.objects().add_entity(engine::Vec3(pointed.under), "carts:cart");
    else if (is_rail(pointed.above))
      srv.objects().add_entity(engine::Vec3(pointed.above), "carts:cart");
    else
      return stack;

    engine::SoundParams at;
    at.pos = engine::Vec3(pointed.above);
    srv.feedback().sound_play(engine::SimpleSound{"default_place_node_metal", 0.5}, at, true);
    if (!srv.is_creative_enabled(placer.valid() ? placer.get_player_name() : "")) stack.take_item();
    return stack;
  };
  content.register_craftitem("carts:cart", std::move(item));

  engine::CraftRecipe recipe;
  recipe.output = "carts:cart";
  recipe.recipe = {{"default:steel_ingot", "", "default:steel_ingot"},
                   {"default:steel_ingot", "default:steel_ingot", "default:steel_ingot"}};
  content.crafts().register_craft(std::move(recipe));
}

}  // namespace carts
