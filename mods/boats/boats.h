#pragma once
// Boats: the entity `boats:boat`, which floats on water and carries one player, and its item.
// The forward and back keys change the boat's signed speed, left and right turn it, both
// together switch on a cruise mode; drag slows it, buoyancy holds it at the water surface,
// and off water it falls or rests on the ground. A punch gives it back as an item.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/geometry.h"
#include "engine/core/translator.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace boats {

class Boats;

// The boat entity. Only `v` is stored with it.
class Boat : public engine::Entity {
 public:
  explicit Boat(Boats& boats) : boats_(boats) {}

  // Name of the seated player.
  std::optional<std::string> driver;
  // Signed speed along the heading in nodes per second; negative goes backwards.
  double v = 0;
  // The boat is being taken back and ignores further punches.
  bool removed = false;
  // Cruise mode (`auto`, a C++ keyword): the boat speeds up as if forward were held.
  bool auto_ = false;

  void on_activate(const std::string& staticdata, double dtime_s) override;
  void on_step(double dtime, const engine::MoveResult* moveresult) override;
  bool on_punch(engine::ObjectRef puncher, double time_from_last_punch,
                const engine::ToolCapabilities& caps, engine::Vec3 dir, int damage) override;
  void on_rightclick(engine::ObjectRef clicker) override;
  void on_detach_child(engine::ObjectRef child) override;
  // The speed as decimal text.
  std::string get_staticdata() override;

 private:
  Boats& boats_;
};

class Boats final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "boats"; }
  void load() override;

  // The velocity of a boat going at speed v along yaw, with vertical speed y.
  static engine::Vec3 get_velocity(double v, double yaw, double y);
  // Whether the node at pos is in group `water`.
  bool is_water(engine::Pos pos);

 private:
  friend class Boat;

  engine::Translator S_{"boats"};
};

}  // namespace boats
