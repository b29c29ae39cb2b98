// What players see change around them: node changes and objects in their active area reach
// their event queues; players far away hear nothing of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestPlayer;
using testing::TestServer;

// "KIND key=value ..." of each event, in order.
std::vector<std::string> lines(const std::vector<PlayerEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    std::string l = e.kind;
    for (const auto& [k, v] : e.fields) l += " " + k + "=" + v;
    out.push_back(l);
  }
  return out;
}

// Sam stands at the origin, seeing the blocks within 1 block of his; Bob far away. Nobody
// falls.
struct World {
  TestServer s{TestOptions{.settings = {{"active_block_range", "1"}}, .load = [](Server& server) {
                             server.content().register_node("test:stone", NodeDef{});
                             server.content().register_entity("test:ball", EntityDef{});
                           }}};
  TestPlayer sam = s.join("sam");
  TestPlayer bob = s.join("bob");

  World() {
    s->objects().player_physics = false;
    sam.set_pos({0, 0, 0});
    bob.set_pos({500, 0, 0});
    s.step(s->tick_length());
    sam.events();
    bob.events();
  }
};

TEST(ViewEvents, SingleNodeChangesReachThePlayersWhoSeeThem) {
  World w;
  Map& map = w.s.map();
  ASSERT_TRUE(map.set_node({1, 2, 3}, Node("test:stone", 0, 5)));
  ASSERT_TRUE(map.swap_node({1, 2, 3}, Node("test:stone", 0, 7)));
  ASSERT_TRUE(map.remove_node({1, 2, 3}));
  // At the far edge of the view (block 1) and just beyond it (block 2).
  ASSERT_TRUE(map.set_node({31, 0, -16}, Node("test:stone")));
  ASSERT_TRUE(map.set_node({32, 0, -16}, Node("test:stone")));
  EXPECT_EQ(
      lines(w.sam.events("node")),
      (std::vector<std::string>{
          "node pos=1,2,3 name=test:stone param2=5", "node pos=1,2,3 name=test:stone param2=7",
          "node pos=1,2,3 name=air param2=0", "node pos=31,0,-16 name=test:stone param2=0"}));
  EXPECT_TRUE(w.bob.events().empty());
}

TEST(ViewEvents, BulkWritesGiveOneEventPerBlockNotPerNode) {
  World w;
  VoxelManip vm(w.s.map());
  vm.read_from_map({0, 0, 0}, {31, 15, 15});
  const MapNode stone{w.s.map().content_id("test:stone"), 0, 0};
  for (int x = 0; x < 32; ++x) vm.set_node_at({x, 1, 1}, stone);
  vm.write_to_map();
  EXPECT_EQ(lines(w.sam.events()),
            (std::vector<std::string>{"blocks block=0,0,0", "blocks block=1,0,0"}));
  EXPECT_EQ(w.s.node({20, 1, 1}).name, "test:stone");
  EXPECT_TRUE(w.bob.events().empty());
}

TEST(ViewEvents, ObjectsInViewAreAddedMovedOnceATickAndRemoved) {
  World w;
  ObjectRef ball = w.s->objects().add_entity({2, 0, 0}, "test:ball");
  ASSERT_TRUE(ball.valid());
  const std::string id = std::to_string(ball.id().index);
  EXPECT_TRUE(w.sam.events("object_added").empty());  // told at the tick's feedback phase
  w.s.step(w.s->tick_length());
  EXPECT_EQ(lines(w.sam.events()),
            (std::vector<std::string>{"object_added id=" + id + " name=test:ball pos=2,0,0"}));

  // Standing still: nothing. Moving twice in a tick: one event with where it ended up.
  w.s.step(w.s->tick_length());
  EXPECT_TRUE(w.sam.events().empty());
  ball.set_pos({3, 0, 0});
  ball.set_pos({4, 0, 0});
  w.s.step(w.s->tick_length());
  EXPECT_EQ(lines(w.sam.events()),
            (std::vector<std::string>{"object id=" + id + " name=test:ball pos=4,0,0"}));

  // New properties count as a change.
  ObjectProperties props = ball.get_properties();
  props.visual = "sprite";
  ball.set_properties(props);
  w.s.step(w.s->tick_length());
  EXPECT_EQ(lines(w.sam.events()),
            (std::vector<std::string>{"object id=" + id + " name=test:ball pos=4,0,0"}));

  ball.remove();
  w.s.step(w.s->tick_length());
  EXPECT_EQ(lines(w.sam.events()), (std::vector<std::string>{"object_removed id=" + id}));
  // Bob saw none of it.
  EXPECT_TRUE(w.bob.events().empty());
}

TEST(ViewEvents, ObjectsComingIntoAndLeavingTheViewAndOtherPlayers) {
  World w;
  ObjectRef ball = w.s->objects().add_entity({498, 0, 0}, "test:ball");
  const std::string id = std::to_string(ball.id().index);
  w.s.step(w.s->tick_length());
  EXPECT_TRUE(w.sam.events().empty());
  EXPECT_EQ(lines(w.bob.events()),
            (std::vector<std::string>{"object_added id=" + id + " name=test:ball pos=498,0,0"}));
  // Bob walks over to Sam: each sees the other; Bob's view loses the ball.
  w.bob.set_pos({1, 0, 0});
  w.bob.events("move");
  w.s.step(w.s->tick_length());
  const std::string sam_id = std::to_string(w.sam.ref().id().index);
  const std::string bob_id = std::to_string(w.bob.ref().id().index);
  EXPECT_EQ(lines(w.sam.events()),
            (std::vector<std::string>{"object_added id=" + bob_id + " name=player:bob pos=1,0,0"}));
  EXPECT_EQ(lines(w.bob.events()),
            (std::vector<std::string>{"object_added id=" + sam_id + " name=player:sam pos=0,0,0",
                                      "object_removed id=" + id}));
}

TEST(ViewEvents, TheConsolePrintsThemOnOneLineEach) {
  World w;
  w.s.run("setnode 0,1,0 test:stone 3");
  EXPECT_EQ(w.s.run("@sam events node"),
            (std::vector<std::string>{"event node pos=0,1,0 name=test:stone param2=3"}));
  EXPECT_TRUE(w.s.run("@bob events").empty());
}

TEST(ViewEvents, AQueueNobodyReadsStaysBounded) {
  World w;
  for (int i = 0; i <= int(PlayerObject::MAX_QUEUED_EVENTS); ++i)
    w.s.map().set_node({1, 1, 1}, Node(i % 2 ? "test:stone" : "air"));
  w.s.map().set_node({1, 1, 1}, Node("test:stone", 0, 9));
  const auto& queued = w.s->events("sam");
  EXPECT_LE(queued.size(), PlayerObject::MAX_QUEUED_EVENTS);
  // The newest events are the ones kept.
  ASSERT_FALSE(queued.empty());
  EXPECT_EQ(queued.back().get("param2"), "9");
}

}  // namespace
}  // namespace engine
