#pragma once
// Rails and carts. The track half: rail nodes made by register_rail with their rail
// parameters, the direction rule that tells a cart where the track goes from a node, the path
// correction that re-traces the track when a cart crossed several nodes in one step, and the
// seating of a driver. The cart half: the entity `carts:cart`, which runs on the rails one
// node at a time, and its item.
//
// Directions are whole vectors (engine::Pos) with components -1, 0 or 1 and at most one of x
// and z non-zero; y = 1 climbs, y = -1 descends; the zero vector means there is no way on.
// A switch code is 1 when the driver's left key chose the way at a node, 2 for the right key,
// none otherwise; a switch memory of none (and only none) lets the direction rule reverse.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/node_def.h"
#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace carts {

class Cart;
class Carts;

// What a rail does to a cart on it. Kept in Carts::railparams under the rail's name and on
// the rail node's definition (`def.ext.get<carts::RailParams>()`).
struct RailParams {
  // Added to the cart's acceleration while it runs on the rail; none or 0: the rail does not
  // push, and the cart coasts or brakes.
  std::optional<double> acceleration;
  // Called with the cart and the step time at the end of each step the cart handles on it.
  std::function<void(Cart& cart, double dtime)> on_step;
};

// Where the path correction puts a cart: a node and the direction it goes from there.
struct PathFix {
  engine::Pos pos;
  engine::Pos dir;
  bool operator==(const PathFix&) const = default;
};

// The direction rule's answer: the direction (zero: no way on) and the switch code when a
// driver's key chose it.
struct RailDirection {
  engine::Pos dir;
  std::optional<int> switch_code;
  bool operator==(const RailDirection&) const = default;
};

// The cart entity. Each cart has its own values; only `railtype` and `old_dir` are stored
// with it.
class Cart : public engine::Entity {
 public:
  explicit Cart(Carts& carts) : carts_(carts) {}

  // Name of the seated player.
  std::optional<std::string> driver;
  // A punch waits to be applied by the next step, adding `velocity`.
  bool punched = false;
  engine::Vec3 velocity;
  // The direction and node of the last handled step.
  engine::Pos old_dir{1, 0, 0};
  std::optional<engine::Pos> old_pos;
  // The direction rule's switch memory; 0 until the first handled node after activation.
  std::optional<int> old_switch = 0;
  // The `connect_to_raillike` value of the rails the cart follows.
  std::optional<int> railtype;
  // The dropped items the cart carries.
  std::vector<engine::ObjectRef> attached_items;
  // The running rolling-sound loop and the seconds until it is renewed.
  std::optional<int64_t> sound_handle;
  std::optional<double> sound_ttl;

  void on_activate(const std::string& staticdata, double dtime_s) override;
  void on_step(double dtime, const engine::MoveResult* moveresult) override;
  bool on_punch(engine::ObjectRef puncher, double time_from_last_punch,
                const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage) override;
  void on_rightclick(engine::ObjectRef clicker) override;
  void on_detach_child(engine::ObjectRef child) override;
  void on_deactivate(bool removal) override;
  // "return {old_dir = {x = .., y = .., z = ..}, railtype = ..}".
  std::string get_staticdata() override;

  // The track following of one step.
  void rail_on_step(double dtime);
  // Renews the looped rolling sound once a second while the cart moves.
  void rail_sound(double dtime);

 private:
  // The steps of rail_on_step, over what the step works out so far.
  struct TrackStep;
  // The seated player's controls, none without one online.
  std::optional<engine::PlayerControls> driver_controls() const;
  // The path correction from the last handled node: moves the step (and the direction the
  // cart goes) onto the track where nodes were skipped.
  void correct_path(TrackStep& st, engine::Pos& cart_dir,
                    const std::optional<engine::PlayerControls>& ctrl, double dtime);
  // No way on, or the cart comes to rest: stopped back on the track.
  void stop_on_track(TrackStep& st, bool stop_wiggle);
  // On along the track: the speed turned into the new direction, centred on the rail, and
  // the rail's, the slope's, the brake's or the coasting acceleration.
  void run_along(TrackStep& st, const std::optional<engine::PlayerControls>& ctrl);
  // Carries the dropped items lying within one node of `pos`.
  void take_items_beside(engine::Vec3 pos);
  // Turns and poses the cart for the step's direction and moves it as the step says.
  void show_step(const TrackStep& st);
  // Puts the cart back into the punching player's inventory.
  void pick_up(engine::ObjectRef puncher);
  void stop_sound();

  Carts& carts_;
};

class Carts final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "carts"; }
  void load() override;

  // The package's data folder.
  std::filesystem::path modpath;
  engine::Translator get_translator{"carts"};
  // Rail node name to its rail parameters.
  std::map<std::string, RailParams, std::less<>> railparams;

  // The cart's speed cap in nodes per second.
  double speed_max = 7;
  // A driver cannot push the cart while |velocity.x + velocity.z| exceeds this (negative:
  // drivers never push).
  double punch_speed_max = 5;
  // The most nodes the path correction walks in one step.
  int path_distance_max = 3;

  // 0 for 0, otherwise 1 or -1 by the sign.
  static int get_sign(double z);
  // The node of a position: each component rounded, halves away from zero.
  static engine::Pos node_of(engine::Vec3 v);
  // The direction of a velocity: along x when |x| > |z|, else along z (ties and the zero
  // vector go to z), with the sign of y.
  static engine::Pos velocity_to_dir(engine::Vec3 v);
  // Whether the node at pos is in group `rail` and, with a rail type, of that type. A node
  // that is not loaded is read from the stored map.
  bool is_rail(engine::Pos pos, std::optional<int> railtype = std::nullopt);
  // The direction to the rail ahead along dir: level, then (with check_up) one up, then one
  // down; none when there is none.
  std::optional<engine::Pos> check_front_up_down(engine::Pos pos, engine::Pos dir, bool check_up,
                                                 std::optional<int> railtype);
  // The direction rule: where the track goes from the node at pos for a cart going dir.
  RailDirection get_rail_direction(engine::Vec3 pos, engine::Pos dir,
                                   const std::optional<engine::PlayerControls>& ctrl,
                                   std::optional<int> old_switch, std::optional<int> railtype);
  // The path correction: none when the track leads from old_pos to the node at pos within
  // the distance, else the node and direction where the cart belongs.
  std::optional<PathFix> pathfinder(engine::Vec3 pos, engine::Pos old_pos, engine::Pos old_dir,
                                    double distance,
                                    const std::optional<engine::PlayerControls>& ctrl,
                                    std::optional<int> pf_switch, std::optional<int> railtype);
  // Registers a rail node: the rail defaults, then `def_overwrite` changes what it wants;
  // with `params` the rail's parameters are stored too.
  void register_rail(const std::string& name,
                     const std::function<void(engine::NodeDef&)>& def_overwrite,
                     std::optional<RailParams> params = std::nullopt);
  // dig_immediate 2, attached_node 1, rail 1 and the connection number of "rail"; the
  // additional groups add to these or replace them.
  engine::Groups get_rail_groups(const engine::Groups& additional_groups = {});
  // Seats the player in the cart object, or releases the player when obj is not valid.
  void manage_attachment(engine::ObjectRef player, engine::ObjectRef obj);

  // The rail parameters of the node at pos (empty when it has none).
  RailParams get_railparams(engine::Vec3 pos);

 private:
  void load_rails();
  void load_cart();
};

}  // namespace carts
