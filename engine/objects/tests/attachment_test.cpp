/*
 * Checks that a parent hears of the detachments of its children and that attached objects follow
 * it. Rig builds a boat with a rider and a cargo hung on it, then empties the shared journal, so a
 * test sees just what its own action caused. The parameterised test runs one action per table row
 * and compares the journal in order; the plain tests look at positions and at refused loops.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/objects/tests/objects_fixture.h"

namespace engine::objects_test {
namespace {

// The probes keep a pointer to this journal, so a Rig must stay where it was built.
struct Rig {
  World w;
  std::vector<std::string> journal;
  ObjectRef boat, rider, cargo;

  Rig() {
    register_probe(w, "test:boat", {}, &journal);
    register_probe(w, "test:cargo", {}, &journal);
    w.start();
    boat = w.objects->add_entity({0, 1, 0}, "test:boat");
    rider = w.objects->add_player("sam", {5, 1, 5});
    cargo = w.objects->add_entity({0, 1, 0}, "test:cargo");
    // Rider first, then cargo: get_children() and the notes of a removed parent are expected in
    // this order.
    rider.set_attach(boat, "seat", {0, 10, 0});
    cargo.set_attach(boat, "", {5, 0, 0});
    journal.clear();
  }
};

// False in rider_free skips the rider check and claims nothing: sam has left in one row, still
// hangs on the boat in another, and on the new parent in the last.
struct DetachCase {
  const char* name;
  std::function<void(Rig&)> act;
  std::vector<std::string> journal;
  bool rider_free;  // the rider exists and hangs on nothing
};

const DetachCase kDetaches[] = {
    {"the child detaches itself", [](Rig& r) { r.rider.set_detach(); },
     {"test:boat detach sam"}, true},
    {"a player child leaves the server", [](Rig& r) { r.w.objects->remove_player("sam"); },
     {"test:boat detach sam"}, false},
    {"an entity child is removed", [](Rig& r) { r.cargo.remove(); },
     {"test:boat detach test:cargo"}, false},
    {"the parent is removed",
     [](Rig& r) {
       // The flush belongs to the action: the deactivation is expected after both detach notes.
       // The row above removes the cargo without a flush and expects no deactivation.
       r.boat.remove();
       r.w.objects->flush_removed();
     },
     {"test:boat detach sam", "test:boat detach test:cargo", "test:boat deactivate removal"}, true},
    {"the child attaches elsewhere",
     [](Rig& r) {
       ObjectRef other = r.w.objects->add_entity({9, 1, 9}, "test:cargo");
       r.journal.clear();
       r.rider.set_attach(other);
     },
     {"test:boat detach sam", "test:cargo attach sam"}, false},
};

class Detaching : public ::testing::TestWithParam<DetachCase> {};

TEST_P(Detaching, EveryDetachmentReachesTheParent) {
  const DetachCase& c = GetParam();
  Rig r;
  c.act(r);
  EXPECT_EQ(r.journal, c.journal);
  if (c.rider_free) {
    ASSERT_TRUE(r.rider.valid());
    EXPECT_FALSE(r.rider.get_attach().has_value());
  }
  if (r.boat.valid()) {
    for (const ObjectRef& child : r.boat.get_children()) EXPECT_TRUE(child.get_attach_parent() == r.boat);
  }
}

INSTANTIATE_TEST_SUITE_P(Attachment, Detaching, ::testing::ValuesIn(kDetaches),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(Attachment, AttachingTellsTheParentAndChildrenFollowIt) {
  Rig r;
  EXPECT_EQ(r.boat.get_children(), (std::vector<ObjectRef>{r.rider, r.cargo}));
  auto a = r.rider.get_attach();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->parent, r.boat.id());
  EXPECT_EQ(a->bone, "seat");
  EXPECT_EQ(a->position, (Vec3{0, 10, 0}));
  EXPECT_EQ(r.rider.get_pos(), (Vec3{0, 2, 0}));  // offsets are tenths of a node

  // 2 nodes a second for 0.5 s puts the boat at x = 1; the cargo's offset of 5 tenths makes it
  // 1.5.
  r.boat.set_velocity({2, 0, 0});
  r.w.objects->step(0.5);
  EXPECT_NEAR(r.boat.get_pos().x, 1, 1e-9);
  EXPECT_NEAR(r.rider.get_pos().x, 1, 1e-9);
  EXPECT_NEAR(r.cargo.get_pos().x, 1.5, 1e-9);

  // The offset turns with the parent's yaw: yaw pi/2 faces -x.
  r.boat.set_yaw(3.14159265358979323846 / 2);
  r.boat.set_pos({0, 1, 0});
  EXPECT_NEAR(r.cargo.get_pos().x, 0, 1e-9);
  EXPECT_NEAR(r.cargo.get_pos().z, 0.5, 1e-9);

  // Attached objects follow; they are not moved on their own.
  r.rider.set_pos({50, 50, 50});
  EXPECT_EQ(r.rider.get_pos(), (Vec3{0, 2, 0}));
  // The player's event queue saw the attachment.
  bool saw_attach = false;
  for (const PlayerEvent& e : r.rider.player()->events()) saw_attach |= e.kind == "attach";
  EXPECT_TRUE(saw_attach);
}

TEST(Attachment, LoopsAreRefused) {
  Rig r;
  // The cargo already hangs on the boat, so this would close a ring of two; the next call tries a
  // ring of one.
  r.boat.set_attach(r.cargo);
  EXPECT_FALSE(r.boat.get_attach().has_value());
  r.boat.set_attach(r.boat);
  EXPECT_FALSE(r.boat.get_attach().has_value());
  EXPECT_TRUE(r.journal.empty());
}

}  // namespace
}  // namespace engine::objects_test
