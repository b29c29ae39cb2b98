// The parameter shapes the command files share.

#include "mods/blockwright/blockwright_commands/params.h"

#include "engine/storage/file_name.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"
#include "mods/blockwright/blockwright_commands/command_util.h"

namespace blockwright_commands {

using blockwright::Blockwright;
using blockwright::ParseResult;
using engine::Value;
using scan::Cursor;

// Turns the text of a command into the value list its function receives, or into a refusal. The
// parsers read left to right through a shared Cursor, each starting where the last one stopped,
// and numbers pass through here to be held within the largest extent either way, not refused.
int64_t bounded(const BlockwrightCommands& c, int64_t v) {
  return scan::clamp(v, -c.max_extent(), c.max_extent());
}

// Leaves the cursor after the last number without checking what follows, so the caller must deal
// with the rest. With an extent of 100, "250" yields 100.
std::optional<std::vector<int64_t>> numbers(const BlockwrightCommands& c, Cursor& cur, int count,
                                            bool with_sign, bool space_first) {
  std::vector<int64_t> out;
  for (int i = 0; i < count; ++i) {
    if ((i > 0 || space_first) && !cur.ws1()) return std::nullopt;
    auto n = with_sign ? cur.signed_number() : cur.unsigned_number();
    if (!n) return std::nullopt;
    out.push_back(bounded(c, *n));
  }
  return out;
}

ParseResult node_value(BlockwrightCommands& c, const std::string& text) {
  auto node = c.bw().normalize_nodename(text);
  if (!node) return refused("invalid node name: " + text);
  return parsed(Value::list({*node}));
}

// A missing node text gets the plain refusal, an unknown node the one naming it. The node goes
// last, so "3 4 stone" read with a count of 2 gives 3, 4, node.
ParseResult rest_node(BlockwrightCommands& c, Cursor& cur, Value values) {
  auto text = cur.ws_then_rest();
  if (!text) return refused();
  ParseResult node = node_value(c, *text);
  if (!node.ok) return node;
  values.push_back(node.values.at(0));
  return parsed(std::move(values));
}

ParseResult numbers_then_node(BlockwrightCommands& c, const std::string& param, int count) {
  Cursor cur(param);
  auto n = numbers(c, cur, count, false);
  if (!n) return refused();
  Value values = Value::table();
  for (int64_t v : *n) values.push_back(v);
  return rest_node(c, cur, std::move(values));
}

// Anything after the number is refused: "y -5" gives y and -5, "y -5 2" fails.
ParseResult axis_amount(const BlockwrightCommands& c, const std::string& param) {
  Cursor cur(param);
  auto axis = cur.axis();
  if (!axis || !cur.ws1()) return refused();
  auto n = cur.signed_number();
  if (!n || !cur.at_end()) return refused();
  return parsed(Value::list({*axis, bounded(c, *n)}));
}

// Both name checks must pass, and five characters must remain free below the length limit.
ParseResult file_param(const std::string& param) {
  if (param.empty()) return refused();
  if (!Blockwright::check_filename(param) || !engine::is_safe_file_name(param) ||
      param.size() + 5 > engine::MAX_FILE_NAME_LENGTH)
    return refused("Disallowed file name: " + param);
  return parsed(Value::list({param}));
}

// Resolves "?" when the command runs, from the player's direction: amount 5 with axis x and sign
// -1 becomes x and -5. A named axis passes through unchanged.
std::pair<std::string, int64_t> facing(BlockwrightCommands& c, const std::string& name,
                                       std::string axis, int64_t amount) {
  if (axis == "?") {
    blockwright::AxisSign f = c.bw().player_axis(name);
    axis = f.axis;
    amount *= f.sign;
  }
  return {axis, amount};
}

}  // namespace blockwright_commands
