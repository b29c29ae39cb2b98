#pragma once
// A furnished room: a server with the furniture package, a stone floor at y = -1 whose blocks
// are loaded, players standing still on it, and protection the test switches per position.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/testing/test_server.h"
#include "mods/hollin_furniture/hollin_furniture.h"
#include "mods/player_api/player_api.h"

namespace hollin_furniture_test {

using engine::Node;
using engine::Pos;
using engine::Vec3;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

inline std::string hf(const std::string& own) { return "hollin_furniture:" + own; }

inline TestOptions room_options() {
  TestOptions o;
  o.packages = {"hollin_furniture"};
  return o;
}

struct Room {
  TestServer s;
  std::shared_ptr<std::set<Pos>> protected_at = std::make_shared<std::set<Pos>>();
  std::vector<Pos> violations;

  explicit Room(TestOptions o = room_options()) : s(std::move(o)) {
    // The blocks around the room are loaded, as they are around players in a running game.
    s->map().emerge_area({-16, -16, -16}, {15, 15, 15});
    for (int x = -6; x <= 6; ++x)
      for (int z = -6; z <= 6; ++z) s.set_node({x, -1, z}, "default:stone");
    s->core().is_protected = [p = protected_at](Pos pos, const std::string&) {
      return p->count(pos) != 0;
    };
    s->hooks().protection_violation.add(
        [this](Pos pos, const std::string&) { violations.push_back(pos); });
  }

  hollin_furniture::HollinFurniture& pkg() {
    return s->package<hollin_furniture::HollinFurniture>();
  }
  player_api::PlayerApi& model() { return s->package<player_api::PlayerApi>(); }

  // A player standing still at `pos`.
  TestPlayer stand(const std::string& name, Vec3 pos) {
    TestPlayer p = s.join(name);
    p.set_pos(pos);
    p.ref().set_velocity({0, 0, 0});
    return p;
  }
  bool attached(const std::string& name) {
    auto it = model().player_attached.find(name);
    return it != model().player_attached.end() && it->second;
  }
  const engine::NodeDef& def(const std::string& name) {
    const engine::NodeDef* d = s.content().find_node(name);
    if (!d) throw std::runtime_error("no node " + name);
    return *d;
  }
  // The count of `item` in the player's main list.
  int count_of(TestPlayer& p, const std::string& item) {
    int n = 0;
    for (const auto& st : p.inv().get_list("main")->items())
      if (st.name() == item) n += st.count();
    return n;
  }
  // The non-empty stacks of the player's main list, as item strings.
  std::vector<std::string> main_items(TestPlayer& p) {
    std::vector<std::string> out;
    for (const auto& st : p.inv().get_list("main")->items())
      if (!st.empty()) out.push_back(st.to_string());
    return out;
  }
};

}  // namespace hollin_furniture_test
