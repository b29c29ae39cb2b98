#pragma once
// A farming world: the package with its dependencies, time standing at noon unless a test
// moves it, a captured log, a pick that digs anything, and a player keeping the place active.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/farming/farming.h"

namespace farming_test {

constexpr engine::Pos UP{0, 1, 0};

inline engine::testing::TestOptions options(
    std::vector<std::pair<std::string, std::string>> settings = {},
    std::function<void(engine::Server&)> more = {}) {
  engine::testing::TestOptions o;
  o.packages = {"farming"};
  settings.emplace_back("time_speed", "0");
  o.settings = std::move(settings);
  o.load = [more = std::move(more)](engine::Server& s) {
    s.log().start_capture();
    engine::ItemDef pick;
    engine::ToolCapabilities caps;
    for (const char* g : {"cracky", "crumbly", "choppy", "snappy", "oddly_breakable_by_hand"})
      caps.groupcaps[g] = engine::ToolGroupCap{{{1, 0.0}, {2, 0.0}, {3, 0.0}}, 0, 3};
    pick.tool_capabilities = caps;
    s.content().register_tool("test:pick", std::move(pick));
    if (more) more(s);
  };
  return o;
}

inline farming::Farming& farming_of(engine::testing::TestServer& s) {
  return s->package<farming::Farming>();
}

// Noon, and "sam" floating beside `pos` so that the blocks around it are active.
inline engine::testing::TestPlayer player_near(engine::testing::TestServer& s, engine::Pos pos) {
  s->set_time_of_day(0.5);
  s->objects().player_physics = false;
  engine::testing::TestPlayer p = s.join("sam");
  p.set_pos(engine::Vec3(pos) + engine::Vec3{0.5, 0, 2.5});
  s.step(0.01);
  return p;
}

// Stone under `pos`, `ground` at `pos`.
inline void ground_at(engine::testing::TestServer& s, engine::Pos pos, const std::string& ground) {
  s.set_node(pos - UP, engine::Node("default:stone"));
  s.set_node(pos, engine::Node(ground));
}

// A water source walled in with stone (it cannot flow away) at `pos`.
inline void walled_water(engine::testing::TestServer& s, engine::Pos pos) {
  for (engine::Pos d : {engine::Pos{1, 0, 0}, engine::Pos{-1, 0, 0}, engine::Pos{0, 0, 1},
                        engine::Pos{0, 0, -1}, engine::Pos{0, -1, 0}})
    s.set_node(pos + d, engine::Node("default:stone"));
  s.set_node(pos, engine::Node("default:water_source"));
}

// The periodic callback with this label.
inline const engine::AbmDef& abm(engine::testing::TestServer& s, const std::string& label) {
  for (const auto& a : s.content().abms())
    if (a->label == label) return *a;
  throw std::logic_error("no periodic callback " + label);
}

inline std::vector<std::string> action_lines(engine::testing::TestServer& s) {
  std::vector<std::string> out;
  for (const engine::LogLine& l : s.log().captured())
    if (l.level == engine::LogLevel::Action) out.push_back(l.text);
  return out;
}

}  // namespace farming_test
