// The selection markers and the wand.

#include <cmath>

#include "engine/content/item_def.h"
#include "engine/content/registry.h"
#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

// The corners of a region get a cube each, and four upright planes stand around its sides. Nothing
// marks the top or the bottom.
TEST(Markers, CubesAndPlanesFollowTheCorners) {
  Editor e;
  e.bw.pos1["sam"] = {1, 2, 3};
  e.say("//mark");
  ASSERT_EQ(e.entities("blockwright:pos1").size(), 1u);
  EXPECT_EQ(e.entities("blockwright:pos1")[0].get_pos(), (Vec3{1, 2, 3}));
  EXPECT_TRUE(e.entities("blockwright:pos2").empty());
  EXPECT_TRUE(e.entities("blockwright:region_cube").empty());

  // No second //mark is needed: setting a corner by command redraws the markers.
  e.say("//fixedpos set2 1 2 3");  // a one-node region
  EXPECT_EQ(e.entities("blockwright:pos1").size(), 1u);
  EXPECT_EQ(e.entities("blockwright:pos2").size(), 1u);
  auto planes = e.entities("blockwright:region_cube");
  ASSERT_EQ(planes.size(), 4u);
  // The first two planes face along z and the last two along x, each half a node outside the
  // outermost node centres. With z at 3 that gives 2.5 and 3.5.
  const Vec3 at[] = {{1, 2, 2.5}, {1, 2, 3.5}, {0.5, 2, 3}, {1.5, 2, 3}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(planes[i].get_pos(), at[i]) << i;
    auto props = planes[i].get_properties();
    EXPECT_EQ(props.visual_size.x, 1) << i;
    EXPECT_EQ(props.visual_size.y, 1) << i;
    // The planes are not saved with the map.
    EXPECT_FALSE(props.static_save);
    // The planes facing x are the same upright sheet turned by a quarter.
    EXPECT_NEAR(planes[i].get_yaw(), i < 2 ? 0 : M_PI / 2, 1e-9) << i;
  }
  EXPECT_EQ(planes[0].get_properties().selectionbox,
            (engine::Aabb{-0.5, -0.5, -0.2, 0.5, 0.5, 0.2}));
  // The box of a turned plane is thin along x instead of z, so its yaw is already worked into the
  // box.
  EXPECT_EQ(planes[2].get_properties().selectionbox,
            (engine::Aabb{-0.2, -0.5, -0.5, 0.2, 0.5, 0.5}));

  // A wider region: the planes span it.
  e.say("//fixedpos set2 4 3 3");
  planes = e.entities("blockwright:region_cube");
  ASSERT_EQ(planes.size(), 4u);
  // The region is now x 1..4, y 2..3, z 3. The first plane is centred at (1+4)/2 = 2.5 and (2+3)/2
  // = 2.5, and it is 4 wide and 2 high.
  EXPECT_EQ(planes[0].get_pos(), (Vec3{2.5, 2.5, 2.5}));
  EXPECT_EQ(planes[0].get_properties().visual_size.x, 4);
  EXPECT_EQ(planes[0].get_properties().visual_size.y, 2);
  // A plane facing x spans the z side, which is still one node.
  EXPECT_EQ(planes[2].get_properties().visual_size.x, 1);
  // The old corner cube was replaced, not joined by a second.
  EXPECT_EQ(e.entities("blockwright:pos2").size(), 1u);
}

TEST(Markers, PlanesStopAtTheSizeLimit) {
  struct Case {
    int32_t far_x;
    size_t planes;
  };
  // With the send range set to 4, a far corner at 96 still gets planes and one at 97 gets none at
  // all, rather than shortened ones. The corner cubes are drawn either way.
  const Case cases[] = {{96, 4}, {97, 0}};
  for (const Case& c : cases) {
    TestOptions o = options();
    o.settings = {{"active_object_send_range_blocks", "4"}};
    Editor e(o);
    e.select({0, 0, 0}, {c.far_x, 0, 0});
    e.say("//mark");
    EXPECT_EQ(e.entities("blockwright:region_cube").size(), c.planes) << c.far_x;
    EXPECT_EQ(e.entities("blockwright:pos2").size(), 1u) << c.far_x;
  }
}

TEST(Markers, PunchesRemoveMarkersNotTheSelection) {
  Editor e;
  e.select({1, 0, 0}, {2, 1, 1});
  e.say("//mark");
  auto planes = e.entities("blockwright:region_cube");
  ASSERT_EQ(planes.size(), 4u);
  // The four planes are one marker: punching one of them removes them all.
  e.sam.punch(planes[1]);
  EXPECT_TRUE(e.entities("blockwright:region_cube").empty());
  // The record of the marker goes along with the entities, so no reference to removed objects
  // stays behind.
  EXPECT_EQ(e.bw.marker_region.count("sam"), 0u);
  EXPECT_EQ(e.entities("blockwright:pos1").size(), 1u);

  e.sam.punch(e.entities("blockwright:pos1")[0]);
  EXPECT_TRUE(e.entities("blockwright:pos1").empty());
  EXPECT_EQ(e.bw.marker1.count("sam"), 0u);
  EXPECT_EQ(e.entities("blockwright:pos2").size(), 1u);
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{1, 0, 0}));
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{2, 1, 1}));
}

TEST(Markers, MarkersOfAnotherRunRemoveThemselves) {
  Editor e;
  // A marker carries the sentinel of the run that made it. One with another or an empty sentinel
  // is gone as soon as it is added, so its reference is not valid.
  for (const char* kind : {"blockwright:pos1", "blockwright:pos2", "blockwright:region_cube"}) {
    EXPECT_FALSE(e.s->objects().add_entity({0, 0, 0}, kind, "bw123").valid()) << kind;
    EXPECT_FALSE(e.s->objects().add_entity({0, 0, 0}, kind, "").valid()) << kind;
    EXPECT_TRUE(e.s->objects().add_entity({0, 0, 0}, kind, e.cmd.init_sentinel()).valid()) << kind;
  }
}

// The base class has already joined sam when this body runs, so the wand can go straight to him.
struct WandEditor : Editor {
  WandEditor() { sam.give("blockwright:wand"); }
};

TEST(Wand, ClicksSetTheCorners) {
  WandEditor e;
  e.put({1, 0, 0}, "test:stone");
  e.put({2, 0, 0}, "test:stone");
  e.sam.use({1, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{1, 0, 0}));
  EXPECT_TRUE(e.sam.chats().empty());
  EXPECT_EQ(e.entities("blockwright:pos1").size(), 1u);

  e.sam.sneak(true).use({1, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{1, 1, 0}));  // the empty side in front of the face
  // Sneaking stays on until it is switched off; otherwise this click would pick {2, 1, 0}.
  e.sam.sneak(false).place({2, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{2, 0, 0}));
  // The wand's placing click is spent on position 2.
  EXPECT_EQ(e.name({2, 1, 0}), "air");  // nothing placed
  EXPECT_EQ(e.entities("blockwright:region_cube").size(), 4u);
  EXPECT_EQ(e.sam.wielded().name(), "blockwright:wand");
}

TEST(Wand, TwoClicksIntoTheAirWithinASecondReset) {
  struct Case {
    uint64_t gap_us;
    bool reset;
  };
  // The two gaps, 0.9 and 1.1 seconds, lie on either side of the one-second limit.
  const Case cases[] = {{900000, true}, {1100000, false}};
  for (const Case& c : cases) {
    WandEditor e;
    e.select({0, 0, 0}, {1, 1, 1});
    // A reset must also end a waiting choice of corner, not just clear the positions.
    e.bw.set_pos["sam"] = "pos1";
    e.sam.use();
    e.s.clock().advance_micros(c.gap_us);
    e.sam.use();
    EXPECT_EQ(e.sam.chats(),
              c.reset ? std::vector<std::string>{P + "region reset"} : std::vector<std::string>{})
        << c.gap_us;
    EXPECT_EQ(e.bw.pos1.count("sam") == 0, c.reset) << c.gap_us;
    EXPECT_EQ(e.bw.set_pos.count("sam") == 0, c.reset) << c.gap_us;
  }
  // A third click within a second of the second resets again.
  WandEditor e;
  e.sam.use();
  e.s.clock().advance_micros(1100000);
  e.sam.use();
  e.s.clock().advance_micros(500000);
  // The clicks fall at 0, 1.1 and 1.6 seconds. The second came too late to reset but starts a new
  // wait, and the third is 0.5 seconds after it.
  e.sam.use();
  EXPECT_EQ(e.sam.chats(), std::vector<std::string>{P + "region reset"});
}

TEST(Wand, ClickingCornerMarkers) {
  WandEditor e;
  TestPlayer bob = e.s.join("bob");
  e.s->grant_privilege("bob", "blockwright", "");
  bob.set_pos({0, 0, 0});
  e.bw.pos2["bob"] = {3, 0, 0};
  e.bw.mark_pos2("bob", true);
  e.bw.pos1["sam"] = {1, 0, 0};
  e.bw.marker_update("sam");
  // Sam has no position 2, so this one cube is bob's and the index 0 below is sure to mean his.
  ASSERT_EQ(e.entities("blockwright:pos2").size(), 1u);

  // Sam has no position 2: clicking bob's position-2 cube clears sam's position 1.
  e.sam.use(e.entities("blockwright:pos2")[0]);
  EXPECT_EQ(e.bw.pos1.count("sam"), 0u);
  EXPECT_EQ(e.bw.marker1.count("sam"), 0u);
  EXPECT_TRUE(e.entities("blockwright:pos1").empty());

  e.bw.pos2["sam"] = {5, 1, 0};
  // The clicked cube stands at bob's {3, 0, 0}, but sam gets his own position 2, {5, 1, 0}. The
  // kind of cube decides what is copied, not its owner or place.
  e.sam.use(e.entities("blockwright:pos2")[0]);
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{5, 1, 0}));

  // The secondary use at a position-1 cube copies position 1 to position 2.
  e.bw.pos1["sam"] = {7, 0, 0};
  e.bw.marker_update("sam");
  const engine::ItemDef* wand = e.s.content().find_item("blockwright:wand");
  ASSERT_TRUE(wand && wand->on_secondary_use);
  auto pos1_cube = e.entities("blockwright:pos1");
  ASSERT_EQ(pos1_cube.size(), 1u);
  // The wand's callback is called directly, with the cube as the thing pointed at.
  wand->on_secondary_use(e.sam.wielded(), e.sam.ref(),
                         engine::PointedThing::of_object(pos1_cube[0].id()));
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{7, 0, 0}));
}

}  // namespace
