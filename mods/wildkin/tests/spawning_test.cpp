// Biome groups sorted from the base content's biomes and from test biomes, the spawn rules
// handed to the framework (and their absence with `spawn_mobs` off), the merged biome lists,
// and the song bird's spawn hook that finds or places its nest.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/mapgen/biome.h"
#include "engine/mapgen/mapgen.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::testing::TestServer;
using Names = std::set<std::string>;

// A missing group comes back as a single made-up name, so a comparison fails with a readable
// message and cannot be mistaken for a group that exists but is empty. Going through a set drops
// order and duplicates, so callers check membership only.
Names group(TestServer& s, const std::string& name) {
  const auto& groups = wildkin_of(s).registered_biome_groups;
  auto it = groups.find(name);
  if (it == groups.end()) return {{"<no group " + name + ">"}};
  return Names(it->second.biomes->begin(), it->second.biomes->end());
}

// The nest and a bird entity, for as long as their own units have not registered them.
void ensure_nest_and_bird(engine::Server& s) {
  // Each registration is skipped when the name is already taken, so a real nest or bird wins over
  // this plain one. The lookups use the name without the leading colon that the registrations
  // carry.
  if (!s.content().find_node("wildkin:nest_song_bird")) {
    engine::NodeDef nest;
    nest.walkable = false;
    s.content().register_node(":wildkin:nest_song_bird", nest);
  }
  if (!s.content().find_entity("wildkin:bird")) register_kind(s, ":wildkin:bird", basic_mob());
}

// The cave group is compared with whatever the base content registers under names ending in
// "_under"; the other groups are spelled out by hand.
TEST(WildkinBiomeGroups, BaseContentBiomesSortIntoTheNineGroups) {
  TestServer s(options());
  Names cave;
  for (const engine::BiomeDef& b : s->mapgen().registered_biomes())
    if (b.name.size() > 6 && b.name.ends_with("_under")) cave.insert(b.name);
  // Pinning the count keeps the cave comparison from passing on two empty sets should the suffix
  // ever change.
  ASSERT_EQ(cave.size(), 12u);

  // Groups overlap and are not a partition: grassland alone sits in temperate, urban, grassland
  // and common.
  const std::map<std::string, Names> expected{
      {"temperate", {"grassland"}},
      {"urban", {"grassland", "deciduous_forest", "savanna"}},
      {"grassland", {"grassland", "deciduous_forest", "savanna"}},
      {"boreal", {"coniferous_forest"}},
      {"ocean",
       {"icesheet_ocean", "tundra_ocean", "deciduous_forest_ocean", "savanna_ocean",
        "rainforest_ocean"}},
      {"swamp", {"deciduous_forest_shore", "rainforest_swamp"}},
      {"tropical", {"rainforest"}},
      {"cave", cave},
      {"common",
       {"taiga", "grassland", "grassland_dunes", "coniferous_forest", "coniferous_forest_dunes",
        "deciduous_forest"}},
  };
  // The loop below visits expected names only, so a surplus group would show up nowhere but in
  // this count.
  EXPECT_EQ(wildkin_of(s).registered_biome_groups.size(), expected.size());
  for (const auto& [name, biomes] : expected) EXPECT_EQ(group(s, name), biomes) << name;
}

// With no biomes to sort, the groups must still be registered, so that code looking one up by name
// finds an empty list and not a missing entry.
TEST(WildkinBiomeGroups, TheV6GeneratorLeavesEveryGroupEmpty) {
  World setup;
  setup.settings = {{"mg_name", "v6"}};
  TestServer s(options(setup));
  ASSERT_TRUE(s->mapgen().registered_biomes().empty());
  // Without this count the loop below would pass on an empty map.
  ASSERT_EQ(wildkin_of(s).registered_biome_groups.size(), 9u);
  for (const auto& [name, g] : wildkin_of(s).registered_biome_groups)
    EXPECT_TRUE(g.biomes->empty()) << name;
}

TEST(WildkinBiomeGroups, BoundsKeywordsAndMissingClimatePoints) {
  struct Case {
    engine::BiomeDef biome;
    Names groups;  // the groups it must be in (and in no other)
  };
  // Builds a biome from just the fields given here; everything else keeps the defaults of
  // BiomeDef.
  auto biome = [](std::string name, std::string top, std::optional<double> heat,
                  std::optional<double> humidity, int y_min, int y_max) {
    engine::BiomeDef b;
    b.name = std::move(name);
    b.node_top = std::move(top);
    b.heat_point = heat;
    b.humidity_point = humidity;
    b.y_min = y_min;
    b.y_max = y_max;
    return b;
  };
  // The band given here spans the full height, while the box set below narrows it to 2 through 50,
  // which is what puts the biome in "common" and in no other group.
  engine::BiomeDef boxed = biome("test_boxed", "", 30, 30, -31000, 31000);
  boxed.min_pos = engine::Pos{-100, 2, -100};  // the box's heights win over the band
  boxed.max_pos = engine::Pos{100, 50, 100};
  // Neighbouring cases differ by one node to pin a limit. Raising the bottom from 0 to 1 adds
  // "common"; raising an ocean's top from 0 to 1 takes it out of "ocean"; lowering a swamp's
  // bottom from -20 to -21 takes it out of "swamp".
  const std::vector<Case> cases{
      // Bounds include both ends.
      {biome("test_edge_high", "default:dirt_with_grass", 45, 50, 1, 100),
       {"temperate", "urban", "grassland", "common"}},
      {biome("test_edge_low", "default:dirt_with_grass", 45, 50, 0, 100),
       {"temperate", "urban", "grassland"}},
      // No heat counts as 0, no humidity as 50; no top node is the empty name.
      {biome("test_bare_ocean", "", std::nullopt, std::nullopt, -100, 0), {"ocean"}},
      {biome("test_ocean_deep", "", std::nullopt, std::nullopt, -100, 1), {}},
      {biome("test_under", "", 50, 50, -31000, 5), {"cave"}},
      {biome("test_swamp", "default:dirt", 55, 90, -20, 10), {"swamp"}},
      {biome("test_low_swamp", "default:dirt", 55, 90, -21, 10), {}},
      {biome("test_jungle", "default:dirt_with_rainforest_litter", 90, 65, -31000, 31000),
       {"tropical"}},
      {boxed, {"common"}},
  };
  World setup;
  // The hook holds `cases` by reference, so the table has to be declared before the server and
  // outlive it.
  setup.load = [&cases](engine::Server& s) {
    for (const Case& c : cases) s.mapgen().register_biome(c.biome);
  };
  TestServer s(options(setup));
  for (const Case& c : cases) {
    // Collecting every group that lists the biome makes the comparison catch an unwanted
    // membership as well as a missing one.
    Names in;
    for (const auto& [name, g] : wildkin_of(s).registered_biome_groups)
      if (std::count(g.biomes->begin(), g.biomes->end(), c.biome.name)) in.insert(name);
    EXPECT_EQ(in, c.groups) << c.biome.name;
  }
}

TEST(WildkinBiomeGroups, RegisteringAgainReplacesTheGroupWithAnEmptyList) {
  TestServer s(options());
  wildkin::Wildkin& wk = wildkin_of(s);
  // The list has to be filled beforehand, or finding it empty afterwards would prove nothing.
  ASSERT_FALSE(wk.registered_biome_groups.at("boreal").biomes->empty());
  wildkin::BiomeGroup g;
  g.name_kw = "nothing";
  // A list handed in by the caller must not survive registration; this entry would show up if it
  // did.
  g.biomes->push_back("stale");
  wk.register_biome_group("boreal", g);
  EXPECT_EQ(wk.registered_biome_groups.at("boreal").name_kw, "nothing");
  EXPECT_TRUE(wk.registered_biome_groups.at("boreal").biomes->empty());
}

// ---- Spawn rules ----

TEST(WildkinSpawnRules, RulesHoldTheGroupsOwnListsAndTheMergedLists) {
  TestServer s(options());
  wildkin::Wildkin& wk = wildkin_of(s);
  const auto& rules = s->package<movari::Movari>().registered_mob_spawns;
  // Returns the group's own pointer, not its contents, so that the checks below can compare
  // identity. An unknown group makes at() throw, which fails the test.
  auto list = [&](const char* g) { return wk.registered_biome_groups.at(g).biomes; };

  // Kinds that spawn in one group share that group's list object, so a change made to the list in
  // place reaches their rules too.
  const std::map<std::string, std::string> own_group{
      {"wildkin:bat", "cave"},       {"wildkin:cow", "grassland"},
      {"wildkin:fox", "boreal"},     {"wildkin:horse", "grassland"},
      {"wildkin:reindeer", "boreal"}, {"wildkin:sheep", "grassland"},
      {"wildkin:turkey", "boreal"},  {"wildkin:wolf", "boreal"}};
  for (const auto& [kind, g] : own_group) {
    ASSERT_TRUE(rules.count(kind)) << kind;
    EXPECT_EQ(rules.at(kind).biomes, list(g.c_str())) << kind;  // the very list, not a copy
  }

  // Merged lists are vectors of their own and are therefore compared by content. Order counts: the
  // chicken's holds the grassland biomes first and the tropical ones after them.
  auto concat = [&](const char* a, const char* b) {
    std::vector<std::string> out = *list(a);
    out.insert(out.end(), list(b)->begin(), list(b)->end());
    return out;
  };
  ASSERT_TRUE(rules.count("wildkin:chicken") && rules.count("wildkin:pig"));
  EXPECT_EQ(*rules.at("wildkin:chicken").biomes, concat("grassland", "tropical"));
  EXPECT_EQ(*rules.at("wildkin:pig").biomes, concat("temperate", "boreal"));
  const movari::SpawnDef& fish = rules.at("wildkin:tropical_fish");
  // A null list is not the same as an empty one: the fish has no biome list at all and is tied to
  // its water node instead.
  EXPECT_EQ(fish.biomes, nullptr);
  ASSERT_NE(fish.nodes, nullptr);
  EXPECT_EQ(*fish.nodes, std::vector<std::string>{"default:water_source"});
  EXPECT_TRUE(fish.spawn_cluster && fish.spawn_in_nodes && fish.spawn_on_gen);
  const movari::SpawnDef& bat = rules.at("wildkin:bat");
  ASSERT_NE(bat.nodes, nullptr);
  EXPECT_EQ(*bat.nodes, (std::vector<std::string>{"air", "ignore"}));
  EXPECT_TRUE(bat.spawn_in_nodes && bat.spawn_on_gen && !bat.spawn_cluster);
  EXPECT_EQ(bat.min_light, 0);
  EXPECT_FALSE(rules.at("wildkin:reindeer").spawn_on_gen);
  // Other packages may have rules in the same registry, so only kinds starting with this package's
  // prefix are checked. Calling rfind with position 0 matches at the start of the name and nowhere
  // else.
  for (const auto& [kind, rule] : rules)
    if (kind.rfind("wildkin:", 0) == 0) {
      EXPECT_EQ(rule.spawn_cap, 5) << kind;
      EXPECT_EQ(rule.min_time, 0) << kind;
      EXPECT_EQ(rule.max_time, 24000) << kind;
    }
}

TEST(WildkinSpawnRules, EachKindsChanceHeightsLightAndGroupSize) {
  TestServer s(options());
  const auto& rules = s->package<movari::Movari>().registered_mob_spawns;
  struct Case {
    const char* kind;
    int chance;
    double min_height, max_height;
    int min_light, max_light, min_group, max_group;
    bool on_gen;
  };
  // Columns follow the fields of Case. The bat's row reads: chance 2, heights -512 to 0, light 0
  // to 15, groups of 3 to 5, spawned on generation. The reindeer is the one kind here that is not.
  const Case cases[] = {
      {"wildkin:bat", 2, -512, 0, 0, 15, 3, 5, true},
      {"wildkin:chicken", 3, 0, 128, 6, 15, 3, 5, true},
      {"wildkin:cow", 3, 0, 128, 6, 15, 3, 4, true},
      {"wildkin:fox", 4, 0, 128, 6, 15, 1, 2, true},
      {"wildkin:horse", 3, 0, 128, 6, 15, 4, 5, true},
      {"wildkin:pig", 3, 0, 128, 6, 15, 2, 4, true},
      {"wildkin:reindeer", 4, 0, 128, 6, 15, 6, 12, false},
      {"wildkin:sheep", 3, 0, 128, 6, 15, 3, 6, true},
      {"wildkin:turkey", 2, 0, 128, 6, 15, 3, 4, true},
      {"wildkin:wolf", 3, 0, 128, 6, 15, 2, 3, true},
      {"wildkin:tropical_fish", 3, -128, 256, 6, 15, 8, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A missing kind ends the whole test here, before at() could throw, so the rows after it go
    // unchecked in that run.
    ASSERT_TRUE(rules.count(c.kind));
    const movari::SpawnDef& r = rules.at(c.kind);
    EXPECT_EQ(r.chance, c.chance);
    EXPECT_EQ(r.min_height, c.min_height);
    EXPECT_EQ(r.max_height, c.max_height);
    EXPECT_EQ(r.min_light, c.min_light);
    EXPECT_EQ(r.max_light, c.max_light);
    EXPECT_EQ(r.min_group, c.min_group);
    EXPECT_EQ(r.max_group, c.max_group);
    EXPECT_EQ(r.spawn_on_gen, c.on_gen);
  }

  // The node-scanning rules: how often and where their callbacks look.
  std::map<std::string, const engine::AbmDef*> abms;
  // The map borrows pointers from the server's content and must not outlive `s`. If two entries
  // shared a label, the later one would replace the earlier.
  for (const auto& a : s.content().abms()) abms[a->label] = a.get();
  struct Scan {
    const char* label;
    int chance;
    double interval;
    int min_y, max_y;
  };
  // Columns are label, chance, interval, lowest and highest y. The bat row is the one confined to
  // the depths, from -31000 up to 1; the frog's stays in the narrow band from -1 to 8.
  const Scan scans[] = {{"wildkin:rat spawning", 2000, 30, -1, 1024},
                        {"wildkin:owl spawning", 30000, 60, 3, 1024},
                        {"wildkin:bat spawning", 10000, 30, -31000, 1},
                        {"wildkin:bird spawning", 15000, 60, 1, 1024},
                        {"wildkin:frog spawning", 7500, 60, -1, 8}};
  for (const Scan& c : scans) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(abms.count(c.label));
    EXPECT_EQ(abms.at(c.label)->chance, c.chance);
    EXPECT_EQ(abms.at(c.label)->interval, c.interval);
    EXPECT_EQ(abms.at(c.label)->min_y, c.min_y);
    EXPECT_EQ(abms.at(c.label)->max_y, c.max_y);
  }
}

TEST(WildkinSpawnRules, NodeScanningRulesAreRegisteredOnTheirNodes) {
  TestServer s(options());
  std::map<std::string, const engine::AbmDef*> abms;
  for (const auto& a : s.content().abms()) abms[a->label] = a.get();
  const std::map<std::string, std::vector<std::string>> nodes{
      {"wildkin:rat spawning", {"group:crop"}},   {"wildkin:owl spawning", {"group:leaves"}},
      {"wildkin:bat spawning", {"group:stone"}},  {"wildkin:bird spawning", {"group:leaves"}},
      {"wildkin:frog spawning", {"group:soil"}}};
  // Whole lists are compared, so an extra node name in a rule fails just as a missing one does.
  for (const auto& [label, on] : nodes) {
    ASSERT_TRUE(abms.count(label)) << label;
    EXPECT_EQ(abms.at(label)->nodenames, on) << label;
  }
  EXPECT_EQ(abms.at("wildkin:frog spawning")->neighbors, std::vector<std::string>{"group:water"});
  EXPECT_EQ(abms.at("wildkin:bat spawning")->min_y, -31000);
  EXPECT_EQ(abms.at("wildkin:bird spawning")->chance, 15000);
}

TEST(WildkinSpawnRules, WithSpawnMobsOffThereAreNoRulesButTheGroupsAreFilled) {
  World setup;
  setup.settings = {{"spawn_mobs", "false"}};
  TestServer s(options(setup));
  const movari::Movari& mv = s->package<movari::Movari>();
  // Here rfind must not return 0, meaning that no registered kind begins with the prefix. Rules
  // from other packages may remain.
  for (const auto& [kind, rule] : mv.registered_mob_spawns)
    EXPECT_NE(kind.rfind("wildkin:", 0), 0u) << kind;
  // The nest hook has to be gone along with the rules.
  EXPECT_FALSE(mv.registered_on_spawns.count("wildkin:bird"));
  // Both ends of the label are tested because the package may still register node callbacks for
  // other purposes with the setting off.
  for (const auto& a : s.content().abms())
    EXPECT_FALSE(a->label.rfind("wildkin:", 0) == 0 && a->label.ends_with(" spawning")) << a->label;
  // Sorting biomes does not depend on the setting, so a group must be filled as usual.
  EXPECT_EQ(group(s, "tropical"), Names{"rainforest"});
}

// ---- The song bird's nest ----

struct BirdWorld {
  // The server is built from a lambda called on the spot, because the load hook has to be in the
  // options before the constructor runs.
  TestServer s;
  BirdWorld()
      : s([] {
          World setup;
          setup.load = ensure_nest_and_bird;
          return options(setup);
        }()) {
    watcher(s, {0, 10, 0});  // keeps the blocks around the spawn position loaded
  }

  // A bird added at `at` by a spawner whose spawn position was `p`.
  engine::ObjectRef spawn_bird(Vec3 p, Vec3 at) {
    // The hook is run by hand with `p`, which may differ from where the bird stands. That lets a
    // test tell which of the two positions the hook goes by.
    engine::ObjectRef bird = spawn(s, at, "wildkin:bird");
    s->package<movari::Movari>().run_on_spawns(bird, p);
    return bird;
  }
  // The home in memory; the animal record must hold the same.
  std::optional<Vec3> home(engine::ObjectRef bird) {
    movari::Mob& m = mob(bird);
    const engine::Value stored = m.recall("home_position");
    std::optional<Vec3> from_memory;
    if (stored.is_table())
      from_memory = Vec3{stored.get_number("x"), stored.get_number("y"), stored.get_number("z")};
    // A mismatch is recorded as a failure but does not stop the caller, which still gets the
    // position from memory. A bird without a home must lack it in both places.
    EXPECT_EQ(from_memory, wildkin::Wildkin::state(m).home_position);
    return from_memory;
  }
};

TEST(WildkinBirdNest, TheFirstBirdOfAFlockPlacesTheNestAndTheOthersTakeIt) {
  BirdWorld w;
  w.s.set_node({0, 5, 0}, engine::Node("default:leaves"));
  const Vec3 p{0, 6, 0};
  engine::ObjectRef first = w.spawn_bird(p, {0, 6, 0});
  EXPECT_EQ(w.s.node({0, 6, 0}).name, "wildkin:nest_song_bird");
  EXPECT_EQ(w.home(first), std::optional<Vec3>(p));
  // The second bird stands a node away but is given the same spawn position, so it has to find the
  // nest the first one placed. The count below searches 12 nodes each way from `p`: y runs from 6
  // - 12 = -6 to 6 + 12 = 18.
  engine::ObjectRef second = w.spawn_bird(p, {1, 6, 1});
  EXPECT_EQ(w.home(second), std::optional<Vec3>(p));
  // Only the one nest.
  EXPECT_EQ(w.s.map()
                .find_nodes_in_area({-12, -6, -12}, {12, 18, 12}, {"wildkin:nest_song_bird"})
                .positions.size(),
            1u);
}

TEST(WildkinBirdNest, HomeByWhatLiesAroundTheSpawnPosition) {
  struct Case {
    const char* what;
    std::vector<std::pair<engine::Pos, std::string>> nodes;
    std::optional<engine::Pos> home;  // nothing: no home
    // Set only when the hook must place a nest itself; a nest that was already there appears in
    // `home` alone.
    std::optional<engine::Pos> new_nest;
  };
  const engine::Pos p{0, 10, 0};
  // The cases follow the order of choice: an open nest nearby, then air at the spawn position,
  // then open leaves nearby. The reach is a box, not a sphere: the nest at (12, 22, -12) is 12
  // away on each axis, over 20 in a straight line, and still counts. Leaves are sought in a
  // smaller box: offset (2, 6, -3) is inside, while 8 up or 4 sideways is outside. The new nest
  // goes one node above the leaves, at y 17 for leaves at 16.
  const std::vector<Case> cases{
      {"a nest within 12 nodes with air above is taken",
       {{{12, 22, -12}, "wildkin:nest_song_bird"}}, engine::Pos{12, 22, -12}, std::nullopt},
      {"a covered nest is not; the air at the spawn position gets one",
       {{{3, 10, 0}, "wildkin:nest_song_bird"}, {{3, 11, 0}, "default:stone"}}, p, p},
      {"a nest beyond 12 nodes is not seen", {{{13, 10, 0}, "wildkin:nest_song_bird"}}, p, p},
      {"spawned inside a node: nests on leaves nearby",
       {{p, "default:stone"}, {{2, 16, -3}, "default:leaves"}}, engine::Pos{2, 17, -3},
       engine::Pos{2, 17, -3}},
      {"leaves covered by a node do not count",
       {{p, "default:stone"}, {{2, 12, 0}, "default:leaves"}, {{2, 13, 0}, "default:dirt"}},
       std::nullopt, std::nullopt},
      {"leaves beyond the box do not count",
       {{p, "default:stone"}, {{0, 18, 0}, "default:leaves"}, {{4, 10, 0}, "default:leaves"}},
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh world, since a nest left by an earlier one would be found and taken.
    BirdWorld w;
    for (const auto& [at, name] : c.nodes) w.s.set_node(at, engine::Node(name));
    // The bird appears 20 nodes above `p`, so a home worked out from its own position would not
    // match.
    engine::ObjectRef bird = w.spawn_bird(Vec3(p), {0, 30, 0});
    const std::optional<Vec3> home = w.home(bird);
    EXPECT_EQ(home, c.home ? std::optional<Vec3>(Vec3(*c.home)) : std::nullopt);
    if (c.new_nest) {
      EXPECT_EQ(w.s.node(*c.new_nest).name, "wildkin:nest_song_bird");
    }
    size_t nests = 0;
    for (const auto& [at, name] : c.nodes) nests += name == "wildkin:nest_song_bird";
    // The box is wider than the hook's reach, so it also counts the nest at x 13 and would reveal
    // a stray one. In the covered nest case the total is 1 already there plus 1 placed, so 2.
    EXPECT_EQ(w.s.map()
                  .find_nodes_in_area({-16, -6, -16}, {16, 30, 16}, {"wildkin:nest_song_bird"})
                  .positions.size(),
              nests + (c.new_nest ? 1 : 0));
  }
}

}  // namespace
