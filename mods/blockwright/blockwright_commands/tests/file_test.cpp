// Region files and engine schematics in the world's "schems" folder, probability entry, and
// the file-name rule for every name a player types.

#include <filesystem>
#include <fstream>

#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

struct FileEditor : Editor {
  explicit FileEditor(const TempDir& dir) : Editor(with_dir(dir)), s_dir(dir.path()) {}
  static TestOptions with_dir(const TempDir& dir) {
    TestOptions o = options();
    o.world_dir = dir.path();
    return o;
  }
  std::filesystem::path schems() const { return s_dir / "schems"; }
  void write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(schems());
    std::ofstream(schems() / file, std::ios::binary) << text;
  }
  std::filesystem::path s_dir;
};

TEST(RegionFiles, SaveLoadAndAllocateRoundTrip) {
  TempDir dir;
  FileEditor e(dir);
  e.put({0, 0, 0}, "test:stone");
  e.put({1, 1, 0}, "test:dirt");
  e.s.map().get_meta({1, 1, 0}).set_string("infotext", "kept");
  e.select({1, 1, 0}, {0, 0, 0});
  EXPECT_EQ(e.answer("//save house"), P + "2 nodes saved");
  ASSERT_TRUE(std::filesystem::is_regular_file(e.schems() / "house.bwr"));

  e.bw.pos1["sam"] = {10, 0, 0};
  EXPECT_EQ(e.answer("//load house"), P + "2 nodes loaded");
  EXPECT_EQ(e.name({10, 0, 0}), "test:stone");
  EXPECT_EQ(e.name({11, 1, 0}), "test:dirt");
  EXPECT_EQ(e.s.map().get_meta({11, 1, 0}).get_string("infotext"), "kept");

  e.bw.pos1["sam"] = {20, 5, 0};
  EXPECT_EQ(e.answer("//allocate house"), P + "2 nodes allocated");
  EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{20, 5, 0}));
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{21, 6, 0}));
  EXPECT_EQ(e.name({20, 5, 0}), "air");  // allocating writes nothing
}

TEST(RegionFiles, SaveWarnsWhenTheLowerCornerIsAir) {
  TempDir dir;
  FileEditor e(dir);
  e.put({1, 1, 1}, "test:stone");
  e.select({0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(e.say("//save gap"),
            (std::vector<std::string>{
                P + "Warning: The schematic contains excessive free space and WILL be misaligned "
                    "when allocated or loaded. To avoid this, shrink your area to cover exactly "
                    "the nodes to be saved.",
                P + "1 nodes saved"}));
}

TEST(RegionFiles, UnsafeNamesNeverReachTheFileSystem) {
  TempDir dir;
  FileEditor e(dir);
  e.put({0, 0, 0}, "test:stone");
  e.select({0, 0, 0}, {0, 0, 0});
  struct Case {
    const char* name;
    const char* answer;
  };
  const Case cases[] = {
      {"", "invalid usage"},
      {"../x", "Disallowed file name: ../x"},
      {"a/b", "Disallowed file name: a/b"},
      {"a\\b", "Disallowed file name: a\\b"},
      {"..", "Disallowed file name: .."},
      {".", "Disallowed file name: ."},
      {"caf\xc3\xa9", "Disallowed file name: caf\xc3\xa9"},
      {"a\x01"
       "b",
       "Disallowed file name: a\x01"
       "b"},
  };
  for (const char* cmd : {"save", "allocate", "load", "kvschemcreate", "kvschemplace"})
    for (const Case& c : cases) {
      const std::string line = std::string("//") + cmd + (*c.name ? " " : "") + c.name;
      EXPECT_EQ(e.answer(line), P + c.answer) << line;
    }
  // Nothing was written anywhere in or beside the world.
  EXPECT_FALSE(std::filesystem::exists(e.schems()));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.bwr"));
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "x.bwr"));
}

TEST(RegionFiles, LoadLooksForThreeNames) {
  TempDir dir;
  FileEditor e(dir);
  e.bw.pos1["sam"] = {0, 0, 0};
  const std::string stone = R"(5:return {{x=0, y=0, z=0, name="test:stone"}})";
  const std::string dirt = R"(5:return {{x=0, y=0, z=0, name="test:dirt"}})";
  e.write("old.bwrm", dirt);
  EXPECT_EQ(e.answer("//load old"), P + "1 nodes loaded");
  EXPECT_EQ(e.name({0, 0, 0}), "test:dirt");
  e.write("old.bwr", stone);
  EXPECT_EQ(e.answer("//load old"), P + "1 nodes loaded");
  EXPECT_EQ(e.name({0, 0, 0}), "test:stone");
  e.write("old", dirt);
  EXPECT_EQ(e.answer("//load old"), P + "1 nodes loaded");
  EXPECT_EQ(e.name({0, 0, 0}), "test:dirt");

  EXPECT_EQ(e.answer("//load nothing"), P + "could not open file \"nothing\"");
  EXPECT_EQ(e.answer("//allocate nothing"),
            P + "could not open file \"" + (dir.path() / "schems" / "nothing.bwr").string() + "\"");

  // "~" is refused by //load alone.
  e.write("a~b.bwr", stone);
  EXPECT_EQ(e.answer("//load a~b"), P + "invalid file name: a~b");
  EXPECT_EQ(e.answer("//allocate a~b"), P + "1 nodes allocated");
}

TEST(RegionFiles, VersionsAndBrokenFiles) {
  TempDir dir;
  FileEditor e(dir);
  e.bw.pos1["sam"] = {0, 0, 0};
  struct Case {
    const char* text;
    const char* load;
    const char* allocate;
  };
  const Case cases[] = {
      {"6:return {{x=0, y=0, z=0, name=\"test:stone\"}}",
       "File was created with newer version of Blockwright!",
       "File was created with newer version of Blockwright!"},
      {"5:return {{x=0, y=0, z=0, name=", "File is invalid!", "Schematic empty, nothing allocated"},
      {"5:return {}", "0 nodes loaded", "Schematic empty, nothing allocated"},
      {"0:return {}", "File is invalid!", "File is invalid!"},
  };
  for (const Case& c : cases) {
    e.write("f.bwr", c.text);
    EXPECT_EQ(e.answer("//load f"), P + c.load) << c.text;
    EXPECT_EQ(e.name({0, 0, 0}), "air") << c.text;
    EXPECT_EQ(e.answer("//allocate f"), P + c.allocate) << c.text;
    EXPECT_EQ(e.bw.pos1.at("sam"), (Pos{0, 0, 0}));
    EXPECT_EQ(e.bw.pos2.count("sam"), 0u);
  }
}

TEST(RegionFiles, AWorldWithoutAFolderSavesNothing) {
  Editor e;  // the world lives in memory
  e.put({0, 0, 0}, "test:stone");
  e.select({0, 0, 0}, {0, 0, 0});
  const std::string answer = e.answer("//save house");
  EXPECT_EQ(answer.rfind(P + "Could not save file to \"", 0), 0u) << answer;
  EXPECT_FALSE(std::filesystem::exists("schems"));
}

TEST(EngineSchematics, CreatePlaceAndProbabilities) {
  TempDir dir;
  FileEditor e(dir);
  e.put({0, 0, 0}, "test:stone");
  e.put({1, 0, 0}, "test:dirt");
  e.select({0, 0, 0}, {1, 0, 0});

  EXPECT_EQ(e.say("//kvschemprob get"), std::vector<std::string>{});  // no list yet
  EXPECT_EQ(e.answer("//kvschemprob start"),
            P + "select engine schematic probability values by punching nodes");
  e.sam.punch({0, 0, 0});
  ASSERT_NE(e.sam.form(), nullptr);
  EXPECT_EQ(e.sam.form()->formname, "prob_val_enter");
  EXPECT_EQ(e.sam.form()->text, "field[text;;]");
  e.sam.submit("prob_val_enter", {{"text", "128"}});
  e.sam.punch({1, 0, 0});
  e.sam.submit("prob_val_enter", {{"text", "abc"}});  // not a number: dropped
  e.sam.submit("prob_val_enter", {{"text", ""}});
  e.sam.submit("prob_val_enter", {{"text", "64"}});
  // Another player never began a list: nothing is added for them.
  TestPlayer bob = e.s.join("bob");
  bob.submit("prob_val_enter", {{"text", "10"}});
  EXPECT_EQ(e.bw.prob_list.count("bob"), 0u);

  EXPECT_EQ(e.say("//kvschemprob get"),
            (std::vector<std::string>{P + "currently set node probabilities:",
                                      P + "(0,0,0): 50% | (1,0,0): 25% | "}));
  EXPECT_EQ(e.answer("//kvschemprob finish"),
            P + "finished engine schematic probability selection");
  EXPECT_EQ(e.bw.set_pos.count("sam"), 0u);

  EXPECT_EQ(e.answer("//kvschemcreate hut"), P + "Saved engine schematic to hut");
  EXPECT_TRUE(std::filesystem::is_regular_file(e.schems() / "hut.kvs"));
  EXPECT_TRUE(e.bw.prob_list.at("sam").empty());

  e.bw.pos1["sam"] = {0, 5, 0};
  EXPECT_EQ(e.answer("//kvschemplace hut"), P + "Placed engine schematic hut at (0,5,0)");
  // Without probabilities every node is placed.
  e.select({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(e.answer("//kvschemcreate hut2"), P + "Saved engine schematic to hut2");
  e.bw.pos1["sam"] = {0, 8, 0};
  EXPECT_EQ(e.answer("//kvschemplace hut2"), P + "Placed engine schematic hut2 at (0,8,0)");
  EXPECT_EQ(e.name({0, 8, 0}), "test:stone");
  EXPECT_EQ(e.name({1, 8, 0}), "test:dirt");
  EXPECT_EQ(e.answer("//kvschemplace nothing"), P + "Failed to place engine schematic");
}

}  // namespace
