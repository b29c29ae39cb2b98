// Copying, moving and stacking, with metadata and with stacks running over server steps.

#include "engine/core/clock.h"
#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;

// What a copy has to carry along for each node. param1 is left out, so light does not affect these
// comparisons.
struct Cell {
  std::string name;
  uint8_t param2;
  std::string tag;  // metadata "infotext", "" = none
  bool operator==(const Cell&) const = default;
};

// Used by the test macros to print a mismatch. Without the int() a uint8_t would be written as a
// character.
std::ostream& operator<<(std::ostream& os, const Cell& c) {
  return os << c.name << "/" << int(c.param2) << "/" << c.tag;
}

Cell cell(World& w, Pos p) {
  Node n = w.at(p);
  // A cleared position is air; what its param2 holds does not matter.
  return {n.name, n.name == "air" ? uint8_t(0) : n.param2, w.has_meta(p) ? w.tag(p) : ""};
}

// Three tagged nodes at offsets 0, 1, 2 along `axis` from the origin.
void row(World& w, int axis) {
  const Cell cells[] = {{"test:stone", 1, "a"}, {"test:dirt", 2, "b"}, {"test:glass", 3, "c"}};
  for (int i = 0; i < 3; ++i) {
    // A conditional expression between two variables of the same type can be assigned to, so the
    // next line sets the one coordinate that the axis selects.
    Pos p{0, 0, 0};
    (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = i;
    w.put_tagged(p, cells[i].name, cells[i].tag, cells[i].param2);
  }
}

// Turns an offset into a position on an axis: along(1, 4) is {0, 4, 0}.
Pos along(int axis, int v) {
  Pos p{0, 0, 0};
  (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
  return p;
}

// The same three cells that row() writes, in the same order; a change to one list needs the same
// change in the other.
const Cell A{"test:stone", 1, "a"}, B{"test:dirt", 2, "b"}, C{"test:glass", 3, "c"},
    AIR{"air", 0, ""};

TEST(Copy, OverlappingCopiesCarryEveryNodeOnce) {
  struct Case {
    const char* axis;
    int amount;
    std::map<int, Cell> expected;  // offset along the axis -> cell
  };
  // In the first row offsets 0 to 2 go to 1 to 3, so 0 keeps A while 1, 2 and 3 become A, B and C.
  // Copying upwards node by node would put A over B before B was read, and A would end up
  // everywhere. Negative amounts set the same trap from the other end.
  const Case cases[] = {
      {"x", 1, {{-1, AIR}, {0, A}, {1, A}, {2, B}, {3, C}, {4, AIR}}},
      {"x", -1, {{-2, AIR}, {-1, A}, {0, B}, {1, C}, {2, C}, {3, AIR}}},
      {"y", 2, {{0, A}, {1, B}, {2, A}, {3, B}, {4, C}, {5, AIR}}},
      {"z", -2, {{-2, A}, {-1, B}, {0, C}, {1, B}, {2, C}}},
      {"z", 5, {{0, A}, {2, C}, {3, AIR}, {5, A}, {6, B}, {7, C}}},
  };
  for (const Case& c : cases) {
    World w;
    // The letters x, y and z follow each other, which gives 0, 1 and 2.
    int ax = c.axis[0] - 'x';
    row(w, ax);
    // The far corner is passed first, so the corners need no order. The result counts the nodes
    // copied, 3, however many of them land on the source.
    EXPECT_EQ(w.bw.copy(along(ax, 2), {0, 0, 0}, c.axis, c.amount), 3);
    for (auto& [off, expected] : c.expected)
      EXPECT_EQ(cell(w, along(ax, off)), expected) << c.axis << " " << c.amount << " at " << off;
  }
}

TEST(Copy, RegionsOfManySlabsCopyAsTheyWereAlsoWhereTheyOverlap) {
  // A column a block wide and high and more than a thousand blocks long: its copy is worked
  // on in several slabs, which must read every source before a write reaches it.
  const int32_t length = 16 * 1100;
  // Both signs matter because the end from which slabs can be worked through without spoiling
  // unread ones changes with the direction. An offset of 3000 is less than the length, so source
  // and target overlap, and it is no multiple of 16, so block borders do not line up.
  for (int32_t off : {3000, -3000}) {
    SCOPED_TRACE(off);
    World w;
    const Pos lo{0, 0, 0}, hi{15, 15, length - 1};
    // Names repeat every 3 nodes and param2 every 251, together every 753. Since 3000 is not a
    // multiple of 753, a node shifted twice by mistake does not look like the right one.
    for (int32_t z = 0; z < length; ++z)
      w.put({0, 0, z}, z % 3 ? "test:stone" : "test:dirt", uint8_t(z % 251));
    w.put_tagged({0, 0, 5}, "test:chest", "first");
    w.put_tagged({0, 0, length - 5}, "test:chest", "last");
    // The count covers the whole box, 16 * 16 * 17600 positions, nearly all of them air.
    EXPECT_EQ(w.bw.copy(lo, hi, "z", off), Blockwright::volume(lo, hi));
    for (int32_t z = 0; z < length; ++z) {
      const Node n = w.at({0, 0, z + off});
      const std::string name = z == 5 || z == length - 5 ? "test:chest" : z % 3 ? "test:stone" : "test:dirt";
      const uint8_t param2 = z == 5 || z == length - 5 ? 0 : uint8_t(z % 251);
      // Reports the first wrong node and leaves the loop, as one fault could otherwise print
      // thousands of lines. The tags below are still checked.
      if (n.name != name || n.param2 != param2) {
        ADD_FAILURE() << "z " << z << ": " << n.name << " " << int(n.param2);
        break;
      }
    }
    EXPECT_EQ(w.tag({0, 0, 5 + off}), "first");
    EXPECT_EQ(w.tag({0, 0, length - 5 + off}), "last");
  }
}

TEST(Copy, Copy2ByAVector) {
  World w;
  row(w, 0);
  EXPECT_EQ(w.bw.copy2({0, 0, 0}, {2, 0, 0}, {1, 1, 0}), 3);
  EXPECT_EQ(cell(w, {1, 1, 0}), A);
  EXPECT_EQ(cell(w, {2, 1, 0}), B);
  EXPECT_EQ(cell(w, {3, 1, 0}), C);
  EXPECT_EQ(cell(w, {0, 0, 0}), A);
  // An empty source clears the destination's metadata.
  w.put_tagged({10, 0, 0}, "test:chest", "old");
  // Nothing was written at x = 5, so air is copied onto the chest at x = 10.
  w.bw.copy2({5, 0, 0}, {5, 0, 0}, {5, 0, 0});
  EXPECT_EQ(cell(w, {10, 0, 0}), AIR);
}

TEST(Move, LeavesAirWithoutMetadataBehind) {
  struct Case {
    int amount;
    std::map<int, Cell> expected;  // y -> cell
  };
  // Only source positions that no moved node covers become air: a move by -1 empties y = 2 alone.
  // A move by 0 must empty nothing, although source and target are the same.
  const Case cases[] = {
      {-1, {{-1, A}, {0, B}, {1, C}, {2, AIR}}},
      {1, {{0, AIR}, {1, A}, {2, B}, {3, C}}},
      {2, {{0, AIR}, {1, AIR}, {2, A}, {3, B}, {4, C}}},
      {3, {{0, AIR}, {1, AIR}, {2, AIR}, {3, A}, {4, B}, {5, C}}},
      {-5, {{-5, A}, {-4, B}, {-3, C}, {0, AIR}, {1, AIR}, {2, AIR}}},
      {0, {{0, A}, {1, B}, {2, C}, {3, AIR}}},
  };
  for (const Case& c : cases) {
    World w;
    row(w, 1);
    EXPECT_EQ(w.bw.move({0, 2, 0}, {0, 0, 0}, "y", c.amount), 3);
    for (auto& [y, expected] : c.expected)
      EXPECT_EQ(cell(w, {0, y, 0}), expected) << "move by " << c.amount << " at y=" << y;
  }
}

TEST(Stack, CopiesBesideTheRegionAndFinishesOnce) {
  struct Case {
    const char* axis;
    int count;
    int64_t result;
    std::vector<int> copies;  // x of the stone of each copy
  };
  // The region is 2 wide, so copies start 2 apart, and the result counts nodes: 3 copies of 2
  // nodes give 6. A negative count stacks the other way, and a count of 0 still calls the
  // callback.
  const Case cases[] = {
      {"x", 3, 6, {2, 4, 6}},
      {"x", -2, 4, {-2, -4}},
      {"x", 0, 0, {}},
  };
  for (const Case& c : cases) {
    World w;
    w.put({0, 0, 0}, "test:stone");
    w.put({1, 0, 0}, "test:dirt");
    int finished = 0;
    EXPECT_EQ(w.bw.stack({1, 0, 0}, {0, 0, 0}, c.axis, c.count, [&] { ++finished; }), c.result);
    EXPECT_EQ(finished, 1) << "small stacks finish within the call";
    std::map<std::vector<int>, Node> expected{{{0, 0, 0}, Node("test:stone")},
                                              {{1, 0, 0}, Node("test:dirt")}};
    for (int x : c.copies) {
      expected[{x, 0, 0}] = Node("test:stone");
      expected[{x + 1, 0, 0}] = Node("test:dirt");
    }
    // The map lists the source and its copies and nothing else, so a copy too many or in the wrong
    // place fails as well.
    EXPECT_EQ(w.nodes_in({-8, -1, -1}, {9, 1, 1}), expected) << c.count;
  }
}

TEST(Stack, Stack2ByAVector) {
  World w;
  w.put_tagged({0, 0, 0}, "test:chest", "box");
  int finished = 0;
  EXPECT_EQ(w.bw.stack2({0, 0, 0}, {0, 0, 0}, {0, 5, 0}, 2, [&] { ++finished; }), 2);
  EXPECT_EQ(finished, 1);
  // The source and two copies, at y = 0, 5 and 10; nodes_in leaves air out.
  EXPECT_EQ(w.nodes_in({0, -1, 0}, {0, 12, 0}).size(), 3u);
  EXPECT_EQ(w.tag({0, 5, 0}), "box");
  EXPECT_EQ(w.tag({0, 10, 0}), "box");

  EXPECT_EQ(w.bw.stack2({0, 0, 0}, {0, 0, 0}, {0, 5, 0}, 0, [&] { ++finished; }), 0);
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(w.nodes_in({0, -1, 0}, {0, 12, 0}).size(), 3u);
}

TEST(Stack, LongStacksRunOneBatchPerServerStep) {
  TestOptions o = options();
  o.settings.emplace_back("dedicated_server_step", "0.1");
  World w(o);
  // Every reading of the clock moves it by a whole batch budget: one copy per batch.
  w.s.clock().set_auto_advance(100000);
  w.put({0, 0, 0}, "test:stone");
  int finished = 0;
  // The result is the total for the whole stack, although only the first copy has been written
  // when the call returns.
  EXPECT_EQ(w.bw.stack({0, 0, 0}, {0, 0, 0}, "y", 4, [&] { ++finished; }), 4);
  EXPECT_EQ(w.name({0, 1, 0}), "test:stone");
  EXPECT_EQ(w.name({0, 2, 0}), "air");
  EXPECT_EQ(finished, 0);

  // Each batch copies the source as the world holds it then.
  w.put({0, 0, 0}, "test:dirt");
  // One step runs one batch and so writes one copy, here of the dirt that has just replaced the
  // stone.
  w.s->step(0.1);
  EXPECT_EQ(w.name({0, 2, 0}), "test:dirt");
  EXPECT_EQ(w.name({0, 3, 0}), "air");
  w.s->step(0.1);
  EXPECT_EQ(w.name({0, 3, 0}), "test:dirt");
  EXPECT_EQ(finished, 0);
  w.s->step(0.1);
  EXPECT_EQ(w.name({0, 4, 0}), "test:dirt");
  EXPECT_EQ(finished, 1);
  // A step after the end shows that nothing is still queued: no fifth copy, and no second call of
  // the callback.
  w.s->step(0.1);
  EXPECT_EQ(w.name({0, 5, 0}), "air");
  EXPECT_EQ(finished, 1);
}

}  // namespace
