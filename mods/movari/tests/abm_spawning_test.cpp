// Node-scanning spawn rules: the conditions of a spawn at a matching node, groups, the time
// band, and the load-time form.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::Pos;
using engine::testing::TestServer;
using movari::AbmSpawnDef;

// Compares entity names, so a player or other object inside the radius does not add to the count.
size_t mobs_near(TestServer& s, Vec3 pos, double r) {
  size_t n = 0;
  for (const ObjectRef& o : s->objects().get_objects_inside_radius(pos, r))
    if (o.get_entity_name() == "test:mob") ++n;
  return n;
}

// The table below fills this by position, so a field added or moved here shifts the values of
// every row. Time is a fraction of the day: 0.5 is midday and 0.0 midnight.
struct RuleCase {
  const char* name;
  std::function<void(AbmSpawnDef&)> rule = {};
  double player_distance = 20;
  int around = 0;  // mobs already standing near the node
  double time = 0.5;
  bool protect = false;
  bool protected_spawn_setting = true;
  int wider = 0;
  size_t spawned;  // new mobs at the node
};

// The pointer belongs to the server's content and is usable only while that server lives. A null
// result means no rule has the label, which the load-time test relies on.
const engine::AbmDef* find_abm(TestServer& s, const std::string& label) {
  for (const auto& a : s.content().abms())
    if (a->label == label) return a.get();
  return nullptr;
}

// Calls the registered action directly instead of waiting for the engine to schedule it, so each
// row makes exactly one attempt at the node (0,0,0), whose spawn spot is (0,1,0).
TEST(AbmSpawning, ConditionsAtAMatchingNode) {
  const RuleCase cases[] = {
      {"spawns", {}, 20, 0, 0.5, false, true, 0, 1},
      {"player too near", {}, 5, 0, 0.5, false, true, 0, 0},
      {"no player in the active range", {}, 40, 0, 0.5, false, true, 0, 0},
      {"five about with a cap of five", {}, 20, 5, 0.5, false, true, 0, 1},
      {"six about", {}, 20, 6, 0.5, false, true, 0, 0},
      {"protected, spawning allowed there", {}, 20, 0, 0.5, true, true, 0, 1},
      {"protected, refused by the rule", [](AbmSpawnDef& d) { d.block_protected_spawn = true; }, 20,
       0, 0.5, true, true, 0, 0},
      {"protected, refused by the setting", {}, 20, 0, 0.5, true, false, 0, 0},
      {"wider count below the limit", {}, 20, 0, 0.5, false, true, 98, 1},
      {"wider count at the limit", {}, 20, 0, 0.5, false, true, 99, 0},
      {"band through midnight, at midnight",
       [](AbmSpawnDef& d) {
         // A minimum above the maximum makes the band wrap past midnight. Times 0 and 19500 fall
         // inside it, the start being inclusive, while midday, 0.5 * 24000 = 12000, falls outside.
         d.min_time = 19500;
         d.max_time = 4500;
       },
       20, 0, 0.0, false, true, 0, 1},
      {"band through midnight, at its start",
       [](AbmSpawnDef& d) {
         d.min_time = 19500;
         d.max_time = 4500;
       },
       20, 0, 19500.0 / 24000, false, true, 0, 1},
      {"band through midnight, at midday",
       [](AbmSpawnDef& d) {
         d.min_time = 19500;
         d.max_time = 4500;
       },
       20, 0, 0.5, false, true, 0, 0},
      {"too dark", [](AbmSpawnDef& d) { d.min_light = 5; }, 20, 0, 0.0, false, true, 0, 0},
      {"a group", [](AbmSpawnDef& d) { d.min_group = d.max_group = 4; }, 20, 0, 0.5, false, true, 0,
       4},
  };
  // A fresh server per row keeps settings, registrations and mobs of one case out of the next.
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    WorldSetup setup;
    setup.settings = {{"movari_min_abm_dist", "8"},
                      {"movari_protected_spawn", c.protected_spawn_setting ? "true" : "false"}};
    setup.load = [c](engine::Server& s, movari::Movari& m) {
      m.register_mob("test:mob", basic_def());
      AbmSpawnDef def;
      def.chance = 1;
      // Zero keeps light from deciding the midnight rows; the "too dark" row raises it to 5.
      def.min_light = 0;
      def.min_group = def.max_group = 1;
      def.nodes = {"test:stone"};
      // Runs after the defaults so that a row can override them, and before registration so that
      // the override takes effect. Rows without a rule hold an empty function, which would throw
      // if called.
      if (c.rule) c.rule(def);
      m.register_abm_spawn("test:mob", def);
      if (c.protect) {
        // The earlier check is copied before being replaced, because the new one falls back to it.
        // Only the spot above the node becomes protected, not the node itself.
        auto previous = s.core().is_protected;
        s.core().is_protected = [previous](Pos pos, const std::string& name) {
          return pos == Pos{0, 1, 0} || previous(pos, name);
        };
      }
    };
    TestServer s(options(setup));
    auto w = watcher(s, {c.player_distance, 1, 0});
    s->set_time_of_day(c.time);
    stone_floor(s, 4);
    // These stand about 4.3 from the spot (0,1,0), outside the radius of 2 searched below, so they
    // weigh on the cap without being taken for new mobs.
    for (int i = 0; i < c.around; ++i) spawn(s, {3, 0.5, 3});
    const engine::AbmDef* abm = find_abm(s, "test:mob spawning");
    ASSERT_NE(abm, nullptr);
    EXPECT_FALSE(abm->catch_up);
    s.log().start_capture();
    // The third argument stays 0 even with mobs standing about, so the five and six rows differ
    // only in the mobs actually present in the world. The last argument carries the wider count,
    // where 98 passes and 99 refuses.
    abm->action({0, 0, 0}, engine::Node("test:stone"), 0, c.wider);
    std::vector<ObjectRef> fresh;
    for (const ObjectRef& o : s->objects().get_objects_inside_radius({0, 1, 0}, 2))
      if (o.get_entity_name() == "test:mob") fresh.push_back(o);
    EXPECT_EQ(fresh.size(), c.spawned);
    for (const ObjectRef& o : fresh) {
      // Members stand within ceil(width) of the spot, on the ground above the node.
      EXPECT_LE(std::abs(o.get_pos().x), 1);
      EXPECT_LE(std::abs(o.get_pos().z), 1);
      EXPECT_EQ(o.get_pos().y, 1);
    }
    // A group is logged as one message with its total, so the row of four expects a single
    // "Spawned 4".
    if (c.spawned > 0) {
      EXPECT_TRUE(s.log().captured_contains(
          engine::LogLevel::Action,
          "[Movari] [ABM Spawning] Spawned " + std::to_string(c.spawned) + " test:mob at (0,1,0)"));
    }
  }
}

TEST(AbmSpawning, InsideTheMatchingNode) {
  WorldSetup setup;
  setup.settings = {{"movari_min_abm_dist", "8"}};
  setup.load = [](engine::Server&, movari::Movari& m) {
    m.register_mob("test:mob", basic_def());
    AbmSpawnDef def;
    def.chance = 1;
    def.min_light = 0;
    def.min_group = def.max_group = 1;
    def.nodes = {"test:snow"};
    // With this flag the mob appears at the matching node's own position, (0,1,0), whereas the
    // previous test expects it one node higher than its match.
    def.spawn_in_nodes = true;
    m.register_abm_spawn("test:mob", def);
  };
  TestServer s(options(setup));
  watcher(s, {20, 1, 0});
  stone_floor(s, 4);
  s.set_node({0, 1, 0}, engine::Node("test:snow"));
  find_abm(s, "test:mob spawning")->action({0, 1, 0}, engine::Node("test:snow"), 0, 0);
  std::vector<ObjectRef> found;
  for (const ObjectRef& o : s->objects().get_objects_inside_radius({0, 1, 0}, 2))
    if (o.get_entity_name() == "test:mob") found.push_back(o);
  // Must stop the test on a wrong count, since the next line indexes the first element.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].get_pos(), (Vec3{0, 1, 0}));
}

TEST(AbmSpawning, LoadTimeRule) {
  struct Case {
    std::vector<std::string> neighbors;
    size_t spawned;
  };
  // The same rule runs with a neighbour that is present and one the test never places, giving one
  // mob and none.
  for (const Case& c : {Case{{"air"}, 1}, Case{{"test:water"}, 0}}) {
    WorldSetup setup;
    setup.settings = {{"movari_min_abm_dist", "8"}};
    setup.load = [c](engine::Server&, movari::Movari& m) {
      m.register_mob("test:mob", basic_def());
      AbmSpawnDef def;
      def.chance = 1;
      def.min_light = 0;
      def.min_group = def.max_group = 1;
      def.nodes = {"test:stone"};
      def.neighbors = c.neighbors;
      def.spawn_on_load = true;
      m.register_abm_spawn("test:mob", def);
    };
    TestServer s(options(setup));
    watcher(s, {20, 1, 0});
    stone_floor(s, 4);
    const engine::LbmDef* lbm = nullptr;
    for (const auto& l : s.content().lbms())
      if (l->name == "test:mob_spawning") lbm = l.get();
    ASSERT_NE(lbm, nullptr);
    EXPECT_EQ(lbm->label, "test:mob spawning");
    EXPECT_FALSE(lbm->run_at_every_load);
    // A load-time rule is registered in place of the periodic one, not in addition to it.
    EXPECT_EQ(find_abm(s, "test:mob spawning"), nullptr);
    // The action is called directly here too, so the neighbour condition has to be tested inside
    // it for the water case to yield nothing.
    lbm->action({0, 0, 0}, engine::Node("test:stone"), 0);
    EXPECT_EQ(mobs_near(s, {0, 1, 0}, 2), c.spawned);
  }
}

}  // namespace
