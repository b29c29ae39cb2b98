#pragma once
// A room for the door tests: a stone floor, two players (sam and bob) standing on it, a
// digging tool, protection that the test switches on per position, and the protection
// violations reported.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/doors/doors.h"

namespace doors_test {

using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// A tool that digs every dig group of every level at once and never wears.
inline engine::ItemDef all_digging_tool() {
  engine::ItemDef def;
  def.description = "Test Pick";
  engine::ToolCapabilities caps;
  for (const char* group : {"cracky", "crumbly", "choppy", "snappy", "oddly_breakable_by_hand"})
    caps.groupcaps[group] = engine::ToolGroupCap{{{1, 0.0}, {2, 0.0}, {3, 0.0}}, 0, 3};
  def.tool_capabilities = caps;
  return def;
}

// Options for a server with the doors (and whatever else is named), the test pick and the
// test's own registrations.
inline TestOptions with_doors(std::vector<std::string> packages = {"doors"},
                              std::vector<std::pair<std::string, std::string>> settings = {},
                              std::function<void(engine::Server&)> more = {}) {
  TestOptions o;
  o.packages = std::move(packages);
  o.settings = std::move(settings);
  o.load = [more = std::move(more)](engine::Server& s) {
    s.content().register_tool("test:pick", all_digging_tool());
    if (more) more(s);
  };
  return o;
}

// The look (yaw in degrees) that gives each horizontal facing: +z, +x, -z, -x.
inline double yaw_for(int facing) {
  constexpr double YAW[4] = {0, -90, 180, 90};
  return YAW[facing % 4];
}

struct Room {
  TestServer s;
  TestPlayer sam, bob;
  // Positions protected against everyone but their owner.
  std::shared_ptr<std::map<Pos, std::string>> protected_at =
      std::make_shared<std::map<Pos, std::string>>();
  // "name x,y,z" of every protection violation reported.
  std::shared_ptr<std::vector<std::string>> violations =
      std::make_shared<std::vector<std::string>>();

  explicit Room(TestOptions options = with_doors())
      : s(std::move(options)), sam(s.join("sam")), bob(s.join("bob")) {
    for (int x = -3; x <= 3; ++x)
      for (int z = -3; z <= 3; ++z) s.set_node({x, 0, z}, "default:stone");
    sam.set_pos({0, 1, -3});
    bob.set_pos({2, 1, -3});
    auto prot = protected_at;
    s->core().is_protected = [prot](Pos pos, const std::string& name) {
      auto it = prot->find(pos);
      return it != prot->end() && it->second != name;
    };
    auto seen = violations;
    s->core().record_protection_violation = [seen](Pos pos, const std::string& name) {
      seen->push_back(name + " " + engine::pos_text(pos));
    };
    sam.events();
    bob.events();
  }

  doors::Doors& doors() { return s->package<doors::Doors>(); }
  const engine::NodeDef& def(const std::string& name) {
    const engine::NodeDef* d = s.content().find_node(name);
    if (!d) throw std::runtime_error("no node " + name);
    return *d;
  }
  engine::NodeMetaRef meta(Pos p) { return s.meta(p); }

  // `p` places a door item into the cell `cell` (pointing at the floor below it) facing
  // `facing`.
  void place(TestPlayer& p, const std::string& item, Pos cell, int facing = 0) {
    p.give(item).look(yaw_for(facing), 0).place(cell - Pos{0, 1, 0}, engine::Face::PosY);
  }
  // Puts `stack` into the player's eighth slot and wields it.
  static void hold(TestPlayer& p, const ItemStack& stack) {
    p.inv().set_stack("main", 7, stack);
    p.wield(8);
  }
  // A key bound to `secret`.
  static ItemStack key(const std::string& secret, const std::string& name = "keys:key") {
    ItemStack k(name);
    k.meta().set_string("secret", secret);
    return k;
  }
  // Sounds a player heard: "name gain range" each.
  static std::vector<std::string> sounds(TestPlayer& p) {
    std::vector<std::string> out;
    for (const auto& e : p.events("sound"))
      out.push_back(e.get("name") + " " + e.get("gain") + " " + e.get("max_hear_distance"));
    return out;
  }
};

// A node as "name param2" (param1 holds light, which the tests leave aside).
inline std::string np(const engine::Node& n) { return n.name + " " + std::to_string(n.param2); }
inline std::string np(const std::string& name, int param2) {
  return name + " " + std::to_string(param2);
}

// A world folder of its own for one test.
using TempWorld = engine::testing::TempDir;

}  // namespace doors_test
