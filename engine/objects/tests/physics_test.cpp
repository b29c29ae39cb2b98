/*
 * Checks where moving bodies end up under gravity among nodes, other bodies and unloaded space.
 * The scenes in the MoveCase tables all run through one parameterised test, which lays a floor,
 * lets the row add its obstacles, drops in a body, steps the time and compares the final position.
 * The single tests look at what a final position cannot show: collisions, ground flags and the
 * height after each tick. In each test the entity type is registered before the world starts, and
 * any nodes are placed afterwards. Nodes are unit cubes centred on whole coordinates, so a node at
 * x = 3 spans 2.5 to 3.5.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/objects/tests/objects_fixture.h"

namespace engine::objects_test {
namespace {

// Used both as the bodies' downward acceleration and in the expected height of the non-physical
// body, so the two stay in step if the value changes.
constexpr double G = 9.81;

// Rows are initialised by position, so a field inserted in the middle shifts the meaning of the
// values after it in both tables.
struct MoveCase {
  const char* name;
  std::function<void(World&)> build;  // after the floor at y = 0 (top 0.5)
  // The tallest rise the body may climb, measured from its feet. A slab top at 1.0 is 0.5 above
  // the floor and within 0.6; a full node rises 1.0, which 0.6 refuses and 1.1 allows.
  double stepheight;
  Vec3 start;
  Vec3 velocity;
  // False makes nodes no obstacle while velocity and acceleration still apply: falling from y =
  // 2.5 for 1 s ends at 2.5 - 4.905 = -2.405, below the floor.
  bool physical;
  double seconds;
  // Rows where this equals `seconds` cover the whole time in a single step. At speed 50 for 10 s
  // that is a move of 500 nodes, and the body still has to stop at the wall instead of jumping
  // past it.
  double tick;
  // A blocked body stops half its width before the face: a wall node at x = 3 gives 2.5 - 0.3 =
  // 2.2, a ledge at x = 2 gives 1.5 - 0.3 = 1.2. An unblocked one covers velocity times seconds,
  // such as 2 * 2 = 4, even when it climbs on the way.
  Vec3 expected;  // final position
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of MoveCase.
// It makes a failing row print its name instead of raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

// Bodies are 0.6 wide and 1 high, standing on their position, under gravity.
const MoveCase kMoves[] = {
    {"falls onto the ground", [](World&) {}, 0, {0, 5, 0}, {0, 0, 0}, true, 3, 0.05, {0, 0.5, 0}},
    {"climbs a full node with step height 1.1",
     [](World& w) { w.fill({2, 1, -1}, {8, 1, 1}, "test:stone"); }, 1.1, {0, 0.5, 0}, {2, 0, 0},
     true, 2, 0.05, {4, 1.5, 0}},
    {"a full node stops step height 0.6",
     [](World& w) { w.fill({2, 1, -1}, {8, 1, 1}, "test:stone"); }, 0.6, {0, 0.5, 0}, {2, 0, 0},
     true, 2, 0.05, {1.2, 0.5, 0}},
    {"climbs a slab with step height 0.6",
     [](World& w) { w.fill({2, 1, -1}, {8, 1, 1}, "test:slab"); }, 0.6, {0, 0.5, 0}, {2, 0, 0},
     true, 2, 0.05, {4, 1.0, 0}},
    {"stopped by a wall", [](World& w) { w.fill({3, 1, -1}, {3, 3, 1}, "test:stone"); }, 0,
     {0, 0.5, 0}, {5, 0, 0}, true, 1, 0.05, {2.2, 0.5, 0}},
    {"walks onto a thin snow layer",
     [](World& w) { w.fill({2, 1, -1}, {8, 1, 1}, "test:snow"); }, 0.6, {0, 0.5, 0}, {2, 0, 0},
     true, 2, 0.05, {4, 0.75, 0}},
    {"a snow layer stops a body that cannot step",
     [](World& w) { w.fill({2, 1, -1}, {8, 1, 1}, "test:snow"); }, 0, {0, 0.5, 0}, {2, 0, 0},
     true, 2, 0.05, {1.2, 0.5, 0}},
    {"one large time step still meets the wall",
     [](World& w) { w.fill({3, 1, -1}, {3, 3, 1}, "test:stone"); }, 0, {0, 0.5, 0}, {50, 0, 0},
     true, 10, 10, {2.2, 0.5, 0}},
    {"a non-physical body passes through",
     [](World& w) { w.fill({3, 1, -1}, {3, 3, 1}, "test:stone"); }, 0, {0, 2.5, 0}, {5, 0, 0},
     false, 1, 0.05, {5, 2.5 - 0.5 * G, 0}},
};

// Both tables instantiate this suite, so a change to the test below affects the Physics and the
// StepUp rows alike.
class Moves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moves, EndsWhereTheWorldLetsIt) {
  const MoveCase& c = GetParam();
  World w;
  std::vector<std::string> journal;
  ObjectProperties props = body_props(0.3, 1.0, c.stepheight);
  props.physical = c.physical;
  register_probe(w, "test:body", props, &journal);
  w.start();
  w.floor();
  c.build(w);
  ObjectRef body = w.objects->add_entity(c.start, "test:body");
  ASSERT_TRUE(body.valid());
  // Velocity is set once and not renewed, so a row that expects the full distance also proves that
  // neither the floor nor a climb slows the body.
  body.set_velocity(c.velocity);
  body.set_acceleration({0, -G, 0});
  w.step(c.seconds, c.tick);
  const Vec3 p = body.get_pos();
  // The tolerance absorbs rounding over as many as 60 ticks but no integration error: the falling
  // non-physical row would be off by about 0.245 if each 0.05 s tick left out the half a*t*t term.
  EXPECT_NEAR(p.x, c.expected.x, 1e-6) << c.name;
  EXPECT_NEAR(p.y, c.expected.y, 1e-6) << c.name;
  EXPECT_NEAR(p.z, c.expected.z, 1e-6) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Physics, Moves, ::testing::ValuesIn(kMoves),
                         [](const auto& info) {
                           // gtest takes only letters, digits and underscores in these names and
                           // insists that they are unique within the suite, so two rows whose
                           // names differ in punctuation alone would clash.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Walls across the path at x = 3 (faces at 2.5), one node thick, `height` nodes tall.
std::function<void(World&)> wall(int height) {
  // Returning a builder lets the tables be filled before a World exists; the height is captured by
  // value. The wall's top lies `height` above the floor, so two nodes are a rise of 2.0: too much
  // for step height 1.1, but not for 2.1.
  return [height](World& w) { w.fill({3, 1, -2}, {3, height, 2}, "test:stone"); };
}
// Two walls meeting in a corner at x = 3 and z = 3, `height` nodes tall.
std::function<void(World&)> corner(int height) {
  // Both fills include the column at x = 3, z = 3, which closes the corner. A body moving equally
  // fast on both axes meets the two faces at the same moment, at 2.2 on each.
  return [height](World& w) {
    w.fill({3, 1, -3}, {3, height, 3}, "test:stone");
    w.fill({-3, 1, 3}, {3, height, 3}, "test:stone");
  };
}
// A raised floor from x = 2 on (face at 1.5) of `name` nodes.
std::function<void(World&)> ledge(const char* name) {
  // Only the pointer is captured, so the name has to outlive the builder, as a string literal
  // does. The ledge runs on to x = 8.5 so that bodies that climb it, ending at x = 6 at the
  // farthest, are still on top when measured.
  return [name](World& w) { w.fill({2, 1, -1}, {8, 1, 1}, name); };
}

// Stepping up lifts a body once over an obstacle no taller than its step height, and never
// over a taller one, whatever the speed and however the time is cut.
const MoveCase kSteps[] = {
    {"0.6 climbs a slab at speed 5", ledge("test:slab"), 0.6, {0, 0.5, 0}, {5, 0, 0}, true, 1,
     0.2, {5, 1.0, 0}},
    {"0.6 climbs a slab in one long step", ledge("test:slab"), 0.6, {0, 0.5, 0}, {2, 0, 0},
     true, 2, 2, {4, 1.0, 0}},
    {"0.6 is stopped by a full node at speed 5", ledge("test:stone"), 0.6, {0, 0.5, 0},
     {5, 0, 0}, true, 1, 0.05, {1.2, 0.5, 0}},
    {"0.6 is stopped by a full node in one long step", ledge("test:stone"), 0.6, {0, 0.5, 0},
     {2, 0, 0}, true, 2, 2, {1.2, 0.5, 0}},
    {"1.1 climbs one full node at speed 5", ledge("test:stone"), 1.1, {0, 0.5, 0}, {5, 0, 0},
     true, 1, 0.05, {5, 1.5, 0}},
    {"1.1 climbs one full node at speed 20", ledge("test:stone"), 1.1, {0, 0.5, 0}, {20, 0, 0},
     true, 0.3, 0.1, {6, 1.5, 0}},
    {"1.1 climbs one full node in one long step", ledge("test:stone"), 1.1, {0, 0.5, 0},
     {2, 0, 0}, true, 2, 2, {4, 1.5, 0}},
    // The body reaches the face exactly at the end of a tick, and is lifted with no time
    // left: the next tick starts with it level with the top and flush with the face.
    {"1.1 climbs a node it meets at the end of a tick", ledge("test:stone"), 1.1, {1.0, 0.5, 0},
     {2, 0, 0}, true, 1, 0.1, {3, 1.5, 0}},
    {"0.6 climbs a slab it meets at the end of a tick", ledge("test:slab"), 0.6, {0.8, 0.5, 0},
     {2, 0, 0}, true, 1, 0.1, {2.8, 1.0, 0}},
    {"0.6 runs up a staircase of half steps, several in one tick", [](World& w) {
       // The tops from x = 2 to x = 6 are 1.0, 1.5, 2.0, 2.5 and 3.0. One tick covers 20 * 0.35 =
       // 7 nodes, so all five climbs fall within one move, and each rise has to be measured from
       // the step before, not from the floor.
       w.fill({2, 1, -1}, {2, 1, 1}, "test:slab");
       w.fill({3, 1, -1}, {8, 1, 1}, "test:stone");
       w.fill({4, 2, -1}, {4, 2, 1}, "test:slab");
       w.fill({5, 2, -1}, {8, 2, 1}, "test:stone");
       w.fill({6, 3, -1}, {8, 3, 1}, "test:slab");
     }, 0.6, {0, 0.5, 0}, {20, 0, 0}, true, 0.35, 0.35, {7, 3.0, 0}},
    {"1.1 is stopped by a wall two nodes tall", wall(2), 1.1, {0, 0.5, 0}, {2, 0, 0}, true, 2,
     0.05, {2.2, 0.5, 0}},
    {"1.1 is stopped by a wall two nodes tall at speed 20", wall(2), 1.1, {0, 0.5, 0},
     {20, 0, 0}, true, 0.5, 0.1, {2.2, 0.5, 0}},
    {"1.1 is stopped by a wall three nodes tall", wall(3), 1.1, {0, 0.5, 0}, {2, 0, 0}, true, 2,
     0.05, {2.2, 0.5, 0}},
    {"1.1 is stopped by a wall three nodes tall at speed 5", wall(3), 1.1, {0, 0.5, 0},
     {5, 0, 0}, true, 1, 0.05, {2.2, 0.5, 0}},
    {"1.1 is stopped by a wall three nodes tall in one long step", wall(3), 1.1, {0, 0.5, 0},
     {50, 0, 0}, true, 10, 10, {2.2, 0.5, 0}},
    {"2.1 climbs a wall two nodes tall and drops behind it", wall(2), 2.1, {0, 0.5, 0},
     {2, 0, 0}, true, 3, 0.05, {6, 0.5, 0}},
    {"1.6 climbs a slab on a full node", [](World& w) {
       // The combined top is at 2.0, a rise of 1.5, which 1.6 just allows.
       ledge("test:stone")(w);
       w.fill({2, 2, -1}, {8, 2, 1}, "test:slab");
     }, 1.6, {0, 0.5, 0}, {2, 0, 0}, true, 2, 0.05, {4, 2.0, 0}},
    {"1.1 is stopped by a slab on a full node", [](World& w) {
       // The same rise of 1.5 is now too much. The lower node alone would pass at 1.0, so the slab
       // above it has to count as well.
       ledge("test:stone")(w);
       w.fill({2, 2, -1}, {8, 2, 1}, "test:slab");
     }, 1.1, {0, 0.5, 0}, {2, 0, 0}, true, 2, 0.05, {1.2, 0.5, 0}},
    {"0.6 climbs a slab with its side flush against a wall", [](World& w) {
       ledge("test:slab")(w);
       // The wall's face at z = 1.5 coincides with the body's side at 1.2 + 0.3. Touching must not
       // count as overlapping, or the wall would block the lift.
       w.fill({-2, 1, 2}, {8, 3, 2}, "test:stone");
     }, 0.6, {0, 0.5, 1.2}, {2, 0, 0}, true, 2, 0.05, {4, 1.0, 1.2}},
    {"0.6 is stopped by a slab under a low ceiling", [](World& w) {
       ledge("test:slab")(w);
       // The slab's top is at 1.0 and the ceiling's underside at 1.5. The rise of 0.5 is allowed,
       // but the gap is too low for a body 1 high.
       w.fill({2, 2, -1}, {8, 2, 1}, "test:stone");
     }, 0.6, {0, 0.5, 0}, {2, 0, 0}, true, 2, 0.05, {1.2, 0.5, 0}},
    {"1.1 stops diagonally in a corner two nodes tall", corner(2), 1.1, {0, 0.5, 0},
     {2, 0, 2}, true, 2, 0.05, {2.2, 0.5, 2.2}},
    {"1.1 stops diagonally in a corner three nodes tall in one long step", corner(3), 1.1,
     {0, 0.5, 0}, {5, 0, 5}, true, 2, 2, {2.2, 0.5, 2.2}},
    {"1.1 climbs diagonally into a corner one node tall", [](World& w) {
       // Both faces lie at 2.5 and are reached together after 2.2 s. The expected height of 1.5
       // shows a single lift, not one for each axis.
       w.fill({3, 1, -8}, {8, 1, 8}, "test:stone");
       w.fill({-8, 1, 3}, {8, 1, 8}, "test:stone");
     }, 1.1, {0, 0.5, 0}, {1, 0, 1}, true, 3, 0.05, {3, 1.5, 3}},
};

INSTANTIATE_TEST_SUITE_P(StepUp, Moves, ::testing::ValuesIn(kSteps),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// An obstacle too tall to step over holds the body at its foot from the first touch: it is
// never lifted, not even for a moment, and the wall is reported as an X collision.
TEST(Physics, TooTallObstaclesNeverLiftTheBody) {
  struct Case {
    const char* name;
    std::function<void(World&)> build;
    double stepheight;
    Pos touched;  // the node the body's face meets
  };
  const Case cases[] = {
      {"wall two nodes tall", wall(2), 1.1, {3, 1, 0}},
      {"wall three nodes tall", wall(3), 1.1, {3, 1, 0}},
      {"slab under a low ceiling",
       [](World& w) {
         ledge("test:slab")(w);
         w.fill({2, 2, -1}, {8, 2, 1}, "test:stone");
       },
       0.6, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps the nodes and bodies of the previous one out of the way.
    World w;
    register_probe(w, "test:body", body_props(0.3, 1.0, c.stepheight), nullptr);
    w.start();
    w.floor();
    c.build(w);
    ObjectRef body = w.objects->add_entity({0, 0.5, 0}, "test:body");
    body.set_velocity({3, 0, 0});
    body.set_acceleration({0, -G, 0});
    double highest = 0;
    for (int tick = 0; tick < 40; ++tick) {
      // Stepping tick by tick allows a height reading after each one; a lift followed by a drop
      // would leave no trace in the final position. At speed 3 the slab is met after 0.4 s and the
      // walls after about 0.73 s, well within the 2 s simulated.
      w.objects->step(0.05);
      highest = std::max(highest, body.get_pos().y);
    }
    EXPECT_NEAR(highest, 0.5, 1e-9);
    // Exactly zero, because the collision has to clear the velocity itself and not just hold the
    // position.
    EXPECT_EQ(body.get_velocity().x, 0);
    // Contacts on other axes may be listed too, so look for one X entry that names the expected
    // node.
    bool met_face = false;
    for (const Collision& col : body.entity_as<Probe>()->collisions)
      if (col.axis == Collision::Axis::X && col.node_pos == c.touched) met_face = true;
    EXPECT_TRUE(met_face);
  }
}

TEST(Physics, LandingReportsGroundAndTheNodeBelow) {
  World w;
  register_probe(w, "test:body", body_props(0.3, 1.0), nullptr);
  w.start();
  w.floor();
  ObjectRef body = w.objects->add_entity({0.2, 3, 0.2}, "test:body");
  body.set_acceleration({0, -G, 0});
  // The fall of 2.5 nodes takes about 0.71 s, so the body has long been at rest when it is
  // examined.
  w.step(2);
  Probe* probe = body.entity_as<Probe>();
  // Reading through an empty optional is undefined behaviour, so the test has to end here if no
  // move was recorded.
  ASSERT_TRUE(probe->last_move.has_value());
  EXPECT_TRUE(probe->last_move->touching_ground);
  EXPECT_FALSE(probe->last_move->standing_on_object);
  ASSERT_FALSE(probe->collisions.empty());
  // The earliest collision is the landing: downward speed before it and zero after it, hence no
  // bounce.
  const Collision& first = probe->collisions.front();
  EXPECT_EQ(first.type, Collision::Type::Node);
  EXPECT_EQ(first.axis, Collision::Axis::Y);
  EXPECT_EQ(first.node_pos.y, 0);
  EXPECT_LT(first.old_velocity.y, 0);
  EXPECT_EQ(first.new_velocity.y, 0);
  EXPECT_EQ(body.get_velocity().y, 0);
}

TEST(Physics, WallCollisionKeepsTheOtherAxesAndIsListedInOrder) {
  World w;
  register_probe(w, "test:body", body_props(0.3, 1.0), nullptr);
  w.start();
  w.floor();
  w.fill({3, 1, -4}, {3, 3, 4}, "test:stone");
  ObjectRef body = w.objects->add_entity({0, 0.5, 0}, "test:body");
  body.set_velocity({4, 0, 1});
  body.set_acceleration({0, -G, 0});
  // The wall is met after 2.2 / 4 = 0.55 s, and the remaining time has to carry the body on along
  // z towards 1.5. Had it stuck at the first touch, z would be only 0.55, which the limit of 1.0
  // below rules out.
  w.step(1.5);
  const Vec3 p = body.get_pos();
  EXPECT_NEAR(p.x, 2.2, 1e-6);
  EXPECT_GT(p.z, 1.0);  // slid along the wall
  Probe* probe = body.entity_as<Probe>();
  bool saw_x = false;
  for (const Collision& c : probe->collisions) {
    if (c.axis != Collision::Axis::X) continue;
    saw_x = true;
    EXPECT_EQ(c.node_pos.x, 3);
    // This holds for every X collision in the list, so a second report after the velocity was
    // cleared would fail here.
    EXPECT_EQ(c.old_velocity.x, 4);
    EXPECT_EQ(c.new_velocity.x, 0);
    EXPECT_EQ(c.new_velocity.z, c.old_velocity.z);
  }
  EXPECT_TRUE(saw_x);
}

TEST(Physics, BodiesStandOnEachOtherWhenBothCollideWithObjects) {
  World w;
  ObjectProperties props = body_props(0.4, 1.0);
  props.collide_with_objects = true;
  register_probe(w, "test:crate", props, nullptr);
  w.start();
  w.floor();
  ObjectRef lower = w.objects->add_entity({0, 0.5, 0}, "test:crate");
  // The offset of 0.1 leaves the crates, each 0.8 wide, overlapping in plan, so the upper one
  // lands on the lower one's top at 0.5 + 1.0 = 1.5.
  ObjectRef upper = w.objects->add_entity({0.1, 4, 0}, "test:crate");
  lower.set_acceleration({0, -G, 0});
  upper.set_acceleration({0, -G, 0});
  w.step(2);
  EXPECT_NEAR(lower.get_pos().y, 0.5, 1e-6);
  EXPECT_NEAR(upper.get_pos().y, 1.5, 1e-6);
  Probe* probe = upper.entity_as<Probe>();
  ASSERT_TRUE(probe->last_move.has_value());
  EXPECT_TRUE(probe->last_move->standing_on_object);
  bool saw_object = false;
  for (const Collision& c : probe->collisions)
    if (c.type == Collision::Type::Object) {
      saw_object = true;
      EXPECT_EQ(c.object, lower.id());
    }
  EXPECT_TRUE(saw_object);
}

TEST(Physics, UnloadedSpaceHoldsBodiesLikeAWall) {
  World w;
  register_probe(w, "test:body", body_props(0.3, 1.0), nullptr);
  w.start();
  // Nothing is loaded below y = -16: the body rests on the edge of loaded space.
  ObjectRef body = w.objects->add_entity({0, -14, 0}, "test:body");
  body.set_acceleration({0, -G, 0});
  w.step(3);
  // The last loaded node layer is centred on -16, so its lower face, where the body stops, is at
  // -16.5.
  EXPECT_NEAR(body.get_pos().y, -16.5, 1e-6);
  // A body that finds itself inside unloaded space stays there until it loads.
  ObjectRef lost = w.objects->add_entity({0, -40, 0}, "test:body");
  lost.set_acceleration({0, -G, 0});
  w.step(1);
  // Exact equality: gravity must not move the body by even a rounding error.
  EXPECT_EQ(lost.get_pos(), (Vec3{0, -40, 0}));
}

}  // namespace
}  // namespace engine::objects_test
