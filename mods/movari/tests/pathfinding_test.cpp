// Path searches: routes around walls, over them and through water, the time budget with
// resumption across calls (manual clock), and the refusals and limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::Pos;
using engine::testing::TestServer;
using movari::Mob;

using Path = std::optional<std::vector<Pos>>;

enum class Kind { Snapshot, Live, Theta };

Path search(movari::Movari& mv, Kind kind, Mob& m, Vec3 start, Vec3 goal, int limit = 100,
            bool fly = false, bool swim = false) {
  switch (kind) {
    case Kind::Snapshot:
      return mv.find_lvm_path(m, start, goal, 0.5, 1, limit, false, fly, swim);
    case Kind::Live:
      return mv.find_path(m, start, goal, 0.5, 1, limit, false, fly, swim);
    case Kind::Theta:
      return mv.find_theta_path(m, start, goal, 0.5, 1, limit, false, fly, swim);
  }
  return std::nullopt;
}

// Every step of the path moves by at most one node on each axis (Theta* may skip ahead).
void expect_connected(const std::vector<Pos>& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    EXPECT_LE(std::abs(path[i].x - path[i - 1].x), 1);
    EXPECT_LE(std::abs(path[i].y - path[i - 1].y), 1);
    EXPECT_LE(std::abs(path[i].z - path[i - 1].z), 1);
  }
}

struct Field {
  explicit Field(int r = 12) : s(with_mob(basic_def())) {
    watcher(s, {0, 1, 0});
    stone_floor(s, r);
    ref = spawn(s, {0, 0.5, 0});
  }
  Mob& m() { return mob(ref); }
  movari::Movari& mv() { return movari_of(s); }
  TestServer s;
  ObjectRef ref;
};

TEST(Pathfinding, WalkersGoAroundAWall) {
  for (Kind kind : {Kind::Snapshot, Kind::Live}) {
    SCOPED_TRACE(int(kind));
    Field f;
    fill(f.s, {3, 1, -3}, {3, 2, 3}, "test:stone");
    const Path path = search(f.mv(), kind, f.m(), {0, 1, 0}, {6, 1, 0}, 400);
    ASSERT_TRUE(path);
    ASSERT_GE(path->size(), 2u);
    EXPECT_EQ(path->front(), (Pos{0, 1, 0}));
    EXPECT_EQ(path->back(), (Pos{6, 1, 0}));
    expect_connected(*path);
    for (const Pos& p : *path) {
      EXPECT_FALSE(f.mv().get_node_def(p).walkable);
      // The body passes beyond either end of the wall.
      if (p.x == 3) {
        EXPECT_GE(std::abs(p.z), 4);
      }
    }
    EXPECT_FALSE(f.m()._path_data.active);
  }
}

TEST(Pathfinding, WalkersClimbAStep) {
  Field f;
  fill(f.s, {3, 1, -12}, {12, 1, 12}, "test:stone");
  const Path path = search(f.mv(), Kind::Snapshot, f.m(), {0, 1, 0}, {6, 2, 0}, 400);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->back(), (Pos{6, 2, 0}));
  expect_connected(*path);
}

TEST(Pathfinding, FliersGoOverAndSwimmersStayInWater) {
  {
    Field f;
    fill(f.s, {3, 1, -12}, {3, 4, 12}, "test:stone");
    const Path path = search(f.mv(), Kind::Live, f.m(), {0, 1, 0}, {6, 1, 0}, 3000, true);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->back(), (Pos{6, 1, 0}));
    int top = 0;
    for (const Pos& p : *path) top = std::max(top, p.y);
    EXPECT_GE(top, 5);
    expect_connected(*path);
  }
  {
    Field f;
    fill(f.s, {-5, 1, -5}, {5, 5, 5}, "test:stone");
    fill(f.s, {-4, 1, -4}, {4, 5, 4}, "test:water");
    const Path path =
        search(f.mv(), Kind::Snapshot, f.m(), {-2, 2, -2}, {2, 3, 2}, 1000, false, true);
    ASSERT_TRUE(path);
    for (const Pos& p : *path)
      EXPECT_TRUE(f.mv().get_node_def(p).liquid_drawtype()) << p.x << "," << p.y << "," << p.z;
    EXPECT_LT(std::abs(path->back().x - 2), 1.1);
    EXPECT_LT(std::abs(path->back().z - 2), 1.1);
  }
}

TEST(Pathfinding, GoalInTheAir) {
  struct Case {
    Kind kind;
    bool own_column;  // must end in the goal's own column
  };
  for (const Case c :
       {Case{Kind::Snapshot, false}, Case{Kind::Live, true}, Case{Kind::Theta, true}}) {
    SCOPED_TRACE(int(c.kind));
    Field f;
    const Path path = search(f.mv(), c.kind, f.m(), {0, 1, 0}, {5, 3, 0}, 400);
    ASSERT_TRUE(path);
    const Pos end = path->back();
    EXPECT_EQ(end.y, 1);
    if (c.own_column) {
      EXPECT_EQ(end.x, 5);
      EXPECT_EQ(end.z, 0);
    } else {
      EXPECT_LT(std::abs(end.x - 5), 1.1);
      EXPECT_LT(std::abs(end.z), 1.1);
      EXPECT_NE(end.x, 5);  // reached before the goal's column
    }
  }
}

TEST(Pathfinding, BudgetPausesAndTheNextCallResumes) {
  for (Kind kind : {Kind::Snapshot, Kind::Live, Kind::Theta}) {
    SCOPED_TRACE(int(kind));
    Field f;
    fill(f.s, {3, 1, -3}, {3, 2, 3}, "test:stone");
    f.s.clock().set_auto_advance(100);  // every clock read costs 100 µs of a 500 µs budget
    int calls = 0;
    Path path;
    Vec3 start{0, 1, 0};
    while (calls < 200) {
      ++calls;
      path = search(f.mv(), kind, f.m(), start, {6, 1, 0}, 400);
      if (path && !path->empty()) break;
      ASSERT_TRUE(f.m()._path_data.active) << "call " << calls;
      if (kind == Kind::Snapshot) {
        ASSERT_TRUE(path);  // the snapshot search answers an empty list while paused
        EXPECT_TRUE(f.m()._path_data.has_snapshot);
      } else {
        ASSERT_FALSE(path);
      }
      start = {1, 1, 1};  // the mob moved on; the search keeps its first start
    }
    f.s.clock().set_auto_advance(0);
    ASSERT_TRUE(path && !path->empty());
    EXPECT_GT(calls, 1);
    EXPECT_EQ(path->front(), (Pos{0, 1, 0}));
    EXPECT_EQ(path->back(), (Pos{6, 1, 0}));
    EXPECT_FALSE(f.m()._path_data.active);
  }
}

TEST(Pathfinding, RefusalsLeaveAPausedSearchAlone) {
  struct Case {
    const char* name;
    Kind kind;
    Vec3 goal;
    bool empty_list;  // an empty list rather than nothing
  };
  const Case cases[] = {
      {"goal straight above", Kind::Live, {0, 9, 0}, false},
      {"goal straight below", Kind::Theta, {0, -3, 0}, false},
      {"goal beyond the tracking range", Kind::Snapshot, {17, 1, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field f(20);
    movari::PathState& st = f.m()._path_data;
    st.active = true;
    st.start = {0, 1, 0};
    st.count = 3;
    for (int i = 0; i < 2; ++i) {
      const Path path = search(f.mv(), c.kind, f.m(), {0, 1, 0}, c.goal);
      EXPECT_EQ(path.has_value(), c.empty_list);
      if (path) {
        EXPECT_TRUE(path->empty());
      }
      EXPECT_TRUE(st.active);
      EXPECT_EQ(st.count, 3);
    }
  }
}

TEST(Pathfinding, GivesUpPastTheOpenLimitOrWithoutRoute) {
  Field f;
  // Limit 7: the first expansion opens 8 neighbours.
  EXPECT_FALSE(search(f.mv(), Kind::Live, f.m(), {0, 1, 0}, {6, 1, 0}, 7));
  EXPECT_FALSE(f.m()._path_data.active);
  EXPECT_TRUE(search(f.mv(), Kind::Live, f.m(), {0, 1, 0}, {6, 1, 0}, 100));
  // A mob shut in a room: the open nodes run out.
  fill(f.s, {-3, 1, -3}, {3, 4, 3}, "test:stone");
  fill(f.s, {-2, 1, -2}, {2, 3, 2}, "air");
  for (Kind kind : {Kind::Snapshot, Kind::Live, Kind::Theta}) {
    EXPECT_FALSE(search(f.mv(), kind, f.m(), {0, 1, 0}, {6, 1, 0}, 100000));
    EXPECT_FALSE(f.m()._path_data.active);
  }
}

TEST(Pathfinding, ThetaNeverOpensCostsOf999) {
  TestServer s(with_mob(basic_def()));
  watcher(s, {0, 1, 0});
  fill(s, {-1, 0, -1}, {125, 0, 1}, "test:stone");
  Mob& m = mob(spawn(s, {0, 0.5, 0}));
  movari::Movari& mv = movari_of(s);
  const Path near = mv.find_theta_path(m, {0, 1, 0}, {60, 1, 0}, 0.5, 1, 100000);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->back(), (Pos{60, 1, 0}));
  // Any-angle: the straight corridor needs no intermediate turns.
  EXPECT_LT(near->size(), 61u);
  EXPECT_FALSE(mv.find_theta_path(m, {0, 1, 0}, {120, 1, 0}, 0.5, 1, 100000));
}

// A corridor keeps the frontier at one node however long it is: the closed set is what a
// search accumulates, and it is bounded at 64 closed nodes per allowed open node.
TEST(Pathfinding, ACorridorBoundsTheClosedSet) {
  struct Case {
    int length;
    bool found;
  };
  for (const Case c : {Case{60, true}, Case{70, false}}) {
    SCOPED_TRACE(c.length);
    Field f;
    fill(f.s, {-1, 0, -1}, {c.length + 1, 2, 1}, "test:stone");
    fill(f.s, {0, 1, 0}, {c.length, 1, 0}, "air");
    const Path path =
        f.mv().find_path(f.m(), {0, 1, 0}, {double(c.length), 1, 0}, 0, 0.4, 1, false, true);
    EXPECT_EQ(path.has_value(), c.found);
    if (path) {
      EXPECT_EQ(path->size(), size_t(c.length + 1));
    }
    EXPECT_FALSE(f.m()._path_data.active);
  }
}

// A search paused by another kind keeps its first start; when the mob has gone far from it,
// the snapshot search reads a cube of its own size (not one spanning the old start), ends,
// and the call after begins afresh from the mob.
TEST(Pathfinding, SnapshotOfAFarPausedSearchStaysSmall) {
  Field f;
  movari::PathState& st = f.m()._path_data;
  st.active = true;
  st.start = {500, 1, 0};
  st.count = 1;
  f.s.clock().set_auto_advance(600);  // the budget runs out after the first expansion
  const Path paused = f.mv().find_lvm_path(f.m(), {0, 1, 0}, {6, 1, 0}, 0.5, 1);
  f.s.clock().set_auto_advance(0);
  ASSERT_TRUE(paused);
  EXPECT_TRUE(paused->empty());
  ASSERT_TRUE(st.active && st.has_snapshot);
  EXPECT_LT(st.vm_area.max.x - st.vm_area.min.x, 100);
  // Nothing around the old start lies in the snapshot: the search ends ...
  EXPECT_FALSE(f.mv().find_lvm_path(f.m(), {0, 1, 0}, {6, 1, 0}, 0.5, 1));
  EXPECT_FALSE(st.active);
  // ... and the next one starts where the mob is.
  const Path path = f.mv().find_lvm_path(f.m(), {0, 1, 0}, {6, 1, 0}, 0.5, 1);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->front(), (Pos{0, 1, 0}));
  EXPECT_EQ(path->back(), (Pos{6, 1, 0}));
}

// The only way round a long wall passes beyond the snapshot the first call reads (it covers
// the cube of 24 nodes around start and goal, block-aligned to z 31): the snapshot search
// counts the cells outside as blocked and finds nothing; the live-world search goes round.
TEST(Pathfinding, SnapshotSearchStaysInsideItsSnapshot) {
  struct Case {
    Kind kind;
    bool found;
  };
  for (const Case c : {Case{Kind::Snapshot, false}, Case{Kind::Live, true}}) {
    SCOPED_TRACE(int(c.kind));
    Field f(40);
    fill(f.s, {3, 1, -40}, {3, 2, 40}, "test:stone");
    fill(f.s, {3, 1, 34}, {3, 2, 36}, "air");
    const Path path = search(f.mv(), c.kind, f.m(), {0, 1, 0}, {6, 1, 0}, 100000);
    ASSERT_EQ(path.has_value(), c.found);
    if (path) {
      EXPECT_EQ(path->back(), (Pos{6, 1, 0}));
      int far = 0;
      for (const Pos& p : *path) far = std::max(far, p.z);
      EXPECT_EQ(far, 35);
    }
  }
}

}  // namespace
