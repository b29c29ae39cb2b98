#include "engine/storage/world_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/storage/storage_error.h"
#include "engine/storage/world_folder.h"
#include "engine/testing/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The StorageError message of `fn`, or "" when it did not throw one.
template <class Fn>
std::string error_of(Fn fn) {
  try {
    fn();
  } catch (const StorageError& e) {
    return e.what();
  }
  return "";
}

// Whether a child process can open the world (exit status 0) or is refused (1).
int child_opens(const fs::path& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 2;
    try {
      WorldFolder w = WorldFolder::open(dir);
      rc = 0;
    } catch (const StorageError&) {
      rc = 1;
    }
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WorldLock, ASecondServerOnTheSameWorldIsRefused) {
  TempDir tmp;
  fs::path dir = tmp / "w";
  {
    WorldFolder first = WorldFolder::open_or_create(dir);
    const std::string pid = std::to_string(getpid());
    // In this process (each opening is a file of its own) and in another one.
    for (auto open : {+[](const fs::path& d) { WorldFolder::open(d); },
                      +[](const fs::path& d) { WorldFolder::open_or_create(d); }}) {
      std::string err = error_of([&] { open(dir); });
      EXPECT_NE(err.find("in use by another server (process " + pid + ")"), std::string::npos)
          << err;
    }
    EXPECT_EQ(child_opens(dir), 1);
    // Another world is not affected.
    EXPECT_EQ(error_of([&] { WorldFolder::open_or_create(tmp / "other"); }), "");
  }
  // Closed: the world opens again, here and elsewhere.
  EXPECT_EQ(child_opens(dir), 0);
  EXPECT_EQ(error_of([&] { WorldFolder::open(dir); }), "");
}

TEST(WorldLock, MovingAWorldKeepsItsLock) {
  TempDir tmp;
  fs::path dir = tmp / "w";
  WorldFolder moved = [&] {
    WorldFolder w = WorldFolder::open_or_create(dir);
    return w;
  }();
  EXPECT_NE(error_of([&] { WorldFolder::open(dir); }), "");
}

}  // namespace
}  // namespace engine
