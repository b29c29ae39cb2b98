#pragma once
// Game packages: each is a class derived from Package whose load() is its entry script.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Server;

class Package {
 public:
  explicit Package(Server& server) : server_(server) {}
  virtual ~Package() = default;
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // The package's name as the load order and registered names' prefixes write it.
  virtual std::string_view name() const = 0;
  // Registers everything the package offers; runs once, in load order.
  virtual void load() = 0;

  Server& server() const { return server_; }

 private:
  Server& server_;
};

// An entry of the package catalogue: a package the server can load.
struct PackageInfo {
  std::string name;
  std::vector<std::string> depends;
  std::function<std::unique_ptr<Package>(Server&)> make;
};

// Every package in load order.
using PackageCatalog = std::vector<PackageInfo>;

// The catalogue linked into this program: the game's packages (mods/), or none for engine
// tests and benchmarks.
const PackageCatalog& game_catalog();

// The packages to load for `wanted`: each with its dependencies, in catalogue order. An empty
// `wanted` means every package. Throws std::runtime_error naming an unknown package.
std::vector<const PackageInfo*> resolve_load_order(const PackageCatalog& catalog,
                                                   const std::vector<std::string>& wanted);

}  // namespace engine
