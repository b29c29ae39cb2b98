/*
 * Collects a line of text for each name in the registered content that leads nowhere. The
 * constructor notes the package names and the groups that items carry; run() then goes through
 * nodes, aliases, recipes and, on request, callbacks and decorations, passing names to item() or
 * node() with a description of where they stand. Those two decide whether a name is known or
 * excused, and failures end in one list without repeats. The groups are gathered only at
 * construction, so items must be registered before the walk object is made.
 */
#include "engine/testing/name_walk.h"

#include <optional>
#include <utility>

#include "engine/content/registry.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/server.h"

namespace engine::testing {

NameWalk::NameWalk(Server& server, NameWalkOptions options)
    : content_(server.content()), mapgen_(server.mapgen()), options_(std::move(options)) {
  for (const std::string& p : server.package_names()) loaded_.insert(p);
  // A rating of 0 does not count as membership, so a group in which items have only zero ratings
  // is reported as having no item.
  for (const std::string& name : content_.item_names())
    if (const ItemDef* def = content_.find_item(name))
      for (const auto& [g, rating] : def->groups)
        if (rating != 0) groups_.insert(g);
}

// The whole text is the key, so the same name missing twice at the same place gives one line, also
// when run() is called again. The set takes a copy first, which leaves the text free to be moved
// into the list.
void NameWalk::report_problem(std::string problem) {
  if (seen_.insert(problem).second) problems_.push_back(std::move(problem));
}

std::string NameWalk::report() const {
  std::string out;
  for (const std::string& p : problems_) out += p + "\n";
  return out;
}

// Excuses "foo:bar" when no package "foo" is loaded and no registered item starts with "foo:". A
// name with no colon, or with one at the start, has no prefix to judge by and is not excused.
// `always` skips the option, as run() does for alias targets.
bool NameWalk::excused(const std::string& name, bool always) const {
  if (!always && !options_.excuse_unloaded_packages) return false;
  const size_t colon = name.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (loaded_.count(name.substr(0, colon))) return false;
  // The colon stays in the prefix, so that "foo:" does not match an item "foobar:x".
  const std::string prefix = name.substr(0, colon + 1);
  for (const std::string& item : content_.item_names())
    if (item.starts_with(prefix)) return false;
  return true;
}

void NameWalk::group(const std::string& where, const std::string& text) {
  if (!options_.check_groups) return;
  // "group:a,b" asks for items in every group listed.
  const std::string rest = text.substr(6);
  // For "a,b" the first pass takes "a" and sets start to 2; the second takes "b", finds no comma
  // and ends. Each group is looked up on its own.
  for (size_t start = 0;;) {
    const size_t comma = rest.find(',', start);
    const std::string g =
        rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!groups_.count(g) && !options_.foreign_groups.count(g))
      report_problem(where + ": no item is in group " + g);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void NameWalk::item(const std::string& where, const std::string& text, bool groups_allowed) {
  if (text.empty()) return;
  if (text.starts_with("group:")) {
    if (groups_allowed)
      group(where, text);
    else
      report_problem(where + ": a group where an item belongs: " + text);
    return;
  }
  // The lookup needs the bare name, so the text is parsed first; an empty stack has no name to
  // check.
  const std::optional<ItemStack> stack = ItemStack::parse(text);
  if (!stack)
    report_problem(where + ": malformed item text \"" + text + "\"");
  else if (!stack->empty() && !content_.is_known_item(stack->name()) &&
           !excused(stack->name(), false))
    report_problem(where + ": unknown item " + stack->name());
}

void NameWalk::node(const std::string& where, const std::string& name) {
  if (name.empty()) return;
  // Unlike item(), this accepts a group at every call.
  if (name.starts_with("group:")) return group(where, name);
  if (!content_.is_known_node(name) && !excused(name, false))
    report_problem(where + ": unknown node " + name);
}

void NameWalk::walk_node(const NodeDef& def) {
  const std::string& name = def.name;
  if (def.drop.kind == NodeDrop::Kind::Text) item("drop of " + name, def.drop.text);
  if (def.drop.kind == NodeDrop::Kind::List)
    for (const DropEntry& e : def.drop.items)
      for (const std::string& t : e.items) item("drop of " + name, t);
  // node() lets an empty name pass, so a liquid lacking one of its forms needs the separate report
  // below.
  if (def.liquidtype != "none") {
    node("liquid source of " + name, def.liquid_alternative_source);
    node("liquid flowing of " + name, def.liquid_alternative_flowing);
    if (def.liquid_alternative_source.empty() || def.liquid_alternative_flowing.empty())
      report_problem("node " + name + ": a liquid without both of its forms");
  }
  // Groups in connection lists may stay empty (no node need carry them); names must exist.
  for (const std::string& c : def.connects_to)
    if (!c.starts_with("group:")) node("connections of " + name, c);
  node("placement prediction of " + name, def.node_placement_prediction);
  // The callback receives this walk, so what it finds through item() and node() joins the same
  // list.
  if (options_.node_fields) options_.node_fields(*this, def);
}

void NameWalk::walk_recipe(const CraftRecipe& r) {
  const std::string where = r.type == CraftRecipe::Type::Fuel
                                ? "fuel recipe of " + (r.items.empty() ? "nothing" : r.items[0])
                            : r.output.empty() ? std::string("a recipe without output")
                                               : "recipe of " + r.output;
  item(where, r.output);
  for (const auto& row : r.recipe)
    for (const std::string& cell : row) item(where, cell, true);
  for (const std::string& i : r.items) item(where, i, true);
  // The consumed side may be a group, like a recipe cell; what is left behind must be one definite
  // item.
  for (const auto& [consumed, left] : r.replacements) {
    item(where + " replacement", consumed, true);
    item(where + " replacement", left);
  }
  if (options_.recipe_fields) options_.recipe_fields(*this, r);
}

void NameWalk::walk_callbacks_and_decorations() {
  for (const auto& abm : content_.abms()) {
    const std::string where = "callback " + abm->label;
    for (const std::string& n : abm->nodenames) node(where, n);
    for (const std::string& n : abm->neighbors) node(where, n);
  }
  for (const DecorationDef& d : mapgen_.registered_decorations()) {
    const std::string where = "decoration " + d.name;
    for (const std::string& n : d.place_on) node(where, n);
    for (const std::string& n : d.decoration) node(where, n);
    for (const std::string& n : d.spawn_by) node(where, n);
    // Biomes are looked up in the map generator and get no excuse for unloaded packages.
    for (const std::string& b : d.biomes)
      if (!mapgen_.get_biome_id(b)) report_problem(where + ": unknown biome " + b);
  }
}

void NameWalk::run() {
  for (const std::string& name : content_.node_names()) {
    const NodeDef* def = content_.find_node(name);
    if (def && (!options_.nodes || options_.nodes(*def))) walk_node(*def);
  }
  for (const auto& [alias, target] : content_.aliases()) {
    if (options_.aliases && !options_.aliases(alias, target)) continue;
    const bool known = options_.alias_targets_are_nodes ? content_.is_known_node(target)
                                                        : content_.is_known_item(target);
    if (!known && !excused(target, true)) report_problem("alias " + alias + ": unknown " + target);
  }
  for (const CraftRecipe& r : content_.crafts().recipes())
    if (!options_.recipes || options_.recipes(r)) walk_recipe(r);
  if (options_.callbacks_and_decorations) walk_callbacks_and_decorations();
}

}  // namespace engine::testing
