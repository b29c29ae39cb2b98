// The shapes' definitions, recipes and fuel values, the registration functions as other
// packages call them, old names and old worlds' upside-down nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/testing/name_walk.h"
#include "engine/world/map.h"
#include "mods/default/default.h"
#include "mods/stairs/tests/fixture.h"

namespace {

using default_::Default;
using engine::Aabb;
using engine::Groups;
using engine::NodeDef;
using engine::NodeSounds;
using engine::TileDef;
using stairs_test::burntime;
using stairs_test::craft;
using stairs_test::pkg;
using stairs_test::with_stairs;
using engine::testing::TestServer;

// Checks what the stair package registers against tables written out here by hand: looks, groups,
// boxes, recipes, fuel and the names of older worlds. The first tests read the definitions of the
// built-in sets, looked up by name in a running server's content. A second group passes a load
// hook that calls the public registration functions as another package would, then inspects the
// result. The last tests cover old names, the optional upside-down nodes with their timed
// replacement, and a walk over the names the package refers to.
struct Material {
  std::string subname;
  std::string recipeitem;
  Groups groups;
  std::string texture;
  std::string word;
  NodeSounds sounds;
  bool aligned;
};

// The expected values for the built-in sets apart from glass, which has different textures per
// face and a test of its own. A new built-in material needs a row here, or it goes unchecked.
std::vector<Material> materials() {
  const Groups wood = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
  const Groups soft = {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};
  const Groups c1l2 = {{"cracky", 1}, {"level", 2}};
  const Groups c2 = {{"cracky", 2}}, c3 = {{"cracky", 3}};
  const Groups sand = {{"crumbly", 1}, {"cracky", 3}};
  const NodeSounds W = Default::node_sound_wood_defaults(), S = Default::node_sound_stone_defaults(),
                   M = Default::node_sound_metal_defaults();
  // `word` is the stem of the shown names: "Wooden" becomes "Wooden Stair", "Inner Wooden Stair"
  // and "Wooden Slab". The last value tells whether the texture follows the world grid; it is
  // false for the planks and the brick patterns.
  return {
      {"wood", "default:wood", wood, "default_wood.png", "Wooden", W, false},
      {"junglewood", "default:junglewood", wood, "default_junglewood.png", "Jungle Wood", W, false},
      {"pine_wood", "default:pine_wood", soft, "default_pine_wood.png", "Pine Wood", W, false},
      {"acacia_wood", "default:acacia_wood", wood, "default_acacia_wood.png", "Acacia Wood", W,
       false},
      {"aspen_wood", "default:aspen_wood", soft, "default_aspen_wood.png", "Aspen Wood", W, false},
      {"stone", "default:stone", c3, "default_stone.png", "Stone", S, true},
      {"cobble", "default:cobble", c3, "default_cobble.png", "Cobblestone", S, true},
      {"mossycobble", "default:mossycobble", c3, "default_mossycobble.png", "Mossy Cobblestone",
       S, true},
      {"stonebrick", "default:stonebrick", c2, "default_stone_brick.png", "Stone Brick", S, false},
      {"stone_block", "default:stone_block", c2, "default_stone_block.png", "Stone Block", S,
       true},
      {"desert_stone", "default:desert_stone", c3, "default_desert_stone.png", "Desert Stone", S,
       true},
      {"desert_cobble", "default:desert_cobble", c3, "default_desert_cobble.png",
       "Desert Cobblestone", S, true},
      {"desert_stonebrick", "default:desert_stonebrick", c2, "default_desert_stone_brick.png",
       "Desert Stone Brick", S, false},
      {"desert_stone_block", "default:desert_stone_block", c2, "default_desert_stone_block.png",
       "Desert Stone Block", S, true},
      {"sandstone", "default:sandstone", sand, "default_sandstone.png", "Sandstone", S, true},
      {"sandstonebrick", "default:sandstonebrick", c2, "default_sandstone_brick.png",
       "Sandstone Brick", S, false},
      {"sandstone_block", "default:sandstone_block", c2, "default_sandstone_block.png",
       "Sandstone Block", S, true},
      {"desert_sandstone", "default:desert_sandstone", sand, "default_desert_sandstone.png",
       "Desert Sandstone", S, true},
      {"desert_sandstone_brick", "default:desert_sandstone_brick", c2,
       "default_desert_sandstone_brick.png", "Desert Sandstone Brick", S, false},
      {"desert_sandstone_block", "default:desert_sandstone_block", c2,
       "default_desert_sandstone_block.png", "Desert Sandstone Block", S, true},
      {"silver_sandstone", "default:silver_sandstone", sand, "default_silver_sandstone.png",
       "Silver Sandstone", S, true},
      {"silver_sandstone_brick", "default:silver_sandstone_brick", c2,
       "default_silver_sandstone_brick.png", "Silver Sandstone Brick", S, false},
      {"silver_sandstone_block", "default:silver_sandstone_block", c2,
       "default_silver_sandstone_block.png", "Silver Sandstone Block", S, true},
      {"obsidian", "default:obsidian", c1l2, "default_obsidian.png", "Obsidian", S, true},
      {"obsidianbrick", "default:obsidianbrick", c1l2, "default_obsidian_brick.png",
       "Obsidian Brick", S, false},
      {"obsidian_block", "default:obsidian_block", c1l2, "default_obsidian_block.png",
       "Obsidian Block", S, true},
      {"brick", "default:brick", c3, "default_brick.png", "Brick", S, false},
      {"steelblock", "default:steelblock", c1l2, "default_steel_block.png", "Steel Block", M,
       true},
      {"tinblock", "default:tinblock", c1l2, "default_tin_block.png", "Tin Block", M, true},
      {"copperblock", "default:copperblock", c1l2, "default_copper_block.png", "Copper Block", M,
       true},
      {"bronzeblock", "default:bronzeblock", c1l2, "default_bronze_block.png", "Bronze Block", M,
       true},
      {"goldblock", "default:goldblock", {{"cracky", 1}}, "default_gold_block.png", "Gold Block",
       M, true},
      {"ice", "default:ice", {{"cracky", 3}, {"cools_lava", 1}, {"slippery", 3}},
       "default_ice.png", "Ice", Default::node_sound_ice_defaults(), true},
      {"snowblock", "default:snowblock", {{"crumbly", 3}, {"cools_lava", 1}, {"snowy", 1}},
       "default_snow.png", "Snow Block", Default::node_sound_snow_defaults(), true},
  };
}

// Takes the groups by value, so the material's own table stays unchanged and can be reused for the
// next shape.
Groups with(Groups g, const std::string& extra) {
  g[extra] = 1;
  return g;
}

// Keeps the order of the tiles, which matters because the position in the list selects the face.
std::vector<std::string> tile_names(const NodeDef& def) {
  std::vector<std::string> out;
  for (const TileDef& t : def.tiles) out.push_back(t.name);
  return out;
}

// Throws instead of returning null, so a missing node fails the test with its name in the message
// rather than crashing on the first field read.
const NodeDef& node(TestServer& s, const std::string& name) {
  const NodeDef* d = s.content().find_node(name);
  if (!d) throw std::runtime_error(name + " is not registered");
  return *d;
}

// ---- the built-in sets ----

TEST(StairDefinitions, EveryMaterialSet) {
  TestServer s(with_stairs());
  for (const Material& m : materials()) {
    struct Shape {
      std::string name, description, group;
      bool culled;
    };
    // The three stairs share the group "stair". The slab differs in two ways, its own group and no
    // culling choice of its own.
    const Shape shapes[] = {
        {"stairs:stair_" + m.subname, m.word + " Stair", "stair", true},
        {"stairs:stair_inner_" + m.subname, "Inner " + m.word + " Stair", "stair", true},
        {"stairs:stair_outer_" + m.subname, "Outer " + m.word + " Stair", "stair", true},
        {"stairs:slab_" + m.subname, m.word + " Slab", "slab", false},
    };
    // The light and alpha values are compared with the recipe node as registered, not with
    // constants, so a change to the base material does not break this test.
    const NodeDef& source = node(s, m.recipeitem);
    for (const Shape& sh : shapes) {
      SCOPED_TRACE(sh.name);
      const NodeDef& d = node(s, sh.name);
      EXPECT_EQ(d.owner, "stairs");
      EXPECT_EQ(d.description, sh.description);
      // Compares the whole group map: a group that is missing, extra or rated differently fails.
      EXPECT_EQ(d.groups, with(m.groups, sh.group));
      EXPECT_EQ(d.sounds, m.sounds);
      EXPECT_EQ(d.drawtype, "nodebox");
      EXPECT_EQ(d.paramtype, "light");
      EXPECT_EQ(d.paramtype2, "facedir");
      EXPECT_FALSE(d.is_ground_content);
      EXPECT_EQ(d.light_source, source.light_source);
      EXPECT_EQ(d.sunlight_propagates, source.sunlight_propagates);
      EXPECT_EQ(d.use_texture_alpha, source.use_texture_alpha);
      EXPECT_TRUE(d.on_place);
      // Stone, metal and wooden shapes alike leave explosions to the ordinary rules.
      EXPECT_FALSE(d.on_blast);
      // Stops the test when the count is off, since the checks below index the first tile.
      ASSERT_EQ(d.tiles.size(), 1u);
      EXPECT_EQ(d.tiles[0].name, m.texture);
      EXPECT_EQ(d.tiles[0].align_style, m.aligned ? "world" : "");
      // The field is optional, and unset is not the same as false: stairs must carry an explicit
      // true, slabs must leave the choice open.
      if (sh.culled)
        EXPECT_EQ(d.tiles[0].backface_culling, std::optional<bool>(true));
      else
        EXPECT_FALSE(d.tiles[0].backface_culling.has_value());
    }
  }
}

TEST(StairDefinitions, GlassSets) {
  TestServer s(with_stairs());
  struct Case {
    const char* name;
    const char* description;
    Groups groups;
    std::vector<std::string> tiles;
  };
  // The plain pane, the split pane for half-height faces, and the side views of the straight and
  // the outer stair.
  const std::string G = "default_glass.png", S = "stairs_glass_split.png",
                    T = "stairs_glass_stairside.png", O = "stairs_glass_outer_stairside.png";
  const std::string OG = "default_obsidian_glass.png", OS = "stairs_obsidian_glass_split.png",
                    OT = "stairs_obsidian_glass_stairside.png",
                    OO = "stairs_obsidian_glass_outer_stairside.png";
  const Groups glass = {{"cracky", 3}, {"oddly_breakable_by_hand", 3}};
  const Groups obsidian = {{"cracky", 3}};
  // Tiles are in the order top, bottom, right, left, back, front. For the straight stair the right
  // side is the left side's image mirrored by "^[transformFX", so that both profiles fit the same
  // steps. The slabs list three tiles, with the split pane third. The obsidian rows repeat the
  // glass rows with their own images.
  const Case cases[] = {
      {"stairs:stair_glass", "Glass Stair", with(glass, "stair"),
       {S, G, T + "^[transformFX", T, G, S}},
      {"stairs:slab_glass", "Glass Slab", with(glass, "slab"), {G, G, S}},
      {"stairs:stair_inner_glass", "Inner Glass Stair", with(glass, "stair"),
       {T + "^[transformR270", G, T + "^[transformFX", G, G, T}},
      {"stairs:stair_outer_glass", "Outer Glass Stair", with(glass, "stair"),
       {T + "^[transformR90", G, O, T, T + "^[transformR90", O}},
      {"stairs:stair_obsidian_glass", "Obsidian Glass Stair", with(obsidian, "stair"),
       {OS, OG, OT + "^[transformFX", OT, OG, OS}},
      {"stairs:slab_obsidian_glass", "Obsidian Glass Slab", with(obsidian, "slab"), {OG, OG, OS}},
      {"stairs:stair_inner_obsidian_glass", "Inner Obsidian Glass Stair", with(obsidian, "stair"),
       {OT + "^[transformR270", OG, OT + "^[transformFX", OG, OG, OT}},
      {"stairs:stair_outer_obsidian_glass", "Outer Obsidian Glass Stair", with(obsidian, "stair"),
       {OT + "^[transformR90", OG, OO, OT, OT + "^[transformR90", OO}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeDef& d = node(s, c.name);
    EXPECT_EQ(d.description, c.description);
    EXPECT_EQ(d.groups, c.groups);
    EXPECT_EQ(tile_names(d), c.tiles);
    EXPECT_EQ(d.sounds, Default::node_sound_glass_defaults());
    for (const TileDef& t : d.tiles) EXPECT_EQ(t.align_style, "");
    // Light passes through glass shapes as through the glass itself.
    EXPECT_TRUE(d.sunlight_propagates);
  }
}

// Boxes are given as the minimum corner followed by the maximum corner, within a node reaching
// from -0.5 to 0.5.
TEST(StairDefinitions, NodeBoxesOfTheFourShapes) {
  TestServer s(with_stairs());
  // `lower` is the bottom half of the node and `back` the upper half's strip towards +z, so the
  // step of an unturned stair rises towards +z.
  const Aabb lower(-0.5, -0.5, -0.5, 0.5, 0, 0.5), back(-0.5, 0, 0, 0.5, 0.5, 0.5);
  struct Case {
    const char* name;
    std::vector<Aabb> boxes;
  };
  // Counted in eighths of a node, the slab fills 4, the outer stair 4 + 1 = 5, the straight stair
  // 4 + 2 = 6 and the inner stair 4 + 2 + 1 = 7. The comparison covers the order of the boxes too.
  const Case cases[] = {
      {"stairs:stair_stone", {lower, back}},
      {"stairs:stair_inner_stone", {lower, back, Aabb(-0.5, 0, -0.5, 0, 0.5, 0)}},
      {"stairs:stair_outer_stone", {lower, Aabb(-0.5, 0, 0, 0, 0.5, 0.5)}},
      {"stairs:slab_stone", {lower}},
  };
  for (const Case& c : cases) {
    const NodeDef& d = node(s, c.name);
    EXPECT_EQ(d.node_box.type, engine::NodeBox::Type::Fixed) << c.name;
    EXPECT_EQ(d.node_box.fixed, c.boxes) << c.name;
  }
}

// Crafting there and back must not create material: 6 blocks give 8 stairs, and two lots of 4
// stairs give 3 + 3 = 6 blocks again; 3 blocks give 6 slabs, and 2 slabs give one block.
TEST(StairRecipes, EveryMaterialCraftsAndCraftsBack) {
  TestServer s(with_stairs());
  std::vector<std::string> items;
  for (const Material& m : materials()) items.push_back(m.recipeitem);
  items.push_back("default:glass");
  items.push_back("default:obsidian_glass");
  for (const std::string& r : items) {
    // Takes the part after the colon as the set's name. This works because in these materials both
    // are the same, such as "default:wood" and "wood".
    const std::string sub = r.substr(r.find(':') + 1);
    const std::string stair = "stairs:stair_" + sub, slab = "stairs:slab_" + sub;
    SCOPED_TRACE(r);
    // Cells run row by row, so with width 3 this grid is a staircase of 1, 2 and 3 items rising to
    // the right.
    EXPECT_EQ(craft(s, {"", "", r, "", r, r, r, r, r}, 3), stair + " 8");
    EXPECT_EQ(craft(s, {stair, stair, stair, stair}, 2), r + " 3");
    EXPECT_EQ(craft(s, {r, r, r}, 3), slab + " 6");
    // A single item is written without a count, so the expected text is the bare name.
    EXPECT_EQ(craft(s, {slab, slab}, 1), r);
    // Six items make 7 inner stairs; the next recipe makes 6 outer stairs from 4 items in two
    // rows.
    EXPECT_EQ(craft(s, {"", r, "", r, "", r, r, r, r}, 3), "stairs:stair_inner_" + sub + " 7");
    EXPECT_EQ(craft(s, {"", r, "", r, r, r}, 3), "stairs:stair_outer_" + sub + " 6");
  }
}

// Each shape burns for a part of its recipe item's time, rounded down to whole numbers, which is
// why an exact comparison of doubles works here.
TEST(StairFuel, FractionsOfTheRecipeItemsBurnTime) {
  TestServer s(with_stairs());
  struct Case {
    const char* subname;
    double stair, slab, inner, outer;
  };
  // The wood row is what a burn time of 7 gives with the shapes' shares of a node: 6/8 gives 5.25,
  // so 5; 4/8 gives 3.5, so 3; 7/8 gives 6.125, so 6; 5/8 gives 4.375, so 4. A zero stands for an
  // item that is no fuel.
  const Case cases[] = {
      {"wood", 5, 3, 6, 4},        {"junglewood", 6, 4, 7, 5}, {"pine_wood", 4, 3, 5, 3},
      {"acacia_wood", 6, 4, 7, 5}, {"aspen_wood", 3, 2, 4, 3}, {"stone", 0, 0, 0, 0},
      {"cobble", 0, 0, 0, 0},      {"glass", 0, 0, 0, 0},      {"steelblock", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string sub = c.subname;
    EXPECT_EQ(burntime(s, "stairs:stair_" + sub), c.stair) << sub;
    EXPECT_EQ(burntime(s, "stairs:slab_" + sub), c.slab) << sub;
    EXPECT_EQ(burntime(s, "stairs:stair_inner_" + sub), c.inner) << sub;
    EXPECT_EQ(burntime(s, "stairs:stair_outer_" + sub), c.outer) << sub;
  }
}

// ---- the registration functions as other packages call them ----

// A straw-like material registered the way the farming package registers its straw set.
void register_straw(engine::Server& s) {
  // A craft item and not a node, so the shapes have no recipe node to copy light values from.
  engine::ItemDef straw;
  straw.description = "Test Straw";
  s.content().register_craftitem("test:straw", straw);
  // Registered before the shapes, because their own fuel values derive from this burn time.
  engine::CraftRecipe fuel;
  fuel.type = engine::CraftRecipe::Type::Fuel;
  fuel.items = {"test:straw"};
  fuel.burntime = 3;
  s.content().crafts().register_craft(fuel);
  stairs::Stairs& st = pkg(s);
  const Groups groups = {{"snappy", 3}, {"flammable", 4}};
  const NodeSounds sounds = Default::node_sound_leaves_defaults();
  st.register_stair("straw", "test:straw", groups, {"test_straw.png"}, "Straw Stair", sounds,
                    true);
  // The description is left empty on purpose: the full description at the end is shown in its
  // place, without the "Inner " prefix.
  st.register_stair_inner("straw", "test:straw", groups, {"test_straw.png"}, "", sounds, true,
                          "Inner Straw Stair");
  st.register_stair_outer("straw", "test:straw", groups, {"test_straw.png"}, "", sounds, true,
                          "Outer Straw Stair");
  st.register_slab("straw", "test:straw", groups, {"test_straw.png"}, "Straw Slab", sounds, true);
}

TEST(StairRegistration, ASetOfAnotherPackage) {
  TestServer s(with_stairs({}, register_straw));
  struct Case {
    const char* name;
    const char* description;
    const char* group;
    double fuel;
  };
  // From a burn time of 3, shares of 6/8, 7/8, 5/8 and 4/8 give 2.25, 2.625, 1.875 and 1.5, which
  // round down to 2, 2, 1 and 1. The outer stair would be 2 if the values were rounded to the
  // nearest number.
  const Case cases[] = {
      {"stairs:stair_straw", "Straw Stair", "stair", 2},
      {"stairs:stair_inner_straw", "Inner Straw Stair", "stair", 2},
      {"stairs:stair_outer_straw", "Outer Straw Stair", "stair", 1},
      {"stairs:slab_straw", "Straw Slab", "slab", 1},
  };
  for (const Case& c : cases) {
    const NodeDef& d = node(s, c.name);
    EXPECT_EQ(d.description, c.description) << c.name;
    EXPECT_EQ(d.groups, with({{"snappy", 3}, {"flammable", 4}}, c.group)) << c.name;
    EXPECT_EQ(d.tiles[0].align_style, "world") << c.name;
    // A recipe item that is no node leaves the light fields unset.
    EXPECT_EQ(d.light_source, 0) << c.name;
    EXPECT_FALSE(d.sunlight_propagates) << c.name;
    EXPECT_EQ(d.use_texture_alpha, "") << c.name;
    EXPECT_EQ(burntime(s, c.name), c.fuel) << c.name;
  }
  EXPECT_EQ(craft(s, {"test:straw", "test:straw", "test:straw"}, 3), "stairs:slab_straw 6");
}

// Covers the two ways to name a corner stair: a prefix put before the ordinary description, or a
// full description that replaces it.
TEST(StairRegistration, DescriptionsOfInnerAndOuterStairs) {
  TestServer s(with_stairs({}, [](engine::Server& srv) {
    stairs::Stairs& st = pkg(srv);
    st.register_stair_inner("a", std::nullopt, {}, {"a.png"}, "Thing Stair", {}, false);
    st.register_stair_outer("a", std::nullopt, {}, {"a.png"}, "Thing Stair", {}, false);
    // An empty text is still a given value, so it must win over "Inner Thing Stair". A check for
    // emptiness instead of presence would break this.
    st.register_stair_inner("b", std::nullopt, {}, {"b.png"}, "Thing Stair", {}, false, "");
    // Leaves out the inner text and gives the outer one, so a mix-up of the two optional arguments
    // would show in the results.
    st.register_stair_and_slab("c", std::nullopt, {}, {"c.png"}, "C Stair", "C Slab", {}, false,
                               std::nullopt, "Corner C");
  }));
  struct Case {
    const char* name;
    const char* description;
  };
  const Case cases[] = {
      {"stairs:stair_inner_a", "Inner Thing Stair"},
      {"stairs:stair_outer_a", "Outer Thing Stair"},
      {"stairs:stair_inner_b", ""},  // given, though empty
      {"stairs:stair_c", "C Stair"},
      {"stairs:stair_inner_c", "Inner C Stair"},
      {"stairs:stair_outer_c", "Corner C"},
      {"stairs:slab_c", "C Slab"},
  };
  for (const Case& c : cases) EXPECT_EQ(node(s, c.name).description, c.description) << c.name;
}

// Leaving out the recipe item must drop the recipes and the fuel entry but still register the four
// nodes.
TEST(StairRegistration, WithoutARecipeItemNoRecipesAndNoFuel) {
  TestServer s(with_stairs({}, [](engine::Server& srv) {
    pkg(srv).register_stair_and_slab("plain", std::nullopt, {{"choppy", 1}}, {"p.png"}, "P",
                                     "P", {}, false);
  }));
  for (const char* name : {"stairs:stair_plain", "stairs:stair_inner_plain",
                           "stairs:stair_outer_plain", "stairs:slab_plain"}) {
    EXPECT_TRUE(s.content().is_known_node(name)) << name;
    EXPECT_TRUE(s.content().crafts().get_all_craft_recipes(name, s.content()).empty()) << name;
    EXPECT_EQ(burntime(s, name), 0) << name;
  }
}

// The values are chosen to differ from the defaults seen with the straw set, 0, false and empty,
// so a field that is not copied is noticed.
TEST(StairRegistration, LightFieldsComeFromARecipeNode) {
  TestServer s(with_stairs({}, [](engine::Server& srv) {
    engine::NodeDef lamp;
    lamp.light_source = 9;
    lamp.sunlight_propagates = true;
    lamp.use_texture_alpha = "blend";
    // The lamp has to exist before the shapes are registered, as they take their light fields from
    // it.
    srv.content().register_node("test:lamp", lamp);
    pkg(srv).register_stair_and_slab("lamp", "test:lamp", {}, {"l.png"}, "L", "L", {}, false);
  }));
  for (const char* name : {"stairs:stair_lamp", "stairs:stair_inner_lamp",
                           "stairs:stair_outer_lamp", "stairs:slab_lamp"}) {
    const NodeDef& d = node(s, name);
    EXPECT_EQ(d.light_source, 9) << name;
    EXPECT_TRUE(d.sunlight_propagates) << name;
    EXPECT_EQ(d.use_texture_alpha, "blend") << name;
  }
}

// A tile may be a bare texture name or a record with its own settings. The registration fills in
// the fields left open and must not overwrite those that were set.
TEST(StairRegistration, TilesOfNamesAndRecords) {
  TestServer s(with_stairs({}, [](engine::Server& srv) {
    TileDef unculled("r.png");
    unculled.backface_culling = false;
    unculled.align_style = "node";
    // Sets nothing but the scale, so culling and alignment are still open and get the same
    // defaults as a bare name.
    TileDef plain_record("q.png");
    plain_record.scale = 4;
    // World alignment is switched on here, so "node" on the second tile can survive only if the
    // record's choice takes precedence.
    pkg(srv).register_stair_and_slab("tiles", std::nullopt, {}, {"n.png", unculled, plain_record},
                                     "T", "T", {}, true);
  }));
  struct Case {
    const char* name;
    // True for the stairs, unset for the slab, which adds no culling of its own.
    std::optional<bool> culling_of_name;  // the plain texture name and the plain record
  };
  const Case cases[] = {
      {"stairs:stair_tiles", true},
      {"stairs:stair_inner_tiles", true},
      {"stairs:stair_outer_tiles", true},
      {"stairs:slab_tiles", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeDef& d = node(s, c.name);
    ASSERT_EQ(d.tiles.size(), 3u);
    EXPECT_EQ(d.tiles[0].backface_culling, c.culling_of_name);
    EXPECT_EQ(d.tiles[0].align_style, "world");
    // A record's own choices stay.
    EXPECT_EQ(d.tiles[1].backface_culling, std::optional<bool>(false));
    EXPECT_EQ(d.tiles[1].align_style, "node");
    EXPECT_EQ(d.tiles[2].backface_culling, c.culling_of_name);
    EXPECT_EQ(d.tiles[2].align_style, "world");
    // The scale survives, so the defaults are added to the record rather than a new one being
    // built from its name.
    EXPECT_EQ(d.tiles[2].scale, 4);
  }
}

// The wood set exists already when the load hook runs, so registering it again meets four taken
// names. The newer definition must win, with a warning for each.
TEST(StairRegistration, RegisteringAgainWarnsAndReplaces) {
  for (const char* setting : {"false", "true"}) {
    TestServer s(with_stairs({{"enable_stairs_replace_abm", setting}}, [](engine::Server& srv) {
      // Capturing has to start before the second registration, or its warnings would be missed.
      srv.log().start_capture();
      pkg(srv).register_stair_and_slab("wood", "default:wood", {{"choppy", 1}}, {"w.png"},
                                       "New Stair", "New Slab", {}, false);
    }));
    std::vector<std::string> warnings;
    for (const engine::LogLine& l : s.log().captured())
      if (l.level == engine::LogLevel::Warning) warnings.push_back(l.text);
    for (const char* name : {"stairs:stair_wood", "stairs:stair_inner_wood",
                             "stairs:stair_outer_wood", "stairs:slab_wood"}) {
      // Looks for the exact text, so the name in the warning must be the plain one, without a
      // leading colon.
      EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                          std::string("Overwriting stairs node: ") + name),
                warnings.end())
          << name;
      EXPECT_EQ(node(s, name).tiles[0].name, "w.png") << name;
    }
    EXPECT_EQ(node(s, "stairs:stair_wood").description, "New Stair");
    EXPECT_EQ(node(s, "stairs:stair_inner_wood").description, "Inner New Stair");
    // The old groups are gone, not merged: the built-in set's "oddly_breakable_by_hand" and
    // "flammable" must not appear.
    EXPECT_EQ(node(s, "stairs:slab_wood").groups, Groups({{"choppy", 1}, {"slab", 1}}));
  }
}

// ---- old names and old worlds ----

TEST(StairLegacy, PineWoodOldNames) {
  // Old names must lead to the new node in three places: the alias table, nodes set in the map and
  // items handed out by a command.
  TestServer s(with_stairs());
  EXPECT_EQ(s.content().resolve_alias("stairs:stair_pinewood"), "stairs:stair_pine_wood");
  EXPECT_EQ(s.content().resolve_alias("stairs:slab_pinewood"), "stairs:slab_pine_wood");
  s.set_node({0, 0, 0}, engine::Node("stairs:slab_pinewood"));
  EXPECT_EQ(s.node({0, 0, 0}).name, "stairs:slab_pine_wood");
  auto sam = s.join("sam");
  EXPECT_EQ(s.run("give sam stairs:slab_pinewood").size(), 1u);
  // The inventory holds the current name, not the old one, so the stack can be joined with newly
  // crafted slabs.
  EXPECT_EQ(sam.inv().get_list("main")->get_stack(0).name(), "stairs:slab_pine_wood");
}

// Searches the complete list of node names and the periodic actions, so a leftover of the
// replacement would be found whatever material it belongs to.
TEST(StairLegacy, WithoutTheSettingThereAreNoUpsideDownNodes) {
  for (const char* setting : {"", "false"}) {
    std::vector<std::pair<std::string, std::string>> settings;
    // The empty entry in the loop means that the setting is absent, which must act like "false".
    if (*setting) settings.push_back({"enable_stairs_replace_abm", setting});
    TestServer s(with_stairs(settings));
    for (const std::string& name : s.content().node_names())
      EXPECT_EQ(name.find("upside_down"), std::string::npos) << name;
    for (const auto& abm : s.content().abms()) EXPECT_NE(abm->label, "Slab replace");
  }
}

// Old worlds kept upside-down shapes as separate nodes. With the setting on, these names are
// registered again and turned into the ordinary shape with a facing of 20 to 23.
TEST(StairLegacy, UpsideDownNodesBecomeTurnedShapes) {
  TestServer s(with_stairs({{"enable_stairs_replace_abm", "true"}}));
  // Inner and outer stairs have no old-world form.
  EXPECT_FALSE(s.content().is_known_node("stairs:stair_inner_woodupside_down"));
  // The old name is the shape's name with "upside_down" added directly, without an underscore
  // between them.
  const NodeDef& legacy = node(s, "stairs:slab_woodupside_down");
  EXPECT_EQ(legacy.groups, Groups({{"slabs_replace", 1}}));
  // The record is fetched by its type and may be missing, so this has to stop the test before the
  // next line dereferences it.
  ASSERT_TRUE(legacy.ext.get<stairs::LegacyReplacement>());
  EXPECT_EQ(legacy.ext.get<stairs::LegacyReplacement>()->replace_name, "stairs:slab_wood");

  struct Case {
    const char* legacy;
    uint8_t param2;
    const char* replaced;
    uint8_t facing;
  };
  // The old rotation maps as in `upside_down`: 0, 1, 2, 3 become 20, 23, 22, 21. The stray 5 is
  // reduced first, 5 % 4 = 1, and so gives 23.
  const Case cases[] = {
      {"stairs:slab_woodupside_down", 0, "stairs:slab_wood", 20},
      {"stairs:slab_woodupside_down", 1, "stairs:slab_wood", 23},
      {"stairs:slab_woodupside_down", 2, "stairs:slab_wood", 22},
      {"stairs:stair_cobbleupside_down", 3, "stairs:stair_cobble", 21},
      {"stairs:stair_glassupside_down", 1, "stairs:stair_glass", 23},
      // A stray value beyond the four rotations keeps its rotation instead of leaving the
      // range of facings.
      {"stairs:slab_stoneupside_down", 5, "stairs:slab_stone", 23},
  };
  // A floor for the player, who has to stay near the nodes because periodic actions run in the
  // blocks around players.
  s.set_node({0, 0, 0}, engine::Node("default:stone"));
  auto sam = s.join("sam");
  sam.set_pos({0, 0.5, 0});
  // Spreads the cases along x from 1 on at height 1, one node each, so a single wait serves them
  // together and none overwrites another.
  for (size_t i = 0; i < std::size(cases); ++i)
    s.set_node({int32_t(i) + 1, 1, 0}, engine::Node(cases[i].legacy, 0, cases[i].param2));
  // The replacement is a periodic action and not part of setting the node, so time has to pass
  // before the results are read.
  s.step(17);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const engine::Node n = s.node({int32_t(i) + 1, 1, 0});
    EXPECT_EQ(n.name, cases[i].replaced) << cases[i].legacy << " " << int(cases[i].param2);
    EXPECT_EQ(n.param2, cases[i].facing) << cases[i].legacy << " " << int(cases[i].param2);
  }
}

// ---- every name the package and its users refer to ----

TEST(StairNames, EveryReferencedNameIsRegistered) {
  // The replacement setting is on so that the old upside-down nodes exist and the names they point
  // to are checked as well.
  TestServer s(with_stairs({{"enable_stairs_replace_abm", "true"}, {"mg_name", "v6"}}));
  const engine::ContentRegistry& c = s.content();
  engine::testing::NameWalkOptions o;
  // The package's nodes, the recipes that name one of its items, and its older names.
  o.nodes = [](const NodeDef& d) {
    return d.name.starts_with("stairs:") || d.ext.get<stairs::LegacyReplacement>();
  };
  // A recipe can mention a shape in its plain item list, in its grid or as its output, so the
  // three are gathered before the search. Recipes of other packages that use a stair or slab are
  // thereby included.
  o.recipes = [](const engine::CraftRecipe& r) {
    std::vector<std::string> names = r.items;
    for (const auto& row : r.recipe) names.insert(names.end(), row.begin(), row.end());
    names.push_back(r.output);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.starts_with("stairs:"); });
  };
  o.aliases = [](const std::string& alias, const std::string&) {
    return alias.starts_with("stairs:") || alias.starts_with("mapgen_stair");
  };
  o.alias_targets_are_nodes = true;
  o.check_groups = false;
  // The replacement name sits in a record that belongs to this package, so it is handed to the
  // walk here to be checked like other node names.
  o.node_fields = [](engine::testing::NameWalk& walk, const NodeDef& d) {
    if (auto* legacy = d.ext.get<stairs::LegacyReplacement>())
      walk.node("replacement of " + d.name, legacy->replace_name);
  };
  engine::testing::NameWalk walk(s.server(), o);
  walk.run();
  // Prints the walk's report on failure, which names the entries that led nowhere.
  EXPECT_TRUE(walk.problems().empty()) << walk.report();
  // Names other packages use: dungeons, the moss growth, the furniture recipes.
  for (const char* name :
       {"stairs:stair_cobble", "stairs:stair_desert_stone", "stairs:stair_sandstone_block",
        "stairs:stair_ice", "stairs:slab_mossycobble", "stairs:stair_mossycobble",
        "stairs:stair_inner_mossycobble", "stairs:stair_outer_mossycobble", "stairs:slab_wood",
        "stairs:slab_acacia_wood", "stairs:slab_aspen_wood", "stairs:slab_pine_wood",
        "stairs:slab_junglewood", "stairs:slab_cobble"})
    EXPECT_TRUE(c.is_known_node(name)) << name;
  // These aliases carry no "stairs:" prefix, so their exact targets are checked here; the walk
  // itself accepts an alias that leads to a wrong but registered node.
  EXPECT_EQ(c.resolve_alias("mapgen_stair_cobble"), "stairs:stair_cobble");
  EXPECT_EQ(c.resolve_alias("mapgen_stair_desert_stone"), "stairs:stair_desert_stone");
}

}  // namespace
