/*
 * Checks the object store through small worlds: making entities, stale handles, queries, counts
 * per block, ray casts and steps. Removal has two stages that several tests rely on: the handle
 * goes dead and queries skip the object at once, while the slot is freed by flush_removed() or at
 * the end of a step. Radius and area queries answer in creation order, ray casts by distance, so
 * the objects are created in orders that would expose a mix-up. Each test registers its kinds and
 * starts its own world.
 */
#include <gtest/gtest.h>

#include "engine/objects/tests/objects_fixture.h"

namespace engine::objects_test {
namespace {

// Removes itself while it activates.
struct Vanishing : Entity {
  // The object is gone before add_entity() returns, so the store must look again after activation
  // and answer an invalid handle.
  void on_activate(const std::string&, double) override { object().remove(); }
};

// Removes the object it is told to when it steps.
struct Remover : Entity {
  // Invalid until a test sets it. The check in on_step() makes the steps after the removal do
  // nothing.
  ObjectRef target;
  void on_step(double, const MoveResult*) override {
    if (target.valid()) target.remove();
  }
};

TEST(ObjectStore, AddEntityAnswersNothingForUnknownKindsAndSelfRemoval) {
  World w;
  w.register_entity<Vanishing>("test:vanishing");
  register_probe(w, "test:probe", {}, nullptr);
  w.start();
  // An unknown kind gives an invalid handle and a warning, not an exception.
  EXPECT_FALSE(w.objects->add_entity({0, 0, 0}, "test:nothing").valid());
  EXPECT_TRUE(w.log.captured_contains(LogLevel::Warning, "test:nothing"));
  EXPECT_FALSE(w.objects->add_entity({0, 0, 0}, "test:vanishing").valid());
  ObjectRef probe = w.objects->add_entity({1, 2, 3}, "test:probe", "hello");
  ASSERT_TRUE(probe.valid());
  EXPECT_EQ(probe.get_entity_name(), "test:probe");
  EXPECT_EQ(probe.entity_as<Probe>()->staticdata_in, "hello");
  EXPECT_EQ(probe.entity_as<Probe>()->object(), probe);
  // New entities start with full hit points, here those of the default properties.
  EXPECT_EQ(probe.get_hp(), ObjectProperties{}.hp_max);
  w.objects->flush_removed();
  // Only the probe remains; the entity that removed itself no longer counts after the flush.
  EXPECT_EQ(w.objects->object_count(), 1u);
}

TEST(ObjectStore, HandlesGoStaleAtRemovalAndIdsAreNotConfusedAfterReuse) {
  World w;
  register_probe(w, "test:probe", {}, nullptr);
  w.start();
  ObjectRef a = w.objects->add_entity({0, 0, 0}, "test:probe");
  ObjectRef a_copy = a;
  a.remove();
  EXPECT_FALSE(a_copy.valid());  // at once, before the flush
  // Reading through a stale handle gives a default value, the zero vector.
  EXPECT_EQ(a_copy.get_pos(), Vec3{});
  a_copy.set_pos({5, 5, 5});     // a no-op on a stale handle
  // Frees the slot, which is what lets the next entity take it.
  w.objects->flush_removed();
  ObjectRef b = w.objects->add_entity({1, 0, 0}, "test:probe");
  EXPECT_EQ(b.id().index, a.id().index);  // the slot is reused ...
  // Compared by index alone, the old handle would now name the new object.
  EXPECT_NE(b.id(), a.id());              // ... under a new generation
  EXPECT_FALSE(a.valid());
  EXPECT_TRUE(b.valid());
}

TEST(ObjectStore, RemovalDuringTheStepSkipsTheRemovedAndFreesAtTheEnd) {
  World w;
  std::vector<std::string> journal;
  w.register_entity<Remover>("test:remover");
  register_probe(w, "test:probe", {}, &journal);
  w.start();
  // Created before its victim, so it steps first and the victim is removed before its own turn.
  ObjectRef remover = w.objects->add_entity({0, 0, 0}, "test:remover");
  ObjectRef victim = w.objects->add_entity({1, 0, 0}, "test:probe");
  remover.entity_as<Remover>()->target = victim;
  journal.clear();
  w.objects->step(0.05);
  EXPECT_FALSE(victim.valid());
  // A single line: the removal is told once, with nothing after it.
  EXPECT_EQ(journal, std::vector<std::string>{"test:probe deactivate removal"});
  // No flush_removed() here; the step has done the freeing itself.
  EXPECT_EQ(w.objects->object_count(), 1u);
}

TEST(ObjectStore, QueriesListObjectsInCreationOrder) {
  World w;
  register_probe(w, "test:probe", {}, nullptr);
  w.start();
  // Spread over several map blocks, created in an order unrelated to their places.
  const std::vector<Vec3> places = {{20, 0, 0}, {-3, 1, 0}, {0.5, 0, 0.5}, {-18, 2, 3}, {2, 0, -2}};
  std::vector<ObjectRef> made;
  for (Vec3 p : places) made.push_back(w.objects->add_entity(p, "test:probe"));
  ObjectRef player = w.objects->add_player("sam", {1, 0, 1});

  auto radius = w.objects->get_objects_inside_radius({0, 0, 0}, 5);
  // Distances are about 3.16, 0.71, 2.83 and 1.41, so sorting by distance would give another
  // order. The object at 20 and the one at about 18.4 are outside.
  EXPECT_EQ(radius, (std::vector<ObjectRef>{made[1], made[2], made[4], player}));
  // The edge counts as inside: (20, 0, 0) is in at 20, out at 19.99.
  EXPECT_EQ(w.objects->get_objects_inside_radius({0, 0, 0}, 20).size(), 6u);
  EXPECT_EQ(w.objects->get_objects_inside_radius({0, 0, 0}, 19.99).size(), 5u);
  // A negative radius finds nothing. Its square alone, 1, would have let in made[2] at 0.71.
  EXPECT_TRUE(w.objects->get_objects_inside_radius({0, 0, 0}, -1).empty());

  auto area = w.objects->get_objects_in_area({21, 3, 4}, {-18, -1, -2});  // corners in any order
  // The corners sort to x -18..21, y -1..3, z -2..4. made[3] at x -18 and made[4] at z -2 lie
  // exactly on a face and count as inside.
  EXPECT_EQ(area, (std::vector<ObjectRef>{made[0], made[1], made[2], made[3], made[4], player}));
  EXPECT_EQ(w.objects->get_objects_in_area({0, 0, 0}, {1, 1, 1}),
            (std::vector<ObjectRef>{made[2], player}));

  // Moving an object moves it between buckets.
  made[0].set_pos({0, 0, 0});
  // made[0] comes before made[2] since it was created first; moving does not change its rank.
  EXPECT_EQ(w.objects->get_objects_inside_radius({0, 0, 0}, 1).front(), made[0]);
  // Not flushed, yet the next query must already leave it out.
  made[2].remove();
  EXPECT_EQ(w.objects->get_objects_in_area({0, 0, 0}, {1, 1, 1}),
            (std::vector<ObjectRef>{made[0], player}));
}

TEST(ObjectStore, CountsObjectsPerBlockForPeriodicCallbacks) {
  World w;
  register_probe(w, "test:probe", {}, nullptr);
  w.start();
  w.objects->add_entity({1, 1, 1}, "test:probe");
  // Positions round to the nearest node: 15.4 is node 15, still in block 0.
  w.objects->add_entity({15.4, 0, 0}, "test:probe");
  w.objects->add_entity({15.6, 0, 0}, "test:probe");  // node 16: the next block
  EXPECT_EQ(w.objects->active_object_count({0, 0, 0}), 2);
  EXPECT_EQ(w.objects->active_object_count({1, 0, 0}), 1);
  EXPECT_EQ(w.map->count_active_objects({0, 0, 0}), 2);  // through the map's hook
}

TEST(ObjectStore, RayCastsMeetSelectionBoxesNearestFirst) {
  World w;
  ObjectProperties props;
  // The box reaches 0.5 to each side and from 0 to 2 upwards, so a ray at height 1 meets it.
  props.selectionbox = {-0.5, 0, -0.5, 0.5, 2, 0.5};
  register_probe(w, "test:probe", props, nullptr);
  ObjectProperties hidden = props;
  // This one stands at x 4.5, between the two others, and would be the second hit if it could be
  // pointed at.
  hidden.pointable = false;
  register_probe(w, "test:ghost", hidden, nullptr);
  w.start();
  // The farther object is created first, so creation order cannot pass for distance order.
  ObjectRef far = w.objects->add_entity({6, 0, 0}, "test:probe");
  ObjectRef near = w.objects->add_entity({3, 0, 0}, "test:probe");
  w.objects->add_entity({4.5, 0, 0}, "test:ghost");
  w.objects->add_entity({3, 0, 3}, "test:probe");  // off the ray
  std::vector<std::pair<double, PointedThing>> hits;
  w.map->ray_objects({0, 1, 0}, {10, 1, 0}, hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].second.object, near.id());
  // The near box begins at 3 - 0.5 = 2.5. The normal there points back along x, towards the start
  // of the ray.
  EXPECT_NEAR(hits[0].first, 2.5, 1e-9);
  EXPECT_NEAR(hits[0].second.intersection_point.x, 2.5, 1e-9);
  EXPECT_EQ(hits[0].second.intersection_normal, (Pos{-1, 0, 0}));
  EXPECT_EQ(hits[1].second.object, far.id());
  // Too short to reach.
  hits.clear();
  // Ends at x 2, half a node before the first box.
  w.objects->raycast_objects({0, 1, 0}, {2, 1, 0}, hits);
  EXPECT_TRUE(hits.empty());
}

TEST(ObjectStore, CallbackExceptionsAreLoggedWithTheEntityAndTheStepGoesOn) {
  struct Thrower : Entity {
    void on_step(double, const MoveResult*) override { throw std::runtime_error("boom"); }
  };
  World w;
  w.register_entity<Thrower>("test:thrower");
  register_probe(w, "test:probe", body_props(0.3, 1), nullptr);
  w.start();
  // Created first, so its exception comes before the probe's turn in the step.
  w.objects->add_entity({0, 0, 0}, "test:thrower");
  ObjectRef probe = w.objects->add_entity({0, 5, 0}, "test:probe");
  probe.set_velocity({1, 0, 0});
  w.objects->step(0.1);
  EXPECT_TRUE(w.log.captured_contains(LogLevel::Error, "test:thrower"));
  EXPECT_TRUE(w.log.captured_contains(LogLevel::Error, "boom"));
  // A full step at speed 1 covers 0.1; still standing at 0 would mean the exception had ended the
  // step.
  EXPECT_GT(probe.get_pos().x, 0.05);
}

}  // namespace
}  // namespace engine::objects_test
