// Area queries, line of sight, ray casts and node boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/world/node_boxes.h"
#include "engine/world/raycast.h"
#include "engine/world/tests/world_fixture.h"

namespace engine::testing_world {
namespace {

// Blocks around the origin loaded and empty.
struct Empty : World {
  // Loads the eight blocks whose coordinates are -1 or 0. With 16 nodes to a block side, nodes -16
  // to 15 are loaded on each axis, so a test that looks at 16 or beyond reaches unloaded space.
  // start() comes before the loop, which already goes through the map.
  Empty() {
    start();
    for (int32_t z = -1; z <= 0; ++z)
      for (int32_t y = -1; y <= 0; ++y)
        for (int32_t x = -1; x <= 0; ++x) map->emerge_block({x, y, z});
  }
};

// A shell is the set of positions whose largest coordinate offset from the centre is the same, so
// the search grows as a cube and not as a sphere. Distance only decides within one shell, and z,
// then y, then x decide between equal distances.
TEST(FindNodeNear, NearestShellThenDistanceThenZYX) {
  struct Case {
    const char* label;
    std::vector<Pos> stones;
    int radius;
    bool search_center;
    std::optional<Pos> found;
  };
  // In the first case (3,0,0) is 3 away but in shell 3, while (2,2,2) is about 3.46 away but in
  // shell 2, so the second one is found. In the last case (4,-4,4) is about 6.9 away and still
  // counts for radius 4, because the radius limits the shell and not the distance.
  const std::vector<Case> cases{
      {"the inner shell wins over a nearer node further out", {{3, 0, 0}, {2, 2, 2}}, 5, false, Pos{2, 2, 2}},
      {"closest within the shell", {{1, 1, 1}, {0, 1, 0}}, 5, false, Pos{0, 1, 0}},
      {"ties go to the lower z, y, x", {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1}}, 5, false, Pos{0, 0, -1}},
      {"tie on z and y", {{1, 0, 0}, {-1, 0, 0}}, 5, false, Pos{-1, 0, 0}},
      {"centre skipped", {{0, 0, 0}}, 3, false, std::nullopt},
      {"centre searched", {{0, 0, 0}, {1, 0, 0}}, 3, true, Pos{0, 0, 0}},
      {"beyond the radius", {{5, 0, 0}}, 4, false, std::nullopt},
      {"at the radius", {{4, -4, 4}}, 4, false, Pos{4, -4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new world for each case, so stones of an earlier case cannot be found by a later one.
    Empty w;
    for (Pos p : c.stones) w.map->set_node(p, Node("test:stone"));
    EXPECT_EQ(w.map->find_node_near({0, 0, 0}, c.radius, {"test:stone"}, c.search_center), c.found);
  }
}

TEST(FindNodeNear, GroupsAirAndIgnore) {
  Empty w;
  Map& map = *w.map;
  map.set_node({2, 0, 0}, Node("test:dirt"));
  EXPECT_EQ(map.find_node_near({0, 0, 0}, 3, {"group:soil"}), Pos(2, 0, 0));
  // The dirt is the only node in reach that is not air, so an empty result shows that a node in
  // one group does not match another group.
  EXPECT_EQ(map.find_node_near({0, 0, 0}, 3, {"group:cracky"}), std::nullopt);
  map.set_node({0, 0, 0}, Node("test:stone"));
  // The centre is searched but now holds stone, so it does not match "air". All six direct
  // neighbours are air at distance 1, and the lowest z settles the tie.
  EXPECT_EQ(map.find_node_near({0, 0, 0}, 1, {"air"}, true), Pos(0, 0, -1));
  // Only blocks -1 .. 0 are loaded: the first unloaded position counts as "ignore".
  EXPECT_EQ(map.find_node_near({15, 0, 0}, 2, {"ignore"}), Pos(16, 0, 0));
}

TEST(FindNodesInArea, SortedByZYXWithCountsForEveryName) {
  Empty w;
  Map& map = *w.map;
  // Listed out of order on purpose: the result has to come back sorted by z, then y, then x,
  // whatever the order of writing.
  const std::vector<Pos> stones{{3, 1, 0}, {1, 1, 0}, {1, 0, 2}, {-2, -3, 1}};
  for (Pos p : stones) map.set_node(p, Node("test:stone"));
  map.set_node({0, 0, 0}, Node("test:dirt"));
  map.set_node({0, 1, 0}, Node("test:plant"));
  // The corners are given with the larger one first; the query has to put them in order itself.
  AreaNodes r = map.find_nodes_in_area({5, 5, 5}, {-5, -5, -5}, {"test:stone", "test:glass", "group:soil"});
  EXPECT_EQ(r.positions,
            (std::vector<Pos>{{0, 0, 0}, {1, 1, 0}, {3, 1, 0}, {-2, -3, 1}, {1, 0, 2}}));
  // A plain name that was asked for but not found stays in the counts with 0. A group is counted
  // under the name of the node that matched, so "group:soil" appears as "test:dirt".
  EXPECT_EQ(r.counts, (std::map<std::string, int, std::less<>>{
                          {"test:stone", 4}, {"test:glass", 0}, {"test:dirt", 1}}));
  EXPECT_EQ(map.find_nodes_in_area_under_air({-5, -5, -5}, {5, 5, 5}, {"test:stone", "group:soil"}),
            (std::vector<Pos>{{1, 1, 0}, {3, 1, 0}, {-2, -3, 1}, {1, 0, 2}}));  // the dirt has a plant on top
  // The box spans 201 positions on each axis, 8,120,601 in all. A volume above the limit is
  // reported by an exception, not by a shortened result.
  EXPECT_THROW(map.find_nodes_in_area({0, 0, 0}, {200, 200, 200}, {"test:stone"}), std::length_error);
}

TEST(FindNodesWithMeta, OnlyNodesHoldingMetadata) {
  Empty w;
  Map& map = *w.map;
  map.set_node({1, 1, 1}, Node("test:stone"));
  map.get_meta({1, 1, 1}).set_string("a", "b");
  // An inventory list alone counts as metadata, even without any string field and on a position
  // where only air stands.
  map.get_meta({-3, 2, 1}).inventory().set_size("main", 1);
  map.get_meta({2, 2, 2}).set_string("a", "b");
  // Setting a field to the empty string removes it. That leaves this position with no metadata at
  // all, so the query must not report it.
  map.get_meta({2, 2, 2}).set_string("a", "");  // emptied again
  map.get_meta({9, 9, 9}).set_string("far", "away");
  // Position (9,9,9) holds metadata but lies outside the box. The two results share z = 1, so y
  // puts (1,1,1) before (-3,2,1) although its x is larger.
  EXPECT_EQ(map.find_nodes_with_meta({-5, -5, -5}, {5, 5, 5}), (std::vector<Pos>{{1, 1, 1}, {-3, 2, 1}}));
}

TEST(LineOfSight, AnyNodeButAirBlocks) {
  Empty w;
  Map& map = *w.map;
  EXPECT_TRUE(map.line_of_sight({0, 0, 0}, {10, 3, -4}));
  // This is the exact midpoint of the line from (0,0,0) to (10,2,-4) checked next. A plant has no
  // collision box, so the test shows that sight is blocked by the node being there and not by its
  // being walkable.
  map.set_node({5, 1, -2}, Node("test:plant"));
  Pos at;
  // The optional last argument receives the position of the node that blocked the line.
  EXPECT_FALSE(map.line_of_sight({0, 0, 0}, {10, 2, -4}, &at));
  EXPECT_EQ(at, Pos(5, 1, -2));
  // Loaded space ends at y = 15 here, so a line going up to y = 40 leaves it from y = 16 on.
  EXPECT_FALSE(map.line_of_sight({0, 0, 0}, {0, 40, 0}));  // unloaded space blocks too
}

// A node's full box is centred on its integer position and reaches 0.5 to each side, so the stone
// at the origin has its top face at y = 0.5. The two flags at the end of the constructor call
// switch on objects and liquids, in that order.
TEST(Raycast, HitsInOrderWithFaceAndIntersection) {
  Empty w;
  Map& map = *w.map;
  map.set_node({0, 0, 0}, Node("test:stone"));
  map.set_node({0, -3, 0}, Node("test:dirt"));
  map.set_node({0, 2, 0}, Node("test:water_source"));
  for (bool liquids : {false, true}) {
    SCOPED_TRACE(liquids);
    // The ray goes straight down through all three nodes, so hits must come from the highest to
    // the lowest. Only the liquids flag decides whether the water at y = 2 is among them.
    Raycast ray(map, {0, 5, 0}, {0, -5, 0}, false, liquids);
    std::vector<Pos> under;
    for (const PointedThing& h : ray.hits()) under.push_back(h.under);
    if (liquids)
      EXPECT_EQ(under, (std::vector<Pos>{{0, 2, 0}, {0, 0, 0}, {0, -3, 0}}));
    else
      EXPECT_EQ(under, (std::vector<Pos>{{0, 0, 0}, {0, -3, 0}}));
  }
  // Off the node centre, so that the intersection point differs from the node position: x must
  // stay 0.2 while y lands on the top face at 0.5.
  Raycast ray(map, {0.2, 5, 0.1}, {0.2, -5, 0.1}, false, false);
  std::optional<PointedThing> first = ray.next();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->is_node());
  // The position above is the hit node plus the normal of the face that was entered, here (0,0,0)
  // + (0,1,0).
  EXPECT_EQ(first->above, Pos(0, 1, 0));
  EXPECT_EQ(first->intersection_normal, Pos(0, 1, 0));
  EXPECT_NEAR(first->intersection_point.y, 0.5, 1e-9);
  EXPECT_NEAR(first->intersection_point.x, 0.2, 1e-9);
  // next() hands out one hit per call. The second is the dirt at y = -3; the third call finds
  // nothing left, since the water was passed over.
  ASSERT_TRUE(ray.next().has_value());
  EXPECT_FALSE(ray.next().has_value());

  // Travelling toward +x, the ray enters through the face at x = -0.5, so the position in front of
  // that face is (-1,0,0).
  Raycast side(map, {-3, 0.1, 0.3}, {3, 0.1, 0.3}, false, false);
  ASSERT_FALSE(side.hits().empty());
  EXPECT_EQ(side.hits()[0].above, Pos(-1, 0, 0));
  EXPECT_NEAR(side.hits()[0].intersection_point.x, -0.5, 1e-9);

  // A ray that starts inside a box crosses no face on its way in. The node is still a hit, but its
  // normal is zero.
  Raycast inside(map, {0.1, 0.1, 0.1}, {0.1, 3, 0.1}, false, false);
  ASSERT_FALSE(inside.hits().empty());
  EXPECT_EQ(inside.hits()[0].intersection_normal, Pos(0, 0, 0));
}

TEST(Raycast, ObjectsJoinInDistanceOrder) {
  Empty w;
  Map& map = *w.map;
  map.set_node({0, 0, 0}, Node("test:stone"));
  // The hook adds pairs of distance from the ray's start and object. The stone's top face is 5 -
  // 0.5 = 4.5 away, so distances of 1 and 9 place one object before it and one behind it. As
  // fractions of the ray's length of 10 these numbers would give another order.
  map.ray_objects = [](Vec3, Vec3, std::vector<std::pair<double, PointedThing>>& out) {
    out.push_back({1.0, PointedThing::of_object({7, 1})});
    out.push_back({9.0, PointedThing::of_object({8, 1})});
  };
  Raycast ray(map, {0, 5, 0}, {0, -5, 0});
  ASSERT_EQ(ray.hits().size(), 3u);
  EXPECT_EQ(ray.hits()[0].object, (ObjectId{7, 1}));
  EXPECT_TRUE(ray.hits()[1].is_node());
  EXPECT_EQ(ray.hits()[2].object, (ObjectId{8, 1}));
  // Objects are included unless the fourth argument turns them off; then only the stone is left,
  // although the hook is still set.
  Raycast nodes_only(map, {0, 5, 0}, {0, -5, 0}, false);
  EXPECT_EQ(nodes_only.hits().size(), 1u);
}

// The entry point is from + t * d, so t is a fraction of the segment and not a length. In the
// first case x runs from -1 by 2 and meets the face x = 0 at t = 0.5.
TEST(Raycast, SegmentEntersBox) {
  const Aabb unit(0, 0, 0, 1, 1, 1);
  struct Case {
    Vec3 from, d;
    // Parts of d smaller than this in size count as parallel to the box faces. The last two cases
    // differ only here: the start is 1e-14 above the top and falls by 1e-13, so it drops below the
    // top at t = 0.1, before it reaches the side at t = 0.5. With a bound of 1e-12 the fall is
    // ignored, the segment stays above the box and misses.
    double parallel_below;
    bool hit;
    double t;
    Pos normal;
  };
  const Case cases[] = {
      {{-1, 0.5, 0.5}, {2, 0, 0}, 0, true, 0.5, {-1, 0, 0}},
      {{2, 0.5, 0.5}, {-2, 0, 0}, 0, true, 0.5, {1, 0, 0}},
      {{0.5, 3, 0.5}, {0, -4, 0}, 0, true, 0.5, {0, 1, 0}},
      {{0.5, 0.5, 0.5}, {5, 5, 5}, 0, true, 0, {0, 0, 0}},  // starting inside
      {{-1, 2, 0.5}, {2, 0, 0}, 0, false, 0, {}},           // passes above
      {{-1, 0.5, 0.5}, {0.5, 0, 0}, 0, false, 0, {}},       // ends short of it
      // A tiny downward part carries a start just above the top face into the box, unless
      // such parts count as parallel.
      {{-1, 1 + 1e-14, 0.5}, {2, -1e-13, 0}, 0, true, 0.5, {-1, 0, 0}},
      {{-1, 1 + 1e-14, 0.5}, {2, -1e-13, 0}, 1e-12, false, 0, {}},
  };
  for (const Case& c : cases) {
    // Both outputs start with values that no case expects, so a hit that leaves one of them unset
    // fails.
    double t = -1;
    Pos normal{9, 9, 9};
    ASSERT_EQ(segment_box_entry(unit, c.from, c.d, t, normal, c.parallel_below), c.hit)
        << c.from.x << "," << c.from.y << "," << c.from.z;
    // After a miss the outputs carry no meaning, so they are not compared.
    if (!c.hit) continue;
    EXPECT_DOUBLE_EQ(t, c.t);
    EXPECT_EQ(normal, c.normal);
  }
}

// The 24 facings are six groups of four: facing / 4 picks where the top of the node points and
// facing % 4 is the turn about that axis. Facing 4, the first of group 1, has its top toward +z
// and its front turned down to -y.
TEST(NodeBoxes, FacedirTurnsTheNodesFront) {
  // The direction of +z for each of the 24 facings.
  const std::vector<Pos> dirs{{0, 0, 1},  {1, 0, 0},  {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0},
                              {0, 1, 0},  {-1, 0, 0}, {0, 1, 0},  {1, 0, 0},  {0, -1, 0}, {-1, 0, 0},
                              {0, 0, 1},  {0, -1, 0}, {0, 0, -1}, {0, 1, 0},  {0, 0, 1},  {0, 1, 0},
                              {0, 0, -1}, {0, -1, 0}, {0, 0, 1},  {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}};
  // The cast makes the message show a number, as a uint8_t would be printed as a character.
  for (uint8_t f = 0; f < 24; ++f) EXPECT_EQ(facedir_to_dir(f), dirs[f]) << int(f);
  // The top of the node for the axis groups: up, +z, -z, +x, -x, down.
  const std::vector<Pos> tops{{0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}};
  for (uint8_t axis = 0; axis < 6; ++axis) {
    // The rotation works on floating-point vectors, so the parts are rounded to whole numbers
    // before the exact comparison.
    Vec3 v = rotate_by_facedir({0, 1, 0}, uint8_t(axis * 4));
    EXPECT_EQ(Pos(int(std::lround(v.x)), int(std::lround(v.y)), int(std::lround(v.z))), tops[axis]);
  }
}

// Registers one node for each kind of node box before start(), so that the tests can place them
// and compare the boxes that come out.
struct BoxWorld : World {
  BoxWorld() {
    NodeDef slab = solid();
    slab.drawtype = "nodebox";
    slab.paramtype2 = "facedir";
    slab.node_box = NodeBox::of_fixed({Aabb(-0.5, -0.5, 0, 0.5, 0.5, 0.5)});  // the back half
    reg.register_node("test:half", slab);
    // No box is given for the sign. The expected boxes in the test come from the default
    // wallmounted shape, a plate 1/16 thick.
    NodeDef sign = solid();
    sign.paramtype2 = "wallmounted";
    sign.node_box.type = NodeBox::Type::Wallmounted;
    reg.register_node("test:sign", sign);
    NodeDef snow = solid();
    snow.paramtype2 = "leveled";
    // This is the level used when param2 is 0. A level of 64 fills the node, so 16 puts the top at
    // -0.5 + 16/64 = -0.25.
    snow.leveled = 16;
    snow.node_box.type = NodeBox::Type::Leveled;
    snow.node_box.fixed = {Aabb(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5)};
    reg.register_node("test:snow", snow);
    NodeDef fence = solid();
    fence.groups["fence"] = 1;
    // The arms are named by the side they reach: right is +x and front is -z. Only these two arms
    // have boxes, so a connection on another side adds no box but still decides whether the
    // disconnected ones appear.
    fence.node_box.type = NodeBox::Type::Connected;
    fence.node_box.fixed = {Aabb(-0.125, -0.5, -0.125, 0.125, 0.5, 0.125)};
    fence.node_box.connect_right = {Aabb(0.125, 0, -0.0625, 0.5, 0.25, 0.0625)};
    fence.node_box.connect_front = {Aabb(-0.0625, 0, -0.5, 0.0625, 0.25, -0.125)};
    fence.node_box.disconnected = {Aabb(-0.25, -0.5, -0.25, 0.25, -0.25, 0.25)};
    fence.node_box.disconnected_sides = {Aabb(-0.2, 0.4, -0.2, 0.2, 0.5, 0.2)};
    fence.connects_to = {"group:fence", "test:stone", "test:sided"};
    reg.register_node("test:fence", fence);
    NodeDef sided = solid();
    // Restricts connections from the other end: a fence that lists this node still connects only
    // where it faces the node's left side, which is -x when unturned.
    sided.connect_sides = {"left"};
    reg.register_node("test:sided", sided);
    start();
  }
  // Returns the boxes in world coordinates, starting from an empty vector on each call.
  std::vector<Aabb> collision(Pos p) {
    std::vector<Aabb> out;
    collision_boxes(*map, p, out);
    return out;
  }
};

TEST(NodeBoxes, FixedWallmountedAndLeveled) {
  BoxWorld w;
  Map& map = *w.map;
  // Three different coordinates, so a missing offset or a swapped axis shows up in the result.
  const Pos p{1, 2, 3};
  struct Case {
    Node node;
    std::vector<Aabb> boxes;  // in node coordinates
  };
  const double t = 1.0 / 16;
  // The half slab follows its front: param2 0 keeps it at +z, 1 moves it to +x, 2 to -z, and 4
  // lays it on the floor. For the sign, param2 names the side it is fixed to, with 0 the ceiling
  // and 1 the floor. Snow with param2 32 has its top at -0.5 + 32/64 = 0.
  const std::vector<Case> cases{
      {Node("test:stone"), {Aabb(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5)}},
      {Node("test:half", 0, 0), {Aabb(-0.5, -0.5, 0, 0.5, 0.5, 0.5)}},
      {Node("test:half", 0, 1), {Aabb(0, -0.5, -0.5, 0.5, 0.5, 0.5)}},
      {Node("test:half", 0, 2), {Aabb(-0.5, -0.5, -0.5, 0.5, 0.5, 0)}},
      {Node("test:half", 0, 4), {Aabb(-0.5, -0.5, -0.5, 0.5, 0, 0.5)}},
      {Node("test:sign", 0, 1), {Aabb(-0.5, -0.5, -0.5, 0.5, -0.5 + t, 0.5)}},
      {Node("test:sign", 0, 0), {Aabb(-0.5, 0.5 - t, -0.5, 0.5, 0.5, 0.5)}},
      {Node("test:sign", 0, 3), {Aabb(-0.5, -0.5, -0.5, -0.5 + t, 0.5, 0.5)}},
      {Node("test:sign", 0, 2), {Aabb(0.5 - t, -0.5, -0.5, 0.5, 0.5, 0.5)}},
      {Node("test:sign", 0, 5), {Aabb(-0.5, -0.5, -0.5, 0.5, 0.5, -0.5 + t)}},
      {Node("test:snow", 0, 32), {Aabb(-0.5, -0.5, -0.5, 0.5, 0, 0.5)}},
      {Node("test:snow", 0, 0), {Aabb(-0.5, -0.5, -0.5, 0.5, -0.25, 0.5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node.name + " " + std::to_string(c.node.param2));
    map.set_node(p, c.node);
    std::vector<Aabb> got = w.collision(p);
    ASSERT_EQ(got.size(), c.boxes.size());
    for (size_t k = 0; k < got.size(); ++k) {
      Aabb want = c.boxes[k].offset(Vec3(p));
      // Compares the lower and the upper corner in turn, with a tolerance because rotated boxes
      // need not come out exact.
      for (auto [a, b] : {std::pair{got[k].min, want.min}, std::pair{got[k].max, want.max}}) {
        EXPECT_NEAR(a.x, b.x, 1e-9);
        EXPECT_NEAR(a.y, b.y, 1e-9);
        EXPECT_NEAR(a.z, b.z, 1e-9);
      }
    }
  }
  map.set_node(p, Node("test:plant"));
  EXPECT_TRUE(w.collision(p).empty());        // not walkable
  EXPECT_EQ(w.collision({0, 100, 0}).size(), 1u);  // not loaded: solid
  std::vector<Aabb> sel;
  selection_boxes(map, p, sel);
  EXPECT_EQ(sel.size(), 1u);  // plants are still pointed at
}

TEST(NodeBoxes, ConnectedBoxesFollowTheirNeighbours) {
  BoxWorld w;
  Map& map = *w.map;
  const Pos p{5, 5, 5};
  map.set_node(p, Node("test:fence"));
  // Both extra boxes apply here: nothing connects at all, and nothing connects at the sides.
  EXPECT_EQ(w.collision(p).size(), 3u);  // post, disconnected, disconnected_sides
  map.set_node(p + Pos{1, 0, 0}, Node("test:stone"));
  std::vector<Aabb> b = w.collision(p);
  ASSERT_EQ(b.size(), 2u);  // post and the arm to +x
  EXPECT_NEAR(b[1].max.x, p.x + 0.5, 1e-9);
  map.set_node(p + Pos{0, 0, -1}, Node("test:fence"));  // another fence connects back
  EXPECT_EQ(w.collision(p).size(), 3u);
  // The fence's -z side faces the +z side of this node, which is its back, so the front arm goes
  // away again and only the post and the +x arm stay.
  map.set_node(p + Pos{0, 0, -1}, Node("test:sided"));  // only its left side connects
  EXPECT_EQ(w.collision(p).size(), 2u);
  map.set_node(p + Pos{0, 0, -1}, Node("air"));
  map.set_node(p + Pos{-1, 0, 0}, Node("test:sided"));  // our -x faces its right side: no
  EXPECT_EQ(w.collision(p).size(), 2u);
  map.set_node(p + Pos{-1, 0, 0}, Node("air"));
  map.set_node(p + Pos{1, 0, 0}, Node("air"));
  map.set_node(p + Pos{1, 0, 0}, Node("test:sided"));  // our +x faces its left side: yes
  // A refused connection would give 3 boxes here, since the post would stand alone again with both
  // disconnected boxes. Two boxes mean post and arm.
  EXPECT_EQ(w.collision(p).size(), 2u);
  EXPECT_NEAR(w.collision(p)[1].max.x, p.x + 0.5, 1e-9);
}

// Gate-like nodes that take connections only at some of their sides, turned by param2, and
// a post that grows an arm toward every side that connects.
struct GateWorld : World {
  // The post has an arm on all six sides, each reaching the cell edge at 0.5 while its core ends
  // at 0.125. That gap is what connecting_sides() uses to tell whether an arm is there.
  GateWorld() {
    NodeDef post = solid();
    post.node_box.type = NodeBox::Type::Connected;
    post.node_box.fixed = {Aabb(-0.125, -0.125, -0.125, 0.125, 0.125, 0.125)};
    post.node_box.connect_top = {Aabb(-0.1, 0.125, -0.1, 0.1, 0.5, 0.1)};
    post.node_box.connect_bottom = {Aabb(-0.1, -0.5, -0.1, 0.1, -0.125, 0.1)};
    post.node_box.connect_front = {Aabb(-0.1, -0.1, -0.5, 0.1, 0.1, -0.125)};
    post.node_box.connect_left = {Aabb(-0.5, -0.1, -0.1, -0.125, 0.1, 0.1)};
    post.node_box.connect_back = {Aabb(-0.1, -0.1, 0.125, 0.1, 0.1, 0.5)};
    post.node_box.connect_right = {Aabb(0.125, -0.1, -0.1, 0.5, 0.1, 0.1)};
    post.connects_to = {"group:gate"};
    reg.register_node("test:post", post);
    // The same gate with each way of reading param2, so the expected sides differ only through the
    // paramtype2 that also ends the node's name.
    for (const char* kind : {"facedir", "4dir", "colorfacedir", "color4dir", "none"}) {
      NodeDef gate = solid();
      gate.paramtype2 = kind;
      gate.connect_sides = {"left", "right"};
      gate.groups["gate"] = 1;
      reg.register_node(std::string("test:gate_") + kind, gate);
    }
    for (const char* kind : {"facedir", "4dir"}) {
      NodeDef hatch = solid();
      hatch.paramtype2 = kind;
      hatch.connect_sides = {"top"};
      hatch.groups["gate"] = 1;
      reg.register_node(std::string("test:hatch_") + kind, hatch);
    }
    start();
  }

  // The directions from `g` in which a post set beside the node at `g` connects to it.
  std::string connecting_sides(Pos g) {
    // The order of this table is the order of the labels in the returned string, so the expected
    // strings in the cases have to follow it.
    const std::vector<std::pair<const char*, Pos>> dirs{{"+x", {1, 0, 0}}, {"-x", {-1, 0, 0}},
                                                        {"+y", {0, 1, 0}}, {"-y", {0, -1, 0}},
                                                        {"+z", {0, 0, 1}}, {"-z", {0, 0, -1}}};
    std::string out;
    for (auto [label, d] : dirs) {
      const Pos at = g + d;
      map->set_node(at, Node("test:post"));
      std::vector<Aabb> boxes;
      collision_boxes(*map, at, boxes);
      // An arm toward the gate reaches the post's cell edge on the gate's side.
      const Vec3 edge = Vec3(at) - Vec3(d) * 0.5;
      // For a gate at x = 3 and direction +x the post stands at x = 4 and the shared edge is at
      // 3.5. An arm toward the gate has its lower x there, while the core starts at 3.875 and does
      // not match.
      for (const Aabb& b : boxes)
        if ((d.x && std::abs((d.x > 0 ? b.min.x : b.max.x) - edge.x) < 1e-9) ||
            (d.y && std::abs((d.y > 0 ? b.min.y : b.max.y) - edge.y) < 1e-9) ||
            (d.z && std::abs((d.z > 0 ? b.min.z : b.max.z) - edge.z) < 1e-9)) {
          out += std::string(out.empty() ? "" : " ") + label;
          break;
        }
      // The post is taken away before the next direction, so there is never more than one beside
      // the gate.
      map->set_node(at, Node("air"));
    }
    return out;
  }
};

TEST(NodeBoxes, ConnectSidesTurnWithTheNodesFacing) {
  GateWorld w;
  const Pos g{3, 3, 3};
  struct Case {
    const char* node;
    uint8_t param2;
    const char* sides;
  };
  // Facing 1 turns the front from +z to +x, which moves the left and right ends from the x axis to
  // the z axis. With colour bits only the low part is the facing: 97 % 32 = 1 and 23 % 4 = 3.
  // Facing 12 is in group 3, with the top toward +x, so the ends point up and down.
  const std::vector<Case> cases{
      {"test:gate_facedir", 0, "+x -x"},
      {"test:gate_facedir", 1, "+z -z"},
      {"test:gate_facedir", 2, "+x -x"},
      {"test:gate_facedir", 3, "+z -z"},
      {"test:gate_4dir", 1, "+z -z"},
      {"test:gate_4dir", 2, "+x -x"},
      {"test:gate_colorfacedir", 3 * 32 + 1, "+z -z"},  // colour bits left out
      {"test:gate_color4dir", 5 * 4 + 3, "+z -z"},
      {"test:gate_none", 1, "+x -x"},      // param2 is no facing here
      {"test:gate_facedir", 12, "+y -y"},  // lying on its side: ends up and down
      {"test:hatch_facedir", 0, "+y"},
      {"test:hatch_facedir", 4, "+z"},  // top turned toward +z
      {"test:hatch_4dir", 1, "+y"},     // four facings never tilt the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " " + std::to_string(c.param2));
    w.map->set_node(g, Node(c.node, 0, c.param2));
    EXPECT_EQ(w.connecting_sides(g), c.sides);
  }
}

}  // namespace
}  // namespace engine::testing_world
