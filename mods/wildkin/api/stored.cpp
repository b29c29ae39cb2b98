// Readers of an animal's stored memory (see stored.h).

#include "mods/wildkin/api/stored.h"

#include <algorithm>
#include <cmath>

#include "engine/world/map.h"

namespace wildkin::stored {

namespace {

// The longest name a player can join with.
constexpr size_t MAX_PLAYER_NAME_BYTES = 20;

// Plain ASCII ranges, so each byte of a multibyte UTF-8 character fails.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::optional<double> number(const engine::Value& v, double lo, double hi) {
  if (!v.is_number()) return std::nullopt;
  const double n = v.as_number();
  // NaN compares false with both bounds and would slip through the range test, so finiteness is
  // checked too.
  if (!std::isfinite(n) || n < lo || n > hi) return std::nullopt;
  return n;
}

std::optional<int64_t> whole(const engine::Value& v, int64_t lo, int64_t hi) {
  const std::optional<double> n = number(v, double(lo), double(hi));
  // A fraction is refused, not rounded: with bounds 0 and 10, 3.0 gives 3 but 3.5 differs from its
  // floor 3.
  if (!n || *n != std::floor(*n)) return std::nullopt;
  return int64_t(*n);
}

std::optional<double> clamped(const engine::Value& v, double lo, double hi) {
  if (!v.is_number() || !std::isfinite(v.as_number())) return std::nullopt;
  // Out-of-range values are kept at the nearer bound: with 0 and 20, 25 gives 20. Needs `lo` <=
  // `hi`, or std::clamp is undefined.
  return std::clamp(v.as_number(), lo, hi);
}

std::optional<std::string> player_name(const engine::Value& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.as_string();
  // The empty string needs its own test because std::all_of is true for an empty range.
  if (s.empty() || s.size() > MAX_PLAYER_NAME_BYTES || !std::all_of(s.begin(), s.end(), name_char))
    return std::nullopt;
  return s;
}

std::optional<std::string> one_of(const engine::Value& v,
                                  std::initializer_list<std::string_view> words) {
  if (!v.is_string()) return std::nullopt;
  // Matching is exact, including case.
  for (std::string_view w : words)
    if (v.as_string() == w) return v.as_string();
  return std::nullopt;
}

std::optional<engine::Vec3> position(const engine::Value& v, const engine::Map& map) {
  if (!v.is_table()) return std::nullopt;
  const double limit = map.options().map_limit;
  const std::optional<double> x = number(v.get("x"), -limit, limit);
  const std::optional<double> y = number(v.get("y"), -limit, limit);
  const std::optional<double> z = number(v.get("z"), -limit, limit);
  // One bad coordinate rejects the whole position; none is clamped or defaulted.
  if (!x || !y || !z) return std::nullopt;
  return engine::Vec3{*x, *y, *z};
}

}  // namespace wildkin::stored
