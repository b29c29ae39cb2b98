#pragma once
// Server settings: a "key = value" configuration file plus values set at run time. Getters
// take the default at the place of use; numbers are parsed without the locale.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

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

  void set(std::string_view key, std::string_view value);
  void set_bool(std::string_view key, bool value);
  void set_int(std::string_view key, int64_t value);
  void set_double(std::string_view key, double value);
  void remove(std::string_view key);
  // Copies every value of `other` over this one.
  void merge(const Settings& other);

  std::vector<std::string> keys() const;

  // Whether a key can stand in a settings file: not empty, no blanks, '=', '#', '"' or line
  // breaks.
  static bool is_valid_key(std::string_view key);

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace engine
