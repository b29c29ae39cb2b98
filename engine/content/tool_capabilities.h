#pragma once
// Tool capabilities and the dig and hit rules computed from them.

#include <map>
#include <optional>
#include <string>

#include "engine/content/types.h"

namespace engine {

// What a tool does to nodes of one dig group.
struct ToolGroupCap {
  std::map<int, double> times;  // group rating -> dig time in seconds
  int uses = 20;                // uses at the tool's own level; 0 = never wears
  int maxlevel = 1;             // the highest node `level` the tool digs
  bool operator==(const ToolGroupCap&) const = default;
};

struct ToolCapabilities {
  double full_punch_interval = 1.4;
  int max_drop_level = 1;
  std::map<std::string, ToolGroupCap, std::less<>> groupcaps;
  std::map<std::string, int, std::less<>> damage_groups;
  int punch_attack_uses = 0;
  bool operator==(const ToolCapabilities&) const = default;
};

// The result of matching a tool against a node's groups.
struct DigParams {
  bool diggable = false;
  double time = 0;
  uint16_t wear = 0;           // wear one dig adds
  std::string main_group;      // the dig group that decided
};

// The result of a hit against armour groups.
struct HitParams {
  int hp = 0;        // damage
  uint16_t wear = 0;
};

// Dig parameters of a node with `groups` for a tool with `caps`, worn by `initial_wear`.
// Rules: `dig_immediate` 2 digs in 0.5 s and 3 at once with any tool; otherwise each dig group
// of the node the tool has a time for at the node's rating is a candidate when the node's
// `level` is at most the group cap's maxlevel; the fastest wins; the time shrinks by the levels
// above the node (time / 2^(maxlevel - level)); wear is 65535 / uses scaled by 3^(level diff).
DigParams get_dig_params(const Groups& groups, const ToolCapabilities* caps, uint16_t initial_wear = 0);

// Damage of a hit from a tool against an object's armour groups, scaled by the punch interval.
HitParams get_hit_params(const Groups& armor_groups, const ToolCapabilities& caps,
                         double time_from_last_punch, uint16_t initial_wear = 0);

}  // namespace engine
