#pragma once
// A bedroom: a server with the beds, a stone floor at y = -1 and players standing on it,
// protection that the test switches per position, and helpers to place and use beds.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/testing/temp_dir.h"
#include "engine/testing/test_server.h"
#include "mods/beds/beds.h"
#include "mods/player_api/player_api.h"

namespace beds_test {

using engine::Pos;
using engine::Vec3;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

inline engine::testing::TestOptions bedroom_options(
    std::vector<std::pair<std::string, std::string>> settings = {}, bool singleplayer = false,
    std::filesystem::path world_dir = {}) {
  engine::testing::TestOptions o;
  o.packages = {"beds"};
  o.settings = std::move(settings);
  o.singleplayer = singleplayer;
  o.world_dir = std::move(world_dir);
  o.load = [](engine::Server& s) {
    engine::NodeDef grass;
    grass.buildable_to = true;
    grass.walkable = false;
    s.content().register_node("test:grass", grass);
  };
  return o;
}

struct Bedroom {
  TestServer s;
  std::shared_ptr<std::set<Pos>> protected_at = std::make_shared<std::set<Pos>>();
  std::vector<Pos> violations;

  explicit Bedroom(engine::testing::TestOptions o = bedroom_options()) : s(std::move(o)) {
    // The blocks around the room are loaded, as they are around players in a running game.
    s->map().emerge_area({-16, -16, -16}, {15, 15, 15});
    for (int x = -4; x <= 4; ++x)
      for (int z = -4; z <= 4; ++z) s.set_node({x, -1, z}, "default:stone");
    s->core().is_protected = [p = protected_at](Pos pos, const std::string&) {
      return p->count(pos) != 0;
    };
    s->hooks().protection_violation.add(
        [this](Pos pos, const std::string&) { violations.push_back(pos); });
    night();
  }

  engine::Server& server() { return s.server(); }
  beds::Beds& beds() { return s->package<beds::Beds>(); }
  player_api::PlayerApi& model() { return s->package<player_api::PlayerApi>(); }

  // A player standing on the floor at (x, z).
  TestPlayer stand(const std::string& name, int x, int z) {
    TestPlayer p = s.join(name);
    p.set_pos({double(x), -0.5, double(z)});
    p.ref().set_velocity({0, 0, 0});
    return p;
  }
  void night() { s->set_time_of_day(0.9); }

  // Places a simple bed (or `item`) on the floor at (x, z) with the player looking along
  // `yaw_degrees` (0 is +z, 90 is -x).
  void place(TestPlayer& p, int x, int z, double yaw_degrees = 0,
             const std::string& item = "beds:bed") {
    p.give(item).look(yaw_degrees, 0).place({x, -1, z}, engine::Face::PosY);
  }
  bool in_bed(const std::string& name) { return beds().player.count(name) != 0; }
  // The texts of the bed forms shown to the player since the last call.
  std::vector<std::string> bed_forms(TestPlayer& p) {
    std::vector<std::string> out;
    for (const auto& e : p.events("form"))
      if (e.get("formname") == "beds_form") out.push_back(e.get("text"));
    return out;
  }
};

// Name and facing (the light parameter is the engine's).
inline std::pair<std::string, int> shape(const engine::Node& n) { return {n.name, n.param2}; }

inline bool has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// A world folder of its own for one test, removed afterwards.
using TempWorld = engine::testing::TempDir;

}  // namespace beds_test
