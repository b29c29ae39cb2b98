// Where map generation puts flowers, mushrooms and waterlilies: one set for the biome map
// generators and one for "v6".

#include <string>
#include <utility>
#include <vector>

#include "engine/mapgen/mapgen.h"
#include "engine/server/server.h"
#include "mods/flowers/flowers.h"

namespace flowers {

namespace {

using engine::DecorationDef;
using engine::NoiseParams;

// Noise over three octaves with one spread on every axis.
NoiseParams noise(double offset, double scale, double spread, int32_t seed, double persistence) {
  return NoiseParams(offset, scale, {spread, spread, spread}, seed, 3, persistence);
}

// A one-node decoration evaluated on squares of 16 nodes.
DecorationDef simple(std::string name, std::vector<std::string> place_on, NoiseParams np,
                     std::vector<std::string> biomes, int y_min, int y_max, std::string node) {
  DecorationDef d;
  d.name = std::move(name);
  d.deco_type = engine::DecorationType::Simple;
  d.place_on = std::move(place_on);
  d.sidelen = 16;
  d.noise_params = np;
  d.biomes = std::move(biomes);
  d.y_min = y_min;
  d.y_max = y_max;
  d.decoration = {std::move(node)};
  return d;
}

// The floating lily: facing 0 to 3, one node higher than a simple decoration stands, so that
// it lies on the water above the pointed-at dirt.
DecorationDef floating_lily(DecorationDef d) {
  d.param2 = 0;
  d.param2_max = 3;
  d.place_offset_y = 1;
  return d;
}

struct FlowerSeed {
  const char* name;
  int32_t seed;
};

}  // namespace

void Flowers::register_decorations() {
  engine::Mapgen& mg = server().mapgen();
  const FlowerSeed seeds[] = {
      {"rose", 436},          {"tulip", 19822},        {"dandelion_yellow", 1220999},
      {"chrysanthemum_green", 800081},                 {"geranium", 36662},
      {"viola", 1133},        {"dandelion_white", 73133}, {"tulip_black", 42},
  };
  for (const FlowerSeed& f : seeds) {
    const std::string node = std::string("flowers:") + f.name;
    mg.register_decoration(simple(node, {"default:dirt_with_grass"},
                                  noise(-0.02, 0.04, 200, f.seed, 0.6),
                                  {"grassland", "deciduous_forest"}, 1, 31000, node));
  }
  for (const char* node : {"flowers:mushroom_brown", "flowers:mushroom_red"})
    mg.register_decoration(
        simple(node, {"default:dirt_with_grass", "default:dirt_with_coniferous_litter"},
               noise(0, 0.006, 250, 2, 0.66), {"deciduous_forest", "coniferous_forest"}, 1,
               31000, node));
  mg.register_decoration(floating_lily(simple(
      "default:waterlily", {"default:dirt"}, noise(-0.12, 0.3, 200, 33, 0.7),
      {"rainforest_swamp", "savanna_shore", "deciduous_forest_shore"}, 0, 0,
      "flowers:waterlily_waving")));
}

void Flowers::register_mgv6_decorations() {
  engine::Mapgen& mg = server().mapgen();
  // The six flowers share one seed; "v6" has no green chrysanthemum and no black tulip.
  for (const char* name :
       {"rose", "tulip", "dandelion_yellow", "geranium", "viola", "dandelion_white"}) {
    const std::string node = std::string("flowers:") + name;
    mg.register_decoration(simple(node, {"default:dirt_with_grass"},
                                  noise(0, 0.006, 100, 436, 0.6), {}, 1, 30, node));
  }
  for (const char* node : {"flowers:mushroom_brown", "flowers:mushroom_red"}) {
    DecorationDef d = simple(node, {"default:dirt_with_grass"}, noise(0, 0.04, 100, 7133, 0.6),
                             {}, 1, 30, node);
    d.spawn_by = {"default:tree"};
    d.num_spawn_by = 1;
    mg.register_decoration(std::move(d));
  }
  mg.register_decoration(floating_lily(simple("flowers:waterlily", {"default:dirt"},
                                              noise(-0.12, 0.3, 100, 33, 0.7), {}, 0, 0,
                                              "flowers:waterlily_waving")));
}

}  // namespace flowers
