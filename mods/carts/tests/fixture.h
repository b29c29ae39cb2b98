#pragma once
// A rail world: the carts package with its dependencies, players that stay where they are
// put, and helpers that lay track on stone and find carts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/object_store.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/carts/carts.h"
#include "mods/player_api/player_api.h"

namespace carts_test {

using engine::Pos;
using engine::Vec3;

inline engine::testing::TestOptions options(
    std::vector<std::pair<std::string, std::string>> settings = {},
    std::function<void(engine::Server&)> more = {}) {
  engine::testing::TestOptions o;
  o.packages = {"carts"};
  settings.emplace_back("time_speed", "0");
  o.settings = std::move(settings);
  if (more) o.load = std::move(more);
  return o;
}

class RailWorld {
 public:
  explicit RailWorld(engine::testing::TestOptions o = options()) : s(std::move(o)) {
    s->objects().player_physics = false;
  }

  carts::Carts& carts() { return s->package<carts::Carts>(); }
  player_api::PlayerApi& pa() { return s->package<player_api::PlayerApi>(); }

  // A player floating at `pos` (they keep the blocks around active).
  engine::testing::TestPlayer join(const std::string& name, Vec3 pos = {0, 2, -3}) {
    engine::testing::TestPlayer p = s.join(name);
    p.set_pos(pos);
    return p;
  }

  // A rail of kind `name` at each position, on stone.
  void lay(const std::vector<Pos>& track, const std::string& name = "carts:rail") {
    for (Pos p : track) {
      s.set_node(p - Pos{0, 1, 0}, engine::Node("default:stone"));
      s.set_node(p, engine::Node(name));
    }
  }
  // Rails along x from x0 to x1 at height y.
  void lay_x(int x0, int x1, int y = 0, const std::string& name = "carts:rail") {
    std::vector<Pos> track;
    for (int x = x0; x <= x1; ++x) track.push_back({x, y, 0});
    lay(track, name);
  }

  engine::ObjectRef add_cart(Pos at, const std::string& staticdata = "") {
    return s->objects().add_entity(Vec3(at), "carts:cart", staticdata);
  }
  static carts::Cart& cart(engine::ObjectRef ref) {
    carts::Cart* c = ref.entity_as<carts::Cart>();
    if (!c) throw std::logic_error("not a cart");
    return *c;
  }
  // Every cart in the world.
  std::vector<engine::ObjectRef> all_carts() {
    std::vector<engine::ObjectRef> out;
    for (engine::ObjectRef o : s->objects().all_objects())
      if (o.get_entity_name() == "carts:cart") out.push_back(o);
    return out;
  }
  // One server tick of `dtime` seconds.
  void tick(double dtime = 0.05) { s->step(dtime); }

  engine::testing::TestServer s;
};

}  // namespace carts_test
