#pragma once
// Servers with the base package under a chosen map generator, and what the tests of its
// world generation compare against.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/mapgen/mapgen.h"
#include "engine/testing/test_server.h"

namespace default_test {

// A server with the base package whose world is made by `mg_name` in chunks of `chunksize`
// map blocks.
inline engine::testing::TestOptions world_with(const std::string& mg_name, int chunksize = 5,
                                               uint64_t seed = 12345) {
  engine::testing::TestOptions o;
  o.packages = {"default"};
  o.seed = seed;
  o.settings = {{"mg_name", mg_name}, {"chunksize", std::to_string(chunksize)}};
  return o;
}

inline std::vector<std::string> decoration_names(const engine::Mapgen& mg) {
  std::vector<std::string> out;
  for (const engine::DecorationDef& d : mg.registered_decorations()) out.push_back(d.name);
  return out;
}

inline const engine::BiomeDef* find_biome(const engine::Mapgen& mg, const std::string& name) {
  for (const engine::BiomeDef& b : mg.registered_biomes())
    if (b.name == name) return &b;
  return nullptr;
}

inline const engine::DecorationDef* find_decoration(const engine::Mapgen& mg,
                                                    const std::string& name) {
  for (const engine::DecorationDef& d : mg.registered_decorations())
    if (d.name == name) return &d;
  return nullptr;
}

inline bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The "v6" decorations, in registration order.
inline const std::vector<std::string> MGV6_DECORATIONS = {
    "default:papyrus", "default:cactus",  "default:grass_1", "default:grass_2",
    "default:grass_3", "default:grass_4", "default:grass_5", "default:dry_shrub",
};

// The decorations of every other generator in registration order ("" for the three without
// a name), with the emergent jungle tree that small chunks leave out.
inline const std::vector<std::string> GENERAL_DECORATIONS = {
    "",
    "default:apple_tree",
    "default:apple_log",
    "default:emergent_jungle_tree",
    "default:jungle_tree",
    "default:jungle_tree(swamp)",
    "default:jungle_log",
    "default:pine_tree",
    "default:small_pine_tree",
    "default:pine_log",
    "default:acacia_tree",
    "default:acacia_log",
    "default:aspen_tree",
    "default:aspen_log",
    "default:large_cactus",
    "default:cactus",
    "default:papyrus_on_dirt",
    "default:papyrus_on_dry_dirt",
    "default:bush",
    "default:blueberry_bush",
    "default:acacia_bush",
    "default:pine_bush",
    "default:grass_5",
    "default:grass_4",
    "default:grass_3",
    "default:grass_2",
    "default:grass_1",
    "default:dry_grass_5",
    "default:dry_grass_4",
    "default:dry_grass_3",
    "default:dry_grass_2",
    "default:dry_grass_1",
    "default:fern_3",
    "default:fern_2",
    "default:fern_1",
    "default:junglegrass",
    "default:dry_shrub",
    "default:marram_grass",
    "",
    "",
    "default:corals",
    "default:kelp",
};

inline std::vector<std::string> without(std::vector<std::string> list, const std::string& item) {
  list.erase(std::find(list.begin(), list.end(), item));
  return list;
}

}  // namespace default_test
