/*
 * Writes numbers, vectors and colours as text, with each vector coordinate going through
 * number_text().
 */
#include "engine/objects/value_text.h"

#include <cstdio>

#include "engine/core/text.h"

namespace engine {

std::string number_text(double v) {
  if (v == 0) return "0";  // also for -0
  return exact_number_text(v);
}

std::string vec_text(Vec3 v) {
  return number_text(v.x) + "," + number_text(v.y) + "," + number_text(v.z);
}

std::string color_text(Color c) {
  // Four two-digit parts, "#" and the closing zero take 10 bytes.
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  return buf;
}

}  // namespace engine
