// The world-generation frame: the map-generator roles, the choice of the set by the map
// generator's name, the clearing of what earlier packages registered, and the chunk-size
// rule of the emergent jungle tree.

#include "engine/mapgen/mapgen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/package.h"
#include "mods/default/tests/worldgen_fixture.h"

namespace {

using engine::testing::TestOptions;
using engine::testing::TestServer;

// One expected alias: the role name and the node it must resolve to.
struct Role {
  const char* role;
  const char* node;
};

constexpr Role ROLES[] = {
    {"mapgen_stone", "default:stone"},
    {"mapgen_water_source", "default:water_source"},
    {"mapgen_river_water_source", "default:river_water_source"},
    {"mapgen_lava_source", "default:lava_source"},
    {"mapgen_dirt", "default:dirt"},
    {"mapgen_dirt_with_grass", "default:dirt_with_grass"},
    {"mapgen_sand", "default:sand"},
    {"mapgen_gravel", "default:gravel"},
    {"mapgen_desert_stone", "default:desert_stone"},
    {"mapgen_desert_sand", "default:desert_sand"},
    {"mapgen_dirt_with_snow", "default:dirt_with_snow"},
    {"mapgen_snowblock", "default:snowblock"},
    {"mapgen_snow", "default:snow"},
    {"mapgen_ice", "default:ice"},
    {"mapgen_tree", "default:tree"},
    {"mapgen_leaves", "default:leaves"},
    {"mapgen_apple", "default:apple"},
    {"mapgen_jungletree", "default:jungletree"},
    {"mapgen_jungleleaves", "default:jungleleaves"},
    {"mapgen_junglegrass", "default:junglegrass"},
    {"mapgen_pine_tree", "default:pine_tree"},
    {"mapgen_pine_needles", "default:pine_needles"},
    {"mapgen_cobble", "default:cobble"},
    {"mapgen_stair_cobble", "stairs:stair_cobble"},
    {"mapgen_mossycobble", "default:mossycobble"},
    {"mapgen_stair_desert_stone", "stairs:stair_desert_stone"},
};

// Starts a fresh server for each generator name, because the roles are set up while the packages
// load. All three names must give the same table, although v6 and the other two select different
// sets of ores and decorations.
TEST(MapgenRoles, EveryGeneratorGetsAllRolesNamingTheGameNodes) {
  for (const char* mg_name : {"v6", "biomes", "singlenode"}) {
    TestServer s(default_test::world_with(mg_name));
    const engine::ContentRegistry& c = s.content();
    for (const Role& r : ROLES) {
      // The alias is compared as plain text, so this passes even when the target is not a
      // registered node. The check below proves that the default: targets exist.
      EXPECT_EQ(c.resolve_alias(r.role), r.node) << mg_name << " " << r.role;
      // The stair roles name nodes of the stairs package, which is not loaded here.
      if (std::string(r.node).rfind("default:", 0) == 0) {
        EXPECT_TRUE(c.is_known_node(r.node)) << r.role << " names no node";
      }
    }
  }
}

// A generator name and whether it must select the v6 set. Each name with false must get the
// general set, even if it differs from v6 only by a capital letter or a suffix.
struct Selection {
  const char* mg_name;
  bool v6;
};

TEST(MapgenSelection, OnlyTheExactNameV6GetsTheV6Set) {
  const Selection cases[] = {
      {"v6", true},  {"singlenode", false}, {"flat", false}, {"biomes", false},
      {"V6", false}, {"v6x", false},        {"v7", false},   {"valleys", false},
  };
  for (const Selection& c : cases) {
    // A chunk size of 5 is the smallest of the tested sizes at which the emergent jungle tree is
    // registered, so the general branch can expect the complete decoration list.
    TestServer s(default_test::world_with(c.mg_name, 5));
    const engine::Mapgen& mg = s->mapgen();
    SCOPED_TRACE(c.mg_name);
    if (c.v6) {
      EXPECT_TRUE(mg.registered_biomes().empty());
      EXPECT_EQ(mg.registered_ores().size(), 27u);
      // The lists are compared element by element, so a missing, extra or moved decoration fails
      // here.
      EXPECT_EQ(default_test::decoration_names(mg), default_test::MGV6_DECORATIONS);
      EXPECT_FALSE(mg.get_biome_id("taiga").has_value());
      // This set registers no biomes, so a decoration limited to a biome would refer to something
      // that does not exist.
      for (const engine::DecorationDef& d : mg.registered_decorations())
        EXPECT_TRUE(d.biomes.empty()) << d.name;
    } else {
      EXPECT_EQ(mg.registered_biomes().size(), 43u);
      EXPECT_EQ(mg.registered_ores().size(), 33u);
      EXPECT_EQ(default_test::decoration_names(mg), default_test::GENERAL_DECORATIONS);
      EXPECT_TRUE(mg.get_biome_id("taiga").has_value());
    }
  }
}

TEST(MapgenSelection, TheTwoOreSetsDiffer) {
  // The v6 set has no strata and its own sand blobs; the general set has strata and
  // silver-sand blobs instead.
  auto ore_nodes = [](const char* mg_name) {
    // Scatter ores are left out, which leaves the blobs and strata in the order the generator
    // lists them. Repeated nodes are kept, so a sandstone with two strata must appear twice in the
    // expected list.
    TestServer s(default_test::world_with(mg_name));
    std::vector<std::string> out;
    for (const engine::OreDef& o : s->mapgen().registered_ores())
      if (o.ore_type != engine::OreType::Scatter) out.push_back(o.ore);
    return out;
  };
  EXPECT_EQ(ore_nodes("v6"), (std::vector<std::string>{"default:clay", "default:sand",
                                                       "default:dirt", "default:gravel"}));
  EXPECT_EQ(ore_nodes("biomes"),
            (std::vector<std::string>{"default:silver_sandstone", "default:silver_sandstone",
                                      "default:desert_sandstone", "default:desert_sandstone",
                                      "default:sandstone", "default:clay", "default:silver_sand",
                                      "default:dirt", "default:gravel"}));
}

// A package loading before the base package, registering one of each kind.
class EarlyPackage final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "early"; }
  // The default: nodes named here belong to a package that loads later. At this point the
  // definitions carry them only as text.
  void load() override {
    engine::Mapgen& mg = server().mapgen();
    engine::BiomeDef b;
    b.name = "early_land";
    mg.register_biome(b);
    engine::OreDef o;
    o.name = "early_ore";
    o.ore = "default:gravel";
    o.wherein = {"default:dirt"};
    mg.register_ore(o);
    engine::DecorationDef d;
    d.name = "early:decoration";
    d.place_on = {"default:dirt"};
    d.decoration = {"default:gravel"};
    mg.register_decoration(d);
  }
};

TEST(MapgenClearing, NothingAnEarlierPackageRegisteredSurvivesWhatLaterOnesAddStays) {
  for (const char* mg_name : {"v6", "biomes"}) {
    SCOPED_TRACE(mg_name);
    // The options keep only a pointer to this catalog, so it is declared before the server and
    // outlives it.
    engine::PackageCatalog catalog;
    catalog.push_back({"early", {}, [](engine::Server& s) -> std::unique_ptr<engine::Package> {
                         return std::make_unique<EarlyPackage>(s);
                       }});
    for (const engine::PackageInfo& p : engine::game_catalog()) catalog.push_back(p);
    TestOptions o = default_test::world_with(mg_name);
    o.catalog = &catalog;
    // The early package is named before the base package, so its biome, ore and decoration are
    // already registered when the base package clears the generator.
    o.packages = {"early", "default"};
    // This hook plays the part of a package that loads after the base one: its decoration must
    // survive the clearing.
    o.load = [](engine::Server& s) {
      engine::DecorationDef d;
      d.name = "test:later";
      d.place_on = {"default:dirt_with_grass"};
      d.decoration = {"default:dirt"};
      s.mapgen().register_decoration(d);
    };
    TestServer s(o);
    // Without this check the absence tests below would also pass if the early package had never
    // loaded.
    ASSERT_TRUE(s->has_package("early"));
    const engine::Mapgen& mg = s->mapgen();
    EXPECT_FALSE(mg.get_biome_id("early_land").has_value());
    for (const engine::OreDef& ore : mg.registered_ores()) EXPECT_NE(ore.name, "early_ore");
    EXPECT_FALSE(mg.get_decoration_id("early:decoration").has_value());
    // The later package's decoration comes after the base package's whole set.
    std::vector<std::string> names = default_test::decoration_names(mg);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "test:later");
    // One of the counted names is test:later, so the base package itself contributes 8 decorations
    // for v6 and 42 for biomes at the fixture's default chunk size.
    EXPECT_EQ(names.size(), std::string(mg_name) == "v6" ? 9u : 43u);
  }
}

struct ChunkCase {
  int chunksize;
  bool emergent;
};

TEST(MapgenDecorations, TheEmergentJungleTreeNeedsChunksOfFiveOrMore) {
  // Sizes 4 and 5 stand on either side of the limit, while 1 and 8 check that the result holds
  // further away from it.
  const ChunkCase cases[] = {{1, false}, {4, false}, {5, true}, {8, true}};
  for (const ChunkCase& c : cases) {
    TestServer s(default_test::world_with("biomes", c.chunksize));
    SCOPED_TRACE(c.chunksize);
    std::vector<std::string> expected = default_test::GENERAL_DECORATIONS;
    // Only this one name is taken out. The rest must stay complete and in the same order, so a
    // small chunk size may not affect any other decoration.
    if (!c.emergent) expected = default_test::without(expected, "default:emergent_jungle_tree");
    EXPECT_EQ(default_test::decoration_names(s->mapgen()), expected);
  }
}

}  // namespace
