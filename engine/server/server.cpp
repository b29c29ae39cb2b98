#include "engine/server/server.h"

#include <exception>

namespace engine {

Server::Server(ServerOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : std::make_shared<SystemClock>()),
      random_(options_.seed),
      content_(log_) {
  settings_.merge(options_.settings);
  random_.set_log(&log_);
  load_packages();
}

Server::~Server() = default;

std::filesystem::path Server::data_path(std::string_view package) const {
  return options_.data_dir / std::string(package);
}

Package* Server::find_package(std::string_view name) {
  for (auto& p : packages_)
    if (p->name() == name) return p.get();
  return nullptr;
}

bool Server::has_package(std::string_view name) const {
  for (const auto& p : packages_)
    if (p->name() == name) return true;
  return false;
}

std::vector<std::string> Server::package_names() const {
  std::vector<std::string> names;
  for (const auto& p : packages_) names.emplace_back(p->name());
  return names;
}

void Server::register_on_mods_loaded(std::function<void()> fn) {
  on_mods_loaded_.push_back(std::move(fn));
}

void Server::load_packages() {
  const PackageCatalog& catalog = options_.catalog ? *options_.catalog : game_catalog();
  std::vector<const PackageInfo*> order;
  try {
    order = resolve_load_order(catalog, options_.packages);
  } catch (const std::exception& e) {
    throw LoadError(e.what());
  }
  for (const PackageInfo* info : order) {
    try {
      packages_.push_back(info->make(*this));
      content_.set_current_package(info->name);
      packages_.back()->load();
    } catch (const std::exception& e) {
      content_.set_current_package("");
      std::string msg = "error loading package \"" + info->name + "\": " + e.what();
      log_.error(msg);
      throw LoadError(msg);
    }
  }
  content_.set_current_package("");
  for (size_t i = 0; i < on_mods_loaded_.size(); ++i) {
    try {
      on_mods_loaded_[i]();
    } catch (const std::exception& e) {
      std::string msg = std::string("error in an all-packages-loaded hook: ") + e.what();
      log_.error(msg);
      throw LoadError(msg);
    }
  }
  content_.freeze();
}

}  // namespace engine
