// The entry: the short aliases, through the command framework's alias_command.

#include <stdexcept>
#include <string>

#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_shortcommands/blockwright_shortcommands.h"

namespace blockwright_shortcommands {

// Works only once the command framework has filled in `alias_command`. An empty one throws here,
// which turns a wrong load order into a clear error at start.
void BlockwrightShortcommands::load() {
  auto& bw = server().package<blockwright::Blockwright>();
  if (!bw.alias_command)
    throw std::logic_error("blockwright_shortcommands: the command registry of "
                           "blockwright_commands is not loaded");
  // The table holds string views, so each name is copied into a string for the call.
  for (const auto& [alias, target] : ALIASES)
    bw.alias_command(std::string(alias), std::string(target));
}

}  // namespace blockwright_shortcommands
