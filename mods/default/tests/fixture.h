#pragma once
// Servers with the base package and a few test items.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "mods/default/default.h"

namespace default_test {

// A tool that digs every dig group of every level at once and never wears.
inline engine::ItemDef all_digging_tool() {
  engine::ItemDef def;
  def.description = "Test Pick";
  engine::ToolCapabilities caps;
  for (const char* group : {"cracky", "crumbly", "choppy", "snappy", "oddly_breakable_by_hand"})
    caps.groupcaps[group] = engine::ToolGroupCap{{{1, 0.0}, {2, 0.0}, {3, 0.0}}, 0, 3};
  def.tool_capabilities = caps;
  return def;
}

// Options for a server with the base package, test settings, and the test's own
// registrations after the tool "test:pick".
inline engine::testing::TestOptions with_default(
    std::vector<std::pair<std::string, std::string>> settings = {},
    std::function<void(engine::Server&)> more = {}) {
  engine::testing::TestOptions o;
  o.packages = {"default"};
  o.settings = std::move(settings);
  o.load = [more = std::move(more)](engine::Server& s) {
    s.content().register_tool("test:pick", all_digging_tool());
    if (more) more(s);
  };
  return o;
}

inline default_::Default& base(engine::testing::TestServer& s) {
  return s->package<default_::Default>();
}

// Every "action" line the log captured.
inline std::vector<std::string> action_lines(engine::testing::TestServer& s) {
  std::vector<std::string> out;
  for (const engine::LogLine& l : s.log().captured())
    if (l.level == engine::LogLevel::Action) out.push_back(l.text);
  return out;
}

}  // namespace default_test
