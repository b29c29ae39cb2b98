// World queries: walkability as mobs see it, ground levels, free room, rays, sensors and the
// nearby-object store.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/world/raycast.h"
#include "mods/movari/internal.h"
#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;

TEST(NodeQueries, WalkableAsMobsSeeIt) {
  struct Case {
    const char* node;
    bool mob_walkable;
    bool registered;
    double height;
  };
  const Case cases[] = {
      {"test:stone", true, true, 1},  {"test:snow", false, true, 0.25},
      {"test:slab", true, true, 0.5}, {"test:water", false, true, 1},
      {"air", false, true, 1},        {"test:never_registered", true, false, 1},
  };
  TestServer s(with_mob(basic_def()));
  movari::Movari& m = movari_of(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const movari::NodeInfo info = m.get_node_def(std::string_view(c.node));
    EXPECT_EQ(info.walkable, c.mob_walkable);
    EXPECT_EQ(info.def != nullptr, c.registered);
    EXPECT_DOUBLE_EQ(m.get_node_height_from_def(c.node), c.height);
  }
  // The registered snow layer itself stays walkable for everyone else.
  EXPECT_TRUE(s.content().find_node("test:snow")->walkable);

  watcher(s);
  s.set_node({0, 0, 0}, engine::Node("test:snow"));
  EXPECT_FALSE(m.get_node_def(engine::Pos{0, 0, 0}).walkable);
  EXPECT_FALSE(m.get_node_def(engine::Vec3{0.3, -0.4, 0.2}).walkable);
}

TEST(NodeQueries, GroundLevel) {
  struct Case {
    const char* name;
    engine::Vec3 from;
    int range;
    engine::Vec3 expected;
  };
  // Ground: stone at y = 0, and a wall two nodes high at x = 3 (y = 1 and 2).
  const Case cases[] = {
      {"standing on the ground", {0, 1, 0}, 2, {0, 1, 0}},
      {"inside a wall two high", {3, 1, 0}, 2, {3, 3, 0}},
      {"wall too high for the range", {3, 1, 0}, 1, {3, 2, 0}},
      {"three up in the air: the last position examined", {0, 4, 0}, 2, {0, 2, 0}},
      {"two up in the air", {0, 3, 0}, 2, {0, 1, 0}},
      {"rounded half away from zero", {0.5, 1.4, -0.5}, 2, {1, 1, -1}},
  };
  TestServer s(with_mob(basic_def()));
  watcher(s);
  stone_floor(s, 4);
  fill(s, {3, 1, 0}, {3, 2, 0}, "test:stone");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(movari_of(s).get_ground_level(c.from, c.range), c.expected);
  }
}

TEST(NodeQueries, RoomForABody) {
  struct Case {
    const char* name;
    engine::Vec3 pos;
    double width, height;
    bool room;
  };
  // A stone hangs at (0, 2, 0): solid from y 1.5 to 2.5.
  const Case cases[] = {
      {"under the slab, its bottom 0.5 above", {0, 1, 0}, 0.5, 1, false},
      {"under the slab, short body", {0, 0.6, 0}, 0.5, 0.8, true},
      {"beside it", {3, 1, 0}, 0.5, 1, true},
      {"a wide body reaches it", {1.2, 1, 0}, 1, 1, false},
      {"a narrow body beside it does not", {1.2, 1, 0}, 0.15, 1, true},
  };
  TestServer s(with_mob(basic_def()));
  watcher(s);
  s.set_node({0, 2, 0}, engine::Node("test:stone"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(movari_of(s).is_pos_moveable(c.pos, c.width, c.height), c.room);
  }
}

// The room test walks the rays' cells itself, and the searches read precomputed cells at
// whole-node positions: both must answer as rays over nodes do, over a jumble of full nodes,
// half slabs, thin snow, liquids and flames, for bodies of many sizes.
TEST(NodeQueries, RoomTestsAnswerAsRaysOverNodes) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  movari::Movari& m = movari_of(s);
  engine::Random random(17);
  const char* kinds[] = {"air", "air", "air", "test:stone", "test:slab", "test:snow",
                         "test:water", "test:flame"};
  for (int z = -6; z <= 6; ++z)
    for (int y = 0; y <= 6; ++y)
      for (int x = -6; x <= 6; ++x)
        s.set_node({x, y, z}, engine::Node(kinds[random.next(0, 7)]));
  // Rays over nodes from the feet up, one per column of the body (the definition of room).
  auto by_rays = [&](Vec3 pos, double w, double h) {
    const double e = w + 0.2;
    for (double x = pos.x - e; x <= pos.x + e; x += 1)
      for (double z = pos.z - e; z <= pos.z + e; z += 1) {
        engine::Raycast ray(s.map(), {x, pos.y, z}, {x, pos.y + h, z}, false, false);
        for (const engine::PointedThing& hit : ray.hits())
          if (hit.is_node() && m.get_node_def(hit.under).walkable) return false;
      }
    return true;
  };
  movari::detail::CellReader cells(s.map());
  const double widths[] = {0.15, 0.3, 0.4, 0.5, 0.7, 1.0, 1.3};
  const double heights[] = {0.4, 0.9, 0.99, 1.0, 1.5, 2.0};
  const double lifts[] = {0, -0.49, 0.51};
  int disagreements = 0;
  for (double w : widths)
    for (double h : heights) {
      const movari::detail::RoomStencil stencils[] = {{w, h, lifts[0]}, {w, h, lifts[1]},
                                                      {w, h, lifts[2]}};
      for (int i = 0; i < 60; ++i) {
        const Vec3 at{random.next_double(-5, 5), random.next_double(0, 5), random.next_double(-5, 5)};
        if (m.is_pos_moveable(at, w, h) != by_rays(at, w, h)) ++disagreements;
        const Pos p{int32_t(random.next(-5, 5)), int32_t(random.next(0, 5)), int32_t(random.next(-5, 5))};
        for (const auto& st : stencils)
          if (movari::detail::room_at_whole_node(m, cells, st, p, w, h) !=
              by_rays(Vec3(p) + Vec3{0, st.lift, 0}, w, h))
            ++disagreements;
      }
    }
  EXPECT_EQ(disagreements, 0);
}

TEST(Sensors, FloorSensorOverALake) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  // Bed at y = 0, water from 1 to 3, the mob floating at 6.
  stone_floor(s, 2);
  fill(s, {-2, 1, -2}, {2, 3, 2}, "test:water");
  ObjectRef ref = spawn(s, {0, 6, 0});
  Mob& m = mob(ref);
  movari::Movari& mv = movari_of(s);
  EXPECT_NEAR(*mv.sensor_floor(m, 10, true), 6 - 3.5, 1e-6);
  EXPECT_NEAR(*mv.sensor_floor(m, 10, false), 6 - 0.5, 1e-6);
  EXPECT_NEAR(*mv.sensor_floor(m, 2, false), 2, 1e-9);
  EXPECT_NEAR(*mv.sensor_ceil(m, 3, false), 3, 1e-9);

  const movari::RaySight blocked = mv.fast_ray_sight({0, 6, 0}, {0, -3, 0});
  EXPECT_FALSE(blocked.clear);
  EXPECT_NEAR(blocked.point.y, 0.5, 1e-6);
  const movari::RaySight open = mv.fast_ray_sight({0, 6, 0}, {0, 4, 0});
  EXPECT_TRUE(open.clear);
  EXPECT_NEAR(open.distance, 2, 1e-9);
}

TEST(Sensors, SightLineSamplesWholeSteps) {
  TestServer s(with_mob(basic_def()));
  watcher(s);
  s.set_node({3, 1, 0}, engine::Node("test:stone"));
  movari::Movari& mv = movari_of(s);
  EXPECT_FALSE(mv.sight_line({0, 1, 0}, {6, 1, 0}));
  EXPECT_TRUE(mv.sight_line({0, 1, 0}, {2, 1, 0}));
  // The end point counts only at a whole distance.
  EXPECT_FALSE(mv.sight_line({0, 1, 0}, {3, 1, 0}));
  EXPECT_TRUE(mv.sight_line({0, 1, 0}, {2.6, 1, 0}));
}

TEST(NearbyObjects, StoreIsReadUntilItIsRefilled) {
  TestServer s(with_mob(basic_def()));
  watcher(s, {40, 1, 0});
  stone_floor(s, 3);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  Mob& m = mob(ref);
  movari::Movari& mv = movari_of(s);
  ObjectRef other = spawn(s, {2, 0.5, 0});
  m.store_nearby_objects();
  ASSERT_EQ(m._nearby_objs.size(), 1u);

  auto sam = s.join("sam");
  sam.set_pos({1, 0.5, 0});
  EXPECT_FALSE(mv.get_nearby_player(m).valid());
  m.store_nearby_objects();
  EXPECT_EQ(mv.get_nearby_player(m), sam.ref());

  // With an empty store the reader fills it at once.
  m._nearby_objs.clear();
  EXPECT_EQ(mv.get_nearby_player(m), sam.ref());
  EXPECT_EQ(mv.get_nearby_players(m).size(), 1u);
  EXPECT_EQ(mv.get_nearby_objects(m, {"test:mob"}).size(), 1u);
  EXPECT_EQ(mv.get_nearby_object(m, {"test:mob"}), other);
}

TEST(NearbyObjects, IgnoredAndDeadObjectsAreNeverSeen) {
  WorldSetup setup;
  setup.load = [](engine::Server&, movari::Movari& m) {
    m.register_mob("test:mob", basic_def());
    m.register_mob("test:other", basic_def());
  };
  TestServer s(options(setup));
  watcher(s, {40, 1, 0});
  stone_floor(s, 4);
  Mob& m = mob(spawn(s, {0, 0.5, 0}));
  ObjectRef ghost = spawn(s, {1, 0.5, 0}, "test:other", "return {_ignore = true}");
  ObjectRef dead = spawn(s, {1, 0.5, 1}, "test:other", "return {perm_data = {}, hp = 0}");
  ObjectRef far = spawn(s, {3, 0.5, 0}, "test:other");
  ObjectRef near = spawn(s, {-1, 0.5, 0}, "test:mob");
  s->objects().add_item({0, 0.5, 1}, engine::ItemStack("test:stone"));
  m.store_nearby_objects();
  movari::Movari& mv = movari_of(s);
  EXPECT_EQ(std::count(m._nearby_objs.begin(), m._nearby_objs.end(), ghost), 0);
  EXPECT_EQ(std::count(m._nearby_objs.begin(), m._nearby_objs.end(), dead), 0);
  EXPECT_EQ(m._nearby_objs.size(), 2u);  // the far one and the near one; no item
  // A list of names answers the first match in store order, not the nearest.
  EXPECT_EQ(mv.get_nearby_object(m, {"test:other", "test:mob"}), far);
  const std::vector<ObjectRef> all = mv.get_nearby_objects(m, {"test:other", "test:mob"});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1], near);
  // A stored entry that died since is filtered by the readers.
  mob(far).hp = 0;
  EXPECT_EQ(mv.get_nearby_object(m, {"test:other", "test:mob"}), near);
}

TEST(ObjectQueries, ValidAndAlive) {
  TestServer s(with_mob(basic_def()));
  auto w = watcher(s);
  stone_floor(s, 3);
  movari::Movari& mv = movari_of(s);
  ObjectRef ref = spawn(s, {0, 0.5, 0});
  ObjectRef item = s->objects().add_item({1, 0.5, 0}, engine::ItemStack("test:stone"));
  EXPECT_TRUE(mv.is_alive(ref));
  EXPECT_TRUE(mv.is_alive(w.ref()));
  EXPECT_TRUE(mv.is_valid(item).valid());
  EXPECT_FALSE(mv.is_alive(item));
  mob(ref).hp = 0;
  EXPECT_FALSE(mv.is_alive(ref));
  ref.remove();
  EXPECT_FALSE(mv.is_valid(ref).valid());
  EXPECT_FALSE(mv.is_alive(ref));
  EXPECT_FALSE(mv.is_alive(engine::ObjectRef()));
}

}  // namespace

namespace {

TEST(NextMove, NeighbourNearestTheGoalAndItsMemory) {
  TestServer s(with_mob(basic_def()));
  watcher(s, {0, 1, -10});
  stone_floor(s, 4);
  Mob& m = mob(spawn(s, {0.2, 0.5, 0.3}));
  movari::Movari& mv = movari_of(s);
  std::optional<engine::Vec3> next = mv.get_next_move(m, {5, 1, 0});
  ASSERT_TRUE(next);
  EXPECT_NEAR(next->x, 1, 1e-9);
  EXPECT_NEAR(next->z, 0, 1e-9);
  EXPECT_NEAR(next->y, 0.62, 1e-9);
  // A wall in the way: the next nearest free neighbour, once the memory is cleared.
  s.set_node({1, 1, 0}, engine::Node("test:stone"));
  EXPECT_EQ(*mv.get_next_move(m, {5, 1, 0}), *next);  // same node: remembered
  m._movement_data.last_move.reset();
  next = mv.get_next_move(m, {5, 1, 0});
  ASSERT_TRUE(next);
  EXPECT_NEAR(next->x, 1, 1e-9);
  EXPECT_NEAR(std::fabs(next->z), 1, 1e-9);
}

}  // namespace
