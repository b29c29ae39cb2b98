/*
 * Pins down which strings may serve as a single path component, and that folder and file names are
 * joined onto a root only when they pass that rule. A refused name gives no path at all rather
 * than a corrected one.
 */
#include "engine/storage/file_name.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(FileName, SafeNameRule) {
  // The string with a zero byte passes its length, 8, because building it from the bare literal
  // would stop at "nul", an acceptable name, and the row would fail.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"house", true},
      {"house.bwr", true},
      {"a~b", true},
      {"..hidden", true},
      {"...", true},
      {"with space", true},
      {"Zoë's ✓", true},
      {std::string(MAX_FILE_NAME_LENGTH, 'x'), true},
      {"", false},
      {".", false},
      {"..", false},
      {"../world.mt", false},
      {"schems/house", false},
      {"/etc/passwd", false},
      {"..\\..\\x", false},
      {"back\\slash", false},
      {std::string("nul\0byte", 8), false},
      {"line\nbreak", false},
      {"tab\t", false},
      {"esc\x1b[0m", false},
      {"del\x7f", false},
      {std::string(MAX_FILE_NAME_LENGTH + 1, 'x'), false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(is_safe_file_name(name), safe) << name;
}

TEST(FileName, SafeFilePathJoinsCheckedNames) {
  const std::filesystem::path w = "/worlds/w";
  // An empty folder name stands for the root itself, while an empty file name is refused below.
  EXPECT_EQ(safe_file_path(w, "", "beds_spawns"), w / "beds_spawns");
  EXPECT_EQ(safe_file_path(w, "schems", "house.bwr"), w / "schems" / "house.bwr");
  EXPECT_EQ(safe_file_path(w, "schems", ".."), std::nullopt);
  EXPECT_EQ(safe_file_path(w, "schems", "../../etc"), std::nullopt);
  EXPECT_EQ(safe_file_path(w, "..", "x"), std::nullopt);
  EXPECT_EQ(safe_file_path(w, "a/b", "x"), std::nullopt);
  EXPECT_EQ(safe_file_path(w, "", ""), std::nullopt);
}

}  // namespace
}  // namespace engine
