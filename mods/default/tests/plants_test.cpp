// Cactus, papyrus and the grass-like plants: size variants on placement, their drops, the
// large cactus seedling's timer, digging a papyrus column, and cactus and shrub placement.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/world/map.h"
#include "mods/default/tests/nature_fixture.h"

namespace {

using default_test::base;
using default_test::player_near;
using default_test::still_time;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Acts out the placing, digging and growing of plants on small test servers and reads the results
// back from the map, the inventory, the log and the chat. The usual course is to set the ground
// from the bottom up, let the player act or fire a node timer, and then check. Dug items may land
// in several stacks, so this function adds up the matching ones in "main" and gives 0 when there
// are none.
int count_of(TestPlayer& p, const std::string& name) {
  int n = 0;
  for (const ItemStack& st : p.inv().get_list("main")->items())
    if (st.name() == name) n += st.count();
  return n;
}

struct Kind {
  const char* base;  // the name without its variant number
  int variants;
};
const Kind KINDS[] = {
    {"default:grass_", 5},
    {"default:dry_grass_", 5},
    {"default:fern_", 3},
    {"default:marram_grass_", 3},
};

TEST(GrassPlacing, PlacesARandomSizeAndHandsBackTheFirstVariant) {
  for (const Kind& k : KINDS) {
    TestServer s(still_time());
    TestPlayer sam = player_near(s, {0, 0, 0});
    const std::string first = std::string(k.base) + "1";
    std::set<std::string> sizes;
    // Twelve tries make an all-equal result unlikely: with three equally likely sizes it would
    // happen once in 3^11 = 177147 runs.
    for (int x = 0; x < 12; ++x) {
      s.set_node({x, 0, 0}, Node("default:dirt"));
      sam.set_pos(engine::Vec3{x + 0.5, 0, 2.5});  // within reach of each spot
      sam.give(first + " 10").place({x, 0, 0}, engine::Face::PosY);
      // One item is used up and the rest stay variant 1, whatever size was planted.
      EXPECT_EQ(sam.wielded(), ItemStack(first, 9)) << first;
      sizes.insert(s.node({x, 1, 0}).name);
      // Empties the hand, so the nine left over cannot add to the next ten and upset the count.
      sam.inv().set_stack("main", sam.object().wield_index, ItemStack());
    }
    for (const std::string& name : sizes) {
      // rfind at position 0 is a prefix test. It is fatal because the next line cuts the prefix
      // off and parses the rest: "default:grass_4" yields 4, while "air" would make substr throw.
      ASSERT_EQ(name.rfind(k.base, 0), 0u) << name;
      const int n = std::stoi(name.substr(std::string(k.base).size()));
      EXPECT_GE(n, 1) << name;
      EXPECT_LE(n, k.variants) << name;
    }
    EXPECT_GT(sizes.size(), 1u) << first << ": always the same size";
  }
}

TEST(GrassPlacing, RefusedPlacementKeepsTheWholeStack) {
  struct Case {
    const char* what;
    Pos pointed;
    engine::Face face;
    bool protect;
  };
  // The plant would land one node from the pointed one along the face: at {0, 1, 0} in the first
  // case and at {1, 5, 0} in the second, where the test puts nothing underneath.
  const Case cases[] = {
      {"onto protected ground", {0, 0, 0}, engine::Face::PosY, true},
      {"beside a floating stone, with nothing to hold it", {0, 5, 0}, engine::Face::PosX, false},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    TestPlayer sam = player_near(s, {0, 0, 0});
    s.set_node({0, 0, 0}, Node("default:dirt"));
    s.set_node({0, 5, 0}, Node("default:stone"));
    if (c.protect) s->core().is_protected = [](Pos, const std::string&) { return true; };
    sam.give("default:grass_1 10").place(c.pointed, c.face);
    EXPECT_EQ(sam.wielded(), ItemStack("default:grass_1", 10)) << c.what;
    EXPECT_EQ(s.node(c.pointed + engine::face_dir(c.face)).name, "air") << c.what;
  }
}

// The creative inventory keeps placed items through such a hook.
TEST(GrassPlacing, APlaceHookKeepingTheItemKeepsTheCount) {
  TestServer s(still_time());
  // Returning true makes the placing code keep the item: the plant still appears but the stack
  // stays at 10, where the first placing test is left with 9.
  s->hooks().placenode.add([](Pos, const Node&, engine::ObjectRef, const Node&, const ItemStack&,
                              const engine::PointedThing&) { return true; },
                           "test");
  TestPlayer sam = player_near(s, {0, 0, 0});
  s.set_node({0, 0, 0}, Node("default:dirt"));
  sam.give("default:fern_1 10").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(sam.wielded(), ItemStack("default:fern_1", 10));
  EXPECT_EQ(s.node({0, 1, 0}).name.rfind("default:fern_", 0), 0u);
}

TEST(GrassVariants, HigherVariantsDropTheFirst) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  sam.give("test:pick");
  for (const Kind& k : KINDS)
    for (int v = 2; v <= k.variants; ++v) {
      const std::string name = std::string(k.base) + std::to_string(v);
      const std::string first = std::string(k.base) + "1";
      // Drops are asked for by node name with nothing placed or dug, which covers the 4 + 4 + 2 +
      // 2 = 12 higher variants on one server.
      std::vector<ItemStack> drops = s->core().get_node_drops(Node(name), "test:pick");
      EXPECT_EQ(drops, std::vector<ItemStack>{ItemStack(first)}) << name;
      EXPECT_EQ(s.content().get_item_group(name, "not_in_creative_inventory"), 1) << name;
    }
}

TEST(CactusSeedling, GrowsOnlyOnSandInLight) {
  struct Case {
    const char* ground;
    double time_of_day;
    const char* after;  // at the seedling's position
    double retry;       // the timer started again (0: none)
    bool logged;
  };
  // Dirt kills the seedling even at midday. On sand, darkness just postpones growth by starting
  // the timer again, and light lets it go ahead.
  const Case cases[] = {
      {"default:dirt", 0.5, "air", 0, false},  // dies without a drop
      {"default:sand", 0.0, "default:large_cactus_seedling", 300, false},
      {"default:sand", 0.5, "default:cactus", 0, true},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    const Pos p{0, 10, 0};
    TestPlayer sam = player_near(s, p);
    s->set_time_of_day(c.time_of_day);
    // Stone goes in first so that the sand above it has something to rest on.
    s.set_node(p - Pos{0, 2, 0}, Node("default:stone"));
    s.set_node(p - Pos{0, 1, 0}, Node(c.ground));
    s.set_node(p, Node("default:large_cactus_seedling"));
    engine::NodeTimerRef timer = s.map().get_node_timer(p);
    ASSERT_TRUE(timer.is_started());
    // set_node alone must have started the timer. The wait may fall anywhere from 1859 to 3719, so
    // a range is checked and not one number.
    EXPECT_GE(timer.get_timeout(), 1859);
    EXPECT_LE(timer.get_timeout(), 3719);

    s.log().clear_captured();
    // Replaces the long wait with one that is already due, so a single short step fires it. The
    // log was cleared just before, so the count below sees only what this run writes.
    timer.start(0);
    s.step(0.1);
    const std::string what = std::string(c.ground) + " at " + std::to_string(c.time_of_day);
    EXPECT_EQ(s.node(p).name, c.after) << what;
    // Read through the same handle after the step: 0 where the seedling died or grew, 300 where it
    // waits for light.
    EXPECT_EQ(timer.get_timeout(), c.retry) << what;
    const std::string line =
        "A large cactus seedling grows into a large cactus at " + engine::pos_to_string(p);
    auto lines = default_test::action_lines(s);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), c.logged ? 1 : 0) << what;
    EXPECT_TRUE(s->objects().get_objects_inside_radius(engine::Vec3(p), 1.5).empty())
        << what << ": no dropped seedling";
  }
}

TEST(CactusSeedling, PlacementChecksTheLargeCactusSpace) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  s.set_node({0, -1, 0}, Node("default:stone"));
  s.set_node({0, 0, 0}, Node("default:sand"));
  // Protects a single node, two away in x and z and five above the seedling's spot at {0, 1, 0}. A
  // refusal therefore shows that the check covers the space of the grown cactus and not just the
  // seedling's node.
  s->core().is_protected = [](Pos p, const std::string&) { return p == Pos{2, 6, 2}; };
  sam.give("default:large_cactus_seedling 2").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 1, 0}).name, "air");
  EXPECT_EQ(sam.chats(),
            std::vector<std::string>{"Large Cactus Seedling will intersect protection on growth."});
  s->core().is_protected = [](Pos, const std::string&) { return false; };
  sam.place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:large_cactus_seedling");
  // Two were given, so one left also proves that the refused attempt used none.
  EXPECT_EQ(sam.wielded().count(), 1);
}

TEST(Papyrus, DiggingOneDigsTheColumnAbove) {
  struct Case {
    int dug;  // 0 the lowest of four
    int gained;
  };
  // The dug node and those above it are gained, so gained is 4 - dug: index 1 is height 2, which
  // yields 3 and leaves the node at height 1 standing.
  for (Case c : {Case{0, 4}, Case{3, 1}, Case{1, 3}}) {
    TestServer s(still_time());
    TestPlayer sam = player_near(s, {0, 0, 0});
    s.set_node({0, 0, 0}, Node("default:dirt"));
    for (int y = 1; y <= 4; ++y) s.set_node({0, y, 0}, Node("default:papyrus"));
    sam.give("test:pick").dig({0, 1 + c.dug, 0});
    EXPECT_EQ(count_of(sam, "default:papyrus"), c.gained) << "dug " << c.dug;
    for (int y = 1; y <= 4; ++y)
      EXPECT_EQ(s.node({0, y, 0}).name, y <= c.dug ? "default:papyrus" : "air") << "dug " << c.dug;
  }
}

TEST(Papyrus, RemovedWithoutADiggerLeavesTheColumn) {
  TestServer s(still_time());
  player_near(s, {0, 0, 0});
  s.set_node({0, 0, 0}, Node("default:dirt"));
  for (int y = 1; y <= 3; ++y) s.set_node({0, y, 0}, Node("default:papyrus"));
  // Goes through the map with no player as digger, so the upward digging must not start. The step
  // afterwards gives any delayed effect time to show.
  s.map().remove_node({0, 1, 0});
  s.step(0.1);
  EXPECT_EQ(s.node({0, 2, 0}).name, "default:papyrus");
  EXPECT_EQ(s.node({0, 3, 0}).name, "default:papyrus");
}

TEST(Cactus, PlacedAgainstASideLiesAndNeverGrows) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  // Midday light, sand below and air above are all provided, so a refusal to grow can be put down
  // to the cactus lying.
  s->set_time_of_day(0.5);
  s.set_node({0, -1, 0}, Node("default:stone"));
  s.set_node({0, 0, 0}, Node("default:sand"));
  s.set_node({1, -1, 0}, Node("default:stone"));
  s.set_node({1, 0, 0}, Node("default:sand"));
  s.set_node({0, 1, 0}, Node("default:stone"));
  // Pointing at the +x side of the stone puts the cactus at {1, 1, 0}, above the second sand node.
  sam.give("default:cactus 2").place({0, 1, 0}, engine::Face::PosX);
  const Node lying = s.node({1, 1, 0});
  ASSERT_EQ(lying.name, "default:cactus");
  // Rotations 0 to 3 keep a node upright; from 4 on its axis no longer points straight up.
  EXPECT_GE(lying.param2, 4);
  EXPECT_FALSE(base(s).grow_cactus({1, 1, 0}, lying));
  EXPECT_EQ(s.node({1, 2, 0}).name, "air");
}

TEST(DryShrub, AlwaysStoredWithShapeOption4) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  s.set_node({0, -1, 0}, Node("default:stone"));
  s.set_node({0, 0, 0}, Node("default:desert_sand"));
  sam.give("default:dry_shrub").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:dry_shrub");
  // The player chooses no shape, so the 4 has to come from the shrub's own placing rules.
  EXPECT_EQ(s.node({0, 1, 0}).param2, 4);
}

}  // namespace
