#pragma once
// A server with the animal package and a test kind "test:animal" that follows the kinds'
// callback pattern (activation, step, right-click and punch through the package's helpers),
// on a stone floor with a watching player who keeps the blocks active.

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
#include "mods/wildkin/wildkin.h"

namespace wildkin_test {

using engine::Pos;
using engine::Vec3;

inline constexpr double PI = 3.14159265358979323846;

// The test kind's default mob definition: three textures, an apple as its food, a few
// animations and an idle sound.
inline movari::MobDef basic_mob() {
  movari::MobDef def;
  def.textures = {{"test_a.png"}, {"test_b.png"}, {"test_c.png"}};
  def.follow = {"default:apple"};
  def.max_health = 20;
  def.properties.visual_size = {2, 2, 2};
  def.hitbox = {0.4, 0.8};
  movari::AnimationDef stand{1, 10, 10};
  def.animations["stand"] = {stand};
  def.animations["walk"] = {movari::AnimationDef{11, 20, 20}};
  def.animations["fly"] = {movari::AnimationDef{21, 30, 20}};
  def.animations["glide"] = {movari::AnimationDef{31, 40, 20}};
  def.animations["fly_punch"] = {movari::AnimationDef{41, 51, 20}};  // 0.5 s
  def.animations["punch_aoe"] = {movari::AnimationDef{0, 10, 10}};   // 1 s
  def.animations["cling"] = {movari::AnimationDef{61, 70, 10}};
  def.sounds["random"] = movari::MobSound::file("test_random");
  return def;
}

// Fills in the kinds' callback pattern and registers the kind with its animal fields.
inline void register_kind(engine::Server& s, const std::string& name, movari::MobDef def,
                          wildkin::AnimalDef animal = {}) {
  wildkin::Wildkin& wk = s.package<wildkin::Wildkin>();
  def.ext.set(std::move(animal));
  def.activate_func = [&wk](movari::Mob& m, const std::string&, double) { wk.initialize_api(m); };
  def.step_func = [&wk](movari::Mob& m, double, const engine::MoveResult*) {
    wk.step_timers(m);
    wk.head_tracking(m);
    wk.do_growth(m, 60);
    wk.random_sound(m);
  };
  def.on_rightclick = [&wk](movari::Mob& m, engine::ObjectRef clicker) {
    if (wk.feed(m, clicker, false, true)) return;
    if (wk.set_nametag(m, clicker)) return;
  };
  def.on_punch = [&wk](movari::Mob& m, engine::ObjectRef puncher, double t,
                       const engine::ToolCapabilities& caps, Vec3 dir, int damage) {
    wk.punch(m, puncher, t, caps, dir, damage);
  };
  s.package<movari::Movari>().register_mob(name, std::move(def));
}

// The nametag item, for naming tests, when the package does not register it yet.
inline void ensure_nametag(engine::Server& s) {
  if (s.content().find_item("wildkin:nametag")) return;
  engine::ItemDef tag;
  tag.description = "Nametag";
  s.content().register_craftitem(":wildkin:nametag", tag);
}

struct World {
  std::vector<std::pair<std::string, std::string>> settings;
  // Registers the test's kinds; empty: "test:animal" from basic_mob().
  std::function<void(engine::Server&)> load;
  std::vector<std::string> packages{"wildkin"};
  uint64_t seed = 12345;
};

inline engine::testing::TestOptions options(World setup = {}) {
  engine::testing::TestOptions o;
  o.packages = setup.packages;
  o.seed = setup.seed;
  setup.settings.emplace_back("time_speed", "0");
  o.settings = std::move(setup.settings);
  o.load = [load = std::move(setup.load)](engine::Server& s) {
    ensure_nametag(s);
    if (load)
      load(s);
    else
      register_kind(s, "test:animal", basic_mob());
  };
  return o;
}

inline wildkin::Wildkin& wildkin_of(engine::testing::TestServer& s) {
  return s->package<wildkin::Wildkin>();
}

// A player standing still near `pos` keeps the blocks there active.
inline engine::testing::TestPlayer watcher(engine::testing::TestServer& s,
                                           Vec3 pos = {0, 1, -6}) {
  s->objects().player_physics = false;
  auto p = s.join("watcher");
  p.set_pos(pos);
  return p;
}

inline void fill(engine::testing::TestServer& s, Pos a, Pos b, const std::string& node) {
  const engine::Box box = engine::Box::sorted(a, b);
  for (int z = box.min.z; z <= box.max.z; ++z)
    for (int y = box.min.y; y <= box.max.y; ++y)
      for (int x = box.min.x; x <= box.max.x; ++x) s.set_node({x, y, z}, engine::Node(node));
}

// A stone floor at y = 0 over x and z from -r to r.
inline void stone_floor(engine::testing::TestServer& s, int r = 8) {
  fill(s, {-r, 0, -r}, {r, 0, r}, "default:stone");
}

inline engine::ObjectRef spawn(engine::testing::TestServer& s, Vec3 pos,
                               const std::string& name = "test:animal",
                               const std::string& staticdata = "") {
  return s->objects().add_entity(pos, name, staticdata);
}

inline movari::Mob& mob(engine::ObjectRef ref) { return *movari::Movari::get_mob(ref); }

inline void tick(engine::testing::TestServer& s, double dtime = 0.09, int times = 1) {
  for (int i = 0; i < times; ++i) s->step(dtime);
}

// Runs the mob's current action once with the given step time; true when it finished.
inline bool run_action(movari::Mob& m, double dtime = 0.1) {
  m.dtime = dtime;
  std::shared_ptr<movari::ActionFn> a = m.get_action();
  return a && (*a)(m);
}

}  // namespace wildkin_test
