#pragma once
// A fresh server per test: chosen packages, settings, a seeded random generator and a manual
// clock. Nothing is shared between two TestServers in one process.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/server/server.h"

namespace engine::testing {

struct TestOptions {
  std::vector<std::string> packages;          // loaded with their dependencies
  std::vector<std::pair<std::string, std::string>> settings;
  uint64_t seed = 12345;
  bool singleplayer = false;
  const PackageCatalog* catalog = nullptr;    // nullptr = the catalogue linked into the test
};

class TestServer {
 public:
  TestServer(std::initializer_list<std::string> packages);
  explicit TestServer(TestOptions options = {});
  ~TestServer();

  Server& server() { return *server_; }
  Server* operator->() { return server_.get(); }
  ManualClock& clock() { return *clock_; }
  Log& log() { return server_->log(); }
  ContentRegistry& content() { return server_->content(); }

 private:
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<Server> server_;
};

}  // namespace engine::testing
