/*
 * Builds a path from name parts by checking each part first and joining them only afterwards, so a
 * refused name never becomes a path.
 */
#include "engine/storage/file_name.h"

namespace engine {

bool is_safe_file_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_FILE_NAME_LENGTH) return false;
  if (name == "." || name == "..") return false;
  for (char ch : name) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the c < 0x20 test; as
    // unsigned they pass, so UTF-8 names are accepted.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::optional<std::filesystem::path> safe_file_path(const std::filesystem::path& folder,
                                                    std::string_view sub_folder,
                                                    std::string_view name) {
  if (!is_safe_file_name(name)) return std::nullopt;
  if (!sub_folder.empty() && !is_safe_file_name(sub_folder)) return std::nullopt;
  std::filesystem::path p = folder;
  if (!sub_folder.empty()) p /= std::filesystem::path(std::string(sub_folder));
  p /= std::filesystem::path(std::string(name));
  return p;
}

}  // namespace engine
