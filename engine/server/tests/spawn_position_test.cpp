// Where the engine puts a player when no package has placed them: the first floor or water
// surface above the origin's column, never the sea floor or a cave beneath it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/server/server.h"
#include "engine/testing/test_server.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestServer;

TEST(SpawnPosition, FirstFloorOrWaterSurfaceAboveTheOrigin) {
  struct Layer {
    int32_t from, to;
    const char* node;
  };
  struct Case {
    const char* what;
    std::vector<Layer> column;
    Vec3 expected;
  } cases[] = {
      {"land", {{-20, 3, "test:stone"}}, {0, 3.5, 0}},
      {"sea above a cave under its floor",
       {{-20, -11, "test:stone"}, {-7, -1, "test:stone"}, {0, 1, "test:water"}},
       {0, 1.5, 0}},
      {"a roof over a cave: the roof is the first floor",
       {{-20, -11, "test:stone"}, {-7, 5, "test:stone"}},
       {0, 5.5, 0}},
      {"one free node under an overhang is no room to stand",
       {{-20, 0, "test:stone"}, {2, 2, "test:stone"}},
       {0, 2.5, 0}},
  };
  for (const auto& c : cases) {
    TestServer s(TestOptions{.load = [](Server& server) {
      server.content().register_node("test:stone", NodeDef{});
      NodeDef water;
      water.walkable = false;
      water.liquidtype = "source";
      server.content().register_node("test:water", water);
    }});
    for (const Layer& l : c.column)
      for (int32_t y = l.from; y <= l.to; ++y) s.set_node({0, y, 0}, l.node);
    EXPECT_EQ(s->spawn_position(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace engine
