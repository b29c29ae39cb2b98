#pragma once
// The engine's name and version, as `trov --version` prints them and as packages report the
// engine they run on.

#include <string_view>

namespace engine {

inline constexpr std::string_view PROJECT_NAME = "trov";
inline constexpr std::string_view VERSION_STRING = "0.1.0";

}  // namespace engine
