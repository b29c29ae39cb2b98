// The spawn search: the spiral, the search over given biome and height queries, and the
// package placing new and respawning players in the generated world.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/mapgen/mapgen.h"
#include "engine/testing/test_server.h"
#include "mods/beds/beds.h"
#include "mods/spawn/spawn.h"

namespace {

using engine::Pos;
using engine::Vec3;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using spawn::SpiralSearch;

// The expected list traces edges of 1, 1, 2, 2, 3, 3 and 4 points, which is 16 moves, and a 17th
// move shows the turn onto the next edge. The biome set can stay empty because nothing is searched
// here.
TEST(Spiral, SquareAroundTheOrigin) {
  SpiralSearch spiral({}, 31000);
  EXPECT_EQ(spiral.current(), (Pos{0, 8, 0}));
  const std::vector<std::pair<int, int>> expected = {
      {0, 64},    {-64, 64}, {-64, 0},  {-64, -64}, {0, -64},    {64, -64},   {64, 0},
      {64, 64},   {64, 128}, {0, 128},  {-64, 128}, {-128, 128}, {-128, 64},  {-128, 0},
      {-128, -64}, {-128, -128}, {-64, -128}};
  for (const auto& [x, z] : expected) EXPECT_EQ(spiral.next_pos(), (Pos{x, 8, z}));
}

TEST(Spiral, CoversTheSquareOnce) {
  SpiralSearch spiral({}, 31000);
  // The origin is entered by hand because next_pos() moves before it answers. With the 16383 moves
  // of the loop that makes the 16384 points of one full search.
  std::set<std::pair<int, int>> seen{{0, 0}};
  for (int i = 1; i < SpiralSearch::POINT_COUNT; ++i) {
    Pos p = spiral.next_pos();
    // The coordinates are multiples of 64, so the division gives exact step numbers. The second
    // member of insert()'s answer is false for a point that was already visited.
    EXPECT_TRUE(seen.insert({p.x / 64, p.z / 64}).second) << p.x << "," << p.z;
  }
  // 128 by 128 points around the origin: -64 .. 63 steps on each axis.
  EXPECT_EQ(seen.begin()->first, -64);
  // Pairs sort by their first member, so the two ends of the set give the smallest and the largest
  // x step.
  EXPECT_EQ(seen.rbegin()->first, 63);
}

// Queries over a table of biomes per point (absent: no biome data) and spawn levels per column
// (absent: unsuitable); every biome query is recorded.
struct World {
  std::map<std::pair<int, int>, uint16_t> biomes;
  std::map<std::pair<int, int>, int32_t> levels;
  // Its size tells how many points were tested, because the point is written down before the
  // lookup, whether or not there is data for it.
  std::vector<Pos> asked;
  // Both lambdas keep the address of this World, so it must stay alive and in place while the
  // Queries are in use.
  SpiralSearch::Queries queries() {
    SpiralSearch::Queries q;
    q.biome_at = [this](Pos p) -> std::optional<uint16_t> {
      asked.push_back(p);
      auto it = biomes.find({p.x, p.z});
      if (it == biomes.end()) return std::nullopt;
      return it->second;
    };
    q.spawn_level = [this](int32_t x, int32_t z) -> std::optional<int32_t> {
      auto it = levels.find({x, z});
      if (it == levels.end()) return std::nullopt;
      return it->second;
    };
    return q;
  }
};

TEST(Search, FirstSuitablePointWithASpawnLevel) {
  const uint16_t GOOD = 3, BAD = 7;
  struct Case {
    const char* what;
    std::map<std::pair<int, int>, uint16_t> biomes;
    std::map<std::pair<int, int>, int32_t> levels;
    std::optional<Vec3> found;
  };
  // In the third case the origin is suitable but has no level, (0, 64) has no biome data, and so
  // the third point, (-64, 64), is taken with its level 20 as y.
  const Case cases[] = {
      {"the origin", {{{0, 0}, GOOD}}, {{{0, 0}, 12}}, Vec3{0, 12, 0}},
      {"unsuitable origin", {{{0, 0}, BAD}, {{0, 64}, GOOD}}, {{{0, 0}, 5}, {{0, 64}, 9}},
       Vec3{0, 9, 64}},
      {"suitable without a level", {{{0, 0}, GOOD}, {{-64, 64}, GOOD}},
       {{{-64, 64}, 20}}, Vec3{-64, 20, 64}},
      {"no biome data is unsuitable, the search goes on", {{{-64, 0}, GOOD}},
       {{{0, 0}, 3}, {{0, 64}, 3}, {{-64, 0}, 4}}, Vec3{-64, 4, 0}},
      {"nothing suitable", {{{0, 0}, BAD}}, {{{0, 0}, 3}}, std::nullopt},
  };
  for (const Case& c : cases) {
    World w{c.biomes, c.levels, {}};
    SpiralSearch search({GOOD}, 30911);
    EXPECT_EQ(search.search(w.queries()), c.found.has_value()) << c.what;
    EXPECT_EQ(search.spawn_pos(), c.found) << c.what;
    for (const Pos& p : w.asked) EXPECT_EQ(p.y, 8) << c.what << ": biomes are asked at y = 8";
  }
}

TEST(Search, EndsAtTheSpawnLimitOrAfterAllPoints) {
  struct Case {
    int32_t limit;
    // The origin counts, so the smallest number is 1. Limits 0 and 63 end the search at the first
    // move, to (0, 64), while limit 64 shows that a point exactly on the limit is still tested.
    size_t points_tested;
  };
  // Within 64 of the origin lie the 9 points of the first square ring; the tenth, (64, 128),
  // is beyond. With no limit in reach all 16384 points are tested, the last move's not.
  for (const Case c : {Case{0, 1}, Case{63, 1}, Case{64, 9}, Case{30911, 16384}}) {
    // With both tables empty no point has biome data, so only the limit or the point count can end
    // the search.
    World w;
    SpiralSearch search({1}, c.limit);
    EXPECT_FALSE(search.search(w.queries())) << c.limit;
    EXPECT_EQ(w.asked.size(), c.points_tested) << c.limit;
  }
}

// A server generating the biome world of the base package.
engine::testing::TestOptions biome_world(std::vector<std::string> packages,
                                         std::vector<std::pair<std::string, std::string>> extra = {}) {
  engine::testing::TestOptions o;
  o.packages = std::move(packages);
  o.settings = {{"mg_name", "biomes"}, {"chunksize", "1"}};
  // The extra settings go behind the defaults. Cases that name "mg_name" again rely on the later
  // entry winning.
  for (auto& kv : extra) o.settings.push_back(std::move(kv));
  return o;
}

bool in_suitable_biome(engine::Server& s, Vec3 p) {
  // The biome is asked at y = 8, the height the search uses, and not at the player's own height,
  // which could give a different answer.
  std::optional<engine::BiomeData> d = s.mapgen().get_biome_data(Pos{int(p.x), 8, int(p.z)});
  if (!d) return false;
  const std::optional<std::string> name = s.mapgen().get_biome_name(d->biome);
  // These names are written out here and not read from the package, so a change to its list of
  // biomes has to be repeated in this set.
  const std::set<std::string> suitable = {"taiga", "coniferous_forest",
                                                 "deciduous_forest", "grassland", "savanna"};
  return name && suitable.count(*name);
}

TEST(SpawnPackage, NewAndRespawningPlayersStartAtTheSearchedPoint) {
  TestServer s(biome_world({"spawn"}));
  TestPlayer sam = s.join("sam");
  const Vec3 at = sam.ref().get_pos();
  EXPECT_EQ(int(at.x) % 64, 0);
  EXPECT_EQ(int(at.z) % 64, 0);
  EXPECT_TRUE(in_suitable_biome(s.server(), at)) << at.x << "," << at.z;
  // This has to be an ASSERT, because the next line dereferences the level.
  ASSERT_TRUE(s->mapgen().get_spawn_level(int(at.x), int(at.z)));
  EXPECT_EQ(at.y, *s->mapgen().get_spawn_level(int(at.x), int(at.z)));
  // No earlier point of the spiral qualifies.
  SpiralSearch spiral({}, 31000);
  // The walk starts at the origin and stops at the player's column, so it depends on that column
  // being a point of the spiral.
  for (Pos p = spiral.current(); p.x != int(at.x) || p.z != int(at.z); p = spiral.next_pos())
    EXPECT_FALSE(in_suitable_biome(s.server(), Vec3(p)) && s->mapgen().get_spawn_level(p.x, p.z))
        << p.x << "," << p.z;

  TestPlayer bob = s.join("bob");
  EXPECT_EQ(bob.ref().get_pos(), at);
  // Sam is moved off the searched point first, otherwise the last check would hold even if the
  // respawn placed nobody.
  sam.set_pos({100, 50, 100});
  sam.set_hp(0);
  sam.respawn();
  EXPECT_EQ(sam.ref().get_pos(), at);
}

TEST(SpawnPackage, StaysOff) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
  };
  const Case cases[] = {
      {"v6", {{"mg_name", "v6"}}},
      {"singlenode", {{"mg_name", "singlenode"}}},
      {"static spawn point", {{"static_spawnpoint", "5,20,7"}}},
      {"engine spawn", {{"engine_spawn", "true"}}},
  };
  for (const Case& c : cases) {
    TestServer s(biome_world({"spawn"}, c.settings));
    // Being off means that no hook is registered at all, not that a registered hook declines.
    EXPECT_TRUE(s->hooks().newplayer.empty()) << c.what;
    EXPECT_TRUE(s->hooks().respawnplayer.empty()) << c.what;
    TestPlayer sam = s.join("sam");
    EXPECT_EQ(sam.ref().get_pos(), s->spawn_position()) << c.what;
  }
}

TEST(SpawnPackage, AFailedSearchLeavesTheEnginePlacement) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
  };
  const Case cases[] = {
      {"everything under water", {{"water_level", "1000"}}},
      {"no biome data anywhere", {{"mg_flags", "nobiomes"}}},
  };
  for (const Case& c : cases) {
    TestServer s(biome_world({"spawn"}, c.settings));
    spawn::Spawn& pkg = s->package<spawn::Spawn>();
    TestPlayer sam = s.join("sam");
    EXPECT_EQ(sam.ref().get_pos(), s->spawn_position()) << c.what;
    // The failed search walked all points; a second search would move the spiral on again.
    SpiralSearch reference({}, 31000);
    // A failed search moves on after the last tested point too, so the reference needs 16384
    // moves, one more than it takes to visit the points.
    for (int i = 0; i < SpiralSearch::POINT_COUNT; ++i) reference.next_pos();
    // next_pos() changes the package's own spiral, so the reference has to be moved the same
    // number of times to stay level with it.
    ASSERT_EQ(pkg.next_pos(), reference.next_pos()) << c.what;
    TestPlayer bob = s.join("bob");
    EXPECT_EQ(bob.ref().get_pos(), s->spawn_position()) << c.what;
    // Calling the hook's function directly shows that it reports the remembered failure, which the
    // position alone could not tell.
    EXPECT_FALSE(pkg.on_spawn(bob.ref())) << c.what;
    EXPECT_EQ(pkg.next_pos(), reference.next_pos()) << c.what << ": searched only once";
    bob.set_pos({10, 60, 10});
    bob.set_hp(0);
    bob.respawn();
    EXPECT_EQ(bob.ref().get_pos(), s->spawn_position()) << c.what;
  }
}

TEST(SpawnPackage, ABedRespawnPointWins) {
  struct Case {
    const char* what;
    bool bed_respawn;
    bool has_bed;
    bool to_bed;
  };
  for (const Case c : {Case{"bed respawn", true, true, true}, Case{"no bed", true, false, false},
                       Case{"bed respawn off", false, true, false}}) {
    TestServer s(biome_world({"beds", "spawn"},
                             {{"enable_bed_respawn", c.bed_respawn ? "true" : "false"}}));
    TestPlayer sam = s.join("sam");
    const Vec3 searched = sam.ref().get_pos();
    // The bed point is written straight into the beds package under the player's name, after the
    // join, so the first placement is still the searched one.
    if (c.has_bed) s->package<beds::Beds>().spawn["sam"] = {3.5, 40, -7};
    sam.set_pos({100, 50, 100});
    sam.set_hp(0);
    sam.respawn();
    // An x of 3.5 is no multiple of 64, so the bed point cannot be mistaken for a searched point.
    EXPECT_EQ(sam.ref().get_pos(), c.to_bed ? Vec3(3.5, 40, -7) : searched) << c.what;
  }
}

}  // namespace
