// The cart: placing, pushing, speeding up and slowing down, following curves and track ends,
// drivers boarding and leaving, picking up, carrying dropped items, the rolling sound and
// what survives unloading.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/record_text.h"
#include "engine/objects/builtin_entities.h"
#include "engine/server/server.h"
#include "mods/carts/tests/fixture.h"

namespace carts_test {
namespace {

using engine::Face;
using engine::ItemStack;
using engine::ObjectRef;
using engine::PlayerControls;

// Drives carts through a simulated server and checks what players and the map can observe. The
// usual pattern is to lay track in a RailWorld, add a cart, let sam push it and dan ride it, then
// advance ticks and read position, velocity or the cart's own fields. A punch is taken up by the
// cart's next step, so tests tick before they read its effect. Expected numbers follow from a push
// of 2 nodes per second, a top speed of 7 and the accelerations in the slope table. The yaws below
// are in degrees.
constexpr double YAW_PLUS_X = -90, YAW_MINUS_X = 90, YAW_PLUS_Z = 0, YAW_MINUS_Z = 180;

// Compares each axis separately, so a failure shows which one is off. The tolerance is absolute,
// in nodes or nodes per second.
void expect_near(Vec3 got, Vec3 want, double eps = 1e-6) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

// Adds up the stack counts over all slots, so the answer does not depend on whether the items
// share a stack.
int count_in_main(engine::testing::TestPlayer& p, const std::string& item) {
  int n = 0;
  for (const ItemStack& st : p.inv().get_list("main")->items())
    if (st.name() == item) n += st.count();
  return n;
}

// A cart goes either into the clicked node, if that is a rail, or into the node in front of the
// clicked face.
TEST(CartPlacing, OnTheRailOrTheRailInFrontOfTheFaceOnly) {
  struct Case {
    const char* name;
    Pos under;
    Face face;
    bool creative;
    std::optional<Pos> cart_at;
  };
  // With the rail at the origin, the top face of {0, -1, 0} leads to {0, 0, 0} and succeeds, while
  // its +x face leads to {1, -1, 0}, where no rail lies. The stone at {4, -1, 0} has nothing on
  // top of it.
  const Case cases[] = {
      {"pointing at the rail", {0, 0, 0}, Face::PosY, false, Pos{0, 0, 0}},
      {"pointing at the top of the block under the rail", {0, -1, 0}, Face::PosY, false,
       Pos{0, 0, 0}},
      {"pointing at the side of the block under the rail", {0, -1, 0}, Face::PosX, false,
       std::nullopt},
      {"pointing at a block without a rail", {4, -1, 0}, Face::PosY, false, std::nullopt},
      {"a creative player keeps the cart", {0, 0, 0}, Face::PosY, true, Pos{0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailWorld w(options({{"creative_mode", c.creative ? "true" : "false"}}));
    w.lay({{0, 0, 0}});
    w.s.set_node({4, -1, 0}, engine::Node("default:stone"));
    auto sam = w.join("sam", {1, 1, -2});  // within reach of every case's node
    sam.ref().set_velocity({0, 0, 0});
    sam.give("carts:cart").place(c.under, c.face);
    const auto carts = w.all_carts();
    const bool placed = c.cart_at.has_value();
    ASSERT_EQ(carts.size(), placed ? 1u : 0u);
    EXPECT_EQ(count_in_main(sam, "carts:cart"), placed && !c.creative ? 0 : 1);
    // A refused placement leaves no cart to index, so the checks below would read past the end of
    // the list.
    if (!placed) continue;
    EXPECT_EQ(carts[0].get_pos(), Vec3(*c.cart_at));
    bool sound = false;
    for (const auto& e : sam.events("sound")) sound = sound || e.get("name") == "default_place_node_metal";
    EXPECT_TRUE(sound);
  }
}

// A push goes along the rail nearest to the look direction, and its strength grows with the time
// since the player's previous punch.
TEST(CartPunch, StartsAlongTheTrackAtUpToTwoNodesPerSecond) {
  struct Case {
    const char* name;
    double yaw;
    bool half_interval;
    Vec3 velocity;
  };
  // Looking along +z fits no rail on a track that runs along x. The left of +z is -x, hence the
  // velocity of -2.
  const Case cases[] = {
      {"looking along +x", YAW_PLUS_X, false, {2, 0, 0}},
      {"looking along -x", YAW_MINUS_X, false, {-2, 0, 0}},
      {"half an interval after the last punch", YAW_PLUS_X, true, {1, 0, 0}},
      {"looking across the track takes its left", YAW_PLUS_Z, false, {-2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailWorld w;
    w.lay_x(-5, 5);
    w.lay({{-3, 0, -3}});  // a piece of its own, within sam's reach
    ObjectRef cart = w.add_cart({0, 0, 0});
    ObjectRef other = w.add_cart({-3, 0, -3});
    auto sam = w.join("sam");
    sam.look(c.yaw, 0);
    // Punching the other cart starts sam's punch interval; waiting half of it then makes the
    // second punch worth half, 2 * 0.5 = 1 node per second. The other cart stands on separate
    // track so that it cannot get in the way.
    if (c.half_interval) {
      sam.punch(other);
      w.tick(w.s.content().tool_capabilities_of("")->full_punch_interval / 2);
    }
    sam.punch(cart);
    w.tick();
    expect_near(cart.get_velocity(), c.velocity);
  }
}

// With an invalid puncher there is no look direction to use. A new cart's old_dir is {1, 0, 0}, so
// it leaves along +x.
TEST(CartPunch, WithoutAPlayerPushesAlongTheLastDirection) {
  RailWorld w;
  w.lay_x(-5, 5);
  w.join("sam");
  ObjectRef cart = w.add_cart({0, 0, 0});
  cart.punch(ObjectRef(), 1, engine::ToolCapabilities{});
  w.tick();
  expect_near(cart.get_velocity(), {2, 0, 0});
}

// The track a case runs on, with the cart at the origin.
enum class Track { Level, Climb, Descend };

// Lays the origin, six nodes towards +x that stay level or change height by one per node, and one
// level rail behind the cart. For Climb the nodes are {1, 1, 0}, {2, 2, 0} and so on.
void lay_track(RailWorld& w, Track track, const std::string& rail) {
  std::vector<Pos> nodes{{0, 0, 0}};
  for (int i = 1; i <= 6; ++i)
    nodes.push_back(track == Track::Level ? Pos{i, 0, 0}
                    : track == Track::Climb ? Pos{i, i, 0}
                                            : Pos{i, -i, 0});
  nodes.push_back({-1, 0, 0});
  w.lay(nodes, rail);
}

// The rail, the slope and the driver's back key each contribute to the acceleration. The rail's
// own value takes the place of coasting and braking, and the slope is added on top.
TEST(CartAcceleration, BySlopeRailAndBrake) {
  struct Case {
    const char* name;
    Track track;
    const char* rail;
    bool back_key;
    Vec3 acceleration;
    double frame;  // the mesh's pose: 0 level, 1 descending, 2 climbing
  };
  // Level track gives -0.4 coasting, -3 braking, or the rail's value of 5 or -3. A climb subtracts
  // 4 and a descent adds 4: -0.4 - 4 = -4.4, -3 - 4 = -7, 5 - 4 = 1, -0.4 + 4 = 3.6 and -3 + 4 =
  // 1. On a slope y has the same size as x, with the sign of the vertical direction.
  const Case cases[] = {
      {"coasting on level rail", Track::Level, "carts:rail", false, {-0.4, 0, 0}, 0},
      {"braking on level rail", Track::Level, "carts:rail", true, {-3, 0, 0}, 0},
      {"a powered rail", Track::Level, "carts:powerrail", false, {5, 0, 0}, 0},
      {"the back key on a powered rail", Track::Level, "carts:powerrail", true, {5, 0, 0}, 0},
      {"a brake rail", Track::Level, "carts:brakerail", false, {-3, 0, 0}, 0},
      {"the back key on a brake rail", Track::Level, "carts:brakerail", true, {-3, 0, 0}, 0},
      {"climbing", Track::Climb, "carts:rail", false, {-4.4, -4.4, 0}, 2},
      {"climbing with the brake", Track::Climb, "carts:rail", true, {-7, -7, 0}, 2},
      {"climbing on powered rail", Track::Climb, "carts:powerrail", false, {1, 1, 0}, 2},
      {"descending", Track::Descend, "carts:rail", false, {3.6, -3.6, 0}, 1},
      {"descending with the brake", Track::Descend, "carts:rail", true, {1, -1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailWorld w;
    lay_track(w, c.track, c.rail);
    ObjectRef cart = w.add_cart({0, 0, 0});
    auto dan = w.join("dan");
    auto sam = w.join("sam");
    // The brake is read from the driver's keys, so dan has to be seated before his controls
    // matter. Sam does the pushing from outside.
    dan.rightclick(cart);
    ASSERT_EQ(RailWorld::cart(cart).driver, "dan");
    dan.controls(PlayerControls{.down = c.back_key});
    sam.look(YAW_PLUS_X, 0).punch(cart);
    w.tick();
    expect_near(cart.get_acceleration(), c.acceleration);
    // Start and end are the same frame, which holds the mesh in one pose instead of playing
    // through several.
    EXPECT_EQ(cart.get_animation().frame_start, c.frame);
    EXPECT_EQ(cart.get_animation().frame_end, c.frame);
    // get_yaw is in radians: 1.5 pi is 270 degrees, the same heading as YAW_PLUS_X at -90.
    EXPECT_DOUBLE_EQ(cart.get_yaw(), 1.5 * std::numbers::pi);  // facing +x
  }
}

// Runs the cart tick by tick for `seconds`, recording its positions.
std::vector<Vec3> run(RailWorld& w, ObjectRef cart, double seconds, double dtime = 0.05) {
  std::vector<Vec3> path;
  // Runs seconds / dtime ticks. Rounding in the running sum can add one more, so callers should
  // not rely on an exact count.
  for (double t = 0; t < seconds; t += dtime) {
    w.tick(dtime);
    path.push_back(cart.get_pos());
  }
  return path;
}

// Friction must end in rest. Applied past zero speed it would drive the cart backwards, which the
// comparison with the furthest point rules out.
TEST(CartCoasting, StopsWhereItsVelocityWouldTurnWithoutRollingBack) {
  struct Case {
    const char* name;
    bool back_key;
    double min_x, max_x;  // where it comes to rest (2 nodes/s against 0.4 or 3)
  };
  // The stopping distance is v * v / (2 * a): 4 / 0.8 = 5 nodes when coasting and 4 / 6, about
  // 0.67, when braking. The ranges leave room for the tick length. Coasting to a stop takes 2 /
  // 0.4 = 5 seconds, well inside the 8 that are run.
  const Case cases[] = {{"coasting", false, 4.4, 5.6}, {"braking", true, 0.4, 1.2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailWorld w;
    w.lay_x(-3, 15);
    ObjectRef cart = w.add_cart({0, 0, 0});
    auto dan = w.join("dan");
    auto sam = w.join("sam");
    dan.rightclick(cart).controls(PlayerControls{.down = c.back_key});
    sam.look(YAW_PLUS_X, 0).punch(cart);
    const std::vector<Vec3> path = run(w, cart, 8);
    // Within the tick in which the velocity turns the cart may go back by a hair (the
    // engine moves it before its step sees the turn), never further.
    double furthest = 0;
    for (const Vec3& p : path) furthest = std::max(furthest, p.x);
    EXPECT_GT(path.back().x, furthest - 0.01);
    // Compared exactly: a cart at rest has a velocity of zero, not just a small one.
    EXPECT_EQ(cart.get_velocity(), Vec3{});
    EXPECT_GT(path.back().x, c.min_x);
    EXPECT_LT(path.back().x, c.max_x);
    EXPECT_EQ(path.back().y, 0);
  }
}

// On a slope, unlike on level track, a turn of the velocity is allowed to become motion the other
// way.
TEST(CartSlope, AClimbingCartRollsBackDownAndRestsOnTheLevel) {
  RailWorld w;
  std::vector<Pos> track;
  // The level part has to be long. Pushed up from x = 2, the cart turns near 2.45, and rolling
  // down at 3.6 gives v * v of about 17.7. Against 0.4 that lasts for some 22 nodes, so it stops
  // short of -30 and well past the -10 checked below.
  for (int x = -30; x <= 0; ++x) track.push_back({x, 0, 0});
  for (int i = 1; i <= 6; ++i) track.push_back({i, i, 0});
  w.lay(track);
  ObjectRef cart = w.add_cart({2, 2, 0});
  auto sam = w.join("sam");
  sam.look(YAW_PLUS_X, 0).punch(cart);
  bool climbed = false, rolled_back = false;
  for (int i = 0; i < 400; ++i) {
    w.tick(0.05);
    const Vec3 v = cart.get_velocity();
    climbed = climbed || (v.x > 0 && v.y > 0);
    // Counts downhill motion only after an uphill tick, so a cart that rolled down at once would
    // fail the test.
    rolled_back = rolled_back || (climbed && v.x < 0 && v.y < 0);
  }
  EXPECT_TRUE(climbed);
  EXPECT_TRUE(rolled_back);
  EXPECT_EQ(cart.get_velocity(), Vec3{});
  // Down the slope it gained enough to coast far along the level track.
  EXPECT_LT(cart.get_pos().x, -10);
  EXPECT_EQ(cart.get_pos().y, 0);
  // Resting on a rail shows that it neither left the track nor ran off its far end.
  EXPECT_TRUE(w.carts().is_rail(engine::to_node_pos(cart.get_pos())));
}

// Without a driver there is no switch memory to hold the cart at the end of the track, so it turns
// round there.
TEST(CartCurve, FollowsTheBendBouncesAtTheEndAndComesToRestOnTheTrack) {
  RailWorld w;
  // The way to the end is 4 nodes, 2 along x and 2 along z, while a push lasts for about 5. The
  // cart therefore still has speed left when it gets there and can bounce.
  w.lay({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 1}, {2, 0, 2}});
  ObjectRef cart = w.add_cart({0, 0, 0});
  auto sam = w.join("sam");
  sam.look(YAW_PLUS_X, 0).punch(cart);
  bool round_the_bend = false, bounced = false;
  for (int i = 0; i < 200; ++i) {
    w.tick(0.05);
    const Vec3 p = cart.get_pos(), v = cart.get_velocity();
    if (v.z > 0) {
      round_the_bend = true;
      // Exact equality: what the cart had travelled beyond the corner along x must be removed, not
      // merely made small.
      EXPECT_EQ(p.x, 2);  // centred on the rail after the turn
      EXPECT_EQ(v.x, 0);
    }
    bounced = bounced || (round_the_bend && v.z < 0);
  }
  EXPECT_TRUE(round_the_bend);
  EXPECT_TRUE(bounced);
  EXPECT_EQ(cart.get_velocity(), Vec3{});
  EXPECT_TRUE(w.carts().is_rail(engine::to_node_pos(cart.get_pos())));
}

// The held left key picks the branch at the origin and leaves its mark in the switch memory, which
// then decides what happens at the branch's end.
TEST(CartSwitching, ADriverTurnsLeftAndStopsAtTheEndOfTheBranch) {
  RailWorld w;
  // The straight track continues to x = 2, so reaching {0, 0, 1} proves the turn. The route is 3
  // nodes long and a push lasts for about 5, so it is the end of the branch that stops the cart,
  // not friction.
  w.lay({{-2, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}});
  ObjectRef cart = w.add_cart({-2, 0, 0});
  auto dan = w.join("dan");
  auto sam = w.join("sam");
  dan.rightclick(cart).controls(PlayerControls{.left = true});
  sam.look(YAW_PLUS_X, 0).punch(cart);
  run(w, cart, 4);
  // The turn left the switch memory at 1, which allows no way back at the branch's end.
  EXPECT_EQ(cart.get_pos(), (Vec3{0, 0, 1}));
  EXPECT_EQ(cart.get_velocity(), Vec3{});
}

// The driver's own punch must not speed up a cart already at full speed, while one from somebody
// outside is still accepted.
TEST(CartSpeed, CappedAtSevenAndOnlyABystanderPushesAFastCart) {
  RailWorld w;
  w.lay_x(-1, 60, 0, "carts:powerrail");
  ObjectRef cart = w.add_cart({0, 0, 0});
  auto dan = w.join("dan");
  auto sam = w.join("sam");
  dan.rightclick(cart);
  sam.look(YAW_PLUS_X, 0).punch(cart);
  // From 2 nodes per second at an acceleration of 5, the cap of 7 is reached after one second. In
  // three seconds the cart covers roughly 4.5 + 14 = 18.5 nodes, far from the end at 60.
  run(w, cart, 3);
  EXPECT_NEAR(cart.get_velocity().x, 7, 1e-9);
  // At the cap the powered rail's acceleration is dropped to zero.
  EXPECT_EQ(cart.get_acceleration(), Vec3{});

  dan.look(YAW_PLUS_X, 0).punch(cart);
  // Read without a tick in between, because punched tells whether the punch was accepted for the
  // next step.
  EXPECT_FALSE(RailWorld::cart(cart).punched);
  sam.set_pos(cart.get_pos() + Vec3{0, 1, -2});  // catches up with the cart
  sam.punch(cart);
  EXPECT_TRUE(RailWorld::cart(cart).punched);
}

// Rails registered by another package can pass a callback in their RailParams, which gets the cart
// and the step time.
TEST(CartRails, AForeignRailHearsEachStepOfACartOnIt) {
  // Declared before the world, since the registered callback keeps a reference to it and the world
  // must be destroyed first.
  int steps = 0;
  RailWorld w(options({}, [&steps](engine::Server& s) {
    auto& carts = s.package<carts::Carts>();
    carts.register_rail(
        "test:counting_rail",
        [&carts](engine::NodeDef& def) { def.groups = carts.get_rail_groups(); },
        carts::RailParams{std::nullopt, [&steps](carts::Cart&, double) { ++steps; }});
  }));
  w.lay_x(-1, 10, 0, "test:counting_rail");
  ObjectRef cart = w.add_cart({0, 0, 0});
  auto sam = w.join("sam");
  sam.look(YAW_PLUS_X, 0).punch(cart);
  w.tick();
  EXPECT_EQ(steps, 1);
  run(w, cart, 1);
  EXPECT_GT(steps, 1);
}

// The seat shows in several places that have to agree: the cart's driver field, the attachment,
// player_attached, the eye offset and the animation.
TEST(CartDriver, BoardingSeatsTheDriverAndOthersCannotBoard) {
  RailWorld w;
  w.lay_x(-2, 2);
  ObjectRef cart = w.add_cart({0, 0, 0});
  auto dan = w.join("dan");
  auto sam = w.join("sam");
  // Starts from "sit" so that finding "stand" later shows that boarding changed the animation.
  w.pa().set_animation(dan.ref(), "sit", 30);
  dan.rightclick(cart);
  sam.rightclick(cart);

  EXPECT_EQ(RailWorld::cart(cart).driver, "dan");
  EXPECT_EQ(dan.ref().get_attach_parent(), cart);
  expect_near(dan.ref().get_attach()->position, {0, -4.5, 0});
  EXPECT_TRUE(w.pa().player_attached.at("dan"));
  const auto [first, third] = dan.ref().get_eye_offset();
  EXPECT_EQ(first, (Vec3{0, -4, 0}));
  EXPECT_EQ(third, (Vec3{0, -4, 0}));
  EXPECT_EQ(w.pa().get_animation(dan.ref())->animation, "stand");
  EXPECT_FALSE(sam.ref().get_attach_parent().valid());
  // at() throws for a missing name, so this also checks that sam has an entry and that it is
  // false.
  EXPECT_FALSE(w.pa().player_attached.at("sam"));
}

// Boarding the second cart includes leaving the first. Leaving clears player_attached and the eye
// offset, so it has to be finished before the new seat sets them.
TEST(CartDriver, ClimbingFromOneCartIntoAnotherKeepsTheNewSeat) {
  RailWorld w;
  w.lay_x(-2, 4);
  ObjectRef first = w.add_cart({0, 0, 0});
  ObjectRef second = w.add_cart({2, 0, 0});
  auto dan = w.join("dan");
  dan.rightclick(first).rightclick(second);
  EXPECT_FALSE(RailWorld::cart(first).driver.has_value());
  EXPECT_EQ(RailWorld::cart(second).driver, "dan");
  EXPECT_EQ(dan.ref().get_attach_parent(), second);
  // Leaving the first cart on the way must not undo the second seat.
  EXPECT_TRUE(w.pa().player_attached.at("dan"));
  EXPECT_EQ(dan.ref().get_eye_offset().first, (Vec3{0, -4, 0}));
}

// However the driver goes, the cart must forget the name and a player who is still online must get
// back the normal view and freedom of movement.
TEST(CartDriver, LeavingReleasesTheDriver) {
  enum class Way { RightClick, LeaveServer, SneakPunch };
  struct Case {
    const char* name;
    Way way;
  };
  const Case cases[] = {{"right-clicking again", Way::RightClick},
                        {"leaving the server", Way::LeaveServer},
                        {"the driver's sneaking punch", Way::SneakPunch}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailWorld w;
    w.lay_x(-2, 2);
    ObjectRef cart = w.add_cart({0, 0, 0});
    auto sam = w.join("sam");
    auto dan = w.join("dan");
    dan.rightclick(cart);
    switch (c.way) {
      case Way::RightClick: dan.rightclick(cart); break;
      case Way::LeaveServer: dan.leave(); break;
      case Way::SneakPunch: dan.sneak().punch(cart); break;
    }
    // A sneaking punch picks the cart up, so there is no cart left whose driver could be read. The
    // item in dan's inventory is checked instead.
    if (c.way == Way::SneakPunch) {
      EXPECT_FALSE(cart.valid());
      EXPECT_EQ(count_in_main(dan, "carts:cart"), 1);
    } else {
      EXPECT_FALSE(RailWorld::cart(cart).driver.has_value());
    }
    if (c.way == Way::LeaveServer) {
      // A player who left has no entry at all.
      EXPECT_EQ(w.pa().player_attached.count("dan"), 0u);
      // The remaining checks go through dan's player object, which went away when he left.
      continue;
    }
    EXPECT_FALSE(dan.ref().get_attach_parent().valid());
    EXPECT_FALSE(w.pa().player_attached.at("dan"));
    const auto [first, third] = dan.ref().get_eye_offset();
    EXPECT_EQ(first, Vec3{});
    EXPECT_EQ(third, Vec3{});
  }
}

// A sneaking punch while the cart is occupied and loaded has to undo everything the cart holds
// before it disappears.
TEST(CartPickUp, ReleasesEverythingAndGivesTheCartUnlessCreativeAlreadyHasOne) {
  struct Case {
    const char* name;
    bool creative;
    int held_before;
    bool full_inventory;
    int held_after;
    bool dropped;
  };
  // Survival adds one cart to those held, 1 + 1 = 2. Creative only makes sure that there is one,
  // so 0 becomes 1 and 1 stays 1. With no free slot the cart lands on the ground as an item.
  const Case cases[] = {
      {"survival", false, 0, false, 1, false},
      {"survival holding a cart", false, 1, false, 2, false},
      {"creative without a cart", true, 0, false, 1, false},
      {"creative holding a cart", true, 1, false, 1, false},
      {"no room", false, 0, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailWorld w(options({{"creative_mode", c.creative ? "true" : "false"}}));
    w.lay_x(-2, 12);
    ObjectRef cart = w.add_cart({0, 0, 0});
    auto sam = w.join("sam");
    auto dan = w.join("dan");
    if (c.held_before) sam.give("carts:cart");
    if (c.full_inventory)
      for (int i = 0; i < sam.inv().get_size("main"); ++i) sam.give("default:dirt 99");
    ObjectRef item = w.s->objects().add_item({0.3, 0, 0}, ItemStack("default:dirt 3"));
    dan.rightclick(cart);
    // This ordinary punch sets the cart rolling and also makes it collect the dirt lying 0.3 nodes
    // away, which gives the later pick-up something to release.
    sam.look(YAW_PLUS_X, 0).punch(cart);
    run(w, cart, 1);
    ASSERT_EQ(item.get_attach_parent(), cart);
    // Copied now because the cart is gone after the pick-up. After a run old_pos is set, so it can
    // be dereferenced.
    const Pos last = *RailWorld::cart(cart).old_pos;

    sam.sneak().punch(cart);
    EXPECT_FALSE(cart.valid());
    EXPECT_EQ(count_in_main(sam, "carts:cart"), c.held_after);
    // The driver gets off on the cart's last node; the items lie down again.
    EXPECT_FALSE(dan.ref().get_attach_parent().valid());
    EXPECT_FALSE(w.pa().player_attached.at("dan"));
    expect_near(dan.ref().get_pos(), Vec3(last) + Vec3{0, -0.45, 0});
    EXPECT_FALSE(item.get_attach_parent().valid());
    EXPECT_TRUE(item.entity_as<engine::BuiltinItem>()->physical_state);
    bool dropped = false;
    for (ObjectRef o : w.s->objects().get_objects_inside_radius(Vec3(last), 1.5))
      if (auto* e = o.entity_as<engine::BuiltinItem>()) dropped = dropped || e->itemstring == "carts:cart";
    EXPECT_EQ(dropped, c.dropped);
  }
}

// Tells apart three things: an item within reach at the punch, one too far away, and one that
// comes close only later. The second cart shows that the item lists are not shared.
TEST(CartItems, TakenOnlyOnThePunchStepAndEachCartCarriesItsOwn) {
  RailWorld w;
  w.lay_x(-2, 20);
  std::vector<Pos> second;
  for (int x = -2; x <= 20; ++x) second.push_back({x, 0, 4});
  w.lay(second);
  ObjectRef a = w.add_cart({0, 0, 0});
  ObjectRef b = w.add_cart({0, 0, 4});
  auto sam = w.join("sam", {0, 2, 2});
  auto& objects = w.s->objects();
  ObjectRef near_a = objects.add_item({0.3, 0, 0}, ItemStack("default:dirt"));
  // 1.6 nodes from cart a and 2.4 from cart b, so it lies outside the reach of a's punch.
  ObjectRef far_from_a = objects.add_item({0, 0, 1.6}, ItemStack("default:dirt"));
  ObjectRef near_b = objects.add_item({-0.3, 0, 4}, ItemStack("default:sand"));

  sam.look(YAW_PLUS_X, 0).punch(a);
  w.tick();
  EXPECT_EQ(near_a.get_attach_parent(), a);
  auto* carried = near_a.entity_as<engine::BuiltinItem>();
  // A carried item has its own physics switched off and follows the cart; letting go must switch
  // them on again.
  EXPECT_FALSE(carried->physical_state);
  EXPECT_EQ(near_a.get_acceleration(), Vec3{});
  EXPECT_FALSE(far_from_a.get_attach_parent().valid());
  EXPECT_FALSE(near_b.get_attach_parent().valid());
  EXPECT_EQ(RailWorld::cart(a).attached_items, std::vector<ObjectRef>{near_a});

  // Lying beside the running cart is not enough: only a punch collects.
  ObjectRef later = objects.add_item(a.get_pos() + Vec3{0.2, 0, 0}, ItemStack("default:cobble"));
  w.tick();
  EXPECT_FALSE(later.get_attach_parent().valid());

  run(w, a, 1);
  EXPECT_LT(near_a.get_pos().distance(a.get_pos()), 1e-9);  // carried along

  sam.look(YAW_PLUS_X, 0).punch(b);
  w.tick();
  EXPECT_EQ(near_b.get_attach_parent(), b);
  EXPECT_EQ(near_a.get_attach_parent(), a);

  // Picking up a must release what a carries and leave b's item attached.
  sam.sneak().punch(a);
  EXPECT_FALSE(near_a.get_attach_parent().valid());
  EXPECT_TRUE(near_a.entity_as<engine::BuiltinItem>()->physical_state);
  EXPECT_EQ(near_b.get_attach_parent(), b);
  EXPECT_FALSE(near_b.entity_as<engine::BuiltinItem>()->physical_state);
}

// A long step carries the cart further than the path correction walks; the punch applied in
// that step collects around the node the correction puts the cart on, not around where the
// engine's move had taken it.
TEST(CartItems, CollectedWhereThePathCorrectionPutsTheCart) {
  // Powered track long enough for the run up to full speed and the long step after it.
  RailWorld w;
  w.lay_x(-1, 80, 0, "carts:powerrail");
  ObjectRef cart = w.add_cart({0, 0, 0});
  auto sam = w.join("sam");
  sam.look(YAW_PLUS_X, 0).punch(cart);
  run(w, cart, 3);
  ASSERT_NEAR(cart.get_velocity().x, 7, 1e-9);
  const Pos last = *RailWorld::cart(cart).old_pos;
  const double dtime = 0.8;  // 5.6 nodes at 7 nodes per second; the correction walks 3
  const Vec3 moved_to = cart.get_pos() + Vec3{7 * dtime, 0, 0};
  // Makes sure the two places are distinguishable. The correction ends at last + 3, so the sand,
  // 0.2 beyond moved_to, lies more than 1.2 nodes past it.
  ASSERT_GT(moved_to.x, last.x + 4);

  auto& objects = w.s->objects();
  ObjectRef at_corrected = objects.add_item(Vec3(last + Pos{3, 0, 0}), ItemStack("default:dirt"));
  ObjectRef at_moved = objects.add_item(moved_to + Vec3{0.2, 0, 0}, ItemStack("default:sand"));
  sam.set_pos(cart.get_pos() + Vec3{0, 2, -3});
  sam.punch(cart);
  // A single long tick, so that the engine's move, the path correction and the waiting punch all
  // fall into the same step.
  w.tick(dtime);
  EXPECT_EQ(cart.get_pos(), Vec3(last + Pos{3, 0, 0}));
  EXPECT_EQ(at_corrected.get_attach_parent(), cart);
  EXPECT_FALSE(at_moved.get_attach_parent().valid());
}

TEST(CartSound, RollsWhileMovingAndStopsWhenPickedUp) {
  RailWorld w;
  w.lay_x(-2, 20);
  ObjectRef cart = w.add_cart({0, 0, 0});
  auto sam = w.join("sam");
  sam.look(YAW_PLUS_X, 0).punch(cart);
  sam.events();
  run(w, cart, 1.5);
  // A copy of the handle, needed after the pick-up when the cart can no longer be asked.
  const auto handle = RailWorld::cart(cart).sound_handle;
  ASSERT_TRUE(handle.has_value());
  EXPECT_TRUE(w.s->feedback().sound_is_playing(*handle));
  bool heard = false;
  for (const auto& e : sam.events("sound"))
    if (e.get("name") == "carts_cart_moving") {
      heard = true;
      EXPECT_EQ(e.get("loop"), "true");
      EXPECT_EQ(e.get("object"), std::to_string(cart.id().index));
      // The gain grows with speed, up to 0.5 at the cap of 7. Slowing down from 2 nodes per
      // second, the cart has to stay below 0.5 * 2 / 7, about 0.143.
      EXPECT_LT(std::stod(e.get("gain")), 0.5 * 2 / 7 + 1e-9);
    }
  EXPECT_TRUE(heard);

  sam.sneak().punch(cart);
  EXPECT_FALSE(w.s->feedback().sound_is_playing(*handle));
}

// Sends everyone far away until the cart is stored, then back until it is active again.
ObjectRef unload_and_reload(RailWorld& w, const std::vector<engine::testing::TestPlayer*>& players,
                            Vec3 home) {
  for (auto* p : players) p->set_pos({500, 2, 0});
  w.s.step(1);
  for (auto* p : players) p->set_pos(home);
  w.s.step(0.2);
  const auto carts = w.all_carts();
  // Gives an invalid ref unless exactly one cart is in the world, so tests that use this must not
  // place a second. The refs from before the unloading do not come back to life; use the returned
  // one.
  return carts.size() == 1 ? carts[0] : ObjectRef();
}

// Of the cart's state, the rail type and the last direction are stored. Position memory, switch
// memory, driver and items belong to the running cart and start afresh.
TEST(CartStorage, TrackStateSurvivesUnloadingAndTheCartRests) {
  RailWorld w;
  std::vector<Pos> track;
  for (int z = -20; z <= 2; ++z) track.push_back({0, 0, z});
  w.lay(track);
  ObjectRef cart = w.add_cart({0, 0, 0});
  auto sam = w.join("sam", {2, 1, -1});  // beside the track, within reach
  sam.look(YAW_MINUS_Z, 0).punch(cart);
  run(w, cart, 1.5);
  ASSERT_LT(cart.get_velocity().z, 0);
  const auto handle = RailWorld::cart(cart).sound_handle;
  ASSERT_TRUE(handle.has_value());
  // rfind with position 0 is a prefix test: the result is 0 only if the text begins with "return".
  EXPECT_EQ(RailWorld::cart(cart).get_staticdata().rfind("return", 0), 0u);

  ObjectRef back = unload_and_reload(w, {&sam}, {2, 2, -5});
  EXPECT_FALSE(cart.valid());
  // Its looped sound ended with it.
  EXPECT_FALSE(w.s->feedback().sound_is_playing(*handle));
  ASSERT_TRUE(back.valid());
  carts::Cart& c = RailWorld::cart(back);
  EXPECT_EQ(c.railtype, w.s->content().raillike_group("rail"));
  // The cart was travelling towards -z. A new cart would have {1, 0, 0}, so this value must come
  // from the stored text.
  EXPECT_EQ(c.old_dir, (Pos{0, 0, -1}));
  EXPECT_FALSE(c.old_pos.has_value());
  EXPECT_EQ(c.old_switch, 0);
  EXPECT_FALSE(c.driver.has_value());
  EXPECT_TRUE(c.attached_items.empty());
  EXPECT_EQ(back.get_velocity(), Vec3{});
  EXPECT_EQ(back.get_armor_groups().at("immortal"), 1);
}

// Any text that cannot be read as a record of the right types leaves a cart with the defaults of a
// new one, and the cart is still created.
TEST(CartStorage, StoredTextIsAcceptedOnlyAsARecord) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<int> railtype;
    Pos old_dir;
  };
  // The defaults are no rail type and old_dir {1, 0, 0}. A missing field falls back on its own, as
  // with the record that holds just old_dir. A call such as os.exit() is not data, so the whole
  // text is refused.
  const Case cases[] = {
      {"a new cart", "", std::nullopt, {1, 0, 0}},
      {"a stored record", "return {old_dir = {x = 0, y = 0, z = -1}, railtype = 3}", 3, {0, 0, -1}},
      {"no rail type stored", "return {old_dir = {x = -1, y = 0, z = 0}}", std::nullopt, {-1, 0, 0}},
      {"without the leading return", "{railtype = 3}", std::nullopt, {1, 0, 0}},
      {"not a record", "return 5", std::nullopt, {1, 0, 0}},
      {"not data", "return {railtype = os.exit()}", std::nullopt, {1, 0, 0}},
      {"a rail type that is no number", "return {railtype = \"rail\"}", std::nullopt, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RailWorld w;
    w.join("sam");
    // No track is laid and no tick runs, so the fields can come from nothing but the text.
    ObjectRef cart = w.add_cart({0, 0, 0}, c.text);
    ASSERT_TRUE(cart.valid());
    EXPECT_EQ(RailWorld::cart(cart).railtype, c.railtype);
    EXPECT_EQ(RailWorld::cart(cart).old_dir, c.old_dir);
    // What it writes reads back the same.
    ObjectRef copy = w.add_cart({3, 0, 0}, RailWorld::cart(cart).get_staticdata());
    EXPECT_EQ(RailWorld::cart(copy).railtype, c.railtype);
    EXPECT_EQ(RailWorld::cart(copy).old_dir, c.old_dir);
  }
}

}  // namespace
}  // namespace carts_test
