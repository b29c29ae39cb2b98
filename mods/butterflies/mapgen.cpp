// Where map generation puts butterflies, and the timers of those it placed.

#include "engine/mapgen/mapgen.h"

#include <string>
#include <vector>

#include "engine/mapgen/generation_result.h"
#include "engine/server/server.h"
#include "engine/server/server_util.h"
#include "engine/world/map.h"
#include "mods/butterflies/butterflies.h"

namespace butterflies {

void Butterflies::register_decoration() {
  engine::DecorationDef d;
  d.name = "butterflies:butterfly";
  d.deco_type = engine::DecorationType::Simple;
  d.place_on = {"default:dirt_with_grass"};
  // Three above the grass: the butterfly flutters over the flowers beside it.
  d.place_offset_y = 2;
  d.sidelen = 80;
  d.fill_ratio = 0.005;
  d.biomes = {"grassland", "deciduous_forest"};
  d.y_min = 1;
  d.y_max = 31000;
  for (std::string_view colour : COLOURS)
    d.decoration.push_back("butterflies:butterfly_" + std::string(colour));
  d.spawn_by = {"group:flower"};
  d.num_spawn_by = 1;

  engine::Mapgen& mg = server().mapgen();
  // The id of this registration itself: an older decoration of the same name, left by a
  // package loaded before the base package cleared the list, cannot stand in for it.
  decoration_ = mg.register_decoration(std::move(d));
  mg.set_gen_notify(0, {*decoration_});
  server().add_hook(server().hooks().generated,
                    [this](engine::Pos, engine::Pos, uint64_t) { start_generated_timers(); });
}

void Butterflies::start_generated_timers() {
  const engine::GenerationResult* gen = server().generation_result();
  if (!gen || !decoration_) return;
  engine::Map& map = server().map();
  auto it = gen->gennotify.decoration.find(*decoration_);
  if (it != gen->gennotify.decoration.end()) {
    for (engine::Pos surface : it->second) {
      const engine::Pos pos = surface + engine::Pos{0, 3, 0};
      // Only a butterfly gets the timer: a later decoration may have taken its place, and a
      // node of another kind must not have its own timer set off.
      if (std::optional<engine::Node> node = map.get_node_or_nil(pos);
          node && is_butterfly(node->name))
        map.get_node_timer(pos).start(1);
    }
  }
  // A butterfly placed from a neighbouring chunk into a block of this one, before this one
  // was generated, got no timer then (its block did not exist yet): it gets it now.
  std::vector<std::string> names;
  for (std::string_view colour : COLOURS) {
    names.push_back("butterflies:butterfly_" + std::string(colour));
    names.push_back("butterflies:hidden_butterfly_" + std::string(colour));
  }
  engine::start_timers_in_generated_chunk(server(), gen->chunk, names, 1);
}

}  // namespace butterflies
