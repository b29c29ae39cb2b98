// The map ends where the map generator stops, and protection queries stay inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mapgen/mapgen.h"
#include "engine/server/server.h"
#include "engine/storage/player_store.h"
#include "engine/storage/world_folder.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace engine {
namespace {

using testing::TestOptions;
using testing::TestServer;

// A setting above 31007 is cut down to it, so 40000 gives 31007 while 500 is kept. Generator and
// map are asked separately, so a limit that reached only one of them fails here.
TEST(MapLimits, TheMapEndsWhereTheGeneratorStops) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
    int32_t limit;
  } cases[] = {
      {"the default", {}, 31007},
      {"a smaller world", {{"mapgen_limit", "500"}}, 500},
      {"no larger than the default", {{"mapgen_limit", "40000"}}, 31007},
  };
  for (const auto& c : cases) {
    TestServer s(TestOptions{.settings = c.settings, .load = [](Server& server) {
                               server.content().register_node("test:stone", NodeDef{});
                             }});
    EXPECT_EQ(s->mapgen().settings().mapgen_limit, c.limit) << c.what;
    EXPECT_EQ(s->map().options().map_limit, c.limit) << c.what;
    const std::string edge = std::to_string(c.limit), beyond = std::to_string(c.limit + 1);
    // The limit itself still belongs to the map. Opposite signs on x and z try the high and the
    // low end in one call.
    EXPECT_EQ(s.run("setnode " + edge + ",0,-" + edge + " test:stone"),
              (std::vector<std::string>{"ok"}))
        << c.what;
    auto out = s.run("setnode 0," + beyond + ",0 test:stone");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("error: ", 0), 0u) << c.what;
  }
}

TEST(MapLimits, APlayerStoredOutsideTheMapJoinsAtTheSpawn) {
  struct Case {
    Vec3 stored;
    bool kept;
  } cases[] = {
      {{0, 1e9, 0}, false},
      {{-31008, 0, 0}, false},
      {{1e300, -1e300, 0}, false},
      {{31007, -31007, 31007}, true},
  };
  for (const auto& c : cases) {
    TestServer s;
    PlayerRecord rec;
    rec.name = "sam";
    rec.position = c.stored;
    // The record has to be stored before the join, which reads the position from it. -31008 is one
    // node past the edge, and 1e300 fits no integer coordinate.
    s->world().players().save(rec);
    ObjectRef sam = s.join("sam").ref();
    EXPECT_EQ(sam.get_pos() == c.stored, c.kept) << c.stored.x << "," << c.stored.y;
    EXPECT_TRUE(s->map().is_valid_position(to_node_pos(sam.get_pos())));
  }
}

TEST(AreaProtection, BoxesReachingPastTheMapAreCutToIt) {
  TestServer s;
  std::vector<Pos> asked;
  Pos guarded{31007, 0, 0};
  s->core().is_protected = [&](Pos p, const std::string&) {
    asked.push_back(p);
    return p == guarded;
  };
  // The ends lie 4000000000 apart, more than a signed 32-bit integer holds. Cut to the map, x runs
  // from -31007 to 31007, and the answer can only be the guarded node if that high end is asked
  // about.
  auto r = s->core().is_area_protected({-2000000000, 0, 0}, {2000000000, 0, 0}, "sam", 20000);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, guarded);
  ASSERT_FALSE(asked.empty());
  for (Pos p : asked) EXPECT_TRUE(s->map().is_valid_position(p)) << p.x;
  EXPECT_EQ(asked.front(), (Pos{-31007, 0, 0}));

  // Emptied so that the last check sees only the second query: no node of a box from 40000 to
  // 50000 is left after the cut, so the callback must not run.
  asked.clear();
  EXPECT_FALSE(s->core().is_area_protected({40000, 0, 0}, {50000, 0, 0}, "sam", 4).has_value());
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace engine
