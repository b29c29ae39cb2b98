#pragma once
// Compression of stored data (map blocks, schematics) with zstd.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Compresses `data` (level 1 .. 19; 3 is fast with a good ratio).
std::string compress(std::string_view data, int level = 3);
// Decompresses; nullopt when `data` is not valid compressed data or would exceed `max_size`
// bytes (the bound is checked before anything is allocated).
std::optional<std::string> decompress(std::string_view data, size_t max_size);

}  // namespace engine
