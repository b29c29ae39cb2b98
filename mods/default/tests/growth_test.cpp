// Tree growth: the growth test, the sapling dispatcher, the "v6" builders, the schematic
// growers and their files, sapling placement, and the load-time timer for old saplings.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/mapgen/schematic.h"
#include "engine/objects/object_store.h"
#include "engine/world/map.h"
#include "mods/default/tests/nature_fixture.h"

namespace {

using default_::Default;
using default_test::base;
using default_test::player_near;
using default_test::snapshot;
using default_test::still_time;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestServer;

constexpr Pos UP{0, 1, 0};

// A sapling standing on `ground` (held up by stone) at noon.
void plant(TestServer& s, Pos pos, const char* sapling, const char* ground = "default:dirt") {
  // Noon gives the sapling light, so a test that wants darkness must set the time after calling
  // this. The nodes go in from the bottom up, so sand already rests on stone when it is placed and
  // does not fall.
  s->set_time_of_day(0.5);
  s.set_node(pos - UP - UP, Node("default:stone"));
  s.set_node(pos - UP, Node(ground));
  s.set_node(pos, Node(sapling));
}

bool logged(TestServer& s, const std::string& line) {
  auto lines = default_test::action_lines(s);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---- the growth test and retrying ----

TEST(CanGrow, NeedsSoilBelowAndLight13) {
  struct Case {
    const char* ground;
    double time_of_day;
    bool grows;
  };
  const Case cases[] = {
      {"default:dirt", 0.5, true},  {"default:dirt_with_grass", 0.5, true},
      {"default:sand", 0.5, false}, {"default:stone", 0.5, false},
      {"default:dirt", 0.0, false},  // midnight: no light
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    const Pos pos{0, 5, 0};
    plant(s, pos, "default:sapling", c.ground);
    s->set_time_of_day(c.time_of_day);
    EXPECT_EQ(base(s).can_grow(pos), c.grows) << c.ground << " at " << c.time_of_day;
  }
}

TEST(CanGrow, GroundNotLoadedIsNo) {
  TestServer s(still_time());
  const Pos pos{0, 16, 0};  // the lowest node of its block
  plant(s, pos, "default:sapling");
  // Blocks are 16 nodes high: the sapling at y 16 opens block 1, while its ground at y 15 and the
  // stone at y 14 lie in block 0. Deleting that block takes the ground away and leaves the
  // sapling.
  const Pos below_block = engine::block_of(pos - UP);
  s.map().delete_blocks(below_block, below_block);
  ASSERT_FALSE(s.map().get_node_or_nil(pos - UP));
  EXPECT_FALSE(base(s).can_grow(pos));
}

// Calls grow_sapling by hand, first without soil and then without light. Each refusal leaves the
// sapling in place with a timer of exactly 300 s, unlike the range of 300 to 1500 s given at
// placement.
TEST(GrowSapling, RetriesEvery300SecondsUntilItCanGrow) {
  TestServer s(still_time());
  const Pos pos{0, 5, 0};
  plant(s, pos, "default:sapling", "default:sand");
  base(s).grow_sapling(pos);
  EXPECT_EQ(s.node(pos).name, "default:sapling");
  EXPECT_EQ(s.map().get_node_timer(pos).get_timeout(), 300);

  // At night on soil it waits too, and grows once the light is there.
  s.set_node(pos - UP, Node("default:dirt"));
  s->set_time_of_day(0.0);
  base(s).grow_sapling(pos);
  EXPECT_EQ(s.node(pos).name, "default:sapling");
  EXPECT_EQ(s.map().get_node_timer(pos).get_timeout(), 300);
  s->set_time_of_day(0.5);
  base(s).grow_sapling(pos);
  EXPECT_EQ(s.node(pos).name, "default:tree");
}

TEST(GrowSapling, TheTimerRunsTheReplaceableFunction) {
  TestServer s(still_time());
  const Pos pos{0, 5, 0};
  player_near(s, pos);
  plant(s, pos, "default:pine_sapling");
  engine::NodeTimerRef timer = s.map().get_node_timer(pos);
  ASSERT_TRUE(timer.is_started());
  EXPECT_GE(timer.get_timeout(), 300);
  EXPECT_LE(timer.get_timeout(), 1500);

  std::vector<Pos> calls;
  // Replaced after the sapling's timer has started, so the test passes only if the timer looks the
  // function up when it fires instead of keeping the earlier one.
  base(s).grow_sapling = [&](Pos p) { calls.push_back(p); };
  timer.start(1);
  s.step(1.5);
  EXPECT_EQ(calls, std::vector<Pos>{pos});
}

// ---- which grower a sapling uses ----

TEST(GrowSapling, PicksTheGrowerByKindAndMapGenerator) {
  // What grow_sapling should do for one sapling: the log text up to the position, and the single
  // grower called under each kind of map generator. The two pine rows differ in the ground, which
  // selects the snowy form.
  struct Case {
    const char* sapling;
    const char* ground;
    const char* log;
    const char* v6;     // the grower under "v6"
    const char* other;  // under any other map generator
  };
  const Case cases[] = {
      {"default:sapling", "default:dirt", "A sapling grows into a tree at ", "grow_tree",
       "grow_new_apple_tree"},
      {"default:junglesapling", "default:dirt", "A jungle sapling grows into a tree at ",
       "grow_jungle_tree", "grow_new_jungle_tree"},
      {"default:pine_sapling", "default:dirt", "A pine sapling grows into a tree at ",
       "grow_pine_tree no snow", "grow_new_pine_tree"},
      {"default:pine_sapling", "default:dirt_with_snow", "A pine sapling grows into a tree at ",
       "grow_pine_tree snow", "grow_new_snowy_pine_tree"},
      {"default:acacia_sapling", "default:dirt", "An acacia sapling grows into a tree at ",
       "grow_new_acacia_tree", "grow_new_acacia_tree"},
      {"default:aspen_sapling", "default:dirt", "An aspen sapling grows into a tree at ",
       "grow_new_aspen_tree", "grow_new_aspen_tree"},
      {"default:bush_sapling", "default:dirt", "A bush sapling grows into a bush at ", "grow_bush",
       "grow_bush"},
      {"default:blueberry_bush_sapling", "default:dirt",
       "A blueberry bush sapling grows into a bush at ", "grow_blueberry_bush",
       "grow_blueberry_bush"},
      {"default:acacia_bush_sapling", "default:dirt",
       "An acacia bush sapling grows into a bush at ", "grow_acacia_bush", "grow_acacia_bush"},
      {"default:pine_bush_sapling", "default:dirt", "A pine bush sapling grows into a bush at ",
       "grow_pine_bush", "grow_pine_bush"},
      {"default:emergent_jungle_sapling", "default:dirt",
       "An emergent jungle sapling grows into a tree at ", "grow_new_emergent_jungle_tree",
       "grow_new_emergent_jungle_tree"},
  };
  // Each map generator gets its own server, on which the growers are replaced by recorders.
  // Nothing is really grown, so `called` shows the choice alone.
  for (const char* mg : {"v6", "valleys"}) {
    TestServer s(still_time({{"mg_name", mg}}));
    Default& d = base(s);
    std::vector<std::string> called;
    // The returned function outlives this call, so it copies the name pointer, which points to a
    // literal. `called` is shared by reference and has to live as long as the recorders are used.
    auto record = [&](const char* name) {
      return [&called, name](Pos) { called.push_back(name); };
    };
    // Takes a second argument, so record() does not fit. The flag is ignored here, whereas the
    // pine's snow flag is written into the recorded name.
    d.grow_tree = [&](Pos, bool) { called.push_back("grow_tree"); };
    d.grow_jungle_tree = record("grow_jungle_tree");
    d.grow_pine_tree = [&](Pos, bool snow) {
      called.push_back(snow ? "grow_pine_tree snow" : "grow_pine_tree no snow");
    };
    d.grow_new_apple_tree = record("grow_new_apple_tree");
    d.grow_new_jungle_tree = record("grow_new_jungle_tree");
    d.grow_new_emergent_jungle_tree = record("grow_new_emergent_jungle_tree");
    d.grow_new_pine_tree = record("grow_new_pine_tree");
    d.grow_new_snowy_pine_tree = record("grow_new_snowy_pine_tree");
    d.grow_new_acacia_tree = record("grow_new_acacia_tree");
    d.grow_new_aspen_tree = record("grow_new_aspen_tree");
    d.grow_bush = record("grow_bush");
    d.grow_blueberry_bush = record("grow_blueberry_bush");
    d.grow_acacia_bush = record("grow_acacia_bush");
    d.grow_pine_bush = record("grow_pine_bush");

    int32_t x = 0;
    for (const Case& c : cases) {
      const Pos pos{x, 1000, 0};  // high above any terrain
      // Each case has its own column four nodes from the last, so the ground left by an earlier
      // case, snowy for one of them, is not beside a later sapling.
      x += 4;
      plant(s, pos, c.sapling, c.ground);
      called.clear();
      d.grow_sapling(pos);
      const std::string expected = std::string(mg) == "v6" ? c.v6 : c.other;
      EXPECT_EQ(called, std::vector<std::string>{expected}) << c.sapling << " under " << mg;
      EXPECT_TRUE(logged(s, c.log + engine::pos_to_string(pos))) << c.sapling;
    }
  }
}

// ---- the schematic growers ----

struct Grower {
  const char* sapling;  // "" for the large cactus, grown by its own function
  const char* ground;
  const char* trunk;  // what the sapling's cell becomes
  Pos minp, maxp;     // the space checked at placement
};

// The pine has two rows because its ground selects the form. A minp.y of 1 means the growth starts
// above the sapling, whose own cell is tested apart; the bushes start level with it, and the
// emergent jungle tree may reach 5 nodes below. The same volumes stand in the table of
// SchematicFiles, and the two have to agree.
const std::vector<Grower>& growers() {
  static const std::vector<Grower> g = {
      {"default:sapling", "default:dirt", "default:tree", {-3, 1, -3}, {3, 6, 3}},
      {"default:junglesapling", "default:dirt", "default:jungletree", {-2, 1, -2}, {2, 15, 2}},
      {"default:emergent_jungle_sapling",
       "default:dirt",
       "default:jungletree",
       {-3, -5, -3},
       {3, 31, 3}},
      {"default:pine_sapling", "default:dirt", "default:pine_tree", {-2, 1, -2}, {2, 14, 2}},
      {"default:pine_sapling",
       "default:dirt_with_snow",
       "default:pine_tree",
       {-2, 1, -2},
       {2, 14, 2}},
      {"default:acacia_sapling", "default:dirt", "default:acacia_tree", {-4, 1, -4}, {4, 7, 4}},
      {"default:aspen_sapling", "default:dirt", "default:aspen_tree", {-2, 1, -2}, {2, 12, 2}},
      {"default:bush_sapling", "default:dirt", "default:bush_stem", {-1, 0, -1}, {1, 1, 1}},
      {"default:blueberry_bush_sapling",
       "default:dirt",
       "default:blueberry_bush_leaves_with_berries",
       {-1, 0, -1},
       {1, 1, 1}},
      {"default:acacia_bush_sapling",
       "default:dirt",
       "default:acacia_bush_stem",
       {-1, 0, -1},
       {1, 1, 1}},
      {"default:pine_bush_sapling",
       "default:dirt",
       "default:pine_bush_stem",
       {-1, 0, -1},
       {1, 1, 1}},
      {"", "default:sand", "default:cactus", {-2, -1, -2}, {2, 5, 2}},
  };
  return g;
}

// Grown among obstacles, a tree replaces only the sapling, fills only free space, and stays
// inside the space its sapling checked when it was placed.
TEST(SchematicGrowth, FillsOnlyFreeSpaceInsideItsVolume) {
  // Three seeds, so a grower that chooses by chance can be met with more than one outcome. Each
  // seed and grower gets a new world.
  for (uint64_t seed : {1u, 2u, 3u}) {
    for (const Grower& g : growers()) {
      TestOptions o = still_time();
      o.seed = seed;
      TestServer s(o);
      const Pos pos{0, 40, 0};
      const std::string what = std::string(*g.sapling ? g.sapling : "large cactus") + " on " +
                               g.ground + " seed " + std::to_string(seed);
      plant(s, pos, *g.sapling ? g.sapling : "default:large_cactus_seedling", g.ground);
      // The stones stand inside the volume, in the way of the growth. For the apple tree they are
      // at (0,2,0), (1,6,1) and (-1,5,0) from the sapling. A bush has a maxp.y of 1, so min()
      // lowers the first to (0,1,0), which keeps it inside.
      const std::vector<Pos> obstacles = {pos + Pos{0, std::min(2, g.maxp.y), 0},
                                          pos + Pos{1, g.maxp.y, 1},
                                          pos + Pos{-1, g.maxp.y - 1, 0}};
      for (Pos o : obstacles) s.set_node(o, Node("default:stone"));
      // The box reaches two nodes past the volume on every side, so growth that spills over is
      // seen. With a minp.y of 1 it also takes in the ground at y -1, which must not be replaced.
      const Pos lo = pos + g.minp - Pos{2, 2, 2}, hi = pos + g.maxp + Pos{2, 2, 2};
      const default_test::Snapshot before = snapshot(s, lo, hi);

      if (*g.sapling)
        base(s).grow_sapling(pos);
      else
        base(s).grow_large_cactus(pos);

      EXPECT_EQ(s.node(pos).name, g.trunk) << what;
      const engine::Box volume(pos + g.minp, pos + g.maxp);
      int grown = 0;
      for (const auto& [p, old] : snapshot(s, lo, hi)) {  // light (param1) may change
        const Node& was = before.at(p);
        // Skips the sapling's cell, which is meant to change, and cells that kept their name and
        // param2. What remains is growth: it must have been air before and lie inside the volume.
        if (p == pos || (old.name == was.name && old.param2 == was.param2)) continue;
        ++grown;
        EXPECT_EQ(before.at(p).name, "air")
            << what << ": replaced " << before.at(p).name << " at " << engine::pos_to_string(p);
        EXPECT_TRUE(volume.contains(p)) << what << ": outside at " << engine::pos_to_string(p);
      }
      // Without this count the test would pass for a grower that placed nothing but the node on
      // the sapling's cell.
      EXPECT_GT(grown, 0) << what << ": only the sapling's cell changed";
      for (Pos o : obstacles) EXPECT_EQ(s.node(o).name, "default:stone") << what;
    }
  }
}

TEST(SchematicGrowth, EmergentJungleTreeIs32NodesTall) {
  TestServer s(still_time());
  const Pos pos{0, 40, 0};
  plant(s, pos, "default:emergent_jungle_sapling");
  base(s).grow_sapling(pos);
  // Starts at the sapling's own height. The search goes up to 40, beyond the 31 of the checked
  // volume, so a tree that is too tall shows as well. A top at 31 gives 31 + 1 = 32, both ends
  // counted; growth below the sapling is left out.
  int32_t top = pos.y;
  for (const auto& [p, n] : snapshot(s, pos + Pos{-3, 0, -3}, pos + Pos{3, 40, 3}))
    if (n.name != "air") top = std::max(top, p.y);
  EXPECT_EQ(top - pos.y + 1, 32);
  EXPECT_EQ(s.node(pos + Pos{0, 31, 0}).name, "default:jungleleaves");
}

TEST(SchematicGrowth, PineBesideSnowGrowsASnowyForm) {
  TestServer s(still_time());
  const Pos pos{0, 40, 0};
  plant(s, pos, "default:pine_sapling", "default:dirt_with_snow");
  base(s).grow_sapling(pos);
  // The box starts at the sapling's level, so the snowy dirt beneath is left out and the snow
  // found here came with the tree.
  auto nodes = snapshot(s, pos + Pos{-2, 0, -2}, pos + Pos{2, 15, 2});
  EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                          [](const auto& e) { return e.second.name == "default:snow"; }));
}

// The data files the growers read: square footprints centred on the sapling, the sapling's
// cell the only one placed over what stands there, and every placed cell inside the volume
// checked at placement.
TEST(SchematicFiles, FitTheirSaplings) {
  struct File {
    const char* name;
    // An x of -3 means three nodes on each side of the sapling, so the width must be 1 + 2 * 3 = 7
    // and the sapling stands at index 3. The height is not centred: a y of -1 means one layer
    // below the sapling.
    Pos offset;  // of the minimum corner from the sapling
    Pos minp, maxp;
    const char* origin;  // the node force-placed on the sapling's cell
  };
  const File files[] = {
      {"apple_tree_from_sapling.kvs", {-3, -1, -3}, {-3, 1, -3}, {3, 6, 3}, "default:tree"},
      {"jungle_tree_from_sapling.kvs", {-2, -1, -2}, {-2, 1, -2}, {2, 15, 2}, "default:jungletree"},
      {"emergent_jungle_tree_from_sapling.kvs",
       {-3, -5, -3},
       {-3, -5, -3},
       {3, 31, 3},
       "default:jungletree"},
      {"pine_tree_from_sapling.kvs", {-2, -1, -2}, {-2, 1, -2}, {2, 14, 2}, "default:pine_tree"},
      {"small_pine_tree_from_sapling.kvs",
       {-2, -1, -2},
       {-2, 1, -2},
       {2, 14, 2},
       "default:pine_tree"},
      {"snowy_pine_tree_from_sapling.kvs",
       {-2, -1, -2},
       {-2, 1, -2},
       {2, 14, 2},
       "default:pine_tree"},
      {"snowy_small_pine_tree_from_sapling.kvs",
       {-2, -1, -2},
       {-2, 1, -2},
       {2, 14, 2},
       "default:pine_tree"},
      {"acacia_tree_from_sapling.kvs", {-4, -1, -4}, {-4, 1, -4}, {4, 7, 4}, "default:acacia_tree"},
      {"aspen_tree_from_sapling.kvs", {-2, -1, -2}, {-2, 1, -2}, {2, 12, 2}, "default:aspen_tree"},
      {"bush.kvs", {-1, -1, -1}, {-1, 0, -1}, {1, 1, 1}, "default:bush_stem"},
      {"blueberry_bush.kvs",
       {-1, 0, -1},
       {-1, 0, -1},
       {1, 1, 1},
       "default:blueberry_bush_leaves_with_berries"},
      {"acacia_bush.kvs", {-1, -1, -1}, {-1, 0, -1}, {1, 1, 1}, "default:acacia_bush_stem"},
      {"pine_bush.kvs", {-1, -1, -1}, {-1, 0, -1}, {1, 1, 1}, "default:pine_bush_stem"},
      {"large_cactus.kvs", {-2, -1, -2}, {-2, -1, -2}, {2, 5, 2}, "default:cactus"},
  };
  TestServer s(still_time());
  const std::filesystem::path dir = s->data_path("default") / "schematics";
  for (const File& f : files) {
    std::string error;
    std::optional<engine::Schematic> schem = engine::Schematic::read_file(dir / f.name, &error);
    ASSERT_TRUE(schem) << f.name << ": " << error;
    const Pos size = schem->size();
    EXPECT_EQ(size.x, 1 - 2 * f.offset.x) << f.name << ": not centred on x";
    EXPECT_EQ(size.z, 1 - 2 * f.offset.z) << f.name << ": not centred on z";
    const Pos origin = -f.offset;
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
          const engine::SchematicCell& c = schem->cell(x, y, z);
          const Pos rel = Pos{x, y, z} - origin;
          const std::string at = std::string(f.name) + " " + engine::pos_to_string(rel);
          // The sapling still occupies this cell when the tree grows, so the trunk has to be
          // forced in and placed for certain. The volume test is skipped here, because a volume
          // with a minp.y of 1 does not contain the cell.
          if (rel == Pos{0, 0, 0}) {
            EXPECT_EQ(schem->cell_name(x, y, z), f.origin) << at;
            EXPECT_TRUE(c.force_place) << at;
            EXPECT_EQ(c.prob, engine::SCHEMATIC_PROB_ALWAYS) << at;
            continue;
          }
          EXPECT_FALSE(c.force_place) << at;
          // A cell with probability 0 is not placed, so neither its name nor its position matters.
          // That is how a file can have a layer at y -1 while its volume starts at 1.
          if (c.prob == 0) continue;
          EXPECT_TRUE(s.content().is_known_node(schem->cell_name(x, y, z))) << at;
          EXPECT_TRUE(engine::Box(f.minp, f.maxp).contains(rel)) << at << " outside its volume";
        }
  }
}

// ---- the "v6" builders ----

struct V6 {
  TestServer s{still_time({{"mg_name", "v6"}})};
  const Pos pos{0, 1000, 0};  // high above the generated terrain

  // Starts with an apple sapling on dirt; the jungle and pine tests put their own sapling over it.
  V6() { plant(s, pos, "default:sapling"); }
  // Counts trunk nodes upward from the sapling's cell, which is the first of them, and stops at
  // the first other node. It gives 0 if the sapling was not replaced.
  int trunk_height(const char* trunk) {
    int h = 0;
    while (s.node(pos + Pos{0, h, 0}).name == trunk) ++h;
    return h;
  }
  bool any(const char* name, Pos lo, Pos hi) {
    for (const auto& [p, n] : snapshot(s, pos + lo, pos + hi))
      if (n.name == name) return true;
    return false;
  }
};

TEST(V6Builders, AppleTreeCrownAndApples) {
  for (bool apples : {false, true}) {
    V6 w;
    base(w.s).grow_tree(w.pos, apples);
    const int h = w.trunk_height("default:tree");
    EXPECT_GE(h, 4);
    EXPECT_LE(h, 5);
    // With h = 4 the trunk fills y 0 to 3, so h is the first cell above it and h + 1 the second.
    EXPECT_EQ(w.s.node(w.pos + Pos{0, h + 1, 0}).name, "default:leaves") << "crown top";
    EXPECT_EQ(w.any("default:apple", {-2, 0, -2}, {2, 7, 2}), apples);
  }
}

TEST(V6Builders, JungleTreeRootsOnlyIntoFreeSpace) {
  V6 w;
  // Ground around the base on three sides; the fourth column is open below.
  for (int dz = -1; dz <= 1; ++dz)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx != 1) w.s.set_node(w.pos + Pos{dx, -1, dz}, Node("default:dirt"));
  // Fills a cell beside the trunk on the side that has ground; the growth must leave it as it is.
  w.s.set_node(w.pos + Pos{-1, 0, 0}, Node("default:stone"));
  w.s.set_node(w.pos, Node("default:junglesapling"));
  base(w.s).grow_jungle_tree(w.pos);

  const int h = w.trunk_height("default:jungletree");
  EXPECT_GE(h, 8);
  EXPECT_LE(h, 12);
  EXPECT_EQ(w.s.node(w.pos + Pos{-1, 0, 0}).name, "default:stone");
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dx = -1; dx <= 0; ++dx)
      EXPECT_EQ(w.s.node(w.pos + Pos{dx, -1, dz}).name, "default:dirt");
    // Where the ground is missing, a root goes below the base level, never beside it.
    EXPECT_NE(w.s.node(w.pos + Pos{1, 0, dz}).name, "default:jungletree");
  }
  EXPECT_FALSE(w.any("default:apple", {-3, -1, -3}, {3, 14, 3}));
}

TEST(V6Builders, PineSnowOnlyWhenAsked) {
  for (bool snow : {false, true}) {
    V6 w;
    w.s.set_node(w.pos, Node("default:pine_sapling"));
    base(w.s).grow_pine_tree(w.pos, snow);
    const int h = w.trunk_height("default:pine_tree");
    EXPECT_GE(h, 10);
    EXPECT_LE(h, 14);
    // The trunk starts at y 0, so its top is h - 1. For h = 10 that is 9, with needles at 10 and
    // 11 and snow or air at 12. The tallest, h = 14, has its snow at 16, inside the box searched
    // up to 17.
    const int32_t top = h - 1;
    EXPECT_EQ(w.s.node(w.pos + Pos{0, top + 1, 0}).name, "default:pine_needles");
    EXPECT_EQ(w.s.node(w.pos + Pos{0, top + 2, 0}).name, "default:pine_needles");
    EXPECT_EQ(w.s.node(w.pos + Pos{0, top + 3, 0}).name, snow ? "default:snow" : "air");
    EXPECT_EQ(w.any("default:snow", {-3, 0, -3}, {3, 17, 3}), snow);
    EXPECT_FALSE(w.any("default:apple", {-3, 0, -3}, {3, 17, 3}));
  }
}

// ---- placing saplings ----

struct Placing {
  TestServer s;
  engine::testing::TestPlayer sam;
  // Read by the predicate at each query, so a test can add positions after the server has started.
  std::set<Pos> protected_at;
  std::vector<std::pair<Pos, std::string>> violations;

  explicit Placing(std::vector<std::pair<std::string, std::string>> settings = {},
                   std::function<void(engine::Server&)> more = {})
      : s(still_time(std::move(settings), std::move(more))), sam(player_near(s, {0, 0, 0})) {
    // Captures this, so a Placing must stay where it was built. The name is ignored: a position in
    // the set is protected against everybody.
    s->core().is_protected = [this](Pos p, const std::string&) {
      return protected_at.count(p) > 0;
    };
    s->hooks().protection_violation.add(
        [this](Pos p, const std::string& name) { violations.emplace_back(p, name); }, "test");
    s.set_node({0, 0, 0}, Node("default:dirt"));
    sam.give("default:sapling 5");
  }
};

TEST(SaplingOnPlace, PlacesStartsTheTimerLogsAndTakesOne) {
  Placing w;
  default_test::action_lines(w.s);
  w.sam.place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(w.s.node({0, 1, 0}).name, "default:sapling");
  EXPECT_EQ(w.sam.wielded(), ItemStack("default:sapling", 4));
  engine::NodeTimerRef timer = w.s.map().get_node_timer({0, 1, 0});
  ASSERT_TRUE(timer.is_started());
  EXPECT_GE(timer.get_timeout(), 300);
  EXPECT_LE(timer.get_timeout(), 1500);
  EXPECT_TRUE(logged(w.s, "sam places node default:sapling at (0,1,0)"));
}

TEST(SaplingOnPlace, CreativePlayerKeepsTheItem) {
  Placing w(std::vector<std::pair<std::string, std::string>>{{"creative_mode", "true"}});
  w.sam.place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(w.s.node({0, 1, 0}).name, "default:sapling");
  EXPECT_EQ(w.sam.wielded(), ItemStack("default:sapling", 5));
}

TEST(SaplingOnPlace, RefusedWhereTheTreeWouldMeetProtection) {
  struct Case {
    Pos guarded;  // relative to the sapling's position (0,1,0)
    bool placed;
    bool told;
  };
  // The sapling at (0,1,0) checks the apple tree's volume, (-3,1,-3) to (3,6,3) relative to
  // itself. An offset with y 6 is in the top layer and refuses; y 7 is just outside and does not.
  // The sapling's own cell is refused without the message about growth.
  const Case cases[] = {
      {{0, 0, 0}, false, false},  // the sapling's own position
      {{3, 6, 3}, false, true},   // a corner of the apple tree's space
      {{-3, 1, -3}, false, true},
      {{0, 7, 0}, true, false},  // just above it
  };
  for (const Case& c : cases) {
    Placing w;
    const Pos pos{0, 1, 0};
    w.protected_at.insert(pos + c.guarded);
    w.sam.chats();
    w.sam.place({0, 0, 0}, engine::Face::PosY);
    const std::string what = engine::pos_to_string(c.guarded);
    EXPECT_EQ(w.s.node(pos).name, c.placed ? "default:sapling" : "air") << what;
    EXPECT_EQ(w.sam.wielded().count(), c.placed ? 4 : 5) << what;
    std::vector<std::string> told;
    if (c.told) told.push_back("Apple Tree Sapling will intersect protection on growth.");
    EXPECT_EQ(w.sam.chats(), told) << what;
    if (!c.placed) {
      // The violation is reported at the sapling's position even when the guarded node is a far
      // corner: guarding (3,7,3) still gives (0,1,0).
      EXPECT_EQ(w.violations, (std::vector<std::pair<Pos, std::string>>{{pos, "sam"}})) << what;
    }
  }
}

// A sapling needs a walkable node under it; placing it straight into the world must not skip
// that test.
TEST(SaplingOnPlace, NeedsAWalkableNodeBelow) {
  struct Case {
    const char* what;
    Pos pointed;
    engine::Face face;
    Pos target;
    bool placed;
  };
  // Beside the floating stone the target (1,5,0) has air below it, and a sapling is not walkable,
  // so both are refused and the item stays in the hand.
  const Case cases[] = {
      {"on top of dirt", {0, 0, 0}, engine::Face::PosY, {0, 1, 0}, true},
      {"beside a floating stone", {0, 5, 0}, engine::Face::PosX, {1, 5, 0}, false},
      {"on top of another sapling", {3, 1, 0}, engine::Face::PosY, {3, 2, 0}, false},
  };
  for (const Case& c : cases) {
    Placing w;
    w.s.set_node({0, 5, 0}, Node("default:stone"));
    w.s.set_node({3, 0, 0}, Node("default:dirt"));
    w.s.set_node({3, 1, 0}, Node("default:sapling"));
    w.sam.place(c.pointed, c.face);
    EXPECT_EQ(w.s.node(c.target).name, c.placed ? "default:sapling" : "air") << c.what;
    EXPECT_EQ(w.sam.wielded().count(), c.placed ? 4 : 5) << c.what;
  }
}

TEST(SaplingOnPlace, ReplacesABuildableNodeInPlace) {
  Placing w;
  // Grass can be built into, so the sapling takes its cell. The node above, where placing against
  // the top of a solid node would put it, stays air.
  w.s.set_node({0, 1, 0}, Node("default:grass_3"));
  w.sam.place({0, 1, 0}, engine::Face::PosY);
  EXPECT_EQ(w.s.node({0, 1, 0}).name, "default:sapling");
  EXPECT_EQ(w.s.node({0, 2, 0}).name, "air");
}

TEST(SaplingOnPlace, RightClickHandlerRunsUnlessSneaking) {
  int clicks = 0;
  // The lever is registered while the server is being set up. `clicks` is captured by reference
  // and declared before w, so it outlives the server that holds the handler.
  Placing w({}, [&](engine::Server& srv) {
    engine::NodeDef lever;
    lever.description = "Lever";
    lever.on_rightclick = [&](Pos, const Node&, engine::ObjectRef, ItemStack stack,
                              const engine::PointedThing&) {
      ++clicks;
      return stack;
    };
    srv.content().register_node("test:lever", lever);
  });
  w.s.set_node({0, 0, 0}, Node("test:lever"));
  w.sam.place({0, 0, 0}, engine::Face::PosY);
  // The handler uses up the click and nothing is placed. Sneaking below passes it by, so the count
  // stays at 1 and the sapling goes down.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(w.s.node({0, 1, 0}).name, "air");

  w.sam.sneak().place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(w.s.node({0, 1, 0}).name, "default:sapling");
}

TEST(SaplingOnPlace, APlaceHookMayKeepTheItem) {
  Placing w;
  // Carries the old node out of the hook, to show that the hook is told what stood there before
  // the sapling, here air.
  Node hooked_old;
  w.s->hooks().placenode.add(
      [&](Pos, const Node& newnode, engine::ObjectRef, const Node& oldnode, const ItemStack&,
          const engine::PointedThing&) {
        hooked_old = oldnode;
        // Returning true makes the placing code leave the stack alone, so five saplings remain
        // although one stands in the world.
        return newnode.name == "default:sapling";
      },
      "test");
  w.sam.place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(w.s.node({0, 1, 0}).name, "default:sapling");
  EXPECT_EQ(w.sam.wielded().count(), 5);
  EXPECT_EQ(hooked_old.name, "air");
}

// ---- saplings stored without a timer ----

TEST(SaplingTimers, OldSaplingsGetATimerWhenTheirBlockFirstLoads) {
  // The process id keeps test processes that run at the same time from sharing a world. The
  // directory is removed first in case something was left in it.
  const std::filesystem::path world =
      std::filesystem::path(::testing::TempDir()) / ("trov_saplings_" + std::to_string(::getpid()));
  std::filesystem::remove_all(world);
  const Pos pos{3, 3, 3};
  {
    // A world written by a game that had saplings without timers.
    TestOptions o;
    o.world_dir = world;
    // Registers the sapling as a plain node without a callback that starts a timer, so the block
    // is stored without one. The leading colon lets the name carry a prefix other than the
    // registering mod's own.
    o.load = [](engine::Server& srv) {
      engine::NodeDef old;
      old.description = "Old Sapling";
      srv.content().register_node(":default:sapling", old);
    };
    TestServer old(o);
    old.set_node(pos, Node("default:sapling"));
    // Saved explicitly; the server then ends with this scope, before the second one opens the same
    // directory.
    old->save();
  }
  TestOptions o = still_time();
  o.world_dir = world;
  TestServer s(o);
  player_near(s, pos);
  // Nobody places the sapling in this server, so a timer found after the step must come from the
  // loading of its block.
  s.step(0.2);
  engine::NodeTimerRef timer = s.map().get_node_timer(pos);
  ASSERT_EQ(s.node(pos).name, "default:sapling");
  ASSERT_TRUE(timer.is_started());
  EXPECT_GE(timer.get_timeout(), 300);
  EXPECT_LE(timer.get_timeout(), 1500);
  std::filesystem::remove_all(world);
}

}  // namespace
