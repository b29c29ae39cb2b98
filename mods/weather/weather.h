#pragma once
// Weather: cloud density, thickness and drift wander over time through noise; the density
// is scaled by the humidity where each player stands, and each player's shadows are as
// strong as the clouds let them be. Under the "v6" and "singlenode" map generators the
// clouds are left alone and joining players get a fixed shadow strength. The setting
// "enable_weather" set to false switches all of it off. Nothing is stored: every server run
// starts at another point of the weather.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/geometry.h"
#include "engine/mapgen/noise.h"
#include "engine/server/package.h"

namespace weather {

// What the weather gives one player: cloud density, thickness and drift along x and z
// (speed.y unused), and the shadow strength under those clouds.
struct CloudState {
  double density = 0;
  double thickness = 0;
  engine::Vec3 speed;
  double shadow_intensity = 0;
};

class Weather final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "weather"; }
  void load() override;

  // The time scale of the weather noise, in seconds.
  static constexpr double TSCALE = 600;
  // Seconds between two updates.
  static constexpr double CYCLE = 8;
  // The shadow strength joining players get under "v6" and "singlenode".
  static constexpr double FIXED_SHADOW_INTENSITY = 0.33;

  // The noises sampled at (time, 0): cloud density, cloud thickness, drift along x and z.
  static const engine::NoiseParams np_density;
  static const engine::NoiseParams np_thickness;
  static const engine::NoiseParams np_speedx;
  static const engine::NoiseParams np_speedz;

  // Sets the clouds and shadows of every connected player for the weather now.
  void update_clouds();

  // The clouds for a humidity (0 to 100) and the four noise values.
  static CloudState clouds_for(double humidity, double n_density, double n_thickness,
                               double n_speedx, double n_speedz);

  // The weather's time now: whole seconds since load, less the offset drawn at load.
  int64_t weather_time() const;
  // The offset drawn at load (0 to 300000 seconds).
  int64_t time_offset() const { return t_offset_; }

 private:
  struct Noises {
    engine::WorldNoise density, thickness, speedx, speedz;
  };

  void cyclic_update();

  int64_t t0_ = 0;
  int64_t t_offset_ = 0;
  std::optional<Noises> noises_;  // made at the first update
};

}  // namespace weather
