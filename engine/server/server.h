#pragma once
// The server: owns the settings, registries, world, objects, scheduler, storage, random
// generators, clocks and packages. Everything is reached from it by reference.

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/server/package.h"

namespace engine {

// A package failed to load; start-up stops with this message (it names the package).
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ServerOptions {
  // The packages to load with their dependencies; empty = every package of the catalogue.
  std::vector<std::string> packages;
  const PackageCatalog* catalog = nullptr;  // nullptr = game_catalog()
  Settings settings;                         // settings on top of the defaults
  uint64_t seed = 0;                         // the runtime generator's seed
  std::shared_ptr<Clock> clock;              // nullptr = the system clock
  std::filesystem::path world_dir;           // empty = nothing stored on disk
  std::filesystem::path data_dir;            // the packages' data files (data/<package>/)
  bool singleplayer = false;
};

class Server {
 public:
  // Builds the server and loads its packages; throws LoadError when a package fails.
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  Settings& settings() { return settings_; }
  Log& log() { return log_; }
  ContentRegistry& content() { return content_; }
  const ContentRegistry& content() const { return content_; }
  Random& random() { return random_; }
  Clock& clock() { return *clock_; }
  bool is_singleplayer() const { return options_.singleplayer; }
  const std::filesystem::path& world_dir() const { return options_.world_dir; }
  // The folder of a package's data files; the path is never taken from player input.
  std::filesystem::path data_path(std::string_view package) const;

  // A loaded package this code depends on; throws std::logic_error when absent.
  template <class T>
  T& package() {
    if (T* p = find_package<T>()) return *p;
    throw std::logic_error("required package is not loaded");
  }
  // An optional package, or nullptr.
  template <class T>
  T* find_package() {
    for (auto& p : packages_)
      if (auto* t = dynamic_cast<T*>(p.get())) return t;
    return nullptr;
  }
  Package* find_package(std::string_view name);
  // Names of the loaded packages, in load order.
  std::vector<std::string> package_names() const;
  bool has_package(std::string_view name) const;

  // Runs once after every package has loaded, in registration (= load) order, before the
  // registries freeze.
  void register_on_mods_loaded(std::function<void()> fn);

 private:
  void load_packages();

  ServerOptions options_;
  Log log_;
  Settings settings_;
  std::shared_ptr<Clock> clock_;
  Random random_;
  ContentRegistry content_;
  std::vector<std::unique_ptr<Package>> packages_;
  std::vector<std::function<void()>> on_mods_loaded_;
};

}  // namespace engine
