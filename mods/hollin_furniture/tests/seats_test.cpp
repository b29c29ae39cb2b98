// Sitting down and standing up on seats, the seat's digging check, and what seats drop.

#include <gtest/gtest.h>

#include "engine/objects/player_object.h"
#include "engine/world/map.h"
#include "mods/hollin_furniture/tests/fixture.h"

namespace {

using namespace hollin_furniture_test;
using engine::Face;

// Seats and unseats players by clicks on a seat, then reads back their position, look, animation,
// physics and attached flag. SeatRoom supplies the seat and a resting player, and the tests vary
// the facing, the clicked face, the player's motion or who is on the seat. Sitting down and
// standing up are the same click on the top face, so the order of clicks matters: a second one
// undoes the first. The digging check depends on the attached flag and on how near that player is.
struct SeatRoom : Room {
  // A chair of the given facing at the origin and a player standing still beside it.
  TestPlayer sam;
  // The Room base is complete before sam is initialised, so the initialiser can already call
  // stand; the seat is set afterwards, in the body.
  explicit SeatRoom(int facing = 0, const std::string& seat = hf("chair_wood"))
      : sam(stand("sam", {2, -0.5, 0})) {
    s.set_node({0, 0, 0}, Node(seat, 0, uint8_t(facing)));
  }
  bool seated(TestPlayer& p) { return attached(p.name()); }
};

TEST(Seats, SitDownAndStandUp) {
  // Facing 1 is the one that turns the sitter to 7.9.
  SeatRoom room(1);
  TestPlayer& sam = room.sam;
  sam.give("default:stick 3");
  sam.place({0, 0, 0}, Face::PosY);

  EXPECT_TRUE(room.seated(sam));
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{0, 0, 0})) << "at the middle of the seat's node";
  // The yaw is stored as set, not wrapped to one turn: 7.9 is 6.28 plus 1.62, about a quarter
  // turn.
  EXPECT_DOUBLE_EQ(sam.ref().get_look_horizontal(), 7.9);
  EXPECT_EQ(room.model().get_animation(sam.ref())->animation, "sit");
  EXPECT_EQ(room.model().get_animation(sam.ref())->animation_speed, 30);
  EXPECT_DOUBLE_EQ(sam.ref().get_properties().eye_height, 0.8) << "the sitting eye height";
  // With speed, jump and gravity at 0 the sitter can neither walk nor jump off nor sink through
  // the seat.
  const engine::PhysicsOverride still = sam.ref().get_physics_override();
  EXPECT_EQ((std::vector<double>{still.speed, still.jump, still.gravity}),
            (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(sam.ref().get_eye_offset(), (std::pair<Vec3, Vec3>{{0, -7, 2}, {0, 0, 0}}));
  EXPECT_EQ(sam.wielded().to_string(), "default:stick 3") << "the click places nothing";

  sam.place({0, 0, 0}, Face::PosY);
  EXPECT_FALSE(room.seated(sam));
  // Standing up sets the flag to false and keeps the entry; at() would throw if the name were
  // erased.
  EXPECT_EQ(room.model().player_attached.at("sam"), false);
  EXPECT_EQ(sam.ref().get_pos(), (Vec3{0, -0.5, 0})) << "the floor of the seat's node";
  EXPECT_EQ(room.model().get_animation(sam.ref())->animation, "stand");
  EXPECT_EQ(room.model().get_animation(sam.ref())->animation_speed, 30);
  EXPECT_DOUBLE_EQ(sam.ref().get_properties().eye_height, 1.47);
  // Standing must undo each thing that sitting changed; an override left at 0 would hold the
  // player in place.
  const engine::PhysicsOverride free = sam.ref().get_physics_override();
  EXPECT_EQ((std::vector<double>{free.speed, free.jump, free.gravity}),
            (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(sam.ref().get_eye_offset(), (std::pair<Vec3, Vec3>{{0, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(sam.wielded().to_string(), "default:stick 3");
}

TEST(Seats, FacingTurnsTheSeatedPlayer) {
  struct Case {
    int facing;
    bool seats;
    double yaw;
  };
  // Facings 0 to 3 are the upright ones and each has its own yaw. From 4 on the node is tipped
  // over and seats nobody; 4 and 23 are the ends of that range.
  const Case cases[] = {{0, true, 3.15},  {1, true, 7.9}, {2, true, 6.28},
                        {3, true, 4.75},  {4, false, 0},  {7, false, 0},
                        {23, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    SeatRoom room(c.facing);
    // 0.5 matches none of the seat yaws, so finding it afterwards proves that a refused click left
    // the look alone.
    room.sam.ref().set_look_horizontal(0.5);
    room.sam.place({0, 0, 0}, Face::PosY);
    EXPECT_EQ(room.seated(room.sam), c.seats);
    EXPECT_DOUBLE_EQ(room.sam.ref().get_look_horizontal(), c.seats ? c.yaw : 0.5);
  }
}

TEST(Seats, ClicksThatSeatNobody) {
  struct Case {
    const char* what;
    Face face;
    Vec3 velocity;
    bool other_on_seat;
    std::string seat;
  };
  // Each row spoils one condition and leaves the others good. Even a speed of 0.01 counts as
  // moving, and a sofa refuses a falling player just as a chair refuses a walking one.
  const Case cases[] = {
      {"side face", Face::PosX, {0, 0, 0}, false, hf("chair_wood")},
      {"bottom face", Face::NegY, {0, 0, 0}, false, hf("chair_wood")},
      {"walking", Face::PosY, {0.01, 0, 0}, false, hf("chair_wood")},
      {"falling", Face::PosY, {0, -0.5, 0}, false, hf("sofa_red")},
      {"taken", Face::PosY, {0, 0, 0}, true, hf("chair2_blue")},
      {"a footstool is no seat", Face::PosY, {0, 0, 0}, false, hf("fs_blue")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeatRoom room(0, c.seat);
    // Dan merely stands at the seat's position and is not attached, so a seat counts as taken by
    // who is there, not by who sat down.
    if (c.other_on_seat) room.stand("dan", {0, 0, 0});
    room.sam.ref().set_velocity(c.velocity);
    room.sam.place({0, 0, 0}, c.face);
    EXPECT_FALSE(room.seated(room.sam));
    // A speed of 1 shows that the refusal came before any physics change.
    EXPECT_EQ(room.sam.ref().get_physics_override().speed, 1);
    EXPECT_EQ(room.s.node({0, 0, 0}).name, c.seat);
  }
}

TEST(Seats, SneakingPlayerIsNotSeated) {
  // A sneaking player's right-click places the wielded item instead, so the seat operation
  // is asked directly here.
  SeatRoom room;
  engine::PlayerControls sneak;
  sneak.sneak = true;
  room.sam.controls(sneak);
  // The pointed thing is the seat's top face and the player is at rest, so sneaking alone is left
  // to cause the refusal.
  room.pkg().sit(Vec3{0, 0, 0}, room.s.node({0, 0, 0}), room.sam.ref(),
                 engine::PointedThing::node({0, 0, 0}, {0, 1, 0}));
  EXPECT_FALSE(room.seated(room.sam));
  room.pkg().sit(Vec3{0, 0, 0}, room.s.node({0, 0, 0}), room.sam.ref(), engine::PointedThing{});
  EXPECT_FALSE(room.seated(room.sam)) << "no pointed thing";
}

TEST(Seats, SideClickWhileSeatedKeepsThePlayerSeated) {
  SeatRoom room;
  room.sam.place({0, 0, 0}, Face::PosY);
  ASSERT_TRUE(room.seated(room.sam));
  // The clicked face matters for standing up as well: a side click neither frees nor moves the
  // sitter.
  room.sam.place({0, 0, 0}, Face::NegZ);
  EXPECT_TRUE(room.seated(room.sam));
  EXPECT_EQ(room.sam.ref().get_pos(), (Vec3{0, 0, 0}));
}

TEST(Seats, AnySeatStandsUpASeatedPlayer) {
  SeatRoom room;
  // Another kind of seat, three nodes away, so the final x tells whose floor was used: 3 for the
  // clicked seat, 0 for the one sat on.
  room.s.set_node({3, 0, 0}, Node(hf("sofa_m_pink"), 0, 2));
  room.sam.place({0, 0, 0}, Face::PosY);
  ASSERT_TRUE(room.seated(room.sam));
  room.sam.place({3, 0, 0}, Face::PosY);
  EXPECT_FALSE(room.seated(room.sam));
  EXPECT_EQ(room.sam.ref().get_pos(), (Vec3{3, -0.5, 0})) << "moved to the clicked seat's floor";
  EXPECT_EQ(room.model().get_animation(room.sam.ref())->animation, "stand");
}

TEST(Seats, SecondPlayerCannotTakeAnOccupiedSeat) {
  SeatRoom room;
  // Here the seat is taken by really sitting down, unlike the "taken" row above; dan must stay
  // where he was and sam must keep the seat.
  room.sam.place({0, 0, 0}, Face::PosY);
  ASSERT_TRUE(room.seated(room.sam));
  TestPlayer dan = room.stand("dan", {-2, -0.5, 0});
  dan.place({0, 0, 0}, Face::PosY);
  EXPECT_FALSE(room.seated(dan));
  EXPECT_EQ(dan.ref().get_pos(), (Vec3{-2, -0.5, 0}));
  EXPECT_TRUE(room.seated(room.sam));
}

TEST(Seats, DiggingCheck) {
  struct Case {
    const char* what;
    Vec3 occupant;  // where the other player is
    bool occupant_attached;
    bool digs;
  };
  // Digging is refused only when the other player is both attached and near: 0.05 away still
  // blocks and 0.2 does not, so the limit lies between them.
  const Case cases[] = {
      {"seated on it", {0, 0, 0}, true, false},
      {"seated 0.05 away", {0.05, 0, 0}, true, false},
      {"attached but 0.2 away", {0.2, 0, 0}, true, true},
      {"standing on its spot, not attached", {0, 0, 0}, false, true},
  };
  // One seat from each family, since the plain chairs, the coloured chairs and the sofa parts must
  // all make the check.
  for (const std::string& seat :
       {hf("chair_pine_wood"), hf("chair2_red"), hf("sofa_r_red")}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(seat + ": " + c.what);
      SeatRoom room(0, seat);
      TestPlayer dan = room.stand("dan", c.occupant);
      // The flag is written directly so that it can vary apart from the position; sitting down by
      // a click would always put dan at the centre.
      room.model().player_attached["dan"] = c.occupant_attached;
      room.sam.wield(9);  // the bare hand
      room.sam.dig({0, 0, 0});
      EXPECT_EQ(room.s.node({0, 0, 0}).name, c.digs ? "air" : seat);
    }
  }
}

TEST(Seats, SeatDigsOnceThePlayerStoodUp) {
  SeatRoom room(0, hf("chair2_green"));
  room.sam.place({0, 0, 0}, Face::PosY);
  TestPlayer dan = room.stand("dan", {-2, -0.5, 0});
  dan.dig({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, hf("chair2_green"));
  // A refused dig must also give nothing, or the seat could be duplicated.
  EXPECT_TRUE(room.main_items(dan).empty());
  room.sam.place({0, 0, 0}, Face::PosY);  // stands up
  dan.dig({0, 0, 0});
  EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
  EXPECT_EQ(room.main_items(dan), (std::vector<std::string>{hf("chair2_green")}));
}

TEST(Seats, Drops) {
  struct Case {
    std::string node;
    std::string gives;
  };
  // The sofa parts l, m, r and c give the plain sofa of their colour; the plain sofa, the
  // footstool and the chair give themselves.
  const Case cases[] = {
      {hf("sofa_l_white"), hf("sofa_white")}, {hf("sofa_m_black"), hf("sofa_black")},
      {hf("sofa_r_cyan"), hf("sofa_cyan")},   {hf("sofa_c_violet"), hf("sofa_violet")},
      {hf("sofa_orange"), hf("sofa_orange")}, {hf("fs_magenta"), hf("fs_magenta")},
      {hf("chair_cobble"), hf("chair_cobble")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Room room;
    TestPlayer dan = room.stand("dan", {2, -0.5, 0});
    room.s.set_node({0, 0, 0}, c.node);
    dan.dig({0, 0, 0});
    EXPECT_EQ(room.s.node({0, 0, 0}).name, "air");
    // The whole inventory list is compared, so a second item beside the expected one fails too.
    EXPECT_EQ(room.main_items(dan), (std::vector<std::string>{c.gives}));
  }
}

}  // namespace
