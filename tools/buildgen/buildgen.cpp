// The prefab building generator: draws every building of the build spawner in code and
// writes its region text into <data dir>/the_build_spawner/schemes/, where the package reads
// its build files from. Usage: buildgen <data dir>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/buildgen/buildings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: buildgen <data dir>\n");
    return 2;
  }
  const std::filesystem::path dir =
      std::filesystem::path(argv[1]) / "the_build_spawner" / "schemes";
  try {
    std::filesystem::create_directories(dir);
    for (const buildgen::Building& b : buildgen::all_buildings()) {
      const std::string text = b.draw().text();
      // Written beside the file, then moved over it: a reader never sees half a building.
      const std::filesystem::path path = dir / b.file;
      const std::filesystem::path part = dir / (b.file + ".part");
      {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) throw std::runtime_error("cannot write " + part.string());
      }
      std::filesystem::rename(part, path);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "buildgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
