// Every name the doors, keys, screwdriver and panes refer to (drops, door and gate fields,
// connection lists, recipes, older names) is registered once the base package is loaded.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/content/registry.h"
#include "engine/testing/name_walk.h"
#include "engine/testing/test_server.h"
#include "mods/doors/doors.h"

namespace {

const std::set<std::string> OURS = {"doors", "keys", "screwdriver", "xpanes"};

bool ours(const std::string& name) {
  const size_t colon = name.find(':');
  return colon != std::string::npos && OURS.count(name.substr(0, colon));
}

TEST(Registry, EveryReferredNameIsRegistered) {
  engine::testing::TestServer s({"doors", "keys", "screwdriver", "xpanes"});
  const engine::ContentRegistry& reg = s.content();
  // The walk below goes by owner: make sure owners are what it expects.
  ASSERT_EQ(reg.find_item("doors:door_wood")->owner, "doors");
  ASSERT_EQ(reg.find_item("xpanes:door_steel_bar_a")->owner, "xpanes");

  engine::testing::NameWalkOptions o;
  o.nodes = [](const engine::NodeDef& def) { return OURS.count(def.owner) > 0; };
  o.recipes = [](const engine::CraftRecipe& r) { return OURS.count(r.owner) > 0; };
  o.aliases = [](const std::string&, const std::string& target) { return ours(target); };
  o.node_fields = [](engine::testing::NameWalk& walk, const engine::NodeDef& node) {
    if (const auto* door = node.ext.get<doors::DoorField>())
      walk.item("door of " + node.name, door->name);
    if (const auto* gate = node.ext.get<doors::GateField>())
      walk.item("gate of " + node.name, gate->gate);
  };
  engine::testing::NameWalk walk(s.server(), o);
  walk.run();
  EXPECT_TRUE(walk.problems().empty()) << walk.report();
}

}  // namespace
