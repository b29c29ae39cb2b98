#pragma once
// Server settings: a "key = value" configuration file plus values set at run time. Getters
// take the default at the place of use; numbers are parsed without the locale. Every key and
// value held can be written as file text that reads back to exactly the same key and value:
// what cannot is refused when it is set.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A number setting with its default and the range it is held to (see settings_table.h for the
// engine's own).
struct NumberSetting {
  std::string_view key;
  double def;
  double min, max;
  bool whole = false;  // read as a whole number
};

class Settings {
 public:
  // Reads "key = value" lines ("#" comments, blank lines; multi-line values between
  // `key = """` and `"""`). On a malformed line returns false with `error` set and changes
  // nothing.
  bool parse(std::string_view text, std::string* error = nullptr);
  bool load_file(const std::string& path, std::string* error = nullptr);
  // The settings as a file text, keys sorted.
  std::string to_text() const;
  bool save_file(const std::string& path) const;

  bool has(std::string_view key) const;
  std::optional<std::string> get(std::string_view key) const;
  std::string get_string(std::string_view key, std::string_view def = "") const;
  // Tri-state: nullopt when unset or not a boolean ("true/false", "yes/no", "on/off", "1/0").
  std::optional<bool> get_bool(std::string_view key) const;
  bool get_bool(std::string_view key, bool def) const;
  int64_t get_int(std::string_view key, int64_t def) const;
  double get_double(std::string_view key, double def) const;
  // A number setting held to its range: the default when unset or not a number, the nearest
  // end of the range when outside it (whole settings are read as get_int reads them).
  double get_number(const NumberSetting& setting) const;

  // Sets a value; throws std::invalid_argument, saying why, for a key is_valid_key refuses
  // or a value is_writable_value refuses.
  void set(std::string_view key, std::string_view value);
  void set_bool(std::string_view key, bool value);
  void set_int(std::string_view key, int64_t value);
  void set_double(std::string_view key, double value);
  void remove(std::string_view key);
  // Copies every value of `other` over this one.
  void merge(const Settings& other);

  std::vector<std::string> keys() const;

  // Whether a key can stand in a settings file: not empty, no blanks, '=', '#', '"', line
  // breaks or other control characters.
  static bool is_valid_key(std::string_view key);
  // Whether a value can be written so that it reads back as it is; else false with `why`.
  // Refused: a value that is `"""` alone, and, for a value written between triple quotes
  // (one holding a line break or starting or ending with a blank), a line that is `"""`
  // with blanks or one ending in a carriage return (both read differently).
  static bool is_writable_value(std::string_view value, std::string* why = nullptr);
  // Whether `value` is a number `setting` can take: in its range, and whole for a whole
  // setting; else false with `why`.
  static bool is_valid_number(const NumberSetting& setting, std::string_view value,
                              std::string* why = nullptr);

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace engine
