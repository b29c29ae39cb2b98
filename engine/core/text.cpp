/*
 * Cuts, converts, checks and escapes text as plain bytes, with no state kept between calls. The
 * number parsers trim first and then demand that the conversion uses up the whole text; position
 * parsing cuts out three tokens and hands them to the real-number parser, so both accept the same
 * number forms. The UTF-8 functions step through text with one shared decoder that answers a
 * length or 0, and both strip functions run one escape scanner in two modes. Failed parses answer
 * nullopt.
 */
#include "engine/core/text.h"

#include <charconv>
#include <cmath>
#include <regex>

namespace engine {

namespace {

// A fixed list instead of std::isspace, which follows the C locale and is undefined for negative
// char values.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::string> split(std::string_view text, std::string_view sep, bool include_empty,
                               int max_splits, bool sep_is_pattern) {
  std::vector<std::string> out;
  auto add = [&](std::string_view piece) {
    if (include_empty || !piece.empty()) out.emplace_back(piece);
  };
  // An empty separator would match at every position without moving `start`, so an unlimited split
  // would never end.
  if (sep.empty()) {
    add(text);
    return out;
  }
  // Counts cuts, not pieces kept: ",a,b" with one split drops the empty first piece, has used up
  // its cut and answers the single piece "a,b".
  int splits = 0;
  if (!sep_is_pattern) {
    size_t start = 0;
    while (max_splits < 0 || splits < max_splits) {
      size_t at = text.find(sep, start);
      if (at == std::string_view::npos) break;
      add(text.substr(start, at - start));
      start = at + sep.size();
      ++splits;
    }
    // After a separator at the very end `start` equals the size, for which substr gives an empty
    // piece instead of throwing.
    add(text.substr(start));
    return out;
  }
  std::regex re{std::string(sep)};
  auto begin = text.begin();
  // `cursor` marks where the current piece starts; `search_from` may run ahead of it past empty
  // matches, so the bytes skipped there stay in the piece. With "x*" on "axb" the empty match at 0
  // moves only the search, and the cut at "x" still yields "a".
  auto cursor = begin, search_from = begin;
  std::match_results<std::string_view::const_iterator> m;
  while (max_splits < 0 || splits < max_splits) {
    // Past the start, the flag lets "^" and "\b" look at the byte before `search_from` instead of
    // taking each new search for the start of the text.
    auto flags = search_from == begin ? std::regex_constants::match_default
                                      : std::regex_constants::match_prev_avail;
    if (!std::regex_search(search_from, text.end(), m, re, flags)) break;
    if (m.length(0) == 0) {
      // An empty match cuts nothing; look again one byte further on.
      if (m[0].first == text.end()) break;
      search_from = m[0].first + 1;
      continue;
    }
    add(text.substr(size_t(cursor - begin), size_t(m[0].first - cursor)));
    cursor = search_from = m[0].second;
    ++splits;
  }
  add(text.substr(size_t(cursor - begin)));
  return out;
}

std::string join(const std::vector<std::string>& pieces, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += sep;
    out += pieces[i];
  }
  return out;
}

// The result points into the caller's bytes and must not outlive them; text of white space alone
// becomes an empty view.
std::string_view trim_view(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

std::string to_lower(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    // Goes on behind the match in the source, so inserted text is not searched and matches do not
    // overlap: "aaa" with "aa" to "b" gives "ba".
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::optional<int64_t> parse_int(std::string_view text) {
  text = trim_view(text);
  // from_chars takes a minus sign but not a plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end check refuses leftovers such as the "x" of "5x"; the error check covers missing digits
  // and overflow, so 9223372036854775808 answers nullopt and is not clamped.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_double(std::string_view text) {
  text = trim_view(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // from_chars would also take "inf" and "nan": only digits, a point, signs and exponents.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::string exact_number_text(double v) {
  char buf[64];  // the longest shortest form of a double is 24 bytes
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string format_number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  if (v == 0) return "0";  // also -0
  char buf[64];
  // Below 1e21 a whole number has at most 21 digits and a sign, which fits `buf`; larger ones go
  // on to the exponent form.
  if (v == std::trunc(v) && std::fabs(v) < 1e21) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  // Fourteen significant digits in scientific form, then laid out plainly.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 13);
  std::string_view s(buf, size_t(r.ptr - buf));
  bool neg = s.front() == '-';
  if (neg) s.remove_prefix(1);
  size_t epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c != '.') digits += c;
  int exp = 0;
  std::string_view es = s.substr(epos + 1);
  if (!es.empty() && es.front() == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = neg ? "-" : "";
  if (exp < -20 || exp >= 21) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(exp);
    return out;
  }
  if (exp >= 0) {
    size_t int_len = size_t(exp) + 1;
    // Rounding to fourteen digits can leave fewer digits than the integer part needs:
    // 123456789012345.5 keeps "12345678901235" with int_len 15, and one zero fills it up to
    // "123456789012350".
    if (digits.size() <= int_len) {
      out += digits + std::string(int_len - digits.size(), '0');
    } else {
      out += digits.substr(0, int_len) + "." + digits.substr(int_len);
    }
  } else {
    // For 0.05 the digits are "5" and exp is -2, so one zero goes between the point and the
    // digits.
    out += "0." + std::string(size_t(-exp - 1), '0') + digits;
  }
  return out;
}

std::string pos_to_string(Pos p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

std::string pos_to_string(Vec3 v, int decimal_places) {
  auto one = [&](double c) {
    if (decimal_places >= 0 && std::isfinite(c)) {
      double scale = std::pow(10.0, decimal_places);
      double scaled = std::round(c * scale) / scale;
      // A huge coordinate or scale can overflow here; the unrounded value is then kept.
      if (std::isfinite(scaled)) c = scaled;
    }
    return format_number(c);
  };
  return "(" + one(v.x) + "," + one(v.y) + "," + one(v.z) + ")";
}

std::optional<Vec3> parse_pos(std::string_view text, double limit) {
  std::string_view s = trim_view(text);
  if (!s.empty() && s.front() == '(') {
    // A lone "(" fails here too, so the size is at least 2 in the substr below.
    if (s.back() != ')') return std::nullopt;
    s = trim_view(s.substr(1, s.size() - 2));
  } else if (!s.empty() && s.back() == ')') {
    return std::nullopt;
  }
  double c[3];
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      // A comma with optional blanks, or blanks alone.
      size_t start = i;
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      if (i < s.size() && s[i] == ',') {
        ++i;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      }
      // Nothing was consumed, which happens when the text ends early, as in "1,2".
      if (i == start) return std::nullopt;
    }
    size_t start = i;
    while (i < s.size() && s[i] != ',' && s[i] != ' ' && s[i] != '\t') ++i;
    // An empty token, as between the commas of "1,,3", is refused by parse_double.
    auto num = parse_double(s.substr(start, i - start));
    if (!num || std::fabs(*num) > limit) return std::nullopt;
    c[k] = *num;
  }
  if (i != s.size()) return std::nullopt;
  return Vec3{c[0], c[1], c[2]};
}

std::optional<Pos> parse_node_pos(std::string_view text) {
  // The limit applies to both signs, so it is one above the largest 32-bit value to let
  // -2147483648 in; the loop below then refuses +2147483648.
  auto v = parse_pos(text, 2147483648.0);
  if (!v) return std::nullopt;
  for (double c : {v->x, v->y, v->z})
    if (c != std::trunc(c) || c < -2147483648.0 || c > 2147483647.0) return std::nullopt;
  return Pos{int32_t(v->x), int32_t(v->y), int32_t(v->z)};
}

namespace {

// Length of the well-formed UTF-8 character at `i`, or 0 when the bytes there are not one.
size_t utf8_char_len(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return uint8_t(s[k]); };
  uint8_t c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms of ASCII, so two-byte characters
  // begin at 0xC2.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A character cut off by the end of the text is not well-formed; the check also keeps the loop
  // below within bounds.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, an overlong form, and ED
  // A0 80 to the surrogate 0xD800.
  if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t n = utf8_char_len(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_truncate(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // Walk whole characters so that a cut never splits one; stray bytes count as one each.
  size_t i = 0;
  while (i < text.size()) {
    size_t n = utf8_char_len(text, i);
    if (n == 0) n = 1;
    if (i + n > max_bytes) break;
    i += n;
  }
  return std::string(text.substr(0, i));
}

size_t utf8_length(std::string_view text) {
  size_t i = 0, count = 0;
  while (i < text.size()) {
    size_t n = utf8_char_len(text, i);
    i += n ? n : 1;
    ++count;
  }
  return count;
}

std::string formspec_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '[' || c == ']' || c == ';' || c == ',' || c == '$') out += '\\';
    out += c;
  }
  return out;
}

std::string formspec_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing after it to take and is kept as it stands.
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::string get_color_escape_sequence(std::string_view color) {
  // `color` goes in unescaped, so it must not hold a ")", which would end the group early.
  return "\x1b(c@" + std::string(color) + ")";
}

std::string colorize(std::string_view color, std::string_view text) {
  std::string esc = get_color_escape_sequence(color);
  return esc + replace_all(text, "\n", "\n" + esc) + get_color_escape_sequence("#ffffff");
}

namespace {

// Removes escapes; with `colors_only` only "\x1b(c@...)" groups go.
std::string remove_escapes(std::string_view text, bool colors_only) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x1b') {
      out += text[i++];
      continue;
    }
    if (i + 1 >= text.size()) {
      if (!colors_only) ++i;
      else out += text[i++];
      continue;
    }
    if (text[i + 1] == '(') {
      // The group ends at the next ")"; a backslash inside it hides the character after it.
      size_t close = i + 2;
      while (close < text.size() && text[close] != ')') close += text[close] == '\\' ? 2 : 1;
      bool is_color = text.substr(i + 2, 2) == "c@";
      // A backslash as the last byte steps two, so `close` can pass the end by one.
      if (close >= text.size()) {
        // An unterminated group swallows the rest of the text, as a display would.
        if (!colors_only || is_color) break;
        // Only the escape byte is copied; the scan goes on behind it, so an unterminated colour
        // group further on still cuts off the rest.
        out += text[i++];
        continue;
      }
      if (colors_only && !is_color) out.append(text.substr(i, close + 1 - i));
      i = close + 1;
      continue;
    }
    if (colors_only) {
      out += text[i++];
    } else {
      i += 2;  // "\x1bE", "\x1bF" and other one-character escapes
    }
  }
  return out;
}

}  // namespace

std::string strip_escapes(std::string_view text) { return remove_escapes(text, false); }
std::string strip_colors(std::string_view text) { return remove_escapes(text, true); }

std::string escape_control_chars(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up do not compare as below 0x20 where char is signed.
    uint8_t c = uint8_t(ch);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      // High half first: 0x1b gives 1 and 11, written as "1b".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace engine
