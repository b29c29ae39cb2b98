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

// Dig parameters of a node with `groups` for a tool with `caps` (nullptr: no tool at all),
// worn by `initial_wear`. Rules:
// - `dig_immediate` 2 digs in 0.5 s and 3 at once, with any item or none;
// - each dig group of the node for which the tool's group cap has a time at the node's
//   rating is a candidate when the node's `level` group is at most the cap's maxlevel;
// - a candidate's time is its listed time divided by max(1, maxlevel - level);
// - its wear: none when the cap's uses are 0, else one use of a tool lasting
//   uses * 3^(maxlevel - level) uses (ItemStack::wear_for_uses), so easier nodes wear less;
// - the fastest candidate wins (the first group by name on a tie); none: not diggable.
DigParams get_dig_params(const Groups& groups, const ToolCapabilities* caps, uint16_t initial_wear = 0);

// Damage of a hit against an object's armour groups: the sum over the tool's damage groups of
// value * armour rating / 100, times min(1, time_from_last_punch / full_punch_interval), rounded
// to the nearest whole number. An object in the armour group `immortal` takes no damage (and
// the weapon no wear); otherwise a tool with punch_attack_uses wears by one such use.
HitParams get_hit_params(const Groups& armor_groups, const ToolCapabilities& caps,
                         double time_from_last_punch, uint16_t initial_wear = 0);

}  // namespace engine
