#pragma once
// A world with the editing core and a few test nodes: plain ones, ones whose param2 holds a
// facing or a wall mounting (plain and coloured), and described ones for name lookups.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/entity.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/blockwright/blockwright/blockwright.h"

namespace bw_test {

using blockwright::Blockwright;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestServer;

class Marker : public engine::Entity {};

inline TestOptions options() {
  TestOptions o;
  o.packages = {"blockwright"};
  o.load = [](engine::Server& s) {
    auto node = [&](const char* name, std::string paramtype2 = "", std::string description = "") {
      engine::NodeDef d;
      d.paramtype2 = std::move(paramtype2);
      d.description = std::move(description);
      s.content().register_node(name, std::move(d));
    };
    node("test:stone", "", "Stone");
    node("test:dirt", "", "Dirt");
    node("test:glass", "", "Glass");
    node("test:tag");  // param2 is a free byte: tests use it to tell nodes apart
    node("test:chest", "", "Chest");
    node("test:facing", "facedir");
    node("test:wall", "wallmounted");
    node("test:cfacing", "colorfacedir");
    node("test:cwall", "colorwallmounted");
    node("test:metal", "", "Steel Block");
    node("test:granite", "", "Polished Granite");
    node("test:dark", "", "Dark Wood Planks");
    node("test:light", "", "Light Wood Planks");
    node("test:lamp", "", "\x1b(T@test)Fancy\x1b" "E Lamp\nGlows at night");
    s.content().register_alias("rock", "test:stone");
    engine::EntityDef marker;
    marker.factory = [] { return std::make_unique<Marker>(); };
    s.content().register_entity(":blockwright:testmarker", std::move(marker));
  };
  return o;
}

// A fresh server with the core and the test nodes.
struct World {
  TestServer s;
  Blockwright& bw;

  World() : World(options()) {}
  explicit World(TestOptions o) : s(std::move(o)), bw(s->package<Blockwright>()) {}

  engine::Map& map() { return s.map(); }
  engine::Log& log() { return s.log(); }
  Node at(Pos p) { return s.node(p); }
  std::string name(Pos p) { return s.node(p).name; }
  void put(Pos p, const std::string& name, uint8_t param2 = 0) { s.set_node(p, Node(name, 0, param2)); }
  // A node with a tag in its metadata field "infotext".
  void put_tagged(Pos p, const std::string& name, const std::string& tag, uint8_t param2 = 0) {
    put(p, name, param2);
    map().get_meta(p).set_string("infotext", tag);
  }
  std::string tag(Pos p) { return map().get_meta(p).get_string("infotext"); }
  bool has_meta(Pos p) {
    const engine::NodeMeta* m = map().find_meta(p);
    return m && !m->empty();
  }
  // Every non-air position of the box (corners in any order) with its node.
  std::map<std::vector<int>, Node> nodes_in(Pos a, Pos b) {
    auto [lo, hi] = Blockwright::sort_pos(a, b);
    std::map<std::vector<int>, Node> out;
    for (int z = lo.z; z <= hi.z; ++z)
      for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x) {
          Node n = at({x, y, z});
          if (n.name != "air") out[{x, y, z}] = n;
        }
    return out;
  }
  // The same without the first param: where it holds light, the map owns it.
  std::map<std::vector<int>, std::pair<std::string, int>> looks_in(Pos a, Pos b) {
    std::map<std::vector<int>, std::pair<std::string, int>> out;
    for (auto& [p, n] : nodes_in(a, b)) out[p] = {n.name, n.param2};
    return out;
  }
  int64_t count(Pos a, Pos b, const std::string& name) {
    int64_t c = 0;
    for (auto& [p, n] : nodes_in(a, b))
      if (n.name == name) ++c;
    return c;
  }
};

inline std::string text(Pos p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

// A world folder of its own, removed afterwards.
using engine::testing::TempDir;

}  // namespace bw_test
