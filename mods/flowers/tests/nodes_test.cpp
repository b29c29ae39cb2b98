// The flower, mushroom and waterlily nodes, their old names, and eating mushrooms.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "mods/default/default.h"
#include "mods/flowers/tests/fixture.h"

namespace {

using engine::Aabb;
using engine::Groups;
using engine::NodeBox;
using engine::NodeDef;
using engine::testing::TestServer;

// Checks the registered flower, mushroom and waterlily definitions, the aliases from old names,
// and what eating a mushroom does to a player's health. The tests start a server with time
// standing still, look nodes up through def and compare fields with values written out here,
// leaving selection boxes to expect_box. sixteenths turns corners counted in sixteenths of a node
// into node units, so 5 becomes 0.3125 and -8 becomes -0.5, the bottom face. Such fractions are
// exact in binary, which is why the boxes can be compared with plain equality.
Aabb sixteenths(double x1, double y1, double z1, double x2, double y2, double z2) {
  return Aabb(x1 / 16, y1 / 16, z1 / 16, x2 / 16, y2 / 16, z2 / 16);
}

// The node's definition; throws (failing the test) when it is not registered.
const NodeDef& def(TestServer& s, const std::string& name) {
  const NodeDef* d = s.content().find_node(name);
  // GoogleTest's ASSERT macros need a function returning void, so a missing node is reported by
  // throwing. The exception ends the calling test before a null pointer can be followed.
  if (!d) throw std::runtime_error("not registered: " + name);
  return *d;
}

void expect_box(const std::optional<NodeBox>& box, const Aabb& want) {
  // On failure this leaves only expect_box; the calling test carries on with its next check.
  ASSERT_TRUE(box);
  EXPECT_EQ(box->type, NodeBox::Type::Fixed);
  // Guards the index in the next check and also rules out extra boxes.
  ASSERT_EQ(box->fixed.size(), 1u);
  EXPECT_EQ(box->fixed[0], want);
}

TEST(FlowerNodes, EightFlowersWithTheirColoursAndBoxes) {
  struct Row {
    const char* name;
    const char* description;
    Aabb box;
    const char* colour;
  };
  // The order matters: row i is compared with datas[i] below.
  const Row rows[] = {
      {"rose", "Red Rose", sixteenths(-2, -8, -2, 2, 5, 2), "color_red"},
      {"tulip", "Orange Tulip", sixteenths(-2, -8, -2, 2, 3, 2), "color_orange"},
      {"dandelion_yellow", "Yellow Dandelion", sixteenths(-4, -8, -4, 4, -2, 4), "color_yellow"},
      {"chrysanthemum_green", "Green Chrysanthemum", sixteenths(-4, -8, -4, 4, -1, 4),
       "color_green"},
      {"geranium", "Blue Geranium", sixteenths(-2, -8, -2, 2, 2, 2), "color_blue"},
      {"viola", "Viola", sixteenths(-5, -8, -5, 5, -1, 5), "color_violet"},
      {"dandelion_white", "White Dandelion", sixteenths(-5, -8, -5, 5, -2, 5), "color_white"},
      {"tulip_black", "Black Tulip", sixteenths(-2, -8, -2, 2, 3, 2), "color_black"},
  };
  TestServer s(flowers_test::still_time());
  const auto& datas = flowers_test::pkg(s).datas;
  // Keeps datas[i] in range in the loop and catches a flower added to the package without a row
  // here.
  ASSERT_EQ(datas.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    // Only the colour differs from flower to flower. The same map is used for the package's row
    // and for the registered node, so the two cannot drift apart unnoticed.
    const Groups groups = {{r.colour, 1},  {"flammable", 1}, {"snappy", 3},
                           {"flower", 1},  {"flora", 1},     {"attached_node", 1}};
    // The rows carry the full groups after load.
    EXPECT_EQ(datas[i].name, r.name);
    EXPECT_EQ(datas[i].description, r.description);
    EXPECT_EQ(datas[i].selection_box, r.box);
    EXPECT_EQ(datas[i].groups, groups);

    // One texture name serves as tile, inventory image and wield image.
    const std::string texture = std::string("flowers_") + r.name + ".png";
    const NodeDef& d = def(s, std::string("flowers:") + r.name);
    EXPECT_EQ(d.description, r.description);
    EXPECT_EQ(d.groups, groups);
    EXPECT_EQ(d.drawtype, "plantlike");
    EXPECT_EQ(d.waving, 1);
    EXPECT_EQ(d.tiles, std::vector<engine::TileDef>{texture});
    EXPECT_EQ(d.inventory_image, texture);
    EXPECT_EQ(d.wield_image, texture);
    EXPECT_EQ(d.paramtype, "light");
    EXPECT_TRUE(d.sunlight_propagates);
    EXPECT_FALSE(d.walkable);
    EXPECT_TRUE(d.buildable_to);
    EXPECT_EQ(d.sounds, default_::Default::node_sound_leaves_defaults());
    expect_box(d.selection_box, r.box);
  }
}

TEST(FlowerNodes, Mushrooms) {
  struct Row {
    const char* name;
    const char* description;
    Groups groups;
    Aabb box;
  };
  const Row rows[] = {
      {"flowers:mushroom_red", "Red Mushroom",
       {{"mushroom", 1}, {"snappy", 3}, {"attached_node", 1}, {"flammable", 1}},
       sixteenths(-4, -8, -4, 4, -1, 4)},
      {"flowers:mushroom_brown", "Brown Mushroom",
       {{"mushroom", 1}, {"food_mushroom", 1}, {"snappy", 3}, {"attached_node", 1},
        {"flammable", 1}},
       sixteenths(-3, -8, -3, 3, -2, 3)},
  };
  TestServer s(flowers_test::still_time());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const NodeDef& d = def(s, r.name);
    EXPECT_EQ(d.description, r.description);
    EXPECT_EQ(d.groups, r.groups);
    EXPECT_EQ(d.drawtype, "plantlike");
    // Unlike the flowers, which have waving 1, mushrooms stand still.
    EXPECT_EQ(d.waving, 0);
    EXPECT_TRUE(d.sunlight_propagates);
    EXPECT_FALSE(d.walkable);
    EXPECT_TRUE(d.buildable_to);
    // Shows only that a handler is set; its effect on health is checked in
    // EatingAMushroomChangesHealth.
    EXPECT_TRUE(d.on_use);
    expect_box(d.selection_box, r.box);
  }
}

TEST(FlowerNodes, EatingAMushroomChangesHealth) {
  struct Case {
    const char* item;
    int hp_before, hp_after;
  };
  // The red one costs 5 points, 20 to 15, and the brown one gives 1, 10 to 11. Starting the brown
  // case at 10 leaves room for the gain to show.
  const Case cases[] = {
      {"flowers:mushroom_red", 20, 15},
      {"flowers:mushroom_brown", 10, 11},
  };
  for (const Case& c : cases) {
    // A new server per case keeps one player's health and items out of the next. Damage is
    // switched on because the red case expects a loss.
    TestServer s(flowers_test::still_time({{"enable_damage", "true"}}));
    auto sam = s.join("sam");
    // Three are given and one is used, so a stack of 2 must be left in hand; this shows that
    // eating takes exactly one.
    sam.set_hp(c.hp_before).give(std::string(c.item) + " 3").use();
    EXPECT_EQ(sam.hp(), c.hp_after) << c.item;
    EXPECT_EQ(sam.wielded().to_string(), std::string(c.item) + " 2");
  }
}

TEST(FlowerNodes, TheWaterlilyAndItsWavingTwin) {
  TestServer s(flowers_test::still_time());
  const NodeDef& plain = def(s, "flowers:waterlily");
  const NodeDef& waving = def(s, "flowers:waterlily_waving");
  // There is "flower" here but no "flora", so the "Flower spread" callback, which asks for
  // group:flora, does not pick the lily.
  const Groups groups = {{"snappy", 3}, {"flower", 1}, {"flammable", 1}};
  EXPECT_EQ(plain.description, "Waterlily");
  EXPECT_EQ(plain.groups, groups);
  EXPECT_EQ(plain.drawtype, "nodebox");
  EXPECT_EQ(plain.paramtype2, "facedir");
  EXPECT_EQ(plain.tiles, (std::vector<engine::TileDef>{"flowers_waterlily.png",
                                                        "flowers_waterlily_bottom.png"}));
  EXPECT_EQ(plain.inventory_image, "flowers_waterlily.png");
  EXPECT_EQ(plain.use_texture_alpha, "clip");
  EXPECT_TRUE(plain.liquids_pointable);
  EXPECT_TRUE(plain.floodable);
  EXPECT_TRUE(plain.buildable_to);
  EXPECT_FALSE(plain.walkable);
  EXPECT_EQ(plain.waving, 0);
  // The plain lily drops itself, while the waving twin below names the plain one as its drop.
  EXPECT_EQ(plain.drop.kind, engine::NodeDrop::Kind::Self);
  ASSERT_EQ(plain.node_box.fixed.size(), 1u);
  // The pad reaches from -31/64 to -30/64, so it is 1/64 of a node thick and floats 1/64 above the
  // bottom face.
  EXPECT_EQ(plain.node_box.fixed[0], Aabb(-0.5, -31.0 / 64, -0.5, 0.5, -15.0 / 32, 0.5));
  // Narrower than the pad by 1/16 on each side, but reaching down to the bottom face.
  expect_box(plain.selection_box, Aabb(-7.0 / 16, -0.5, -7.0 / 16, 7.0 / 16, -15.0 / 32, 7.0 / 16));

  // A copy, so that the one added group does not change the set the plain lily was compared with.
  Groups hidden = groups;
  hidden["not_in_creative_inventory"] = 1;
  EXPECT_EQ(waving.groups, hidden);
  // Map generation places this node, as the decorations name it, so lilies in a new world are the
  // waving kind.
  EXPECT_EQ(waving.waving, 3);
  EXPECT_EQ(waving.drop.kind, engine::NodeDrop::Kind::Text);
  // Digging a waving lily therefore yields the plain item, and the hidden twin does not turn up as
  // a drop.
  EXPECT_EQ(waving.drop.text, "flowers:waterlily");
  EXPECT_EQ(waving.node_box.fixed, plain.node_box.fixed);
  // Only the presence of a placing handler is checked, not what it does.
  EXPECT_TRUE(waving.on_place);
}

TEST(FlowerNodes, OldNamesLeadToTodaysNodes) {
  // Several old names may share one target: three lead to each mushroom.
  const std::pair<const char*, const char*> aliases[] = {
      {"flowers:flower_rose", "flowers:rose"},
      {"flowers:flower_tulip", "flowers:tulip"},
      {"flowers:flower_dandelion_yellow", "flowers:dandelion_yellow"},
      {"flowers:flower_geranium", "flowers:geranium"},
      {"flowers:flower_viola", "flowers:viola"},
      {"flowers:flower_dandelion_white", "flowers:dandelion_white"},
      {"flowers:mushroom_spores_brown", "flowers:mushroom_brown"},
      {"flowers:mushroom_fertile_brown", "flowers:mushroom_brown"},
      {"mushroom:brown_natural", "flowers:mushroom_brown"},
      {"flowers:mushroom_spores_red", "flowers:mushroom_red"},
      {"flowers:mushroom_fertile_red", "flowers:mushroom_red"},
      {"mushroom:red_natural", "flowers:mushroom_red"},
  };
  TestServer s(flowers_test::still_time());
  for (const auto& [old_name, now] : aliases) {
    EXPECT_EQ(s.content().resolve_alias(old_name), now);
    // Besides resolving to the right name, the old name must lead to an actual definition when
    // looked up directly.
    EXPECT_NE(s.content().find_node(old_name), nullptr) << old_name;
  }
}

}  // namespace
