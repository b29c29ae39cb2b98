#pragma once
// The decoration shapes of the world generator (trees, fallen logs, papyrus), drawn in
// decoration_shapes.cpp and written by schemgen with the other shapes.

#include <vector>

#include "engine/mapgen/schematic.h"

namespace schemgen {

struct ShapeFile {
  const char* file;             // relative to the output folder
  engine::Schematic (*make)();  // draws the shape
};

// Every decoration shape with its file name.
const std::vector<ShapeFile>& decoration_shapes();

}  // namespace schemgen
