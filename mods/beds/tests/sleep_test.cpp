// Lying down and getting up, the bed form, the night skip and its Force button, and the
// leave and death hooks.

#include <gtest/gtest.h>

#include <numbers>

#include "engine/objects/player_object.h"
#include "engine/world/map.h"
#include "mods/beds/tests/fixture.h"

namespace {

using namespace beds_test;
using engine::FormFields;

// Follows one player down and up again. Everything changed on lying down (position, physics, HUD,
// attachment flag, animation) has to be put back on getting up, from values saved before the
// change.
TEST(Sleeping, LyingDownAndGettingUp) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 2, 1);
  // None of these is the usual 1, so restoring the saved values can be told apart from a plain
  // reset to defaults.
  engine::PhysicsOverride own;
  own.speed = 1.5;
  own.jump = 1.25;
  own.gravity = 0.5;
  sam.ref().set_physics_override(own);
  room.place(sam, 0, 0, -90);  // the head toward +x (facing 1)

  sam.rightclick({0, 0, 0});
  ASSERT_TRUE(room.in_bed("sam"));
  EXPECT_EQ(room.beds().bed_position.at("sam"), (Pos{0, 0, 0}));
  // The standing position has to be stored before the player is moved onto the bed, as it is where
  // getting up puts them.
  EXPECT_EQ(room.beds().pos.at("sam"), (Vec3{2, -0.5, 1}));
  EXPECT_EQ(room.beds().player.at("sam").physics_override, own);
  // Half a node from the foot toward the head: facing 1 is +x, which gives x = 0.5.
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{0.5, 0.07, 0}));
  EXPECT_DOUBLE_EQ(sam.ref().get_look_horizontal(), std::numbers::pi / 2);
  const engine::PhysicsOverride lying = sam.ref().get_physics_override();
  EXPECT_EQ(lying.speed, 0);
  EXPECT_EQ(lying.jump, 0);
  EXPECT_EQ(lying.gravity, 0);
  EXPECT_TRUE(room.model().player_attached.at("sam"));
  EXPECT_FALSE(sam.object().hud_flags.at("wielditem"));
  EXPECT_EQ(room.model().get_animation(sam.ref())->animation, "lay");
  EXPECT_EQ(room.model().get_animation(sam.ref())->animation_speed, 0);
  EXPECT_EQ(room.beds().spawn.at("sam"), (Vec3{0.5, 0.07, 0})) << "the bed is the respawn point";

  // A step later the player lies still (no gravity, no speed).
  room.s.step(0.5);
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{0.5, 0.07, 0}));

  sam.rightclick({0, 0, 0});
  EXPECT_FALSE(room.in_bed("sam"));
  EXPECT_EQ(room.beds().bed_position.count("sam"), 0u);
  // Unlike the bed position, this entry outlives getting up, so its presence does not mean that
  // the player is in bed.
  EXPECT_EQ(room.beds().pos.count("sam"), 1u) << "the standing position is kept";
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{2, -0.5, 1}));
  const engine::PhysicsOverride up = sam.ref().get_physics_override();
  EXPECT_EQ(up.speed, 1.5);
  EXPECT_EQ(up.jump, 1.25);
  EXPECT_EQ(up.gravity, 0.5);
  // The yaw after getting up is not a fixed value, so only its range in radians is checked.
  const double yaw = sam.ref().get_look_horizontal();
  EXPECT_GE(yaw, 0.01);
  EXPECT_LE(yaw, 1.80);
  // The entry is set to false and not erased; at() would throw if it were missing.
  EXPECT_FALSE(room.model().player_attached.at("sam"));
  EXPECT_TRUE(sam.object().hud_flags.at("wielditem"));
  EXPECT_EQ(room.model().get_animation(sam.ref())->animation, "stand");
  EXPECT_EQ(room.model().get_animation(sam.ref())->animation_speed, 30);
}

// The sleeper looks from the head toward the foot, the opposite of the look when placing. Placed
// at -90 degrees, the head is toward +x and the lying yaw is -90 + 180 = 90 degrees, or pi / 2.
// Placed at 90 the sum is 270, expected as -pi / 2.
TEST(Sleeping, LookAlongTheBed) {
  struct Case {
    double yaw_placed;
    double lying_yaw;
    Vec3 lying_at;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {0, pi, {0, 0.07, 0.5}},
      {-90, pi / 2, {0.5, 0.07, 0}},
      {180, 0, {0, 0.07, -0.5}},
      {90, -pi / 2, {-0.5, 0.07, 0}},
  };
  for (const Case& c : cases) {
    Bedroom room;
    TestPlayer sam = room.stand("sam", 3, 3);
    room.place(sam, 0, 0, c.yaw_placed);
    sam.rightclick({0, 0, 0});
    EXPECT_DOUBLE_EQ(sam.ref().get_look_horizontal(), c.lying_yaw) << c.yaw_placed;
    EXPECT_EQ(sam.ref().get_pos(), c.lying_at) << c.yaw_placed;
  }
}

// Each case places a good bed at night and then spoils one condition, so the message can have only
// one cause. An attached player is refused without a message.
TEST(Sleeping, RefusedWithAReason) {
  struct Case {
    const char* what;
    std::function<void(Bedroom&, TestPlayer&)> before;
    std::vector<std::string> chat;
  };
  const Case cases[] = {
      {"occupied",
       [](Bedroom& r, TestPlayer&) { r.stand("bob", 3, 0).rightclick({0, 0, 0}); },
       {"This bed is already occupied!"}},
      {"moving", [](Bedroom&, TestPlayer& p) { p.ref().set_velocity({0, 0, 0.01}); },
       {"You have to stop moving before going to bed!"}},
      {"attached",
       [](Bedroom& r, TestPlayer& p) {
         engine::ObjectRef seat = r.s->objects().add_item({2, 0, 2}, engine::ItemStack("default:dirt"));
         p.ref().set_attach(seat);
       },
       {}},
      {"daytime", [](Bedroom& r, TestPlayer&) { r.s->set_time_of_day(0.5); },
       {"You can only sleep at night."}},
  };
  for (const Case& c : cases) {
    Bedroom room;
    TestPlayer sam = room.stand("sam", 2, 2);
    room.place(sam, 0, 0);
    c.before(room, sam);
    // Reading the messages also clears them, so the check below sees only what the right-click
    // caused.
    sam.chats();
    sam.rightclick({0, 0, 0});
    EXPECT_FALSE(room.in_bed("sam")) << c.what;
    EXPECT_EQ(sam.chats(), c.chat) << c.what;
  }
}

TEST(Sleeping, OnlyAtNight) {
  struct Case {
    double time;
    bool lies;
  };
  for (const Case c : {Case{0.0, true}, Case{0.2, true}, Case{0.2001, false}, Case{0.5, false},
                       Case{0.8049, false}, Case{0.805, true}, Case{0.99, true}}) {
    Bedroom room;
    TestPlayer sam = room.stand("sam", 2, 2);
    room.place(sam, 0, 0);
    room.s->set_time_of_day(c.time);
    sam.rightclick({0, 0, 0});
    EXPECT_EQ(room.in_bed("sam"), c.lies) << c.time;
  }
  // Day breaking while in bed: a right-click gets the player up with the message.
  Bedroom room;
  TestPlayer sam = room.stand("sam", 2, 2);
  room.place(sam, 0, 0);
  sam.rightclick({0, 0, 0});
  ASSERT_TRUE(room.in_bed("sam"));
  // The time is changed without stepping the server, so the night skip started by the only player
  // cannot get them up first. It has to be the right-click.
  room.s->set_time_of_day(0.5);
  sam.chats();
  sam.rightclick({0, 0, 0});
  EXPECT_FALSE(room.in_bed("sam"));
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"You can only sleep at night."});
}

// Alone in the world, the player is everyone, so lying down starts the skip at once.
TEST(NightSkip, SinglePlayerShowsNoFormAndWakesAfterTwoSeconds) {
  Bedroom room(bedroom_options({}, true));
  TestPlayer me = room.stand("singleplayer", 2, 2);
  room.place(me, 0, 0);
  me.rightclick({0, 0, 0});
  ASSERT_TRUE(room.in_bed("singleplayer"));
  room.s.step(1.5);
  EXPECT_TRUE(room.in_bed("singleplayer")) << "not before 2 s";
  // Brings the total to 2.1 seconds, just past the delay. The time is compared with a tolerance
  // because the clock may run on after it is set to 0.23.
  room.s.step(0.6);
  EXPECT_FALSE(room.in_bed("singleplayer"));
  EXPECT_NEAR(room.s->time_of_day(), 0.23, 0.001);
  EXPECT_TRUE(room.bed_forms(me).empty());
}

// Bob is counted in the total from the start, but gets a form only after he lies down himself.
TEST(NightSkip, EveryoneInBed) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 2, 2);
  TestPlayer bob = room.stand("bob", -2, -2);
  room.place(sam, 0, 0);
  room.place(bob, 2, 0);
  sam.rightclick({0, 0, 0});
  std::vector<std::string> forms = room.bed_forms(sam);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_TRUE(has(forms[0], "label[2.2,9;1 of 2 players are in bed]"));
  EXPECT_TRUE(has(forms[0], "no_prepend[]"));
  EXPECT_TRUE(has(forms[0], "button_exit[2,10;4,0.75;leave;Leave Bed]"));
  EXPECT_TRUE(room.bed_forms(bob).empty()) << "only players in bed see the form";

  bob.rightclick({2, 0, 0});
  // Fetching the forms also empties the list, so index 0 is the new form sent to sam because bob
  // lay down.
  EXPECT_TRUE(has(room.bed_forms(sam).at(0), "2 of 2 players are in bed"));
  room.s.step(2.1);
  EXPECT_NEAR(room.s->time_of_day(), 0.23, 0.001);
  EXPECT_FALSE(room.in_bed("sam"));
  EXPECT_FALSE(room.in_bed("bob"));
  for (TestPlayer* p : {&sam, &bob}) {
    forms = room.bed_forms(*p);
    ASSERT_FALSE(forms.empty()) << p->name();
    // The last form counts here, since bob also received the one with the player count before the
    // morning form.
    EXPECT_TRUE(has(forms.back(), "label[2.7,9;Good morning.]")) << p->name();
  }
}

// The skip is decided when the last player lies down and is not counted again when the delay ends.
// Bob's getting up leaves 1 of 2 in bed, and morning still comes.
TEST(NightSkip, GettingUpAgainWithinTheTwoSecondsDoesNotStopIt) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 2, 2);
  TestPlayer bob = room.stand("bob", -2, -2);
  room.place(sam, 0, 0);
  room.place(bob, 2, 0);
  sam.rightclick({0, 0, 0});
  bob.rightclick({2, 0, 0});
  bob.rightclick({2, 0, 0});
  ASSERT_FALSE(room.in_bed("bob"));
  room.s.step(2.1);
  EXPECT_NEAR(room.s->time_of_day(), 0.23, 0.001);
  EXPECT_FALSE(room.in_bed("sam")) << "the others in bed are got up";
}

// With the skip switched off the beds still work and the form still counts, but nobody is got up
// and the night goes on.
TEST(NightSkip, DisabledKeepsCountingAndNeverOffersForce) {
  Bedroom room(bedroom_options({{"enable_bed_night_skip", "false"}}));
  TestPlayer sam = room.stand("sam", 2, 2);
  TestPlayer bob = room.stand("bob", -2, -2);
  room.place(sam, 0, 0);
  room.place(bob, 2, 0);
  sam.rightclick({0, 0, 0});
  EXPECT_FALSE(has(room.bed_forms(sam).at(0), "force"));
  bob.rightclick({2, 0, 0});
  room.s.step(2.1);
  EXPECT_GT(room.s->time_of_day(), 0.9);
  EXPECT_TRUE(room.in_bed("sam"));
  EXPECT_TRUE(room.in_bed("bob"));
  std::vector<std::string> forms = room.bed_forms(sam);
  ASSERT_FALSE(forms.empty());
  EXPECT_TRUE(has(forms.back(), "2 of 2 players are in bed"));
  // This is the telling check: 2 of 2 is more than half, so only the setting can keep the button
  // away. The earlier form, with 1 of 2, would have had no button anyway.
  EXPECT_FALSE(has(forms.back(), "force"));
}

// More than half means strictly more: 2 of 3 and 3 of 5 get the button, 2 of 4 and 1 of 2 do not.
// No case has everyone in bed, so the skip cannot start by itself.
TEST(NightSkip, ForceButtonForMoreThanHalf) {
  struct Case {
    int connected;
    int in_bed;
    bool offered;
  };
  for (const Case c : {Case{3, 2, true}, Case{4, 2, false}, Case{2, 1, false}, Case{5, 3, true}}) {
    Bedroom room;
    std::vector<TestPlayer> players;
    for (int i = 0; i < c.connected; ++i) players.push_back(room.stand("p" + std::to_string(i), 4, i - 2));
    for (int i = 0; i < c.in_bed; ++i) {
      players[size_t(i)].set_pos({-2.0 + 2 * i, -0.5, -3});  // beside the bed, within reach
      // Beds stand 2 nodes apart along x, at -3, -1 and 1, so they do not overlap, and each
      // sleeper stands one node to the right of their own.
      room.place(players[size_t(i)], -3 + 2 * i, -3);
      players[size_t(i)].rightclick({-3 + 2 * i, 0, -3});
    }
    std::vector<std::string> forms = room.bed_forms(players[0]);
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(has(forms.back(), "button_exit[2,6;4,0.75;force;Force night skip]"), c.offered)
        << c.connected << " connected, " << c.in_bed << " in bed";

    // The presser still counts as in bed, although the exit button got them up.
    players[0].submit("beds_form", FormFields{{"force", "Force night skip"}, {"quit", "true"}});
    // The button's field is sent even where it was not offered, so the server has to count again
    // and ignore the press. The exact comparison works because no step has run since the time was
    // set.
    EXPECT_EQ(room.s->time_of_day() == 0.23, c.offered) << c.connected << "/" << c.in_bed;
    if (c.in_bed > 1) {
      EXPECT_EQ(room.in_bed("p1"), !c.offered) << c.connected << "/" << c.in_bed;
    }
    EXPECT_FALSE(room.in_bed("p0"));
  }
}

// The leave button and closing the form in another way have the same effect. Eve stays awake, so
// no skip is pending and only the form can get sam up.
TEST(NightSkip, LeaveButtonAndClosingTheForm) {
  for (const char* field : {"leave", "quit"}) {
    Bedroom room;
    TestPlayer sam = room.stand("sam", 2, 2);
    TestPlayer bob = room.stand("bob", -2, -2);
    TestPlayer eve = room.stand("eve", -2, 2);
    room.place(sam, 0, 0);
    room.place(bob, 2, 0);
    sam.rightclick({0, 0, 0});
    bob.rightclick({2, 0, 0});
    // Both lists are emptied first, so what is found after the submit was sent because of it: one
    // updated count for bob and nothing for sam, who is out of bed.
    room.bed_forms(bob);
    room.bed_forms(sam);
    sam.submit("beds_form", FormFields{{field, "x"}});
    EXPECT_FALSE(room.in_bed("sam")) << field;
    std::vector<std::string> forms = room.bed_forms(bob);
    ASSERT_EQ(forms.size(), 1u) << field;
    EXPECT_TRUE(has(forms[0], "1 of 3 players are in bed")) << field;
    EXPECT_TRUE(room.bed_forms(sam).empty()) << field;
  }
}

// A player leaving can complete the majority as well as one lying down. The leaving player must no
// longer be counted, or it would stay at 1 of 2 and the night would not be skipped.
TEST(NightSkip, WhenTheLastPlayerAwakeLeaves) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 2, 2);
  TestPlayer bob = room.stand("bob", -2, -2);
  room.place(sam, 0, 0);
  sam.rightclick({0, 0, 0});
  bob.leave();
  room.s.step(2.1);
  EXPECT_NEAR(room.s->time_of_day(), 0.23, 0.001);
  EXPECT_FALSE(room.in_bed("sam"));
}

// Leaving clears the sleeper's entries, which frees the bed for digging. The count becomes 0 of 1,
// so the departure must not start a skip.
TEST(NightSkip, ASleeperLeavingIsForgotten) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 2, 2);
  TestPlayer bob = room.stand("bob", -2, -2);
  room.place(sam, 0, 0);
  sam.rightclick({0, 0, 0});
  sam.leave();
  EXPECT_FALSE(room.in_bed("sam"));
  EXPECT_EQ(room.beds().bed_position.count("sam"), 0u);
  EXPECT_TRUE(room.beds().can_dig({0, 0, 0}));
  room.s.step(2.1);
  EXPECT_GT(room.s->time_of_day(), 0.9) << "bob is awake: no skip";
}

// Death ends the sleep without the usual return to the standing position at (2, -0.5, 2): position
// and yaw stay as they were in bed. The attachment flag and the physics still have to be put back,
// or the player would respawn unable to move.
TEST(Death, ASleeperIsGotUpWhereTheyDied) {
  Bedroom room;
  TestPlayer sam = room.stand("sam", 2, 2);
  room.place(sam, 0, 0);  // facing 0: lying at (0, 0.07, 0.5), looking along yaw pi
  sam.rightclick({0, 0, 0});
  sam.set_hp(0);
  EXPECT_FALSE(room.in_bed("sam"));
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{0, 0.07, 0.5}));
  EXPECT_DOUBLE_EQ(sam.ref().get_look_horizontal(), std::numbers::pi);
  EXPECT_FALSE(room.model().player_attached.at("sam"));
  EXPECT_EQ(sam.ref().get_physics_override().speed, 1);
}

}  // namespace
