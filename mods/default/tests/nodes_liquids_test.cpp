// The liquids: their definitions and how the engine's flow moves them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/map.h"
#include "mods/default/tests/fixture.h"

namespace {

using default_::Default;
using default_test::with_default;
using engine::Groups;
using engine::Node;
using engine::Pos;
using engine::testing::TestServer;

TEST(Liquids, SharedAndOwnProperties) {
  // One row per liquid node. The source and flowing columns name both halves of the pair, and both
  // rows of a pair must carry the same two names.
  struct Case {
    const char* name;
    const char* description;
    const char* liquidtype;
    const char* source;
    const char* flowing;
    int viscosity;
    bool renewable;
    int range;  // 0: the engine's default
    int light;
    int damage;
    const char* alpha;
    int waving;
    engine::Color tint;
    Groups groups;
  };
  const engine::Color water{103, 30, 60, 90}, river{103, 30, 76, 90}, lava{191, 255, 64, 0};
  const Groups water_groups = {{"water", 3}, {"liquid", 3}, {"cools_lava", 1}};
  const Groups lava_groups = {{"lava", 3}, {"liquid", 2}, {"igniter", 1}};
  // The groups come in by value, so the flowing rows get the extra entry while the shared water
  // and lava groups stay as they are for the source rows.
  auto hidden = [](Groups g) {
    g["not_in_creative_inventory"] = 1;
    return g;
  };
  const Case cases[] = {
      {"default:water_source", "Water Source", "source", "default:water_source",
       "default:water_flowing", 1, true, 0, 0, 0, "blend", 3, water, water_groups},
      {"default:water_flowing", "Flowing Water", "flowing", "default:water_source",
       "default:water_flowing", 1, true, 0, 0, 0, "blend", 3, water, hidden(water_groups)},
      {"default:river_water_source", "River Water Source", "source", "default:river_water_source",
       "default:river_water_flowing", 1, false, 2, 0, 0, "blend", 0, river, water_groups},
      {"default:river_water_flowing", "Flowing River Water", "flowing",
       "default:river_water_source", "default:river_water_flowing", 1, false, 2, 0, 0, "blend", 0,
       river, hidden(water_groups)},
      {"default:lava_source", "Lava Source", "source", "default:lava_source",
       "default:lava_flowing", 7, false, 0, 13, 8, "opaque", 0, lava, lava_groups},
      {"default:lava_flowing", "Flowing Lava", "flowing", "default:lava_source",
       "default:lava_flowing", 7, false, 0, 13, 8, "opaque", 0, lava, hidden(lava_groups)},
  };
  TestServer s({"default"});
  // A definition with nothing set supplies the engine's own range. The rows with range 0 follow
  // that default instead of repeating its number here.
  const engine::NodeDef engine_defaults;
  for (const Case& c : cases) {
    const engine::NodeDef* d = s.content().find_node(c.name);
    // Ends the test at once for an unknown name, since the checks after it read through the
    // pointer.
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->description, c.description) << c.name;
    EXPECT_EQ(d->liquidtype, c.liquidtype) << c.name;
    EXPECT_EQ(d->liquid_alternative_source, c.source) << c.name;
    EXPECT_EQ(d->liquid_alternative_flowing, c.flowing) << c.name;
    EXPECT_EQ(d->liquid_viscosity, c.viscosity) << c.name;
    EXPECT_EQ(d->liquid_renewable, c.renewable) << c.name;
    // River water has range 2 and is compared with 2; water and lava have 0 in the table and are
    // compared with the range of the untouched definition.
    EXPECT_EQ(d->liquid_range, c.range ? c.range : engine_defaults.liquid_range) << c.name;
    EXPECT_EQ(d->light_source, c.light) << c.name;
    EXPECT_EQ(d->damage_per_second, c.damage) << c.name;
    EXPECT_EQ(d->use_texture_alpha, c.alpha) << c.name;
    EXPECT_EQ(d->waving, c.waving) << c.name;
    EXPECT_EQ(d->post_effect_color, c.tint) << c.name;
    EXPECT_EQ(d->groups, c.groups) << c.name;
    // Shared by all six.
    EXPECT_FALSE(d->walkable) << c.name;
    EXPECT_FALSE(d->pointable) << c.name;
    EXPECT_FALSE(d->diggable) << c.name;
    EXPECT_TRUE(d->buildable_to) << c.name;
    EXPECT_FALSE(d->is_ground_content) << c.name;
    EXPECT_EQ(d->paramtype, "light") << c.name;
    EXPECT_EQ(d->drowning, 1) << c.name;
    // The drop is an explicit empty text. The kind Self would mean that the liquid drops itself.
    EXPECT_EQ(d->drop.kind, engine::NodeDrop::Kind::Text) << c.name;
    EXPECT_EQ(d->drop.text, "") << c.name;
    // Wrapping one side in a string makes this a comparison of text; two plain character pointers
    // would be compared by address.
    EXPECT_EQ(d->paramtype2, c.liquidtype == std::string("flowing") ? "flowingliquid" : "")
        << c.name;
    // Lava has no water group, so its rating is 0 and an empty sound table is expected for it.
    const bool is_water = engine::group_rating(c.groups, "water") > 0;
    EXPECT_EQ(d->sounds, is_water ? Default::node_sound_water_defaults() : engine::NodeSounds{})
        << c.name;
  }
  // The legacy values read from the sources at load.
  Default& d = s->package<Default>();
  // These repeat the viscosities 1 and 7 of the table above, so changing the viscosity of the
  // water or lava source means changing both places.
  EXPECT_EQ(d.WATER_VISC, 1);
  EXPECT_EQ(d.LAVA_VISC, 7);
  EXPECT_EQ(d.WATER_ALPHA, std::nullopt);
}

// Each animated surface is a strip of 16 by 16 frames, given drawn from both sides and then
// with hidden back faces; the flowing nodes add their plain base texture.
TEST(Liquids, TexturesAndAnimationLoops) {
  struct Case {
    const char* name;
    const char* base;  // "" for a source
    const char* strip;
    const char* loop;
  };
  const Case cases[] = {
      {"default:water_source", "", "default_water_source_animated.png", "2"},
      {"default:water_flowing", "default_water.png", "default_water_flowing_animated.png", "0.5"},
      {"default:river_water_source", "", "default_river_water_source_animated.png", "2"},
      {"default:river_water_flowing", "default_river_water.png",
       "default_river_water_flowing_animated.png", "0.5"},
      {"default:lava_source", "", "default_lava_source_animated.png", "3"},
      {"default:lava_flowing", "default_lava.png", "default_lava_flowing_animated.png", "3.3"},
  };
  TestServer s({"default"});
  for (const Case& c : cases) {
    const engine::NodeDef* d = s.content().find_node(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    // A base texture is given only for flowing nodes, so its first character being non-zero tells
    // the two kinds apart.
    const bool flowing = *c.base != 0;
    // A flowing node carries its animated strips in special_tiles and a source carries them in
    // tiles. Both choices are existing lists, so the reference copies nothing.
    const std::vector<engine::TileDef>& strips = flowing ? d->special_tiles : d->tiles;
    if (flowing) {
      ASSERT_EQ(d->tiles.size(), 1u) << c.name;
      EXPECT_EQ(d->tiles[0].name, c.base) << c.name;
      EXPECT_EQ(d->drawtype, "flowingliquid") << c.name;
    } else {
      EXPECT_EQ(d->drawtype, "liquid") << c.name;
    }
    ASSERT_EQ(strips.size(), 2u) << c.name;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(strips[i].name, c.strip) << c.name;
      // The loop length is joined as text: for flowing lava the expected value is
      // vertical_frames:16:16:3.3.
      EXPECT_EQ(strips[i].animation, std::string("vertical_frames:16:16:") + c.loop) << c.name;
      EXPECT_EQ(strips[i].backface_culling, i == 1) << c.name << " strip " << i;
    }
  }
}

TEST(Liquids, CannotBeDugAndArePlacedInto) {
  for (const char* liquid :
       {"default:water_source", "default:water_flowing", "default:river_water_source",
        "default:river_water_flowing", "default:lava_source", "default:lava_flowing"}) {
    // Each liquid gets its own server, because the last step of the loop replaces the liquid with
    // dirt.
    TestServer s(with_default());
    auto sam = s.join("sam");
    sam.set_pos({2, 1, 0}).give("test:pick");
    s.set_node({0, 0, 0}, "default:stone");
    s.set_node({0, 1, 0}, liquid);
    sam.dig({0, 1, 0});
    EXPECT_EQ(s.node({0, 1, 0}).name, liquid);
    // The failed dig must leave the tool in the inventory and must not add the liquid as an item.
    EXPECT_TRUE(sam.inv().contains_item("main", engine::ItemStack("test:pick")));
    EXPECT_FALSE(sam.inv().contains_item("main", engine::ItemStack(liquid)));
    // A node placed on the floor below takes the liquid's place.
    sam.give("default:dirt").place({0, 0, 0}, engine::Face::PosY);
    EXPECT_EQ(s.node({0, 1, 0}).name, "default:dirt") << liquid;
  }
}

// A stone floor at y = 0 reaching 10 nodes from the origin each way, with a player standing
// by so that the area stays loaded while the liquid flows.
void floor(TestServer& s) {
  // The longest reach tested is 8 and the air check looks one node further, at 9, so a floor of 10
  // lies under every node examined.
  for (int z = -10; z <= 10; ++z)
    for (int x = -10; x <= 10; ++x) s.set_node({x, 0, z}, "default:stone");
  // The watcher's corner is 20 nodes from the origin when counted along the floor, out of reach of
  // a flow that ends after 8.
  s.join("watcher").set_pos({-10, 0.5, -10});
}

TEST(LiquidFlow, RangeFromASource) {
  struct Case {
    const char* source;
    const char* flowing;
    int reach;  // nodes from the source that hold flowing liquid
    double seconds;
  };
  const Case cases[] = {
      {"default:river_water_source", "default:river_water_flowing", 2, 20},
      {"default:water_source", "default:water_flowing", 8, 30},
      {"default:lava_source", "default:lava_flowing", 8, 150},
  };
  for (const Case& c : cases) {
    TestServer s({"default"});
    floor(s);
    s.set_node({0, 1, 0}, c.source);
    // The flow has to be finished here, otherwise the air found beyond the reach would only show
    // that the liquid had not arrived yet. Lava gets 150 seconds for the same 8 nodes that water
    // covers in 30.
    s.step(c.seconds);
    for (int d = 1; d <= c.reach; ++d)
      EXPECT_EQ(s.node({d, 1, 0}).name, c.flowing) << c.source << " at " << d;
    // For river water, nodes 1 and 2 must be flowing and node 3 must be air.
    EXPECT_EQ(s.node({c.reach + 1, 1, 0}).name, "air") << c.source;
    // Diagonally the reach counts along the floor.
    EXPECT_EQ(s.node({1, 1, c.reach - 1}).name, c.flowing) << c.source;
    // With a reach of 8, the node at x = 1, z = 7 is 1 + 7 = 8 steps away and is wet, while z = 8
    // makes 9 steps and stays dry.
    EXPECT_EQ(s.node({1, 1, c.reach}).name, "air") << c.source;
  }
}

TEST(LiquidFlow, OnlyWaterRenewsBetweenTwoSources) {
  struct Case {
    const char* source;
    const char* gap;  // what the gap holds once the flow has settled
    double seconds;
  };
  const Case cases[] = {
      {"default:water_source", "default:water_source", 10},
      {"default:river_water_source", "default:river_water_flowing", 10},
      {"default:lava_source", "default:lava_flowing", 60},
  };
  for (const Case& c : cases) {
    TestServer s({"default"});
    floor(s);
    s.set_node({0, 1, 0}, c.source);
    // The sources stand two nodes apart, so the node at x = 1 touches both of them.
    s.set_node({2, 1, 0}, c.source);
    s.step(c.seconds);
    EXPECT_EQ(s.node({1, 1, 0}).name, c.gap) << c.source;
  }
}

TEST(LiquidFlow, LavaHurtsAndLiquidsTakeBreath) {
  struct Case {
    const char* liquid;
    int hp_after_one_hit;
  };
  const Case cases[] = {
      {"default:lava_source", 12},
      {"default:lava_flowing", 12},
      {"default:water_source", 20},
      {"default:river_water_source", 20},
  };
  for (const Case& c : cases) {
    TestServer s({"default"});
    floor(s);
    // Walls keep the liquid where the player stands.
    for (Pos w : {Pos{1, 1, 0}, Pos{-1, 1, 0}, Pos{0, 1, 1}, Pos{0, 1, -1}, Pos{1, 2, 0},
                  Pos{-1, 2, 0}, Pos{0, 2, 1}, Pos{0, 2, -1}})
      s.set_node(w, "default:stone");
    auto sam = s.join("sam");
    // Nodes are centred on whole coordinates, so y = 0.5 is the top face of the floor and the
    // player's feet are at the bottom of the liquid.
    sam.set_pos({0, 0.5, 0});
    s.set_node({0, 1, 0}, c.liquid);
    // The second layer covers the upper part of the player, which the breath check below relies
    // on.
    s.set_node({0, 2, 0}, c.liquid);
    // Long enough for one hit but not for two. Lava deals 8, so 20 - 8 = 12 health remains, and
    // water leaves all 20.
    s.step(1.5);
    EXPECT_EQ(sam.hp(), c.hp_after_one_hit) << c.liquid;
    s.step(1.0);
    // Only a loss from the full breath of 10 is required; the exact amount is left open.
    EXPECT_LT(sam.ref().get_breath(), 10) << c.liquid;
  }
}

TEST(LiquidLight, LavaShinesOneBelowTheBrightestAndWaterNotAtAll) {
  TestServer s({"default"});
  s.set_node({0, 0, 0}, "default:lava_source");
  s.set_node({20, 0, 0}, "default:water_source");
  // The lava's light_source is 13, so LIGHT_MAX is 14 here. Light falls by one per node, and three
  // nodes up it is 13 - 3 = 10, which is LIGHT_MAX - 4.
  EXPECT_EQ(s.map().get_artificial_light({0, 0, 0}), Default::LIGHT_MAX - 1);
  EXPECT_EQ(s.map().get_artificial_light({0, 3, 0}), Default::LIGHT_MAX - 4);
  // The water is 20 nodes from the lava, further than light of 13 can travel, so any light found
  // here would be its own.
  EXPECT_EQ(s.map().get_artificial_light({20, 0, 0}), 0);
}

}  // namespace
