#pragma once
// A server with a few test nodes and a script environment whose print output is collected.

#include <string>
#include <vector>

#include "engine/script/script.h"
#include "engine/testing/test_server.h"

namespace engine::script::test {

inline void register_test_nodes(Server& server) {
  NodeDef stone;
  stone.description = "Stone";
  stone.groups = {{"cracky", 3}, {"stone", 1}};
  server.content().register_node("test:stone", stone);
  server.content().register_node("test:dirt", NodeDef{});
  NodeDef bomb;
  bomb.on_construct = [](Pos) { throw std::runtime_error("kaboom"); };
  server.content().register_node("test:bomb", bomb);
  ItemDef lump;
  lump.description = "Lump";
  lump.stack_max = 10;
  server.content().register_craftitem("test:lump", lump);
  ItemDef pick;
  pick.description = "Pick";
  pick.tool_capabilities = ToolCapabilities{};
  pick.tool_capabilities->groupcaps["cracky"] = ToolGroupCap{{{3, 1.5}}, 10, 1};
  server.content().register_tool("test:pick", pick);
}

using SettingList = std::vector<std::pair<std::string, std::string>>;

struct ScriptFixture {
  explicit ScriptFixture(SettingList settings = {})
      : server(testing::TestOptions{.settings = std::move(settings), .load = register_test_nodes}),
        env(server.server()) {
    env.set_output([this](std::string_view line) { printed.emplace_back(line); });
  }

  // Measures the time limit on the test's clock, which moves `us` at every look: the limit
  // then comes after a known number of instructions.
  void advance_clock_at_every_look(uint64_t us) {
    env.set_time_source([this] { return server.clock().micros(); });
    server.clock().set_auto_advance(us);
  }

  // The two ways the time limit is kept: the timer's signal on the machine's clock, with a
  // limit of 50 ms (a bound on how long a test of the limit runs, never a timed check), and
  // the count hook on the test's clock, moving 5 ms at every look (the default limit of 5 s
  // then comes after ten million instructions).
  enum class Timing { Signal, CountHook };
  void time_by(Timing timing) {
    if (timing == Timing::Signal) {
      env.set_time_source({});
      server.clock().set_auto_advance(0);
      server->settings().set("script_time_limit", "0.05");
    } else {
      server->settings().set("script_time_limit", "5");
      advance_clock_at_every_look(5000);
    }
  }
  static std::string time_limit_text(Timing timing) {
    return std::string("code stopped: it ran longer than the time limit of ") +
           (timing == Timing::Signal ? "0.05" : "5") + " s (script_time_limit)";
  }

  // Runs the chunk and answers what it printed, one line per print, or "error: " and the
  // error text.
  std::string run(const std::string& code) {
    printed.clear();
    auto err = env.run_chunk(code);
    if (err) return "error: " + *err;
    std::string out;
    for (size_t i = 0; i < printed.size(); ++i) out += (i ? "\n" : "") + printed[i];
    return out;
  }

  testing::TestServer server;
  ScriptEnv env;
  std::vector<std::string> printed;
};

}  // namespace engine::script::test
