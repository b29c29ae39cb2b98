#pragma once
// The parameter shapes the command files share, read with scan.h's cursor: node texts,
// runs of whole numbers, an axis with an amount, file names; and the axis "?" turned into
// the one the player looks along. Sizes and amounts are bounded by the map's width.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/scan.h"

namespace blockwright_commands {

class BlockwrightCommands;

// A size or amount typed by a player, kept within the map's width.
int64_t bounded(const BlockwrightCommands& c, int64_t v);

// `count` whole numbers (with an optional sign when `with_sign`), white space between them
// and, with `space_first`, before the first; each bounded. Nothing when the text does not
// hold them there.
std::optional<std::vector<int64_t>> numbers(const BlockwrightCommands& c, scan::Cursor& cur,
                                            int count, bool with_sign, bool space_first = false);

// The values of one node text: the registered name, or the answer "invalid node name: ".
blockwright::ParseResult node_value(BlockwrightCommands& c, const std::string& text);
// White space and then a node text, the rest of the line; its values are appended to
// `values`.
blockwright::ParseResult rest_node(BlockwrightCommands& c, scan::Cursor& cur,
                                   engine::Value values);
// "<n1> ... <nk> <node>": `count` unsigned numbers, then the node text.
blockwright::ParseResult numbers_then_node(BlockwrightCommands& c, const std::string& param,
                                           int count);
// "x/y/z/? <amount>", the whole text.
blockwright::ParseResult axis_amount(const BlockwrightCommands& c, const std::string& param);
// A file name: not empty, within the schematic folder's name rule and the engine's one rule
// for file names (no "." or "..", no control characters, a bounded length with the longest
// extension added).
blockwright::ParseResult file_param(const std::string& param);

// The axis and amount with "?" turned into the axis the player looks along, its sign applied.
std::pair<std::string, int64_t> facing(BlockwrightCommands& c, const std::string& name,
                                       std::string axis, int64_t amount = 1);

}  // namespace blockwright_commands
