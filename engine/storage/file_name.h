#pragma once
// The one rule for file names that come from players or commands, checked before any such
// name reaches the file system.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace engine {

inline constexpr size_t MAX_FILE_NAME_LENGTH = 255;  // bytes, the usual file system limit

// A single plain file name: not empty, at most MAX_FILE_NAME_LENGTH bytes, no "/" or "\",
// not "." or "..", no control characters (NUL included).
bool is_safe_file_name(std::string_view name);

// `folder`/`sub_folder`/`name` when `name` is safe, else nullopt. `sub_folder` is "" for the
// folder itself or one safe name (a folder of the code's own such as "schems").
std::optional<std::filesystem::path> safe_file_path(const std::filesystem::path& folder,
                                                    std::string_view sub_folder,
                                                    std::string_view name);

}  // namespace engine
