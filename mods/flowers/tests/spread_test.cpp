// Flora spreading over open soil in good light, mushrooms spreading in the dark, and the
// periodic callbacks that run both through the package table.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mods/flowers/tests/fixture.h"

namespace {

using engine::Node;
using engine::Pos;
using engine::testing::TestServer;
using flowers_test::fill;
using flowers_test::pkg;
using flowers_test::where;

// ---- flora ----

// A floor at y = 0 from -6 to 6 on x and z, the plant at (0, 1, 0) on `under`, and further
// flora standing on the floor.
struct Meadow {
  // Each Meadow owns its server, so nothing set in one case is left over in the next.
  TestServer s;
  const Pos plant{0, 1, 0};
  // The layer just above the floor, two nodes wider on each side than the cube spread_flower
  // searches, so a plant set too far out would still be found.
  const Pos lo{-6, 1, -6}, hi{6, 1, 6};

  // `under` replaces just the middle node of the floor, so a plant can stand on one ground with
  // another all around it. The seed decides which soils are picked.
  Meadow(const std::string& floor, const std::string& under, const std::string& plant_name,
         const std::vector<Pos>& other_flora = {}, uint64_t seed = 12345)
      : s(flowers_test::still_time({}, seed)) {
    s->set_time_of_day(0.5);
    fill(s, {-6, 0, -6}, {6, 0, 6}, floor);
    s.set_node(plant - Pos{0, 1, 0}, Node(under));
    s.set_node(plant, Node(plant_name));
    // No case uses grass_3 as its plant, so these count as flora for crowding but not in a search
    // for the plant's own name.
    for (Pos p : other_flora) s.set_node(p, Node("default:grass_3"));
  }
  // Calls the replaceable function in the package table, the same one the periodic callback
  // reaches.
  void spread() { pkg(s).flower_spread(plant, s.node(plant)); }
};

TEST(FlowerSpread, WhereAndWhetherAPlantSpreads) {
  enum Outcome { SPREADS, STAYS, DRY_SHRUB };
  struct Case {
    const char* what;
    const char* floor;
    const char* under;
    const char* plant;
    int light;
    std::vector<Pos> other_flora;
    Outcome outcome;
  };
  const std::string grass = "default:dirt_with_grass";
  // Several cases sit on either side of a limit. Light 13 spreads and 12 does not. The plant with
  // two others makes 3 flora, which is not more than 3, while a third neighbour makes 4 and stops
  // it. Flora at distance 4 lies in the cube and at distance 5 outside it. On silver sand the
  // plant turns into a shrub even at light 0, because the ground is looked at before the light.
  const Case cases[] = {
      {"a rose on grass in daylight", "default:dirt_with_grass", "default:dirt_with_grass",
       "flowers:rose", 15, {}, SPREADS},
      {"a grass on grass", "default:dirt_with_grass", "default:dirt_with_grass",
       "default:grass_1", 15, {}, SPREADS},
      {"just bright enough", "default:dirt_with_grass", "default:dirt_with_grass",
       "flowers:viola", 13, {}, SPREADS},
      {"too dark", "default:dirt_with_grass", "default:dirt_with_grass", "flowers:rose", 12, {},
       STAYS},
      {"three flora in the cube, itself included", "default:dirt_with_grass",
       "default:dirt_with_grass", "flowers:rose", 15, {{4, 1, 4}, {-4, 1, 0}}, SPREADS},
      {"four flora in the cube, itself included", "default:dirt_with_grass",
       "default:dirt_with_grass", "flowers:rose", 15, {{4, 1, 4}, {-4, 1, 0}, {0, 1, -4}},
       STAYS},
      {"flora outside the cube does not count", "default:dirt_with_grass",
       "default:dirt_with_grass", "flowers:rose", 15, {{5, 1, 0}, {-5, 1, 0}, {0, 1, 5}},
       SPREADS},
      {"only onto the soil it stands on", "default:dirt", "default:dirt_with_grass",
       "flowers:rose", 15, {}, STAYS},
      {"not from anything but soil", "default:dirt_with_grass", "default:stone",
       "flowers:rose", 15, {}, STAYS},
      {"a grass on ordinary sand", "default:dirt_with_grass", "default:sand",
       "default:marram_grass_1", 15, {}, STAYS},
      {"a flower on desert sand", "default:dirt_with_grass", "default:desert_sand",
       "flowers:tulip", 15, {}, DRY_SHRUB},
      {"a grass on silver sand, even in the dark", "default:dirt_with_grass",
       "default:silver_sand", "default:grass_2", 0, {}, DRY_SHRUB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Meadow m(c.floor, c.under, c.plant, c.other_flora);
    // Done after the building, since the light is read at the plant's place in the finished
    // meadow; it replaces the noon set by the constructor.
    flowers_test::set_light_by_time(m.s, m.plant, c.light);
    const std::vector<Pos> before = where(m.s, m.lo, m.hi, c.plant);
    m.spread();
    const std::vector<Pos> after = where(m.s, m.lo, m.hi, c.plant);
    switch (c.outcome) {
      case SPREADS: {
        // Each pick comes from a list of open soils taken beforehand, and here every one of them
        // is fit, so the first pick must succeed. Three picks may hit the same soil, hence a range
        // from one to three new plants.
        ASSERT_GT(after.size(), before.size());
        EXPECT_LE(after.size(), before.size() + 3);
        for (Pos p : after) {
          EXPECT_EQ(m.s.node(p - Pos{0, 1, 0}).name, c.under);
          // The new node is made from the name alone, so its param2 is 0 whatever the parent's is.
          EXPECT_EQ(m.s.node(p).param2, 0);
        }
        break;
      }
      case STAYS:
        // Compares positions, not just counts, so a plant that moved would fail too.
        EXPECT_EQ(after, before);
        EXPECT_EQ(m.s.node(m.plant).name, c.plant);
        break;
      case DRY_SHRUB:
        EXPECT_EQ(m.s.node(m.plant).name, "default:dry_shrub");
        // The plant itself has become the shrub, and the early return means no copy was set
        // either.
        EXPECT_TRUE(after.empty());
        break;
    }
  }
}

TEST(FlowerSpread, EachStepSetsAtMostThreePlants) {
  // Many open soils in full light: every pick succeeds, so only the cap limits a step.
  std::set<Pos> reached;
  // Fixed seeds make each run of the test pick the same spots.
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    Meadow m("default:dirt_with_grass", "default:dirt_with_grass", "flowers:geranium", {}, seed);
    m.spread();
    const std::vector<Pos> plants = where(m.s, m.lo, m.hi, "flowers:geranium");
    // The 9 x 9 floor under the cube has 80 open soils, all but the one below the plant. If all
    // three picks hit the same soil there are 2 plants, the least possible.
    EXPECT_GE(plants.size(), 2u) << seed;
    EXPECT_LE(plants.size(), 4u) << seed;  // the plant and at most three new ones
    // One step gives at most 4 positions, so a union larger than 4 can only come from seeds that
    // picked different spots.
    reached.insert(plants.begin(), plants.end());
  }
  // The spots are chosen at random over the whole cube, not always the same ones.
  EXPECT_GT(reached.size(), 4u);
}

TEST(FlowerSpread, NotOntoSoilWithSomethingAboveIt) {
  Meadow m("default:dirt_with_grass", "default:dirt_with_grass", "flowers:rose");
  // Cover every soil of the cube but one; the rose itself stands on the soil below it.
  fill(m.s, {-4, 1, -4}, {4, 1, 4}, "default:glass");
  // The fill has just overwritten the rose with glass, so it has to be put back.
  m.s.set_node(m.plant, Node("flowers:rose"));
  m.s.set_node({2, 1, 3}, Node("air"));
  // The first call finds one open soil and fills it. The later ones find none, so their loop runs
  // zero times and the random generator is never asked for an empty range. Two roses are too few
  // to count as crowded, so it is the cover that stops them.
  for (int i = 0; i < 5; ++i) m.spread();
  EXPECT_EQ(m.s.node({2, 1, 3}).name, "flowers:rose");
  EXPECT_EQ(where(m.s, m.lo, m.hi, "flowers:rose").size(), 2u);
}

// ---- mushrooms ----

// A sealed stone cave: air from (-2, 0, -2) to (2, 2, 2), the mushroom at the origin, then
// the changes of the case.
struct Cave {
  TestServer s;
  const Pos mushroom{0, 0, 0};

  explicit Cave(const std::vector<std::pair<Pos, std::string>>& changes)
      : s(flowers_test::still_time()) {
    s->set_time_of_day(0.5);
    // Stone first, then the hollow, so the air has walls and a roof two nodes thick that keep
    // daylight out. The five layers of stone below leave room for the cases that put dirt up to
    // three nodes down.
    fill(s, {-4, -5, -4}, {4, 4, 4}, "default:stone");
    fill(s, {-2, 0, -2}, {2, 2, 2}, "air");
    s.set_node(mushroom, Node("flowers:mushroom_brown"));
    // Applied last and in order, so a case can overwrite stone, air or one of its own earlier
    // changes.
    for (const auto& [p, name] : changes) s.set_node(p, Node(name));
  }
  std::vector<Pos> mushrooms() {
    // Covers the whole block, walls included, so a mushroom in an unexpected place is found as
    // well.
    return where(s, {-4, -5, -4}, {4, 4, 4}, "flowers:mushroom_brown");
  }
};

TEST(MushroomSpread, InTheDarkOntoSoilOrTrunksNearby) {
  struct Case {
    const char* what;
    std::vector<std::pair<Pos, std::string>> changes;
    std::vector<Pos> new_mushrooms;
  };
  // The search runs from (-1, -2, -1) to (1, 1, 1) around the mushroom, and a new one goes one
  // node above the ground found. Dirt at (1, -2, 0) under opened air thus gives a mushroom at (1,
  // -1, 0), while dirt at y -3 or x 2 lies outside. No case offers more than one fit spot, so the
  // random pick has no say in the result.
  const Case cases[] = {
      {"nothing but stone", {}, {}},
      {"dirt beside", {{{1, -1, 0}, "default:dirt"}}, {{1, 0, 0}}},
      {"a trunk beside", {{{-1, -1, 1}, "default:tree"}}, {{-1, 0, 1}}},
      {"grass-covered dirt diagonally", {{{1, -1, -1}, "default:dirt_with_grass"}}, {{1, 0, -1}}},
      {"dirt two down",
       {{{1, -1, 0}, "air"}, {{1, -2, 0}, "default:dirt"}},
       {{1, -1, 0}}},
      {"dirt three down is too far",
       {{{1, -1, 0}, "air"}, {{1, -2, 0}, "air"}, {{1, -3, 0}, "default:dirt"}},
       {}},
      {"dirt one up", {{{1, 1, 0}, "default:dirt"}}, {{1, 2, 0}}},
      {"dirt two sideways is too far", {{{2, -1, 0}, "default:dirt"}}, {}},
      {"dirt with no air above", {{{1, -1, 0}, "default:dirt"}, {{1, 0, 0}, "default:glass"}}, {}},
      {"sand is no soil", {{{1, -1, 0}, "default:sand"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cave cave(c.changes);
    pkg(cave.s).mushroom_spread(cave.mushroom, cave.s.node(cave.mushroom));
    std::vector<Pos> want = c.new_mushrooms;
    want.push_back(cave.mushroom);
    // where() walks z outermost, then y, then x, so the expected list needs the same order: (1, 0,
    // -1) comes before (0, 0, 0) because its z is smaller.
    std::sort(want.begin(), want.end(), [](Pos a, Pos b) {
      return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x);
    });
    EXPECT_EQ(cave.mushrooms(), want);
  }
}

TEST(MushroomSpread, DaylightStopsItAndOpenSunKillsIt) {
  struct Case {
    const char* what;
    int light_now;
    bool survives;
  };
  // The noon light is too bright in all three cases, so none may spread. Only the light at the
  // present time decides on survival: exactly 15 removes the mushroom, 10 and 0 leave it.
  const Case cases[] = {
      {"in full sun", 15, false},
      {"in the evening", 10, true},
      {"at night", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer s(flowers_test::still_time());
    // Open dirt lies within reach on all sides, so it is the light, not a lack of ground, that
    // keeps the mushroom from spreading.
    fill(s, {-3, -1, -3}, {3, -1, 3}, "default:dirt");
    s.set_node({0, 0, 0}, Node("flowers:mushroom_red"));
    flowers_test::set_light_by_time(s, {0, 0, 0}, c.light_now);
    pkg(s).mushroom_spread({0, 0, 0}, s.node({0, 0, 0}));
    // The box is larger than the reach of a spread, so this catches new mushrooms as well as the
    // loss of the old one.
    const std::vector<Pos> left = where(s, {-3, -2, -3}, {3, 2, 3}, "flowers:mushroom_red");
    const std::vector<Pos> want = c.survives ? std::vector<Pos>{{0, 0, 0}} : std::vector<Pos>{};
    EXPECT_EQ(left, want);
  }
}

// ---- the periodic callbacks ----

TEST(SpreadCallbacks, RunTheTablesFunctionsAtTheMomentTheyRun) {
  struct Case {
    const char* label;
    const char* nodes;
    double interval;
    int chance;
    const char* plant;
  };
  const Case cases[] = {
      {"Flower spread", "group:flora", 13, 300, "flowers:rose"},
      {"Mushroom spread", "group:mushroom", 11, 150, "flowers:mushroom_red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(flowers_test::still_time());
    const engine::AbmDef* abm = nullptr;
    for (const auto& a : s.content().abms())
      if (a->label == c.label) abm = a.get();
    // Ends the test here when no callback has the label, before the pointer is used.
    ASSERT_NE(abm, nullptr);
    EXPECT_EQ(abm->nodenames, std::vector<std::string>{c.nodes});
    EXPECT_TRUE(abm->neighbors.empty());
    EXPECT_EQ(abm->interval, c.interval);
    EXPECT_EQ(abm->chance, c.chance);
    EXPECT_TRUE(abm->catch_up);

    // Replaced after loading: the callback reaches the replacement.
    std::vector<std::string> calls;
    // Holds `calls` by reference and notes the node's name and x, enough to show that both
    // arguments are passed on.
    auto record = [&](Pos p, const Node& n) {
      calls.push_back(n.name + " at " + std::to_string(p.x));
    };
    if (std::string(c.label) == "Flower spread")
      pkg(s).flower_spread = record;
    else
      pkg(s).mushroom_spread = record;
    // Runs the callback directly, with no wait for interval or chance. The plant need not stand in
    // the map, since the replacement only records what it is given.
    abm->action({7, 0, 0}, Node(c.plant), 0, 0);
    EXPECT_EQ(calls, std::vector<std::string>{std::string(c.plant) + " at 7"});
  }
}

TEST(SpreadCallbacks, TheDryShrubIsNoFloraAndNeverSpreads) {
  TestServer s(flowers_test::still_time());
  // The flower callback works on group:flora, so a plant turned into a dry shrub is out of its
  // reach, and the shrub does not count towards crowding either.
  EXPECT_EQ(s.content().get_item_group("default:dry_shrub", "flora"), 0);
  // These base package plants are in the group, so the same callback spreads them and they do
  // count as neighbours.
  for (const char* grass : {"default:grass_1", "default:dry_grass_1", "default:fern_1",
                            "default:junglegrass", "default:marram_grass_1"})
    EXPECT_EQ(s.content().get_item_group(grass, "flora"), 1) << grass;
}

}  // namespace
