#pragma once
// JSON text to and from Value.
//
// Reading is strict RFC 8259: one value with optional white space around it, no comments, no
// trailing commas, UTF-8 input, \u escapes (surrogate pairs joined, lone surrogates refused),
// numbers that fit a double (overflow is an error), bounded size and nesting depth. Arrays
// become the list part of a table (null elements stay as nil holes); objects become the keyed
// part (a repeated name keeps its last value).
//
// Writing: nil is null, a table with only a list part (or nothing at all) is an array, any
// other table is an object. An object holds the list elements under the names "1".."n" first,
// then the number keys ascending (written as their number text, "7", "2.5"), then the text keys
// in byte order. Texts that are not valid UTF-8, non-finite numbers and two keys that would get
// one name (7 and "7") cannot be written: the writer answers nullopt with a reason. An empty
// table is written as an empty array "[]". A null member of an object reads as an absent key.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/parse_error.h"
#include "engine/core/value.h"

namespace engine {

struct JsonReadOptions {
  size_t max_size = size_t(64) << 20;
  int max_depth = 128;
};

// Reads one JSON text; nullopt (with `error` filled when given) when it is not valid.
std::optional<Value> parse_json(std::string_view text, ParseError* error = nullptr,
                                const JsonReadOptions& options = {});

// Compact JSON (no white space), or styled (two-space indentation, one entry a line).
std::optional<std::string> write_json(const Value& v, bool styled = false,
                                      std::string* error = nullptr);

}  // namespace engine
