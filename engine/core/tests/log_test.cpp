// The log's sinks print one line per entry, whatever the text holds.
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace engine {
namespace {

// Logs one text holding a line break and a terminal escape sequence, then compares the whole
// output of both sinks, so that an extra line or a raw control byte fails.
TEST(Log, PrintedLinesKeepOneLinePerEntry) {
  const std::string text = "sam says hi\r\nerror: forged line\x1b[2J";
  const std::string shown = "sam says hi\\r\\nerror: forged line\\x1b[2J";
  const std::string path = ::testing::TempDir() + "/core_log_test.txt";
  // Clears a leftover from an earlier run, as the file is compared in full.
  std::filesystem::remove(path);
  Log log;
  ASSERT_TRUE(log.add_file_sink(path));
  log.add_stderr_sink(LogLevel::Action);
  ::testing::internal::CaptureStderr();
  log.action(text);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "action: " + shown + "\n");
  // Binary mode keeps line ends untranslated.
  std::ifstream in(path, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), "action: " + shown + "\n");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace engine
