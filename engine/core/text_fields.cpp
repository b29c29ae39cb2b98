/*
 * Keeps text under text keys and converts to and from numbers at the edges. Writes of numbers
 * become text and go through set_string, so its removal of empty values and its change check hold
 * for them too; numeric reads take the leading number of the stored text.
 */
#include "engine/core/text_fields.h"

#include <charconv>
#include <cstdlib>
#include <limits>

#include "engine/core/text.h"

namespace engine {

namespace {

// Returned by reference for absent fields, so it has to outlive the call.
const std::string EMPTY_TEXT;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

int64_t text_field_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A digit must follow the sign directly, so "- 5" and "+-5" read as 0, and from_chars below can
  // fail only by overflow.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return 0;
  // from_chars takes the minus sign itself, so that the most negative number reads too.
  const char* start = text.data() + i - (negative ? 1 : 0);
  int64_t v = 0;
  auto r = std::from_chars(start, text.data() + text.size(), v);
  // On overflow from_chars leaves `v` untouched, so the sign picks the end of the range.
  if (r.ec == std::errc::result_out_of_range)
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return v;
}

double text_field_float(const std::string& text) {
  if (text.empty()) return 0;
  // strtod reads the leading number; the text is NUL-terminated by std::string.
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? 0 : v;
}

const std::string& TextFields::get_string(std::string_view key) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? EMPTY_TEXT : it->second;
}

bool TextFields::set_string(std::string_view key, std::string_view value) {
  if (value.empty()) return remove(key);
  auto it = fields_.find(key);
  if (it == fields_.end()) {
    fields_.emplace(std::string(key), std::string(value));
  } else {
    // Rewriting the same text reports no change.
    if (it->second == value) return false;
    it->second.assign(value);
  }
  return true;
}

void TextFields::set_int(std::string_view key, int64_t value) {
  set_string(key, std::to_string(value));
}

void TextFields::set_float(std::string_view key, double value) {
  set_string(key, exact_number_text(value));
}

bool TextFields::remove(std::string_view key) {
  auto it = fields_.find(key);
  if (it == fields_.end()) return false;
  fields_.erase(it);
  return true;
}

}  // namespace engine
