#pragma once
// Servers with the explosives package and the helpers its tests share: filling boxes,
// reading the dropped items and the radius an explosion logged.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"
#include "mods/tnt/tnt.h"

namespace tnt_test {

using engine::Pos;

// The explosives package with explosives enabled and time standing still, plus `settings`;
// `load` registers the test's own content.
inline engine::testing::TestOptions options(
    std::vector<std::pair<std::string, std::string>> settings = {},
    std::function<void(engine::Server&)> load = {}) {
  engine::testing::TestOptions o;
  o.packages = {"tnt"};
  o.settings = {{"enable_tnt", "true"}, {"time_speed", "0"}};
  for (auto& kv : settings) o.settings.push_back(std::move(kv));
  o.load = [load](engine::Server& s) {
    s.log().start_capture();
    if (load) load(s);
  };
  return o;
}

inline tnt::Tnt& tnt_of(engine::testing::TestServer& s) { return s->package<tnt::Tnt>(); }

// Sets every node of the box (corners included) in one bulk write.
inline void fill(engine::testing::TestServer& s, Pos a, Pos b, const std::string& name) {
  engine::VoxelManip vm(s.map());
  vm.read_from_map(a, b);
  const engine::MapNode n{s.content().get_content_id(name), 0, 0};
  const engine::Box box = engine::Box::sorted(a, b);
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y)
      for (int32_t x = box.min.x; x <= box.max.x; ++x) vm.set_node_at({x, y, z}, n);
  vm.write_to_map(true);
}

// The dropped items lying in the world, in the order they were made.
inline std::vector<engine::ItemStack> dropped_items(engine::testing::TestServer& s) {
  std::vector<engine::ItemStack> out;
  for (engine::ObjectRef obj : s->objects().all_objects())
    if (auto* item = obj.entity_as<engine::BuiltinItem>())
      if (auto stack = engine::ItemStack::parse(item->itemstring)) out.push_back(*stack);
  return out;
}

// The dropped items of each name added up.
inline std::map<std::string, int> dropped_totals(engine::testing::TestServer& s) {
  std::map<std::string, int> out;
  for (const engine::ItemStack& st : dropped_items(s)) out[st.name()] += st.count();
  return out;
}

// The action lines the log captured that contain `needle`.
inline std::vector<std::string> action_lines(engine::testing::TestServer& s,
                                             const std::string& needle) {
  std::vector<std::string> out;
  for (const engine::LogLine& l : s.log().captured())
    if (l.level == engine::LogLevel::Action && l.text.find(needle) != std::string::npos)
      out.push_back(l.text);
  return out;
}

// The radius the last explosion logged, if any explosion did.
inline std::optional<int> logged_radius(engine::testing::TestServer& s) {
  std::optional<int> r;
  const std::string marker = " with radius ";
  for (const std::string& line : action_lines(s, "A TNT explosion occurred at "))
    r = std::stoi(line.substr(line.rfind(marker) + marker.size()));
  return r;
}

}  // namespace tnt_test
