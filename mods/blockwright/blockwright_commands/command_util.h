#pragma once
// Small pieces every command file of the package shares: the parse and answer results, the
// command definition with its help texts, and the texts of positions.

#include <optional>
#include <string>
#include <utility>

#include "engine/core/geometry.h"
#include "engine/core/text.h"
#include "engine/core/value.h"
#include "engine/server/privileges.h"
#include "mods/blockwright/blockwright/blockwright.h"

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

}  // namespace blockwright_commands
