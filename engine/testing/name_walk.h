#pragma once
// The check that every name the registered content refers to is registered: the drops,
// liquid forms, connection lists and placement predictions of nodes, the targets of aliases,
// the items, groups and replacements of recipes, and (when asked) the nodes of periodic
// callbacks and the nodes and biomes of decorations. A test chooses which part of the content
// is walked; names in its own extension records go through the field callbacks and item() or
// node().
//
//   engine::testing::NameWalk walk(s.server());
//   walk.run();
//   EXPECT_TRUE(walk.problems().empty()) << walk.report();

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/node_def.h"

namespace engine {
class ContentRegistry;
class Mapgen;
class Server;
}  // namespace engine

namespace engine::testing {

class NameWalk;

struct NameWalkOptions {
  // Which node definitions, recipes and aliases are walked; unset: all of them.
  std::function<bool(const NodeDef&)> nodes;
  std::function<bool(const CraftRecipe&)> recipes;
  std::function<bool(const std::string& alias, const std::string& target)> aliases;
  // Also the nodes of periodic callbacks and the nodes and biomes of decorations.
  bool callbacks_and_decorations = false;
  // "group:x" must name a group that some registered item carries (unless it is one of
  // `foreign_groups`, which recipes offer to items of packages from elsewhere).
  bool check_groups = true;
  std::set<std::string> foreign_groups;
  // An alias must lead to a node, not just to an item.
  bool alias_targets_are_nodes = false;
  // A name whose prefix is no loaded package, and under which nothing is registered, is
  // left to that package: always for alias targets, with this for every name.
  bool excuse_unloaded_packages = false;
  // Checks of a test's own fields, run for each walked node definition and recipe.
  std::function<void(NameWalk&, const NodeDef&)> node_fields;
  std::function<void(NameWalk&, const CraftRecipe&)> recipe_fields;
};

class NameWalk {
 public:
  explicit NameWalk(Server& server, NameWalkOptions options = {});

  // Walks what the options choose; problems add up over calls.
  void run();
  // Checks an item text that `where` refers to; `groups_allowed` where any item of a group
  // will do (a recipe cell).
  void item(const std::string& where, const std::string& text, bool groups_allowed = false);
  // Checks a node name (or "group:x") that `where` refers to.
  void node(const std::string& where, const std::string& name);

  // Every problem found, each once, in the order found.
  const std::vector<std::string>& problems() const { return problems_; }
  // The problems, one a line.
  std::string report() const;

 private:
  void report_problem(std::string problem);
  void group(const std::string& where, const std::string& text);
  bool excused(const std::string& name, bool always) const;
  void walk_node(const NodeDef& def);
  void walk_recipe(const CraftRecipe& r);
  void walk_callbacks_and_decorations();

  const ContentRegistry& content_;
  const Mapgen& mapgen_;
  NameWalkOptions options_;
  std::set<std::string> groups_;  // groups some item carries
  std::set<std::string> loaded_;  // package names
  std::vector<std::string> problems_;
  std::set<std::string> seen_;
};

}  // namespace engine::testing
