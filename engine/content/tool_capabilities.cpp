/*
 * Turns group ratings and tool capabilities into dig and hit results. Digging starts from the
 * built-in dig_immediate result and lets each matching group cap replace it when faster; hitting
 * sums damage over the groups and scales it by the time since the last punch. Both leave the wear
 * amount to ItemStack::wear_for_uses and change no state of their own.
 */
#include "engine/content/tool_capabilities.h"

#include <algorithm>
#include <cmath>

#include "engine/content/item_stack.h"

namespace engine {

namespace {

constexpr int64_t MAX_USES = 65535;

// uses * 3^levels, saturated: a tool cannot tell more uses apart than it has wear states.
int scaled_uses(int uses, int levels) {
  int64_t u = uses;
  // Stopping at the limit also keeps the product from overflowing for a large level gap: 20000
  // uses go to 60000, then 180000, and are cut to 65535.
  for (int i = 0; i < levels && u < MAX_USES; ++i) u *= 3;
  return int(std::min(u, MAX_USES));
}

}  // namespace

DigParams get_dig_params(const Groups& groups, const ToolCapabilities* caps, uint16_t initial_wear) {
  DigParams best;
  switch (group_rating(groups, "dig_immediate")) {
    case 2:
      best = DigParams{true, 0.5, 0, "dig_immediate"};
      break;
    case 3:
      best = DigParams{true, 0.0, 0, "dig_immediate"};
      break;
    default:
      break;
  }
  if (!caps) return best;
  const int level = group_rating(groups, "level");
  for (const auto& [group, cap] : caps->groupcaps) {
    const int rating = group_rating(groups, group);
    // An absent group also rates 0, so a time listed under rating 0 is never used.
    if (rating == 0) continue;
    auto t = cap.times.find(rating);
    if (t == cap.times.end()) continue;
    if (level > cap.maxlevel) continue;
    const int leveldiff = cap.maxlevel - level;
    // The max avoids dividing by zero when the node is at the tool's maxlevel.
    const double time = t->second / std::max(1, leveldiff);
    // The strict comparison keeps the earlier result on a tie, be it the built-in one or a group
    // earlier in the map's name order.
    if (best.diggable && !(time < best.time)) continue;
    best.diggable = true;
    best.time = time;
    best.main_group = group;
    best.wear = cap.uses > 0
                    ? uint16_t(ItemStack::wear_for_uses(scaled_uses(cap.uses, leveldiff), initial_wear))
                    : uint16_t(0);
  }
  return best;
}

HitParams get_hit_params(const Groups& armor_groups, const ToolCapabilities& caps,
                         double time_from_last_punch, uint16_t initial_wear) {
  HitParams result;
  if (group_rating(armor_groups, "immortal") != 0) return result;
  double scale = 1.0;
  // An interval of zero or less skips the division and gives full damage at any time.
  if (caps.full_punch_interval > 0) {
    const double r = time_from_last_punch / caps.full_punch_interval;
    scale = r >= 1.0 ? 1.0 : (r > 0.0 ? r : 0.0);  // also maps NaN to 0
  }
  double damage = 0;
  for (const auto& [group, value] : caps.damage_groups)
    damage += double(value) * group_rating(armor_groups, group) / 100.0;
  // Rounding once, after summing, keeps fractions from several groups; halves go away from zero,
  // so 1.5 becomes 2.
  result.hp = int(std::lround(damage * scale));
  // Wear ignores scale and damage, so a hit that deals 0 still costs a use.
  if (caps.punch_attack_uses > 0)
    result.wear = uint16_t(ItemStack::wear_for_uses(caps.punch_attack_uses, initial_wear));
  return result;
}

}  // namespace engine
