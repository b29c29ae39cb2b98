#pragma once
// What digging a node gives: the node's `drop` rule evaluated for the digging tool.

#include <string>
#include <vector>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"

namespace engine {

class ContentRegistry;
class Random;

// The items a node gives when dug with the item named `toolname` ("" = the hand or nothing).
// - no drop rule: the node itself, one item (an unregistered node gives its own name too, so
//   that nothing is lost);
// - a drop text: that item text with its count ("default:clay_lump 4"); "" gives nothing;
// - a drop list: entries are tried in order until `max_items` entries have been taken (0 = no
//   limit). An entry with `tools` is taken only when the tool's name equals one of them, or
//   contains the text after a leading "~"; one with `tool_groups` only when the tool is in one
//   of those groups; an entry with both passes when either matches. An entry with a rarity
//   above 1 is taken with chance 1 in rarity, drawn from `random` for every entry reached.
//   `inherit_color` copies the node's palette index into the items' "palette_index".
// Aliases in item texts are resolved; malformed item texts are skipped.
std::vector<ItemStack> get_node_drops(const ContentRegistry& content, const Node& node,
                                      const std::string& toolname, Random& random);

}  // namespace engine
