#pragma once
// Servers with the flowers package where time stands still, a digging tool, and helpers to
// set the light and build the places plants grow in.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/flowers/flowers.h"

namespace flowers_test {

inline engine::testing::TestOptions still_time(
    std::vector<std::pair<std::string, std::string>> settings = {}, uint64_t seed = 12345,
    std::function<void(engine::Server&)> more = {}) {
  engine::testing::TestOptions o;
  o.packages = {"flowers"};
  o.seed = seed;
  settings.emplace_back("time_speed", "0");
  o.settings = std::move(settings);
  o.load = [more = std::move(more)](engine::Server& s) {
    engine::ItemDef pick;
    pick.description = "Test Pick";
    engine::ToolCapabilities caps;
    for (const char* group : {"cracky", "crumbly", "choppy", "snappy", "oddly_breakable_by_hand"})
      caps.groupcaps[group] = engine::ToolGroupCap{{{1, 0.0}, {2, 0.0}, {3, 0.0}}, 0, 3};
    pick.tool_capabilities = caps;
    s.content().register_tool("test:pick", pick);
    s.log().start_capture();
    if (more) more(s);
  };
  return o;
}

inline flowers::Flowers& pkg(engine::testing::TestServer& s) {
  return s->package<flowers::Flowers>();
}

// Fills the box with one node.
inline void fill(engine::testing::TestServer& s, engine::Pos a, engine::Pos b,
                 const std::string& node) {
  for (int32_t z = a.z; z <= b.z; ++z)
    for (int32_t y = a.y; y <= b.y; ++y)
      for (int32_t x = a.x; x <= b.x; ++x) s.set_node({x, y, z}, engine::Node(node));
}

// Sets a time of day at which the light at `pos` (under the open sky) is `light`; fails the
// test when no such time comes before noon.
inline void set_light_by_time(engine::testing::TestServer& s, engine::Pos pos, int light) {
  for (double t = 0.0; t <= 0.5; t += 0.0005) {
    if (s.map().get_node_light(pos, t) == std::optional<int>(light)) {
      s->set_time_of_day(t);
      return;
    }
  }
  ADD_FAILURE() << "no time of day gives light " << light;
}

// The positions in the box holding `name`.
inline std::vector<engine::Pos> where(engine::testing::TestServer& s, engine::Pos a,
                                      engine::Pos b, const std::string& name) {
  std::vector<engine::Pos> out;
  for (int32_t z = a.z; z <= b.z; ++z)
    for (int32_t y = a.y; y <= b.y; ++y)
      for (int32_t x = a.x; x <= b.x; ++x)
        if (s.node({x, y, z}).name == name) out.push_back({x, y, z});
  return out;
}

}  // namespace flowers_test
