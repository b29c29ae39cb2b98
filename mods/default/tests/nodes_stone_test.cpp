// Terrain nodes: their binding properties, drops, snow cover and placement.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/objects/object_store.h"
#include "engine/world/map.h"
#include "mods/default/tests/fixture.h"

namespace {

using default_::Default;
using default_test::with_default;
using engine::Groups;
using engine::ItemStack;
using engine::Node;
using engine::NodeDrop;
using engine::Pos;
using engine::testing::TestServer;

// The properties the other parts and the engine's rules read, as the game defines them.
struct Terrain {
  const char* name;
  const char* description;
  Groups groups;
  // The text (list) marks a drop that is neither the node itself nor a single item text. The table
  // test skips the drop check for it; gravel is the only such row, and its drops are counted in a
  // test of their own.
  const char* drop;  // "" = itself
  bool ground;
};

// The table is built on the first call and shared afterwards through the returned reference. It
// has 57 rows, the same number that the texture test expects, so a new terrain node needs a row
// here and an entry there.
const std::vector<Terrain>& terrain() {
  static const std::vector<Terrain> t = {
      {"default:stone", "Stone", {{"cracky", 3}, {"stone", 1}}, "default:cobble", true},
      {"default:cobble", "Cobblestone", {{"cracky", 3}, {"stone", 2}}, "", false},
      {"default:stonebrick", "Stone Brick", {{"cracky", 2}, {"stone", 1}}, "", false},
      {"default:stone_block", "Stone Block", {{"cracky", 2}, {"stone", 1}}, "", false},
      {"default:mossycobble", "Mossy Cobblestone", {{"cracky", 3}, {"stone", 1}}, "", false},
      {"default:desert_stone",
       "Desert Stone",
       {{"cracky", 3}, {"stone", 1}},
       "default:desert_cobble",
       true},
      {"default:desert_cobble", "Desert Cobblestone", {{"cracky", 3}, {"stone", 2}}, "", false},
      {"default:desert_stonebrick", "Desert Stone Brick", {{"cracky", 2}, {"stone", 1}}, "", false},
      {"default:desert_stone_block",
       "Desert Stone Block",
       {{"cracky", 2}, {"stone", 1}},
       "",
       false},
      {"default:sandstone", "Sandstone", {{"crumbly", 1}, {"cracky", 3}}, "", true},
      {"default:sandstonebrick", "Sandstone Brick", {{"cracky", 2}}, "", false},
      {"default:sandstone_block", "Sandstone Block", {{"cracky", 2}}, "", false},
      {"default:desert_sandstone", "Desert Sandstone", {{"crumbly", 1}, {"cracky", 3}}, "", true},
      {"default:desert_sandstone_brick", "Desert Sandstone Brick", {{"cracky", 2}}, "", false},
      {"default:desert_sandstone_block", "Desert Sandstone Block", {{"cracky", 2}}, "", false},
      {"default:silver_sandstone", "Silver Sandstone", {{"crumbly", 1}, {"cracky", 3}}, "", true},
      {"default:silver_sandstone_brick", "Silver Sandstone Brick", {{"cracky", 2}}, "", false},
      {"default:silver_sandstone_block", "Silver Sandstone Block", {{"cracky", 2}}, "", false},
      {"default:obsidian", "Obsidian", {{"cracky", 1}, {"level", 2}}, "", true},
      {"default:obsidianbrick", "Obsidian Brick", {{"cracky", 1}, {"level", 2}}, "", false},
      {"default:obsidian_block", "Obsidian Block", {{"cracky", 1}, {"level", 2}}, "", false},
      {"default:dirt", "Dirt", {{"crumbly", 3}, {"soil", 1}}, "", true},
      {"default:dirt_with_grass",
       "Dirt with Grass",
       {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}},
       "default:dirt",
       true},
      {"default:dirt_with_grass_footsteps",
       "Dirt with Grass and Footsteps",
       {{"crumbly", 3}, {"soil", 1}, {"not_in_creative_inventory", 1}},
       "default:dirt",
       true},
      {"default:dirt_with_dry_grass",
       "Dirt with Savanna Grass",
       {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}},
       "default:dirt",
       true},
      {"default:dirt_with_snow",
       "Dirt with Snow",
       {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}, {"snowy", 1}},
       "default:dirt",
       true},
      {"default:dirt_with_rainforest_litter",
       "Dirt with Rainforest Litter",
       {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}},
       "default:dirt",
       true},
      {"default:dirt_with_coniferous_litter",
       "Dirt with Coniferous Litter",
       {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}},
       "default:dirt",
       true},
      {"default:dry_dirt", "Savanna Dirt", {{"crumbly", 3}, {"soil", 1}}, "", true},
      {"default:dry_dirt_with_dry_grass",
       "Savanna Dirt with Savanna Grass",
       {{"crumbly", 3}, {"soil", 1}},
       "default:dry_dirt",
       true},
      {"default:permafrost", "Permafrost", {{"cracky", 3}}, "", true},
      {"default:permafrost_with_stones", "Permafrost with Stones", {{"cracky", 3}}, "", true},
      {"default:permafrost_with_moss", "Permafrost with Moss", {{"cracky", 3}}, "", true},
      {"default:sand", "Sand", {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}}, "", true},
      {"default:desert_sand",
       "Desert Sand",
       {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}},
       "",
       true},
      {"default:silver_sand",
       "Silver Sand",
       {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}},
       "",
       true},
      {"default:gravel", "Gravel", {{"crumbly", 2}, {"falling_node", 1}}, "(list)", true},
      {"default:clay", "Clay", {{"crumbly", 3}}, "default:clay_lump 4", true},
      {"default:snow", "Snow", {{"crumbly", 3}, {"falling_node", 1}, {"snowy", 1}}, "", true},
      {"default:snowblock",
       "Snow Block",
       {{"crumbly", 3}, {"cools_lava", 1}, {"snowy", 1}},
       "",
       true},
      {"default:ice", "Ice", {{"cracky", 3}, {"cools_lava", 1}, {"slippery", 3}}, "", false},
      {"default:cave_ice",
       "Cave Ice",
       {{"cracky", 3}, {"cools_lava", 1}, {"slippery", 3}, {"not_in_creative_inventory", 1}},
       "default:ice",
       true},
      {"default:stone_with_coal", "Coal Ore", {{"cracky", 3}}, "default:coal_lump", true},
      {"default:coalblock", "Coal Block", {{"cracky", 3}}, "", false},
      {"default:stone_with_iron", "Iron Ore", {{"cracky", 2}}, "default:iron_lump", true},
      {"default:steelblock", "Steel Block", {{"cracky", 1}, {"level", 2}}, "", false},
      {"default:stone_with_copper", "Copper Ore", {{"cracky", 2}}, "default:copper_lump", true},
      {"default:copperblock", "Copper Block", {{"cracky", 1}, {"level", 2}}, "", false},
      {"default:stone_with_tin", "Tin Ore", {{"cracky", 2}}, "default:tin_lump", true},
      {"default:tinblock", "Tin Block", {{"cracky", 1}, {"level", 2}}, "", false},
      {"default:bronzeblock", "Bronze Block", {{"cracky", 1}, {"level", 2}}, "", false},
      {"default:stone_with_mese", "Mese Ore", {{"cracky", 1}}, "default:mese_crystal", true},
      {"default:mese", "Mese Block", {{"cracky", 1}, {"level", 2}}, "", true},
      {"default:stone_with_gold", "Gold Ore", {{"cracky", 2}}, "default:gold_lump", true},
      {"default:goldblock", "Gold Block", {{"cracky", 1}}, "", false},
      {"default:stone_with_diamond", "Diamond Ore", {{"cracky", 1}}, "default:diamond", true},
      {"default:diamondblock", "Diamond Block", {{"cracky", 1}, {"level", 3}}, "", false},
  };
  return t;
}

TEST(TerrainNodes, GroupsDropsGroundContentAndNoBlastOrBurnHandlers) {
  // One server serves the whole table, because the loop only reads definitions and never changes
  // the world.
  TestServer s({"default"});
  for (const Terrain& t : terrain()) {
    const engine::NodeDef* def = s.content().find_node(t.name);
    // Ends the test on an unregistered name, before the pointer is used.
    ASSERT_NE(def, nullptr) << t.name;
    EXPECT_EQ(def->description, t.description) << t.name;
    // The group maps are compared whole, so an extra group on a node fails just as a missing one
    // or a different rating does.
    EXPECT_EQ(def->groups, t.groups) << t.name;
    EXPECT_EQ(def->is_ground_content, t.ground) << t.name;
    const std::string drop = t.drop;
    // There are three cases: an empty text expects the node to drop itself, (list) is passed over,
    // and anything else must match the whole drop text, count included. Clay, for example, must
    // read default:clay_lump 4.
    if (drop.empty()) {
      EXPECT_EQ(def->drop.kind, NodeDrop::Kind::Self) << t.name;
    } else if (drop != "(list)") {
      EXPECT_EQ(def->drop.kind, NodeDrop::Kind::Text) << t.name;
      EXPECT_EQ(def->drop.text, drop) << t.name;
    }
    // An explosion removes these with their normal drops: none keeps itself, none burns.
    EXPECT_FALSE(def->on_blast) << t.name;
    EXPECT_FALSE(def->on_burn) << t.name;
    EXPECT_EQ(engine::group_rating(def->groups, "flammable"), 0) << t.name;
    // The engine's legacy-mineral flag is set on the two rock kinds that hold ores.
    const bool mineral =
        std::string(t.name) == "default:stone" || std::string(t.name) == "default:desert_stone";
    EXPECT_EQ(def->legacy_mineral, mineral) << t.name;
  }
}

TEST(TerrainNodes, LightAndLooks) {
  TestServer s({"default"});
  // Returns a copy of the definition. The name has to be a registered one, since the result of the
  // lookup is read straight away.
  auto def = [&](const char* n) { return *s.content().find_node(n); };
  EXPECT_EQ(def("default:mese").light_source, 3);
  for (const char* n : {"default:mese", "default:snow", "default:ice", "default:cave_ice"})
    EXPECT_EQ(def(n).paramtype, "light") << n;
  // Plain stone is the counterexample to the loop above: it has no paramtype at all.
  EXPECT_EQ(def("default:stone").paramtype, "");
  EXPECT_EQ(def("default:stonebrick").tiles[0].name, "default_stone_brick.png");
  EXPECT_EQ(def("default:stone_with_gold").tiles[0].name,
            "default_stone.png^default_mineral_gold.png");
  EXPECT_EQ(def("default:cave_ice").tiles[0].name, "default_ice.png");
  // The tile list is taken as a value, because the definition that def returns is a temporary and
  // is gone after this statement.
  const auto grass = def("default:dirt_with_grass").tiles;
  // The count is settled first, since the lines below index up to element 2.
  ASSERT_EQ(grass.size(), 3u);
  EXPECT_EQ(grass[0].name, "default_grass.png");
  EXPECT_EQ(grass[2].name, "default_dirt.png^default_grass_side.png");
  // This flag can be true, false or unset. The grass side must set it to false explicitly, and an
  // unset flag would fail the comparison; the stony permafrost must leave it unset.
  EXPECT_EQ(grass[2].tileable_vertical, false);
  EXPECT_EQ(def("default:permafrost_with_stones").tiles[2].tileable_vertical, std::nullopt);
  // Sounds: a grassy dirt keeps the dirt table with its own footstep.
  EXPECT_EQ(def("default:dirt_with_grass").sounds, Default::node_sound_dirt_defaults([] {
              engine::NodeSounds t;
              t.footstep = engine::SimpleSound{"default_grass_footstep", 0.25};
              return t;
            }()));
  EXPECT_EQ(def("default:steelblock").sounds, Default::node_sound_metal_defaults());
  EXPECT_EQ(def("default:diamondblock").sounds, Default::node_sound_stone_defaults());
  EXPECT_EQ(def("default:permafrost_with_stones").sounds, Default::node_sound_gravel_defaults());
  EXPECT_EQ(def("default:ice").sounds, Default::node_sound_ice_defaults());
}

// Every terrain node's faces: one texture named after the node unless it is one of the
// named exceptions; covered soils list top, bottom and sides.
TEST(TerrainNodes, Textures) {
  // Nodes whose single texture follows from their name. A node belongs either in this list or in
  // the map below, never in both, because the total at the end counts each entry.
  const std::vector<const char*> own = {
      "default:stone", "default:cobble", "default:stone_block", "default:mossycobble",
      "default:desert_stone", "default:desert_cobble", "default:desert_stone_block",
      "default:sandstone", "default:sandstone_block", "default:desert_sandstone",
      "default:desert_sandstone_brick", "default:desert_sandstone_block",
      "default:silver_sandstone", "default:silver_sandstone_brick",
      "default:silver_sandstone_block", "default:obsidian", "default:obsidian_block",
      "default:dirt", "default:dry_dirt", "default:permafrost", "default:sand",
      "default:desert_sand", "default:silver_sand", "default:gravel", "default:clay",
      "default:snow", "default:ice"};
  // Nodes whose textures cannot be derived from their name, with the complete list of tiles
  // expected. The ores lay a mineral image over the stone texture with ^, and the covered soils do
  // the same with a side image over the soil below.
  const std::map<std::string, std::vector<std::string>> named = {
      {"default:stonebrick", {"default_stone_brick.png"}},
      {"default:desert_stonebrick", {"default_desert_stone_brick.png"}},
      {"default:sandstonebrick", {"default_sandstone_brick.png"}},
      {"default:obsidianbrick", {"default_obsidian_brick.png"}},
      {"default:snowblock", {"default_snow.png"}},
      {"default:cave_ice", {"default_ice.png"}},
      {"default:stone_with_coal", {"default_stone.png^default_mineral_coal.png"}},
      {"default:stone_with_iron", {"default_stone.png^default_mineral_iron.png"}},
      {"default:stone_with_copper", {"default_stone.png^default_mineral_copper.png"}},
      {"default:stone_with_tin", {"default_stone.png^default_mineral_tin.png"}},
      {"default:stone_with_mese", {"default_stone.png^default_mineral_mese.png"}},
      {"default:stone_with_gold", {"default_stone.png^default_mineral_gold.png"}},
      {"default:stone_with_diamond", {"default_stone.png^default_mineral_diamond.png"}},
      {"default:coalblock", {"default_coal_block.png"}},
      {"default:steelblock", {"default_steel_block.png"}},
      {"default:copperblock", {"default_copper_block.png"}},
      {"default:tinblock", {"default_tin_block.png"}},
      {"default:bronzeblock", {"default_bronze_block.png"}},
      {"default:mese", {"default_mese_block.png"}},
      {"default:goldblock", {"default_gold_block.png"}},
      {"default:diamondblock", {"default_diamond_block.png"}},
      {"default:dirt_with_grass",
       {"default_grass.png", "default_dirt.png", "default_dirt.png^default_grass_side.png"}},
      {"default:dirt_with_grass_footsteps",
       {"default_grass.png^default_footprint.png", "default_dirt.png",
        "default_dirt.png^default_grass_side.png"}},
      {"default:dirt_with_dry_grass",
       {"default_dry_grass.png", "default_dirt.png", "default_dirt.png^default_dry_grass_side.png"}},
      {"default:dirt_with_snow",
       {"default_snow.png", "default_dirt.png", "default_dirt.png^default_snow_side.png"}},
      {"default:dirt_with_rainforest_litter",
       {"default_rainforest_litter.png", "default_dirt.png",
        "default_dirt.png^default_rainforest_litter_side.png"}},
      {"default:dirt_with_coniferous_litter",
       {"default_coniferous_litter.png", "default_dirt.png",
        "default_dirt.png^default_coniferous_litter_side.png"}},
      {"default:dry_dirt_with_dry_grass",
       {"default_dry_grass.png", "default_dry_dirt.png",
        "default_dry_dirt.png^default_dry_grass_side.png"}},
      {"default:permafrost_with_stones",
       {"default_permafrost.png^default_stones.png", "default_permafrost.png",
        "default_permafrost.png^default_stones_side.png"}},
      {"default:permafrost_with_moss",
       {"default_moss.png", "default_permafrost.png",
        "default_permafrost.png^default_moss_side.png"}},
  };
  TestServer s({"default"});
  // An unknown node gives an empty list, so it shows up as a failed comparison carrying the node's
  // name and the loop goes on to the next one.
  auto names = [&](const std::string& node) {
    std::vector<std::string> out;
    const engine::NodeDef* d = s.content().find_node(node);
    if (d)
      for (const engine::TileDef& t : d->tiles) out.push_back(t.name);
    return out;
  };
  for (const std::string n : own) {
    // The part after the colon goes between a fixed prefix and suffix: default:stone gives
    // default_stone.png.
    const std::string expected = "default_" + n.substr(n.find(':') + 1) + ".png";
    // The expected list has exactly one element, so a node that lists further tiles fails even
    // when its first texture is right.
    EXPECT_EQ(names(n), std::vector<std::string>{expected}) << n;
  }
  for (const auto& [n, tiles] : named) EXPECT_EQ(names(n), tiles) << n;
  // The list holds 27 names and the map 30. A terrain node added to either one needs this total
  // raised as well.
  EXPECT_EQ(own.size() + named.size(), 57u) << "every terrain node is listed once";
}

// The soils' sound tables: the helper named, with the footstep that replaces its own.
TEST(TerrainNodes, SoilFootsteps) {
  struct Case {
    const char* name;
    // A plain function pointer can hold these helpers because they are static members, and each
    // row needs a helper with this same signature. Default arguments do not work through a
    // pointer, so the loop passes a table even when nothing is replaced.
    engine::NodeSounds (*helper)(engine::NodeSounds);
    const char* footstep;  // nullptr: the helper's own
    // Read only when a footstep is given; the rows without one carry 0 as a filler.
    double gain;
  };
  const Case cases[] = {
      {"default:dirt", Default::node_sound_dirt_defaults, nullptr, 0},
      {"default:dirt_with_grass", Default::node_sound_dirt_defaults, "default_grass_footstep", 0.25},
      {"default:dirt_with_grass_footsteps", Default::node_sound_dirt_defaults,
       "default_grass_footstep", 0.25},
      {"default:dirt_with_dry_grass", Default::node_sound_dirt_defaults, "default_grass_footstep",
       0.4},
      {"default:dirt_with_snow", Default::node_sound_dirt_defaults, "default_snow_footstep", 0.2},
      {"default:dirt_with_rainforest_litter", Default::node_sound_dirt_defaults,
       "default_grass_footstep", 0.4},
      {"default:dirt_with_coniferous_litter", Default::node_sound_dirt_defaults,
       "default_grass_footstep", 0.4},
      {"default:dry_dirt", Default::node_sound_dirt_defaults, nullptr, 0},
      {"default:dry_dirt_with_dry_grass", Default::node_sound_dirt_defaults,
       "default_grass_footstep", 0.4},
      {"default:permafrost", Default::node_sound_dirt_defaults, nullptr, 0},
      {"default:permafrost_with_stones", Default::node_sound_gravel_defaults, nullptr, 0},
      {"default:permafrost_with_moss", Default::node_sound_dirt_defaults, "default_grass_footstep",
       0.25},
      {"default:clay", Default::node_sound_dirt_defaults, nullptr, 0},
      {"default:sand", Default::node_sound_sand_defaults, nullptr, 0},
      {"default:gravel", Default::node_sound_gravel_defaults, nullptr, 0},
      {"default:snow", Default::node_sound_snow_defaults, nullptr, 0},
      {"default:snowblock", Default::node_sound_snow_defaults, nullptr, 0},
      {"default:cave_ice", Default::node_sound_ice_defaults, nullptr, 0},
      {"default:mese", Default::node_sound_stone_defaults, nullptr, 0},
      {"default:goldblock", Default::node_sound_metal_defaults, nullptr, 0},
      {"default:coalblock", Default::node_sound_stone_defaults, nullptr, 0},
  };
  TestServer s({"default"});
  for (const Case& c : cases) {
    // Starts out empty and stays so for rows without a footstep, in which case the helper keeps
    // its own. For snowy dirt it holds default_snow_footstep at gain 0.2.
    engine::NodeSounds given;
    if (c.footstep) given.footstep = engine::SimpleSound{c.footstep, c.gain};
    // The expected table comes from the helper itself. The test thus pins which helper and
    // footstep a node uses, and changing the sounds inside a helper does not break it.
    EXPECT_EQ(s.content().find_node(c.name)->sounds, c.helper(given)) << c.name;
  }
}

// Snow is a quarter-height layer a player sinks into, shown in the hand as a snowball.
TEST(SnowLayer, ShapeAndImages) {
  TestServer s({"default"});
  const engine::NodeDef& d = *s.content().find_node("default:snow");
  EXPECT_EQ(d.drawtype, "nodebox");
  // The count is asserted before the first box is read.
  ASSERT_EQ(d.node_box.fixed.size(), 1u);
  // A full node runs from -0.5 to 0.5, so a top at -0.25 makes the drawn layer 0.25 high.
  EXPECT_EQ(d.node_box.fixed[0], engine::Aabb(-0.5, -0.5, -0.5, 0.5, -0.25, 0.5));
  // The collision box is optional. It has to be present before its contents can be read.
  ASSERT_TRUE(d.collision_box.has_value());
  ASSERT_EQ(d.collision_box->fixed.size(), 1u);
  // The top is at -6/16 = -0.375, which makes the solid part 0.125 high. That is half of the drawn
  // height, so a player stands 0.125 deep in the visible snow.
  EXPECT_EQ(d.collision_box->fixed[0], engine::Aabb(-0.5, -0.5, -0.5, 0.5, -6.0 / 16, 0.5));
  EXPECT_EQ(d.inventory_image, "default_snowball.png");
  EXPECT_EQ(d.wield_image, "default_snowball.png");
  // These two flags carry the behaviour tested further down: a placed node takes the layer's
  // position, and flowing water washes the layer away.
  EXPECT_TRUE(d.buildable_to);
  EXPECT_TRUE(d.floodable);
}

TEST(TerrainNodes, FixedDrops) {
  TestServer s({"default"});
  struct Case {
    const char* node;
    std::vector<ItemStack> drops;
  };
  // The rows mix both kinds of fixed drop. Most name another item, clay with a count of 4, while
  // obsidian has no drop text and must give itself.
  const Case cases[] = {
      {"default:clay", {ItemStack("default:clay_lump", 4)}},
      {"default:stone", {ItemStack("default:cobble")}},
      {"default:desert_stone", {ItemStack("default:desert_cobble")}},
      {"default:cave_ice", {ItemStack("default:ice")}},
      {"default:dirt_with_snow", {ItemStack("default:dirt")}},
      {"default:dry_dirt_with_dry_grass", {ItemStack("default:dry_dirt")}},
      {"default:obsidian", {ItemStack("default:obsidian")}},
  };
  // The engine is asked directly for the drops of a node value, so nothing has to be placed or dug
  // in the world.
  for (const Case& c : cases)
    EXPECT_EQ(s->core().get_node_drops(Node(c.node), "test:pick"), c.drops) << c.node;
}

TEST(TerrainNodes, GravelGivesOneItemFlintAboutOnceInSixteen) {
  TestServer s({"default"});
  int flint = 0, gravel = 0;
  // With a chance of 1 in 16 this gives 3200 / 16 = 200 flints on average and a standard deviation
  // of about 14. The bounds of 120 and 300 below are therefore more than five deviations away;
  // with fewer digs they would have to be chosen again.
  const int digs = 3200;
  for (int i = 0; i < digs; ++i) {
    std::vector<ItemStack> d = s->core().get_node_drops(Node("default:gravel"), "");
    // Each dig must give exactly one stack: flint comes in place of the gravel, not in addition to
    // it.
    ASSERT_EQ(d.size(), 1u);
    if (d[0] == ItemStack("default:flint"))
      ++flint;
    else if (d[0] == ItemStack("default:gravel"))
      ++gravel;
  }
  // A drop that is neither flint nor gravel is counted in neither variable and makes the sum fall
  // short.
  EXPECT_EQ(flint + gravel, digs);
  // 200 expected; the bounds are wide enough for any seed.
  EXPECT_GT(flint, 120);
  EXPECT_LT(flint, 300);
}

// Goes the whole way through a player's dig, where the drop test above only asks for the list: the
// node must disappear and its drop must land in the inventory.
TEST(TerrainNodes, DiggingGivesTheDropToTheDigger) {
  TestServer s(with_default());
  auto sam = s.join("sam");
  sam.set_pos({2, 0, 0}).give("test:pick");
  s.set_node({0, 0, 0}, "default:clay");
  sam.dig({0, 0, 0});
  EXPECT_EQ(s.node({0, 0, 0}).name, "air");
  // Looks for a count of 4, so a single lump would not be enough.
  EXPECT_TRUE(sam.inv().contains_item("main", ItemStack("default:clay_lump", 4)));
}

TEST(TerrainNodes, LevelDecidesWhichBlocksAWeakPickDigs) {
  // The tool is registered in the load hook, while content is still being set up, so that it
  // exists by the time the player is given it.
  TestServer s(with_default({}, [](engine::Server& sv) {
    engine::ItemDef weak;
    weak.description = "Weak Pick";
    engine::ToolCapabilities caps;
    // The pick has an entry for each cracky rating from 1 to 3, so a block that withstands it
    // cannot do so because of its rating.
    caps.groupcaps["cracky"] = engine::ToolGroupCap{{{1, 0.0}, {2, 0.0}, {3, 0.0}}, 0, 1};
    weak.tool_capabilities = caps;
    sv.content().register_tool("test:weak_pick", weak);
  }));
  auto sam = s.join("sam");
  sam.set_pos({2, 0, 0}).give("test:weak_pick");
  // Both blocks are cracky 1. Gold has no level and steel has level 2, so the level alone explains
  // why the first is dug and the second stays.
  s.set_node({0, 0, 0}, "default:goldblock");
  s.set_node({0, 0, 1}, "default:steelblock");
  sam.dig({0, 0, 0}).dig({0, 0, 1});
  EXPECT_EQ(s.node({0, 0, 0}).name, "air");
  EXPECT_EQ(s.node({0, 0, 1}).name, "default:steelblock");
}

// ---- snow cover ----

TEST(SnowCover, SnowAndSnowBlockCoverOnlyGrassyDirt) {
  struct Case {
    const char* below;
    const char* snow;
    const char* expected_below;
  };
  // The first two rows show both snow forms turning grassy dirt into snowy dirt. In the others the
  // soil must come out unchanged, even where it has a covering of its own such as dry grass or
  // litter.
  const Case cases[] = {
      {"default:dirt_with_grass", "default:snow", "default:dirt_with_snow"},
      {"default:dirt_with_grass", "default:snowblock", "default:dirt_with_snow"},
      {"default:dirt_with_dry_grass", "default:snow", "default:dirt_with_dry_grass"},
      {"default:dirt_with_rainforest_litter", "default:snowblock",
       "default:dirt_with_rainforest_litter"},
      {"default:dirt_with_coniferous_litter", "default:snow",
       "default:dirt_with_coniferous_litter"},
      {"default:dirt", "default:snow", "default:dirt"},
  };
  for (const Case& c : cases) {
    // Every row uses the same two positions, so each one starts with a new world.
    TestServer s({"default"});
    // The soil goes in first, because the test is about what setting the snow above it does to the
    // soil.
    s.set_node({0, 0, 0}, Node(c.below, 0, 0));
    s.set_node({0, 1, 0}, c.snow);
    // Whole nodes are compared, so both parameters must be at their defaults as well as the name
    // being right.
    EXPECT_EQ(s.node({0, 0, 0}), Node(c.expected_below)) << c.below << " under " << c.snow;
  }
}

TEST(SnowCover, PlacedByAPlayer) {
  TestServer s(with_default());
  auto sam = s.join("sam");
  sam.set_pos({2, 1, 0});
  s.set_node({0, 0, 0}, "default:dirt_with_grass");
  // Placing against the top face of the soil puts the snow at y = 1. This takes the player's
  // placing route instead of setting the node directly, and the soil must change in the same way.
  sam.give("default:snow").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:snow");
  EXPECT_EQ(s.node({0, 0, 0}), Node("default:dirt_with_snow"));
}

TEST(SnowCover, FallingSnowCoversGrassWhenItLands) {
  TestServer s(with_default());
  auto sam = s.join("sam");
  sam.set_pos({3, 0, 0});
  s.set_node({0, 0, 0}, "default:dirt_with_grass");
  // Five empty nodes, y = 1 to 5, separate the snow from the grass, so the grass is not covered
  // until the snow has come down.
  s.set_node({0, 6, 0}, "default:snow");
  // Starts the fall explicitly for this position; the steps after it give the snow time to drop
  // from y = 6 to y = 1.
  s->objects().check_for_falling({0, 6, 0});
  s.step(5);
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:snow");
  // Landing must have the same effect on the soil as setting or placing the snow there.
  EXPECT_EQ(s.node({0, 0, 0}).name, "default:dirt_with_snow");
}

TEST(SnowLayer, ReplacedByAPlacedNodeAndWashedAwayByWater) {
  TestServer s(with_default());
  auto sam = s.join("sam");
  sam.set_pos({3, 1, 0});
  s.set_node({0, 0, 0}, "default:stone");
  s.set_node({0, 1, 0}, "default:snow");
  // The click is on the top face of the snow, which would normally put the dirt at y = 2. Because
  // snow is buildable_to, the dirt takes the snow's own position at y = 1 and the node above stays
  // air.
  sam.give("default:dirt").place({0, 1, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:dirt");
  EXPECT_EQ(s.node({0, 2, 0}).name, "air");

  // Water flowing across a floor washes a snow layer away.
  for (int x = -1; x <= 3; ++x) s.set_node({x, 10, 5}, "default:stone");
  s.set_node({1, 11, 5}, "default:snow");
  // The source stands right beside the snow, so the layer is in the first node the water spreads
  // to. This part is built at y = 10 and z = 5, away from the nodes of the first half.
  s.set_node({0, 11, 5}, "default:water_source");
  s.step(5);
  // The flow has to occupy the snow's position itself; finding air here would mean the layer had
  // gone without the water coming in.
  EXPECT_EQ(s.node({1, 11, 5}).name, "default:water_flowing");
}

TEST(BrickForms, PlacedUnturnedWhicheverWayThePlayerLooks) {
  const char* bricks[] = {"default:stonebrick",
                          "default:desert_stonebrick",
                          "default:sandstonebrick",
                          "default:desert_sandstone_brick",
                          "default:silver_sandstone_brick",
                          "default:obsidianbrick"};
  for (const char* brick : bricks) {
    // Four quarter turns cover each horizontal direction a player can face, which is what a turned
    // node would follow.
    for (double yaw : {0.0, 90.0, 180.0, 270.0}) {
      // A new server for each brick and direction gives every placement an empty spot and a newly
      // joined player.
      TestServer s(with_default());
      auto sam = s.join("sam");
      sam.set_pos({0, 1, 2}).look(yaw, 30);
      s.set_node({0, 0, 0}, "default:stone");
      sam.give(brick).place({0, 0, 0}, engine::Face::PosY);
      // The first parameter is copied from the placed node, so its value does not matter here. The
      // name and the second parameter, which must be 0 for an unturned brick, are what can fail.
      EXPECT_EQ(s.node({0, 1, 0}), Node(brick, s.node({0, 1, 0}).param1, 0)) << brick << yaw;
      // The bricks do store a direction in that parameter, so the 0 above is a real orientation
      // and not just an unused field.
      EXPECT_EQ(s.content().find_node(brick)->paramtype2, "facedir") << brick;
    }
  }
}

}  // namespace
