// The deprecated helpers kept for older packages: each reports its use in the log and still
// does its work.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/object_store.h"
#include "engine/world/map.h"
#include "mods/default/tests/fixture.h"

namespace {

using default_test::base;
using engine::LogLevel;
using engine::Pos;
using engine::testing::TestServer;

TEST(LegacyHelpers, RegisterFallingNodeWarnsAndLeavesTheNodeAsItIs) {
  TestServer s({"default"});
  s.log().start_capture();
  base(s).register_falling_node("default:stone", "default_stone.png");
  EXPECT_TRUE(
      s.log().captured_contains(LogLevel::Error, "WARNING: default.register_falling_node is deprecated"));
  // The warning comes after the line that says who called.
  const auto& lines = s.log().captured();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back().text, "WARNING: default.register_falling_node is deprecated");
  EXPECT_EQ(lines[lines.size() - 2].level, LogLevel::Error);
  // The engine's definition keeps its groups: stone still does not fall.
  EXPECT_EQ(s->content().get_item_group("default:stone", "falling_node"), 0);

  // An unknown name is reported the same way and changes nothing.
  s.log().clear_captured();
  base(s).register_falling_node("nosuch:node", "");
  EXPECT_TRUE(
      s.log().captured_contains(LogLevel::Error, "WARNING: default.register_falling_node is deprecated"));
  EXPECT_EQ(s->content().find_node("nosuch:node"), nullptr);
}

TEST(LegacyHelpers, IntersectsProtectionAnswersTheAreaQueryAndWarns) {
  TestServer s({"default"});
  // (2, 0, 0) is protected against everybody but ann.
  s->core().is_protected = [](Pos pos, const std::string& name) {
    return pos == Pos{2, 0, 0} && name != "ann";
  };
  struct Case {
    const char* name;
    Pos minp, maxp;
    std::string player;
    std::optional<Pos> expected;
  };
  const std::vector<Case> cases = {
      {"box over the protected node", {0, 0, 0}, {4, 0, 0}, "sam", Pos{2, 0, 0}},
      {"corners given the wrong way round", {4, 0, 0}, {0, 0, 0}, "sam", Pos{2, 0, 0}},
      {"the owner", {0, 0, 0}, {4, 0, 0}, "ann", std::nullopt},
      {"box beside it", {3, 0, 0}, {6, 0, 0}, "sam", std::nullopt},
  };
  for (const Case& c : cases) {
    s.log().start_capture();
    s.log().clear_captured();
    EXPECT_EQ(base(s).intersects_protection(c.minp, c.maxp, c.player, 1), c.expected) << c.name;
    EXPECT_EQ(base(s).intersects_protection(c.minp, c.maxp, c.player, 1),
              s->core().is_area_protected(c.minp, c.maxp, c.player, 1))
        << c.name;
    EXPECT_TRUE(s.log().captured_contains(LogLevel::Warning, "deprecated")) << c.name;
    EXPECT_TRUE(s.log().captured_contains(LogLevel::Warning, "is_area_protected")) << c.name;
  }
}

TEST(LegacyHelpers, SpawnFallingNodeTurnsTheNodeIntoAFallingObject) {
  TestServer s({"default"});
  const Pos pos{0, 10, 0};
  s.set_node(pos, "default:sand");
  // The second argument is not used: the node at the position falls, whatever it is named.
  base(s).spawn_falling_node(pos, "default:gravel");
  EXPECT_EQ(s.node(pos).name, "air");
  bool falling = false;
  for (const engine::ObjectRef& obj : s->objects().get_objects_inside_radius(engine::Vec3(pos), 2))
    falling = falling || obj.get_entity_name() == engine::BUILTIN_FALLING_NODE;
  EXPECT_TRUE(falling);
}

TEST(LegacyHelpers, EmptyFormPiecesAndLiquidValues) {
  TestServer s({"default"});
  auto& d = base(s);
  EXPECT_EQ(d.gui_bg, "");
  EXPECT_EQ(d.gui_bg_img, "");
  EXPECT_EQ(d.gui_slots, "");
  EXPECT_FALSE(d.WATER_ALPHA.has_value());
  // Read from the registered sources, not written down twice.
  EXPECT_EQ(d.WATER_VISC, s->content().find_node("default:water_source")->liquid_viscosity);
  EXPECT_EQ(d.LAVA_VISC, s->content().find_node("default:lava_source")->liquid_viscosity);
}

}  // namespace
