// The trov program itself: a run whose saves fail exits non-zero and says why on its console,
// and a second server on a world in use is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/storage/sqlite.h"
#include "engine/storage/world_folder.h"
#include "engine/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TempDir;
using engine::testing::write_file;

struct ProgramRun {
  std::string output;  // stdout and stderr together
  int status = -1;
};

// Runs the program on a script; the paths are the test's own.
ProgramRun run_script(const fs::path& world, const fs::path& script) {
  std::string command = std::string("'") + TROV_PROGRAM + "' --world '" + world.string() +
                        "' --script '" + script.string() + "' 2>&1";
  ProgramRun r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Program, FailedSavesAreAnsweredAndMakeTheRunFail) {
  TempDir tmp;
  const fs::path world = tmp / "w";
  engine::WorldFolder::open_or_create(world);
  {
    // Storage that refuses every player record: each save fails inside SQLite.
    engine::SqliteDatabase db(world / "map.sqlite");
    db.exec(
        "CREATE TRIGGER refuse_players BEFORE INSERT ON players"
        " BEGIN SELECT RAISE(ABORT, 'injected storage failure'); END");
  }
  write_file(tmp / "script.txt", "join sam\nsave\nshutdown\n");
  ProgramRun r = run_script(world, tmp / "script.txt");
  EXPECT_EQ(r.status, 1) << r.output;
  // Once for the save, once for the save at shutdown.
  const std::string answer = "error: save failed: ";
  size_t first = r.output.find(answer);
  ASSERT_NE(first, std::string::npos) << r.output;
  EXPECT_NE(r.output.find("injected storage failure", first), std::string::npos) << r.output;
  size_t bye = r.output.find("bye\n");
  ASSERT_NE(bye, std::string::npos) << r.output;
  EXPECT_NE(r.output.find(answer, bye), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("2 saves failed during the run"), std::string::npos) << r.output;

  // Without the failure the same run works and exits 0.
  {
    engine::SqliteDatabase db(world / "map.sqlite");
    db.exec("DROP TRIGGER refuse_players");
  }
  r = run_script(world, tmp / "script.txt");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("error:"), std::string::npos) << r.output;
}

TEST(Program, AWorldInUseIsRefused) {
  TempDir tmp;
  const fs::path world = tmp / "w";
  write_file(tmp / "script.txt", "join sam\nsave\n");
  {
    engine::WorldFolder held = engine::WorldFolder::open_or_create(world);
    ProgramRun r = run_script(world, tmp / "script.txt");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("the world is in use by another server (process " +
                            std::to_string(getpid()) + ")"),
              std::string::npos)
        << r.output;
  }
  EXPECT_EQ(run_script(world, tmp / "script.txt").status, 0);
}

}  // namespace
