// The base package's legacy names for the player model reach the player-model package's own
// objects when it is loaded, and stay empty when it is not.

#include <gtest/gtest.h>

#include "mods/default/tests/fixture.h"
#include "mods/player_api/player_api.h"

namespace {

TEST(LegacyNames, PlayerModelNamesShareThePlayerModelPackagesObjects) {
  engine::testing::TestServer s({"player_api", "default"});
  auto& base = default_test::base(s);
  auto& pa = s->package<player_api::PlayerApi>();
  ASSERT_EQ(base.player_attached, &pa.player_attached);
  ASSERT_EQ(base.registered_player_models, &pa.registered_models);

  auto sam = s.join("sam");
  // A write through the old name is seen through the new one, and back.
  (*base.player_attached)["sam"] = true;
  EXPECT_TRUE(pa.player_attached.at("sam"));
  pa.player_attached["sam"] = false;
  EXPECT_FALSE(base.player_attached->at("sam"));

  // The old animation setter is the player model's: it changes the model's animation record.
  ASSERT_TRUE(base.player_set_animation);
  base.player_set_animation(sam.ref(), "sit", 30.0);
  player_api::Appearance* look = base.player_get_animation(sam.ref());
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look, pa.get_animation(sam.ref()));
  EXPECT_EQ(look->animation, "sit");
}

TEST(LegacyNames, PlayerModelNamesStayEmptyWithoutThePlayerModelPackage) {
  engine::testing::TestServer s({"default"});
  auto& base = default_test::base(s);
  EXPECT_EQ(base.player_attached, nullptr);
  EXPECT_EQ(base.registered_player_models, nullptr);
  EXPECT_FALSE(base.player_set_animation);
  EXPECT_EQ(base.WATER_VISC, 1);
  EXPECT_EQ(base.LAVA_VISC, 7);
}

}  // namespace
