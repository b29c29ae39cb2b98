// Boats: placing on water, boarding and leaving, steering, cruise, drag, buoyancy, taking
// the boat back, and what survives unloading.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/builtin_entities.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/boats/boats.h"
#include "mods/player_api/player_api.h"

namespace {

using engine::Face;
using engine::ItemStack;
using engine::Node;
using engine::ObjectRef;
using engine::PlayerControls;
using engine::Pos;
using engine::Vec3;
using engine::testing::TestPlayer;

// Tests build a small world with the pond fixture, act through simulated players and server steps,
// then read back the entity's fields, the object's motion or the player's inventory. Where cases
// place, move or punch boats, each case gets a world of its own, so no boat or item carries over.
// Many actions need a step before they show, since controls are read and delayed changes happen
// there. Some checks run on purpose before that step, to see the state in between.
constexpr double PI = std::numbers::pi;

class Pond {
 public:
  explicit Pond(bool creative = false)
      : s(engine::testing::TestOptions{
            .packages = {"boats"},
            .settings = {{"time_speed", "0"}, {"creative_mode", creative ? "true" : "false"}}}) {
    // Keeps the engine from moving players, so the positions set by the tests hold while time
    // passes.
    s->objects().player_physics = false;
  }

  player_api::PlayerApi& pa() { return s->package<player_api::PlayerApi>(); }

  // The default spot is about 3.9 nodes from a boat at (0, 0.5, 0), near enough for the tests to
  // click and punch it.
  TestPlayer join(const std::string& name, Vec3 pos = {0, 3, -3}) {
    TestPlayer p = s.join(name);
    p.set_pos(pos);
    return p;
  }
  // Water sources over x0..x1, z0..z1, `depth` deep from y = 0 down, walled in and on stone.
  void pool(int x0, int x1, int z0, int z1, int depth = 1) {
    // The loops run one node past the water on each side to build the wall that holds it in. With
    // depth 1 the floor is at y = -1 and the water at y = 0; with depth 3 the floor is at -3 and
    // water fills -2 to 0.
    for (int z = z0 - 1; z <= z1 + 1; ++z)
      for (int x = x0 - 1; x <= x1 + 1; ++x) {
        const bool inside = x >= x0 && x <= x1 && z >= z0 && z <= z1;
        s.set_node({x, -depth, z}, Node("default:stone"));
        for (int y = -depth + 1; y <= 0; ++y)
          s.set_node({x, y, z}, Node(inside ? "default:water_source" : "default:stone"));
      }
  }
  ObjectRef add_boat(Vec3 pos, const std::string& staticdata = "") {
    return s->objects().add_entity(pos, "boats:boat", staticdata);
  }
  // Throws when the reference has no boat entity behind it, so a test stops there and does not go
  // on with a null pointer. Reading a boat's fields must therefore happen before the step that
  // removes it.
  static boats::Boat& boat(ObjectRef ref) {
    boats::Boat* b = ref.entity_as<boats::Boat>();
    if (!b) throw std::logic_error("not a boat");
    return *b;
  }
  // Searches by entity name, for boats to which the test holds no reference: those placed by a
  // player or loaded again from storage.
  std::vector<ObjectRef> all_boats() {
    std::vector<ObjectRef> out;
    for (ObjectRef o : s->objects().all_objects())
      if (o.get_entity_name() == "boats:boat") out.push_back(o);
    return out;
  }
  // The default step is a twentieth of a second, so 20 ticks make one second.
  void tick(double dtime = 0.05) { s->step(dtime); }

  engine::testing::TestServer s;
};

// Adds up item counts, not slots, so two boats count as 2 whether they share a stack or not.
int boats_in_main(TestPlayer& p) {
  int n = 0;
  for (const ItemStack& st : p.inv().get_list("main")->items())
    if (st.name() == "boats:boat") n += st.count();
  return n;
}

// An empty `boat_at` means the placement must be refused. Refused and creative placements both
// leave the item with the player, so the count alone can't tell them apart and the number of boats
// is checked as well.
TEST(BoatPlacing, OnlyOnWaterHalfANodeAboveIt) {
  struct Case {
    const char* name;
    Pos under;
    bool creative;
    std::optional<Vec3> boat_at;
  };
  // The pool below covers z = 0 to 2, so the node at z = -1 is its stone wall. The two spots at x
  // = 6 lie outside the pool and are set one by one.
  const Case cases[] = {
      {"a water source", {0, 0, 0}, false, Vec3{0, 0.5, 0}},
      {"flowing water", {6, 0, 0}, false, Vec3{6, 0.5, 0}},
      {"a stone face", {0, 0, -1}, false, std::nullopt},
      {"land", {6, 0, 3}, false, std::nullopt},
      {"a creative player keeps the boat", {0, 0, 0}, true, Vec3{0, 0.5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pond w(c.creative);
    w.pool(-1, 1, 0, 2);
    w.s.set_node({6, 0, 0}, Node("default:water_flowing"));
    w.s.set_node({6, 0, 3}, Node("default:dirt"));
    auto sam = w.join("sam", Vec3(c.under) + Vec3{0, 3, -3});  // in reach of the spot
    sam.look(30, 0).give("boats:boat").place(c.under, Face::PosY);
    const auto boats = w.all_boats();
    const bool placed = c.boat_at.has_value();
    ASSERT_EQ(boats.size(), placed ? 1u : 0u);
    // Sam starts with one boat, and a successful placement in survival is the one case that uses
    // it up.
    EXPECT_EQ(boats_in_main(sam), placed && !c.creative ? 0 : 1);
    if (!placed) continue;
    EXPECT_EQ(boats[0].get_pos(), *c.boat_at);
    EXPECT_NEAR(boats[0].get_yaw(), sam.ref().get_look_horizontal(), 1e-12);
  }
}

// Follows one driver through boarding and leaving, with a second player who clicks the occupied
// boat in between. The pose on boarding and the lift on leaving come with a delay, so each is
// checked after a step of its own.
TEST(BoatRiding, BoardingSitsTheDriverAndRightClickingAgainStandsThemUp) {
  Pond w;
  w.pool(-2, 2, -2, 2);
  ObjectRef boat = w.add_boat({0, 0.5, 0});
  boat.set_yaw(1.0);
  auto dan = w.join("dan", {0, 1.5, -1});
  auto sam = w.join("sam");
  dan.rightclick(boat);
  // The seat is taken by now, so this click must change neither the driver nor sam's attachment.
  sam.rightclick(boat);

  EXPECT_EQ(Pond::boat(boat).driver, "dan");
  EXPECT_EQ(dan.ref().get_attach_parent(), boat);
  EXPECT_EQ(dan.ref().get_attach()->position, (Vec3{0.5, 1, -3}));
  EXPECT_TRUE(w.pa().player_attached.at("dan"));
  // Boarding turns the driver's view to the boat's heading, which was set to 1.0 above.
  EXPECT_DOUBLE_EQ(dan.ref().get_look_horizontal(), 1.0);
  EXPECT_NE(w.pa().get_animation(dan.ref())->animation, "sit");  // not yet: 0.2 s later
  EXPECT_FALSE(sam.ref().get_attach_parent().valid());
  // Runs past the 0.2 s delay of the sitting pose.
  w.s.step(0.3);
  EXPECT_EQ(w.pa().get_animation(dan.ref())->animation, "sit");
  EXPECT_EQ(w.pa().get_animation(dan.ref())->animation_speed, 30);

  // Read while dan is still seated, as the base for the last check: after leaving he must end up
  // 0.2 nodes above this spot.
  const Vec3 stood = dan.ref().get_pos();
  dan.rightclick(boat);
  EXPECT_FALSE(Pond::boat(boat).driver.has_value());
  EXPECT_FALSE(dan.ref().get_attach_parent().valid());
  EXPECT_FALSE(w.pa().player_attached.at("dan"));
  EXPECT_EQ(w.pa().get_animation(dan.ref())->animation, "stand");
  EXPECT_EQ(w.pa().get_animation(dan.ref())->animation_speed, 30);
  // The lift isn't immediate; 0.15 s is enough for it to happen.
  w.s.step(0.15);
  EXPECT_EQ(dan.ref().get_pos(), (stood + Vec3{0, 0.2, 0}));
}

// Leaves while cruise mode is on, so that both the seat and the mode have something to clear.
TEST(BoatRiding, ADriverLeavingTheServerLeavesNoSeatBehind) {
  Pond w;
  w.pool(-2, 2, -2, 2);
  ObjectRef boat = w.add_boat({0, 0.5, 0});
  auto sam = w.join("sam");
  auto dan = w.join("dan");
  dan.rightclick(boat).controls(PlayerControls{.up = true, .down = true});
  // The held keys take effect in a step; without this one cruise mode would still be off.
  w.tick();
  ASSERT_TRUE(Pond::boat(boat).auto_);
  dan.leave();
  // No step runs between leaving and these checks, so the cleanup has to be part of the departure
  // itself.
  EXPECT_FALSE(Pond::boat(boat).driver.has_value());
  EXPECT_FALSE(Pond::boat(boat).auto_);
  EXPECT_EQ(w.pa().player_attached.count("dan"), 0u);
  // The empty boat can be boarded again.
  sam.rightclick(boat);
  EXPECT_EQ(Pond::boat(boat).driver, "sam");
}

// A long lane of water along +z with a boat at its start facing +z and "dan" aboard.
struct Lane {
  Pond w;
  ObjectRef boat;
  TestPlayer dan;
  // The player member needs a value before the water and the boat exist. The assignment in the
  // body replaces it with the player who has joined and been moved beside the boat.
  Lane() : dan(w.s, "dan") {
    // Long enough for the longest full-speed run: 240 ticks of 0.05 s are 12 s, which at 5 nodes
    // per second is at most 60 of the 90 nodes.
    w.pool(-1, 1, -1, 90);
    boat = w.add_boat({0, 0.5, 0});
    dan = w.join("dan", {0, 1.5, -1});
    dan.rightclick(boat);
    dan.events();
  }
  boats::Boat& b() { return Pond::boat(boat); }
};

// Checks the limit on the stored speed and on the object's real horizontal velocity, since the two
// are separate values.
TEST(BoatSteering, FullThrottleApproachesFiveAndNeverExceedsIt) {
  Lane l;
  l.dan.controls(PlayerControls{.up = true});
  double fastest = 0;
  for (int i = 0; i < 240; ++i) {
    l.w.tick();
    fastest = std::max(fastest, std::hypot(l.boat.get_velocity().x, l.boat.get_velocity().z));
    // Tested after each tick, so a brief overshoot fails even if the speed settles lower later.
    ASSERT_LE(l.b().v, 5.0);
  }
  // In steps of 0.05 s the speed settles at 4.9 after the drag (5 before it).
  EXPECT_GT(l.b().v, 4.85);
  EXPECT_LE(fastest, 5.0);
  EXPECT_NEAR(l.boat.get_pos().x, 0, 1e-9);  // straight ahead along +z
  // Half of the 60 nodes that 12 s at top speed would cover, which leaves room for the time spent
  // speeding up.
  EXPECT_GT(l.boat.get_pos().z, 30);
}

// Passes through three key states: both keys to switch the mode on, none to show that it drives by
// itself, and back alone to end it.
TEST(BoatSteering, CruiseKeepsSpeedingUpUntilTheBackKeyAlone) {
  Lane l;
  l.dan.controls(PlayerControls{.up = true, .down = true});
  l.w.tick();
  EXPECT_TRUE(l.b().auto_);
  EXPECT_EQ(l.dan.chats(), std::vector<std::string>{"Boat cruise mode on"});
  // With the keys released, any further gain in speed must come from cruise mode.
  l.dan.controls(PlayerControls{});
  double before = l.b().v;
  for (int i = 0; i < 20; ++i) l.w.tick();
  EXPECT_GT(l.b().v, before);
  // The message belongs to the switch and must not repeat while the mode stays on.
  EXPECT_TRUE(l.dan.chats().empty());

  before = l.b().v;
  l.dan.controls(PlayerControls{.down = true});
  // One tick must do both: end the mode and slow the boat.
  l.w.tick();
  EXPECT_FALSE(l.b().auto_);
  EXPECT_LT(l.b().v, before);
  EXPECT_EQ(l.dan.chats(), std::vector<std::string>{"Boat cruise mode off"});
}

// A positive sign means a growing yaw, which is a turn to the left when going forward. The sign of
// the speed flips it, so left while reversing gives -1.
TEST(BoatSteering, ReversingTurnsTheOtherWay) {
  struct Case {
    const char* name;
    bool backwards;
    bool left;
    double turn_sign;
  };
  const Case cases[] = {
      {"left going forward", false, true, 1},   {"right going forward", false, false, -1},
      {"left reversing", true, true, -1},       {"right reversing", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lane l;
    l.dan.controls(PlayerControls{.up = !c.backwards, .down = c.backwards});
    // Half a second of thrust gives the speed a clear sign before the turn is measured.
    for (int i = 0; i < 10; ++i) l.w.tick();
    EXPECT_EQ(l.b().v < 0, c.backwards);
    const double yaw = l.boat.get_yaw();
    // The throttle key stays held while steering, so the direction of travel can't change during
    // the measured step.
    l.dan.controls(PlayerControls{.up = !c.backwards, .down = c.backwards, .left = c.left,
                                  .right = !c.left});
    l.w.tick(0.1);
    // A step of 0.1 s turns the boat by 0.09 radians, a rate of 0.9 per second.
    EXPECT_NEAR(l.boat.get_yaw() - yaw, c.turn_sign * 0.09, 1e-9);
  }
}

// The speed has to fall in each step and end at exactly zero; drag that overshot would leave the
// boat creeping backwards.
TEST(BoatSteering, DragSlowsADriftingBoatToRest) {
  Lane l;
  l.dan.controls(PlayerControls{.up = true});
  // Two seconds of thrust, enough to pass the speed of 1 required below.
  for (int i = 0; i < 40; ++i) l.w.tick();
  l.dan.controls(PlayerControls{});
  double last = l.b().v;
  ASSERT_GT(last, 1);
  // Slow at the end: the drag of a slow boat is little more than 0.01 per second.
  for (int i = 0; i < 400 && l.b().v > 0; ++i) {
    // Longer steps keep the slow ending short; 400 of them allow up to 80 s.
    l.w.tick(0.2);
    ASSERT_LT(l.b().v, last);
    last = l.b().v;
  }
  EXPECT_EQ(l.b().v, 0);
  // One more step shows that the boat stays at rest, with no velocity left on any axis.
  l.w.tick();
  EXPECT_EQ(l.boat.get_velocity(), Vec3{});
}

// Runs a single step from a given position and velocity, and compares the acceleration, the speed
// and, where given, the height or vertical velocity. An empty optional leaves that value
// unchecked.
TEST(BoatFloating, WaterLandAndAirBelowTheBoat) {
  struct Case {
    const char* name;
    Vec3 pos;
    Vec3 velocity;
    double v;
    Vec3 acceleration;
    double v_after;
    std::optional<double> velocity_y;  // after the step
    std::optional<double> y;           // the boat's height after the step
  };
  // The x coordinate picks the surroundings: 20 is open air, 30 a lone stone, 40 a shaft with
  // water three nodes high and walls around it, and 0 the shallow pool. On the stone the boat
  // starts at 0.85, the stone's top at 0.5 plus the 0.35 that the collision box reaches down. At
  // -0.8 in the shaft the boat's node is y = -1, with more water above it.
  const Case cases[] = {
      {"over air it falls", {20, 6, 0}, {0, -0.1, 0}, 0, {0, -9.8, 0}, 0, std::nullopt,
       std::nullopt},
      {"pushed onto land it stops", {30, 0.85, 0}, {1, 0, 0}, 1, {0, 1, 0}, 0, std::nullopt,
       std::nullopt},
      {"sinking under water", {40, -0.8, 0}, {0, -1, 0}, 0, {0, 20, 0}, 0, -1, std::nullopt},
      {"rising under water", {40, -0.8, 0}, {0, 1, 0}, 0, {0, 5, 0}, 0, 1, std::nullopt},
      {"rising fast under water", {40, -0.8, 0}, {0, 7, 0}, 0, {0, 0, 0}, 0, 5, std::nullopt},
      {"settling at the surface", {0, 0.7, 0}, {0, -0.5, 0}, 0, {0, 0, 0}, 0, 0, 0.5},
      {"a push does not start a boat at rest", {0, 0.5, 0}, {1, 0, 0}, 0, {0, 0, 0}, 0, 0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pond w;
    w.pool(-1, 1, -1, 1);
    w.pool(40, 40, 0, 0, 3);
    w.s.set_node({30, 0, 0}, Node("default:stone"));
    // Puts a player beside the boat at each x, because boats far from players get unloaded.
    w.join("sam", {c.pos.x, 3, -3});
    ObjectRef boat = w.add_boat(c.pos);
    boat.set_velocity(c.velocity);
    // Set apart from the object's velocity on purpose: in the last case the object moves at 1
    // while the boat's own speed is 0, and the step must stop it.
    Pond::boat(boat).v = c.v;
    w.tick();
    EXPECT_EQ(boat.get_acceleration(), c.acceleration);
    EXPECT_EQ(Pond::boat(boat).v, c.v_after);
    const Vec3 v = boat.get_velocity();
    // Each case ends with a speed of 0, so no sideways motion may remain, even where the boat was
    // pushed.
    EXPECT_EQ(std::hypot(v.x, v.z), 0);
    if (c.velocity_y) {
      EXPECT_NEAR(v.y, *c.velocity_y, 1e-9);
    }
    if (c.y) {
      EXPECT_NEAR(boat.get_pos().y, *c.y, 1e-9);
    }
  }
}

// Combines who sits in the boat with what the puncher holds. In survival the item is added each
// time; in creative it is added when the player has none, so holding one stays at one.
TEST(BoatPunch, GivesTheBoatBackUnlessSomeoneElseDrives) {
  enum class Rider { Nobody, Puncher, Other };
  struct Case {
    const char* name;
    bool creative;
    int held_before;
    Rider rider;
    int punches;
    bool taken;
    int held_after;
  };
  const Case cases[] = {
      {"an empty boat", false, 0, Rider::Nobody, 1, true, 1},
      {"the driver's punch", false, 0, Rider::Puncher, 1, true, 1},
      {"a bystander while someone drives", false, 0, Rider::Other, 1, false, 0},
      {"punching twice before it goes", false, 0, Rider::Nobody, 2, true, 1},
      {"survival holding a boat", false, 1, Rider::Nobody, 1, true, 2},
      {"creative holding a boat", true, 1, Rider::Nobody, 1, true, 1},
      {"creative without a boat", true, 0, Rider::Nobody, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pond w(c.creative);
    w.pool(-2, 2, -2, 2);
    ObjectRef boat = w.add_boat({0, 0.5, 0});
    auto sam = w.join("sam");
    auto dan = w.join("dan");
    if (c.held_before) sam.give("boats:boat");
    if (c.rider == Rider::Puncher) sam.rightclick(boat);
    if (c.rider == Rider::Other) dan.rightclick(boat);
    // No step runs between the punches, so the second one hits a boat that is marked as removed
    // but still there. It must not give a second item.
    for (int i = 0; i < c.punches; ++i) sam.punch(boat);
    EXPECT_EQ(boats_in_main(sam), c.held_after);
    // Read before the step below, while the entity still exists.
    EXPECT_EQ(Pond::boat(boat).removed, c.taken);
    if (c.rider == Rider::Puncher) {
      EXPECT_FALSE(sam.ref().get_attach_parent().valid());
      EXPECT_FALSE(w.pa().player_attached.at("sam"));
    }
    // The removal is delayed, and this step gives it time to happen.
    w.s.step(0.2);
    EXPECT_EQ(boat.valid(), !c.taken);
    if (c.rider == Rider::Other) {
      // A refused punch must leave the other player seated.
      EXPECT_EQ(dan.ref().get_attach_parent(), boat);
    }
  }
}

// The taken boat must not be lost when the inventory is full.
TEST(BoatPunch, NoRoomDropsTheBoatAtItsPosition) {
  Pond w;
  w.pool(-2, 2, -2, 2);
  ObjectRef boat = w.add_boat({0, 0.5, 0});
  auto sam = w.join("sam");
  // One stack of dirt for each slot leaves none free, and a boat can't join a stack of dirt.
  for (int i = 0; i < sam.inv().get_size("main"); ++i) sam.give("default:dirt 99");
  sam.punch(boat);
  bool dropped = false;
  // Searches before any step, while the item is still where it was dropped.
  for (ObjectRef o : w.s->objects().get_objects_inside_radius({0, 0.5, 0}, 0.5))
    dropped = dropped || o.get_entity_name() == engine::BUILTIN_ITEM;
  EXPECT_TRUE(dropped);
  EXPECT_EQ(boats_in_main(sam), 0);
}

// Moves the player away and back, so that the boat is stored and then built again from its text.
TEST(BoatStorage, TheSpeedSurvivesUnloadingWithItsSign) {
  Pond w;
  // The water reaches to z = -30 because a negative speed at yaw 0 carries the boat towards -z.
  w.pool(-1, 1, -30, 1);
  ObjectRef boat = w.add_boat({0, 0.5, 0});
  auto sam = w.join("sam");
  Pond::boat(boat).v = -3.5;
  // The stored speed and the object's velocity are separate, so both are set to describe the same
  // motion.
  boat.set_velocity(boats::Boats::get_velocity(-3.5, 0, 0));
  EXPECT_EQ(Pond::boat(boat).get_staticdata(), "-3.5");

  // Far enough for the boat's area to be unloaded during the next step.
  sam.set_pos({500, 3, 0});
  w.s.step(1);
  EXPECT_FALSE(boat.valid());
  sam.set_pos({0, 3, -3});
  w.s.step(0.2);
  // The old reference is dead after unloading, so the restored boat has to be searched for.
  const auto boats = w.all_boats();
  ASSERT_EQ(boats.size(), 1u);
  // Still going backwards (-z), a little slower after its first steps.
  EXPECT_LT(Pond::boat(boats[0]).v, -3);
  EXPECT_LT(boats[0].get_velocity().z, -3);
  // The stored text holds the speed alone, so this group must be set again on activation.
  EXPECT_EQ(boats[0].get_armor_groups().at("immortal"), 1);
}

// No step runs here, so drag can't alter the speed before it is compared.
TEST(BoatStorage, OnlyANumberSetsTheSpeed) {
  struct Case {
    const char* text;
    double v;
  };
  // The whole text must be a finite number: "2.5x" fails for its last letter, and "inf" and "nan"
  // fail although number parsers commonly accept them. An exponent is allowed, so "1e3" gives
  // 1000.
  const Case cases[] = {{"-3.5", -3.5}, {"", 0},    {"fast", 0},   {"2.5x", 0},
                        {"inf", 0},     {"nan", 0}, {"1e3", 1000}, {"0.1", 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Pond w;
    ObjectRef boat = w.add_boat({0, 10, 0}, c.text);
    ASSERT_TRUE(boat.valid());
    EXPECT_EQ(Pond::boat(boat).v, c.v);
    // Sends the speed through text once more and expects the identical value, so the text must
    // carry enough digits for numbers such as 0.1.
    EXPECT_EQ(w.add_boat({2, 10, 0}, Pond::boat(boat).get_staticdata()).entity_as<boats::Boat>()->v,
              c.v);
  }
}


// All cases can share one world, because looking up a result changes neither the grid nor the
// world.
TEST(BoatRecipe, FiveBlocksOfAnyWoodAndItBurnsForTwentySeconds) {
  Pond w;
  const std::string wood = "default:wood", pine = "default:pine_wood";
  struct Case {
    const char* name;
    std::vector<std::string> cells;  // 3 wide
    bool boat;
  };
  // The recipe is registered with an empty top row, yet the shape must also match when moved up by
  // one row. Each cell accepts any wood by itself, so planks may be mixed.
  const Case cases[] = {
      {"in the lower rows", {"", "", "", wood, "", wood, wood, wood, wood}, true},
      {"in the upper rows", {wood, "", wood, wood, wood, wood, "", "", ""}, true},
      {"mixed planks", {"", "", "", pine, "", wood, wood, pine, wood}, true},
      {"a full bottom row is needed", {"", "", "", wood, "", wood, wood, "", wood}, false},
      {"the middle stays empty", {"", "", "", wood, wood, wood, wood, wood, wood}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ItemStack> grid;
    for (const std::string& cell : c.cells) grid.push_back(cell.empty() ? ItemStack() : ItemStack(cell));
    const engine::CraftResult r = w.s.content().crafts().get_craft_result(
        engine::CraftMethod::Normal, 3, grid, w.s.content());
    // Compares the full item text, so a result with a count above one would fail too.
    EXPECT_EQ(r.item.empty() ? "" : r.item.to_string(), c.boat ? "boats:boat" : "");
  }
  const engine::CraftResult fuel = w.s.content().crafts().get_craft_result(
      engine::CraftMethod::Fuel, 1, {ItemStack("boats:boat")}, w.s.content());
  EXPECT_DOUBLE_EQ(fuel.time, 20);
}

}  // namespace
