// The node commands on the selection: fill, mix, replace, second parameter, liquids, plants,
// hiding, objects and map blocks.

#include "engine/objects/object_store.h"
#include "mods/blockwright/blockwright_commands/tests/fixture.h"

namespace {

using namespace bwc_test;

TEST(NodeCommands, FillAndReplace) {
  Editor e;
  e.select({0, 0, 0}, {2, 1, 0});
  struct Step {
    const char* line;
    const char* answer;
    const char* at_origin;
  };
  const Step steps[] = {
      {"//set stone", "6 nodes set", "test:stone"},
      {"//set  rock ", "6 nodes set", "test:stone"},                // an alias, blanks around it
      {"//replace stone steel", "6 nodes replaced", "test:metal"},  // a description less " block"
      {"//replace test:stone dirt", "0 nodes replaced", "test:metal"},
      {"//replaceinverse dirt Dirt", "6 nodes replaced", "test:dirt"},
      {"//set air", "6 nodes set", "air"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(e.answer(s.line), P + s.answer) << s.line;
    EXPECT_EQ(e.name({0, 0, 0}), s.at_origin) << s.line;
    EXPECT_EQ(e.name({2, 1, 0}), s.at_origin) << s.line;
    EXPECT_EQ(e.name({3, 0, 0}), "air") << s.line;
  }
}

TEST(NodeCommands, MixListsNodesByWeight) {
  Editor e;
  struct Case {
    const char* param;
    std::map<std::string, size_t> entries;  // absent: refused
  };
  const Case cases[] = {
      {"stone 3 dirt", {{"test:stone", 4}, {"test:dirt", 1}}},
      {"stone 0 dirt", {{"test:stone", 1}, {"test:dirt", 1}}},
      {"stone dirt", {{"test:stone", 1}, {"test:dirt", 1}}},
      {"stone 2.7 dirt 1", {{"test:stone", 3}, {"test:dirt", 2}}},
      // Only the proportions matter: huge counts shrink by their common divisor.
      {"stone 999999999 dirt 999999999", {{"test:stone", 1}, {"test:dirt", 1}}},
      {"stone 5000 dirt", {}},
  };
  for (const Case& c : cases) {
    auto r = e.bw.registered_commands.at("mix")->parse(c.param);
    if (c.entries.empty()) {
      EXPECT_FALSE(r.ok) << c.param;
      continue;
    }
    ASSERT_TRUE(r.ok) << c.param;
    std::map<std::string, size_t> got;
    const engine::Value& list = r.values.at(0);
    for (size_t i = 0; i < list.size(); ++i) ++got[list.at(i).as_string()];
    EXPECT_EQ(got, c.entries) << c.param;
  }

  e.select({0, 0, 0}, {9, 9, 0});
  EXPECT_EQ(e.answer("//mix stone 3 dirt"), P + "100 nodes set");
  const int64_t stone = e.count({0, 0, 0}, {9, 9, 0}, "test:stone");
  const int64_t dirt = e.count({0, 0, 0}, {9, 9, 0}, "test:dirt");
  EXPECT_EQ(stone + dirt, 100);
  EXPECT_GT(stone, dirt);
}

TEST(NodeCommands, Param2) {
  Editor e;
  e.select({0, 0, 0}, {1, 0, 0});
  e.say("//set stone");
  EXPECT_EQ(e.answer("//param2 255"), P + "2 nodes altered");
  EXPECT_EQ(e.s.node({1, 0, 0}).param2, 255);
  EXPECT_EQ(e.answer("//param2 7.9"), P + "2 nodes altered");
  EXPECT_EQ(e.s.node({0, 0, 0}).param2, 7);
  EXPECT_EQ(e.answer("//param2 0"), P + "2 nodes altered");
  EXPECT_EQ(e.s.node({0, 0, 0}).param2, 0);
}

TEST(NodeCommands, DrainRemovesLiquidsOnly) {
  Editor e;
  e.put({0, 0, 0}, "test:water_source");
  e.put({1, 0, 0}, "test:water_flowing");
  e.put({2, 0, 0}, "test:stone");
  e.put({0, 1, 0}, "test:water_source");
  e.select({0, 0, 0}, {2, 1, 0});
  EXPECT_EQ(e.answer("//drain"), P + "3 nodes updated");
  EXPECT_EQ(e.name({0, 0, 0}), "air");
  EXPECT_EQ(e.name({1, 0, 0}), "air");
  EXPECT_EQ(e.name({0, 1, 0}), "air");
  EXPECT_EQ(e.name({2, 0, 0}), "test:stone");
}

TEST(NodeCommands, ClearcutTakesPlantsAndWhatRestsOnThem) {
  Editor e;
  // Written in bulk, so that nothing falls before the command looks.
  auto put = [&](Pos p, const char* node) { e.bw.set(p, p, node); };
  // Column x=0: dirt, grass, snow (loose on a plant): snow and grass go.
  put({0, 0, 0}, "test:dirt");
  put({0, 1, 0}, "test:grass");
  put({0, 2, 0}, "test:snow");
  // Column x=1: grass, stone (clears the flag), snow stays on the stone.
  put({1, 0, 0}, "test:grass");
  put({1, 1, 0}, "test:stone");
  put({1, 2, 0}, "test:snow");
  // Column x=2: snow on stone, without plants, stays.
  put({2, 0, 0}, "test:stone");
  put({2, 1, 0}, "test:snow");
  e.select({0, 0, 0}, {2, 2, 0});
  EXPECT_EQ(e.answer("//clearcut"), P + "3 nodes removed");
  const std::pair<Pos, const char*> expected[] = {
      {{0, 0, 0}, "test:dirt"},  {{0, 1, 0}, "air"},        {{0, 2, 0}, "air"},
      {{1, 0, 0}, "air"},        {{1, 1, 0}, "test:stone"}, {{1, 2, 0}, "test:snow"},
      {{2, 0, 0}, "test:stone"}, {{2, 1, 0}, "test:snow"},
  };
  for (auto& [p, n] : expected) EXPECT_EQ(e.name(p), n) << text(p);
}

TEST(NodeCommands, HideSuppressHighlightRestore) {
  Editor e;
  e.put({0, 0, 0}, "test:stone");
  e.put({1, 0, 0}, "test:dirt");
  e.select({0, 0, 0}, {2, 0, 0});
  EXPECT_EQ(e.answer("//suppress stone"), P + "1 nodes suppressed");
  EXPECT_EQ(e.name({0, 0, 0}), "blockwright:placeholder");
  EXPECT_EQ(e.answer("//restore"), P + "1 nodes restored");
  EXPECT_EQ(e.name({0, 0, 0}), "test:stone");
  EXPECT_EQ(e.answer("//highlight stone"), P + "1 nodes highlighted");
  EXPECT_EQ(e.name({1, 0, 0}), "blockwright:placeholder");
  e.say("//restore");
  EXPECT_EQ(e.answer("//hide"), P + "3 nodes hidden");
  EXPECT_EQ(e.name({0, 0, 0}), "blockwright:placeholder");
  EXPECT_EQ(e.answer("//restore"), P + "2 nodes restored");
  EXPECT_EQ(e.name({0, 0, 0}), "test:stone");
  EXPECT_EQ(e.name({1, 0, 0}), "test:dirt");
  EXPECT_EQ(e.answer("//fixlight"), P + "3 nodes updated");
}

TEST(NodeCommands, ClearobjectsAndDeleteblocks) {
  Editor e;
  e.s->objects().add_item({1, 0, 0}, engine::ItemStack("test:stone"));
  e.select({0, 0, 0}, {2, 2, 2});
  EXPECT_EQ(e.answer("//clearobjects"), P + "1 objects cleared");

  // One node selected: its whole map block goes, the neighbouring block stays.
  e.put({15, 15, 15}, "test:stone");
  e.put({16, 0, 0}, "test:stone");
  e.select({3, 3, 3}, {3, 3, 3});
  EXPECT_EQ(e.answer("//deleteblocks"), P + "Area deleted.");
  EXPECT_EQ(e.s.map().get_block({0, 0, 0}), nullptr);
  EXPECT_EQ(e.name({15, 15, 15}), "air");
  EXPECT_EQ(e.name({16, 0, 0}), "test:stone");
}

TEST(NodeCommands, MixBeyondItsLimitSaysTheLimit) {
  Editor e;
  e.select({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(e.answer("//mix stone 5000 dirt"), P + "mix too large: 5002 entries, at most 4096");
  EXPECT_EQ(e.answer("//mix stone 4095 dirt"), P + "mix too large: 4097 entries, at most 4096");
  EXPECT_EQ(e.answer("//mix stone 4094 dirt"), P + "2 nodes set");
  // Counts saturate.
  EXPECT_EQ(e.answer("//mix stone 99999999999999999999 dirt 1 rock 0.5"),
            P + "mix too large: 9000000000000000 entries, at most 4096");
}

// //drain and //clearcut look at map blocks in memory only: they load and generate nothing,
// whatever the size of the selection, and what they remove keeps no metadata or timer.
TEST(NodeCommands, DrainAndClearcutWorkOnTheLoadedBlocksOnly) {
  Editor e;
  auto put = [&](Pos p, const char* node) { e.bw.set(p, p, node); };
  put({0, 0, 0}, "test:water_source");
  put({40, 3, 40}, "test:water_flowing");
  put({0, 1, 0}, "test:stone");
  put({1, 0, 0}, "test:grass");
  put({1, 1, 0}, "test:snow");
  e.s.map().get_meta({0, 0, 0}).set_string("infotext", "left behind?");
  e.s.map().get_node_timer({1, 0, 0}).start(5);
  // Far more than the gate's count, within one read of the map: the rest is not in memory.
  e.select({0, 0, 0}, {499, 99, 499});
  const size_t loaded = e.s.map().loaded_block_count();
  struct Step {
    const char* line;
    const char* answer;
  };
  for (const Step& s : {Step{"//drain", "2 nodes updated"}, Step{"//clearcut", "2 nodes removed"}}) {
    EXPECT_EQ(e.answer(s.line).rfind(P + "WARNING", 0), 0u) << s.line;
    EXPECT_EQ(e.answer("//y"), P + s.answer) << s.line;
    EXPECT_EQ(e.s.map().loaded_block_count(), loaded) << s.line;
  }
  for (Pos p : {Pos{0, 0, 0}, Pos{40, 3, 40}, Pos{1, 0, 0}, Pos{1, 1, 0}}) {
    EXPECT_EQ(e.name(p), "air") << text(p);
    const engine::NodeMeta* meta = e.s.map().find_meta(p);
    EXPECT_TRUE(!meta || meta->empty()) << text(p);
    EXPECT_FALSE(e.s.map().find_timer(p)) << text(p);
  }
  EXPECT_EQ(e.name({0, 1, 0}), "test:stone");
}

// Selections beyond what one read of the map may take are refused before any confirmation.
TEST(NodeCommands, HugeSelectionsAreRefusedAtOnce) {
  Editor e;
  e.select({0, 0, 0}, {2999, 2999, 2999});
  for (const char* line : {"//drain", "//clearcut", "//set stone", "//fixlight"}) {
    EXPECT_EQ(e.answer(line), P + "region too large: 27216576512 nodes, at most 134217728")
        << line;
    EXPECT_FALSE(e.cmd.has_pending("sam")) << line;
  }
}

}  // namespace
