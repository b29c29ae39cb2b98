#pragma once
// Pieces shared by the data text forms (record text, JSON, the item metadata text): quoted
// strings, numbers, hexadecimal digits and UTF-8 encoding.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// How a quoted string writes the control bytes that have no short escape of their own.
enum class ControlEscape {
  Decimal,  // \ddd, always three digits; DEL too (record text)
  Hex,      // \xhh; DEL too (item metadata)
  Json,     // \b and \f, \u00hh for the others; DEL unchanged (JSON)
};

// Appends `text` in double quotes. '"', '\\', LF, CR and tab are written \" \\ \n \r \t,
// other control bytes as `style` says, every other byte unchanged.
void append_quoted(std::string& out, std::string_view text, ControlEscape style);

// Appends a number as the data forms write it: whole numbers of magnitude below 2^53 as
// integers ("100000", "-3"; -0 as "0"), others in the shortest text that reads back exactly.
void append_data_number(std::string& out, double v);

// The value of a hexadecimal digit (either case), -1 for any other byte.
int hex_digit_value(char c);

// Appends the UTF-8 encoding of a code point up to U+10FFFF.
void append_utf8(std::string& out, uint32_t code_point);

}  // namespace engine
