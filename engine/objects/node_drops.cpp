/*
 * Turns a node's drop rule into item stacks. The definition is looked up by name, and the kind of
 * rule picks the path: the node itself, one item text, or a list whose entries pass a limit, a
 * chance and a tool test in that order. Item texts from both rule kinds go through one parsing
 * helper, which leaves out what gives no item. Nothing is kept between calls except the state of
 * the random source the caller passes in.
 */
#include "engine/objects/node_drops.h"

#include <optional>

#include "engine/content/registry.h"
#include "engine/core/random.h"

namespace engine {

namespace {

// The colour part of param2 for coloured node kinds (nullopt for kinds without a palette).
std::optional<int> palette_index_of(const std::string& paramtype2, uint8_t param2) {
  if (paramtype2 == "color") return param2;
  // Dividing and multiplying back clears the low bits that hold the direction but leaves the
  // colour bits where they are. For "colorfacedir" a param2 of 70 gives 70 / 32 = 2, then 64, not
  // 2.
  if (paramtype2 == "colorfacedir" || paramtype2 == "colordegrotate") return (param2 / 32) * 32;
  if (paramtype2 == "color4dir") return (param2 / 4) * 4;
  if (paramtype2 == "colorwallmounted") return (param2 / 8) * 8;
  return std::nullopt;
}

bool tool_matches(const DropEntry& entry, const std::string& toolname,
                  const ContentRegistry& content) {
  if (entry.tools.empty() && entry.tool_groups.empty()) return true;
  for (const std::string& t : entry.tools) {
    // A lone "~" leaves an empty text to search for, which is found in any tool name, the empty
    // one included.
    if (!t.empty() && t[0] == '~') {
      // A plain substring test: the text is never read as a pattern.
      if (toolname.find(t.substr(1)) != std::string::npos) return true;
    } else if (t == toolname) {
      return true;
    }
  }
  // Reached only when no name matched, so groups widen an entry's choice of tools and never narrow
  // it.
  for (const std::string& g : entry.tool_groups)
    if (content.get_item_group(toolname, g) != 0) return true;
  return false;
}

void add_item_text(std::vector<ItemStack>& out, std::string_view text,
                   const ContentRegistry& content, std::optional<int> palette_index) {
  std::optional<ItemStack> stack = ItemStack::parse(text, content);
  // A text that fails to parse and one that parses to an empty stack are both left out, so the
  // result holds no empty stacks from here.
  if (!stack || stack->empty()) return;
  if (palette_index) stack->meta().set_int("palette_index", *palette_index);
  out.push_back(std::move(*stack));
}

}  // namespace

std::vector<ItemStack> get_node_drops(const ContentRegistry& content, const Node& node,
                                      const std::string& toolname, Random& random) {
  std::vector<ItemStack> out;
  const NodeDef* def = content.find_node(node.name);
  if (!def) {
    // With no definition there is no rule to read, so the name itself is given back. An empty name
    // gives nothing.
    if (!node.name.empty()) out.emplace_back(node.name, 1);
    return out;
  }
  const NodeDrop& drop = def->drop;
  switch (drop.kind) {
    case NodeDrop::Kind::Self:
      out.emplace_back(def->name.empty() ? node.name : def->name, 1);
      return out;
    case NodeDrop::Kind::Text:
      // No palette index is passed: a colour is handed on only by list entries with
      // `inherit_color`.
      add_item_text(out, drop.text, content, std::nullopt);
      return out;
    case NodeDrop::Kind::List:
      break;
  }
  const std::optional<int> palette = palette_index_of(def->paramtype2, node.param2);
  int taken = 0;
  for (const DropEntry& entry : drop.items) {
    // The limit counts entries, not stacks: with `max_items` 1, a taken entry of three items still
    // gives all three. Since the first matches win, rare entries must stand before common ones to
    // have a chance.
    if (drop.max_items > 0 && taken >= drop.max_items) break;
    bool good_rarity = true;
    // The draw comes before the tool test, so an entry meant for another tool uses up a random
    // number too. Swapping the two tests would change the results for a given random state. A
    // rarity of 1 or less draws nothing.
    if (entry.rarity > 1) good_rarity = random.next(1, entry.rarity) == 1;
    if (!good_rarity || !tool_matches(entry, toolname, content)) continue;
    ++taken;
    for (const std::string& text : entry.items)
      add_item_text(out, text, content, entry.inherit_color ? palette : std::nullopt);
  }
  return out;
}

}  // namespace engine
