#pragma once
// Servers with the stair package, craft and fuel queries, and aiming a player's line of
// sight at an exact point.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/item_actions.h"
#include "engine/testing/test_server.h"
#include "mods/stairs/stairs.h"

namespace stairs_test {

using engine::ItemStack;
using engine::Vec3;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

inline TestOptions with_stairs(std::vector<std::pair<std::string, std::string>> settings = {},
                               std::function<void(engine::Server&)> load = {}) {
  TestOptions o;
  o.packages = {"stairs"};
  o.settings = std::move(settings);
  o.load = std::move(load);
  return o;
}

inline stairs::Stairs& pkg(engine::Server& s) { return s.package<stairs::Stairs>(); }

// The output of the craft grid (`width` columns, "" for an empty cell), "" when none.
inline std::string craft(TestServer& s, const std::vector<std::string>& cells, int width) {
  std::vector<ItemStack> grid;
  for (const std::string& c : cells) grid.push_back(c.empty() ? ItemStack() : ItemStack(c));
  return s.content()
      .crafts()
      .get_craft_result(engine::CraftMethod::Normal, width, grid, s.content())
      .item.to_string();
}

// The burn time of one item (0 when it is no fuel).
inline double burntime(TestServer& s, const std::string& item) {
  return s.content()
      .crafts()
      .get_craft_result(engine::CraftMethod::Fuel, 1, {ItemStack(item)}, s.content())
      .time;
}

// Puts the player's feet at `feet` and turns its line of sight to pass through `target`.
inline void aim(TestPlayer& p, Vec3 feet, Vec3 target) {
  p.set_pos(feet);
  const Vec3 d = target - engine::eye_position(p.ref());
  p.ref().set_look_horizontal(std::atan2(-d.x, d.z));
  p.ref().set_look_vertical(-std::asin(d.y / d.length()));
}

}  // namespace stairs_test
