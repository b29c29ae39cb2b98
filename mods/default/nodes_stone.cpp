// Terrain nodes: the stone family, soils, sands, gravel, clay, snow, ice, ores and mineral
// blocks. Apart from snow turning grassy dirt snowy, they have no behaviour of their own:
// what sets them apart is their properties, which the engine's rules and the other parts
// read.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/default/default.h"

namespace default_ {

using engine::Groups;
using engine::NodeBox;
using engine::NodeDef;
using engine::NodeDrop;
using engine::NodeSounds;
using engine::SimpleSound;
using engine::TileDef;

namespace {

// A footstep entry that replaces the sound helper's own.
NodeSounds footstep(const char* name, double gain) {
  NodeSounds s;
  s.footstep = SimpleSound{name, gain};
  return s;
}

// The texture a node shows by default: "default_" + its name after the colon + ".png".
std::string own_texture(const std::string& name) {
  return "default_" + name.substr(name.find(':') + 1) + ".png";
}

// A full cube with one texture on all faces.
NodeDef cube(std::string description, std::vector<TileDef> tiles, Groups groups,
             NodeSounds sounds) {
  NodeDef def;
  def.description = std::move(description);
  def.tiles = std::move(tiles);
  def.groups = std::move(groups);
  def.sounds = std::move(sounds);
  return def;
}

// Top, bottom and sides of a covered soil; the side texture does not repeat vertically
// unless `sides_repeat`.
std::vector<TileDef> covered(const char* top, const char* bottom, const char* side,
                             bool sides_repeat = false) {
  TileDef sides(side);
  if (!sides_repeat) sides.tileable_vertical = false;
  return {TileDef(top), TileDef(bottom), sides};
}

void register_stones(Default& d) {
  engine::ContentRegistry& content = d.server().content();
  const engine::Translator& S = d.get_translator;
  // The stone family, all with the stone sound table. Flags: G ground content, M the
  // engine's legacy-mineral flag, F a turnable brick form (placed unturned).
  struct Stone {
    const char* name;
    const char* description;
    Groups groups;
    const char* drop;  // "" = itself
    const char* flags;
  };
  const Groups c3s1 = {{"cracky", 3}, {"stone", 1}}, c2s1 = {{"cracky", 2}, {"stone", 1}};
  const Groups cobble = {{"cracky", 3}, {"stone", 2}};
  const Groups sandstone = {{"crumbly", 1}, {"cracky", 3}}, c2 = {{"cracky", 2}};
  const Groups obsidian = {{"cracky", 1}, {"level", 2}};
  // clang-format off
  const std::vector<Stone> stones = {
      {"default:stone", "Stone", c3s1, "default:cobble", "GM"},
      {"default:cobble", "Cobblestone", cobble, "", ""},
      {"default:stonebrick", "Stone Brick", c2s1, "", "F"},
      {"default:stone_block", "Stone Block", c2s1, "", ""},
      {"default:mossycobble", "Mossy Cobblestone", c3s1, "", ""},
      {"default:desert_stone", "Desert Stone", c3s1, "default:desert_cobble", "GM"},
      {"default:desert_cobble", "Desert Cobblestone", cobble, "", ""},
      {"default:desert_stonebrick", "Desert Stone Brick", c2s1, "", "F"},
      {"default:desert_stone_block", "Desert Stone Block", c2s1, "", ""},
      {"default:sandstone", "Sandstone", sandstone, "", "G"},
      {"default:sandstonebrick", "Sandstone Brick", c2, "", "F"},
      {"default:sandstone_block", "Sandstone Block", c2, "", ""},
      {"default:desert_sandstone", "Desert Sandstone", sandstone, "", "G"},
      {"default:desert_sandstone_brick", "Desert Sandstone Brick", c2, "", "F"},
      {"default:desert_sandstone_block", "Desert Sandstone Block", c2, "", ""},
      {"default:silver_sandstone", "Silver Sandstone", sandstone, "", "G"},
      {"default:silver_sandstone_brick", "Silver Sandstone Brick", c2, "", "F"},
      {"default:silver_sandstone_block", "Silver Sandstone Block", c2, "", ""},
      {"default:obsidian", "Obsidian", obsidian, "", "G"},
      {"default:obsidianbrick", "Obsidian Brick", obsidian, "", "F"},
      {"default:obsidian_block", "Obsidian Block", obsidian, "", ""},
  };
  // clang-format on
  // The brick forms whose texture is not named after the node.
  const std::map<std::string, std::string, std::less<>> brick_textures = {
      {"default:stonebrick", "default_stone_brick.png"},
      {"default:desert_stonebrick", "default_desert_stone_brick.png"},
      {"default:sandstonebrick", "default_sandstone_brick.png"},
      {"default:obsidianbrick", "default_obsidian_brick.png"},
  };
  for (const Stone& s : stones) {
    const std::string_view flags = s.flags;
    auto texture = brick_textures.find(s.name);
    NodeDef def =
        cube(S(s.description),
             {TileDef(texture != brick_textures.end() ? texture->second : own_texture(s.name))},
             s.groups, Default::node_sound_stone_defaults());
    if (*s.drop) def.drop = NodeDrop::of_text(s.drop);
    def.is_ground_content = flags.find('G') != std::string_view::npos;
    def.legacy_mineral = flags.find('M') != std::string_view::npos;
    if (flags.find('F') != std::string_view::npos) {
      // Turnable by the screwdriver, but always placed unturned.
      def.paramtype2 = "facedir";
      def.place_param2 = 0;
    }
    content.register_node(s.name, std::move(def));
  }
}

// ---- soils (all ground content) ----

void register_soils(Default& d) {
  engine::ContentRegistry& content = d.server().content();
  const engine::Translator& S = d.get_translator;
  const Groups soil = {{"crumbly", 3}, {"soil", 1}};
  const Groups spreading = {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}};
  const Groups hidden_soil = {{"crumbly", 3}, {"soil", 1}, {"not_in_creative_inventory", 1}};
  const Groups snowy = {{"crumbly", 3}, {"soil", 1}, {"spreading_dirt_type", 1}, {"snowy", 1}};
  const Groups c3 = {{"cracky", 3}};
  const NodeSounds dirt = Default::node_sound_dirt_defaults();
  const NodeSounds grass25 = Default::node_sound_dirt_defaults(footstep("default_grass_footstep", 0.25));
  const NodeSounds grass40 = Default::node_sound_dirt_defaults(footstep("default_grass_footstep", 0.4));
  const NodeSounds snow20 = Default::node_sound_dirt_defaults(footstep("default_snow_footstep", 0.2));
  const std::vector<TileDef> grass_tiles =
      covered("default_grass.png", "default_dirt.png", "default_dirt.png^default_grass_side.png");
  struct Soil {
    const char* name;
    const char* description;
    Groups groups;
    const char* drop;  // "" = itself
    std::vector<TileDef> tiles;
    NodeSounds sounds;
  };
  // clang-format off
  const std::vector<Soil> soils = {
      {"default:dirt", "Dirt", soil, "", {TileDef("default_dirt.png")}, dirt},
      {"default:dirt_with_grass", "Dirt with Grass", spreading, "default:dirt", grass_tiles,
       grass25},
      {"default:dirt_with_grass_footsteps", "Dirt with Grass and Footsteps", hidden_soil,
       "default:dirt",
       covered("default_grass.png^default_footprint.png", "default_dirt.png",
               "default_dirt.png^default_grass_side.png"),
       grass25},
      {"default:dirt_with_dry_grass", "Dirt with Savanna Grass", spreading, "default:dirt",
       covered("default_dry_grass.png", "default_dirt.png",
               "default_dirt.png^default_dry_grass_side.png"),
       grass40},
      {"default:dirt_with_snow", "Dirt with Snow", snowy, "default:dirt",
       covered("default_snow.png", "default_dirt.png", "default_dirt.png^default_snow_side.png"),
       snow20},
      {"default:dirt_with_rainforest_litter", "Dirt with Rainforest Litter", spreading,
       "default:dirt",
       covered("default_rainforest_litter.png", "default_dirt.png",
               "default_dirt.png^default_rainforest_litter_side.png"),
       grass40},
      {"default:dirt_with_coniferous_litter", "Dirt with Coniferous Litter", spreading,
       "default:dirt",
       covered("default_coniferous_litter.png", "default_dirt.png",
               "default_dirt.png^default_coniferous_litter_side.png"),
       grass40},
      {"default:dry_dirt", "Savanna Dirt", soil, "", {TileDef("default_dry_dirt.png")}, dirt},
      {"default:dry_dirt_with_dry_grass", "Savanna Dirt with Savanna Grass", soil,
       "default:dry_dirt",
       covered("default_dry_grass.png", "default_dry_dirt.png",
               "default_dry_dirt.png^default_dry_grass_side.png"),
       grass40},
      // The permafrost nodes are no soil and are dug as stone.
      {"default:permafrost", "Permafrost", c3, "", {TileDef("default_permafrost.png")}, dirt},
      {"default:permafrost_with_stones", "Permafrost with Stones", c3, "",
       covered("default_permafrost.png^default_stones.png", "default_permafrost.png",
               "default_permafrost.png^default_stones_side.png", /*sides_repeat=*/true),
       Default::node_sound_gravel_defaults()},
      {"default:permafrost_with_moss", "Permafrost with Moss", c3, "",
       covered("default_moss.png", "default_permafrost.png",
               "default_permafrost.png^default_moss_side.png"),
       grass25},
  };
  // clang-format on
  for (const Soil& s : soils) {
    NodeDef def = cube(S(s.description), s.tiles, s.groups, s.sounds);
    if (*s.drop) def.drop = NodeDrop::of_text(s.drop);
    content.register_node(s.name, std::move(def));
  }
}

// ---- sands, gravel, clay ----

void register_sands(Default& d) {
  engine::ContentRegistry& content = d.server().content();
  const engine::Translator& S = d.get_translator;
  const Groups sand = {{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}};
  content.register_node("default:sand", cube(S("Sand"), {TileDef("default_sand.png")}, sand,
                                             Default::node_sound_sand_defaults()));
  content.register_node("default:desert_sand",
                        cube(S("Desert Sand"), {TileDef("default_desert_sand.png")}, sand,
                             Default::node_sound_sand_defaults()));
  content.register_node("default:silver_sand",
                        cube(S("Silver Sand"), {TileDef("default_silver_sand.png")}, sand,
                             Default::node_sound_sand_defaults()));
  {
    NodeDef def = cube(S("Gravel"), {TileDef("default_gravel.png")},
                       {{"crumbly", 2}, {"falling_node", 1}}, Default::node_sound_gravel_defaults());
    // One item: flint once in 16 digs, else the gravel itself.
    def.drop = NodeDrop::of_list(
        1, {engine::DropEntry::of("default:flint", 16), engine::DropEntry::of("default:gravel")});
    content.register_node("default:gravel", std::move(def));
  }
  {
    NodeDef def = cube(S("Clay"), {TileDef("default_clay.png")}, {{"crumbly", 3}},
                       Default::node_sound_dirt_defaults());
    def.drop = NodeDrop::of_text("default:clay_lump 4");
    content.register_node("default:clay", std::move(def));
  }
}

// ---- snow and ice ----

void register_snow_and_ice(Default& d) {
  engine::ContentRegistry& content = d.server().content();
  const engine::Translator& S = d.get_translator;
  // Snow set on grassy dirt (placed, set by code, or landing after a fall) covers it.
  auto snow_cover = [&d](engine::Pos pos) {
    const engine::Pos below = pos - engine::Pos{0, 1, 0};
    engine::Map& map = d.server().map();
    if (map.get_node(below).name == "default:dirt_with_grass")
      map.set_node(below, engine::Node("default:dirt_with_snow"));
  };
  {
    NodeDef def =
        cube(S("Snow"), {TileDef("default_snow.png")},
             {{"crumbly", 3}, {"falling_node", 1}, {"snowy", 1}}, Default::node_sound_snow_defaults());
    def.inventory_image = "default_snowball.png";
    def.wield_image = "default_snowball.png";
    def.paramtype = "light";
    def.buildable_to = true;
    def.floodable = true;
    def.drawtype = "nodebox";
    // A quarter-height layer that a player sinks into by 2/16.
    def.node_box = NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -0.5, 0.5, -0.25, 0.5)});
    def.collision_box = NodeBox::of_fixed({engine::Aabb(-0.5, -0.5, -0.5, 0.5, -6.0 / 16, 0.5)});
    def.on_construct = snow_cover;
    content.register_node("default:snow", std::move(def));
  }
  {
    NodeDef def =
        cube(S("Snow Block"), {TileDef("default_snow.png")},
             {{"crumbly", 3}, {"cools_lava", 1}, {"snowy", 1}}, Default::node_sound_snow_defaults());
    def.on_construct = snow_cover;
    content.register_node("default:snowblock", std::move(def));
  }
  {
    // Not ground content: generated caves must not tunnel through sea ice or frozen rivers.
    NodeDef def =
        cube(S("Ice"), {TileDef("default_ice.png")},
             {{"cracky", 3}, {"cools_lava", 1}, {"slippery", 3}}, Default::node_sound_ice_defaults());
    def.paramtype = "light";
    def.is_ground_content = false;
    content.register_node("default:ice", std::move(def));
  }
  {
    // Placed only by the world generator, so tunnels may pass through it.
    NodeDef def =
        cube(S("Cave Ice"), {TileDef("default_ice.png")},
             {{"cracky", 3}, {"cools_lava", 1}, {"slippery", 3}, {"not_in_creative_inventory", 1}},
             Default::node_sound_ice_defaults());
    def.paramtype = "light";
    def.drop = NodeDrop::of_text("default:ice");
    content.register_node("default:cave_ice", std::move(def));
  }
}

// ---- ores and mineral blocks ----

void register_ores_and_blocks(Default& d) {
  engine::ContentRegistry& content = d.server().content();
  const engine::Translator& S = d.get_translator;
  // The ores: ground content with the stone sound table, shown as stone with the mineral.
  struct Ore {
    const char* name;
    const char* description;
    int cracky;
    const char* drop;
    const char* mineral;
  };
  // clang-format off
  const std::vector<Ore> ores = {
      {"default:stone_with_coal", "Coal Ore", 3, "default:coal_lump", "coal"},
      {"default:stone_with_iron", "Iron Ore", 2, "default:iron_lump", "iron"},
      {"default:stone_with_copper", "Copper Ore", 2, "default:copper_lump", "copper"},
      {"default:stone_with_tin", "Tin Ore", 2, "default:tin_lump", "tin"},
      {"default:stone_with_mese", "Mese Ore", 1, "default:mese_crystal", "mese"},
      {"default:stone_with_gold", "Gold Ore", 2, "default:gold_lump", "gold"},
      {"default:stone_with_diamond", "Diamond Ore", 1, "default:diamond", "diamond"},
  };
  // clang-format on
  for (const Ore& o : ores) {
    const std::string texture =
        "default_stone.png^default_mineral_" + std::string(o.mineral) + ".png";
    NodeDef def = cube(S(o.description), {TileDef(texture)}, {{"cracky", o.cracky}},
                       Default::node_sound_stone_defaults());
    def.drop = NodeDrop::of_text(o.drop);
    content.register_node(o.name, std::move(def));
  }

  // The mineral blocks drop themselves. Flags: G ground content (only the Mese block), X the
  // metal sound table (else stone), L a light source.
  struct Block {
    const char* name;
    const char* description;
    Groups groups;
    const char* texture;
    const char* flags;
  };
  const Groups c1l2 = {{"cracky", 1}, {"level", 2}};
  // clang-format off
  const std::vector<Block> blocks = {
      {"default:coalblock", "Coal Block", {{"cracky", 3}}, "default_coal_block.png", ""},
      {"default:steelblock", "Steel Block", c1l2, "default_steel_block.png", "X"},
      {"default:copperblock", "Copper Block", c1l2, "default_copper_block.png", "X"},
      {"default:tinblock", "Tin Block", c1l2, "default_tin_block.png", "X"},
      {"default:bronzeblock", "Bronze Block", c1l2, "default_bronze_block.png", "X"},
      {"default:mese", "Mese Block", c1l2, "default_mese_block.png", "GL"},
      {"default:goldblock", "Gold Block", {{"cracky", 1}}, "default_gold_block.png", "X"},
      {"default:diamondblock", "Diamond Block", {{"cracky", 1}, {"level", 3}},
       "default_diamond_block.png", ""},
  };
  // clang-format on
  for (const Block& b : blocks) {
    const std::string_view flags = b.flags;
    const bool metal = flags.find('X') != std::string_view::npos;
    NodeDef def = cube(S(b.description), {TileDef(b.texture)}, b.groups,
                       metal ? Default::node_sound_metal_defaults() : Default::node_sound_stone_defaults());
    def.is_ground_content = flags.find('G') != std::string_view::npos;
    if (flags.find('L') != std::string_view::npos) {
      // Glows a little and keeps the light it receives.
      def.paramtype = "light";
      def.light_source = 3;
    }
    content.register_node(b.name, std::move(def));
  }
}

}  // namespace

void Default::register_stone_nodes() {
  register_stones(*this);
  register_soils(*this);
  register_sands(*this);
  register_snow_and_ice(*this);
  register_ores_and_blocks(*this);
}

}  // namespace default_
