// Region files and engine schematics in the world's "schems" folder, probability entry, and
// the file-name rule for every name a player types.

#include <filesystem>
#include <fstream>

#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

struct FileEditor : Editor {
  explicit FileEditor(const TempDir& dir) : FileEditor(dir, options()) {}
  FileEditor(const TempDir& dir, TestOptions o) : Editor(with_dir(dir, std::move(o))), s_dir(dir.path()) {}
  static TestOptions with_dir(const TempDir& dir, TestOptions o = options()) {
    o.world_dir = dir.path();
    return o;
  }
  std::string read(const std::string& file) const {
    return engine::testing::read_file(schems() / file);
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

// The size of a region file is no limit: versions 4 and 5 are read piece by piece. The file
// here is a saved region with white space put between its entries, past what a file read
// whole may hold.
TEST(RegionFiles, AFileBeyondAWholeReadLoadsAndAllocates) {
  TempDir dir;
  FileEditor e(dir);
  e.put({0, 0, 0}, "test:stone");
  e.put({2, 1, 3}, "test:dirt");
  e.put({3, 3, 3}, "test:stone", 7);
  e.s.map().get_meta({2, 1, 3}).set_string("infotext", "far in");
  e.select({0, 0, 0}, {3, 3, 3});
  ASSERT_EQ(e.answer("//save big"), P + "3 nodes saved");
  const std::string text = e.read("big.bwr");
  const size_t sep = text.find("}, {");
  ASSERT_NE(sep, std::string::npos) << text;
  {
    std::ofstream out(e.schems() / "big.bwr", std::ios::binary | std::ios::trunc);
    out << text.substr(0, sep + 3);
    const std::string spaces(size_t(1) << 20, ' ');
    for (uintmax_t n = 0; n <= Blockwright::MAX_WHOLE_REGION_TEXT; n += spaces.size()) out << spaces;
    out << text.substr(sep + 3);
  }
  ASSERT_GT(std::filesystem::file_size(e.schems() / "big.bwr"), Blockwright::MAX_WHOLE_REGION_TEXT);

  e.bw.pos1["sam"] = {10, 0, 0};
  EXPECT_EQ(e.answer("//load big"), P + "3 nodes loaded");
  EXPECT_EQ(e.name({10, 0, 0}), "test:stone");
  EXPECT_EQ(e.name({12, 1, 3}), "test:dirt");
  EXPECT_EQ(e.s.node({13, 3, 3}), Node("test:stone", 0, 7));
  EXPECT_EQ(e.s.map().get_meta({12, 1, 3}).get_string("infotext"), "far in");
  EXPECT_EQ(e.answer("//allocate big"), P + "3 nodes allocated");
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{13, 3, 3}));
}

// Older forms are read whole, and one beyond that size is answered for what it is.
TEST(RegionFiles, AnOlderFormTooLargeToReadWholeSaysSo) {
  TempDir dir;
  FileEditor e(dir);
  e.write("list.bwr", "3:0 0 0 test:stone 0 0\n");
  // A sparse file: the size without the disk space.
  std::filesystem::resize_file(e.schems() / "list.bwr", Blockwright::MAX_WHOLE_REGION_TEXT + 1);
  e.bw.pos1["sam"] = {0, 0, 0};
  const std::string size = std::to_string(Blockwright::MAX_WHOLE_REGION_TEXT + 1);
  const std::string most = std::to_string(Blockwright::MAX_WHOLE_REGION_TEXT);
  EXPECT_EQ(e.answer("//load list"),
            P + "file too large: \"list\" has " + size + " bytes, at most " + most);
  EXPECT_EQ(e.answer("//allocate list"),
            P + "file too large: \"" + (e.schems() / "list.bwr").string() + "\" has " + size +
                " bytes, at most " + most);
  EXPECT_EQ(e.name({0, 0, 0}), "air");
}

// One entry that cannot be read is skipped (and counted in the log); the rest is placed, and
// //load answers the nodes it placed.
TEST(RegionFiles, LoadSkipsABrokenEntryAndCountsWhatItPlaced) {
  TempDir dir;
  FileEditor e(dir);
  e.write("f.bwr",
          "5:return {{name = \"test:stone\", x = 0, y = 0, z = 0}, "
          "{name = \"test:dirt\", x = \"one\", y = 0, z = 0}, "
          "{name = \"other:thing\", x = 2, y = 0, z = 0}, "
          "{name = \"test:dirt\", x = 3, y = 0, z = 0}}");
  e.bw.pos1["sam"] = {0, 0, 0};
  e.s.log().start_capture();
  EXPECT_EQ(e.answer("//load f"), P + "2 nodes loaded");
  EXPECT_EQ(e.name({0, 0, 0}), "test:stone");
  EXPECT_EQ(e.name({2, 0, 0}), "air");
  EXPECT_EQ(e.name({3, 0, 0}), "test:dirt");
  EXPECT_TRUE(e.s.log().captured_contains(
      engine::LogLevel::Warning, "1 entries of a region text could not be read and were skipped"));
  EXPECT_TRUE(e.s.log().captured_contains(engine::LogLevel::Warning,
                                          "1 nodes of a region could not be placed"));
  // Allocating counts the entries that were read, placed or not.
  EXPECT_EQ(e.answer("//allocate f"), P + "3 nodes allocated");
  EXPECT_EQ(e.bw.pos2.at("sam"), (Pos{3, 0, 0}));
}

// A locked chest's secret stays out of the region file; the copy that is loaded has none
// (its owner makes new keys), and the private mark its construction sets holds.
TEST(RegionFiles, ALockedChestRoundTripsWithoutItsSecret) {
  TempDir dir;
  TestOptions o = options();
  auto base = o.load;
  o.load = [base](engine::Server& s) {
    base(s);
    engine::NodeDef locked;
    locked.on_construct = [&s](Pos p) {
      s.map().get_meta(p).mark_as_private("key_lock_secret");
    };
    s.content().register_node("test:locked", std::move(locked));
  };
  FileEditor e(dir, std::move(o));
  e.put({0, 0, 0}, "test:locked");
  engine::NodeMetaRef meta = e.s.map().get_meta({0, 0, 0});
  meta.set_string("owner", "sam");
  meta.set_string("key_lock_secret", "s3cr3t-lock");
  meta.inventory().set_list("main", {engine::ItemStack("test:stone", 3)});
  e.select({0, 0, 0}, {0, 0, 0});
  ASSERT_EQ(e.answer("//save chest"), P + "1 nodes saved");
  const std::string text = e.read("chest.bwr");
  EXPECT_EQ(text.find("s3cr3t-lock"), std::string::npos) << text;
  EXPECT_EQ(text.find("key_lock_secret"), std::string::npos) << text;
  EXPECT_NE(text.find("sam"), std::string::npos) << text;

  e.bw.pos1["sam"] = {5, 0, 0};
  EXPECT_EQ(e.answer("//load chest"), P + "1 nodes loaded");
  engine::NodeMetaRef copy = e.s.map().get_meta({5, 0, 0});
  EXPECT_EQ(copy.get_string("owner"), "sam");
  EXPECT_EQ(copy.get_string("key_lock_secret"), "");
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_TRUE(copy.get()->is_private("key_lock_secret"));
  EXPECT_EQ(copy.inventory().get_list("main")->items().front().to_string(), "test:stone 3");

  // A file written with the secret in it brings it back private, never to be shown.
  e.write("old.bwr", "5:return {{name = \"test:locked\", x = 0, y = 0, z = 0, meta = {fields = "
                     "{owner = \"sam\", key_lock_secret = \"old\"}}}}");
  e.bw.pos1["sam"] = {7, 0, 0};
  EXPECT_EQ(e.answer("//load old"), P + "1 nodes loaded");
  const engine::NodeMeta* old = e.s.map().find_meta({7, 0, 0});
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->get_string("key_lock_secret"), "old");
  EXPECT_TRUE(old->is_private("key_lock_secret"));
  EXPECT_EQ(old->public_fields().count("key_lock_secret"), 0u);
}

// A save that cannot be written leaves the file saved before as it was.
TEST(RegionFiles, AFailedSaveLeavesTheEarlierFile) {
  TempDir dir;
  FileEditor e(dir);
  e.put({0, 0, 0}, "test:stone");
  e.select({0, 0, 0}, {0, 0, 0});
  ASSERT_EQ(e.answer("//save house"), P + "1 nodes saved");
  const std::string before = e.read("house.bwr");
  e.put({0, 0, 0}, "test:dirt");
  // The new file is written beside the old one first; here it cannot be made.
  std::filesystem::create_directories(e.schems() / "house.bwr~");
  EXPECT_EQ(e.answer("//save house"),
            P + "Could not save file to \"" + (e.schems() / "house.bwr").string() + "\"");
  EXPECT_EQ(e.read("house.bwr"), before);
}

// Loading is bounded in the map blocks it brings into memory: a sparse text spread over more
// blocks than one read of the map holds is refused, and nothing is written.
TEST(RegionFiles, LoadRefusesATextSpreadOverTooManyBlocks) {
  TempDir dir;
  FileEditor e(dir);
  std::string text = "5:return {";
  for (int x = 0; x < 35; ++x)
    for (int y = 0; y < 35; ++y)
      for (int z = 0; z < 35; ++z)
        text += (text.size() > 10 ? ", " : "") + std::string("{name = \"test:stone\", x = ") +
                std::to_string(16 * x) + ", y = " + std::to_string(16 * y) +
                ", z = " + std::to_string(16 * z) + "}";
  text += "}";
  e.write("sparse.bwr", text);
  e.bw.pos1["sam"] = {0, 0, 0};
  const size_t loaded = e.s.map().loaded_block_count();
  EXPECT_EQ(e.answer("//load sparse"),
            P + "region too large: " + std::to_string(int64_t(35 * 35 * 35) * 4096) +
                " nodes, at most 134217728");
  EXPECT_EQ(e.s.map().loaded_block_count(), loaded);
  EXPECT_EQ(e.name({0, 0, 0}), "air");
}

// A file is read in pieces of a mebibyte; entries, texts in them and separators that run
// across the pieces are read as if the file were read whole.
TEST(RegionFiles, EntriesAcrossThePiecesOfAFileAreReadWhole) {
  TempDir dir;
  FileEditor e(dir);
  const size_t piece = size_t(1) << 20;
  const std::string spaces(piece, ' ');
  const std::string head = "5:return {{name = \"test:stone\"," + spaces +
                           "x = 0, y = 0, z = 0}," + spaces +
                           "{name = \"test:dirt\", x = 1, y = 0, z = 0, meta = {fields = "
                           "{infotext = \"";
  // A text of one and a half pieces holding a separator, quotes and backslashes, with the
  // backslash before a quote as the last byte of a piece.
  std::string tag(3 * piece / 2, 'a');
  const size_t at = 3 * piece - 1 - 4 - head.size();
  tag.replace(at, 8, "}, {\"x\\}");
  std::string quoted;
  for (char ch : tag) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  const std::string text =
      head + quoted + "\"}}}, {name = \"test:stone\", x = 2, y = 0, z = 0}}";
  ASSERT_EQ(text.substr(3 * piece - 1, 2), "\\\"");
  e.write("pieces.bwr", text);
  e.bw.pos1["sam"] = {0, 0, 0};
  EXPECT_EQ(e.answer("//load pieces"), P + "3 nodes loaded");
  EXPECT_EQ(e.name({0, 0, 0}), "test:stone");
  EXPECT_EQ(e.name({1, 0, 0}), "test:dirt");
  EXPECT_EQ(e.name({2, 0, 0}), "test:stone");
  const std::string got = e.s.map().get_meta({1, 0, 0}).get_string("infotext");
  EXPECT_EQ(got.size(), tag.size());
  EXPECT_TRUE(got == tag);
}

}  // namespace
