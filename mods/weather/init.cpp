// When the weather runs: off by the setting, a fixed shadow strength under the generators
// without clouds worth changing, else updates on joining and every CYCLE seconds.

#include <optional>
#include <string>

#include "engine/mapgen/mapgen.h"
#include "engine/objects/object_ref.h"
#include "engine/server/server.h"
#include "mods/weather/weather.h"

namespace weather {

void Weather::load() {
  // Only an explicit false switches the weather off; unset counts as on.
  if (server().settings().get_bool("enable_weather") == std::optional<bool>(false)) return;

  const std::string mg_name = server().mapgen().get_mapgen_setting("mg_name").value_or("");
  if (mg_name == "v6" || mg_name == "singlenode") {
    server().add_hook(server().hooks().joinplayer,
                      [](engine::ObjectRef player, std::optional<int64_t>) {
                        engine::LightingParams lighting = player.get_lighting();
                        lighting.shadow_intensity = FIXED_SHADOW_INTENSITY;
                        player.set_lighting(lighting);
                      });
    return;
  }

  t0_ = server().clock().wall_seconds();
  // Each server run starts at another point of the weather.
  t_offset_ = server().random().next(0, 300000);
  server().add_hook(server().hooks().joinplayer,
                    [this](engine::ObjectRef, std::optional<int64_t>) { update_clouds(); });
  server().after(0, [this] { cyclic_update(); });
}

void Weather::cyclic_update() {
  update_clouds();
  server().after(CYCLE, [this] { cyclic_update(); });
}

}  // namespace weather
