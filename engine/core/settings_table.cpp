/*
 * Gathers the engine's number settings into one constant array, which all() hands out as a view
 * and find() searches by exact key.
 */
#include "engine/core/settings_table.h"

#include <array>

namespace engine::setting {

namespace {

// Listed in key order by hand: nothing here sorts, and all() promises that order.
constexpr std::array kAll{active_block_range,  chunksize,         dedicated_server_step,
                          flat_ground_level,   item_entity_ttl,   liquid_loop_max,
                          liquid_update,       mapgen_limit,      movement_gravity,
                          script_memory_limit, script_time_limit, server_map_save_interval,
                          time_speed,          water_level,       world_start_time};

}  // namespace

std::span<const NumberSetting> all() { return kAll; }

const NumberSetting* find(std::string_view key) {
  for (const NumberSetting& s : kAll)
    if (s.key == key) return &s;
  return nullptr;
}

}  // namespace engine::setting
