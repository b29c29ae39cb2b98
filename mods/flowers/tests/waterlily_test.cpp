// Placing waterlilies: on water sources only, in front of the pointed face, the waving kind
// on waving water, refused where protected or where something stands; and the pointed
// node's own right-click handler first.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mods/flowers/tests/fixture.h"

namespace {

using engine::Face;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// A pond: the pointed node at the origin, sam beside it holding three waterlilies.
struct Pond {
  // Declared before `sam`, because members initialise in declaration order and `sam` comes from
  // `s.join`.
  TestServer s;
  TestPlayer sam;
  std::vector<std::string> violations;

  // `protect_above` makes exactly one cell protected, (0,1,0), for every player name. That is the
  // cell in front of the top face of the pointed node at the origin.
  explicit Pond(const std::string& pointed,
                std::vector<std::pair<std::string, std::string>> settings = {},
                bool protect_above = false)
      : s(flowers_test::still_time(std::move(settings), 12345,
                                   [protect_above](engine::Server& srv) {
                                     if (!protect_above) return;
                                     srv.core().is_protected = [](Pos p, const std::string&) {
                                       return p == Pos{0, 1, 0};
                                     };
                                   })),
        sam(s.join("sam")) {
    s->objects().player_physics = false;
    // The hook keeps a pointer to this Pond, so a Pond has to stay where it was built and must not
    // be copied or moved. Only the height is noted, which is enough to tell the cell above (1)
    // from the water (0).
    s->hooks().protection_violation.add([this](Pos p, const std::string& name) {
      violations.push_back(name + " at " + std::to_string(p.y));
    });
    s.set_node({0, 0, 0}, Node(pointed));
    sam.set_pos({0.5, 1, 2.5});
    sam.give("flowers:waterlily 3");
  }
};

TEST(Waterlily, FloatsOnWaterSourcesOnly) {
  struct Case {
    const char* pointed;
    const char* placed;  // "" = nothing placed
  };
  // The pair of water sources tells the two lilies apart, since the waving one needs `waving == 3`
  // on the pointed node. The other three must leave both the cell above and the stack untouched.
  const Case cases[] = {
      {"default:water_source", "flowers:waterlily_waving"},
      {"default:river_water_source", "flowers:waterlily"},
      {"default:water_flowing", ""},
      {"default:lava_source", ""},
      {"default:stone", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointed);
    Pond pond(c.pointed);
    pond.sam.place({0, 0, 0}, Face::PosY);
    // An empty string starts with its terminator, so `placed` is false and the checks below expect
    // air and all three lilies.
    const bool placed = *c.placed != '\0';
    EXPECT_EQ(pond.s.node({0, 1, 0}).name, placed ? c.placed : "air");
    EXPECT_EQ(pond.s.node({0, 0, 0}).name, c.pointed);  // the water stays
    EXPECT_LE(pond.s.node({0, 1, 0}).param2, 3);
    EXPECT_EQ(pond.sam.wielded().count(), placed ? 2 : 3);
  }
}

// A facing that ignored the random source would leave one value in the set after 16 seeds.
// `param2` is unsigned, so only the upper bound needs a check, and the set is ordered, so its last
// element is the largest.
TEST(Waterlily, FacingsAreRandomFromZeroToThree) {
  std::set<int> facings;
  for (uint64_t seed = 1; seed <= 16; ++seed) {
    TestServer s(flowers_test::still_time({}, seed));
    auto sam = s.join("sam");
    s.set_node({0, 0, 0}, Node("default:water_source"));
    sam.give("flowers:waterlily").place({0, 0, 0}, Face::PosY);
    // Stops the test when nothing was placed, so the set never collects the `param2` of some other
    // node and is not empty when `rbegin` is read.
    ASSERT_EQ(s.node({0, 1, 0}).name, "flowers:waterlily_waving");
    facings.insert(s.node({0, 1, 0}).param2);
  }
  EXPECT_GT(facings.size(), 1u);
  EXPECT_LE(*facings.rbegin(), 3);
}

TEST(Waterlily, CreativePlayersKeepTheirLily) {
  Pond pond("default:water_source", {{"creative_mode", "true"}});
  pond.sam.place({0, 0, 0}, Face::PosY);
  EXPECT_EQ(pond.s.node({0, 1, 0}).name, "flowers:waterlily_waving");
  EXPECT_EQ(pond.sam.wielded().to_string(), "flowers:waterlily 3");
}

TEST(Waterlily, AProtectedSpotRefusesIt) {
  Pond pond("default:water_source", {}, true);
  // Read once beforehand so that the comparison below sees just the messages of the placing.
  pond.sam.chats();
  pond.sam.place({0, 0, 0}, Face::PosY);
  EXPECT_EQ(pond.s.node({0, 1, 0}).name, "air");
  EXPECT_EQ(pond.sam.wielded().to_string(), "flowers:waterlily 3");
  EXPECT_EQ(pond.sam.chats(), std::vector<std::string>{"Node is protected"});
  // One entry at height 1: the violation is reported once, for the cell the lily would have taken
  // and not for the water at height 0.
  EXPECT_EQ(pond.violations, std::vector<std::string>{"sam at 1"});
}

TEST(Waterlily, NeverTakesThePlaceOfANodeStandingThere) {
  // Pointing at the underside of the water: a chest with its contents sits in front of that
  // face and must stay as it is.
  Pond pond("default:water_source");
  pond.s.set_node({0, -1, 0}, Node("default:chest"));
  pond.s.meta({0, -1, 0}).inventory().set_stack("main", 0, ItemStack("default:dirt", 5));
  // With the bottom face pointed at, `pointed.above` is the cell below the water, (0,-1,0), where
  // the chest stands.
  pond.sam.place({0, 0, 0}, Face::NegY);
  EXPECT_EQ(pond.s.node({0, -1, 0}).name, "default:chest");
  EXPECT_EQ(pond.s.meta({0, -1, 0}).inventory().get_stack("main", 0).to_string(), "default:dirt 5");
  EXPECT_EQ(pond.sam.wielded().count(), 3);

  // A place that can be built over takes it.
  pond.s.set_node({0, 1, 0}, Node("default:grass_1"));
  pond.sam.place({0, 0, 0}, Face::PosY);
  EXPECT_EQ(pond.s.node({0, 1, 0}).name, "flowers:waterlily_waving");
}

// `place_waterlily` asks for the pointed node's handler before it looks at liquid or protection,
// and hands back that handler's result, so the stack must still count three.
TEST(Waterlily, PointingAtANodeWithAHandlerUsesThatEvenWhenSneaking) {
  for (bool sneaking : {false, true}) {
    SCOPED_TRACE(sneaking);
    // A new pond for each round, since the first click leaves the chest open.
    Pond pond("default:chest");
    pond.sam.sneak(sneaking);
    pond.sam.place({0, 0, 0}, Face::PosY);
    EXPECT_EQ(pond.s.node({0, 0, 0}).name, "default:chest_open");
    pond.s.step(0.3);  // the chest shows its form once the lid is up
    ASSERT_NE(pond.sam.form(), nullptr);
    EXPECT_EQ(pond.sam.form()->formname, "default:chest");
    EXPECT_EQ(pond.s.node({0, 1, 0}).name, "air");
    EXPECT_EQ(pond.sam.wielded().count(), 3);
  }
}

TEST(Waterlily, DiggingTheWavingLilyGivesThePlainOne) {
  Pond pond("default:water_source");
  pond.sam.place({0, 0, 0}, Face::PosY);
  ASSERT_EQ(pond.s.node({0, 1, 0}).name, "flowers:waterlily_waving");
  pond.sam.give("test:pick").dig({0, 1, 0});
  EXPECT_EQ(pond.s.node({0, 1, 0}).name, "air");
  // Three given, one placed and one dug up makes three again. A waving lily that dropped itself
  // would leave two plain ones and fail both checks.
  EXPECT_TRUE(pond.sam.inv().contains_item("main", ItemStack("flowers:waterlily", 3)));
  EXPECT_FALSE(pond.sam.inv().contains_item("main", ItemStack("flowers:waterlily_waving")));
}

}  // namespace
