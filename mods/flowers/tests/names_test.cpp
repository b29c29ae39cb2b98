// With the base package, dyes, wool, flowers and vessels loaded, every name a definition,
// recipe, alias, periodic callback or decoration refers to is registered (for groups: some
// item carries each group named), under both kinds of map generator.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/mapgen/mapgen.h"
#include "engine/testing/test_server.h"

namespace {

using engine::ContentRegistry;
using engine::ItemStack;
using engine::testing::TestOptions;
using engine::testing::TestServer;

struct Walk {
  const ContentRegistry& content;
  const engine::Mapgen& mapgen;
  std::set<std::string> groups;
  std::set<std::string> problems;
  std::set<std::string> loaded;  // package names

  explicit Walk(engine::Server& s) : content(s.content()), mapgen(s.mapgen()) {
    for (const std::string& p : s.package_names()) loaded.insert(p);
    for (const std::string& name : content.item_names())
      if (const engine::ItemDef* def = content.find_item(name))
        for (const auto& [g, rating] : def->groups)
          if (rating != 0) groups.insert(g);
  }

  // Names of packages that are not loaded (the base package names the stairs and walls that
  // moss grows on) are theirs to register.
  bool optional(const std::string& name) const {
    const size_t colon = name.find(':');
    return colon != std::string::npos && colon > 0 && !loaded.count(name.substr(0, colon));
  }

  // An item text, or "group:a,b" where groups are allowed.
  void item(const std::string& where, const std::string& text, bool groups_allowed) {
    if (text.empty()) return;
    if (text.rfind("group:", 0) == 0) {
      if (!groups_allowed) problems.insert(where + ": a group where an item belongs: " + text);
      std::string rest = text.substr(6);
      for (size_t start = 0;;) {
        size_t comma = rest.find(',', start);
        const std::string g = rest.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!groups.count(g)) problems.insert(where + ": no item is in group " + g);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      return;
    }
    std::optional<ItemStack> stack = ItemStack::parse(text);
    if (!stack)
      problems.insert(where + ": malformed item text \"" + text + "\"");
    else if (!stack->empty() && !content.is_known_item(stack->name()) && !optional(stack->name()))
      problems.insert(where + ": unknown item " + stack->name());
  }
  void node(const std::string& where, const std::string& text) {
    if (text.rfind("group:", 0) == 0) return item(where, text, true);
    if (!content.is_known_node(text) && !optional(text)) problems.insert(where + ": unknown node " + text);
  }

  void run() {
    for (const std::string& name : content.node_names()) {
      const engine::NodeDef* def = content.find_node(name);
      if (!def) continue;
      if (def->drop.kind == engine::NodeDrop::Kind::Text) item("drop of " + name, def->drop.text, false);
      for (const engine::DropEntry& e : def->drop.items)
        for (const std::string& t : e.items) item("drop of " + name, t, false);
    }
    for (const auto& [alias, target] : content.aliases())
      if (!content.is_known_item(target) && !optional(target)) problems.insert("alias " + alias + ": unknown " + target);
    for (const engine::CraftRecipe& r : content.crafts().recipes()) {
      const std::string where =
          !r.output.empty() ? "recipe of " + r.output
          : r.items.empty() ? std::string("a recipe without output")
                            : "fuel recipe of " + r.items[0];
      item(where, r.output, false);
      for (const auto& row : r.recipe)
        for (const std::string& cell : row) item(where, cell, true);
      for (const std::string& i : r.items) item(where, i, true);
    }
    for (const auto& abm : content.abms())
      for (const std::string& n : abm->nodenames) node("callback " + abm->label, n);
    for (const engine::DecorationDef& d : mapgen.registered_decorations()) {
      const std::string where = "decoration " + d.name;
      for (const std::string& n : d.place_on) node(where, n);
      for (const std::string& n : d.decoration) node(where, n);
      for (const std::string& n : d.spawn_by) node(where, n);
      for (const std::string& b : d.biomes)
        if (!mapgen.get_biome_id(b)) problems.insert(where + ": unknown biome " + b);
    }
  }
};

std::string joined(const std::set<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += s + "\n";
  return out;
}

TestOptions these_packages(const std::string& mg_name) {
  TestOptions o;
  o.packages = {"dye", "wool", "flowers", "vessels"};
  o.settings = {{"mg_name", mg_name}};
  return o;
}

TEST(Names, EveryNameReferredToIsRegistered) {
  for (const char* mg_name : {"singlenode", "v6"}) {
    SCOPED_TRACE(mg_name);
    TestServer s(these_packages(mg_name));
    Walk walk(s.server());
    walk.run();
    EXPECT_TRUE(walk.problems.empty()) << joined(walk.problems);
  }
}

TEST(Names, TheWalkFindsDanglingNames) {
  TestOptions o = these_packages("singlenode");
  o.load = [](engine::Server& s) {
    engine::NodeDef bad;
    bad.drop = engine::NodeDrop::of_text("test:nothing");
    s.content().register_node("test:bad", bad);
    engine::CraftRecipe r;
    r.type = engine::CraftRecipe::Type::Shapeless;
    r.output = "test:bad";
    r.items = {"group:dye,color_no_such_colour", "test:missing"};
    s.content().crafts().register_craft(r);
    engine::DecorationDef d;
    d.name = "test:deco";
    d.place_on = {"default:dirt"};
    d.decoration = {"test:no_node"};
    d.biomes = {"no_biome"};
    s.mapgen().register_decoration(d);
  };
  TestServer s(o);
  Walk walk(s.server());
  walk.run();
  const std::string text = joined(walk.problems);
  for (const char* want : {"drop of test:bad: unknown item test:nothing",
                           "no item is in group color_no_such_colour",
                           "unknown item test:missing", "decoration test:deco: unknown node test:no_node",
                           "decoration test:deco: unknown biome no_biome"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

}  // namespace
