#pragma once
// Readers of what an animal brings back in its memory (not part of the package table). The
// memory comes from the world file, a net or a crate, that is from item metadata, so every
// value is checked for its type and range before use; a value that fails reads as absent.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/geometry.h"
#include "engine/core/value.h"

namespace engine {
class Map;
}

namespace wildkin::stored {

// A finite number from `lo` to `hi`.
std::optional<double> number(const engine::Value& v, double lo, double hi);
// A whole number from `lo` to `hi`.
std::optional<int64_t> whole(const engine::Value& v, int64_t lo, int64_t hi);
// A finite number clamped into `lo` … `hi`.
std::optional<double> clamped(const engine::Value& v, double lo, double hi);
// A name a player can join with: 1 to 20 letters, digits, "_" or "-".
std::optional<std::string> player_name(const engine::Value& v);
// One of the given words.
std::optional<std::string> one_of(const engine::Value& v,
                                  std::initializer_list<std::string_view> words);
// A position record {x, y, z} of finite numbers within the map's limits.
std::optional<engine::Vec3> position(const engine::Value& v, const engine::Map& map);

}  // namespace wildkin::stored
