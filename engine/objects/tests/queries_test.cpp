// Object queries over many objects (their order after removals and reused slots, positions
// kept up to date by every kind of move) and at the limits of their arguments.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/random.h"
#include "engine/objects/tests/objects_fixture.h"

namespace engine::objects_test {
namespace {

// What a query must answer, worked out by looking at every object.
std::vector<ObjectRef> every_object_within(ObjectStore& store, Vec3 centre, double radius) {
  std::vector<ObjectRef> out;
  for (const ObjectRef& o : store.all_objects())
    if ((o.get_pos() - centre).length_sq() <= radius * radius) out.push_back(o);
  return out;
}

std::vector<ObjectRef> every_object_in(ObjectStore& store, const Aabb& box) {
  std::vector<ObjectRef> out;
  for (const ObjectRef& o : store.all_objects())
    if (box.contains(o.get_pos())) out.push_back(o);
  return out;
}

TEST(ObjectQueries, ManyObjectsComeInCreationOrderAfterRemovalsAndReusedSlots) {
  World w;
  register_probe(w, "test:probe", {}, nullptr);
  w.start();
  Random random(7);
  auto place = [&] {
    return Vec3{random.next_double(-40, 40), random.next_double(-8, 8), random.next_double(-40, 40)};
  };
  std::vector<ObjectRef> made;
  for (int i = 0; i < 600; ++i) made.push_back(w.objects->add_entity(place(), "test:probe"));
  // Every third goes; new ones take their slots (and come last in the order).
  for (size_t i = 0; i < made.size(); i += 3) made[i].remove();
  w.objects->flush_removed();
  for (int i = 0; i < 150; ++i) w.objects->add_entity(place(), "test:probe");
  // Some move within their block, some to other blocks.
  for (size_t i = 1; i < made.size(); i += 7) made[i].set_pos(made[i].get_pos() + Vec3{0.3, 0, 0.2});
  for (size_t i = 2; i < made.size(); i += 11) made[i].set_pos(place());

  for (int q = 0; q < 20; ++q) {
    const Vec3 centre = place();
    const double radius = random.next_double(1, 60);
    SCOPED_TRACE(radius);
    EXPECT_EQ(w.objects->get_objects_inside_radius(centre, radius),
              every_object_within(*w.objects, centre, radius));
    const Aabb box = Aabb(centre, place()).repaired();
    EXPECT_EQ(w.objects->get_objects_in_area(box.min, box.max), every_object_in(*w.objects, box));
  }
}

TEST(ObjectQueries, PhysicsAndAttachmentKeepTheIndexedPositions) {
  World w;
  register_probe(w, "test:probe", body_props(0.3, 1), nullptr);
  w.start();
  w.floor();
  ObjectRef faller = w.objects->add_entity({0, 5, 0}, "test:probe");
  faller.set_acceleration({0, -10, 0});
  ObjectRef rider = w.objects->add_entity({6, 1, 6}, "test:probe");
  rider.set_attach(faller, "", {0, 10, 0});
  w.step(2);
  // The faller lies on the floor (y 0.5), the rider one node above it: both where their
  // positions are, not where they were.
  ASSERT_NEAR(faller.get_pos().y, 0.5, 1e-6);
  for (const ObjectRef& o : {faller, rider})
    EXPECT_EQ(w.objects->get_objects_inside_radius(o.get_pos(), 0.01), std::vector<ObjectRef>{o});
  EXPECT_TRUE(w.objects->get_objects_inside_radius({0, 5, 0}, 0.5).empty());
}

TEST(ObjectQueries, AnyRadiusOrBoxIsSafe) {
  World w;
  register_probe(w, "test:probe", {}, nullptr);
  w.start();
  const std::vector<ObjectRef> all = {w.objects->add_entity({0, 0, 0}, "test:probe"),
                                      w.objects->add_entity({5, 1, -3}, "test:probe"),
                                      w.objects->add_player("sam", {-20, 0, 7})};
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::ldexp(1.0, 63);  // what a console radius of 2^63 becomes
  struct Radius {
    Vec3 centre;
    double radius;
    size_t found;
  };
  const Radius radii[] = {
      {{-5, 9, -3}, big, 3},       {{0, 0, 0}, inf, 3},         {{0, 0, 0}, nan, 0},
      {{0, 0, 0}, -inf, 0},        {{0, 0, 0}, -1, 0},          {{0, 0, 0}, 1e300, 3},
      {{1e300, 0, 0}, 1, 0},       {{-1e300, 1e300, 0}, big, 0}, {{1e18, 0, 0}, 2e18, 3},
      {{nan, 0, 0}, 10, 0},        {{inf, 0, 0}, 10, 0},         {{0, 0, 0}, 0, 1},
  };
  for (const Radius& r : radii) {
    SCOPED_TRACE(testing::Message() << r.centre.x << "," << r.centre.y << "," << r.centre.z
                                    << " r " << r.radius);
    EXPECT_EQ(w.objects->get_objects_inside_radius(r.centre, r.radius).size(), r.found);
  }
  struct Area {
    Vec3 a, b;
    size_t found;
  };
  const Area areas[] = {
      {{-big, -big, -big}, {big, big, big}, 3}, {{-1e300, -1e300, -1e300}, {1e300, 1e300, 1e300}, 3},
      {{-inf, 0, 0}, {0, 0, 0}, 0},             {{nan, 0, 0}, {1, 1, 1}, 0},
      {{1e300, 1e300, 1e300}, {big, big, big}, 0}, {{6, 2, -4}, {-1, -1, 1}, 2},
  };
  for (const Area& a : areas) {
    SCOPED_TRACE(testing::Message() << a.a.x << " .. " << a.b.x);
    EXPECT_EQ(w.objects->get_objects_in_area(a.a, a.b).size(), a.found);
  }
  // Ray casts over huge segments are answered too: this one passes the object at the origin.
  std::vector<std::pair<double, PointedThing>> hits;
  w.objects->raycast_objects({-big, 0.25, 0}, {big, 0.25, 0}, hits);
  w.objects->raycast_objects({nan, 0, 0}, {0, 0, 0}, hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].second.object, all[0].id());
}

}  // namespace
}  // namespace engine::objects_test
