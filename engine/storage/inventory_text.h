#pragma once
// The stored text form of an inventory (player records keep their inventory in it).
//
//   trov-inventory 1
//   list SIZE WIDTH NAME        one per list, in the inventory's order; NAME is the rest
//   item ITEMSTRING             of the line; then exactly SIZE slot lines, each "item" with
//   empty                       the stack's one-text form or "empty" for an empty slot
//   end                         closes the list
//
// Every line ends with "\n". In NAME and ITEMSTRING the bytes '%', 0x00..0x1F and 0x7F are
// written as %XX (two upper-case hex digits), so any bytes survive and a line never breaks.
// Reading is bounded (text size, list count, list size) and all-or-nothing.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/content/inventory.h"

namespace engine {

inline constexpr size_t MAX_INVENTORY_TEXT = 16 * 1024 * 1024;
inline constexpr int MAX_INVENTORY_LISTS = 1024;
inline constexpr int MAX_INVENTORY_LIST_SIZE = 65536;

// The stored text of an inventory.
std::string inventory_to_text(const Inventory& inv);
// Reads inventory_to_text()'s output into `out`; on malformed text returns false with `error`
// set and leaves `out` unchanged.
bool inventory_from_text(std::string_view text, Inventory& out, std::string* error = nullptr);

// The %XX escaping used above, for other stored line formats.
std::string escape_line_bytes(std::string_view raw);
// Undoes escape_line_bytes; false on a bad escape or a raw byte that must have been escaped.
bool unescape_line_bytes(std::string_view text, std::string& out);

}  // namespace engine
