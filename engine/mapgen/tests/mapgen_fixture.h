/*
 * Builds a small frozen node registry for the map-generator tests and reads back what they
 * produce. TestContent registers plain test nodes first, then points the mapgen_ aliases at them,
 * and freezes the registry last, so a test gets content that is ready to use. Tests look up an
 * expected id by name with id() and compare it with at() on a buffer, or reduce a whole buffer to
 * one number with hash_buffer(). world() makes the settings such a test hands to the generator.
 */
#pragma once
// Test nodes and the map-generator roles pointing at them, and helpers to read chunks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/mapgen/mapgen.h"
#include "engine/world/voxel_area.h"

namespace engine::mapgen_test {

class TestContent {
 public:
  // Without `optional_roles` the content maps nothing to "mapgen_sandstone" and
  // "mapgen_snowblock".
  explicit TestContent(bool optional_roles = true) : content(log) {
    // Messages are captured from here on, before the first registration, so tests can ask the log
    // what was reported.
    log.start_capture();
    content.set_current_package("test");
    auto solid = [&](const char* name, bool ground = true) {
      NodeDef d;
      d.is_ground_content = ground;
      content.register_node(name, d);
    };
    auto liquid = [&](const char* name) {
      NodeDef d;
      d.liquidtype = "source";
      d.walkable = false;
      content.register_node(name, d);
    };
    for (const char* n : {"test:stone", "test:dirt", "test:grass", "test:sand", "test:gravel",
                          "test:cobble", "test:mossy", "test:desert_stone", "test:ore_a",
                          "test:ore_b", "test:snow", "test:hill", "test:desert_sand"})
      solid(n);
    solid("test:hard", false);
    solid("test:ice", false);
    liquid("test:water");
    liquid("test:river_water");
    liquid("test:lava");
    NodeDef plant;
    plant.walkable = false;
    plant.buildable_to = true;
    content.register_node("test:flower", plant);
    content.register_node("test:bush", plant);
    NodeDef facing;
    facing.paramtype2 = "facedir";
    facing.is_ground_content = false;
    content.register_node("test:tree", facing);
    content.register_node("test:stair", facing);
    NodeDef leaves;
    leaves.is_ground_content = false;
    content.register_node("test:leaves", leaves);
    for (const char* n : {"test:sandstone", "test:snowblock"}) solid(n);
    solid("test:sandstonebrick", false);
    content.register_node("test:stair_desert", facing);
    content.register_node("test:stair_sandstone", facing);
    NodeDef lamp;
    lamp.light_source = 14;
    lamp.is_ground_content = false;
    content.register_node("test:lamp", lamp);

    // Several roles share one node: the three tree roles are all test:tree, and
    // mapgen_dirt_with_snow is test:grass. A test can't tell such roles apart by id.
    const std::pair<const char*, const char*> roles[] = {
        {"mapgen_stone", "test:stone"},           {"mapgen_water_source", "test:water"},
        {"mapgen_river_water_source", "test:river_water"}, {"mapgen_lava_source", "test:lava"},
        {"mapgen_dirt", "test:dirt"},             {"mapgen_dirt_with_grass", "test:grass"},
        {"mapgen_sand", "test:sand"},             {"mapgen_gravel", "test:gravel"},
        {"mapgen_desert_stone", "test:desert_stone"}, {"mapgen_desert_sand", "test:desert_sand"},
        {"mapgen_dirt_with_snow", "test:grass"},  {"mapgen_snow", "test:snow"},
        {"mapgen_ice", "test:ice"},               {"mapgen_cobble", "test:cobble"},
        {"mapgen_mossycobble", "test:mossy"},     {"mapgen_stair_cobble", "test:stair"},
        {"mapgen_stair_desert_stone", "test:stair_desert"}, {"mapgen_tree", "test:tree"},
        {"mapgen_leaves", "test:leaves"},         {"mapgen_apple", "test:leaves"},
        {"mapgen_jungletree", "test:tree"},       {"mapgen_jungleleaves", "test:leaves"},
        {"mapgen_junglegrass", "test:flower"},    {"mapgen_pine_tree", "test:tree"},
        {"mapgen_pine_needles", "test:leaves"},   {"mapgen_sandstone", "test:sandstone"},
        {"mapgen_sandstonebrick", "test:sandstonebrick"},
        {"mapgen_stair_sandstone_block", "test:stair_sandstone"},
        {"mapgen_snowblock", "test:snowblock"},
    };
    for (auto [alias, target] : roles) {
      // A string_view makes the comparisons below compare text; on the bare const char* they would
      // compare addresses.
      std::string_view a = alias;
      if (!optional_roles && (a == "mapgen_sandstone" || a == "mapgen_snowblock")) continue;
      content.register_alias(alias, target);
    }
    // This must stay last, after every node and alias is in.
    content.freeze();
  }

  ContentId id(const std::string& name) const {
    // The result starts as CONTENT_IGNORE, so a failed lookup that leaves it untouched returns
    // that id instead of stopping the test.
    ContentId out = CONTENT_IGNORE;
    content.try_get_content_id(name, out);
    return out;
  }

  // The log is declared before content because members are built in declaration order and content
  // takes a reference to it in the constructor.
  Log log;
  ContentRegistry content;
};

// Settings for a world: the generator name, a seed and mg_flags text.
inline MapgenSettings world(const std::string& mg_name, uint64_t seed,
                            const std::string& flags = "") {
  MapgenSettings s;
  s.mg_name = mg_name;
  s.seed = seed;
  // Flag text adjusts the default set: "nocaves" gives all defaults except caves. Empty text
  // leaves the flags that MapgenSettings starts with.
  if (!flags.empty()) s.flags = parse_mapgen_flags(flags);
  return s;
}

// FNV-1a over the chunk's ids and param2 values.
inline uint64_t hash_buffer(const VoxelBuffer& buf) {
  // Each cell adds three bytes in a fixed order: id 0x0102 with param2 3 mixes in 02, 01, 03.
  // Splitting the id by hand makes the hash the same on any byte order. The area isn't mixed in,
  // so equal cells at another position hash alike.
  uint64_t h = 0xCBF29CE484222325ULL;
  auto mix = [&](uint8_t b) {
    h ^= b;
    h *= 0x100000001B3ULL;
  };
  for (size_t i = 0; i < buf.data.size(); ++i) {
    mix(uint8_t(buf.data[i] & 0xFF));
    mix(uint8_t(buf.data[i] >> 8));
    mix(buf.param2[i]);
  }
  return h;
}

// There is no bounds check here, so p must lie inside buf.area.
inline ContentId at(const VoxelBuffer& buf, Pos p) { return buf.data[buf.area.index(p)]; }

}  // namespace engine::mapgen_test
