// Active entities are written with every save, so that a world reopened after a crash (no
// shutdown since the save) finds each of them exactly once, and the normal storing of
// entities in their blocks still gives exactly one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestOptions;
using testing::TestServer;

// Keeps a label in its static data.
struct Labelled : Entity {
  std::string label;
  void on_activate(const std::string& staticdata, double) override { label = staticdata; }
  std::string get_staticdata() override { return label; }
};

TestOptions options(const fs::path& world, const std::string& save_interval = "5.3") {
  return TestOptions{.settings = {{"active_block_range", "0"},
                                  {"dedicated_server_step", "1"},
                                  {"server_map_save_interval", save_interval}},
                     .world_dir = world,
                     .load = [](Server& server) {
                       EntityDef d;
                       d.factory = [] { return std::make_unique<Labelled>(); };
                       server.content().register_entity("test:labelled", d);
                     }};
}

// "label@x,y,z" of every labelled entity, sorted.
std::vector<std::string> entities(TestServer& s) {
  std::vector<std::string> out;
  for (const ObjectRef& o : s->objects().all_objects())
    if (auto* e = o.entity_as<Labelled>())
      out.push_back(e->label + "@" + std::to_string(int(o.get_pos().x)) + "," +
                    std::to_string(int(o.get_pos().y)) + "," + std::to_string(int(o.get_pos().z)));
  std::sort(out.begin(), out.end());
  return out;
}

// A player keeps the blocks around `pos` active (the range is 0: only the player's block).
void watch(TestServer& s, const std::string& who, Vec3 pos) {
  s.join(who).set_pos(pos);
  s.step(1);
}

// The entities found in the blocks of `where` by a server opened on a copy of the world
// folder as it is now: what a crash right now would leave.
std::vector<std::string> after_crash(const fs::path& world, const fs::path& copy,
                                     const std::vector<Vec3>& where) {
  fs::remove_all(copy);
  fs::copy(world, copy, fs::copy_options::recursive);
  TestServer s(options(copy));
  s->objects().player_physics = false;
  for (size_t i = 0; i < where.size(); ++i) watch(s, "watcher" + std::to_string(i), where[i]);
  return entities(s);
}

struct World {
  TempDir tmp;
  fs::path dir = tmp / "world";
  TestServer s;
  ObjectRef ball;

  explicit World(const std::string& save_interval = "5.3") : s(options(dir, save_interval)) {
    s->objects().player_physics = false;
    watch(s, "sam", {2, 2, 2});
    ball = s->objects().add_entity({3, 3, 3}, "test:labelled", "ball");
  }
  std::vector<std::string> crash(const std::vector<Vec3>& where) {
    return after_crash(dir, tmp / "copy", where);
  }
};

TEST(CrashAfterSave, EachActiveEntityComesBackOnce) {
  const Vec3 home{2, 2, 2}, away{40, 2, 2};
  struct Case {
    const char* what;
    std::function<void(World&)> act;
    std::vector<Vec3> look;
    std::vector<std::string> found;
  } cases[] = {
      {"saved", [](World& w) { w.s->save(); }, {home}, {"ball@3,3,3"}},
      {"saved twice",
       [](World& w) {
         w.s->save();
         w.s->save();
       },
       {home},
       {"ball@3,3,3"}},
      {"changed and saved again",
       [](World& w) {
         w.s->save();
         w.ball.entity_as<Labelled>()->label = "bell";
         w.s->save();
       },
       {home},
       {"bell@3,3,3"}},
      {"moved to another block and saved again",
       [](World& w) {
         w.s->save();
         w.s.player("sam").set_pos({40, 2, 2});
         w.ball.set_pos({41, 3, 3});
         w.s.step(1);
         w.s->save();
       },
       {home, away},
       {"ball@41,3,3"}},
      {"moved after the save",
       [](World& w) {
         w.s->save();
         w.s.player("sam").set_pos({40, 2, 2});
         w.ball.set_pos({41, 3, 3});
         w.s.step(1);
       },
       {home, away},
       {"ball@3,3,3"}},
      {"removed and saved again",
       [](World& w) {
         w.s->save();
         w.ball.remove();
         w.s.step(1);
         w.s->save();
       },
       {home},
       {}},
      {"saved by the periodic save",
       [](World& w) { w.s.step(6); },  // the save interval is 5.3 s
       {home},
       {"ball@3,3,3"}},
  };
  for (const auto& c : cases) {
    World w;
    c.act(w);
    EXPECT_EQ(w.crash(c.look), c.found) << c.what;
  }
}

TEST(CrashAfterSave, StoringAndBringingBackStillGivesOne) {
  World w;
  w.s->save();
  // Sam walks away: the block is no longer active and the ball is stored in it.
  w.s.player("sam").set_pos({200, 2, 2});
  w.s.step(1);
  EXPECT_TRUE(entities(w.s).empty());
  w.s->save();
  // Sam comes back: the ball is there once.
  w.s.player("sam").set_pos({2, 2, 2});
  w.s.step(1);
  EXPECT_EQ(entities(w.s), (std::vector<std::string>{"ball@3,3,3"}));
  w.s->save();
  EXPECT_EQ(w.crash({{2, 2, 2}}), (std::vector<std::string>{"ball@3,3,3"}));
  // And after a proper shutdown.
  w.s->shutdown();
  EXPECT_EQ(w.crash({{2, 2, 2}}), (std::vector<std::string>{"ball@3,3,3"}));
}

TEST(CrashAfterSave, ABlockHoldingTheRecordOfAnEntityStillActiveDoesNotBringItBack) {
  World w("1000");  // no periodic save moves the record meanwhile
  w.s->save();      // the ball's record is in its block at home
  // The ball leaves with Sam; the home block unloads (written with the record) ...
  w.s.player("sam").set_pos({40, 2, 2});
  w.ball.set_pos({41, 3, 3});
  w.s.step(40);
  ASSERT_EQ(w.s.map().get_block({0, 0, 0}), nullptr);
  // ... and comes back with Bob while the ball is still active with Sam.
  watch(w.s, "bob", {2, 2, 2});
  EXPECT_EQ(entities(w.s), (std::vector<std::string>{"ball@41,3,3"}));
  w.s->save();
  EXPECT_EQ(w.crash({{2, 2, 2}, {40, 2, 2}}), (std::vector<std::string>{"ball@41,3,3"}));
}

}  // namespace
}  // namespace engine
