// Leaf decay: which leaves start to decay when a trunk goes, which ones stay, what decaying
// leaves drop, the radii of each set under both kinds of map generator, and the definition's
// required parts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/world/map.h"
#include "mods/default/tests/nature_fixture.h"

namespace {

using default_::Default;
using default_test::base;
using default_test::player_near;
using default_test::still_time;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestServer;

// The third node argument tells natural leaves from placed ones: with 0 a leaf may decay, with 1
// it is left alone when the trunk goes.
Node GROWN(const char* name) { return Node(name, 0, 0); }
Node PLACED(const char* name) { return Node(name, 0, 1); }

bool timer_on(TestServer& s, Pos p) { return s.map().get_node_timer(p).is_started(); }

TEST(LeafDecay, CutTrunkStartsTimersOfNaturalLeavesOnly) {
  TestServer s(still_time());
  const Pos trunk{0, 10, 0};
  player_near(s, trunk);
  s.set_node(trunk, Node("default:tree"));
  const Pos natural = trunk + Pos{1, 0, 0}, placed = trunk + Pos{0, 0, 1},
            apple = trunk + Pos{-1, 0, 0};
  s.set_node(natural, GROWN("default:leaves"));
  s.set_node(placed, PLACED("default:leaves"));
  s.set_node(apple, GROWN("default:apple"));

  // The removal itself looks for leaves and starts their timers, so every leaf has to stand before
  // this call.
  s.map().remove_node(trunk);
  // Asserted, not just expected, because the timeout read next has a meaning only for a running
  // timer.
  ASSERT_TRUE(timer_on(s, natural));
  const double t = s.map().get_node_timer(natural).get_timeout();
  EXPECT_GE(t, 2.0);
  EXPECT_LE(t, 12.0);
  EXPECT_TRUE(timer_on(s, apple));
  EXPECT_FALSE(timer_on(s, placed));

  // One second more than the longest allowed delay of 12, so every timer that was started has run
  // out.
  s.step(13);
  EXPECT_EQ(s.node(natural).name, "air");
  EXPECT_EQ(s.node(apple).name, "air");
  EXPECT_EQ(s.node(placed).name, "default:leaves");
}

TEST(LeafDecay, AnotherTrunkOfTheSameSetKeepsLeaves) {
  struct Case {
    const char* other_trunk;  // standing beside the leaf after its own trunk is cut
    bool stays;
  };
  const Case cases[] = {
      {"default:tree", false},  // the jungle set's leaves ignore apple tree trunks
      {"default:jungletree", true},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    const Pos trunk{0, 10, 0};
    player_near(s, trunk);
    const Pos leaf = trunk + Pos{1, 0, 0};
    s.set_node(trunk, Node("default:jungletree"));
    s.set_node(leaf, GROWN("default:jungleleaves"));
    // Two nodes from the cut trunk and one from the leaf, so it is well within the leaf's reach
    // and only its kind decides the result.
    s.set_node(leaf + Pos{1, 0, 0}, Node(c.other_trunk));
    s.map().remove_node(trunk);
    s.step(13);
    EXPECT_EQ(s.node(leaf).name, c.stays ? "default:jungleleaves" : "air") << c.other_trunk;
    // A leaf that stays waits without a timer for the next trunk to go.
    EXPECT_FALSE(timer_on(s, leaf)) << c.other_trunk;
  }
}

TEST(LeafDecay, CuttingOneTrunkNodeReachesOnlyLeavesWithinRadius) {
  TestServer s(still_time());
  const Pos base_pos{0, 10, 0};
  player_near(s, base_pos);
  // The column fills y = 10 to 17 and only its lowest node is removed. The near leaf is 3 above
  // that node, just within the radius of 3; the far one is 7 above.
  for (int y = 0; y < 8; ++y) s.set_node(base_pos + Pos{0, y, 0}, Node("default:tree"));
  const Pos near = base_pos + Pos{1, 3, 0}, far = base_pos + Pos{1, 7, 0};
  s.set_node(near, GROWN("default:leaves"));
  s.set_node(far, GROWN("default:leaves"));
  s.map().remove_node(base_pos);
  // The timer starts although seven trunk nodes still stand, one of them right beside the leaf.
  // Whether a trunk remains is decided when the timer runs out, not when the trunk is cut.
  EXPECT_TRUE(timer_on(s, near));
  EXPECT_FALSE(timer_on(s, far));
}

// Decaying apple tree leaves give a sapling now and then and never themselves; an apple
// gives the apple.
TEST(LeafDecay, DropsWhatIsNotTheSetsOwnLeaves) {
  TestServer s(still_time());
  std::vector<std::pair<engine::Vec3, ItemStack>> dropped;
  // Takes the place of the server's own function, so drops are recorded exactly as handed over and
  // no item enters the world. The empty reference returned stands for an item that was not
  // created.
  s->core().add_item = [&](engine::Vec3 p, const ItemStack& item) {
    dropped.emplace_back(p, item);
    return engine::ObjectRef();
  };
  const Pos trunk{0, 10, 0};
  player_near(s, trunk);
  s.set_node(trunk, Node("default:tree"));
  std::vector<Pos> leaves;
  // The cube of 7 by 7 by 7 cells less the trunk and the apple gives 341 leaves, all within the
  // radius of 3. A sapling is a matter of chance, and this many leaves make at least one a near
  // certainty.
  for (int dz = -3; dz <= 3; ++dz)
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (Pos{dx, dy, dz} != Pos{0, 0, 0} && Pos{dx, dy, dz} != Pos{0, 1, 0})
          s.set_node(trunk + Pos{dx, dy, dz}, GROWN("default:leaves"));
  s.set_node(trunk + Pos{0, 1, 0}, GROWN("default:apple"));
  s.map().remove_node(trunk);
  s.step(13);

  bool apple = false, sapling = false;
  for (const auto& [p, item] : dropped) {
    EXPECT_NE(item.name(), "default:leaves");
    apple = apple || item.name() == "default:apple";
    sapling = sapling || item.name() == "default:sapling";
    // Inside the cell of one of the decayed nodes (the cube around the trunk).
    EXPECT_GE(p.x, -3.5);
    EXPECT_LT(p.x, 3.5);
    // The trunk is at y = 10 and the cube reaches 3 nodes each way, so its cells span 6.5 to 13.5.
    // The upper bound is exclusive, as 13.5 is already the face of the next cell.
    EXPECT_GE(p.y, 10 - 3.5);
    EXPECT_LT(p.y, 10 + 3.5);
    EXPECT_GE(p.z, -3.5);
    EXPECT_LT(p.z, 3.5);
  }
  EXPECT_TRUE(apple);
  EXPECT_TRUE(sapling);
  EXPECT_EQ(s.node(trunk + Pos{0, 1, 0}).name, "air");
}

TEST(LeafDecay, RadiiOfEachSetUnderEitherMapGenerator) {
  struct Case {
    const char* trunk;
    const char* leaves;
    // The radius depends on the map generator: under v6 apple trees reach 2 and jungle trees 3,
    // under the others it is the other way round.
    int radius_v6, radius_other;
  };
  const Case cases[] = {
      {"default:tree", "default:leaves", 2, 3},
      {"default:tree", "default:apple", 2, 3},
      {"default:jungletree", "default:jungleleaves", 3, 2},
      {"default:pine_tree", "default:pine_needles", 3, 3},
      {"default:acacia_tree", "default:acacia_leaves", 2, 2},
      {"default:aspen_tree", "default:aspen_leaves", 3, 3},
      {"default:bush_stem", "default:bush_leaves", 1, 1},
      {"default:acacia_bush_stem", "default:acacia_bush_leaves", 1, 1},
      {"default:pine_bush_stem", "default:pine_bush_needles", 1, 1},
  };
  for (const char* mg : {"v6", "valleys"}) {
    // A new server for each generator, because the radii are settled when the package registers
    // its sets and cannot be switched afterwards.
    TestServer s(still_time({{"mg_name", mg}}));
    int32_t x = 0;
    for (const Case& c : cases) {
      const int r = std::string(mg) == "v6" ? c.radius_v6 : c.radius_other;
      const Pos trunk{x, 1000, 0};
      // Sixteen nodes between trunks keep the cases apart: the farthest leaf placed is 4 nodes
      // from its own trunk, so no removal reaches the leaves of a neighbour.
      x += 16;
      s.set_node(trunk, Node(c.trunk));
      // The reach is a cube, not a sphere. With radius 2 the inside leaf sits at the corner (2, 2,
      // -2), about 3.46 nodes away, and must start. The outside leaf is only 3 away, but along one
      // axis, and must not.
      const Pos inside = trunk + Pos{r, r, -r}, outside = trunk + Pos{0, 0, r + 1};
      s.set_node(inside, GROWN(c.leaves));
      s.set_node(outside, GROWN(c.leaves));
      s.map().remove_node(trunk);
      EXPECT_TRUE(timer_on(s, inside)) << c.leaves << " under " << mg;
      EXPECT_FALSE(timer_on(s, outside)) << c.leaves << " under " << mg;
    }
  }
}

TEST(LeafDecay, BlueberryLeavesAndTheAppleMarkerTakeNoPart) {
  TestServer s(still_time());
  const Pos p{0, 10, 0};
  s.set_node(p, Node("default:bush_stem"));
  // Right beside the bush stem, so even the bush set's radius of 1 would reach these leaves if
  // they belonged to it.
  s.set_node(p + Pos{1, 0, 0}, GROWN("default:blueberry_bush_leaves"));
  s.set_node(p + Pos{0, 1, 0}, Node("default:tree"));
  s.set_node(p + Pos{0, 2, 0}, Node("default:apple_mark"));
  s.map().remove_node(p);
  s.map().remove_node(p + Pos{0, 1, 0});
  EXPECT_FALSE(timer_on(s, p + Pos{1, 0, 0}));
  EXPECT_FALSE(timer_on(s, p + Pos{0, 2, 0}));
}

TEST(RegisterLeafdecay, EveryPartIsRequired) {
  TestServer s(still_time());
  // Each entry leaves out one part (trunks, leaves or radius) and fills in the other two, so the
  // error can only come from the gap.
  const Default::LeafDecayDef incomplete[] = {
      {{}, {"default:leaves"}, 3},
      {{"default:tree"}, {}, 3},
      {{"default:tree"}, {"default:leaves"}, std::nullopt},
  };
  for (const auto& def : incomplete)
    EXPECT_THROW(base(s).register_leafdecay(def), engine::RegistrationError);
}

TEST(RegisterLeafdecay, ALaterRegistrationReplacesTheCallbacks) {
  TestServer s(still_time({}, [](engine::Server& srv) {
    // A package that lets apple tree leaves hang on to pine trunks instead.
    srv.package<Default>().register_leafdecay({{"default:pine_tree"}, {"default:leaves"}, 2});
  }));
  const Pos trunk{0, 10, 0};
  player_near(s, trunk);
  s.set_node(trunk, Node("default:tree"));
  s.set_node(trunk + Pos{1, 0, 0}, GROWN("default:leaves"));
  // Two nodes from the leaf, which is exactly the radius of the new registration. Under the old
  // one the leaf would look for an apple tree trunk, find none and decay.
  s.set_node(trunk + Pos{-1, 0, 0}, Node("default:pine_tree"));
  // The new registration names only the pine trunk, so the apple tree trunk keeps its callback and
  // its removal still sets the leaf's timer going.
  s.map().remove_node(trunk);
  s.step(13);
  // The apple tree trunk still starts timers; the leaves now stay beside the pine trunk.
  EXPECT_EQ(s.node(trunk + Pos{1, 0, 0}).name, "default:leaves");
}

}  // namespace
