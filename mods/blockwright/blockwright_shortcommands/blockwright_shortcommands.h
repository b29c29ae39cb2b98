#pragma once
// Short second names for 36 editing commands (//s for //set, //1 for //pos1 ...). An alias is
// the very command under another name: its privileges, position checks, confirmation and
// messages are the target's. Loads after every package that registers editing commands.

#include <array>
#include <string_view>
#include <utility>

#include "engine/server/package.h"

namespace blockwright_shortcommands {

class BlockwrightShortcommands final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "blockwright_shortcommands"; }
  // Registers every alias of ALIASES, in order; one whose target is missing or whose name
  // is taken is logged and left out.
  void load() override;

  // (alias, command) in registration order.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 36> ALIASES{{
      {"i", "inspect"},         {"rst", "reset"},        {"mk", "mark"},
      {"umk", "unmark"},        {"1", "pos1"},           {"2", "pos2"},
      {"fp", "fixedpos"},       {"v", "volume"},         {"s", "set"},
      {"r", "replace"},         {"ri", "replaceinverse"}, {"hcube", "hollowcube"},
      {"hspr", "hollowsphere"}, {"spr", "sphere"},       {"hdo", "hollowdome"},
      {"do", "dome"},           {"hcyl", "hollowcylinder"}, {"cyl", "cylinder"},
      {"hpyr", "hollowpyramid"}, {"pyr", "pyramid"},     {"spl", "spiral"},
      {"m", "move"},            {"c", "copy"},           {"stk", "stack"},
      {"sch", "stretch"},       {"tps", "transpose"},    {"fl", "flip"},
      {"rot", "rotate"},        {"ort", "orient"},       {"hi", "hide"},
      {"sup", "suppress"},      {"hlt", "highlight"},    {"rsr", "restore"},
      {"l", "lua"},             {"lt", "luatransform"},  {"clro", "clearobjects"},
  }};
};

}  // namespace blockwright_shortcommands
