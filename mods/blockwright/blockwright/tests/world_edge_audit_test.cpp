// Regions that reach beyond the world's edge: the part beyond reads "ignore" and cannot be
// written, so the nodes inside that would trade places with it, or be copied from it, keep
// their node and their metadata.

#include <functional>

#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;

// The map block holding x = 31000 ends at 31007; x = 31008 and beyond lie outside the world.
constexpr int32_t LAST = 31007;

struct EdgeCase {
  const char* what;
  Pos chest;  // a node inside whose partner or source lies beyond the edge
  std::function<void(World&)> run;
};

TEST(WorldEdge, NodesInsideKeepTheirMetadata) {
  const EdgeCase cases[] = {
      {"flip across the edge", {LAST, 0, 0},
       [](World& w) { w.bw.flip({LAST - 1, 0, 0}, {LAST + 2, 0, 0}, "x"); }},
      {"transpose across the edge", {LAST - 1, 0, 2},
       [](World& w) { w.bw.transpose({LAST - 1, 0, 0}, {LAST + 1, 0, 0}, "x", "z"); }},
      {"rotate across the edge", {LAST, 0, 0},
       [](World& w) { w.bw.rotate({LAST, 0, 0}, {LAST + 1, 0, 0}, "y", 180); }},
      {"copy from beyond the edge", {LAST, 0, 0},
       [](World& w) { w.bw.copy({LAST + 1, 0, 0}, {LAST + 1, 0, 0}, "x", -1); }},
      {"copy2 from beyond the edge", {LAST - 1, 0, 0},
       [](World& w) { w.bw.copy2({LAST + 3, 0, 0}, {LAST + 4, 0, 0}, {-4, 0, 0}); }},
  };
  for (const EdgeCase& c : cases) {
    World w;
    w.put_tagged(c.chest, "test:chest", "kept", 7);
    ASSERT_EQ(w.name({LAST + 1, 0, 0}), "ignore");
    c.run(w);
    EXPECT_EQ(w.at(c.chest), Node("test:chest", 0, 7)) << c.what;
    EXPECT_EQ(w.tag(c.chest), "kept") << c.what;
  }
}

TEST(WorldEdge, TheRestOfTheRegionIsStillWorkedOn) {
  World w;
  w.put_tagged({LAST - 2, 0, 0}, "test:stone", "a");
  w.put_tagged({LAST - 1, 0, 0}, "test:dirt", "b");
  // Flipping x = LAST - 2 .. LAST + 1 exchanges LAST - 2 with LAST + 1 (beyond: nothing
  // happens) and LAST - 1 with LAST (inside: they trade places).
  w.bw.flip({LAST - 2, 0, 0}, {LAST + 1, 0, 0}, "x");
  EXPECT_EQ(w.name({LAST - 2, 0, 0}), "test:stone");
  EXPECT_EQ(w.tag({LAST - 2, 0, 0}), "a");
  EXPECT_EQ(w.name({LAST - 1, 0, 0}), "air");
  EXPECT_EQ(w.name({LAST, 0, 0}), "test:dirt");
  EXPECT_EQ(w.tag({LAST, 0, 0}), "b");
}

}  // namespace
