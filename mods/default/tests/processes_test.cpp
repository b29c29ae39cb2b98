// Natural processes: the periodic callbacks and what each of them does to the world.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/world/map.h"
#include "mods/default/tests/nature_fixture.h"

namespace {

using default_test::abm;
using default_test::base;
using default_test::enclose;
using default_test::player_near;
using default_test::still_time;
using engine::Node;
using engine::Pos;
using engine::testing::TestServer;

// Checks the timed world changes in two ways: as registered records with their node lists and
// timing, and by what they do to a small scene. Most scenes are built on a new server and handed
// straight to a growth function or to a callback's action, which passes by the interval, the
// chance and the neighbour filter, so the outcome does not depend on luck. One lava test lets time
// run instead. Growth and spreading depend on light, so their scenes need the time of day set
// before the call.
constexpr Pos UP{0, 1, 0};

TEST(NaturalProcesses, RegisteredCallbacks) {
  // One row per callback. The name lists are compared as vectors, so their order counts as well as
  // their content: reordering a registration fails here even though the same nodes would be
  // matched.
  struct Expected {
    const char* label;
    std::vector<std::string> nodes, neighbours;
    double interval;
    int chance;
    bool catch_up;
  };
  const std::vector<std::string> papyrus_ground = {"default:dirt",
                                                   "default:dirt_with_grass",
                                                   "default:dirt_with_dry_grass",
                                                   "default:dirt_with_rainforest_litter",
                                                   "default:dry_dirt",
                                                   "default:dry_dirt_with_dry_grass"};
  const Expected expected[] = {
      {"Lava cooling",
       {"default:lava_source", "default:lava_flowing"},
       {"group:cools_lava", "group:water"},
       2,
       2,
       false},
      {"Grow cactus", {"default:cactus"}, {"group:sand"}, 12, 83, true},
      {"Grow papyrus", {"default:papyrus"}, papyrus_ground, 14, 71, true},
      {"Grass spread",
       {"default:dirt"},
       {"air", "group:grass", "group:dry_grass", "default:snow"},
       6,
       50,
       false},
      {"Grass covered",
       {"group:spreading_dirt_type", "default:dry_dirt_with_dry_grass"},
       {},
       8,
       50,
       false},
      {"Moss growth",
       {"default:cobble", "stairs:slab_cobble", "stairs:stair_cobble", "stairs:stair_inner_cobble",
        "stairs:stair_outer_cobble", "walls:cobble"},
       {"group:water"},
       16,
       200,
       false},
  };
  TestServer s(still_time());
  for (const Expected& e : expected) {
    const engine::AbmDef* a = abm(s, e.label);
    // A missing label ends the test at this point, because the checks below read through the
    // pointer.
    ASSERT_TRUE(a) << e.label;
    EXPECT_EQ(a->nodenames, e.nodes) << e.label;
    EXPECT_EQ(a->neighbors, e.neighbours) << e.label;
    EXPECT_EQ(a->interval, e.interval) << e.label;
    EXPECT_EQ(a->chance, e.chance) << e.label;
    EXPECT_EQ(a->catch_up, e.catch_up) << e.label;
  }
}

TEST(LavaCooling, OnUnlessSwitchedOffExplicitly) {
  struct Case {
    std::optional<const char*> setting;
    bool registered;
  };
  // An unset setting adds no entry at all, which keeps three states apart: absent and "true" both
  // register the callback, while "false" leaves it out and the lookup by label gives null.
  for (Case c : {Case{std::nullopt, true}, Case{"true", true}, Case{"false", false}}) {
    std::vector<std::pair<std::string, std::string>> settings;
    if (c.setting) settings.emplace_back("enable_lavacooling", *c.setting);
    TestServer s(still_time(settings));
    EXPECT_EQ(abm(s, "Lava cooling") != nullptr, c.registered) << c.setting.value_or("(unset)");
  }
}

// No water is placed in this scene. The function cools the position it is handed, and finding a
// neighbour that cools lava is left to the node lists of the callback.
TEST(LavaCooling, SourceBecomesObsidianFlowingLavaStone) {
  struct Case {
    const char* lava;
    const char* becomes;
  };
  for (Case c : {Case{"default:lava_source", "default:obsidian"},
                 Case{"default:lava_flowing", "default:stone"}}) {
    TestServer s(still_time());
    engine::testing::TestPlayer sam = player_near(s, {0, 0, 0});
    s.set_node({0, 0, 0}, Node(c.lava));
    // Takes out what the player received while joining and during the set-up, so that the count of
    // exactly one sound below covers the cooling alone.
    sam.events();
    base(s).cool_lava({0, 0, 0}, Node(c.lava));
    EXPECT_EQ(s.node({0, 0, 0}).name, c.becomes) << c.lava;
    std::vector<engine::PlayerEvent> sounds = sam.events("sound");
    ASSERT_EQ(sounds.size(), 1u) << c.lava;
    EXPECT_EQ(sounds[0].get("name"), "default_cool_lava");
    EXPECT_EQ(sounds[0].get("gain"), "0.2");
    EXPECT_EQ(sounds[0].get("max_hear_distance"), "16");
  }
}

TEST(LavaCooling, LavaBesideWaterCoolsAsTimeGoesBy) {
  // The disabled run is the control: the same basin over the same time must keep its lava, which
  // shows that the callback makes the obsidian and not the meeting of the two liquids.
  for (bool enabled : {true, false}) {
    TestServer s(still_time({{"enable_lavacooling", enabled ? "true" : "false"}}));
    player_near(s, {0, 0, 0});
    // A stone basin holding one lava and one water source, so that neither can flow away.
    for (int z = -1; z <= 1; ++z)
      for (int x = -1; x <= 2; ++x) {
        s.set_node({x, -1, z}, Node("default:stone"));
        s.set_node({x, 0, z}, Node("default:stone"));
      }
    // Both sources replace cells of the finished basin. Placed before the loop, they would be
    // overwritten with stone.
    s.set_node({0, 0, 0}, Node("default:lava_source"));
    s.set_node({1, 0, 0}, Node("default:water_source"));
    // With the interval of 2 and the chance of 2 from the table above, 30 seconds hold about 15
    // rounds. At one in two for each round, lava survives them all about once in 32768 runs.
    s.step(30);
    EXPECT_EQ(s.node({0, 0, 0}).name, enabled ? "default:obsidian" : "default:lava_source");
  }
}

// A column of `height` cactus or papyrus on `ground`, at noon.
void column(TestServer& s, Pos base_pos, const char* plant, int height, const char* ground,
            uint8_t param2 = 0) {
  // A test that wants darkness has to set its own time after calling this function, or noon
  // replaces it.
  s->set_time_of_day(0.5);
  // The stone carries the ground node, since sand falls when nothing is below it.
  s.set_node(base_pos - UP - UP, Node("default:stone"));
  s.set_node(base_pos - UP, Node(ground));
  for (int y = 0; y < height; ++y) s.set_node(base_pos + Pos{0, y, 0}, Node(plant, 0, param2));
}

TEST(GrowCactus, GrowsUprightColumnsOnSandUpToFourInLight) {
  struct Case {
    const char* what;
    int height;
    const char* ground;
    uint8_t param2;
    const char* over;  // at the growth position ("" leaves it open)
    bool walled;       // the growth position in darkness
    bool grows;
  };
  const Case cases[] = {
      {"three on sand", 3, "default:sand", 0, "", false, true},
      {"one on desert sand", 1, "default:desert_sand", 0, "", false, true},
      {"four", 4, "default:sand", 0, "", false, false},
      {"lying on its side", 1, "default:sand", 4, "", false, false},
      {"on dirt", 1, "default:dirt", 0, "", false, false},
      {"under a roof", 2, "default:sand", 0, "", true, false},
      {"against a node above", 1, "default:sand", 0, "default:wood", false, false},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    const Pos p{0, 10, 0};
    column(s, p, "default:cactus", c.height, c.ground, c.param2);
    // The first free position over the column. For a height of 3 the ground is at y = 9, the
    // cactus fills 10 to 12 and growth is expected at 13.
    const Pos growth = p + Pos{0, c.height, 0};
    // An empty text has the terminating zero as its first character, so the test is false and the
    // position stays air.
    if (*c.over) s.set_node(growth, Node(c.over));
    if (c.walled) enclose(s, growth);
    // The return value and the world are checked separately: the function reports whether it grew,
    // and the next check makes sure that a refusal also left the growth position untouched.
    EXPECT_EQ(base(s).grow_cactus(p, s.node(p)), c.grows) << c.what;
    EXPECT_EQ(s.node(growth).name, c.grows ? "default:cactus" : (*c.over ? c.over : "air"))
        << c.what;
  }
}

TEST(GrowCactus, OnlyTheBottomNodeGrowsTheColumn) {
  TestServer s(still_time());
  const Pos p{0, 10, 0};
  column(s, p, "default:cactus", 2, "default:sand");
  // The call is for the second node, which has cactus and not sand below it. The spot over the
  // column is free and lit, so the refusal comes from the starting node alone.
  EXPECT_FALSE(base(s).grow_cactus(p + UP, s.node(p + UP)));
  EXPECT_EQ(s.node(p + Pos{0, 2, 0}).name, "air");
}

TEST(GrowCactus, AtNightNothingGrows) {
  TestServer s(still_time());
  const Pos p{0, 10, 0};
  column(s, p, "default:cactus", 1, "default:sand");
  s->set_time_of_day(0.0);
  // The column is short, upright, on sand and open above, so the hour is what stops it.
  EXPECT_FALSE(base(s).grow_cactus(p, s.node(p)));
}

TEST(GrowPapyrus, NeedsDirtWithWaterWithinThree) {
  struct Case {
    const char* ground;
    int water_distance;  // from the ground node along x (0: no water)
    bool grows;
  };
  const Case cases[] = {
      {"default:dirt", 3, true},  {"default:dry_dirt_with_dry_grass", 1, true},
      {"default:dirt", 4, false}, {"default:dirt", 0, false},
      {"default:sand", 1, false}, {"default:dirt_with_snow", 1, false},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    const Pos p{0, 10, 0};
    column(s, p, "default:papyrus", 2, c.ground);
    // Zero must skip the placement, because an offset of zero would put the water in place of the
    // ground node itself.
    if (c.water_distance)
      s.set_node(p - UP + Pos{c.water_distance, 0, 0}, Node("default:river_water_source"));
    // No time passes between placing the water and this call, so the source cannot flow closer and
    // a distance of 4 is still 4 when it is judged.
    EXPECT_EQ(base(s).grow_papyrus(p, s.node(p)), c.grows)
        << c.ground << " water at " << c.water_distance;
    EXPECT_EQ(s.node(p + Pos{0, 2, 0}).name, c.grows ? "default:papyrus" : "air") << c.ground;
  }
}

// The periodic callbacks run through the package table, so a replacement takes effect.
TEST(GrowPapyrus, TheCallbackCallsTheReplaceableFunction) {
  TestServer s(still_time());
  std::vector<Pos> calls;
  // Records the positions instead of growing anything. Had the callback kept its own copy of the
  // original function, the list would stay empty.
  base(s).grow_papyrus = [&](Pos p, const Node&) {
    calls.push_back(p);
    return false;
  };
  // No papyrus stands at this position; the test only follows the arguments from the action to the
  // replaced function.
  abm(s, "Grow papyrus")->action({1, 2, 3}, Node("default:papyrus"), 0, 0);
  EXPECT_EQ(calls, (std::vector<Pos>{Pos{1, 2, 3}}));
}

TEST(GrassSpread, LitDirtTakesTheCoverOfItsNeighboursOrOfWhatIsOnIt) {
  struct Case {
    const char* what;
    const char* on_top;
    const char* beside;  // "" for none
    double time_of_day;
    const char* becomes;
  };
  // The first row has two possible covers, snow from the neighbour and grass from the plant on
  // top, and pins that the neighbour wins. In the last row both would give grass, yet darkness
  // stops the change.
  const Case cases[] = {
      {"beside snowy dirt, grass on top", "default:grass_1", "default:dirt_with_snow", 0.5,
       "default:dirt_with_snow"},
      {"beside coniferous litter", "air", "default:dirt_with_coniferous_litter", 0.5,
       "default:dirt_with_coniferous_litter"},
      {"under savanna grass", "default:dry_grass_3", "", 0.5, "default:dirt_with_dry_grass"},
      {"under a fern", "default:fern_2", "", 0.5, "default:dirt_with_grass"},
      {"under marram grass", "default:marram_grass_1", "", 0.5, "default:dirt_with_grass"},
      {"under jungle grass", "default:junglegrass", "", 0.5, "default:dirt_with_grass"},
      {"under a snow layer", "default:snow", "", 0.5, "default:dirt_with_snow"},
      {"under a plant outside the grass group", "default:dry_shrub", "", 0.5, "default:dirt"},
      {"open to the sky", "air", "", 0.5, "default:dirt"},
      {"in the dark", "default:grass_1", "default:dirt_with_grass", 0.0, "default:dirt"},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    s->set_time_of_day(c.time_of_day);
    const Pos p{0, 10, 0};
    s.set_node(p, Node("default:dirt"));
    // The neighbour stands diagonally, so a search of the four sides alone would miss it.
    if (*c.beside) s.set_node(p + Pos{1, 0, 1}, Node(c.beside));
    s.set_node(p + UP, Node(c.on_top));
    abm(s, "Grass spread")->action(p, Node("default:dirt"), 0, 0);
    EXPECT_EQ(s.node(p).name, c.becomes) << c.what;
  }
}

TEST(GrassCovered, CoveredDirtLosesItsCover) {
  struct Case {
    const char* ground;
    const char* above;
    const char* becomes;
  };
  // Being covered is not enough by itself: stone, wood, cactus and water take the cover away,
  // while leaves, a sapling, glass and a torch let it stay. Dry dirt returns to dry dirt and not
  // to plain dirt.
  const Case cases[] = {
      {"default:dirt_with_grass", "default:water_source", "default:dirt"},
      {"default:dirt_with_grass", "default:stone", "default:dirt"},
      {"default:dirt_with_snow", "default:wood", "default:dirt"},
      {"default:dirt_with_rainforest_litter", "default:cactus", "default:dirt"},
      {"default:dry_dirt_with_dry_grass", "default:stone", "default:dry_dirt"},
      {"default:dirt_with_grass", "default:leaves", "default:dirt_with_grass"},
      {"default:dirt_with_grass", "default:sapling", "default:dirt_with_grass"},
      {"default:dirt_with_grass", "default:glass", "default:dirt_with_grass"},
      {"default:dirt_with_grass", "default:torch", "default:dirt_with_grass"},
      {"default:dirt_with_dry_grass", "air", "default:dirt_with_dry_grass"},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    const Pos p{0, 10, 0};
    s.set_node(p - UP, Node("default:stone"));
    s.set_node(p, Node(c.ground));
    s.set_node(p + UP, Node(c.above));
    abm(s, "Grass covered")->action(p, Node(c.ground), 0, 0);
    EXPECT_EQ(s.node(p).name, c.becomes) << c.ground << " under " << c.above;
  }
}

TEST(GrassCovered, NothingHappensNextToAnUnloadedArea) {
  TestServer s(still_time());
  // Blocks are 16 nodes high, so y = 15 belongs to block 0 and the node above, at y = 16, to block
  // 1. Only then can the upper one be removed while this one stays.
  const Pos p{0, 15, 0};  // the top node of its block
  s.set_node(p, Node("default:dirt_with_grass"));
  const Pos above_block = engine::block_of(p + UP);
  s.map().delete_blocks(above_block, above_block);
  // Without this check the test could pass for the wrong reason, as air above leaves the cover in
  // place too.
  ASSERT_EQ(s.map().get_node(p + UP).name, "ignore");
  abm(s, "Grass covered")->action(p, Node("default:dirt_with_grass"), 0, 0);
  EXPECT_EQ(s.node(p).name, "default:dirt_with_grass");
}

TEST(MossGrowth, CobbleShapesTurnMossyKeepingTheirFacing) {
  TestServer s(still_time({}, [](engine::Server& srv) {
    // Stand-ins for the stairs package's cobble stair and its mossy form.
    for (const char* name : {":stairs:stair_cobble", ":stairs:stair_mossycobble"}) {
      engine::NodeDef def;
      // The leading colon in the names lets a node be registered under the prefix of another
      // package.
      def.description = "Stair";
      def.paramtype2 = "facedir";
      srv.content().register_node(name, def);
    }
  }));
  struct Case {
    const char* from;
    uint8_t param2;
    const char* to;
  };
  // The second row carries a param2 of 1 so that losing the facing shows; with 0 a reset would go
  // unnoticed.
  for (Case c : {Case{"default:cobble", 0, "default:mossycobble"},
                 Case{"stairs:stair_cobble", 1, "stairs:stair_mossycobble"}}) {
    const Pos p{0, 10, 0};
    s.set_node(p, Node(c.from, 0, c.param2));
    abm(s, "Moss growth")->action(p, s.node(p), 0, 0);
    EXPECT_EQ(s.node(p).name, c.to);
    EXPECT_EQ(s.node(p).param2, c.param2) << c.from;
  }
}

}  // namespace
