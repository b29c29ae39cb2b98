// The loot table, its filtering, the room scan, filling chests, and chests placed in the
// rooms of generated chunks, the same for the same world.

#include "mods/dungeon_loot/dungeon_loot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/core/text.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"

namespace {

using dungeon_loot::DungeonLoot;
using dungeon_loot::LootEntry;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestServer;

// The seed is passed both as the server option and as the fixed_map_seed setting, so that two
// servers made with the same number hold the same world. The load callback adds what the chest
// tests need besides the package itself.
TestOptions options(uint64_t seed = 12345) {
  TestOptions o;
  o.packages = {"dungeon_loot"};
  o.seed = seed;
  o.settings = {{"fixed_map_seed", std::to_string(seed)}};
  o.load = [](engine::Server& srv) {
    // Without the capture, the test of unknown items could not look for its warning in the log.
    srv.log().start_capture();
    engine::ItemDef single;
    // With a stack limit of one, an amount of 2 has to be split over two slots, which the chest
    // test relies on.
    single.stack_max = 1;
    srv.content().register_craftitem("test:idol", std::move(single));
  };
  return o;
}

// Gives the live package inside the server, so a test may clear or replace its loot table; the
// reference must not outlive `s`.
DungeonLoot& loot_of(TestServer& s) { return s->package<DungeonLoot>(); }

std::vector<std::string> names(const std::vector<LootEntry>& entries) {
  std::vector<std::string> out;
  for (const LootEntry& e : entries) out.push_back(e.name);
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Sets every node of the box in one bulk write.
void fill(TestServer& s, Pos a, Pos b, const std::string& name) {
  // The nodes are changed in the manip's buffer and reach the map with the final write, so the
  // area has to be read in before the loop sets anything.
  engine::VoxelManip vm(s.map());
  vm.read_from_map(a, b);
  const engine::MapNode n{s.content().get_content_id(name), 0, 0};
  // Sorting the corners lets callers give them in either order; the loops would otherwise run zero
  // times on a reversed axis.
  const engine::Box box = engine::Box::sorted(a, b);
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y)
      for (int32_t x = box.min.x; x <= box.max.x; ++x) vm.set_node_at({x, y, z}, n);
  vm.write_to_map(true);
}

// A dungeon room of cobble: the air inside reaches `hx` and `hz` nodes from the centre (at
// floor level + 1), walls stand just beyond, the floor is one below and the room 3 high.
void build_room(TestServer& s, Pos centre, int hx, int hz) {
  // The solid block must come before the air, or it would fill the room again. With a centre at y
  // 20, `hx` 3 and `hz` 2, cobble covers x -4 to 4, y 19 to 23 and z -3 to 3. Air then takes x -3
  // to 3, y 20 to 22 and z -2 to 2, which leaves the floor at 19 and the ceiling at 23.
  fill(s, centre - Pos{hx + 1, 1, hz + 1}, centre + Pos{hx + 1, 3, hz + 1}, "default:cobble");
  fill(s, centre - Pos{hx, 0, hz}, centre + Pos{hx, 2, hz}, "air");
}

// ---- the table ----

TEST(LootTable, StartsWithTheBaseEntriesAndTakesBareEntriesOrLists) {
  TestServer s(options());
  DungeonLoot& loot = loot_of(s);
  const std::vector<std::string> base = {
      "default:stick",       "default:flint",         "default:apple",       "default:cactus",
      "default:coal_lump",   "default:gold_ingot",    "default:steel_ingot", "default:mese_crystal",
      "default:sword_wood",  "default:pick_stone",    "default:axe_diamond", "default:sand",
      "default:desert_sand", "default:desert_cobble", "default:snow",        "default:dirt",
      "default:obsidian",    "default:mese"};
  // Compares the order as well as the names, so a new base entry must be added to this list at the
  // same place.
  EXPECT_EQ(names(loot.registered_loot), base);

  // Every optional part is set, so that the comparison below would notice a field lost by either
  // overload.
  LootEntry e{"test:idol", 0.5, std::pair{1, 2}, std::pair{-10, 10},
              std::vector<std::string>{"ice"}};
  loot.registered_loot.clear();
  loot.register_loot(e);
  // A copy, since the table is cleared on the next line before the same entry is registered as a
  // list.
  const std::vector<LootEntry> bare = loot.registered_loot;
  loot.registered_loot.clear();
  loot.register_loot(std::vector<LootEntry>{e});
  // Has to stop the test on a mismatch, because the lines below index the first element of both
  // lists.
  ASSERT_EQ(loot.registered_loot.size(), bare.size());
  EXPECT_EQ(loot.registered_loot[0].name, bare[0].name);
  EXPECT_EQ(loot.registered_loot[0].count, bare[0].count);
  EXPECT_EQ(loot.registered_loot[0].y, bare[0].y);
  EXPECT_EQ(loot.registered_loot[0].types, bare[0].types);
  // A list keeps its order after what was there.
  loot.register_loot(std::vector<LootEntry>{{"a:b", 1}, {"c:d", 1}});
  EXPECT_EQ(names(loot.registered_loot), (std::vector<std::string>{"test:idol", "a:b", "c:d"}));
}

TEST(LootTable, PackagesLoadedAfterItAddTheirEntries) {
  // The vessels package is loaded along with this one, and its entry is expected at the very end
  // of the table, behind the base entries.
  TestServer s({"dungeon_loot", "vessels"});
  const std::vector<LootEntry>& loot = loot_of(s).registered_loot;
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was
  // registered.
  ASSERT_FALSE(loot.empty());
  const LootEntry& last = loot.back();
  EXPECT_EQ(last.name, "vessels:glass_fragments");
  EXPECT_DOUBLE_EQ(last.chance, 0.35);
  EXPECT_EQ(last.count, (std::pair{1, 4}));
  EXPECT_FALSE(last.y.has_value());
  EXPECT_FALSE(last.types.has_value());
}

TEST(LootTable, BucketsAndFarmingAddTheirEntries) {
  TestServer s({"dungeon_loot", "bucket", "farming"});
  DungeonLoot& loot = loot_of(s);
  // Hides the file's own `names` within this test. It goes through the filtered view and keeps the
  // entries whose name starts with one of the two prefixes, so the base entries need not be
  // listed.
  auto names = [&](int y, const std::string& type) {
    std::vector<std::string> out;
    for (const LootEntry& e : loot._internal_get_loot(y, type))
      if (e.name.rfind("bucket:", 0) == 0 || e.name.rfind("farming:", 0) == 0)
        out.push_back(e.name);
    return out;
  };
  using V = std::vector<std::string>;
  // Water fills normal dungeons above ground, lava those below; dry dungeons get water at
  // every height; seeds of cotton lie only in normal dungeons.
  // (farming loads before bucket, so its entries come first)
  EXPECT_EQ(names(10, "normal"), (V{"farming:string", "farming:wheat", "farming:seed_cotton",
                                    "bucket:bucket_empty", "bucket:bucket_water"}));
  // Same type as above but below ground: lava takes the place of water and the rest of the list
  // stays the same.
  EXPECT_EQ(names(-10, "normal"), (V{"farming:string", "farming:wheat", "farming:seed_cotton",
                                     "bucket:bucket_empty", "bucket:bucket_lava"}));
  // At the same height as the lava case, the desert type gets water instead, and the cotton seed
  // drops out.
  EXPECT_EQ(names(-10, "desert"),
            (V{"farming:string", "farming:wheat", "bucket:bucket_empty", "bucket:bucket_water"}));
  // Walks the whole table rather than a filtered view, so that the water and lava entries are both
  // checked whatever their limits.
  for (const LootEntry& e : loot.registered_loot) {
    if (e.name == "farming:string") {
      EXPECT_EQ(e.count, (std::pair{1, 8}));
    }
    if (e.name == "farming:wheat") {
      EXPECT_EQ(e.count, (std::pair{2, 5}));
    }
    if (e.name.rfind("bucket:", 0) == 0) {
      // Without a count a bucket entry yields a single item.
      EXPECT_FALSE(e.count.has_value()) << e.name;
    }
  }
}

TEST(LootTable, EntriesFitByHeightAndDungeonType) {
  TestServer s(options());
  DungeonLoot& loot = loot_of(s);
  // Its lower limit is 0, which the first two cases use to test the edge: at y 0 the entry is in,
  // at y -1 it is out.
  loot.register_loot(LootEntry{"test:surface", 1, std::nullopt, std::pair{0, 32768}});
  struct Case {
    int y;
    std::string type;
    std::vector<std::string> in, out;
  };
  // `in` and `out` name samples, not the full result. At y -600 the deep entries fit and sand,
  // which stops at -64, does not. At y -100 both groups are out of range and the unlimited stick
  // remains.
  const Case cases[] = {
      {0, "normal", {"default:sand", "default:dirt", "test:surface"}, {"default:cactus"}},
      {-1, "normal", {"default:sand"}, {"test:surface"}},
      {0,
       "desert",
       {"default:cactus", "default:desert_cobble", "default:dirt"},
       {"default:sand", "default:desert_sand"}},
      {0, "sandstone", {"default:cactus", "default:desert_sand"}, {"default:desert_cobble"}},
      {0, "ice", {"default:snow"}, {"default:dirt", "default:sand"}},
      {-600, "normal", {"default:obsidian", "default:mese"}, {"default:sand", "default:dirt"}},
      {-100, "normal", {"default:stick"}, {"default:obsidian", "default:sand"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + " " + c.type);
    const std::vector<std::string> got = names(loot._internal_get_loot(c.y, c.type));
    for (const std::string& n : c.in) EXPECT_TRUE(has(got, n)) << n;
    for (const std::string& n : c.out) EXPECT_FALSE(has(got, n)) << n;
    // In table order.
    std::vector<std::string> ordered;
    // Rebuilds the expected list by walking the table and keeping the names that were returned.
    // Equality then fails if the filter changes the order or returns an entry twice.
    for (const LootEntry& e : loot.registered_loot)
      if (has(got, e.name)) ordered.push_back(e.name);
    EXPECT_EQ(got, ordered);
  }
}

TEST(LootTable, DungeonTypeFollowsTheBiomeName) {
  // Searching for "desert" anywhere in the name would fail here: cold_desert is expected to be
  // normal, and sandstone_desert has to be sandstone although it contains the word. The _ocean
  // variants share the type of their land biome.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"desert", "desert"},
      {"desert_ocean", "desert"},
      {"sandstone_desert", "sandstone"},
      {"sandstone_desert_ocean", "sandstone"},
      {"icesheet", "ice"},
      {"icesheet_ocean", "ice"},
      {"cold_desert", "normal"},
      {"grassland", "normal"},
      {std::nullopt, "normal"},
  };
  for (const auto& [biome, type] : cases) {
    SCOPED_TRACE(biome.value_or("no biome"));
    EXPECT_EQ(DungeonLoot::dungeon_type_of(biome), type);
  }
}

// ---- the room scan ----

TEST(RoomScan, WallsNeedAFloorInFrontAndTwoNodesOfHeight) {
  // `change` alters the built room before the scan and is left empty for an untouched room.
  // `walls` and `size` are the expected results.
  struct Case {
    std::string what;
    int hx, hz;
    std::function<void(TestServer&, Pos)> change;
    size_t walls;
    std::pair<int, int> size;
  };
  // The sizes are twice the half-extents. With `hx` 3 the x walls stand 4 nodes from the centre,
  // which gives 3 free nodes and a size of 6; `hz` 2 gives 4 in the same way.
  const Case cases[] = {
      {"closed room", 3, 2, {}, 4, {6, 4}},
      {"open to +x",
       3,
       2,
       [](TestServer& s, Pos c) {
         // Removes the wall at x 4 and clears on to x 12, so a search in that direction meets no
         // wall near the room. The size along x is still 6, as the wall at -x remains.
         fill(s, c + Pos{4, 0, -2}, c + Pos{12, 2, 2}, "air");
       },
       3,
       {6, 4}},
      {"a step, not a wall, at +z",
       3,
       2,
       [](TestServer& s, Pos c) {
         // Clears the wall from one node above floor level upwards, so a single node is left
         // standing at z 3. It is too low to count as a wall.
         fill(s, c + Pos{-3, 1, 3}, c + Pos{3, 3, 3}, "air");
       },
       3,
       {6, 4}},
      {"no floor before -x",
       3,
       2,
       [](TestServer& s, Pos c) {
         // Takes out the one floor node directly in front of the -x wall, on the line through the
         // centre. The wall itself is untouched but no longer counts.
         s.set_node(c + Pos{-3, -1, 0}, Node("air"));
       },
       3,
       {6, 4}},
      {"a pillar beside the centre",
       3,
       2,
       [](TestServer& s, Pos c) {
         // Two nodes high and with floor before it, the pillar is taken as the wall towards +x, so
         // the count stays at four.
         fill(s, c + Pos{1, 0, 0}, c + Pos{1, 1, 0}, "default:cobble");
       },
       4,
       {6, 4}},  // the wall at distance 1 gives half-size 0, which the -x wall replaces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, since all rooms are built at the same centre and an earlier
    // change would remain in the map.
    TestServer s(options());
    const Pos centre{0, 20, 0};
    build_room(s, centre, c.hx, c.hz);
    // Calling an empty std::function throws, and the closed room has none.
    if (c.change) c.change(s, centre);
    dungeon_loot::Room room = loot_of(s).find_walls(centre);
    EXPECT_EQ(room.walls.size(), c.walls);
    EXPECT_EQ(room.size, c.size);
    EXPECT_EQ(room.type, "normal");  // no biomes in this world
    for (const dungeon_loot::Wall& w : room.walls) {
      // Together these two checks pin the direction: the reported node is solid, and one step
      // along `facing` from it is air.
      EXPECT_NE(s.node(w.pos).name, "air");
      EXPECT_EQ(s.node(w.pos + w.facing).name, "air");  // the facing points into the room
    }
  }
}

// ---- filling chests ----

// A chest at `pos` filled from `entries` alone with a generator seeded by `seed`.
std::vector<ItemStack> fill_chest(TestServer& s, Pos pos, std::vector<LootEntry> entries,
                                  uint64_t seed, const std::string& type = "normal") {
  // The chest has to stand before it is filled, because populate_chest writes into the inventory
  // of the node at `pos`.
  s.set_node(pos, Node("default:chest"));
  // Replaces the table rather than adding to it, so that no base entry can be drawn.
  loot_of(s).registered_loot = std::move(entries);
  engine::PcgRandom rand(seed);
  loot_of(s).populate_chest(pos, rand, type);
  return s.map().get_meta(pos).inventory().get_list("main")->items();
}

TEST(ChestFill, ToolsAndSingleItemsComeOneToAStackToolsWorn) {
  TestServer s(options());
  // A chance of 1 and equal lower and upper counts take the luck out of the amounts; the wear of
  // the tools and the slots are still left to the generator.
  const std::vector<ItemStack> items = fill_chest(s, {0, 0, 0},
                                                  {{"default:pick_stone", 1, std::pair{3, 3}},
                                                   {"test:idol", 1, std::pair{2, 2}},
                                                   {"default:coal_lump", 1, std::pair{12, 12}}},
                                                  7);
  // Grouped by name, as the test does not depend on which slots the stacks land in.
  std::map<std::string, std::vector<ItemStack>> got;
  for (const ItemStack& st : items)
    if (!st.empty()) got[st.name()].push_back(st);
  // Three picks become three stacks of one instead of one stack of three.
  ASSERT_EQ(got["default:pick_stone"].size(), 3u);
  for (const ItemStack& tool : got["default:pick_stone"]) {
    EXPECT_EQ(tool.count(), 1);
    // The wear is random, so the test accepts a range, both ends included. A tool with no wear at
    // all would fail.
    EXPECT_GE(tool.wear(), 13107);
    EXPECT_LE(tool.wear(), 49151);
  }
  ASSERT_EQ(got["test:idol"].size(), 2u);
  for (const ItemStack& idol : got["test:idol"]) EXPECT_EQ(idol.count(), 1);
  // The contrast to the tools and the idol: an item that stacks keeps its amount of 12 in one
  // slot.
  ASSERT_EQ(got["default:coal_lump"].size(), 1u);
  EXPECT_EQ(got["default:coal_lump"][0].count(), 12);
}

TEST(ChestFill, ChancesAndTheDungeonTypeDecideWhatComes) {
  struct Case {
    std::vector<LootEntry> entries;
    std::string type;
    std::vector<std::string> expect;
  };
  // One case for each reason to get nothing: a chance of 0, a type list without the dungeon's
  // type, and a height range that misses the chest. The stick in the first two shows that the
  // other entries are still drawn.
  const Case cases[] = {
      {{{"default:apple", 0}, {"default:stick", 1}}, "normal", {"default:stick"}},
      {{{"default:apple", 1, std::nullopt, std::nullopt, std::vector<std::string>{"ice"}},
        {"default:stick", 1}},
       "desert",
       {"default:stick"}},
      {{{"default:apple", 1, std::nullopt, std::pair{5, 9}}}, "normal", {}},  // chest at y 0
  };
  for (const Case& c : cases) {
    TestServer s(options());
    std::vector<std::string> got;
    for (const ItemStack& st : fill_chest(s, {0, 0, 0}, c.entries, 99, c.type))
      if (!st.empty()) got.push_back(st.name());
    // Comparing whole lists also rejects a second stick stack; an entry without a count must fill
    // one slot.
    EXPECT_EQ(got, c.expect);
  }
}

TEST(ChestFill, AnUnknownItemIsSkippedWithAWarning) {
  TestServer s(options());
  // The unknown item has a chance of 1, so it is certain to be drawn if it is picked; with two
  // entries in the table both fit under the limit of eight.
  const std::vector<ItemStack> items = fill_chest(
      s, {0, 0, 0}, {{"test:no_such_item", 1, std::pair{1, 3}}, {"default:stick", 1}}, 3);
  EXPECT_TRUE(s.log().captured_contains(engine::LogLevel::Warning,
                                        "Registered loot item test:no_such_item does not exist"));
  std::vector<std::string> got;
  for (const ItemStack& st : items)
    if (!st.empty()) got.push_back(st.name());
  // The stick must still arrive: a missing item costs its own entry and not the rest of the chest.
  EXPECT_EQ(got, std::vector<std::string>{"default:stick"});
}

TEST(ChestFill, AtMostEightEntriesAreDrawnAndTheSameSeedGivesTheSameChest) {
  // Eleven entries, more than the limit of eight, each with a chance of 1 and an amount of at
  // least one. Any shortfall in the chest therefore comes from the limit and not from luck.
  std::vector<LootEntry> many;
  for (const char* n : {"default:stick", "default:flint", "default:apple", "default:coal_lump",
                        "default:gold_ingot", "default:steel_ingot", "default:mese_crystal",
                        "default:dirt", "default:sand", "default:gravel", "default:clay_lump"})
    many.push_back({n, 1, std::pair{1, 5}});
  auto chest = [&](uint64_t seed) {
    // Each call starts its own server, so the two chests share nothing but the seeds and the
    // table.
    TestServer s(options());
    return fill_chest(s, {0, 0, 0}, many, seed);
  };
  const std::vector<ItemStack> a = chest(41), b = chest(41);
  // Compares slot by slot, empty ones included, so the same seed must also give the same
  // positions.
  EXPECT_EQ(a, b);
  const long stacks =
      std::count_if(a.begin(), a.end(), [](const ItemStack& st) { return !st.empty(); });
  // Expects exactly eight, not merely at most eight: each entry drawn has to fill one slot.
  EXPECT_EQ(stacks, DungeonLoot::STACKS_PER_CHEST_MAX);
}

// ---- chests in rooms ----

struct Chest {
  // `param2` holds the facing of the chest node.
  Pos pos;
  int param2;
  std::vector<ItemStack> items;
  // Compares position, facing and contents together, so that comparing two lists of chests
  // compares everything the tests know about them.
  bool operator==(const Chest&) const = default;
};

std::vector<Chest> chests_in(TestServer& s, Pos a, Pos b) {
  // Copies the contents out, so the list stays usable after the server is gone. Chests come in the
  // order of the area search, which comparisons between two worlds rely on.
  std::vector<Chest> out;
  for (Pos p : s.map().find_nodes_in_area(a, b, {"default:chest"}).positions)
    out.push_back(
        {p, s.map().get_node(p).param2, s.map().get_meta(p).inventory().get_list("main")->items()});
  return out;
}

TEST(RoomChests, ChestsGoInFrontOfWallsFacingIntoTheRoomTheSameForTheSameWorld) {
  // The centres are 30 apart or more and the walls reach 4 nodes out, so the rooms cannot touch
  // and each chest belongs to one room.
  const std::vector<Pos> rooms = {{0, 20, 0}, {30, 20, 0}, {0, 20, 30}};
  // Builds the same rooms in a fresh world and returns its chests. The search box extends past the
  // outermost walls at -4 and 34, so a misplaced chest nearby is found too.
  auto world = [&](uint64_t seed) {
    TestServer s(options(seed));
    for (Pos r : rooms) build_room(s, r, 3, 3);
    loot_of(s).place_chests(rooms);
    return chests_in(s, {-10, 15, -10}, {40, 25, 40});
  };
  // Some seeds draw no chest at all; among these seeds some draw one or two.
  bool any = false;
  for (uint64_t seed : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(seed);
    const std::vector<Chest> a = world(seed);
    EXPECT_EQ(a, world(seed));
    EXPECT_LE(a.size(), size_t(DungeonLoot::CHESTS_MAX));
    std::set<Pos> room_of;
    for (const Chest& c : a) {
      any = true;
      // On the floor, just inside a wall, its front towards the room's centre.
      const Pos* room = nullptr;
      // Looks for the room whose inside holds the chest: at most 3 nodes from the centre along x
      // and z, at the centre's height.
      for (const Pos& r : rooms)
        if (std::abs(c.pos.x - r.x) <= 3 && std::abs(c.pos.z - r.z) <= 3 && c.pos.y == r.y)
          room = &r;
      // Must stop the test, since the pointer is dereferenced just below.
      ASSERT_NE(room, nullptr) << engine::pos_to_string(c.pos);
      room_of.insert(*room);
      const Pos rel = c.pos - *room;
      // In a corner both are true. Either facing would point into the room there, so the two
      // checks below leave corners out.
      const bool on_x_wall = std::abs(rel.x) == 3, on_z_wall = std::abs(rel.z) == 3;
      EXPECT_TRUE(on_x_wall || on_z_wall);
      // Facing 0 turns the front to -z, 1 to -x, 2 to +z, 3 to +x.
      if (on_x_wall && !on_z_wall) {
        // A chest at rel.x 3 stands at the +x wall and must look to -x, which is 1; at rel.x -3 it
        // must look to +x, which is 3.
        EXPECT_EQ(c.param2, rel.x > 0 ? 1 : 3);
      }
      if (on_z_wall && !on_x_wall) {
        EXPECT_EQ(c.param2, rel.z > 0 ? 0 : 2);
      }
      // A chest that was placed has to hold at least one item.
      EXPECT_FALSE(std::all_of(c.items.begin(), c.items.end(),
                               [](const ItemStack& st) { return st.empty(); }));
    }
    // The set drops repeated rooms, so its size falls below the number of chests when two share
    // one.
    EXPECT_EQ(room_of.size(), a.size());  // two chests never share a room
  }
  // Without this the test would pass if no chest were ever placed, as the loop above would have
  // nothing to check.
  EXPECT_TRUE(any);
}

TEST(RoomChests, NoRoomsOrNoCandidatesGiveNoChest) {
  // A zero `hx` stands for no rooms at all and is not a width.
  struct Case {
    std::string what;
    int hx, hz;
  };
  // A room whose smaller size is 2 is never a candidate.
  const Case cases[] = {{"no rooms", 0, 0}, {"narrow rooms", 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint64_t seed : {1, 2, 3, 4}) {
      TestServer s(options(seed));
      std::vector<Pos> rooms;
      if (c.hx > 0)
        for (int i = 0; i < 3; ++i) {
          // The centres lie at x 0, 20 and 40. With `hx` 1 the walls reach 2 nodes out, so the
          // search box up to x 60 covers all three rooms.
          rooms.push_back({i * 20, 20, 0});
          build_room(s, rooms.back(), c.hx, c.hz);
        }
      loot_of(s).place_chests(rooms);
      EXPECT_TRUE(chests_in(s, {-10, 15, -10}, {60, 25, 10}).empty());
    }
  }
}

// ---- generated worlds ----

// The chests in the chunks under the origin of a world made by the biome generator.
std::vector<Chest> generated_chests(uint64_t seed) {
  // Keeps the fixed seed from options() and adds the generator settings to it.
  TestOptions o = options(seed);
  o.settings.push_back({"mg_name", "v7"});
  // Five map blocks of 16 nodes make a chunk 80 nodes wide, which matches the step of 80 in the
  // loops below. Changing one without the other would skip chunks or visit some twice.
  o.settings.push_back({"chunksize", "5"});
  TestServer s(o);
  std::vector<Chest> out;
  engine::Mapgen& mg = s->mapgen();
  // Two layers of chunks below the origin, three by three each, so 18 chunks are searched.
  for (int32_t cy = -1; cy >= -2; --cy)
    for (int32_t cz = -1; cz <= 1; ++cz)
      for (int32_t cx = -1; cx <= 1; ++cx) {
        // Turns a point in the wanted chunk into the chunk's own lower corner, since chunks need
        // not start at multiples of 80.
        const Pos minp = mg.chunk_minp_of_block(engine::block_of(Pos{cx * 80, cy * 80, cz * 80}));
        const engine::Box box = mg.chunk_box(minp);
        // Has to come before the search: emerging the block generates its chunk, and with that the
        // hook places the chests.
        s.map().emerge_block(engine::block_of(minp));
        for (const Chest& c : chests_in(s, box.min, box.max)) out.push_back(c);
      }
  return out;
}

TEST(GeneratedChests, TheSameWorldGetsTheSameChestsInItsDungeons) {
  const std::vector<Chest> a = generated_chests(2024);
  // Two empty lists would be equal as well, so the seed must be one that gives chests in these
  // chunks.
  ASSERT_FALSE(a.empty());
  // Builds the whole world a second time on a new server and compares position, facing and
  // contents.
  EXPECT_EQ(a, generated_chests(2024));
  for (const Chest& c : a) {
    SCOPED_TRACE(engine::pos_to_string(c.pos));
    EXPECT_FALSE(std::all_of(c.items.begin(), c.items.end(),
                             [](const ItemStack& st) { return st.empty(); }));
  }
}

}  // namespace
