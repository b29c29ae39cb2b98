#pragma once
// Reading command parameters: a cursor over the typed text with the pieces the commands'
// parameter shapes are made of (white space, whole numbers with and without a sign, axes,
// words, the rest of the line). Numbers are read in 64 bits, saturated, and bounded by the
// caller; nothing here allocates more than the text it reads.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/text.h"

namespace blockwright_commands::scan {

// White space as the commands read it: blank, tab, line feed, vertical tab, form feed, CR.
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_alpha(char c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); }

// The digits as a number, saturated at INT64_MAX.
inline int64_t digits_value(std::string_view digits) {
  int64_t v = 0;
  for (char c : digits) {
    if (v > (std::numeric_limits<int64_t>::max() - 9) / 10)
      return std::numeric_limits<int64_t>::max();
    v = v * 10 + (c - '0');
  }
  return v;
}

inline int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

struct Cursor {
  std::string_view s;
  size_t i = 0;

  explicit Cursor(std::string_view text, size_t at = 0) : s(text), i(at) {}
  bool at_end() const { return i >= s.size(); }
  char peek() const { return at_end() ? '\0' : s[i]; }

  // Any amount of white space; answers how much.
  size_t ws0() {
    size_t j = i;
    while (j < s.size() && is_space(s[j])) ++j;
    size_t n = j - i;
    i = j;
    return n;
  }
  // At least one white-space character.
  bool ws1() { return ws0() > 0; }
  // A digit run, as a number (saturated).
  std::optional<int64_t> unsigned_number() {
    size_t j = i;
    while (j < s.size() && is_digit(s[j])) ++j;
    if (j == i) return std::nullopt;
    int64_t v = digits_value(s.substr(i, j - i));
    i = j;
    return v;
  }
  // An optional "+" or "-" and a digit run.
  std::optional<int64_t> signed_number() {
    size_t start = i;
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
      negative = peek() == '-';
      ++i;
    }
    auto v = unsigned_number();
    if (!v) {
      i = start;
      return std::nullopt;
    }
    return negative ? -*v : *v;
  }
  // One of "x", "y", "z", "?".
  std::optional<std::string> axis() {
    char c = peek();
    if (c == 'x' || c == 'y' || c == 'z' || c == '?') {
      ++i;
      return std::string(1, c);
    }
    return std::nullopt;
  }
  // The longest run of characters that `pred` accepts (possibly empty).
  template <class Pred>
  std::string_view run(Pred pred) {
    size_t j = i;
    while (j < s.size() && pred(s[j])) ++j;
    std::string_view r = s.substr(i, j - i);
    i = j;
    return r;
  }
  // White space, then the rest of the line, at least one character. When the white space
  // reaches the end of the text, its last character is the rest (as a greedy pattern gives
  // back one character), which no name resolves.
  std::optional<std::string> ws_then_rest() {
    size_t n = ws0();
    if (n == 0) return std::nullopt;
    if (!at_end()) {
      std::string r(s.substr(i));
      i = s.size();
      return r;
    }
    if (n >= 2) return std::string(1, s[s.size() - 1]);
    return std::nullopt;
  }
};

// The words of the text, split at white space.
inline std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  Cursor c(text);
  while (true) {
    c.ws0();
    if (c.at_end()) break;
    out.emplace_back(c.run([](char ch) { return !is_space(ch); }));
  }
  return out;
}

// A text that reads as a finite number (surrounding white space allowed).
inline std::optional<double> as_number(std::string_view text) {
  auto v = engine::parse_double(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace blockwright_commands::scan
