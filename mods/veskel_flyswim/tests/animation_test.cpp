// Joining players get the package's model; the chooser picks the fly, swim, climb and crouch
// animations from the player's position and controls; the demonstration cape lends "fly".

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/testing/test_server.h"
#include "mods/player_api/player_api.h"
#include "mods/veskel_flyswim/tests/fixture.h"
#include "mods/veskel_flyswim/veskel_flyswim.h"

namespace {

using engine::PlayerControls;
using engine::Pos;
using engine::Vec3;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using namespace veskel_flyswim_test;

// The record pointer and its animation are both tested before use, so a player lacking either
// fails the comparison instead of crashing the test.
std::string animation_of(TestServer& s, TestPlayer& p) {
  player_api::Appearance* a = s->package<player_api::PlayerApi>().get_animation(p.ref());
  return a && a->animation ? *a->animation : "";
}

// A stone floor under y 0 around the origin.
void floor(TestServer& s) {
  for (int x = -2; x <= 2; ++x)
    for (int z = -2; z <= 2; ++z) s.set_node({x, -1, z}, "test:stone");
}

TEST(FlyswimAnimation, JoiningPlayersGetThePackagesModel) {
  TestServer s(options());
  TestPlayer sam = s.join("sam");
  const engine::ObjectProperties props = sam.ref().get_properties();
  EXPECT_EQ(props.visual, "mesh");
  EXPECT_EQ(props.mesh, "character_sf.b3d");
  EXPECT_EQ(props.textures, (std::vector<std::string>{"character.png", "veskel_trans.png"}));
  EXPECT_EQ(animation_of(s, sam), "stand");
}

// movement_animation tries swim, climb, fly and crouch in that order and the first match wins.
// What none of them claims falls through to the plain walk, mine and stand choice.
TEST(FlyswimAnimation, ChosenFromPositionAndControls) {
  struct Case {
    const char* what;
    std::function<void(TestServer&)> world;  // besides the floor
    Vec3 pos;
    PlayerControls controls;
    // Flying needs this privilege as well as movement and two free nodes from the feet downward,
    // so the row in the air without it ends at "walk".
    bool fly_priv;
    std::string expected;
  };
  // From the ground position the head point is at y 0.5, and the swim test wants two liquid nodes
  // from there downward. This column covers them; the single node of `shallow` cannot.
  auto water = [](TestServer& s) {
    for (int y = 0; y < 3; ++y) s.set_node({0, y, 0}, "test:water");
  };
  auto shallow = [](TestServer& s) { s.set_node({0, 0, 0}, "test:water"); };
  auto ladder = [](TestServer& s) { s.set_node({0, 0, 0}, "test:ladder"); };
  // At yaw 0 the player faces +z, so this is the node one above and one ahead that crouch_wa
  // reads.
  auto slab_ahead = [](TestServer& s) { s.set_node({0, 1, 1}, "test:slab"); };
  // Stone in the same place shows that the slab group decides, not an obstacle as such.
  auto stone_ahead = [](TestServer& s) { s.set_node({0, 1, 1}, "test:stone"); };
  auto nothing = [](TestServer&) {};
  // Nodes are centred on whole coordinates, so the floor at y -1 has its top face at -0.5, where
  // the feet rest.
  const Vec3 ground{0, -0.5, 0};
  const Vec3 high{0, 6, 0};
  const Case cases[] = {
      {"standing", nothing, ground, {}, false, "stand"},
      {"walking", nothing, ground, {.up = true}, false, "walk"},
      {"digging", nothing, ground, {.dig = true}, false, "mine"},
      {"walking and digging", nothing, ground, {.left = true, .dig = true}, false, "walk_mine"},
      {"swimming under water", water, ground, {.up = true}, false, "swim"},
      {"still under water", water, ground, {}, false, "stand"},
      {"wading with the head above water", shallow, ground, {.up = true}, false, "walk"},
      {"flying", nothing, high, {.right = true}, true, "fly"},
      {"hovering", nothing, high, {}, true, "stand"},
      {"moving in the air without the privilege", nothing, high, {.up = true}, false, "walk"},
      {"walking on the floor with the privilege", nothing, ground, {.up = true}, true, "walk"},
      {"climbing a ladder", ladder, ground, {.up = true}, false, "climb"},
      {"jumping on a ladder", ladder, ground, {.jump = true}, false, "climb"},
      {"standing at a ladder", ladder, ground, {}, false, "stand"},
      {"sneaking", nothing, ground, {.sneak = true}, false, "crouch"},
      {"sneaking forward", nothing, ground, {.up = true, .sneak = true}, false, "crouch_walk"},
      {"walking into a slab edge at head height", slab_ahead, ground, {.up = true}, false,
       "crouch_walk"},
      {"standing at a slab edge", slab_ahead, ground, {}, false, "stand"},
      {"walking into a solid node at head height", stone_ahead, ground, {.up = true}, false,
       "walk"},
  };
  for (const Case& c : cases) {
    // A new server for each row keeps nodes, privileges and the last animation from leaking into
    // the next one.
    TestServer s(options());
    floor(s);
    c.world(s);
    TestPlayer sam = s.join("sam");
    if (c.fly_priv) s->grant_privilege("sam", "fly", "");
    // The chooser reads position, look and controls during the step, so all three are set before
    // it.
    sam.set_pos(c.pos).look(0, 0).controls(c.controls);
    s.step(0.1);
    EXPECT_EQ(animation_of(s, sam), c.expected) << c.what;
  }
}

TEST(FlyswimAnimation, HeldAndDeadPlayers) {
  TestServer s(options());
  floor(s);
  TestPlayer sam = s.join("sam");
  // These controls stay held for the whole test, so each later result shows a branch that wins
  // over "crouch_walk".
  sam.set_pos({0, -0.5, 0}).controls({.up = true, .sneak = true});
  s.step(0.1);
  ASSERT_EQ(animation_of(s, sam), "crouch_walk");

  auto& pa = s->package<player_api::PlayerApi>();
  // The chooser skips an attached player before it looks at health or controls, so the pose set by
  // hand survives the step.
  pa.player_attached["sam"] = true;
  pa.set_animation(sam.ref(), "sit");
  s.step(0.1);
  EXPECT_EQ(animation_of(s, sam), "sit") << "a held player's pose is left alone";

  // Released first, because the attachment test comes before the one for zero health: a dead
  // player still held would keep "sit".
  pa.player_attached["sam"] = false;
  sam.set_hp(0);
  s.step(0.1);
  EXPECT_EQ(animation_of(s, sam), "lay");
}

TEST(FlyswimAnimation, PlayersOnAnotherModelGetThePlainAnimations) {
  TestServer s(options());
  floor(s);
  for (int y = 0; y < 3; ++y) s.set_node({0, y, 0}, "test:water");
  TestPlayer sam = s.join("sam");
  auto& pa = s->package<player_api::PlayerApi>();
  // Done after joining, since the join hook gives every player the package's own model.
  pa.set_model(sam.ref(), "character.b3d");
  sam.set_pos({0, -0.5, 0}).controls({.up = true});
  s.step(0.1);
  EXPECT_EQ(animation_of(s, sam), "walk") << "the plain model has no swimming animation";
  // Sneaking on the spot asks for "crouch", which this model lacks, so the plain choice gives
  // "stand" at 30 / 2 = 15.
  sam.controls({.sneak = true});
  s.step(0.1);
  EXPECT_EQ(animation_of(s, sam), "stand");
  EXPECT_EQ(pa.get_animation(sam.ref())->animation_speed, 15) << "sneaking halves the speed";
}

// demo_cape is called directly because load leaves is_veskel false and so does not register the
// cape.
TEST(FlyswimCape, Definition) {
  TestServer s(options());
  const veskel_flyswim::ArmorPiece cape = s->package<veskel_flyswim::VeskelFlyswim>().demo_cape();
  EXPECT_EQ(cape.description, "Someones Cape");
  EXPECT_EQ(cape.inventory_image, "veskel_flyswim_demo_cape_inv.png");
  EXPECT_EQ(cape.groups,
            (engine::Groups{{"armor_capes", 1}, {"physics_speed", 1}, {"armor_use", 1000}}));
  EXPECT_EQ(cape.armor_groups, (engine::Groups{{"fleshy", 5}}));
  EXPECT_EQ(cape.damage_groups, (engine::Groups{{"cracky", 3}, {"snappy", 3}, {"choppy", 2},
                                                {"crumbly", 2}, {"level", 1}}));
}

TEST(FlyswimCape, WearingItLendsFly) {
  struct Case {
    const char* what;
    bool fly_before;
    bool fly_while_worn;
    // Equal to fly_before in both rows: taking the cape off removes what it lent, not a privilege
    // the player already had.
    bool fly_after;
  };
  const Case cases[] = {
      {"a player without fly", false, true, false},
      {"a player who could fly already keeps it", true, true, true},
  };
  for (const Case& c : cases) {
    TestServer s(options());
    TestPlayer sam = s.join("sam");
    if (c.fly_before) s->grant_privilege("sam", "fly", "");
    const veskel_flyswim::ArmorPiece cape =
        s->package<veskel_flyswim::VeskelFlyswim>().demo_cape();
    cape.on_equip(sam.ref());
    EXPECT_EQ(s->privileges().has_priv("sam", "fly"), c.fly_while_worn) << c.what;
    EXPECT_TRUE(s->privileges().has_priv("sam", "interact")) << "other privileges stay";
    cape.on_unequip(sam.ref());
    EXPECT_EQ(s->privileges().has_priv("sam", "fly"), c.fly_after) << c.what;
    EXPECT_TRUE(s->privileges().has_priv("sam", "interact")) << "other privileges stay";
  }

  // The cape's grant is remembered across a rejoin.
  TestServer s(options());
  TestPlayer sam = s.join("sam");
  const veskel_flyswim::ArmorPiece cape = s->package<veskel_flyswim::VeskelFlyswim>().demo_cape();
  cape.on_equip(sam.ref());
  // If the grant were forgotten here, the later on_unequip could take fly for the player's own
  // privilege and leave it in place.
  sam.leave();
  sam = s.join("sam");
  cape.on_unequip(sam.ref());
  EXPECT_FALSE(s->privileges().has_priv("sam", "fly"));
}

}  // namespace
