#pragma once
// Text fields: a sorted key -> text store with int and float views, the one rule set behind
// item metadata, node metadata and player metadata. Absent fields read as "", 0 and 0.0;
// setting "" removes a field, so no field ever holds the empty text.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace engine {

using TextFieldMap = std::map<std::string, std::string, std::less<>>;

// The int view of a field's text: its leading whole number after white space, with an
// optional sign ("12abc" -> 12, "2.75" -> 2, " -3" -> -3); 0 when there is none. Numbers
// beyond the 64-bit range read as the nearest end of it.
int64_t text_field_int(std::string_view text);
// The float view of a field's text: its leading number (decimal, exponent, "inf", "nan"
// and hexadecimal forms as the C library reads them); 0 when there is none.
double text_field_float(const std::string& text);

class TextFields {
 public:
  // The field's text, "" when absent.
  const std::string& get_string(std::string_view key) const;
  // Sets a field; "" removes it. True when the fields changed.
  bool set_string(std::string_view key, std::string_view value);
  // The leading whole number of the field's text (0 when there is none).
  int64_t get_int(std::string_view key) const { return text_field_int(get_string(key)); }
  void set_int(std::string_view key, int64_t value);
  // The leading number of the field's text (0 when there is none).
  double get_float(std::string_view key) const { return text_field_float(get_string(key)); }
  // Written in the shortest text that reads back as the same number.
  void set_float(std::string_view key, double value);
  bool contains(std::string_view key) const { return fields_.find(key) != fields_.end(); }
  // Removes the field; true when there was one.
  bool remove(std::string_view key);
  const TextFieldMap& fields() const { return fields_; }
  // Replaces every field with `fields`, as given.
  void set_fields(TextFieldMap fields) { fields_ = std::move(fields); }

  bool operator==(const TextFields&) const = default;

 protected:
  TextFieldMap fields_;
};

}  // namespace engine
