// The self-check run of a dedicated world: its lines, the marker file and the shutdown.

#include "engine/server/privileges.h"
#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;

// Sets up a world that runs the self-check. With aliases false the three mapgen names stay
// undefined, which is how a run without its test nodes is produced.
TestOptions self_check_options(const std::filesystem::path& dir, bool aliases = true) {
  TestOptions o = options();
  o.world_dir = dir;
  o.settings.emplace_back("blockwright_self_check", "true");
  // The loader is copied before it is replaced, and the new one holds that copy by value. It calls
  // the copy first, so the nodes the aliases point to are registered by then.
  auto base = o.load;
  o.load = [base, aliases](engine::Server& s) {
    base(s);
    if (!aliases) return;
    s.content().register_alias("mapgen_stone", "test:stone");
    s.content().register_alias("mapgen_dirt", "test:dirt");
    s.content().register_alias("mapgen_dirt_with_grass", "test:glass");
  };
  return o;
}

// Collects the printed lines of a run. The callback keeps a pointer to this object, so it must
// stay where it was built. It is set before the first step, which means the opening line is caught
// too.
struct CheckRun {
  World w;
  std::vector<std::string> lines;
  explicit CheckRun(TestOptions o) : w(std::move(o)) {
    w.bw.self_check_print = [this](const std::string& l) { lines.push_back(l); };
  }
};

TEST(SelfCheck, EveryCheckPassesOnTheCore) {
  TempDir dir;
  CheckRun r(self_check_options(dir.path()));
  EXPECT_FALSE(r.w.s->shutdown_requested());
  r.w.s->step(0.1);  // the run starts
  r.w.s->step(0.1);  // the checks run once the area is ready
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.front(), "Running 14 tests for Blockwright 1.3 on trov 0.1.0");
  std::string heading = "---- Internal self-test ";
  // Dashes fill the heading up to 60 characters: its text takes 24, so 36 are added. Result lines
  // pad the test name to the same width, as with 15 characters and 45 spaces below.
  heading += std::string(60 - heading.size(), '-');
  EXPECT_EQ(r.lines[1], heading);
  EXPECT_EQ(r.lines[2], "is area loaded?" + std::string(45, ' ') + " pass");
  for (const std::string& l : r.lines) EXPECT_EQ(l.find("FAIL"), std::string::npos) << l;
  EXPECT_EQ(r.lines.back(), "Done, 0 tests failed.");
  // The total is the opening line, the heading, 13 lines after it and the closing line.
  EXPECT_EQ(r.lines.size(), 16u);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "tests_ok"));
  EXPECT_TRUE(r.w.s->shutdown_requested());
}

// A check fails by throwing and passes by returning. The two extra checks are registered before
// the first step, so that they are in the list when the run starts.
TEST(SelfCheck, AFailureIsReportedAndLeavesNoMarker) {
  TempDir dir;
  CheckRun r(self_check_options(dir.path()));
  // At 64 characters the name is longer than the 60-character column, so it gets no padding and is
  // not cut: a single space separates it from the result.
  const std::string long_name(64, 'n');
  r.w.bw.register_test(long_name, [] {});
  r.w.bw.register_test("always fails", [] { throw std::runtime_error("it broke"); });
  r.w.s->step(0.1);
  r.w.s->step(0.1);
  auto at = [&](const std::string& l) { return std::find(r.lines.begin(), r.lines.end(), l); };
  EXPECT_NE(at(long_name + " pass"), r.lines.end());
  auto fail = at("always fails" + std::string(48, ' ') + " FAIL");
  // This has to be an ASSERT, because the next line reads the element after the one found. The
  // message of the exception is printed there, indented by three spaces.
  ASSERT_NE(fail, r.lines.end());
  EXPECT_EQ(*(fail + 1), "   it broke");
  EXPECT_EQ(r.lines.back(), "Done, 1 tests failed.");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tests_ok"));
  EXPECT_TRUE(r.w.s->shutdown_requested());
}

// Without the mapgen aliases the run stops with an error line instead of results. It must still
// ask for shutdown, or a dedicated server would keep running, and the absent marker file tells
// this end from a success.
TEST(SelfCheck, MissingTestNodesEndTheRun) {
  TempDir dir;
  CheckRun r(self_check_options(dir.path(), false));
  r.w.s->step(0.1);
  r.w.s->step(0.1);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1].rfind("Error: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tests_ok"));
  EXPECT_TRUE(r.w.s->shutdown_requested());
}

// The refusal comes while the server is being built, so a wrong map generator is noticed before
// any step is taken.
TEST(SelfCheck, OnlyInASinglenodeWorld) {
  TempDir dir;
  TestOptions o = self_check_options(dir.path());
  o.settings.emplace_back("mg_name", "flat");
  EXPECT_THROW(World w(o), engine::LoadError);
}

// No step is taken here, so joining alone has to grant the privileges. Punching a node then
// reports its position in the chat, written without spaces.
TEST(SelfCheck, PlayersGetPrivilegesAndPositions) {
  TempDir dir;
  CheckRun r(self_check_options(dir.path()));
  auto sam = r.w.s.join("sam");
  for (const char* priv : {"fly", "fast", "noclip", "debug", "interact"})
    EXPECT_TRUE(r.w.s->privileges().has_priv("sam", priv)) << priv;
  r.w.put({3, 4, 5}, "test:stone");
  sam.set_pos({3, 6, 5});
  sam.chats();
  sam.punch({3, 4, 5});
  auto chats = sam.chats();
  EXPECT_NE(std::find(chats.begin(), chats.end(), "(3,4,5)"), chats.end());
}

// Without the setting, the same two steps that complete a self-check must neither print nor ask
// for shutdown.
TEST(SelfCheck, OrdinaryStartUpRunsNothing) {
  World w;
  std::vector<std::string> lines;
  w.bw.self_check_print = [&](const std::string& l) { lines.push_back(l); };
  w.s->step(0.1);
  w.s->step(0.1);
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(w.s->shutdown_requested());
}

}  // namespace
