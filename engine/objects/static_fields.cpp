/*
 * Turns a set of key and value strings into line-based text and back: a header line, then one
 * key=value line per field. Escaping on write leaves raw newlines as line ends and one raw equals
 * sign per line as the separator, which lets the reader split on them before unescaping. Reading
 * is all or nothing, so one bad line rejects the whole text.
 */
#include "engine/objects/static_fields.h"

namespace engine {

namespace {

constexpr std::string_view HEADER = "fields\n";
// Static data beyond this size is not ours to read.
constexpr size_t MAX_TEXT = size_t(1) << 20;

void escape(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // An equals sign becomes \e so that the first raw one in a line ends the key: key a=b with
      // value c is written a\eb=c.
      case '=': out += "\\e"; break;
      default: out += c;
    }
  }
}

// Reverses escape(); false on a malformed escape.
bool unescape(std::string_view text, std::string& out) {
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++k >= text.size()) return false;
    switch (text[k]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'e': out += '='; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

std::string write_static_fields(const StaticFields& fields) {
  std::string out(HEADER);
  for (const auto& [key, value] : fields) {
    escape(out, key);
    out += '=';
    escape(out, value);
    out += '\n';
  }
  return out;
}

std::optional<StaticFields> read_static_fields(std::string_view text) {
  // Text holding just the header passes and gives an empty set, not nullopt.
  if (text.size() > MAX_TEXT || text.substr(0, HEADER.size()) != HEADER) return std::nullopt;
  StaticFields fields;
  size_t i = HEADER.size();
  while (i < text.size()) {
    const size_t eol = text.find('\n', i);
    if (eol == std::string_view::npos) return std::nullopt;  // every line ends with '\n'
    const std::string_view line = text.substr(i, eol - i);
    i = eol + 1;
    const size_t eq = line.find('=');  // keys hold no literal '='
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    std::string key, value;
    if (!unescape(line.substr(0, eq), key) || !unescape(line.substr(eq + 1), value))
      return std::nullopt;
    // A repeated key keeps its last value.
    fields[std::move(key)] = std::move(value);
  }
  return fields;
}

}  // namespace engine
