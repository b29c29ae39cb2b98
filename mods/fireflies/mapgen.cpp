// Where map generation puts hidden fireflies, and the timers of those it placed.

#include "engine/mapgen/mapgen.h"

#include <string>
#include <vector>

#include "engine/mapgen/generation_result.h"
#include "engine/server/server.h"
#include "engine/server/server_util.h"
#include "engine/world/map.h"
#include "mods/fireflies/fireflies.h"

namespace fireflies {

namespace {

// A hidden firefly `offset` + 1 above the surface, over squares of 80 by 80 nodes.
engine::DecorationDef firefly(std::string name, std::vector<std::string> place_on, int offset,
                              double fill_ratio, std::vector<std::string> biomes, int y_min) {
  engine::DecorationDef d;
  d.name = std::move(name);
  d.deco_type = engine::DecorationType::Simple;
  d.place_on = std::move(place_on);
  d.place_offset_y = offset;
  d.sidelen = 80;
  d.fill_ratio = fill_ratio;
  d.biomes = std::move(biomes);
  d.y_min = y_min;
  d.y_max = 31000;
  d.decoration = {"fireflies:hidden_firefly"};
  return d;
}

}  // namespace

void Fireflies::register_decorations() {
  engine::Mapgen& mg = server().mapgen();
  if (mg.get_mapgen_setting("mg_name").value_or("") == "v6") {
    // The "v6" world has no biomes: grass anywhere.
    const std::vector<std::string> grass = {"default:dirt_with_grass"};
    low_ = mg.register_decoration(firefly("fireflies:firefly_low", grass, 2, 0.0002, {}, 1));
    high_ = mg.register_decoration(firefly("fireflies:firefly_high", grass, 3, 0.0002, {}, 1));
  } else {
    const std::vector<std::string> ground = {"default:dirt_with_grass",
                                             "default:dirt_with_coniferous_litter",
                                             "default:dirt_with_rainforest_litter", "default:dirt"};
    const std::vector<std::string> forests = {"deciduous_forest", "coniferous_forest", "rainforest",
                                              "rainforest_swamp"};
    low_ = mg.register_decoration(firefly("fireflies:firefly_low", ground, 2, 0.0005, forests, -1));
    high_ =
        mg.register_decoration(firefly("fireflies:firefly_high", ground, 3, 0.0005, forests, -1));
  }
  mg.set_gen_notify(0, {*low_, *high_});
  server().add_hook(server().hooks().generated,
                    [this](engine::Pos, engine::Pos, uint64_t) { start_generated_timers(); });
}

void Fireflies::start_generated_timers() {
  const engine::GenerationResult* gen = server().generation_result();
  if (!gen) return;
  engine::Map& map = server().map();
  const std::vector<std::string> names = {"fireflies:hidden_firefly", "fireflies:firefly"};
  const std::pair<std::optional<engine::DecorationId>, int> kinds[] = {{low_, 3}, {high_, 4}};
  for (const auto& [id, rise] : kinds) {
    if (!id) continue;
    auto it = gen->gennotify.decoration.find(*id);
    if (it == gen->gennotify.decoration.end()) continue;
    for (engine::Pos surface : it->second) {
      const engine::Pos pos = surface + engine::Pos{0, rise, 0};
      // Only a firefly gets the timer: a node of another kind must not have its own timer
      // set off.
      std::optional<engine::Node> node = map.get_node_or_nil(pos);
      if (node && (node->name == names[0] || node->name == names[1]))
        map.get_node_timer(pos).start(1);
    }
  }
  // A firefly placed from a neighbouring chunk into a block of this one, before this one was
  // generated, got no timer then (its block did not exist yet): it gets it now.
  engine::start_timers_in_generated_chunk(server(), gen->chunk, names, 1);
}

}  // namespace fireflies
