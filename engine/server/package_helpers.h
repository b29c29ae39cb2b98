#pragma once
// Small helpers that several game packages share: the right-click passthrough of placing
// items, bounded readings of numbers kept in metadata, and the one-decimal number text of the
// older position files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/item_stack.h"
#include "engine/content/types.h"
#include "engine/objects/object_ref.h"

namespace engine {

class Server;

// The right-click passthrough of placing items: when `pointed` is a node whose definition has
// a right-click handler and `clicker` is not a sneaking player, runs that handler and answers
// the stack it leaves in the hand; none otherwise (the item goes on with its own placing).
std::optional<ItemStack> rightclick_pointed_node(Server& server, ObjectRef clicker,
                                                 const ItemStack& itemstack,
                                                 const PointedThing& pointed);

// `v` held within [lo, hi] (lo <= hi): a value beyond a bound is that bound, and NaN is 0
// held within the bounds.
double held_within(double v, double lo, double hi);
int64_t held_within(int64_t v, int64_t lo, int64_t hi);

// Metadata is outside input: what it holds may be any text. These read the number view of a
// field of any metadata (node metadata or its reference, item or player metadata) held
// within [lo, hi] as held_within does.
template <class Fields>
double stored_number(const Fields& fields, std::string_view key, double lo, double hi) {
  return held_within(fields.get_float(key), lo, hi);
}
template <class Fields>
int64_t stored_int(const Fields& fields, std::string_view key, int64_t lo, int64_t hi) {
  return held_within(fields.get_int(key), lo, hi);
}

// The whole percent that `part` is of `whole`, rounded down and held within 0..100: what a
// progress bar or a "@1%" text shows; 0 when the share is no number (0 of 0, or a NaN).
int percent_of(double part, double whole);

// `v` written with one decimal, whatever the locale.
std::string one_decimal(double v);

}  // namespace engine
