// The stair sets of the base package's materials: the wood planks, stones, sandstones,
// obsidian, brick, metal blocks, ice and snow block, and the two glasses.

#include <string>
#include <vector>

#include "mods/default/default.h"
#include "mods/stairs/stairs.h"

namespace stairs {

namespace {

using Sounds = engine::NodeSounds (*)(engine::NodeSounds);

// One row of the table below. The plain character pointers are enough because the rows are filled
// from string literals, which last for the whole run.
struct Material {
  // Becomes the end of the node names: "wood" gives "stairs:stair_wood",
  // "stairs:stair_inner_wood", "stairs:stair_outer_wood" and "stairs:slab_wood". A change here
  // therefore renames four nodes.
  const char* subname;
  const char* recipeitem;
  engine::Groups groups;
  const char* texture;
  const char* word;  // the display word: "<word> Stair", "<word> Slab"
  // A function and not a finished sound table; register_builtin_sets() calls it once for each row.
  Sounds sounds;
  // When true, tiles without an alignment style of their own get "world".
  bool worldaligntex;
};

// Rows are registered in the order they stand in. In each one the recipe item is "default:" plus
// the subname, while the texture name can be spelled differently, as with "stonebrick" and
// "default_stone_brick.png".
std::vector<Material> materials() {
  using D = default_::Default;
  const engine::Groups wood = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}};
  // Used for pine and aspen, which differ from the other planks by a 3 in "choppy" and
  // "flammable". The "pine_wood" row is also the target of the two "pinewood" aliases in load(),
  // so its subname must stay in step with them.
  const engine::Groups softwood = {
      {"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};
  // Shared by the obsidian rows and the metal blocks other than gold, whose row has "cracky" 1
  // without a level.
  const engine::Groups c1l2 = {{"cracky", 1}, {"level", 2}};
  const engine::Groups c2 = {{"cracky", 2}};
  const engine::Groups c3 = {{"cracky", 3}};
  // For the three plain sandstones only; their brick and block forms use c2.
  const engine::Groups soft_sandstone = {{"crumbly", 1}, {"cracky", 3}};
  // World alignment is false for the planks and for the brick patterns, and true for the other
  // rows. A new row has to choose it to suit its texture.
  return {
      {"wood", "default:wood", wood, "default_wood.png", "Wooden", D::node_sound_wood_defaults,
       false},
      {"junglewood", "default:junglewood", wood, "default_junglewood.png", "Jungle Wood",
       D::node_sound_wood_defaults, false},
      {"pine_wood", "default:pine_wood", softwood, "default_pine_wood.png", "Pine Wood",
       D::node_sound_wood_defaults, false},
      {"acacia_wood", "default:acacia_wood", wood, "default_acacia_wood.png", "Acacia Wood",
       D::node_sound_wood_defaults, false},
      {"aspen_wood", "default:aspen_wood", softwood, "default_aspen_wood.png", "Aspen Wood",
       D::node_sound_wood_defaults, false},
      {"stone", "default:stone", c3, "default_stone.png", "Stone", D::node_sound_stone_defaults,
       true},
      {"cobble", "default:cobble", c3, "default_cobble.png", "Cobblestone",
       D::node_sound_stone_defaults, true},
      {"mossycobble", "default:mossycobble", c3, "default_mossycobble.png", "Mossy Cobblestone",
       D::node_sound_stone_defaults, true},
      {"stonebrick", "default:stonebrick", c2, "default_stone_brick.png", "Stone Brick",
       D::node_sound_stone_defaults, false},
      {"stone_block", "default:stone_block", c2, "default_stone_block.png", "Stone Block",
       D::node_sound_stone_defaults, true},
      {"desert_stone", "default:desert_stone", c3, "default_desert_stone.png", "Desert Stone",
       D::node_sound_stone_defaults, true},
      {"desert_cobble", "default:desert_cobble", c3, "default_desert_cobble.png",
       "Desert Cobblestone", D::node_sound_stone_defaults, true},
      {"desert_stonebrick", "default:desert_stonebrick", c2, "default_desert_stone_brick.png",
       "Desert Stone Brick", D::node_sound_stone_defaults, false},
      {"desert_stone_block", "default:desert_stone_block", c2, "default_desert_stone_block.png",
       "Desert Stone Block", D::node_sound_stone_defaults, true},
      {"sandstone", "default:sandstone", soft_sandstone, "default_sandstone.png", "Sandstone",
       D::node_sound_stone_defaults, true},
      {"sandstonebrick", "default:sandstonebrick", c2, "default_sandstone_brick.png",
       "Sandstone Brick", D::node_sound_stone_defaults, false},
      {"sandstone_block", "default:sandstone_block", c2, "default_sandstone_block.png",
       "Sandstone Block", D::node_sound_stone_defaults, true},
      {"desert_sandstone", "default:desert_sandstone", soft_sandstone,
       "default_desert_sandstone.png", "Desert Sandstone", D::node_sound_stone_defaults, true},
      {"desert_sandstone_brick", "default:desert_sandstone_brick", c2,
       "default_desert_sandstone_brick.png", "Desert Sandstone Brick",
       D::node_sound_stone_defaults, false},
      {"desert_sandstone_block", "default:desert_sandstone_block", c2,
       "default_desert_sandstone_block.png", "Desert Sandstone Block",
       D::node_sound_stone_defaults, true},
      {"silver_sandstone", "default:silver_sandstone", soft_sandstone,
       "default_silver_sandstone.png", "Silver Sandstone", D::node_sound_stone_defaults, true},
      {"silver_sandstone_brick", "default:silver_sandstone_brick", c2,
       "default_silver_sandstone_brick.png", "Silver Sandstone Brick",
       D::node_sound_stone_defaults, false},
      {"silver_sandstone_block", "default:silver_sandstone_block", c2,
       "default_silver_sandstone_block.png", "Silver Sandstone Block",
       D::node_sound_stone_defaults, true},
      {"obsidian", "default:obsidian", c1l2, "default_obsidian.png", "Obsidian",
       D::node_sound_stone_defaults, true},
      {"obsidianbrick", "default:obsidianbrick", c1l2, "default_obsidian_brick.png",
       "Obsidian Brick", D::node_sound_stone_defaults, false},
      {"obsidian_block", "default:obsidian_block", c1l2, "default_obsidian_block.png",
       "Obsidian Block", D::node_sound_stone_defaults, true},
      {"brick", "default:brick", c3, "default_brick.png", "Brick", D::node_sound_stone_defaults,
       false},
      {"steelblock", "default:steelblock", c1l2, "default_steel_block.png", "Steel Block",
       D::node_sound_metal_defaults, true},
      {"tinblock", "default:tinblock", c1l2, "default_tin_block.png", "Tin Block",
       D::node_sound_metal_defaults, true},
      {"copperblock", "default:copperblock", c1l2, "default_copper_block.png", "Copper Block",
       D::node_sound_metal_defaults, true},
      {"bronzeblock", "default:bronzeblock", c1l2, "default_bronze_block.png", "Bronze Block",
       D::node_sound_metal_defaults, true},
      {"goldblock", "default:goldblock", {{"cracky", 1}}, "default_gold_block.png", "Gold Block",
       D::node_sound_metal_defaults, true},
      {"ice", "default:ice", {{"cracky", 3}, {"cools_lava", 1}, {"slippery", 3}},
       "default_ice.png", "Ice", D::node_sound_ice_defaults, true},
      {"snowblock", "default:snowblock", {{"crumbly", 3}, {"cools_lava", 1}, {"snowy", 1}},
       "default_snow.png", "Snow Block", D::node_sound_snow_defaults, true},
  };
}

// A glass kind: its full-node texture, the split face, the stair side and the outer stair
// side, and its display word.
struct Glass {
  const char* subname;
  const char* recipeitem;
  engine::Groups groups;
  // These are strings and not character pointers because register_glass_sets() appends texture
  // modifiers to some of them with +.
  std::string glass, split, stairside, outer_stairside;
  const char* word;
};

}  // namespace

void Stairs::register_builtin_sets() {
  // The loop keeps the returned vector alive until it ends, so the references to its rows stay
  // good in the body.
  for (const Material& m : materials()) {
    // Made a string so that the texts can be joined with +, for example "Wooden" + " Stair" for
    // the wood row.
    const std::string word = m.word;
    // The empty argument means that no sound is preset by the caller.
    const engine::NodeSounds sounds = m.sounds({});
    // One texture serves the whole shape, unlike the glasses below, which list their faces.
    const std::vector<engine::TileDef> images = {m.texture};
    // Each whole text is one translation entry.
    register_stair(m.subname, m.recipeitem, m.groups, images, S_(word + " Stair"), sounds,
                   m.worldaligntex);
    // The plain description can be empty because the full text is given and replaces it. Without
    // the full text the node would be called just "Inner ".
    register_stair_inner(m.subname, m.recipeitem, m.groups, images, "", sounds, m.worldaligntex,
                         S_("Inner " + word + " Stair"));
    register_stair_outer(m.subname, m.recipeitem, m.groups, images, "", sounds, m.worldaligntex,
                         S_("Outer " + word + " Stair"));
    register_slab(m.subname, m.recipeitem, m.groups, images, S_(word + " Slab"), sounds,
                  m.worldaligntex);
  }
}

// Glass needs tiles chosen face by face: the whole pane G belongs on the faces the shape fills
// completely, and the cut images on those it fills only in part. That is why the image lists here
// must follow the boxes of each shape.
void Stairs::register_glass_sets() {
  const Glass kinds[] = {
      {"glass", "default:glass", {{"cracky", 3}, {"oddly_breakable_by_hand", 3}},
       "default_glass.png", "stairs_glass_split.png", "stairs_glass_stairside.png",
       "stairs_glass_outer_stairside.png", "Glass"},
      {"obsidian_glass", "default:obsidian_glass", {{"cracky", 3}},
       "default_obsidian_glass.png", "stairs_obsidian_glass_split.png",
       "stairs_obsidian_glass_stairside.png", "stairs_obsidian_glass_outer_stairside.png",
       "Obsidian Glass"},
  };
  // One sound table is made once and shared by both kinds.
  const engine::NodeSounds sounds = default_::Default::node_sound_glass_defaults();
  for (const Glass& g : kinds) {
    const std::string word = g.word;
    // The four short names only keep the face lists below readable. They refer to strings in
    // kinds, which outlives the loop.
    const std::string& G = g.glass;
    const std::string& S = g.split;
    // The "^[transform" endings are texture modifiers: FX mirrors the image and R90 or R270 turns
    // it, so one stair side image can serve several faces. In the stair it stands plain on the
    // left and mirrored on the right, with G on the full bottom and back.
    const std::string& T = g.stairside;
    const std::string& O = g.outer_stairside;
    // Faces: top, bottom, right, left, back, front.
    register_stair(g.subname, g.recipeitem, g.groups, {S, G, T + "^[transformFX", T, G, S},
                   S_(word + " Stair"), sounds, false);
    // Only three tiles are listed: G for top and bottom and S for the sides, which are half as
    // high as the node.
    register_slab(g.subname, g.recipeitem, g.groups, {G, G, S}, S_(word + " Slab"), sounds,
                  false);
    // The inner corner is full at the bottom, left and back, so those three faces get G. Top,
    // right and front each lack a quarter and get the stair side, turned or mirrored to put the
    // gap in the right place.
    register_stair_inner(g.subname, g.recipeitem, g.groups,
                         {T + "^[transformR270", G, T + "^[transformFX", G, G, T}, "", sounds,
                         false, S_("Inner " + word + " Stair"));
    // Only the bottom of the outer corner is a full face, so G appears once. Left and back show a
    // stair profile and use T, while right and front, where the raised quarter is set back, use O.
    register_stair_outer(g.subname, g.recipeitem, g.groups,
                         {T + "^[transformR90", G, O, T, T + "^[transformR90", O}, "", sounds,
                         false, S_("Outer " + word + " Stair"));
  }
}

}  // namespace stairs
