// The package loads, and every name its definitions and recipes refer to is registered. The
// walk is generic: it covers whatever the loaded packages register.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "mods/default/tests/fixture.h"

namespace {

using engine::ContentRegistry;
using engine::ItemStack;
using engine::testing::TestServer;

// Groups that no item of this game carries on purpose: recipes offer them to the items of
// packages from elsewhere (thread for the animal tools, unicolour dyes for the guide book).
const std::set<std::string> FOREIGN_GROUPS = {"thread", "unicolor_green"};

struct Walk {
  const ContentRegistry& content;
  bool check_groups;  // "group:x" must name a group some item carries
  std::set<std::string> groups;
  std::vector<std::string> problems;  // each once, in the order found
  std::set<std::string> seen;

  void report(std::string problem) {
    if (seen.insert(problem).second) problems.push_back(std::move(problem));
  }

  explicit Walk(const ContentRegistry& c, bool groups_too) : content(c), check_groups(groups_too) {
    for (const std::string& name : c.item_names())
      if (const engine::ItemDef* def = c.find_item(name))
        for (const auto& [g, rating] : def->groups)
          if (rating != 0) groups.insert(g);
  }

  void item(const std::string& where, const std::string& text, bool groups_allowed) {
    if (text.empty()) return;
    if (text.rfind("group:", 0) == 0) {
      if (!groups_allowed) {
        report(where + ": a group where an item belongs: " + text);
        return;
      }
      if (!check_groups) return;
      // "group:a,b" asks for items in every group listed.
      std::string rest = text.substr(6);
      size_t start = 0;
      while (start <= rest.size()) {
        size_t comma = rest.find(',', start);
        std::string g =
            rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!groups.count(g) && !FOREIGN_GROUPS.count(g))
          report(where + ": no item is in group " + g);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      return;
    }
    std::optional<ItemStack> stack = ItemStack::parse(text);
    if (!stack) {
      report(where + ": malformed item text \"" + text + "\"");
      return;
    }
    if (!stack->empty() && !content.is_known_item(stack->name()))
      report(where + ": unknown item " + stack->name());
  }

  // Whether the package a name's prefix names registered anything: aliases may name the
  // nodes of a package that loads later or not at all (the map generator's stair roles).
  bool prefix_loaded(const std::string& name) const {
    size_t colon = name.find(':');
    if (colon == std::string::npos) return true;
    const std::string prefix = name.substr(0, colon + 1);
    for (const std::string& item : content.item_names())
      if (item.rfind(prefix, 0) == 0) return true;
    return false;
  }

  void node(const std::string& where, const std::string& name) {
    if (!name.empty() && !content.is_known_node(name)) report(where + ": unknown node " + name);
  }

  void run() {
    for (const std::string& name : content.item_names()) {
      const engine::NodeDef* def = content.find_node(name);
      if (!def) continue;
      const std::string where = "node " + name;
      switch (def->drop.kind) {
        case engine::NodeDrop::Kind::Self:
          break;
        case engine::NodeDrop::Kind::Text:
          item(where + " drop", def->drop.text, false);
          break;
        case engine::NodeDrop::Kind::List:
          for (const engine::DropEntry& e : def->drop.items)
            for (const std::string& t : e.items) item(where + " drop", t, false);
          break;
      }
      if (def->liquidtype != "none") {
        node(where + " liquid source", def->liquid_alternative_source);
        node(where + " liquid flowing", def->liquid_alternative_flowing);
        if (def->liquid_alternative_source.empty() || def->liquid_alternative_flowing.empty())
          report(where + ": a liquid without both of its forms");
      }
      for (const std::string& c : def->connects_to)
        if (c.rfind("group:", 0) != 0) node(where + " connects to", c);
      if (!def->node_placement_prediction.empty())
        node(where + " placement prediction", def->node_placement_prediction);
    }
    for (const auto& [alias, target] : content.aliases())
      if (!content.is_known_item(target) && prefix_loaded(target))
        report("alias " + alias + ": unknown " + target);
    for (const engine::CraftRecipe& r : content.crafts().recipes()) {
      const std::string where =
          r.type == engine::CraftRecipe::Type::Fuel
              ? "fuel recipe of " + (r.items.empty() ? std::string("nothing") : r.items[0])
              : "recipe of " + r.output;
      item(where + " output", r.output, false);
      for (const auto& row : r.recipe)
        for (const std::string& cell : row) item(where, cell, true);
      for (const std::string& i : r.items) item(where, i, true);
      for (const auto& [consumed, left] : r.replacements) {
        item(where + " replacement", consumed, true);
        item(where + " replacement", left, false);
      }
    }
  }
};

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += s + "\n";
  return out;
}

TEST(PackageLoad, EveryNameTheBasePackageRefersToIsRegistered) {
  TestServer s({"default"});
  Walk walk(s.content(), false);
  walk.run();
  EXPECT_TRUE(walk.problems.empty()) << joined(walk.problems);
}

TEST(PackageLoad, EveryNameAnyPackageRefersToIsRegisteredWhenAllAreLoaded) {
  engine::testing::TestOptions all;  // no package list: every package of the game
  TestServer s(all);
  Walk walk(s.content(), true);
  walk.run();
  EXPECT_TRUE(walk.problems.empty()) << joined(walk.problems);
}

TEST(PackageLoad, TheWalkFindsDanglingNames) {
  // The checker itself: a definition naming unknown things is reported.
  TestServer s(default_test::with_default({}, [](engine::Server& sv) {
    engine::NodeDef bad;
    bad.description = "Bad";
    bad.drop = engine::NodeDrop::of_text("test:nothing 3");
    bad.liquidtype = "source";
    bad.liquid_alternative_source = "test:bad";
    bad.liquid_alternative_flowing = "test:no_flowing";
    sv.content().register_node("test:bad", bad);
    engine::CraftRecipe r;
    r.type = engine::CraftRecipe::Type::Shapeless;
    r.output = "test:bad";
    r.items = {"test:missing", "group:no_such_group"};
    sv.content().crafts().register_craft(r);
  }));
  Walk walk(s.content(), true);
  walk.run();
  const std::string text = joined(walk.problems);
  EXPECT_NE(text.find("unknown item test:nothing"), std::string::npos) << text;
  EXPECT_NE(text.find("unknown node test:no_flowing"), std::string::npos) << text;
  EXPECT_NE(text.find("unknown item test:missing"), std::string::npos) << text;
  EXPECT_NE(text.find("no item is in group no_such_group"), std::string::npos) << text;
}

}  // namespace
