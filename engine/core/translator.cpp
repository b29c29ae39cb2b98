/*
 * Walks a template once from left to right and appends to a separate output, so inserted arguments
 * are not scanned again.
 */
#include "engine/core/translator.h"

#include "engine/core/text.h"

namespace engine {

std::string translate(std::string_view tmpl, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(tmpl.size());
  for (size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c != '@' || i + 1 >= tmpl.size()) {
      out += c;
      continue;
    }
    char n = tmpl[i + 1];
    if (n >= '1' && n <= '9') {
      size_t k = size_t(n - '1');
      if (k < args.size()) out += args[k];
      else out.append(tmpl.substr(i, 2));
      // Skips the second character of the pair, so that "@@1" gives the literal text "@1" and not
      // an argument.
      ++i;
    } else if (n == '@') {
      out += '@';
      ++i;
    } else if (n == 'n') {
      out += '\n';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string get_translated_string(std::string_view, std::string_view text) {
  return strip_escapes(text);
}

}  // namespace engine
