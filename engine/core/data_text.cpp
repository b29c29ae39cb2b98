/*
 * Writes the pieces that the text formats share, appending to a string the caller owns so that
 * output builds up in one buffer. Quoted strings are copied in runs of unchanged bytes broken by
 * escapes, and numbers go through std::to_chars, which ignores the locale.
 */
#include "engine/core/data_text.h"

#include <charconv>
#include <cmath>

namespace engine {

void append_quoted(std::string& out, std::string_view text, ControlEscape style) {
  static constexpr char HEX[] = "0123456789abcdef";
  const bool escape_del = style != ControlEscape::Json;
  out += '"';
  size_t run = 0;  // start of the pending run of bytes written unchanged
  for (size_t i = 0; i < text.size(); ++i) {
    // As unsigned, bytes from 0x80 up pass the test below and UTF-8 text is copied unchanged; a
    // signed char would make them negative.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && (c != 0x7f || !escape_del)) continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    // The short escapes continue the outer loop, so only bytes without one reach the style switch.
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    switch (style) {
      case ControlEscape::Decimal: {
        // Three digits always, so that a digit after the escape is not taken into it.
        const char esc[4] = {'\\', char('0' + c / 100), char('0' + c / 10 % 10),
                             char('0' + c % 10)};
        out.append(esc, sizeof esc);
        break;
      }
      case ControlEscape::Hex:
        out += "\\x";
        out += HEX[c >> 4];
        out += HEX[c & 15];
        break;
      case ControlEscape::Json:
        if (c == '\b') {
          out += "\\b";
        } else if (c == '\f') {
          out += "\\f";
        } else {
          out += "\\u00";
          out += HEX[c >> 4];
          out += HEX[c & 15];
        }
        break;
    }
  }
  // When the last byte was escaped, run equals the size and substr yields an empty view.
  out.append(text.substr(run));
  out += '"';
}

void append_data_number(std::string& out, double v) {
  char buf[40];
  // Below 2^53 every whole number is exact, and its integer form is the shorter one.
  if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) {
    auto r = std::to_chars(buf, buf + sizeof buf, int64_t(v));
    out.append(buf, r.ptr);
    return;
  }
  // Infinities and NaN also end up here: the first fail the magnitude test, the second is unequal
  // to its own floor.
  auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back exactly
  out.append(buf, r.ptr);
}

// Returning -1 lets callers tell a non-digit from the digit 0.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lead byte marks the length and each following byte carries six bits: 0xE9 gives 0xC0 | 3 =
// 0xC3, then 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace engine
