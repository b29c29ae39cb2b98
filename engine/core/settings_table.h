#pragma once
// The number settings the engine reads, with their defaults and the ranges they are held to.
// Every read goes through Settings::get_number with one of these, so that no configuration
// file, world.mt or console line can drive the server with an extreme value; the console's
// `setting` command refuses a value outside the range.

#include <span>
#include <string_view>

#include "engine/core/settings.h"

namespace engine::setting {

// Blocks around each player kept active, in map blocks.
inline constexpr NumberSetting active_block_range{"active_block_range", 4, 0, 16, true};
// Seconds of one server tick.
inline constexpr NumberSetting dedicated_server_step{"dedicated_server_step", 0.09, 0.01, 60};
// Game seconds that pass per real second for the time of day.
inline constexpr NumberSetting time_speed{"time_speed", 72, 0, 1e6};
// The time of day a new world starts at, in thousandths of an hour.
inline constexpr NumberSetting world_start_time{"world_start_time", 6125, 0, 23999};
// Seconds between liquid updates, and the liquid nodes one update handles at most.
inline constexpr NumberSetting liquid_update{"liquid_update", 1, 0, 3600};
inline constexpr NumberSetting liquid_loop_max{"liquid_loop_max", 100000, 0, 10000000, true};
// Seconds between periodic saves.
inline constexpr NumberSetting server_map_save_interval{"server_map_save_interval", 5.3, 0,
                                                        31536000};
// The downward acceleration of falling objects, in nodes per second squared.
inline constexpr NumberSetting movement_gravity{"movement_gravity", 9.81, -100, 100};
// Seconds a dropped item lies before it vanishes (0 or less: never).
inline constexpr NumberSetting item_entity_ttl{"item_entity_ttl", 900, -1, 31536000};
// The memory (MiB) and time (seconds) that code typed at run time may use in one run.
inline constexpr NumberSetting script_memory_limit{"script_memory_limit", 256, 8, 65536};
inline constexpr NumberSetting script_time_limit{"script_time_limit", 5, 0.01, 3600};
// The map generator's: blocks per side of a generated chunk, the water surface, the map's
// extent, and the ground of the flat generator.
inline constexpr NumberSetting chunksize{"chunksize", 5, 1, 10, true};
inline constexpr NumberSetting water_level{"water_level", 1, -31000, 31000, true};
inline constexpr NumberSetting mapgen_limit{"mapgen_limit", 31007, 0, 31007, true};
inline constexpr NumberSetting flat_ground_level{"flat_ground_level", 8, -31000, 31000, true};

// All of the above, sorted by key.
std::span<const NumberSetting> all();
// The engine's number setting of that key, or nullptr.
const NumberSetting* find(std::string_view key);

}  // namespace engine::setting
