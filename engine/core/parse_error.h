#pragma once
// Where and why reading a text (record text, JSON) failed.

#include <cstddef>
#include <string>

namespace engine {

struct ParseError {
  std::string message;
  size_t offset = 0;  // byte offset into the text
  int line = 1;       // 1-based
  int column = 1;     // 1-based, in bytes

  // "line L, column C: message".
  std::string to_string() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
  }
};

}  // namespace engine
