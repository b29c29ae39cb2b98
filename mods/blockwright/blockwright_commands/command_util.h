#pragma once
// Small pieces every command file of the package shares: the parse and answer results, the
// command definition with its help texts, commands on the selection, counts, and the texts
// of positions.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/geometry.h"
#include "engine/core/text.h"
#include "engine/core/value.h"
#include "engine/server/privileges.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_commands/blockwright_commands.h"

namespace blockwright_commands {

inline blockwright::ParseResult parsed(engine::Value values = engine::Value::table()) {
  return {true, std::move(values), std::nullopt};
}
inline blockwright::ParseResult refused(std::optional<std::string> error = std::nullopt) {
  return {false, engine::Value::table(), std::move(error)};
}
inline blockwright::CommandResult answer(bool ok, std::string message) {
  return {ok, std::move(message)};
}

inline std::string position_text(engine::Pos p) { return engine::pos_to_string(p); }

// The answer to work that would read more of the map at once than it may.
inline std::string region_too_large(int64_t nodes, int64_t most) {
  return "region too large: " + std::to_string(nodes) + " nodes, at most " + std::to_string(most);
}

// A command definition with its help texts and needs.
inline blockwright::CommandDef command(engine::PrivSet privs, std::string params,
                                       std::string description, int require_pos) {
  blockwright::CommandDef d;
  d.privs = std::move(privs);
  d.params = std::move(params);
  d.description = std::move(description);
  d.require_pos = require_pos;
  return d;
}

// A command on the selection: both corners, behind the gate with the selection's volume, and
// refused at once when the selection is more than one read of the map may take.
inline blockwright::CommandDef region_command(BlockwrightCommands& c, std::string params,
                                              std::string description) {
  blockwright::CommandDef d = command({"blockwright"}, std::move(params), std::move(description), 2);
  d.nodes_needed = [&c](const std::string& name, const engine::Value&) {
    return c.check_region(name);
  };
  d.nodes_loaded = [&c](const std::string& name, const engine::Value&) {
    return c.selection_area(name);
  };
  return d;
}

// One row of a family's table of commands: the name and the function making its definition.
struct CommandRow {
  const char* name;
  blockwright::CommandDef (*make)(BlockwrightCommands&);
};

// Sends the count followed by the text that says what was counted.
inline blockwright::CommandResult notify_count(BlockwrightCommands& c, const std::string& name,
                                               int64_t n, const char* suffix) {
  c.bw().player_notify(name, std::to_string(n) + suffix);
  return blockwright::CommandResult{};
}

// a * b for non-negative counts, saturated at INT64_MAX.
inline int64_t sat_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::numeric_limits<int64_t>::max();
  return r;
}

// A parsed value that was bounded to the map's width.
inline int32_t as_i32(const engine::Value& v) { return int32_t(v.as_int()); }

}  // namespace blockwright_commands
