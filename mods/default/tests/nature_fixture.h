#pragma once
// Helpers for the tests of plants, trees and natural processes: a world where time stands
// still at noon, a player keeping the blocks around a place active, snapshots of a box of
// nodes, and the periodic callbacks by label.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/world/map.h"
#include "mods/default/tests/fixture.h"

namespace default_test {

// The base package with time standing still (the test sets the time of day itself) and
// the log kept for reading back.
inline engine::testing::TestOptions still_time(
    std::vector<std::pair<std::string, std::string>> settings = {},
    std::function<void(engine::Server&)> more = {}) {
  settings.emplace_back("time_speed", "0");
  return with_default(std::move(settings), [more = std::move(more)](engine::Server& s) {
    s.log().start_capture();
    if (more) more(s);
  });
}

// Joins "sam" floating next to `pos`, so that the blocks there are active (timers and
// periodic callbacks run) and the player can reach it.
inline engine::testing::TestPlayer player_near(engine::testing::TestServer& s, engine::Pos pos,
                                               const std::string& name = "sam") {
  s->objects().player_physics = false;  // players stay where they are put
  engine::testing::TestPlayer p = s.join(name);
  p.set_pos(engine::Vec3(pos) + engine::Vec3{0.5, 0, 2.5});
  s.step(0.01);  // the blocks around the player load and become active
  return p;
}

// Every node of a box, by position.
using Snapshot = std::map<engine::Pos, engine::Node>;
inline Snapshot snapshot(engine::testing::TestServer& s, engine::Pos min, engine::Pos max) {
  Snapshot out;
  for (int32_t z = min.z; z <= max.z; ++z)
    for (int32_t y = min.y; y <= max.y; ++y)
      for (int32_t x = min.x; x <= max.x; ++x) out[{x, y, z}] = s.node({x, y, z});
  return out;
}

// A periodic node callback by its label, or nullptr.
inline const engine::AbmDef* abm(engine::testing::TestServer& s, const std::string& label) {
  for (const auto& a : s.content().abms())
    if (a->label == label) return a.get();
  return nullptr;
}

// Walls a position in on its four sides and above with stone, so that no light reaches it.
inline void enclose(engine::testing::TestServer& s, engine::Pos p) {
  for (engine::Pos d : {engine::Pos{1, 0, 0}, engine::Pos{-1, 0, 0}, engine::Pos{0, 0, 1},
                        engine::Pos{0, 0, -1}, engine::Pos{0, 1, 0}})
    s.set_node(p + d, engine::Node("default:stone"));
}

}  // namespace default_test
