// The clouds and shadows of each player from the weather noises and the local humidity.

#include <algorithm>
#include <cmath>

#include "engine/mapgen/mapgen.h"
#include "engine/objects/object_ref.h"
#include "engine/server/server.h"
#include "mods/weather/weather.h"

namespace weather {

namespace {

// One octave over TSCALE seconds on every axis.
engine::NoiseParams weather_noise(double offset, double scale, int32_t seed) {
  const double t = Weather::TSCALE;
  return engine::NoiseParams(offset, scale, {t, t, t}, seed, 1, 0, 2);
}

}  // namespace

const engine::NoiseParams Weather::np_density = weather_noise(0.5, 0.5, 813);
const engine::NoiseParams Weather::np_thickness = weather_noise(0.5, 0.5, 96);
const engine::NoiseParams Weather::np_speedx = weather_noise(0, 1, 911923);
const engine::NoiseParams Weather::np_speedz = weather_noise(0, 1, 5728);

int64_t Weather::weather_time() const {
  return (server().clock().wall_seconds() - t0_) - t_offset_;
}

CloudState Weather::clouds_for(double humidity, double n_density, double n_thickness,
                               double n_speedx, double n_speedz) {
  CloudState c;
  // The usual density 0.4 at humidity 50 and a middling noise; even the driest places get
  // small scattered clouds now and then.
  const double density_max = 0.8 + ((humidity - 50) / 50) * 0.55;
  c.density = std::clamp(density_max, 0.2, 1.0) * n_density;
  c.thickness = std::max(2.0, std::floor(std::clamp(32 * humidity / 100, 8.0, 32.0) * n_thickness));
  c.speed = engine::Vec3(n_speedx * 4, 0, n_speedz * 4);
  c.shadow_intensity = 0.7 * (1 - c.density);
  return c;
}

void Weather::update_clouds() {
  engine::Mapgen& mg = server().mapgen();
  if (!noises_)
    noises_ = Noises{mg.world_noise(np_density), mg.world_noise(np_thickness),
                     mg.world_noise(np_speedx), mg.world_noise(np_speedz)};
  const double time = double(weather_time());
  const double n_density = noises_->density.get_2d(time, 0);
  const double n_thickness = noises_->thickness.get_2d(time, 0);
  const double n_speedx = noises_->speedx.get_2d(time, 0);
  const double n_speedz = noises_->speedz.get_2d(time, 0);

  for (engine::ObjectRef player : server().connected_players()) {
    // A world without humidity data counts as middling humid.
    std::optional<engine::BiomeData> climate =
        mg.get_biome_data(engine::to_node_pos(player.get_pos()));
    const double humidity = climate ? climate->humidity : 50;
    const CloudState c = clouds_for(humidity, n_density, n_thickness, n_speedx, n_speedz);

    engine::CloudParams clouds = player.get_clouds();
    clouds.density = c.density;
    clouds.thickness = c.thickness;
    clouds.speed = c.speed;
    player.set_clouds(clouds);
    engine::LightingParams lighting = player.get_lighting();
    lighting.shadow_intensity = c.shadow_intensity;
    player.set_lighting(lighting);
  }
}

}  // namespace weather
