#pragma once
// The prefab buildings of the build spawner, each drawn in code on a canvas of its size.

#include <functional>
#include <string>
#include <vector>

#include "tools/buildgen/canvas.h"

namespace buildgen {

struct Building {
  std::string file;  // the build file's name in the "schemes" folder
  std::function<Canvas()> draw;
};

// Every building, in the order of the build items.
std::vector<Building> all_buildings();

}  // namespace buildgen
