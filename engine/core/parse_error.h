#pragma once
// Where and why reading a text (record text, JSON) failed.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

struct ParseError {
  std::string message;
  size_t offset = 0;  // byte offset into the text
  int line = 1;       // 1-based
  int column = 1;     // 1-based, in bytes

  // Records `why` as failing at byte `at` of `text`, with its line and column.
  void set(std::string_view text, size_t at, std::string why) {
    message = std::move(why);
    offset = at;
    line = 1;
    column = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
  }

  // "line L, column C: message".
  std::string to_string() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
  }
};

}  // namespace engine
