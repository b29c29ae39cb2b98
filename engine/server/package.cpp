/*
 * Works out which packages to load and in what order. The wanted names are widened to everything
 * they depend on, directly or not; the result is then read off the catalogue, so the order of
 * `wanted` has no effect on it. A last pass checks that order and throws instead of sorting.
 */
#include "engine/server/package.h"

#include <map>
#include <set>
#include <stdexcept>

namespace engine {

// The returned pointers point into `catalog`, which must outlive them unchanged.
std::vector<const PackageInfo*> resolve_load_order(const PackageCatalog& catalog,
                                                   const std::vector<std::string>& wanted) {
  std::map<std::string, const PackageInfo*, std::less<>> by_name;
  for (const auto& p : catalog) by_name[p.name] = &p;

  std::set<std::string, std::less<>> chosen;
  if (wanted.empty()) {
    for (const auto& p : catalog) chosen.insert(p.name);
  } else {
    // Walk the dependency graph with an explicit stack.
    // Each entry: a package and the one that needs it ("" for a wanted one).
    std::vector<std::pair<std::string, std::string>> todo;
    for (auto w = wanted.rbegin(); w != wanted.rend(); ++w) todo.emplace_back(*w, "");
    while (!todo.empty()) {
      auto [name, parent] = std::move(todo.back());
      todo.pop_back();
      auto it = by_name.find(name);
      if (it == by_name.end())
        throw std::runtime_error(parent.empty() ? "unknown package \"" + name + "\""
                                                : "unknown package \"" + name +
                                                      "\" (a dependency of " + parent + ")");
      // A package reached twice is expanded once, which also ends the walk on a dependency cycle.
      if (!chosen.insert(name).second) continue;
      for (const auto& d : it->second->depends) todo.emplace_back(d, name);
    }
  }
  std::vector<const PackageInfo*> order;
  for (const auto& p : catalog)
    if (chosen.count(p.name)) order.push_back(&p);
  // Dependencies must come first in the catalogue.
  std::set<std::string, std::less<>> seen;
  // A cycle throws here too, as no order satisfies it.
  for (const auto* p : order) {
    for (const auto& d : p->depends)
      if (!seen.count(d))
        throw std::runtime_error("package " + p->name + " depends on " + d +
                                 ", which loads after it");
    seen.insert(p->name);
  }
  return order;
}

}  // namespace engine
