#pragma once
// Worlds of air for the fireflies where time stands still, a player floating nearby to keep
// the place active, and the light set through the time of day.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/object_store.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace fireflies_test {

constexpr engine::Pos AT{0, 5, 0};
constexpr engine::Pos UP{0, 1, 0};

inline engine::testing::TestOptions still_time(
    std::vector<std::string> packages = {"fireflies"},
    std::vector<std::pair<std::string, std::string>> settings = {},
    std::function<void(engine::Server&)> more = {}) {
  engine::testing::TestOptions o;
  o.packages = std::move(packages);
  settings.emplace_back("time_speed", "0");
  o.settings = std::move(settings);
  o.load = std::move(more);
  return o;
}

// "sam" floating beside `pos`, so that the blocks around it are active.
inline engine::testing::TestPlayer player_near(engine::testing::TestServer& s, engine::Pos pos) {
  s->objects().player_physics = false;
  engine::testing::TestPlayer p = s.join("sam");
  p.set_pos(engine::Vec3(pos) + engine::Vec3{0.5, 0, 2.5});
  s.step(0.01);
  return p;
}

// Sets a time of day at which the light at `pos` (under the open sky) is `light`.
inline void set_light(engine::testing::TestServer& s, engine::Pos pos, int light) {
  for (double t = 0.0; t <= 0.5; t += 0.0005) {
    if (s.map().get_node_light(pos, t) == std::optional<int>(light)) {
      s->set_time_of_day(t);
      return;
    }
  }
  ADD_FAILURE() << "no time of day gives light " << light;
}

// Only these positions are protected, for everyone.
inline void protect(engine::testing::TestServer& s, std::vector<engine::Pos> positions) {
  s->core().is_protected = [positions](engine::Pos p, const std::string&) {
    for (engine::Pos q : positions)
      if (p == q) return true;
    return false;
  };
}

}  // namespace fireflies_test
