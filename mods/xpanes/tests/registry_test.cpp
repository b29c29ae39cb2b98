// Every name the doors, keys, screwdriver and panes refer to (drops, door and gate fields,
// connection lists, recipes, older names) is registered once the base package is loaded.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/content/registry.h"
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
  std::vector<std::string> missing;
  auto item = [&](const std::string& text, const std::string& where) {
    if (text.empty()) return;
    std::optional<engine::ItemStack> stack = engine::ItemStack::parse(text);
    const std::string name = stack ? stack->name() : text;
    if (!reg.find_item(name)) missing.push_back(name + " (" + where + ")");
  };
  // A name, or a group some registered item belongs to.
  auto ingredient = [&](const std::string& text, const std::string& where) {
    if (text.empty()) return;
    if (text.rfind("group:", 0) == 0) {
      const std::string group = text.substr(6);
      bool any = false;
      for (const std::string& n : reg.item_names())
        if (reg.get_item_group(n, group) > 0) any = true;
      if (!any) missing.push_back(text + " (" + where + ")");
      return;
    }
    item(text, where);
  };

  // The walk below goes by owner: make sure owners are what it expects.
  ASSERT_EQ(reg.find_item("doors:door_wood")->owner, "doors");
  ASSERT_EQ(reg.find_item("xpanes:door_steel_bar_a")->owner, "xpanes");
  for (const std::string& name : reg.item_names()) {
    const engine::ItemDef* def = reg.find_item(name);
    if (!def || !OURS.count(def->owner)) continue;
    const engine::NodeDef* node = reg.find_node(name);
    if (!node) continue;
    if (node->drop.kind == engine::NodeDrop::Kind::Text) item(node->drop.text, name + " drop");
    for (const auto& entry : node->drop.items)
      for (const std::string& i : entry.items) item(i, name + " drop");
    // Groups in connection lists may stay empty (no node has "glass"); names must exist.
    for (const std::string& c : node->connects_to)
      if (c.rfind("group:", 0) != 0) item(c, name + " connects_to");
    if (const auto* door = node->ext.get<doors::DoorField>()) item(door->name, name + " door");
    if (const auto* gate = node->ext.get<doors::GateField>()) item(gate->gate, name + " gate");
  }
  for (const engine::CraftRecipe& r : reg.crafts().recipes()) {
    if (!OURS.count(r.owner)) continue;
    const std::string where = "recipe of " + (r.output.empty() ? r.items.at(0) : r.output);
    item(r.output, where);
    for (const auto& row : r.recipe)
      for (const std::string& cell : row) ingredient(cell, where);
    for (const std::string& i : r.items) ingredient(i, where);
  }

  for (const auto& [alias, target] : reg.aliases())
    if (ours(target)) item(target, "alias " + alias);

  EXPECT_TRUE(missing.empty()) << [&] {
    std::string all;
    for (const std::string& m : missing) all += m + "\n";
    return all;
  }();
}

}  // namespace
