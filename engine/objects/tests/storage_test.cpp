/*
 * Checks that entities survive as records of their map block when it leaves the active area, and
 * live again when it returns. The fixture's be_near() sets the game time and then recomputes the
 * active blocks, so one call both stores and unloads, and the next brings the entities back.
 * Handles taken before an unload are dead afterwards, so the tests fetch the objects anew and look
 * at the entity behind them. Some tests put records straight into a block to play a world file
 * with odd contents. The last test stands apart: it replaces a registered kind in a world of its
 * own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/objects/tests/objects_fixture.h"

namespace engine::objects_test {
namespace {

// Keeps a counter in its static data.
struct Counter : Entity {
  int count = 0;
  // Stays -1 until on_activate() runs, which tells "never activated" from "away for 0 seconds".
  double away = -1;
  void on_activate(const std::string& sd, double dtime_s) override {
    // A new entity comes with empty text and keeps count 0; std::stoi would throw on it.
    if (!sd.empty()) count = std::stoi(sd);
    away = dtime_s;
  }
  void on_step(double, const MoveResult*) override { ++count; }
  std::string get_staticdata() override { return std::to_string(count); }
};

// Notes its unloading in its static data: what an entity records while it is unloaded
// must travel with it.
struct NotesUnload : Counter {
  // Adding 100 keeps this apart from steps, which add 1. The count reaches the record only if
  // get_staticdata() is asked after this call.
  void on_deactivate(bool removal) override {
    if (!removal) count += 100;
  }
};

struct Storage : ::testing::Test {
  World w;
  std::vector<std::string> journal;

  void SetUp() override {
    w.register_entity<Counter>("test:counter");
    w.register_entity<NotesUnload>("test:notes_unload");
    register_probe(w, "test:probe", {}, &journal);
    ObjectProperties transient;
    transient.static_save = false;
    register_probe(w, "test:transient", transient, &journal);
    MapOptions options;
    // With range 0 only the block holding the given position is active, and with timeout 0 a block
    // unloads in the same update that finds it inactive.
    options.active_block_range = 0;
    options.unload_timeout = 0;
    w.start(options);
  }
  // Makes the block at the origin (and only it) active, or none when `here` is false.
  void be_near(bool here, double game_time) {
    // The time goes first, since the update measures the time away by it.
    w.map->set_game_time(game_time);
    // Blocks are 16 nodes wide: 8 lies in block 0, while 200 / 16 = 12.5 puts the other position
    // in block 12, far from the origin's.
    w.map->update_active_blocks(here ? std::vector<Vec3>{{8, 8, 8}} : std::vector<Vec3>{{200, 8, 8}},
                                1);
  }
  std::vector<ObjectRef> objects() { return w.objects->all_objects(); }
};

// Covers the whole round trip: static data, position, yaw and hit points must all come back.
TEST_F(Storage, StaticDataComesBackWithTheTimeAwayAfterUnloadAndReload) {
  be_near(true, 100);
  ObjectRef c = w.objects->add_entity({3, 4, 5}, "test:counter");
  c.set_velocity({0, 0, 0});
  c.set_yaw(1.25);
  c.set_hp(7);
  w.objects->step(0.1);
  w.objects->step(0.1);
  EXPECT_EQ(c.entity_as<Counter>()->count, 2);

  be_near(false, 130);  // the block leaves the active area and (timeout 0) unloads
  w.objects->flush_removed();
  EXPECT_FALSE(c.valid());
  EXPECT_TRUE(objects().empty());
  EXPECT_EQ(w.map->get_block({0, 0, 0}), nullptr);  // written to the store and unloaded

  be_near(true, 160);
  auto back = objects();
  ASSERT_EQ(back.size(), 1u);
  Counter* counter = back[0].entity_as<Counter>();
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->count, 2);
  // Counted from the unload to the return, 160 - 130 = 30, not from the creation at 100.
  EXPECT_DOUBLE_EQ(counter->away, 30);
  EXPECT_EQ(back[0].get_pos(), (Vec3{3, 4, 5}));
  EXPECT_DOUBLE_EQ(back[0].get_yaw(), 1.25);
  EXPECT_EQ(back[0].get_hp(), 7);
  // The record is taken out on activation; left in place, the entity would be both live and
  // stored.
  EXPECT_TRUE(w.map->get_block({0, 0, 0})->static_objects.empty());
}

TEST_F(Storage, EntitiesWithoutStaticSaveAreDroppedAndEachHearsItsDeactivation) {
  be_near(true, 0);
  w.objects->add_entity({1, 1, 1}, "test:probe", "kept");
  w.objects->add_entity({2, 2, 2}, "test:transient");
  // Drops the lines of the first activations, so that only the unloading is compared.
  journal.clear();
  be_near(false, 10);
  w.objects->flush_removed();
  // Both hear "unload", not "removal", although the second is not stored. The lines follow
  // creation order.
  EXPECT_EQ(journal, (std::vector<std::string>{"test:probe deactivate unload",
                                               "test:transient deactivate unload"}));
  journal.clear();
  be_near(true, 20);
  // The line ends in "probe", not in the "kept" given at creation.
  EXPECT_EQ(journal, std::vector<std::string>{"test:probe activate probe"});
  EXPECT_EQ(objects().size(), 1u);
}

TEST_F(Storage, WhatAnEntityNotesWhileUnloadedIsStoredWithIt) {
  be_near(true, 0);
  ObjectRef c = w.objects->add_entity({3, 4, 5}, "test:notes_unload");
  c.set_velocity({0, 0, 0});
  w.objects->step(0.1);
  be_near(false, 10);
  w.objects->flush_removed();
  be_near(true, 20);
  auto back = objects();
  ASSERT_EQ(back.size(), 1u);
  // One step gives 1 and the unloading adds 100. Static data read too early would give 1.
  EXPECT_EQ(back[0].entity_as<Counter>()->count, 101);
}

TEST_F(Storage, UnregisteredKindsStayStoredInTheirBlock) {
  be_near(true, 0);
  MapBlock* block = w.map->get_block({0, 0, 0});
  // Written into the block directly, as add_entity() refuses unknown kinds. The block is already
  // active, so it must leave and return before the record is tried.
  block->static_objects.push_back({"gone:mob", "data", {1, 1, 1}, {}, 0, 5});
  be_near(false, 1);
  be_near(true, 2);
  EXPECT_TRUE(objects().empty());
  // Fetched again because the earlier pointer belonged to the block that was unloaded.
  block = w.map->get_block({0, 0, 0});
  ASSERT_EQ(block->static_objects.size(), 1u);
  EXPECT_EQ(block->static_objects[0].name, "gone:mob");
  EXPECT_EQ(block->static_objects[0].data, "data");
  EXPECT_TRUE(w.log.captured_contains(LogLevel::Warning, "gone:mob"));
}

TEST_F(Storage, RecordsPlacedOutsideTheMapStayStoredAndBadMotionIsDropped) {
  be_near(true, 0);
  const double nan = std::nan(""), inf = INFINITY;
  MapBlock* block = w.map->get_block({0, 0, 0});
  // Records as an edited or damaged world file may hold them.
  block->static_objects.push_back({"test:counter", "1", {nan, 1, 1}, {}, 0, 5});
  // Finite, yet far outside the map: a test for NaN and infinity alone would let it through.
  block->static_objects.push_back({"test:counter", "2", {1e300, 1, 1}, {}, 0, 5});
  block->static_objects.push_back({"test:counter", "3", {1, -inf, 1}, {}, 0, 5});
  // Only the motion is bad here, so the entity still comes to life, with velocity and yaw set to
  // zero. One NaN coordinate clears the whole velocity.
  block->static_objects.push_back({"test:counter", "4", {2, 3, 4}, {nan, 1, 0}, inf, 5});
  be_near(false, 1);
  be_near(true, 2);
  auto back = objects();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].get_pos(), (Vec3{2, 3, 4}));
  EXPECT_EQ(back[0].get_velocity(), (Vec3{0, 0, 0}));
  EXPECT_EQ(back[0].get_yaw(), 0);
  block = w.map->get_block({0, 0, 0});
  // The three misplaced records remain in their old order, so index 1 still holds "2".
  ASSERT_EQ(block->static_objects.size(), 3u);
  EXPECT_EQ(block->static_objects[1].data, "2");
  EXPECT_TRUE(w.log.captured_contains(LogLevel::Warning, "has a position outside the map"));
}

TEST_F(Storage, AnEntityWalkingOutOfTheActiveAreaIsStoredWhereItWent) {
  be_near(true, 0);
  ObjectRef c = w.objects->add_entity({15, 5, 5}, "test:counter");
  c.set_velocity({20, 0, 0});  // into block (1, 0, 0), which is loaded but not active
  // One step moves the entity, finds its new block inactive and stores it there. The handle is
  // dead without a call of flush_removed().
  w.objects->step(0.1);
  EXPECT_FALSE(c.valid());
  const MapBlock* next = w.map->get_block({1, 0, 0});
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->static_objects.size(), 1u);
  EXPECT_EQ(next->static_objects[0].name, "test:counter");
  // 15 + 20 * 0.1 = 17, which is node 17 and so block 1.
  EXPECT_NEAR(next->static_objects[0].pos.x, 17, 1e-9);
}

TEST(Reregistration, ANewFactoryServesLaterActivationsAndMayWrapTheOld) {
  World w;
  std::vector<std::string> journal;
  register_probe(w, "test:mob", {}, &journal);
  // Registration stays open, because the kind is registered a second time below.
  w.start({}, /*freeze=*/false);
  ObjectRef before = w.objects->add_entity({0, 0, 0}, "test:mob");

  // Another package wraps the kind's punch handling.
  struct Wrapped : EntityWrapper {
    std::vector<std::string>* journal;
    Wrapped(std::unique_ptr<Entity> inner, std::vector<std::string>* j)
        : EntityWrapper(std::move(inner)), journal(j) {}
    // Notes the punch before passing it on, so the wrapper's line stands ahead of the inner
    // entity's.
    bool on_punch(ObjectRef p, double t, const ToolCapabilities& c, Vec3 d, int dmg) override {
      journal->push_back("wrapper saw the punch");
      return EntityWrapper::on_punch(p, t, c, d, dmg);
    }
  };
  // A copy, so the properties stay as they were and only the factory changes.
  EntityDef def = *w.reg.find_entity("test:mob");
  // The capture copies the old factory before the assignment replaces it. Reading def.factory
  // inside the lambda instead would not reach the old one.
  def.factory = [old_factory = def.factory, &journal] {
    return std::make_unique<Wrapped>(old_factory(), &journal);
  };
  w.reg.register_entity("test:mob", std::move(def));

  ObjectRef after = w.objects->add_entity({1, 0, 0}, "test:mob", "x");
  ASSERT_NE(after.entity_as<Wrapped>(), nullptr);
  // An entity that already lives keeps the object its old factory made.
  EXPECT_EQ(before.entity_as<Wrapped>(), nullptr);
  journal.clear();
  ToolCapabilities caps;
  caps.damage_groups["fleshy"] = 1;
  after.punch({}, 10, caps);
  EXPECT_EQ(journal, (std::vector<std::string>{"wrapper saw the punch", "test:mob punch 1"}));
  // The inner entity knows its object.
  auto* inner = dynamic_cast<Probe*>(after.entity_as<Wrapped>()->inner());
  // The activation passes through the wrapper: the inner entity gets both its handle and the
  // static data "x".
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->object(), after);
  EXPECT_EQ(inner->staticdata_in, "x");
}

}  // namespace
}  // namespace engine::objects_test
