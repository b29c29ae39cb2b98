#pragma once
// The static data text of the built-in entities: a "fields" line, then "key=value" lines
// with keys and values escaped (\\, \n, \r, and \e for '='). Read back as data only, with a
// bounded size; malformed text reads as nothing.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

using StaticFields = std::map<std::string, std::string, std::less<>>;

// The text of the fields, keys sorted.
std::string write_static_fields(const StaticFields& fields);
// The fields of a text written by write_static_fields (the first line is the header
// "fields"); nullopt for any other text.
std::optional<StaticFields> read_static_fields(std::string_view text);

}  // namespace engine
