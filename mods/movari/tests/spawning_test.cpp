// Spawning: spawn eggs and items, spawn markers and the "Movari Spawning" callback, the area
// spawner around players and the generation-time spawner.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/mapgen/mapgen.h"
#include "engine/world/voxel_manip.h"
#include "mods/movari/tests/fixture.h"

namespace {

using namespace movari_test;
using engine::ObjectRef;
using engine::Pos;
using engine::testing::TestServer;
using movari::Mob;

// Filters by entity name, so other objects in the radius, such as a player, do not affect the
// counts. The result keeps the order in which the search returned the objects, and
// SpawnMarkers.TurnIntoMobs relies on that when it takes the last one.
std::vector<ObjectRef> mobs_near(TestServer& s, Vec3 pos, double r,
                                 const std::string& name = "test:mob") {
  std::vector<ObjectRef> out;
  for (const ObjectRef& o : s->objects().get_objects_inside_radius(pos, r))
    if (o.get_entity_name() == name) out.push_back(o);
  return out;
}

TEST(SpawnNames, DisplayNames) {
  struct Case {
    const char* entity;
    const char* shown;
  };
  // The part up to the colon is dropped, underscores become spaces and a letter that starts a word
  // is raised, also after a hyphen. In "a_2b" the second word starts with a digit, so its b stays
  // small, and a name without a colon is used whole.
  const Case cases[] = {{"wildkin:tropical_fish", "Tropical Fish"},
                        {"wildkin:bat", "Bat"},
                        {"test:a_2b", "A 2b"},
                        {"test:x-ray", "X-Ray"},
                        {"plain", "Plain"}};
  for (const Case& c : cases) EXPECT_EQ(movari::Movari::format_name(c.entity), c.shown);
}

// ---- Eggs and items ----

struct ItemCase {
  const char* name;
  bool egg;
  bool creative_setting = false;
  bool creative_by_query = false;  // the player counts as creative through the query only
  bool consume_in_creative = false;
  // Whether placing takes one from the stack. It has no default, unlike the flags before it, so
  // each case spells out all its fields.
  bool used;
};

TEST(SpawnItems, WhenTheyAreUsedUp) {
  // Eggs and items follow different rules. An egg is kept only under the creative_mode setting,
  // and the query alone does not save it. An item is kept when the query says creative, unless
  // consume_in_creative is set.
  const ItemCase cases[] = {
      {"egg in survival", true, false, false, false, true},
      {"egg with the creative setting", true, true, false, false, false},
      {"egg, creative by the query only", true, false, true, false, true},
      {"item in survival", false, false, false, false, true},
      {"item, creative by the query", false, false, true, false, false},
      {"item consumed in creative", false, false, true, true, true},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    WorldSetup setup;
    if (c.creative_setting) setup.settings.emplace_back("creative_mode", "true");
    setup.load = [c](engine::Server& s, movari::Movari& m) {
      m.register_mob("test:mob", basic_def());
      if (c.egg) {
        m.register_spawn_egg("test:mob", "ff0000", "00ff00");
      } else {
        movari::SpawnItemDef item;
        item.col1 = "112233";
        item.col2 = "445566";
        item.consume_in_creative = c.consume_in_creative;
        m.register_spawn_item("test:mob", item);
      }
      if (c.creative_by_query) {
        // The earlier query is copied into the replacement, which answers true for "watcher"
        // itself and passes other names on. The setting stays off, so the two sources of creative
        // mode can be told apart.
        auto previous = s.core().is_creative_enabled;
        s.core().is_creative_enabled = [previous](const std::string& name) {
          return name == "watcher" || previous(name);
        };
      }
    };
    TestServer s(options(setup));
    auto w = watcher(s, {0, 1, -3});
    stone_floor(s, 4);
    const engine::ItemDef* def = s.content().find_item("test:spawn_mob");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->description, "Spawn Mob");
    // The colours are registered without a leading #, while the image modifier is expected with
    // one. Only the first colour is looked for, and find gives npos when it is absent.
    EXPECT_NE(def->inventory_image.find(c.egg ? "^[multiply:#ff0000" : "^[multiply:#112233"),
              std::string::npos);
    w.give("test:spawn_mob 2");
    w.place({0, 0, 0}, engine::Face::PosY);
    EXPECT_EQ(mobs_near(s, {0, 1, 0}, 2).size(), 1u);
    // The stack started at 2, so a used one leaves 1 and a kept one leaves 2. The mob must appear
    // in both cases.
    EXPECT_EQ(w.wielded().count(), c.used ? 1 : 2);
  }
}

TEST(SpawnItems, EggAgainstAWallSide) {
  WorldSetup setup;
  setup.load = [](engine::Server&, movari::Movari& m) {
    m.register_mob("test:mob", basic_def());
    // With both colours empty, the given image is expected unchanged as the inventory image,
    // without any colour modifier.
    m.register_spawn_egg("test:mob", "", "", "egg.png");
  };
  TestServer s(options(setup));
  auto w = watcher(s, {0, 1, -3});
  stone_floor(s, 4);
  s.set_node({2, 1, 0}, engine::Node("test:stone"));
  EXPECT_EQ(s.content().find_item("test:spawn_mob")->inventory_image, "egg.png");
  w.give("test:spawn_mob");
  // Pointing at the negative x face of the node at x = 2 selects the free node beside it, so the
  // mob belongs at x = 1 and not on top of the stone.
  w.place({2, 1, 0}, engine::Face::NegX);
  const std::vector<ObjectRef> found = mobs_near(s, {1, 1, 0}, 1);
  ASSERT_EQ(found.size(), 1u);
  // The node above the floor spans y 0.5 to 1.5, so 0.6 puts the mob 0.1 above the ground instead
  // of at the node's centre.
  EXPECT_EQ(found[0].get_pos(), (Vec3{1, 0.6, 0}));
  // The yaw is a whole number from 1 to 6, and its exact value is not fixed, so the test checks
  // for a whole number and the range.
  const double yaw = found[0].get_yaw();
  EXPECT_EQ(yaw, std::floor(yaw));
  EXPECT_GE(yaw, 1);
  EXPECT_LE(yaw, 6);
}

TEST(SpawnItems, ProtectionAndAntispam) {
  WorldSetup setup;
  setup.load = [](engine::Server& s, movari::Movari& m) {
    m.register_mob("test:mob", basic_def());
    movari::SpawnItemDef item;
    item.antispam = true;
    item.item.description = "Own Words";
    m.register_spawn_item("test:mob", item);
    // Adds a protected region from x = 3 onwards and leaves other positions to the earlier check.
    // The placement at x = 0 therefore stays allowed in the same world.
    auto previous = s.core().is_protected;
    s.core().is_protected = [previous](Pos pos, const std::string& name) {
      return pos.x >= 3 || previous(pos, name);
    };
  };
  TestServer s(options(setup));
  auto w = watcher(s, {0, 1, -3});
  stone_floor(s, 4);
  EXPECT_EQ(s.content().find_item("test:spawn_mob")->description, "Own Words");
  w.give("test:spawn_mob 5");
  w.place({3, 0, 0}, engine::Face::PosY);
  EXPECT_TRUE(mobs_near(s, {3, 1, 0}, 2).empty());
  // A refused placement must cost nothing: the stack is still 5 and no mob was added.
  EXPECT_EQ(w.wielded().count(), 5);
  w.place({0, 0, 0}, engine::Face::PosY);
  // The second placement meets the mob from the first. With antispam set it adds nothing and takes
  // nothing, which gives one mob and a count going from 5 to 4, not 3.
  w.place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(mobs_near(s, {0, 1, 0}, 2).size(), 1u);
  EXPECT_EQ(w.wielded().count(), 4);
  const ObjectRef placed = mobs_near(s, {0, 1, 0}, 2)[0];
  EXPECT_EQ(placed.get_pos(), (Vec3{0, 0.51, 0}));
}

// ---- Markers ----

TEST(SpawnMarkers, TurnIntoMobs) {
  struct Case {
    const char* name;
    std::string mob;
    // An empty optional leaves the metadata key unset, which is a different input from a stored 0.
    // Both are expected to give a single mob.
    std::optional<int> cluster;
    size_t spawned;
    // An empty string means that the log is not checked for this case.
    const char* log;
  };
  const Case cases[] = {
      {"no cluster", "test:mob", std::nullopt, 1, "[Movari] Spawned a test:mob at (2,1,0)"},
      {"cluster 0", "test:mob", 0, 1, "[Movari] Spawned a test:mob at (2,1,0)"},
      {"cluster 5", "test:mob", 5, 5, "[Movari] Spawned 5 test:mob at (2,1,0)"},
      {"no mob named", "", 3, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spawn hook holds references to these two vectors. They are declared before the server,
    // so they are destroyed after it and outlive the hook.
    std::vector<ObjectRef> hooked;
    std::vector<Vec3> hooked_at;
    WorldSetup setup;
    setup.settings.emplace_back("movari_spawn_interval", "1");
    setup.load = [&](engine::Server&, movari::Movari& m) {
      m.register_mob("test:mob", basic_def());
      m.register_on_spawn("test:mob", [&](Mob& mob, Vec3 pos) {
        hooked.push_back(mob.object());
        hooked_at.push_back(pos);
      });
    };
    TestServer s(options(setup));
    watcher(s, {0, 1, -3});
    stone_floor(s, 4);
    s.log().start_capture();
    s.set_node({2, 1, 0}, engine::Node("movari:spawn_node"));
    if (!c.mob.empty()) s.meta({2, 1, 0}).set_string("mob", c.mob);
    if (c.cluster) s.meta({2, 1, 0}).set_int("cluster", *c.cluster);
    // The spawn interval is set to 1 second, so a step of 1.2 carries the world past one run of
    // the marker callback.
    s.step(1.2);
    // The marker goes away even when it names no mob, so an unusable one does not stay in the
    // world.
    EXPECT_EQ(s.node({2, 1, 0}).name, "air");
    const std::vector<ObjectRef> spawned = mobs_near(s, {2, 1, 0}, 2);
    EXPECT_EQ(spawned.size(), c.spawned);
    if (*c.log) {
      EXPECT_TRUE(s.log().captured_contains(engine::LogLevel::Action, c.log));
    }
    if (c.spawned > 0) {
      // The hook runs once per marker and not once per mob: a cluster of 5 still gives one call,
      // and that call receives the marker's position.
      ASSERT_EQ(hooked.size(), 1u);
      EXPECT_EQ(hooked[0], spawned.back());  // only the last of a cluster
      EXPECT_EQ(hooked_at[0], (Vec3{2, 1, 0}));
    } else {
      EXPECT_TRUE(hooked.empty());
    }
  }
}

TEST(SpawnMarkers, ClusterIsHeldToTheLargestGroupTheRulesAskFor) {
  struct Case {
    const char* name;
    bool own_rule;  // the marker's mob has a rule of its own (largest group 4)
    int64_t cluster;
    size_t spawned;
  };
  // The limit is the largest group of the mob's own rule, or of any rule if it has none. A cluster
  // of 3 stays 3 under a limit of 4, 20000 is cut to 4, and without an own rule 20000 is cut to
  // the 6 of test:other.
  const Case cases[] = {
      {"within the rule's groups", true, 3, 3},
      {"far beyond the rule's groups", true, 20000, 4},
      {"no rule of its own: the largest group of any rule", false, 20000, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldSetup setup;
    setup.settings.emplace_back("movari_spawn_interval", "1");
    setup.load = [&c](engine::Server&, movari::Movari& m) {
      m.register_mob("test:mob", basic_def());
      m.register_mob("test:other", basic_def());
      // One rule object serves both registrations, with max_group changed in between. The first
      // must keep its 4 after the change to 6, or the second case would spawn 6.
      movari::SpawnDef rule;
      rule.max_group = 4;
      if (c.own_rule) m.register_mob_spawn("test:mob", rule);
      rule.max_group = 6;
      m.register_mob_spawn("test:other", rule);
    };
    TestServer s(options(setup));
    watcher(s, {0, 1, -3});
    stone_floor(s, 4);
    s.set_node({2, 1, 0}, engine::Node("movari:spawn_node"));
    s.meta({2, 1, 0}).set_string("mob", "test:mob");
    s.meta({2, 1, 0}).set_int("cluster", c.cluster);
    s.step(1.2);
    EXPECT_EQ(s.node({2, 1, 0}).name, "air");
    EXPECT_EQ(mobs_near(s, {2, 1, 0}, 2).size(), c.spawned);
  }
}

// ---- The area spawner ----

// A plain of one node at y = 0 over x and z from -r to r, written in one pass.
void plain(TestServer& s, int r, const std::string& node = "test:stone") {
  engine::VoxelManip vm(s.map());
  vm.read_from_map({-r, 0, -r}, {r, 0, r});
  const engine::ContentId id = vm.get_content_id(node);
  for (int z = -r; z <= r; ++z)
    for (int x = -r; x <= r; ++x) vm.set_node_at({x, 0, z}, engine::MapNode{id, 0, 0});
  vm.write_to_map(true);
}

// The height range from -2 to 6 takes in the layer at y = 1, directly above the plain, where
// markers are placed.
std::vector<Pos> markers(TestServer& s, int r) {
  return s.map().find_nodes_in_area({-r, -2, -r}, {r, 6, r}, {"movari:spawn_node"}).positions;
}

struct AreaCase {
  const char* name;
  int nearby_mobs;
  bool expect_markers;
};

TEST(AreaSpawner, MarkersAroundPlayersWithinTheRing) {
  const AreaCase cases[] = {{"free", 0, true}, {"at the cap", 3, false}};
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.name);
    WorldSetup setup;
    // The short spawn step lets the area spawner run many times within the test. The very long
    // spawn interval keeps the marker callback from turning markers into mobs before they are
    // counted.
    setup.settings = {{"movari_spawn_step", "0.5"}, {"movari_spawn_interval", "100000"}};
    setup.load = [](engine::Server& s, movari::Movari& m) {
      m.register_mob("test:mob", basic_def());
      engine::BiomeDef biome;
      biome.name = "test_plain";
      s.mapgen().register_biome(biome);
      movari::SpawnDef rule;
      rule.chance = 1;
      rule.min_light = 0;
      rule.spawn_cluster = true;
      rule.spawn_cap = 3;
      rule.send_debug = true;
      rule.biomes = std::make_shared<std::vector<std::string>>();
      m.register_mob_spawn("test:mob", rule);
      // Filled after registering: the rule holds the caller's own list.
      rule.biomes->push_back("test_plain");
    };
    TestServer s(options(setup));
    auto w = watcher(s, {0, 1, 0});
    // The spawner reaches out to 128 nodes, so a half width of 140 leaves 12 nodes of ground to
    // spare along each axis.
    plain(s, 140);
    // Three mobs near the player reach the spawn_cap of 3, so in that case no marker may appear at
    // all. Zero mobs leave the cap open.
    for (int i = 0; i < c.nearby_mobs; ++i) spawn(s, {double(i), 0.5, 2});
    s.step(5);
    const std::vector<Pos> found = markers(s, 140);
    EXPECT_EQ(!found.empty(), c.expect_markers);
    const std::vector<std::string> chats = w.chats();
    // With send_debug set, the player gets one chat line per marker. At the cap both counts are
    // zero.
    EXPECT_EQ(chats.size(), found.size());
    for (const Pos& p : found) {
      const double d = Vec3(p - Pos{0, 1, 0}).distance({0, 1, 0});
      EXPECT_GE(d, 32);
      EXPECT_LE(d, 128);
      EXPECT_EQ(p.y, 1);
      EXPECT_EQ(s.meta(p).get_string("mob"), "test:mob");
      const int64_t cluster = s.meta(p).get_int("cluster");
      EXPECT_GE(cluster, 1);
      EXPECT_LE(cluster, 4);
    }
    // A search with rfind from position 0 can only match at the very start, so this is a prefix
    // test.
    for (const std::string& line : chats)
      EXPECT_EQ(line.rfind("test:mob spawned at (", 0), 0u) << line;
  }
}

// Registers the world's one biome and answers a rule that goes on at every attempt, in any
// light.
movari::SpawnDef eager_rule(engine::Server& s, const std::string& biome_name) {
  engine::BiomeDef biome;
  biome.name = biome_name;
  s.mapgen().register_biome(biome);
  movari::SpawnDef rule;
  rule.chance = 1;
  rule.min_light = 0;
  return rule;
}

TEST(AreaSpawner, FishAreAddedInTheWaterWithoutAMarker) {
  std::vector<Vec3> hooked_at;
  WorldSetup setup;
  setup.settings = {{"movari_spawn_step", "0.5"}, {"movari_spawn_interval", "100000"}};
  setup.load = [&hooked_at](engine::Server& s, movari::Movari& m) {
    m.register_mob("test:mob", basic_def());
    m.register_on_spawn("test:mob", [&hooked_at](Mob&, Vec3 pos) { hooked_at.push_back(pos); });
    movari::SpawnDef rule = eager_rule(s, "test_sea");
    rule.spawn_in_nodes = true;
    rule.spawn_cluster = true;
    // Fish are added as mobs straight away and could fill a small cap during the test. A cap of
    // 1000 keeps the later attempts going.
    rule.spawn_cap = 1000;
    rule.nodes = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"test:water"});
    m.register_mob_spawn("test:mob", rule);
  };
  TestServer s(options(setup));
  watcher(s, {0, 1, 0});
  plain(s, 140, "test:water");
  s.log().start_capture();
  s.step(3);
  // The water is all still there, and no marker took its place.
  EXPECT_TRUE(markers(s, 140).empty());
  // From -140 to 140 there are 281 nodes to a side, so 78961 water nodes must remain. One replaced
  // node would change the count.
  EXPECT_EQ(
      s.map().find_nodes_in_area({-140, 0, -140}, {140, 0, 140}, {"test:water"}).positions.size(),
      size_t(281 * 281));
  // Without this the loop below would pass on an empty list and check nothing.
  ASSERT_FALSE(hooked_at.empty());
  for (const Vec3& p : hooked_at) {
    EXPECT_EQ(p.y, 0);  // in the water node itself, not above it
    const double d = p.distance({0, 1, 0});
    EXPECT_GE(d, 32);
    EXPECT_LE(d, 128);
    // The members of a school share one position, so a radius of 0.5 around the hooked point is
    // enough to collect them.
    const std::vector<ObjectRef> school = mobs_near(s, p, 0.5);
    EXPECT_GE(school.size(), 1u);
    EXPECT_LE(school.size(), 4u);
    EXPECT_TRUE(s.log().captured_contains(
        engine::LogLevel::Action, "test:mob at " + engine::pos_to_string(engine::to_node_pos(p))));
  }
}

// Stone walls six high over the whole ring around the player, with a chest layer at height 5
// and one-node holes every third node whose grass floor is the only place the rule spawns on:
// group members moved off a hole land inside a wall.
struct WallField {
  // Four nodes more than the spawner's outer distance of 128, so the ring ends inside the field
  // along each axis.
  static constexpr int R = 132;
  // The remainder test also holds for negative coordinates: -3 % 3 is 0, while -4 % 3 is -1 and so
  // not a hole.
  static bool hole(int x, int z) { return x % 3 == 0 && z % 3 == 0; }
  // The order of the tests matters. The floor comes first, then the holes, so a hole stays open
  // through the chest layer: (3,0,0) is grass, (3,5,0) is air and (4,5,0) is a chest.
  static const char* node_at(int x, int y, int z) {
    if (y == 0) return hole(x, z) ? "test:grass" : "test:stone";
    if (hole(x, z)) return "air";
    return y == 5 ? "test:chest" : "test:stone";
  }
  static void build(TestServer& s) {
    engine::VoxelManip vm(s.map());
    vm.read_from_map({-R, 0, -R}, {R, 6, R});
    for (int z = -R; z <= R; ++z)
      for (int y = 0; y <= 6; ++y)
        for (int x = -R; x <= R; ++x)
          vm.set_node_at({x, y, z}, engine::MapNode{vm.get_content_id(node_at(x, y, z)), 0, 0});
    vm.write_to_map(true);
  }
  // Counts per node name over the whole field. A marker that replaced a wall, chest or floor node
  // would lower one of them, so comparing two results covers the field without listing positions.
  static std::map<std::string, int, std::less<>> counts(TestServer& s) {
    return s.map()
        .find_nodes_in_area({-R, 0, -R}, {R, 6, R}, {"test:stone", "test:chest", "test:grass"})
        .counts;
  }
};

TEST(AreaSpawner, MarkersNeverReplaceWallsOrChests) {
  WorldSetup setup;
  // Both timers are set far beyond the test, so spawning happens only through the direct calls to
  // execute_spawns below.
  setup.settings = {{"movari_spawn_step", "100000"}, {"movari_spawn_interval", "100000"}};
  setup.load = [](engine::Server& s, movari::Movari& m) {
    engine::NodeDef grass;
    s.content().register_node("test:grass", grass);
    engine::NodeDef chest;
    s.content().register_node("test:chest", chest);
    engine::ItemDef diamond;
    s.content().register_craftitem("test:diamond", diamond);
    movari::MobDef small = basic_def();
    small.hitbox = {0.15, 0.3};  // fits a hole one node wide
    m.register_mob("test:mob", small);
    movari::SpawnDef rule = eager_rule(s, "test_plain");
    // Equal limits make each group four strong, so members beside the first one are tried as well,
    // and those are the ones that can land in a wall.
    rule.min_group = rule.max_group = 4;
    rule.spawn_cap = 100000;
    rule.nodes = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"test:grass"});
    m.register_mob_spawn("test:mob", rule);
  };
  TestServer s(options(setup));
  auto w = watcher(s, {0, 1, 0});
  WallField::build(s);
  // Chests holding diamonds in the walls of one stretch of the ring.
  std::vector<Pos> chests;
  // This stretch lies about 40 to 65 nodes from the player, well inside the ring. It has 25 by 25
  // columns, of which 8 by 9 are holes, so 553 chests are filled.
  for (int z = -12; z <= 12; ++z)
    for (int x = 40; x <= 64; ++x)
      if (!WallField::hole(x, z)) chests.push_back({x, 5, z});
  for (const Pos& p : chests) {
    engine::Inventory& inv = s.meta(p).inventory();
    inv.set_size("main", 1);
    inv.set_stack("main", 0, engine::ItemStack("test:diamond", 5));
  }
  // Taken after the field is built and before the first spawn attempt, since it is the reference
  // for the comparison below.
  const auto before = WallField::counts(s);

  movari::Movari& m = movari_of(s);
  for (int i = 0; i < 3000; ++i) m.execute_spawns(w.ref());

  EXPECT_EQ(WallField::counts(s), before);
  // Equal counts do not show that a chest kept its contents, so the node and its inventory are
  // checked at each filled position.
  for (const Pos& p : chests) {
    ASSERT_EQ(s.node(p).name, "test:chest");
    EXPECT_EQ(s.meta(p).inventory().get_stack("main", 0).to_string(), "test:diamond 5");
  }
  // The members that landed in a hole got their markers, in the air above the grass.
  const std::vector<Pos> placed =
      s.map()
          .find_nodes_in_area({-WallField::R, 0, -WallField::R}, {WallField::R, 6, WallField::R},
                              {"movari:spawn_node"})
          .positions;
  // Shows that the attempts did place markers. Otherwise unchanged walls would prove nothing.
  EXPECT_FALSE(placed.empty());
  for (const Pos& p : placed) {
    EXPECT_TRUE(WallField::hole(p.x, p.z)) << engine::pos_to_string(p);
    EXPECT_EQ(p.y, 1);
  }
}

TEST(AreaSpawner, NoBiomeNoSpawn) {
  WorldSetup setup;
  setup.settings = {{"movari_spawn_step", "0.5"}, {"movari_spawn_interval", "100000"}};
  setup.load = [](engine::Server&, movari::Movari& m) {
    m.register_mob("test:mob", basic_def());
    movari::SpawnDef rule;
    rule.chance = 1;
    rule.min_light = 0;
    // The stone plain satisfies the node list, the chance is 1 and no light is demanded. The world
    // has no registered biome, and that alone has to stop the spawn.
    rule.nodes = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"test:stone"});
    m.register_mob_spawn("test:mob", rule);
  };
  TestServer s(options(setup));
  watcher(s, {0, 1, 0});
  plain(s, 140);
  EXPECT_FALSE(movari_of(s).get_spawnable_mobs({0, 1, 0}, false));
  s.step(3);
  EXPECT_TRUE(markers(s, 140).empty());
}

TEST(AreaSpawner, WalkableNodesAreListedOnceLoaded) {
  TestServer s(with_mob(basic_def()));
  const std::vector<std::string>& w = movari_of(s).walkable_nodes;
  auto has = [&w](const char* n) { return std::find(w.begin(), w.end(), n) != w.end(); };
  EXPECT_TRUE(has("test:stone"));
  EXPECT_TRUE(has("test:snow"));  // the registered definition is walkable
  EXPECT_FALSE(has("test:water"));
  EXPECT_FALSE(has("air"));
  EXPECT_FALSE(has("ignore"));
  EXPECT_FALSE(has("movari:spawn_node"));
}

// ---- The generation-time spawner ----

struct GenCase {
  const char* name;
  int ground;  // flat ground level
  double min_height;
  std::vector<int> marked;  // which of the generated chunks (0-based) get a marker
  bool spawning = true;     // movari_mapgen_spawning
};

TEST(GenerationSpawner, OneMarkerPerChunkThenAnInterval) {
  // Each index generates a lower and an upper chunk. With ground at 0 the upper chunk of index 0
  // gets a marker, then both chunks of index 1 and the lower one of index 2 use up the interval of
  // 3, so the upper chunk of index 2 is next. With ground at -8 the same holds for the lower
  // chunks.
  const GenCase cases[] = {
      // The countdown falls by one per chunk, upper and lower alike: three chunks after a
      // marker the next one tries again.
      {"ground in the band", 0, 0, {0, 2, 4, 6}},
      {"ground below the band is not scanned", -8, 0, {}},
      {"a lower band finds it", -8, -20, {0, 2, 4, 6}},
      {"switched off", 0, 0, {}, false},
  };
  for (const GenCase& c : cases) {
    SCOPED_TRACE(c.name);
    WorldSetup setup;
    setup.settings = {{"mg_name", "flat"},
                      {"flat_ground_level", std::to_string(c.ground)},
                      {"mg_flags", "nocaves,nodungeons,nodecorations"},
                      {"movari_mapgen_spawn_interval", "3"},
                      {"movari_mapgen_spawning", c.spawning ? "true" : "false"}};
    setup.load = [c](engine::Server& s, movari::Movari& m) {
      m.register_mob("test:mob", basic_def());
      // The flat generator builds its ground from the mapgen_stone alias, so the ground consists
      // of a node that this test world defines.
      s.content().register_alias("mapgen_stone", "test:stone");
      engine::BiomeDef biome;
      biome.name = "test_plain";
      biome.node_top = "test:stone";
      biome.node_filler = "test:stone";
      s.mapgen().register_biome(biome);
      movari::SpawnDef rule;
      rule.spawn_on_gen = true;
      rule.min_height = c.min_height;
      rule.biomes =
          std::make_shared<std::vector<std::string>>(std::vector<std::string>{"test_plain"});
      m.register_mob_spawn("test:mob", rule);
    };
    TestServer s(options(setup));
    // Chunks of one block, generated one after another along x, each holding y -16 .. -1
    // below y 0 .. 15 (the lower one generates first).
    std::vector<int> marked;
    for (int i = 0; i < 8; ++i) {
      const int before =
          int(s.map()
                  .find_nodes_in_area({-16, -16, -16}, {16 * 9, 15, 16}, {"movari:spawn_node"})
                  .positions.size());
      s.map().emerge_block({i, -1, 0});
      s.map().emerge_block({i, 0, 0});
      const std::vector<Pos> now =
          s.map()
              .find_nodes_in_area({-16, -16, -16}, {16 * 9, 15, 16}, {"movari:spawn_node"})
              .positions;
      // The test never steps the server, so earlier markers stay in place and a larger total means
      // that this pair of chunks added one.
      if (int(now.size()) > before) marked.push_back(i);
      for (const Pos& p : now) {
        // A marker stands in the first node above the ground: y = 1 for ground at 0 and y = -7 for
        // ground at -8.
        EXPECT_EQ(p.y, c.ground + 1);
        EXPECT_EQ(s.meta(p).get_string("mob"), "test:mob");
        const int64_t cluster = s.meta(p).get_int("cluster");
        EXPECT_GE(cluster, 1);
        EXPECT_LE(cluster, 4);
      }
    }
    EXPECT_EQ(marked, c.marked);
  }
}

TEST(GenerationSpawner, MarkersOnlyIntoAirAndFishInTheirWater) {
  struct Case {
    const char* name;
    bool snow;  // the ground's top is a snow layer
    bool fish;  // the rule spawns inside water
  };
  const Case cases[] = {
      {"snow on the ground: no marker, the snow stays", true, false},
      {"fish: added in the water, which stays", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldSetup setup;
    setup.settings = {{"mg_name", "flat"},
                      {"flat_ground_level", c.fish ? "-8" : "-1"},
                      {"mg_flags", "nocaves,nodungeons,nodecorations"}};
    setup.load = [c](engine::Server& s, movari::Movari& m) {
      m.register_mob("test:mob", basic_def());
      s.content().register_alias("mapgen_stone", "test:stone");
      s.content().register_alias("mapgen_water_source", "test:water");
      engine::BiomeDef biome;
      biome.name = "test_plain";
      biome.node_top = "test:stone";
      biome.node_filler = "test:stone";
      if (c.snow) biome.node_top = "test:snow";
      s.mapgen().register_biome(biome);
      movari::SpawnDef rule;
      rule.spawn_on_gen = true;
      // Low enough for both grounds, at -1 and at -8, so the height band is not what prevents a
      // marker in the snow case.
      rule.min_height = -20;
      rule.biomes =
          std::make_shared<std::vector<std::string>>(std::vector<std::string>{"test_plain"});
      if (c.fish) {
        rule.spawn_in_nodes = true;
        rule.nodes =
            std::make_shared<std::vector<std::string>>(std::vector<std::string>{"test:water"});
      }
      m.register_mob_spawn("test:mob", rule);
    };
    TestServer s(options(setup));
    // Three blocks of 16 nodes from -16 to 31 make 48 nodes along x and z, which is where the 48 *
    // 48 columns below come from.
    const Pos lo{-16, -16, -16}, hi{31, 15, 31};
    for (int z = -1; z <= 1; ++z)
      for (int y = -1; y <= 0; ++y)
        for (int x = -1; x <= 1; ++x) s.map().emerge_block({x, y, z});
    const std::string top = c.fish ? "test:water" : "test:snow";
    const engine::AreaNodes found = s.map().find_nodes_in_area(lo, hi, {"movari:spawn_node", top});
    // The lookup by at needs an entry for a name that was searched but not found. The result is
    // expected to carry it with a count of 0.
    EXPECT_EQ(found.counts.at("movari:spawn_node"), 0);
    // Every column still has its top layer (snow at y -1; water from y -7 to 1).
    EXPECT_EQ(found.counts.at(top), c.fish ? 48 * 48 * 9 : 48 * 48);
    // From this centre a radius of 40 covers all the generated water, whose farthest corner is
    // about 36 away. In the snow case the same search has to come back empty.
    const std::vector<ObjectRef> fish = mobs_near(s, {8, -7, 8}, 40);
    EXPECT_EQ(!fish.empty(), c.fish);
    for (const ObjectRef& o : fish)
      EXPECT_EQ(s.node(engine::to_node_pos(o.get_pos())).name, "test:water");
  }
}

}  // namespace
