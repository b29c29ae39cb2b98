#pragma once
// A server with only the mob framework, a few test nodes and a test mob kind whose
// definition each test adjusts.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/movari/movari.h"

namespace movari_test {

using engine::Pos;
using engine::Vec3;

// Test nodes: "test:stone" (solid), "test:snow" (a layer 0.25 high), "test:slab" (half a
// node), "test:water" (a liquid source), "test:lava" (a burning liquid, 8 per second),
// "test:flame" (a burning non-solid node, 4 per second).
inline void register_test_nodes(engine::ContentRegistry& content) {
  engine::NodeDef stone;
  stone.groups = {{"stone", 1}, {"cracky", 3}};
  content.register_node("test:stone", stone);

  engine::NodeDef snow;
  snow.drawtype = "nodebox";
  snow.node_box = engine::NodeBox::of_fixed({{-0.5, -0.5, -0.5, 0.5, -0.25, 0.5}});
  content.register_node("test:snow", snow);

  engine::NodeDef slab;
  slab.drawtype = "nodebox";
  slab.node_box = engine::NodeBox::of_fixed({{-0.5, -0.5, -0.5, 0.5, 0, 0.5}});
  content.register_node("test:slab", slab);

  engine::NodeDef water;
  water.drawtype = "liquid";
  water.liquidtype = "source";
  water.walkable = false;
  water.pointable = false;
  water.buildable_to = true;
  water.groups = {{"liquid", 3}, {"water", 3}};
  content.register_node("test:water", water);

  engine::NodeDef lava = water;
  lava.groups = {{"liquid", 2}, {"lava", 3}, {"igniter", 1}};
  lava.damage_per_second = 8;
  content.register_node("test:lava", lava);

  engine::NodeDef flame;
  flame.drawtype = "firelike";
  flame.walkable = false;
  flame.buildable_to = true;
  flame.groups = {{"igniter", 2}};
  flame.damage_per_second = 4;
  content.register_node("test:flame", flame);
}

// The test kind's default definition: three texture variants, nothing else set.
inline movari::MobDef basic_def() {
  movari::MobDef def;
  def.textures = {{"test_a.png"}, {"test_b.png"}, {"test_c.png"}};
  return def;
}

struct WorldSetup {
  std::vector<std::pair<std::string, std::string>> settings;
  // Registers the test kinds; the default registers "test:mob" from basic_def().
  std::function<void(engine::Server&, movari::Movari&)> load;
  uint64_t seed = 12345;
};

inline engine::testing::TestOptions options(WorldSetup setup) {
  engine::testing::TestOptions o;
  o.packages = {"movari"};
  o.seed = setup.seed;
  setup.settings.emplace_back("time_speed", "0");
  o.settings = std::move(setup.settings);
  o.load = [load = std::move(setup.load)](engine::Server& s) {
    register_test_nodes(s.content());
    movari::Movari& m = s.package<movari::Movari>();
    if (load)
      load(s, m);
    else
      m.register_mob("test:mob", basic_def());
  };
  return o;
}

// A server whose "test:mob" has the given definition.
inline engine::testing::TestOptions with_mob(
    movari::MobDef def, std::vector<std::pair<std::string, std::string>> settings = {}) {
  WorldSetup setup;
  setup.settings = std::move(settings);
  setup.load = [def = std::move(def)](engine::Server&, movari::Movari& m) mutable {
    m.register_mob("test:mob", std::move(def));
  };
  return options(std::move(setup));
}

inline movari::Movari& movari_of(engine::testing::TestServer& s) {
  return s->package<movari::Movari>();
}

// A player standing still near `pos` keeps the blocks there active.
inline engine::testing::TestPlayer watcher(engine::testing::TestServer& s, Vec3 pos = {0, 1, 0}) {
  s->objects().player_physics = false;
  auto p = s.join("watcher");
  p.set_pos(pos);
  s->set_time_of_day(0.5);
  return p;
}

// Fills the box with a node.
inline void fill(engine::testing::TestServer& s, Pos a, Pos b, const std::string& node) {
  const engine::Box box = engine::Box::sorted(a, b);
  for (int z = box.min.z; z <= box.max.z; ++z)
    for (int y = box.min.y; y <= box.max.y; ++y)
      for (int x = box.min.x; x <= box.max.x; ++x) s.set_node({x, y, z}, engine::Node(node));
}

// A stone floor at y = 0 over x and z from -r to r.
inline void stone_floor(engine::testing::TestServer& s, int r = 8) {
  fill(s, {-r, 0, -r}, {r, 0, r}, "test:stone");
}

inline engine::ObjectRef spawn(engine::testing::TestServer& s, Vec3 pos,
                               const std::string& name = "test:mob",
                               const std::string& staticdata = "") {
  return s->objects().add_entity(pos, name, staticdata);
}

inline movari::Mob& mob(engine::ObjectRef ref) { return *movari::Movari::get_mob(ref); }

// One server step of `dtime` seconds.
inline void tick(engine::testing::TestServer& s, double dtime = 0.09, int times = 1) {
  for (int i = 0; i < times; ++i) s->step(dtime);
}

}  // namespace movari_test
