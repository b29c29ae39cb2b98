#pragma once
// Records as text: the constructor notation "return {...}" that stored records use (entity
// static data, package storage, region texts, legacy item data and world files).
//
// Writing: `return ` and the value. Tables are written on one line as `{1, 2, name = "x",
// ["two words"] = 3, [2.5] = 4}`: the list part first, in order (holes as `nil`), then the keyed
// part with number keys ascending and then text keys in byte order, so one table always gives
// one text. Text keys that are names (letters, digits, underscores, not starting with a digit,
// not a reserved word) are written bare, others as `["key"]`. Texts are double-quoted with `"`
// and `\` escaped, `\n`, `\r`, `\t` for those controls and `\ddd` for the other control bytes;
// other bytes are written unchanged. Numbers: whole numbers below 2^53 as integers, others in
// the shortest form that reads back to the same double; infinities as `1e9999` / `-1e9999`.
// NaN cannot be read back from a data-only text, so a NaN entry is written as nil (dropped).
// Elements of one list are separated by ", ", so consecutive record elements meet as "}, {".
//
// Reading is data only: it accepts an optional leading `return`, tables with `name = v`,
// `[key] = v` and positional fields separated by `,` or `;` (a trailing one allowed), numbers
// (decimal, hexadecimal, exponents, `.5`, a leading minus), `true`, `false`, `nil`, texts in
// either quote with the usual escapes, long brackets `[[...]]` and `--` comments. Everything
// that would run code (names, calls, operators, `function`) is refused with an error; the
// reader never returns part of a value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/parse_error.h"
#include "engine/core/value.h"

namespace engine {

struct RecordReadOptions {
  size_t max_size = size_t(64) << 20;  // bytes of input
  int max_depth = 128;                 // nested tables
  bool allow_non_finite = false;       // numbers that overflow to infinity
};

// The text "return <value>" of `v`.
std::string serialize_record(const Value& v);
// The value alone, without the leading "return ".
std::string serialize_value(const Value& v);
// Reads a record text; nullopt (with `error` filled when given) when it is not valid data.
std::optional<Value> deserialize_record(std::string_view text, ParseError* error = nullptr,
                                        const RecordReadOptions& options = {});

// Whether `s` can be written as a bare key (a name that is not a reserved word).
bool is_record_identifier(std::string_view s);

}  // namespace engine
