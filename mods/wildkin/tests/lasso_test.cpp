// The lasso: who may lead which animal, letting go, the rope's pull, tying to a fence and
// untying at the knot, and the lasso state coming back with the animal.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/core/record_text.h"
#include "engine/objects/builtin_entities.h"
#include "mods/tnt/tnt.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ItemStack;
using engine::ObjectRef;
using engine::Pos;
using engine::testing::TestServer;
using movari::Mob;
using wildkin::Wildkin;

// A kind with the lasso's activation and step calls, as the package's kinds have them.
void register_lassoable(engine::Server& s, const std::string& name, bool lasso) {
  Wildkin& wk = s.package<Wildkin>();
  movari::MobDef def = basic_mob();
  wildkin::AnimalDef animal;
  animal.catch_with_lasso = lasso;
  def.ext.set(std::move(animal));
  def.activate_func = [&wk](Mob& m, const std::string&, double) {
    wk.initialize_api(m);
    wk.initialize_lasso(m);
  };
  def.step_func = [&wk](Mob& m, double, const engine::MoveResult*) { wk.update_lasso_effects(m); };
  s.package<movari::Movari>().register_mob(name, std::move(def));
}

World lasso_world() {
  World w;
  w.load = [](engine::Server& s) {
    register_lassoable(s, ":wildkin:testcow", true);
    register_lassoable(s, ":wildkin:wild", false);
    register_lassoable(s, "test:animal", true);  // another package's prefix
  };
  return w;
}

std::vector<ObjectRef> entities_named(TestServer& s, const std::string& name) {
  std::vector<ObjectRef> out;
  for (const ObjectRef& o : s->objects().all_objects())
    if (o.get_entity_name() == name) out.push_back(o);
  return out;
}

std::vector<ObjectRef> ropes(TestServer& s) { return entities_named(s, "wildkin:lasso_entity"); }
std::vector<ObjectRef> knots(TestServer& s) { return entities_named(s, "wildkin:tied_lasso_entity"); }

int dropped_lassos(TestServer& s) {
  int n = 0;
  for (const ObjectRef& o : s->objects().all_objects())
    if (const auto* item = o.entity_as<engine::BuiltinItem>())
      if (ItemStack::parse(item->itemstring)->name() == "wildkin:lasso") ++n;
  return n;
}

const std::string* led_by(ObjectRef animal) {
  return std::get_if<std::string>(&Wildkin::state(mob(animal))._lassod_to);
}

engine::Value pos_value(Pos p) { return engine::Value::record({{"x", p.x}, {"y", p.y}, {"z", p.z}}); }

std::string memory_data(const std::string& key, engine::Value v) {
  engine::Value memory = engine::Value::table();
  memory.set(key, std::move(v));
  engine::Value record = engine::Value::table();
  record.set("perm_data", memory);
  return engine::serialize_record(record);
}

// ---- Leading and letting go ----

TEST(WildkinLasso, WhoMayLeadWhich) {
  TestServer s(options(lasso_world()));
  watcher(s);
  stone_floor(s);
  Wildkin& wk = wildkin_of(s);
  auto sam = s.join("sam");
  auto bob = s.join("bob");
  sam.set_pos({0, 1, 0}).give("wildkin:lasso");
  bob.set_pos({1, 1, 0}).give("wildkin:lasso");
  ObjectRef cow = spawn(s, {0, 1, 3}, "wildkin:testcow");
  ObjectRef other_cow = spawn(s, {2, 1, 3}, "wildkin:testcow");
  ObjectRef wild = spawn(s, {-2, 1, 3}, "wildkin:wild");
  ObjectRef foreign = spawn(s, {-3, 1, 3}, "test:animal");

  // Kinds that do not allow it, and other packages' entities, are not lassoed.
  sam.rightclick(wild).rightclick(foreign);
  EXPECT_EQ(led_by(wild), nullptr);
  EXPECT_EQ(led_by(foreign), nullptr);
  EXPECT_FALSE(wk.using_lasso.count("sam"));

  sam.rightclick(cow);
  ASSERT_NE(led_by(cow), nullptr);
  EXPECT_EQ(*led_by(cow), "sam");
  EXPECT_EQ(mob(cow).recall("_lassod_to"), engine::Value("sam"));
  EXPECT_EQ(wk.using_lasso["sam"], cow);
  EXPECT_EQ(sam.wielded(), ItemStack("wildkin:lasso"));  // the stack is not changed
  tick(s);
  ASSERT_EQ(ropes(s).size(), 1u);

  // One animal per player, one player per animal.
  sam.rightclick(other_cow);
  EXPECT_EQ(led_by(other_cow), nullptr);
  bob.rightclick(cow);
  EXPECT_EQ(*led_by(cow), "sam");
  EXPECT_FALSE(wk.using_lasso.count("bob"));

  // The lasso used on the led animal lets it go; the rope goes at its next step.
  sam.rightclick(cow);
  EXPECT_EQ(led_by(cow), nullptr);
  EXPECT_TRUE(mob(cow).recall("_lassod_to").is_nil());
  EXPECT_FALSE(wk.using_lasso.count("sam"));
  tick(s);
  EXPECT_TRUE(ropes(s).empty());

  // An entry whose animal has gone does not keep the player from lassoing another.
  sam.rightclick(cow);
  cow.remove();
  tick(s);
  sam.rightclick(other_cow);
  ASSERT_NE(led_by(other_cow), nullptr);
  EXPECT_EQ(*led_by(other_cow), "sam");
}

TEST(WildkinLasso, HolderWithoutTheLassoLetsGoAtTheNextStep) {
  struct Case {
    const char* label;
    bool leave;  // the holder leaves instead of changing the wielded item
  };
  for (const Case& c : {Case{"wields another item", false}, Case{"leaves", true}}) {
    SCOPED_TRACE(c.label);
    TestServer s(options(lasso_world()));
    watcher(s);
    stone_floor(s);
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 0}).give("wildkin:lasso");
    ObjectRef cow = spawn(s, {0, 1, 3}, "wildkin:testcow");
    sam.rightclick(cow);
    tick(s, 0.09, 3);
    ASSERT_EQ(ropes(s).size(), 1u);
    ASSERT_NE(led_by(cow), nullptr);
    if (c.leave)
      sam.leave();
    else
      sam.give("default:stick");  // wields the new slot
    tick(s, 0.09, 2);
    EXPECT_EQ(led_by(cow), nullptr);
    EXPECT_TRUE(mob(cow).recall("_lassod_to").is_nil());
    EXPECT_FALSE(wildkin_of(s).using_lasso.count("sam"));
    EXPECT_TRUE(ropes(s).empty());
  }
}

TEST(WildkinLasso, RopeStretchesFromHolderToAnimal) {
  TestServer s(options(lasso_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  sam.set_pos({0, 1, 0}).give("wildkin:lasso");
  ObjectRef cow = spawn(s, {0, 1, 3}, "wildkin:testcow");
  sam.rightclick(cow);
  tick(s, 0.09, 4);
  ASSERT_EQ(ropes(s).size(), 1u);
  ObjectRef rope = ropes(s)[0];
  EXPECT_NEAR(rope.get_pos().distance(sam.ref().get_pos()), 0, 0.5);
  EXPECT_NEAR(rope.get_properties().visual_size.z, rope.get_pos().distance(cow.get_pos()), 0.1);
  EXPECT_TRUE(rope.get_armor_groups().count("immortal"));

  // A rope without its fields (as brought back from storage) removes itself.
  ObjectRef stray = spawn(s, {4, 1, 4}, "wildkin:lasso_entity");
  ASSERT_TRUE(stray.valid());
  tick(s);
  EXPECT_FALSE(stray.valid());
}

// ---- The pull ----

TEST(WildkinLasso, RopeVelocity) {
  struct Case {
    engine::Vec3 p, h;
    engine::Vec3 v;
  };
  const Case cases[] = {
      {{0, 0, 0}, {6, 0, 8}, {6, 0, 8}},         // 10 apart: the offset itself
      {{0, 0, 0}, {12, 0, 16}, {24, 0, 32}},     // 20 apart: twice the offset
      {{0, 0, 0}, {0, 10, 0}, {0, 10.0 / 34, 0}},  // vertical: small
      {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const engine::Vec3 v = Wildkin::get_rope_velocity(c.p, c.h, c.p.distance(c.h));
    EXPECT_NEAR(v.x, c.v.x, 1e-9);
    EXPECT_NEAR(v.y, c.v.y, 1e-9);
    EXPECT_NEAR(v.z, c.v.z, 1e-9);
  }
}

TEST(WildkinLasso, PullOnlyWhenFarOrAirborneAndSlow) {
  struct Case {
    const char* label;
    double distance;
    bool on_ground;
    engine::Vec3 velocity;
    bool pulled;
  };
  const Case cases[] = {
      {"on the ground within 8", 5, true, {0, 0, 0}, false},
      {"in the air within 8", 5, false, {0, 0, 0}, true},
      {"on the ground at 10", 10, true, {0, 0, 0}, true},
      {"at speed 8", 10, false, {8, 0, 0}, false},
      {"just under speed 8", 10, false, {7.9, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(options(lasso_world()));
    watcher(s);
    stone_floor(s, 12);
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 0}).give("wildkin:lasso");
    // Caught within reach, then at the case's distance.
    ObjectRef cow = spawn(s, {0, 1, 2}, "wildkin:testcow");
    sam.rightclick(cow);
    cow.set_pos({0, 1, c.distance});
    Mob& m = mob(cow);
    Wildkin& wk = wildkin_of(s);
    wk.update_lasso_effects(m);  // makes the rope first
    m.touching_ground = c.on_ground;
    cow.set_velocity(c.velocity);
    const engine::Vec3 p = cow.get_pos(), h = sam.ref().get_pos();
    wk.update_lasso_effects(m);
    const engine::Vec3 expected =
        c.pulled ? c.velocity + Wildkin::get_rope_velocity(p, h, p.distance(h)) : c.velocity;
    EXPECT_NEAR(cow.get_velocity().x, expected.x, 1e-9);
    EXPECT_NEAR(cow.get_velocity().y, expected.y, 1e-9);
    EXPECT_NEAR(cow.get_velocity().z, expected.z, 1e-9);
  }
}

// ---- Tying and untying ----

struct Tied {
  ObjectRef cow;
  Pos fence;
};

Tied tie_a_cow(TestServer& s, engine::testing::TestPlayer& sam) {
  const Pos fence{3, 1, 0};
  s.set_node(fence, engine::Node("default:fence_wood"));
  sam.set_pos({0, 1, 0}).give("wildkin:lasso 3");
  ObjectRef cow = spawn(s, {0, 1, 3}, "wildkin:testcow");
  sam.rightclick(cow);
  tick(s);
  sam.place(fence, engine::Face::NegX);
  return {cow, fence};
}

TEST(WildkinLasso, TyingToAFenceUsesOneLasso) {
  TestServer s(options(lasso_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  Tied t = tie_a_cow(s, sam);
  Mob& m = mob(t.cow);
  EXPECT_EQ(sam.wielded().count(), 2);
  ASSERT_TRUE(std::holds_alternative<Pos>(Wildkin::state(m)._lassod_to));
  EXPECT_EQ(std::get<Pos>(Wildkin::state(m)._lassod_to), t.fence);
  EXPECT_EQ(m.recall("_lassod_to"), pos_value(t.fence));
  EXPECT_FALSE(wildkin_of(s).using_lasso.count("sam"));
  ASSERT_EQ(knots(s).size(), 1u);
  EXPECT_EQ(engine::to_node_pos(knots(s)[0].get_pos()), t.fence);
  tick(s, 0.09, 2);
  ASSERT_EQ(ropes(s).size(), 1u);
  EXPECT_EQ(engine::to_node_pos(ropes(s)[0].get_pos()), t.fence);

  // Switching items no longer matters: the fence holds it.
  sam.give("default:stick");
  tick(s, 0.09, 2);
  EXPECT_TRUE(std::holds_alternative<Pos>(Wildkin::state(m)._lassod_to));

  // A tied animal far from its fence is pulled toward it.
  t.cow.set_pos({3, 1, 12});
  m.touching_ground = true;
  t.cow.set_velocity({0, 0, 0});
  wildkin_of(s).update_lasso_effects(m);
  EXPECT_LT(t.cow.get_velocity().z, 0);
}

TEST(WildkinLasso, PlacingWithoutAFenceOrALedAnimalChangesNothing) {
  TestServer s(options(lasso_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  const Pos fence{3, 1, 0};
  s.set_node(fence, engine::Node("default:fence_wood"));
  sam.set_pos({0, 1, 0}).give("wildkin:lasso 3");
  // Leading nothing.
  sam.place(fence, engine::Face::NegX);
  EXPECT_EQ(sam.wielded().count(), 3);
  EXPECT_TRUE(knots(s).empty());
  // Leading, but at a node that is no fence.
  ObjectRef cow = spawn(s, {0, 1, 3}, "wildkin:testcow");
  sam.rightclick(cow);
  sam.place({0, 0, 2}, engine::Face::PosY);
  EXPECT_EQ(sam.wielded().count(), 3);
  EXPECT_TRUE(knots(s).empty());
  EXPECT_EQ(s.node({0, 1, 2}).name, "air");
  ASSERT_NE(led_by(cow), nullptr);
  EXPECT_EQ(*led_by(cow), "sam");
}

TEST(WildkinLasso, KnotUntiesAndGivesTheLassoBack) {
  struct Case {
    const char* label;
    bool punch;
    bool walled;  // every spot beside the knot is solid
  };
  const Case cases[] = {
      {"punched", true, false},
      {"right-clicked", false, false},
      {"walled in", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(options(lasso_world()));
    watcher(s);
    stone_floor(s);
    auto sam = s.join("sam");
    Tied t = tie_a_cow(s, sam);
    tick(s, 0.09, 2);
    if (c.walled)
      for (Pos d : {Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 1, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}})
        s.set_node(t.fence + d, engine::Node("default:stone"));
    ASSERT_EQ(knots(s).size(), 1u);
    ObjectRef knot = knots(s)[0];
    sam.give("default:stick");
    if (c.punch)
      sam.punch(knot);
    else
      sam.rightclick(knot);
    EXPECT_FALSE(knot.valid());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(Wildkin::state(mob(t.cow))._lassod_to));
    EXPECT_TRUE(mob(t.cow).recall("_lassod_to").is_nil());
    tick(s);
    EXPECT_TRUE(ropes(s).empty());
    EXPECT_EQ(dropped_lassos(s), c.walled ? 0 : 1);
  }
}

// Rope and knot float free of gravity: one pushed by an explosion would drift off for good,
// taking the lasso with it. They stay where they are.
TEST(WildkinLasso, ExplosionLeavesRopeAndKnotInPlace) {
  World w = lasso_world();
  w.packages = {"wildkin", "tnt"};
  TestServer s(options(w));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  Tied t = tie_a_cow(s, sam);
  tick(s, 0.09, 2);
  ASSERT_EQ(knots(s).size(), 1u);
  ASSERT_EQ(ropes(s).size(), 1u);
  const ObjectRef knot = knots(s)[0], rope = ropes(s)[0];

  tnt::TntDef def;
  def.radius = 1;
  def.damage_radius = 6;
  def.explode_center = true;
  s->package<tnt::Tnt>().boom(Vec3(t.fence + Pos{0, 0, 3}), def);
  tick(s, 0.09, 10);
  ASSERT_EQ(s.node(t.fence).name, "default:fence_wood");
  ASSERT_TRUE(knot.valid());
  ASSERT_TRUE(rope.valid());
  EXPECT_EQ(knot.get_pos(), Vec3(t.fence));
  EXPECT_EQ(rope.get_pos(), Vec3(t.fence));
  // The knot still unties and gives the lasso back.
  sam.give("default:stick").punch(knot);
  EXPECT_EQ(dropped_lassos(s), 1);
}

// ---- Coming back ----

TEST(WildkinLasso, TiedAnimalComesBackTiedWhileTheFenceStands) {
  for (bool fence_stays : {true, false}) {
    SCOPED_TRACE(fence_stays ? "fence stands" : "fence removed");
    TestServer s(options(lasso_world()));
    watcher(s);
    stone_floor(s);
    auto sam = s.join("sam");
    Tied t = tie_a_cow(s, sam);
    tick(s, 0.09, 2);
    const std::string data = mob(t.cow).get_staticdata();
    t.cow.remove();
    tick(s, 0.09, 2);
    EXPECT_TRUE(knots(s).empty());
    EXPECT_TRUE(ropes(s).empty());
    EXPECT_EQ(dropped_lassos(s), 0);  // an unloading animal takes its knot without a lasso

    if (!fence_stays) s.set_node(t.fence, engine::Node("air"));
    ObjectRef again = spawn(s, {0, 1, 3}, "wildkin:testcow", data);
    tick(s, 0.09, 2);
    Mob& m = mob(again);
    EXPECT_EQ(knots(s).size(), fence_stays ? 1u : 0u);
    EXPECT_EQ(ropes(s).size(), fence_stays ? 1u : 0u);
    if (fence_stays) {
      EXPECT_EQ(m.recall("_lassod_to"), pos_value(t.fence));
    } else {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(Wildkin::state(m)._lassod_to));
      EXPECT_TRUE(m.recall("_lassod_to").is_nil());
    }
  }
}

// Blocks come back one by one: an animal may come back before the block of its fence.
// It stays tied until the fence can be seen, then gets its knot, or goes free when the
// fence is gone.
TEST(WildkinLasso, FenceNotLoadedYetKeepsTheTieUntilItIsSeen) {
  for (bool fence_stands : {true, false}) {
    SCOPED_TRACE(fence_stands ? "fence stands" : "fence gone");
    TestServer s(options(lasso_world()));
    watcher(s);
    stone_floor(s);
    const Pos fence{500, 1, 500};
    ASSERT_FALSE(s->map().get_node_or_nil(fence));
    ObjectRef cow =
        spawn(s, {0, 1, 3}, "wildkin:testcow", memory_data("_lassod_to", pos_value(fence)));
    Mob& m = mob(cow);
    ASSERT_TRUE(std::holds_alternative<Pos>(Wildkin::state(m)._lassod_to));
    EXPECT_EQ(m.recall("_lassod_to"), pos_value(fence));
    EXPECT_TRUE(knots(s).empty());

    // The animal's own steps, without the pull flinging it toward the far fence.
    wildkin_of(s).update_lasso_effects(m);
    EXPECT_EQ(m.recall("_lassod_to"), pos_value(fence));
    s.set_node(fence, engine::Node(fence_stands ? "default:fence_wood" : "air"));
    wildkin_of(s).update_lasso_effects(m);
    wildkin_of(s).update_lasso_effects(m);
    if (fence_stands) {
      EXPECT_EQ(m.recall("_lassod_to"), pos_value(fence));
      ASSERT_EQ(knots(s).size(), 1u);
      EXPECT_EQ(engine::to_node_pos(knots(s)[0].get_pos()), fence);
    } else {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(Wildkin::state(m)._lassod_to));
      EXPECT_TRUE(m.recall("_lassod_to").is_nil());
      EXPECT_TRUE(knots(s).empty());
      EXPECT_FALSE(Wildkin::state(m)._lasso_ent.valid());
    }
  }
}

TEST(WildkinLasso, OlderKeyBindsAgainAtEveryActivation) {
  TestServer s(options(lasso_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  sam.set_pos({0, 1, 0}).give("wildkin:lasso");
  const Pos fence{3, 1, 0};
  s.set_node(fence, engine::Node("default:fence_wood"));

  // Tied by the older key.
  ObjectRef tied = spawn(s, {3, 1, 3}, "wildkin:testcow", memory_data("lasso_origin", pos_value(fence)));
  tick(s);
  EXPECT_EQ(knots(s).size(), 1u);
  EXPECT_EQ(mob(tied).recall("_lassod_to"), pos_value(fence));
  tied.remove();
  tick(s, 0.09, 2);

  // Led by the older key, let go, and led again after the next activation.
  ObjectRef led = spawn(s, {0, 1, 3}, "wildkin:testcow", memory_data("lasso_origin", "sam"));
  tick(s);
  ASSERT_NE(led_by(led), nullptr);
  EXPECT_EQ(*led_by(led), "sam");
  sam.rightclick(led);
  EXPECT_EQ(led_by(led), nullptr);
  EXPECT_EQ(mob(led).recall("lasso_origin"), engine::Value("sam"));  // never removed
  const std::string data = mob(led).get_staticdata();
  led.remove();
  ObjectRef again = spawn(s, {0, 1, 3}, "wildkin:testcow", data);
  ASSERT_NE(led_by(again), nullptr);
  EXPECT_EQ(*led_by(again), "sam");
}

}  // namespace
