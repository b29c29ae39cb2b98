#include "engine/testing/test_server.h"

namespace engine::testing {

TestServer::TestServer(std::initializer_list<std::string> packages)
    : TestServer(TestOptions{.packages = std::vector<std::string>(packages)}) {}

TestServer::TestServer(TestOptions options) : clock_(std::make_shared<ManualClock>()) {
  ServerOptions so;
  so.packages = std::move(options.packages);
  so.catalog = options.catalog;
  so.seed = options.seed;
  so.clock = clock_;
  so.singleplayer = options.singleplayer;
  so.data_dir = std::filesystem::path(TROV_DATA_DIR);
  for (const auto& [k, v] : options.settings) so.settings.set(k, v);
  server_ = std::make_unique<Server>(std::move(so));
}

TestServer::~TestServer() = default;

}  // namespace engine::testing
