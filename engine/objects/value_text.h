#pragma once
// Texts of numbers, vectors and colours in player event fields: the shortest text that reads
// back as the same number, "x,y,z", and "#rrggbbaa".

#include <string>

#include "engine/content/types.h"

namespace engine {

std::string number_text(double v);
std::string vec_text(Vec3 v);
std::string color_text(Color c);
inline std::string bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace engine
