/*
 * Stateless functions: one hands a right-click on to the pointed node's own handler, the others
 * turn numbers, NaN included, into bounded values or text.
 */
#include "engine/server/package_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"

namespace engine {

std::optional<ItemStack> rightclick_pointed_node(Server& server, ObjectRef clicker,
                                                 const ItemStack& itemstack,
                                                 const PointedThing& pointed) {
  if (!pointed.is_node()) return std::nullopt;
  const Node under = server.map().get_node(pointed.under);
  const NodeDef* def = server.content().find_node(under.name);
  if (!def || !def->on_rightclick) return std::nullopt;
  if (clicker.valid() && clicker.is_player() && clicker.get_player_control().sneak)
    return std::nullopt;
  return def->on_rightclick(pointed.under, under, clicker, itemstack, pointed);
}

// NaN is replaced first because it compares false with both bounds and would pass through the
// clamp; within 1..5 it reads as 1.
double held_within(double v, double lo, double hi) {
  return std::clamp(std::isnan(v) ? 0.0 : v, lo, hi);
}

int64_t held_within(int64_t v, int64_t lo, int64_t hi) { return std::clamp(v, lo, hi); }

int percent_of(double part, double whole) {
  const double share = std::floor(part / whole * 100);
  // NaN must go before the cast, as converting it to int is undefined. An infinite share is
  // clamped instead: 5 of 0 gives 100, while 1 of 3 gives 33.
  if (std::isnan(share)) return 0;
  return int(std::clamp(share, 0.0, 100.0));
}

std::string one_decimal(double v) {
  // Room for the longest fixed-point text of a double.
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  if (ec != std::errc()) return "0.0";
  return std::string(buf, end);
}

}  // namespace engine
