// Hoes, sowing, growth on timers and the plant registry.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/objects/value_text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/farming/tests/fixture.h"

namespace {

using engine::Face;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestServer;
using farming_test::farming_of;
using farming_test::ground_at;
using farming_test::options;
using farming_test::player_near;
using farming_test::UP;

// ---- hoes ----

TEST(Hoe, TillsOnlyUntilledSoilWithAirAbove) {
  // One row per click with a fresh steel hoe: ground is the clicked node and also the name
  // expected afterwards when result is null, so a refusal is checked as "still the same node"
  // rather than merely "not farmland".
  struct Case {
    const char* ground;
    const char* above;  // nullptr: air
    Face face;
    const char* result;  // nullptr: unchanged
  };
  const Case cases[] = {
      {"default:dirt", nullptr, Face::PosY, "farming:soil"},
      {"default:dirt_with_grass", nullptr, Face::PosY, "farming:soil"},
      {"default:dirt_with_dry_grass", nullptr, Face::PosY, "farming:soil"},
      {"default:dirt_with_rainforest_litter", nullptr, Face::PosY, "farming:soil"},
      {"default:dirt_with_coniferous_litter", nullptr, Face::PosY, "farming:soil"},
      {"default:dry_dirt", nullptr, Face::PosY, "farming:dry_soil"},
      {"default:dry_dirt_with_dry_grass", nullptr, Face::PosY, "farming:dry_soil"},
      {"default:desert_sand", nullptr, Face::PosY, "farming:desert_sand_soil"},
      // Pointed at a side: the node itself is tilled when the space above it is air.
      {"default:dirt", nullptr, Face::PosX, "farming:soil"},
      // Soil 1 but no soil record.
      {"default:dirt_with_snow", nullptr, Face::PosY, nullptr},
      {"default:dirt_with_grass_footsteps", nullptr, Face::PosY, nullptr},
      // Farmland already.
      {"farming:soil", nullptr, Face::PosY, nullptr},
      {"farming:soil_wet", nullptr, Face::PosY, nullptr},
      {"default:stone", nullptr, Face::PosY, nullptr},
      // Something on top, even pointed at a free side.
      {"default:dirt", "default:stone", Face::PosX, nullptr},
      {"default:dirt", "farming:seed_wheat", Face::PosX, nullptr},
  };
  // Each row gets its own server, so wear, nodes and sounds from one case can't leak into the
  // next.
  for (const Case& c : cases) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    ground_at(s, pos, c.ground);
    if (c.above) s.set_node(pos + UP, Node(c.above, 0, 1));
    // The result is thrown away on purpose: reading the events empties the queue, so the sounds
    // counted below come only from the click that follows.
    sam.events();
    sam.give("farming:hoe_steel").use(pos, c.face);
    const bool tilled = c.result != nullptr;
    EXPECT_EQ(s.node(pos).name, tilled ? c.result : c.ground) << c.ground;
    // Wear and tilling must agree in both directions: a tilled node costs some wear, and a refused
    // click costs none.
    EXPECT_EQ(sam.wielded().wear() > 0, tilled) << c.ground;
    EXPECT_EQ(sam.wielded().name(), "farming:hoe_steel");
    // Tilling crumbles the soil audibly; a refusal is silent.
    int crumbles = 0;
    // Other sounds may be in the queue, so they are skipped by name; the exact count afterwards
    // then catches a crumble played twice as well as one that is missing.
    for (const engine::PlayerEvent& e : sam.events("sound")) {
      if (e.get("name") != "default_dig_crumbly") continue;
      ++crumbles;
      EXPECT_EQ(e.get("gain"), "0.3") << c.ground;
      EXPECT_TRUE(e.get("handle").empty()) << "not tracked";
    }
    EXPECT_EQ(crumbles, tilled ? 1 : 0) << c.ground;
  }
}

TEST(Hoe, WearsByItsUsesAndBreaksOnTheLast) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  s.set_node(pos - UP, Node("default:stone"));
  sam.give("farming:hoe_wood");
  // The wooden hoe lasts 30 uses. Uses 1 to 29 must leave it in the hand without a break sound,
  // and use 30 must do both: empty the hand and play the sound.
  for (int use = 1; use <= 30; ++use) {
    // The previous pass turned this node into farmland, which a hoe refuses, so the dirt has to be
    // put back or the second use would already fail.
    s.set_node(pos, Node("default:dirt"));
    sam.events();
    sam.use(pos, Face::PosY);
    // Checked for the thirtieth use as well: the use that breaks the hoe still tills the soil.
    ASSERT_EQ(s.node(pos).name, "farming:soil") << "use " << use;
    const bool broke = use == 30;
    EXPECT_EQ(sam.wielded().empty(), broke) << "use " << use;
    bool break_sound = false;
    // Events are read once per use, which also drains them, so a break sound can only be credited
    // to the use that caused it.
    for (const engine::PlayerEvent& e : sam.events("sound")) {
      if (e.get("name") != "default_tool_breaks") continue;
      break_sound = true;
      // Heard in front of the pointed face.
      EXPECT_EQ(e.get("pos"), engine::vec_text(engine::Vec3(pos + UP)));
      EXPECT_EQ(e.get("gain"), "0.5");
    }
    EXPECT_EQ(break_sound, broke) << "use " << use;
  }
}

TEST(Hoe, CreativePlayersTakeNoWear) {
  TestServer s(options({{"creative_mode", "true"}}));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  ground_at(s, pos, "default:dirt");
  sam.give("farming:hoe_wood").use(pos, Face::PosY);
  EXPECT_EQ(s.node(pos).name, "farming:soil");
  // The hand is compared with a newly made hoe, not just by name, because a worn hoe would still
  // have the right name.
  EXPECT_EQ(sam.wielded(), ItemStack("farming:hoe_wood"));
}

TEST(Hoe, ProtectedPlacesAreReportedAndLeftAlone) {
  // Either the pointed node or the space in front of the pointed face may be protected.
  for (Pos protected_offset : {Pos{0, 0, 0}, Pos{0, 1, 0}, Pos{1, 0, 0}}) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    ground_at(s, pos, "default:dirt");
    const Pos guarded = pos + protected_offset;
    // The rule guards a single position and lets only "owner" through, so sam is refused there
    // while the other position of the click stays open to him.
    s->core().is_protected = [guarded](Pos p, const std::string& name) {
      return p == guarded && name != "owner";
    };
    std::vector<std::pair<Pos, std::string>> reports;
    s->hooks().protection_violation.add(
        [&](Pos p, const std::string& name) { reports.emplace_back(p, name); });
    // The space in front depends on the face: (0,1,0) matters only when the top is pointed at and
    // (1,0,0) only when the PosX side is. With the wrong face the guarded position would not take
    // part in the click.
    const Face face = protected_offset == Pos{1, 0, 0} ? Face::PosX : Face::PosY;
    sam.give("farming:hoe_steel").use(pos, face);
    EXPECT_EQ(s.node(pos).name, "default:dirt");
    EXPECT_EQ(sam.wielded().wear(), 0);
    // One click gives one report, and it names the guarded position: for the offset (0,1,0) that
    // is (0,6,0), not the dirt at (0,5,0).
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, guarded);
    EXPECT_EQ(reports[0].second, "sam");
  }
}

TEST(Hoe, RegistrationAndRecipes) {
  // The callback gets the server in time to register content of its own; both hoes go through the
  // same register_hoe that other packages would call.
  TestServer s(options({}, [](engine::Server& srv) {
    farming::HoeDef plain;  // every default, no recipe
    srv.package<farming::Farming>().register_hoe("test:hoe_plain", plain);
    farming::HoeDef shaped;
    // A recipe of one row with one cell. The last row of the table below crafts it from a single
    // dirt in the top left cell.
    shaped.recipe = std::vector<std::vector<std::string>>{{"default:dirt"}};
    srv.package<farming::Farming>().register_hoe("test:hoe_dirt", shaped);
  }));
  const engine::ItemDef* plain = s.content().find_item("test:hoe_plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->type, engine::ItemType::Tool);
  EXPECT_EQ(plain->description, "Hoe");
  EXPECT_EQ(plain->inventory_image, "unknown_item.png");
  // This has to be an ASSERT, because the next line dereferences the optional sound.
  ASSERT_TRUE(plain->sound.breaks);
  EXPECT_EQ(plain->sound.breaks->name, "default_tool_breaks");

  // An empty output works as "no recipe" because it is compared with the name of the resulting
  // stack, which is then empty too.
  struct Case {
    std::vector<std::string> grid;  // 3 x 3, row by row
    const char* output;             // "" = no recipe
  };
  const std::string W = "default:wood", C = "default:cobble", I = "default:steel_ingot",
                    K = "default:stick";
  const Case cases[] = {
      {{W, W, "", "", K, "", "", K, ""}, "farming:hoe_wood"},
      {{C, C, "", "", K, "", "", K, ""}, "farming:hoe_stone"},
      {{I, I, "", "", K, "", "", K, ""}, "farming:hoe_steel"},
      {{"default:bronze_ingot", "default:bronze_ingot", "", "", K, "", "", K, ""}, ""},
      {{"default:diamond", "default:diamond", "", "", K, "", "", K, ""}, ""},
      {{"default:dirt", "", "", "", "", "", "", "", ""}, "test:hoe_dirt"},
  };
  for (const Case& c : cases) {
    // Empty cells become empty stacks instead of being left out, so the list keeps nine entries
    // and the width of 3 passed below still splits it into the right rows.
    std::vector<ItemStack> grid;
    for (const std::string& cell : c.grid)
      grid.push_back(cell.empty() ? ItemStack() : ItemStack(cell));
    auto r =
        s.content().crafts().get_craft_result(engine::CraftMethod::Normal, 3, grid, s.content());
    EXPECT_EQ(r.item.name(), c.output) << c.grid[0];
  }
  // These hoes stay registered but are kept out of the creative inventory; for bronze and diamond
  // the table above also shows that the usual pattern crafts nothing.
  for (const char* hidden : {"farming:hoe_bronze", "farming:hoe_mese", "farming:hoe_diamond"})
    EXPECT_EQ(s.content().get_item_group(hidden, "not_in_creative_inventory"), 1) << hidden;
  EXPECT_EQ(s.content().get_item_group("farming:hoe_wood", "flammable"), 2);
}

// ---- sowing ----

TEST(Sowing, OnlyOnTheTopOfFarmland) {
  // The seed is expected in the space above the ground, whatever face is clicked. When above is
  // set, the row asks whether the node already standing there gives way to the seed or blocks it.
  struct Case {
    const char* ground;
    Face face;
    const char* above;  // nullptr: air
    bool sown;
  };
  const Case cases[] = {
      {"farming:soil", Face::PosY, nullptr, true},
      {"farming:soil_wet", Face::PosY, nullptr, true},
      {"farming:dry_soil", Face::PosY, nullptr, true},
      {"farming:desert_sand_soil_wet", Face::PosY, nullptr, true},
      // Grass may be built over.
      {"farming:soil", Face::PosY, "default:grass_3", true},
      {"default:dirt", Face::PosY, nullptr, false},
      {"default:stone", Face::PosY, nullptr, false},
      {"farming:soil", Face::PosX, nullptr, false},
      {"farming:soil", Face::PosY, "default:torch", false},
  };
  for (const Case& c : cases) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    auto sam = player_near(s, pos);
    ground_at(s, pos, c.ground);
    if (c.above) s.set_node(pos + UP, Node(c.above, 0, 1));
    sam.give("farming:seed_wheat 5").place(pos, c.face);
    const Node seed = s.node(pos + UP);
    EXPECT_EQ(seed.name == "farming:seed_wheat", c.sown) << c.ground;
    // A seed is used up only by a successful sowing: the stack of 5 drops to 4, and stays at 5
    // after a refusal.
    EXPECT_EQ(sam.wielded().count(), c.sown ? 4 : 5) << c.ground;
    // The remaining checks look at the timer and the log line of a sown seed, neither of which
    // applies to a refused row.
    if (!c.sown) continue;
    EXPECT_EQ(seed.param2, 1);  // lying on the floor
    engine::NodeTimerRef timer = s.map().get_node_timer(pos + UP);
    ASSERT_TRUE(timer.is_started());
    // Sowing starts the first full growth interval, 166 to 286 s, and not the shorter 40 to 80 s
    // used for retries.
    EXPECT_GE(timer.get_timeout(), 166);
    EXPECT_LE(timer.get_timeout(), 286);
    // The log must give the position of the seed and not of the farmland clicked: (0,5,0) plus UP
    // is (0,6,0).
    const auto lines = farming_test::action_lines(s);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "sam places node farming:seed_wheat at (0,6,0)"),
        lines.end());
  }
}

TEST(Sowing, CreativePlayersKeepTheirSeeds) {
  TestServer s(options({{"creative_mode", "true"}}));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  ground_at(s, pos, "farming:soil");
  sam.give("farming:seed_cotton 3").place(pos, Face::PosY);
  EXPECT_EQ(s.node(pos + UP).name, "farming:seed_cotton");
  // The count is part of the comparison: all 3 seeds must still be there although one now stands
  // on the farmland.
  EXPECT_EQ(sam.wielded(), ItemStack("farming:seed_cotton", 3));
}

TEST(Sowing, ProtectedPlacesAreReportedAndLeftAlone) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  ground_at(s, pos, "farming:soil");
  // Only the space above is guarded, for every player. The farmland itself is open, so a check of
  // the clicked node alone would let the seed through and fail this test.
  s->core().is_protected = [pos](Pos p, const std::string&) { return p == pos + UP; };
  std::vector<Pos> reports;
  s->hooks().protection_violation.add([&](Pos p, const std::string&) { reports.push_back(p); });
  sam.give("farming:seed_wheat 2").place(pos, Face::PosY);
  EXPECT_EQ(s.node(pos + UP).name, "air");
  EXPECT_EQ(sam.wielded().count(), 2);
  // Comparing the whole list checks the position and also that there is no second report.
  EXPECT_EQ(reports, std::vector<Pos>{pos + UP});
}

TEST(Sowing, ANodeWithARightClickHandlerGetsTheClickUnlessSneaking) {
  // Declared before the server, so it is destroyed after it: the handler registered below keeps a
  // reference to this counter for as long as the server lives.
  int clicks = 0;
  TestServer s(options({}, [&clicks](engine::Server& srv) {
    engine::NodeDef button;
    button.groups = {{"soil", 3}};  // sowable too, so that sneaking sows
    button.on_rightclick = [&clicks](Pos, const Node&, engine::ObjectRef, ItemStack stack,
                                     const engine::PointedThing&) {
      ++clicks;
      // The stack goes back unchanged, so both seeds are still in hand for the sneaking click
      // further down.
      return stack;
    };
    srv.content().register_node("test:button", std::move(button));
  }));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  ground_at(s, pos, "test:button");
  sam.give("farming:seed_wheat 2").place(pos, Face::PosY);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(s.node(pos + UP).name, "air");
  // The same click while sneaking passes the handler by: the counter stays at 1 and the seed is
  // sown, which the node's soil group allows.
  sam.sneak().place(pos, Face::PosY);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(s.node(pos + UP).name, "farming:seed_wheat");
}

// ---- growth ----

TEST(Growth, SeedsGerminateOnTheirFertileFarmlandInAnyLight) {
  // param2 follows the plant's place_param2: wheat sprouts with 3, cotton sets none and ends up
  // with 0, and a seed that stays a seed keeps the 1 it was placed with.
  struct Case {
    const char* seed;
    const char* ground;
    bool dark;
    const char* result;  // nullptr: stays a seed, without a timer
    int param2;
  };
  // Fertility decides the outcome: wheat lists grassland only, so desert farmland leaves it a
  // seed, while cotton lists grassland and desert and sprouts on both. Wet or dry makes no
  // difference at this step.
  const Case cases[] = {
      {"farming:seed_wheat", "farming:soil", false, "farming:wheat_1", 3},
      {"farming:seed_wheat", "farming:soil_wet", true, "farming:wheat_1", 3},
      {"farming:seed_wheat", "farming:dry_soil", true, "farming:wheat_1", 3},
      {"farming:seed_wheat", "farming:desert_sand_soil_wet", false, nullptr, 1},
      {"farming:seed_cotton", "farming:desert_sand_soil", false, "farming:cotton_1", 0},
      {"farming:seed_cotton", "farming:dry_soil_wet", true, "farming:cotton_1", 0},
  };
  for (const Case& c : cases) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    player_near(s, pos);
    ground_at(s, pos, c.ground);
    s.set_node(pos + UP, Node(c.seed, 0, 1));
    // Midnight, the same hour that stops wheat_3 from growing in StagesNeedWetFarmlandAndLight; a
    // seed must sprout regardless.
    if (c.dark) s->set_time_of_day(0.0);
    // The growth step is called directly, so the result can be read at once without stepping the
    // server through a whole interval.
    farming_of(s).grow_plant(pos + UP, 0);
    const Node n = s.node(pos + UP);
    EXPECT_EQ(n.name, c.result ? c.result : c.seed) << c.seed << " on " << c.ground;
    EXPECT_EQ(n.param2, c.param2) << c.seed << " on " << c.ground;
    engine::NodeTimerRef timer = s.map().get_node_timer(pos + UP);
    // On infertile ground no timer is left running, so the seed does not keep trying; after
    // sprouting, the new stage must have a timer of its own or growth would end there.
    EXPECT_EQ(timer.is_started(), c.result != nullptr) << c.seed << " on " << c.ground;
    if (c.result) {
      EXPECT_GE(timer.get_timeout(), 166);
      EXPECT_LE(timer.get_timeout(), 286);
    }
  }
}

TEST(Growth, ASeedOverAnUnloadedBlockTriesAgainLater) {
  TestServer s(options());
  const Pos pos{0, 16, 0};  // the lowest node of its block
  player_near(s, pos);
  s.set_node(pos - UP, Node("farming:soil"));
  s.set_node(pos, Node("farming:seed_wheat", 0, 1));
  // Blocks are 16 nodes high, so y = 16 starts one block and the farmland at y = 15 belongs to the
  // one beneath. Deleting that block takes away the ground but leaves the seed loaded.
  const Pos below = engine::block_of(pos - UP);
  s.map().delete_blocks(below, below);
  // Guards the premise: if the farmland were still loaded, the call below would simply germinate
  // the seed and the test would prove nothing about missing ground.
  ASSERT_FALSE(s.map().get_node_or_nil(pos - UP));
  farming_of(s).grow_plant(pos, 0);
  EXPECT_EQ(s.map().get_node(pos).name, "farming:seed_wheat");
  engine::NodeTimerRef timer = s.map().get_node_timer(pos);
  ASSERT_TRUE(timer.is_started());
  // The short retry interval. An unknown ground must not be treated like an infertile one, which
  // would leave the seed without any timer.
  EXPECT_GE(timer.get_timeout(), 40);
  EXPECT_LE(timer.get_timeout(), 80);
}

TEST(Growth, StagesNeedWetFarmlandAndLight) {
  // Each row other than the growing ones spoils a single condition, so a failure points at the
  // check that is broken; what labels it in the output.
  struct Case {
    const char* what;
    const char* ground;
    double time_of_day;
    bool enclosed;  // stone all round: no light
    bool grows;
  };
  // Wheat needs a light of at least 13. The early morning row gives 12, one too little, and so
  // tests the lower limit itself.
  const Case cases[] = {
      {"wet farmland in full daylight", "farming:soil_wet", 0.5, false, true},
      {"wet savanna farmland", "farming:dry_soil_wet", 0.5, false, true},
      {"dry farmland", "farming:soil", 0.5, false, false},
      {"untilled dirt", "default:dirt", 0.5, false, false},
      {"at midnight", "farming:soil_wet", 0.0, false, false},
      {"in the early morning light, 12", "farming:soil_wet", 0.25, false, false},
      {"walled in", "farming:soil_wet", 0.5, true, false},
  };
  for (const Case& c : cases) {
    TestServer s(options());
    const Pos pos{0, 5, 0};
    player_near(s, pos);
    ground_at(s, pos, c.ground);
    const Pos plant = pos + UP;
    s.set_node(plant, Node("farming:wheat_3", 0, 3));
    // Four sides and the top are closed with stone; the farmland closes the bottom. Leaving one
    // side open would let daylight in at noon.
    if (c.enclosed)
      for (Pos d : {Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}, Pos{0, 1, 0}})
        s.set_node(plant + d, Node("default:stone"));
    s->set_time_of_day(c.time_of_day);
    farming_of(s).grow_plant(plant, 0);
    EXPECT_EQ(s.node(plant).name, c.grows ? "farming:wheat_4" : "farming:wheat_3") << c.what;
    // The timer runs on in both cases. A stage that grew waits a full interval of 166 to 286 s,
    // and one that was held back asks again after 40 to 80 s.
    engine::NodeTimerRef timer = s.map().get_node_timer(plant);
    ASSERT_TRUE(timer.is_started()) << c.what;
    EXPECT_GE(timer.get_timeout(), c.grows ? 166 : 40) << c.what;
    EXPECT_LE(timer.get_timeout(), c.grows ? 286 : 80) << c.what;
  }
}

TEST(Growth, ARetryingStageGrowsOnceTheSoilIsWet) {
  // The server advances in steps of 1 s, which is why one second beyond the longest retry is
  // enough in the last wait.
  TestServer s(options({{"dedicated_server_step", "1"}}));
  const Pos pos{0, 5, 0};
  player_near(s, pos);
  ground_at(s, pos, "farming:soil");
  const Pos plant = pos + UP;
  s.set_node(plant, Node("farming:cotton_5"));
  farming_of(s).grow_plant(plant, 0);
  // Two retries at most 80 s each, still dry: no growth.
  s.step(160);
  EXPECT_EQ(s.node(plant).name, "farming:cotton_5");
  // Only the ground is changed. The plant is not touched and grow_plant is not called again, so
  // any growth has to come from the retry timer that is already running.
  s.set_node(pos, Node("farming:soil_wet"));
  farming_test::walled_water(s, pos + Pos{2, 0, 0});  // keeps it wet
  // A retry is due within 80 s, so 81 s cover it. After growing, the next interval is at least 166
  // s, so the plant can't get past cotton_6 in this time.
  s.step(81);
  EXPECT_EQ(s.node(plant).name, "farming:cotton_6");
}

TEST(Growth, TheRipeStageNeitherGrowsNorTicks) {
  TestServer s(options());
  const Pos pos{0, 5, 0};
  player_near(s, pos);
  ground_at(s, pos, "farming:soil_wet");
  s.set_node(pos + UP, Node("farming:wheat_8", 0, 3));
  farming_of(s).grow_plant(pos + UP, 0);
  EXPECT_EQ(s.node(pos + UP).name, "farming:wheat_8");
  // No timer is the sign of a finished plant; a ripe stage that kept one would go on ticking for
  // nothing.
  EXPECT_FALSE(s.map().get_node_timer(pos + UP).is_started());
}

TEST(Growth, FromSowingToRipenessTakesEightGrowthIntervals) {
  // Each of the 8 steps (germination and 7 stages) takes 166 to 286 s.
  TestServer s(options({{"dedicated_server_step", "1"}}));
  const Pos pos{0, 5, 0};
  auto sam = player_near(s, pos);
  ground_at(s, pos, "farming:soil_wet");
  farming_test::walled_water(s, pos + Pos{2, 0, 0});  // keeps the farmland wet
  // Sown by a player instead of set directly, because it is the placing that starts the first
  // timer; nothing in this test calls grow_plant.
  sam.give("farming:seed_wheat").place(pos, Face::PosY);
  ASSERT_EQ(s.node(pos + UP).name, "farming:seed_wheat");
  // 8 * 166 - 2 = 1326 s, just short of the 1328 s that the fastest possible growth takes.
  s.step(8 * 166 - 2);
  EXPECT_NE(s.node(pos + UP).name, "farming:wheat_8");
  // Another 8 * 120 + 4 = 964 s bring the total to 2290 s, just past the slowest possible growth
  // of 8 * 286 = 2288 s.
  s.step(8 * (286 - 166) + 4);
  EXPECT_EQ(s.node(pos + UP).name, "farming:wheat_8");
  // Confirms that the water kept the farmland wet for the whole run; had it dried out, the stages
  // would have been held back by retries.
  EXPECT_EQ(s.node(pos).name, "farming:soil_wet");
}

// ---- the registry ----

TEST(PlantRegistry, HoldsWheatAndCottonWithTheirDefaultsFilled) {
  TestServer s(options());
  const auto& plants = farming_of(s).registered_plants;
  std::vector<std::string> keys;
  for (const auto& [k, v] : plants) keys.push_back(k);
  // The keys carry no package prefix, and the comparison is ordered, with cotton ahead of wheat.
  EXPECT_EQ(keys, (std::vector<std::string>{"cotton", "wheat"}));
  const farming::PlantDef& wheat = plants.at("wheat");
  EXPECT_EQ(wheat.steps, 8);
  EXPECT_EQ(wheat.minlight, 13);
  EXPECT_EQ(wheat.maxlight, 14);
  EXPECT_EQ(wheat.place_param2, 3);
  EXPECT_EQ(wheat.fertility, (std::vector<std::string>{"grassland"}));
  EXPECT_EQ(plants.at("cotton").fertility, (std::vector<std::string>{"grassland", "desert"}));

  // The stage nodes carry what the animals read: the plant's group by stage and place_param2.
  for (int i = 1; i <= 8; ++i) {
    const std::string stage = "farming:wheat_" + std::to_string(i);
    const engine::NodeDef* def = s.content().find_node(stage);
    ASSERT_NE(def, nullptr) << stage;
    // The rating of the "wheat" group is the stage number itself, 1 for wheat_1 up to 8 for
    // wheat_8, so a reader can tell ripeness from the group alone.
    EXPECT_EQ(engine::group_rating(def->groups, "wheat"), i);
    EXPECT_EQ(engine::group_rating(def->groups, "plant"), 1);
    EXPECT_EQ(def->place_param2, 3);
    // Cotton leaves place_param2 unset, which reads as -1 here; its sprouts therefore get the
    // param2 of 0 expected in the germination table.
    EXPECT_EQ(s.content().find_node("farming:cotton_" + std::to_string(i))->place_param2, -1);
  }
  EXPECT_EQ(s.content().find_node("farming:wheat_9"), nullptr);
  // Each fertility entry becomes a group on the seed item: cotton has "desert" among its entries
  // and gets the group, wheat does not and rates 0.
  EXPECT_EQ(s.content().get_item_group("farming:seed_cotton", "desert"), 1);
  EXPECT_EQ(s.content().get_item_group("farming:seed_wheat", "desert"), 0);
  EXPECT_EQ(s.content().get_item_group("farming:wheat", "food_wheat"), 1);
  EXPECT_EQ(s.content().get_item_group("farming:wheat", "flammable"), 4);
}

TEST(PlantRegistry, RegistrationFillsDefaultsAndNeedsSteps) {
  // Both results are filled inside the registration callback and read after the server is up, so
  // they live outside it and are captured by reference.
  std::optional<farming::PlantNames> bean, none;
  TestServer s(options({}, [&](engine::Server& srv) {
    auto& f = srv.package<farming::Farming>();
    farming::PlantDef one;
    // The number of steps is the one field set here, so each of the other values checked below is
    // a default filled in by register_plant.
    one.steps = 1;
    bean = f.register_plant("test:bean", one);
    // A definition without steps is refused: the call returns an empty optional, and the checks
    // below find neither a seed item nor a registry entry for it.
    none = f.register_plant("test:pea", farming::PlantDef{});
  }));
  ASSERT_TRUE(bean);
  // The seed's name puts "seed_" between prefix and plant, test:bean giving test:seed_bean, while
  // the harvest keeps the plant's own name.
  EXPECT_EQ(bean->seed, "test:seed_bean");
  EXPECT_EQ(bean->harvest, "test:bean");
  EXPECT_FALSE(none);
  EXPECT_EQ(s.content().find_item("test:seed_pea"), nullptr);
  EXPECT_EQ(farming_of(s).registered_plants.count("pea"), 0u);

  const farming::PlantDef& def = farming_of(s).registered_plants.at("bean");
  EXPECT_EQ(def.description, "Seed");
  // The default is the plant's name without its prefix and with a capital letter: "bean" becomes
  // "Bean".
  EXPECT_EQ(def.harvest_description, "Bean");
  EXPECT_EQ(def.inventory_image, "unknown_item.png");
  // The default lower limit is 1, far below the 13 that wheat asks for, so a plant that needs
  // daylight has to say so.
  EXPECT_EQ(def.minlight, 1);
  EXPECT_EQ(def.maxlight, 14);
  EXPECT_EQ(def.fertility, std::vector<std::string>{});
  EXPECT_EQ(s.content().get_item_group("test:bean", "flammable"), 2);
  EXPECT_EQ(s.content().find_item("test:bean")->description, "Bean");

  // A single stage is ripe at once and drops harvest and seed at rarities 1 and 2.
  const engine::NodeDef* stage = s.content().find_node("test:bean_1");
  ASSERT_NE(stage, nullptr);
  ASSERT_EQ(stage->drop.kind, engine::NodeDrop::Kind::List);
  std::vector<std::pair<std::string, int>> drops;
  // Each entry is reduced to its first item and its rarity, so the expected list can be written as
  // plain pairs; the order of the entries counts too.
  for (const engine::DropEntry& e : stage->drop.items) drops.emplace_back(e.items.at(0), e.rarity);
  EXPECT_EQ(drops,
            (std::vector<std::pair<std::string, int>>{
                {"test:bean", 1}, {"test:bean", 2}, {"test:seed_bean", 1}, {"test:seed_bean", 2}}));
  EXPECT_EQ(s.content().find_node("test:bean_2"), nullptr);
}

TEST(PlantRegistry, StoredSeedsAndUnripeStagesGetATimerWhenLoaded) {
  TestServer s(options());
  // If no loader has this name the pointer stays null and the ASSERT below stops the test before
  // it is dereferenced.
  const engine::LbmDef* lbm = nullptr;
  for (const auto& l : s.content().lbms())
    if (l->name == "farming:start_nodetimer_wheat") lbm = l.get();
  ASSERT_NE(lbm, nullptr);
  // Not run at each load: a plant gets its timer once, and a growth timer already running is not
  // restarted whenever its block comes back.
  EXPECT_FALSE(lbm->run_at_every_load);
  // The seed comes first, then stages 1 to 7. Stage 8 is missing on purpose, since the ripe stage
  // must not tick.
  std::vector<std::string> expected{"farming:seed_wheat"};
  for (int i = 1; i <= 7; ++i) expected.push_back("farming:wheat_" + std::to_string(i));
  EXPECT_EQ(lbm->nodenames, expected);

  const Pos pos{0, 5, 0};
  player_near(s, pos);
  s.set_node(pos, Node("farming:wheat_2", 0, 3));
  // Calls the loader's action by hand, as if the block with this stage had just been loaded; it
  // starts the short interval of 40 to 80 s.
  lbm->action(pos, s.node(pos), 0);
  engine::NodeTimerRef timer = s.map().get_node_timer(pos);
  ASSERT_TRUE(timer.is_started());
  EXPECT_GE(timer.get_timeout(), 40);
  EXPECT_LE(timer.get_timeout(), 80);
}

TEST(StageDrops, RipeStagesAlwaysGiveHarvestAndSeed) {
  TestServer s(options());
  bool saw_one = false, saw_two = false;
  // The second item of each kind drops by chance. With even odds, 200 draws make it practically
  // impossible to miss either count, so the two flags can be required without making the test
  // flaky.
  for (int draw = 0; draw < 200; ++draw) {
    const auto drops = s->core().get_node_drops(Node("farming:wheat_8", 0, 3), "");
    int wheat = 0, seeds = 0;
    for (const ItemStack& d : drops) {
      if (d.name() == "farming:wheat") wheat += d.count();
      if (d.name() == "farming:seed_wheat") seeds += d.count();
    }
    // The entry of rarity 1 drops in every draw and the entry of rarity 2 in about half of them,
    // so each kind comes to 1 or 2 items, never 0 or 3.
    ASSERT_GE(wheat, 1);
    ASSERT_LE(wheat, 2);
    ASSERT_GE(seeds, 1);
    ASSERT_LE(seeds, 2);
    saw_one = saw_one || wheat == 1;
    saw_two = saw_two || wheat == 2;
  }
  EXPECT_TRUE(saw_one);
  EXPECT_TRUE(saw_two);

  // The rarities fall from 8 on the first stage to 1 on the last.
  for (int i = 1; i <= 8; ++i) {
    const engine::NodeDef* def = s.content().find_node("farming:cotton_" + std::to_string(i));
    ASSERT_EQ(def->drop.items.size(), 4u);
    // Rarity n means a chance of one in n. Stage 1 has 9 - 1 = 8 and 16 for its first two entries,
    // stage 8 has 1 and 2.
    EXPECT_EQ(def->drop.items[0].rarity, 9 - i);
    EXPECT_EQ(def->drop.items[1].rarity, 2 * (9 - i));
  }
}

}  // namespace
