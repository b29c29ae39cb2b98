#pragma once
// Text helpers: splitting and trimming, number and position forms, UTF-8 checks and cuts,
// escaping for the form description language, and the colour and control escapes of chat
// and hover texts. Everything is locale-free and byte-oriented.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/geometry.h"

namespace engine {

// Splits `text` at each `sep`. Empty pieces are dropped unless `include_empty`; after
// `max_splits` cuts (negative: no limit) the rest stays one piece. With `sep_is_pattern` the
// separator is an ECMAScript regular expression (written by code, never taken from players).
// An empty separator answers the whole text as one piece.
std::vector<std::string> split(std::string_view text, std::string_view sep,
                               bool include_empty = false, int max_splits = -1,
                               bool sep_is_pattern = false);
// Joins pieces with `sep` between them.
std::string join(const std::vector<std::string>& pieces, std::string_view sep);
// The text without leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string trim(std::string_view text);
std::string_view trim_view(std::string_view text);
// ASCII case mapping; other bytes unchanged.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Every occurrence of `from` (not empty) replaced by `to`, left to right, never re-scanned.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// Whole-text number parsing without the locale ("+5" and " 5 " are accepted, "5x" is not).
std::optional<int64_t> parse_int(std::string_view text);
// As parse_int for real numbers; non-finite and out-of-range values answer nullopt.
std::optional<double> parse_double(std::string_view text);

// A number in its shortest plain form: whole numbers without a decimal point ("4", "-12"),
// others with up to 14 significant digits and no trailing zeros ("4.25", "0.33333333333333").
// No exponent is used between 1e-20 and 1e21; "inf", "-inf" and "nan" for the others.
std::string format_number(double v);
// The shortest text that reads back as exactly `v` ("0.1", "5", "1e+20", "-0", "inf", "nan").
std::string exact_number_text(double v);

// "(x,y,z)".
std::string pos_to_string(Pos p);
// "(x,y,z)" with each coordinate rounded to `decimal_places` (negative: as format_number).
std::string pos_to_string(Vec3 v, int decimal_places = -1);
// Reads "(1,2,3)", "1,2,3", "1 2 3" or "( 1.5 , -2 , 3 )": three finite numbers separated by
// a comma and/or blanks, optionally in parentheses. Numbers beyond +-`limit` are refused.
std::optional<Vec3> parse_pos(std::string_view text, double limit = 2147483647.0);
// As parse_pos, but every coordinate must be a whole number in the 32-bit range.
std::optional<Pos> parse_node_pos(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);
// The longest prefix of at most `max_bytes` bytes that does not end inside a character.
std::string utf8_truncate(std::string_view text, size_t max_bytes);
// Number of characters (code points) of UTF-8 text; stray bytes count one each.
size_t utf8_length(std::string_view text);

// Escapes "\", "[", "]", ";", "," and "$" with a backslash for use inside a form element.
std::string formspec_escape(std::string_view text);
// Undoes formspec_escape: a backslash takes the next byte literally.
std::string formspec_unescape(std::string_view text);

// "\x1b(c@" + color + ")": later text shows in that colour.
std::string get_color_escape_sequence(std::string_view color);
// The text in `color` (also after each line break), followed by a switch back to white.
std::string colorize(std::string_view color, std::string_view text);
// Removes every escape sequence: "\x1b(...)" groups (colour, translation, background) and
// "\x1b" followed by one character ("\x1bE", "\x1bF").
std::string strip_escapes(std::string_view text);
// Removes only the colour escapes "\x1b(c@...)".
std::string strip_colors(std::string_view text);
// Control characters made visible for log lines that carry player text: "\n" -> "\\n",
// "\r" -> "\\r", "\t" -> "\\t", other bytes below 0x20 and 0x7f -> "\\xHH".
std::string escape_control_chars(std::string_view text);

}  // namespace engine
