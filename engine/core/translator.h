#pragma once
// Translation of a package's player-facing texts. This server shows the English source texts,
// so a translator fills in the arguments of a template and returns plain text (no markup).
//
// Templates: "@1" .. "@9" stand for the arguments, "@@" for "@" and "@n" for a line break.
// Each placeholder is replaced once; an argument's own text is never read as a template.

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

// Fills `tmpl` with `args` ("@1" is args[0]). A placeholder without an argument stays as
// written; "@" before any other character stays too.
std::string translate(std::string_view tmpl, const std::vector<std::string>& args = {});

std::string format_number(double v);  // (text.h) shortest plain form of a number

namespace translator_detail {
inline std::string to_arg(std::string_view s) { return std::string(s); }
inline std::string to_arg(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string to_arg(const std::string& s) { return s; }
template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
std::string to_arg(T v) {
  if constexpr (std::is_integral_v<T>) return std::to_string(v);
  else return format_number(double(v));
}
}  // namespace translator_detail

// A package's translator (its text domain is the package name unless the package says
// otherwise). Call it as `S("Locked Chest (owned by @1)", owner)`.
class Translator {
 public:
  explicit Translator(std::string domain) : domain_(std::move(domain)) {}

  const std::string& domain() const { return domain_; }

  // The template filled with the arguments (texts, or numbers in their plain form).
  template <typename... Args>
  std::string operator()(std::string_view tmpl, const Args&... args) const {
    if constexpr (sizeof...(Args) == 0) {
      return translate(tmpl);
    } else {
      return translate(tmpl, std::vector<std::string>{translator_detail::to_arg(args)...});
    }
  }
  // The same with the arguments in a list.
  std::string with(std::string_view tmpl, const std::vector<std::string>& args) const {
    return translate(tmpl, args);
  }

 private:
  std::string domain_;
};

// The text as a player with language `lang` would read it: without escapes, since only the
// English source texts exist here.
std::string get_translated_string(std::string_view lang, std::string_view text);

}  // namespace engine
