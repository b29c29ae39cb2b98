/*
 * Turns a short description of a test world into the options a test server starts with, and offers
 * small steps for acting on the running server. The options carry a load callback that fills the
 * content registry; by default it registers one fixed set of items through the three registration
 * helpers. Creative play can be had in two ways, by the world setting before the start or by
 * granting the privilege to a player afterwards, and tests combine the two. The creative list is
 * read back as plain item names.
 */
#pragma once
// Shared helpers of the creative tests: a server with the creative inventory and a few test
// items of every kind.

#include <functional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "mods/creative/creative.h"
#include "mods/lumra/lumra.h"

namespace creative_test {

inline bool has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

inline void craftitem(engine::Server& s, const std::string& name, const std::string& desc,
                      engine::Groups groups = {}) {
  engine::ItemDef def;
  def.description = desc;
  def.groups = std::move(groups);
  s.content().register_craftitem(name, std::move(def));
}

inline void node(engine::Server& s, const std::string& name, const std::string& desc,
                 engine::Groups groups = {}) {
  engine::NodeDef def;
  def.description = desc;
  def.groups = std::move(groups);
  // Set after the caller's groups are moved in, so it replaces a value given there. It lets the
  // hand dig these nodes.
  def.groups["dig_immediate"] = 3;
  s.content().register_node(name, std::move(def));
}

inline void tool(engine::Server& s, const std::string& name, const std::string& desc,
                 engine::Groups groups = {}) {
  engine::ItemDef def;
  def.description = desc;
  def.groups = std::move(groups);
  s.content().register_tool(name, std::move(def));
}

// Items of each kind, items that the groups sort elsewhere, and hidden ones.
inline void register_items(engine::Server& s) {
  node(s, "test:block", "Block");
  node(s, "test:stone", "Stone");
  tool(s, "test:pick", "Pick");
  craftitem(s, "test:lump", "Lump");
  craftitem(s, "test:hidden", "Hidden", {{"not_in_creative_inventory", 1}});
  // Rating 2 is there to contrast with the 1 above: the tab tests expect this item to be listed
  // and the other one to be absent.
  craftitem(s, "test:rated2", "Rated Two", {{"not_in_creative_inventory", 2}});
  craftitem(s, "test:nodesc", "");
  craftitem(s, "test:tool_tagged", "Tagged Tool", {{"tool", 1}});
  // Registered as a tool, yet the tests expect it under Nodes and nowhere else but All, so the
  // node group outranks both the registration and the craftitem group.
  tool(s, "test:node_tagged", "Tagged Node", {{"node", 1}, {"craftitem", 1}});
}

struct Options {
  bool creative_world = false;
  std::function<void(engine::Server&)> load = register_items;
  std::vector<std::string> packages = {"creative"};
};

inline engine::testing::TestOptions options(const Options& o) {
  engine::testing::TestOptions t;
  t.packages = o.packages;
  if (o.creative_world) t.settings.emplace_back("creative_mode", "true");
  t.load = o.load;
  return t;
}

// The item names of the player's creative list, in order.
inline std::vector<std::string> creative_list(engine::Server& s, const std::string& player) {
  std::vector<std::string> names;
  engine::Inventory* inv = s.detached_inventories().get("creative_" + player);
  // A missing inventory, a missing list and a list without stacks all give an empty result, so an
  // empty result alone does not tell them apart.
  if (!inv || !inv->get_list("main")) return names;
  for (const auto& stack : inv->get_list("main")->items()) names.push_back(stack.name());
  return names;
}

inline void grant(engine::Server& s, const std::string& player) {
  s.grant_privilege(player, "creative", "");
}

}  // namespace creative_test
