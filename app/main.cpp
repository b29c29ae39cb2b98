// The trov server binary.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "engine/server/server.h"

namespace {
constexpr const char* kVersion = "0.1.0";
}

int main(int argc, char** argv) {
  bool version = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) version = true;
  try {
    engine::ServerOptions options;
    options.data_dir = TROV_DATA_DIR;
    engine::Server server(std::move(options));
    if (version) {
      std::printf("trov %s\n", kVersion);
      for (const auto& name : server.package_names()) std::printf("package %s\n", name.c_str());
      return 0;
    }
    std::printf("trov %s: %zu packages loaded\n", kVersion, server.package_names().size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trov: %s\n", e.what());
    return 1;
  }
  return 0;
}
