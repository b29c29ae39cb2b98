// The older library names: what they forward to and the line each logs.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/log.h"
#include "mods/blockwright/blockwright/tests/fixture.h"

namespace {

using namespace bw_test;

// Counts only the lines of level Deprecated, so other output that the same call logs does not
// change the number. The tests start the capture before the calls they want counted.
int deprecated_lines(World& w) {
  int n = 0;
  for (const engine::LogLine& l : w.log().captured())
    if (l.level == engine::LogLevel::Deprecated) ++n;
  return n;
}

// Only the log is checked here, not what the calls return. That is why some rows may do nothing
// useful, such as loading a name that was not saved before: the line has to appear whatever comes
// of the call.
TEST(Compatibility, ForwardingNamesLogOneLineEach) {
  struct Case {
    const char* name;
    const char* replacement;
    std::function<void(Blockwright&)> call;
  };
  const Case cases[] = {
      {"scale", "stretch", [](Blockwright& b) { b.scale({0, 0, 0}, {0, 0, 0}, 2); }},
      {"valueversion", "read_header", [](Blockwright& b) { b.valueversion("5:return {}"); }},
      {"replaceinverse", "replace",
       [](Blockwright& b) { b.replaceinverse({0, 0, 0}, {1, 0, 0}, "air", "test:dirt"); }},
      {"clearobjects", "clear_objects", [](Blockwright& b) { b.clearobjects({0, 0, 0}, {1, 1, 1}); }},
      {"hollow_sphere", "sphere", [](Blockwright& b) { b.hollow_sphere({0, 9, 0}, 2, "test:stone"); }},
      {"hollow_dome", "dome", [](Blockwright& b) { b.hollow_dome({0, 9, 0}, 2, "test:stone"); }},
      {"hollow_cylinder", "cylinder",
       [](Blockwright& b) { b.hollow_cylinder({0, 9, 0}, "y", 2, 2, "test:stone"); }},
      {"metaload", "load", [](Blockwright& b) { b.metaload({0, 0, 0}, "nothing"); }},
      {"metasave", "save", [](Blockwright& b) { b.metasave({0, 0, 0}, {0, 0, 0}, "/nonexistent/x"); }},
  };
  for (const Case& c : cases) {
    // A new world for each row starts with no captured lines. With a shared one the second row
    // would already count 2.
    World w;
    w.log().start_capture();
    c.call(w.bw);
    // The count and the text catch different mistakes. A name that forwards through another old
    // name would log twice, and a wrong replacement would still count as one line.
    EXPECT_EQ(deprecated_lines(w), 1) << c.name;
    // For the first row this gives "blockwright.scale() is deprecated.  Use blockwright.stretch()
    // instead.", with two spaces between the sentences.
    std::string line = std::string("blockwright.") + c.name + "() is deprecated.  Use blockwright." +
                       c.replacement + "() instead.";
    EXPECT_TRUE(w.log().captured_contains(engine::LogLevel::Deprecated, line)) << line;
  }
}

TEST(Compatibility, ForwardedResults) {
  World w;
  w.log().start_capture();
  w.put_tagged({0, 0, 0}, "test:chest", "box");
  // One node stretched by 2 along each axis fills 2 * 2 * 2 = 8 positions, so the far corner is
  // {1, 1, 1}.
  auto r = w.bw.scale({0, 0, 0}, {0, 0, 0}, 2);
  EXPECT_EQ(r.count, 8);
  EXPECT_EQ(r.pos2, (Pos{1, 1, 1}));
  EXPECT_EQ(w.count({0, 0, 0}, {1, 1, 1}, "test:chest"), 8);

  // Both positions still hold air, which is the name the inverse search spares, so nothing is
  // replaced. Once a stone stands at x = 3 it is the one node that differs.
  EXPECT_EQ(w.bw.replaceinverse({3, 0, 0}, {4, 0, 0}, "air", "test:dirt"), 0);
  w.put({3, 0, 0}, "test:stone");
  EXPECT_EQ(w.bw.replaceinverse({3, 0, 0}, {4, 0, 0}, "air", "test:dirt"), 1);
  EXPECT_EQ(w.name({3, 0, 0}), "test:dirt");

  // The old names of the region text give what the new ones give, without a log line.
  const std::string text = w.bw.serialize({0, 0, 0}, {1, 1, 1}).text;
  // scale and replaceinverse have logged by now. Clearing here makes the zero at the end speak
  // only for the two calls that follow.
  w.log().clear_captured();
  auto a = w.bw.allocate_old({5, 0, 0}, text);
  ASSERT_TRUE(a);
  // The text holds a box of 2 * 2 * 2 nodes, so from origin {5, 0, 0} it ends at {6, 1, 1}. That
  // corner is also a stretched copy of the chest, whose tag is read back there after
  // deserialize_old.
  EXPECT_EQ(a->max, (Pos{6, 1, 1}));
  EXPECT_EQ(w.bw.deserialize_old({5, 0, 0}, text), 8);
  EXPECT_EQ(w.tag({6, 1, 1}), "box");
  EXPECT_EQ(deprecated_lines(w), 0);
}

TEST(Compatibility, ValueVersion) {
  World w;
  struct Case {
    const char* text;
    int64_t version;
  };
  // A number before the first colon is taken as the version when it is 3 or 5 here, while 6, 0 and
  // an empty text give 0. The bare node list has a colon too, inside test:stone, but what precedes
  // it is not a lone number, and the answer is 3.
  const Case cases[] = {{"6:return {}", 0}, {"5:return {}", 5}, {"0 0 0 test:stone 0 0", 3},
                        {"3:0 0 0 a 0 0", 3}, {"", 0}, {"0:x", 0}};
  for (const Case& c : cases) EXPECT_EQ(w.bw.valueversion(c.text), c.version) << c.text;
}

TEST(Compatibility, HollowCylinderIsTheCylinderWithEqualRadii) {
  // Two worlds keep the results apart, so both the counts and the nodes themselves can be
  // compared. The old call's one radius, 2, appears twice in the new call, and the final true asks
  // for the hollow form.
  World old_name, new_name;
  int64_t a = old_name.bw.hollow_cylinder({0, 5, 0}, "x", 4, 2, "test:stone");
  int64_t b = new_name.bw.cylinder({0, 5, 0}, "x", 4, 2, 2, "test:stone", true);
  EXPECT_EQ(a, b);
  // The box reaches 8 nodes from the centre {0, 5, 0} each way, far past the shape, so a stray
  // node outside it also makes the worlds differ.
  EXPECT_EQ(old_name.nodes_in({-8, -3, -8}, {8, 13, 8}), new_name.nodes_in({-8, -3, -8}, {8, 13, 8}));
}

TEST(Compatibility, MetasaveAndMetaload) {
  TempDir dir;
  TestOptions o = options();
  // The folder has to be in the options before the world is built from them. dir is declared first
  // and therefore outlives the world.
  o.world_dir = dir.path();
  World w(o);
  std::filesystem::create_directories(dir.path() / "schems");
  w.put({0, 0, 0}, "test:stone");
  w.put_tagged({1, 0, 0}, "test:chest", "box");

  // The corners come in reverse, yet the load puts the stone at x = 0 and the chest at x = 1:
  // positions are kept relative to the lowest corner. metasave takes a full path, metaload the
  // bare name without folder or extension.
  EXPECT_EQ(w.bw.metasave({1, 0, 0}, {0, 0, 0}, (dir.path() / "schems" / "house.bwrm").string()), 2);
  EXPECT_EQ(w.bw.metaload({0, 10, 0}, "house"), 2);
  EXPECT_EQ(w.name({0, 10, 0}), "test:stone");
  EXPECT_EQ(w.tag({1, 10, 0}), "box");

  EXPECT_EQ(w.bw.metasave({0, 0, 0}, {1, 0, 0}, (dir.path() / "missing" / "x.bwrm").string()), 0);

  auto listing = [&] {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      names.push_back(e.path().string());
    // Directory iteration has no fixed order, so the names are sorted before two listings are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
  };
  auto files = listing();
  EXPECT_EQ(w.bw.metaload({0, 20, 0}, "nothing"), 0);
  EXPECT_EQ(listing(), files);

  // A name that would leave the schematic folder is not read.
  std::ofstream(dir.path() / "outside.bwrm") << w.bw.serialize({0, 0, 0}, {1, 0, 0}).text;
  // The file exists and holds valid region text, so a result of 0 comes from the name and not from
  // a file that is absent.
  EXPECT_EQ(w.bw.metaload({0, 30, 0}, "../outside"), 0);
  EXPECT_EQ(w.name({0, 30, 0}), "air");
}

// metasave writes only into the world's schematic folder, by a name metaload would read.
TEST(Compatibility, MetasaveStaysInTheSchematicFolder) {
  TempDir dir;
  TestOptions o = options();
  o.world_dir = dir.path();
  World w(o);
  std::filesystem::create_directories(dir.path() / "schems");
  std::filesystem::create_directories(dir.path() / "other");
  w.put({0, 0, 0}, "test:stone");
  // In turn: a sibling folder, the world folder itself, a path that leaves schems through "..", a
  // control character, and bytes beyond ASCII. The fourth literal is split because a hex escape
  // takes every hex digit that follows, and the "b" would become part of it.
  const std::filesystem::path refused[] = {
      dir.path() / "other" / "x.bwrm",
      dir.path() / "x.bwrm",
      dir.path() / "schems" / ".." / "x.bwrm",
      dir.path() / "schems" / "a\x01" "b.bwrm",
      dir.path() / "schems" / "caf\xc3\xa9.bwrm",
  };
  for (const auto& path : refused) {
    EXPECT_EQ(w.bw.metasave({0, 0, 0}, {0, 0, 0}, path.string()), 0) << path;
    // The return value alone would not show that no file was left behind.
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
  // The counterpart of the refused "..": this path wanders through another folder but ends in
  // schems, so what counts is where it leads, not how it is spelled.
  const std::filesystem::path inside = dir.path() / "other" / ".." / "schems" / "house.bwrm";
  EXPECT_EQ(w.bw.metasave({0, 0, 0}, {0, 0, 0}, inside.string()), 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "schems" / "house.bwrm"));
}

}  // namespace
