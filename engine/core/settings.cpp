/*
 * Keeps settings as text under text keys, reads and writes them as "key = value" lines, and
 * converts them to numbers or booleans only when asked. Loading passes the file's text to parse,
 * which adds to the stored values only after the whole text has been accepted. The typed getters
 * fall back to a default when a key is missing or its text does not convert. The setters go
 * through set, which refuses keys and values that the file format could not give back unchanged,
 * so the rules in is_valid_key, is_writable_value, to_text and parse have to stay in step.
 */
#include "engine/core/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/core/text.h"

namespace engine {

namespace {

// The line feed is left out because it separates lines: parse has already split on it, and
// needs_multiline tests for it on its own.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool valid_key(std::string_view key) { return Settings::is_valid_key(key); }

// A value is written between triple quotes when a one-line form would not read back the same.
bool needs_multiline(std::string_view v) {
  if (v.find('\n') != std::string_view::npos) return true;
  // parse trims blanks around a one-line value, so a value such as " x" would lose its leading
  // space.
  return !v.empty() && (is_blank(v.front()) || is_blank(v.back()));
}

std::string format_double(double v) { return format_number(v); }

constexpr std::string_view kTripleQuote = "\"\"\"";

// A number as a setting's text gives it: a whole number (a real one is taken toward zero) or
// a finite real; nullopt for anything else.
std::optional<double> number_of(std::string_view v, bool whole) {
  // from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
  v = trim_blanks(v);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  // An integer is tried first and counts only if it uses up the whole text. "3.7" stops at the
  // dot, is then read as a real number and truncated to 3; an integer too large for 64 bits takes
  // the same route.
  if (whole) {
    int64_t i = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), i);
    if (r.ec == std::errc() && r.ptr == v.data() + v.size()) return double(i);
  }
  double d = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), d);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(d)) return std::nullopt;
  return whole ? std::trunc(d) : d;
}

}  // namespace

bool Settings::is_valid_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would fail
    // the test against 0x20. With it, keys may hold UTF-8 letters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == ' ' || c == '=' || c == '#' || c == '"') return false;
  }
  return true;
}

bool Settings::is_writable_value(std::string_view value, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!needs_multiline(value)) {
    if (value == kTripleQuote)
      return refuse("the value \"\"\"\" alone would open a multi-line value");
    return true;
  }
  // Written between triple quotes: each line must read back as itself.
  size_t start = 0;
  // The `<=` makes a final line feed count as opening one more, empty line, just as parse sees it:
  // "a\n" is checked as "a" and "".
  while (start <= value.size()) {
    size_t end = value.find('\n', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view line = value.substr(start, end - start);
    if (trim_blanks(line) == kTripleQuote)
      return refuse("a line of the value is \"\"\"\", which would end the multi-line value");
    if (!line.empty() && line.back() == '\r')
      return refuse("a line of the value ends in a carriage return, which the file cannot hold");
    start = end + 1;
  }
  return true;
}

bool Settings::is_valid_number(const NumberSetting& setting, std::string_view value,
                               std::string* why) {
  // Passes false for `whole` so that a fraction is seen and refused. With true, "3.5" would be
  // truncated to 3 and pass as a whole number.
  std::optional<double> v = number_of(value, false);
  bool ok = v && *v >= setting.min && *v <= setting.max && (!setting.whole || *v == std::trunc(*v));
  if (!ok && why)
    *why = std::string(setting.key) + " takes " + (setting.whole ? "a whole number" : "a number") +
           " from " + format_number(setting.min) + " to " + format_number(setting.max);
  return ok;
}

// Collects everything in a local map first, so an error on any line leaves the stored settings as
// they were. On success, keys in the text replace stored ones and other stored keys remain; a key
// given twice keeps its last value.
bool Settings::parse(std::string_view text, std::string* error) {
  std::map<std::string, std::string, std::less<>> parsed;
  size_t pos = 0;
  int line_no = 0;
  auto fail = [&](int line, const std::string& why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return false;
  };
  auto next_line = [&](std::string_view& line) {
    // A text that ends in a line feed yields one more, empty line, which the main loop skips as
    // blank.
    if (pos > text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    return true;
  };
  std::string_view raw;
  while (next_line(raw)) {
    std::string_view line = trim_blanks(raw);
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits the line, so "a = b=c" gives key "a" and value "b=c". Likewise '#'
    // starts a comment only at the front of a line and is ordinary text inside a value.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(line_no, "expected \"key = value\"");
    std::string_view key = trim_blanks(line.substr(0, eq));
    std::string_view value = trim_blanks(line.substr(eq + 1));
    if (!valid_key(key)) return fail(line_no, "invalid key \"" + escape_control_chars(key) + "\"");
    // The quotes must be the entire value. Text that follows them on the same line makes it an
    // ordinary one-line value, quotes included.
    if (value == "\"\"\"") {
      // Multi-line value: every line up to the closing triple quote, taken as written.
      int start_line = line_no;
      std::string collected;
      bool closed = false, first = true;
      std::string_view inner;
      while (next_line(inner)) {
        // Line ends written as CR LF read as LF (the writer never ends a line in CR).
        std::string_view probe = inner;
        while (!probe.empty() && probe.back() == '\r') probe.remove_suffix(1);
        if (trim_blanks(probe) == "\"\"\"") {
          closed = true;
          break;
        }
        // Line feeds go between lines only, which drops the one to_text adds before the closing
        // quotes. The flag is needed because the first line may be empty: the lines "" and "x"
        // must give "\nx", and testing `collected` for emptiness would lose that break.
        if (!first) collected += '\n';
        collected += probe;
        first = false;
      }
      if (!closed)
        return fail(start_line, "multi-line value of \"" + std::string(key) + "\" is not closed");
      parsed[std::string(key)] = std::move(collected);
    } else {
      parsed[std::string(key)] = std::string(value);
    }
  }
  for (auto& [k, v] : parsed) values_[k] = std::move(v);
  return true;
}

// Merges the file into the current settings, and leaves them unchanged if it cannot be opened or
// parsed. An empty file succeeds and adds nothing.
bool Settings::load_file(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  // A separate string receives the parse error so that the path can be put in front of it.
  std::string local_error;
  if (!parse(ss.str(), &local_error)) {
    if (error) *error = path + ": " + local_error;
    return false;
  }
  return true;
}

std::string Settings::to_text() const {
  std::string out;
  for (const auto& [k, v] : values_) {
    if (needs_multiline(v)) {
      out += k + " = \"\"\"\n" + v + "\n\"\"\"\n";
    } else {
      out += k + " = " + v + "\n";
    }
  }
  return out;
}

bool Settings::save_file(const std::string& path) const {
  // Written beside the target and renamed over it, so a failed write keeps the old file.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << to_text();
    // Flushing first makes a write error show in the stream state, so the check below can stop the
    // rename. The enclosing block then closes the file before it is renamed.
    out.flush();
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool Settings::has(std::string_view key) const { return values_.find(key) != values_.end(); }

std::optional<std::string> Settings::get(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string Settings::get_string(std::string_view key, std::string_view def) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string(def) : it->second;
}

// Ignores case and surrounding blanks. A missing key and an unrecognised word both give nullopt,
// so the overload with a default returns that default in either case.
std::optional<bool> Settings::get_bool(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  std::string v = to_lower(trim_blanks(it->second));
  if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
  if (v == "false" || v == "no" || v == "off" || v == "0") return false;
  return std::nullopt;
}

bool Settings::get_bool(std::string_view key, bool def) const {
  return get_bool(key).value_or(def);
}

int64_t Settings::get_int(std::string_view key, int64_t def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  std::string_view v = trim_blanks(it->second);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int64_t out = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (r.ec == std::errc() && r.ptr == v.data() + v.size() && !v.empty()) return out;
  // "3.0" and the like: a real number in range is taken toward zero.
  double d = 0;
  auto rd = std::from_chars(v.data(), v.data() + v.size(), d);
  // The limits lie just inside the range of int64_t, about 9.22e18, so the cast below cannot
  // overflow. "1e3" gives 1000, while "9.3e18" gives the default.
  if (rd.ec == std::errc() && rd.ptr == v.data() + v.size() && !v.empty() && std::isfinite(d) &&
      d >= -9.2e18 && d <= 9.2e18)
    return int64_t(d);
  return def;
}

double Settings::get_number(const NumberSetting& setting) const {
  auto it = values_.find(setting.key);
  if (it == values_.end()) return setting.def;
  std::optional<double> v = number_of(it->second, setting.whole);
  if (!v) return setting.def;
  // Truncation has already happened in number_of, so for a whole setting from 1 to 10 the text
  // "12.9" becomes 12 and then 10. The default is returned above without clamping. std::clamp
  // requires min not to exceed max.
  return std::clamp(*v, setting.min, setting.max);
}

double Settings::get_double(std::string_view key, double def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  std::string_view v = trim_blanks(it->second);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  double out = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out);
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(out))
    return def;
  return out;
}

// Both checks come before the assignment, so a refused call throws std::invalid_argument and
// leaves any earlier value in place. set_bool, set_int and set_double store their text through
// here as well.
void Settings::set(std::string_view key, std::string_view value) {
  if (!is_valid_key(key))
    throw std::invalid_argument("bad setting name \"" + escape_control_chars(key) +
                                "\" (not empty; no blanks, '=', '#', '\"' or control characters)");
  std::string why;
  if (!is_writable_value(value, &why))
    throw std::invalid_argument("bad value for the setting " + std::string(key) + ": " + why);
  values_[std::string(key)] = std::string(value);
}
void Settings::set_bool(std::string_view key, bool value) { set(key, value ? "true" : "false"); }
void Settings::set_int(std::string_view key, int64_t value) { set(key, std::to_string(value)); }
void Settings::set_double(std::string_view key, double value) { set(key, format_double(value)); }

void Settings::remove(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

// Values from `other` win where both have the key, and keys found only here are kept. Entries are
// copied directly, without the checks that set makes.
void Settings::merge(const Settings& other) {
  for (const auto& [k, v] : other.values_) values_[k] = v;
}

std::vector<std::string> Settings::keys() const {
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& [k, v] : values_) out.push_back(k);
  return out;
}

}  // namespace engine
