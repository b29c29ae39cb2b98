// Tree and bush nodes: the properties other parts read, drops, trunk and plank placement,
// the marking of placed leaves and apples, and the regrowth of apples and blueberries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/world/map.h"
#include "mods/default/tests/nature_fixture.h"

namespace {

using default_test::base;
using default_test::player_near;
using default_test::still_time;
using engine::Groups;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Adds up the counts of the matching stacks in the "main" list, so an item split over several
// slots is counted whole: stacks of 2 and 1 give 3. The result is 0 when no stack has the name.
int count_of(TestPlayer& p, const std::string& name) {
  int n = 0;
  for (const ItemStack& st : p.inv().get_list("main")->items())
    if (st.name() == name) n += st.count();
  return n;
}

// Fires the node's timer at the next pass.
void fire(TestServer& s, Pos p) {
  // A timeout of 0 is already due, so one short step is enough to run the node's timer callback.
  // This replaces whatever wait the timer had, which lets a test skip the 300 to 1500 s that
  // digging sets. The callback may start the timer again, and tests read that new timeout
  // afterwards.
  s.map().get_node_timer(p).start(0);
  s.step(0.1);
}

TEST(TreeNodes, PropertiesOtherPartsRead) {
  struct Def {
    const char* name;
    const char* description;
    Groups groups;
    // Compared with is_ground_content. The table expects false for trunks, planks, tree leaves and
    // the apple, and true for saplings, the marker and the nodes of bushes.
    bool ground;
  };
  // Tree leaves carry leafdecay and bush leaves do not; that group is the only difference between
  // the two sets.
  const Groups leaf = {{"snappy", 3}, {"leafdecay", 3}, {"flammable", 2}, {"leaves", 1}};
  const Groups bush_leaf = {{"snappy", 3}, {"flammable", 2}, {"leaves", 1}};
  // Saplings differ only in how well they burn. Pine and aspen tree saplings pass 3, like their
  // trunks and planks, while the rest pass 2, the pine bush sapling included.
  auto sapling = [](int flammable) {
    return Groups{{"snappy", 2},
                  {"dig_immediate", 3},
                  {"flammable", flammable},
                  {"attached_node", 1},
                  {"sapling", 1}};
  };
  const std::vector<Def> defs = {
      {"default:tree",
       "Apple Tree",
       {{"tree", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}},
       false},
      {"default:jungletree",
       "Jungle Tree",
       {{"tree", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}},
       false},
      {"default:pine_tree",
       "Pine Tree",
       {{"tree", 1}, {"choppy", 3}, {"oddly_breakable_by_hand", 1}, {"flammable", 3}},
       false},
      {"default:acacia_tree",
       "Acacia Tree",
       {{"tree", 1}, {"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}},
       false},
      {"default:aspen_tree",
       "Aspen Tree",
       {{"tree", 1}, {"choppy", 3}, {"oddly_breakable_by_hand", 1}, {"flammable", 3}},
       false},
      {"default:wood",
       "Apple Wood Planks",
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}},
       false},
      {"default:junglewood",
       "Jungle Wood Planks",
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}},
       false},
      {"default:pine_wood",
       "Pine Wood Planks",
       {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"wood", 1}},
       false},
      {"default:acacia_wood",
       "Acacia Wood Planks",
       {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"wood", 1}},
       false},
      {"default:aspen_wood",
       "Aspen Wood Planks",
       {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"wood", 1}},
       false},
      {"default:leaves", "Apple Tree Leaves", leaf, false},
      {"default:jungleleaves", "Jungle Tree Leaves", leaf, false},
      {"default:pine_needles", "Pine Needles", leaf, false},
      {"default:acacia_leaves", "Acacia Tree Leaves", leaf, false},
      {"default:aspen_leaves", "Aspen Tree Leaves", leaf, false},
      {"default:sapling", "Apple Tree Sapling", sapling(2), true},
      {"default:junglesapling", "Jungle Tree Sapling", sapling(2), true},
      {"default:emergent_jungle_sapling", "Emergent Jungle Tree Sapling", sapling(2), true},
      {"default:pine_sapling", "Pine Tree Sapling", sapling(3), true},
      {"default:acacia_sapling", "Acacia Tree Sapling", sapling(2), true},
      {"default:aspen_sapling", "Aspen Tree Sapling", sapling(3), true},
      {"default:bush_sapling", "Bush Sapling", sapling(2), true},
      {"default:blueberry_bush_sapling", "Blueberry Bush Sapling", sapling(2), true},
      {"default:acacia_bush_sapling", "Acacia Bush Sapling", sapling(2), true},
      {"default:pine_bush_sapling", "Pine Bush Sapling", sapling(2), true},
      {"default:apple",
       "Apple",
       {{"fleshy", 3},
        {"dig_immediate", 3},
        {"flammable", 2},
        {"leafdecay", 3},
        {"leafdecay_drop", 1},
        {"food_apple", 1}},
       false},
      {"default:apple_mark", "Apple Marker", {{"not_in_creative_inventory", 1}}, true},
      {"default:bush_stem",
       "Bush Stem",
       {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}},
       true},
      {"default:acacia_bush_stem",
       "Acacia Bush Stem",
       {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}},
       true},
      {"default:pine_bush_stem",
       "Pine Bush Stem",
       {{"choppy", 2}, {"oddly_breakable_by_hand", 1}, {"flammable", 2}},
       true},
      {"default:bush_leaves", "Bush Leaves", bush_leaf, true},
      {"default:acacia_bush_leaves", "Acacia Bush Leaves", bush_leaf, true},
      {"default:pine_bush_needles", "Pine Bush Needles", bush_leaf, true},
      {"default:blueberry_bush_leaves", "Blueberry Bush Leaves", bush_leaf, true},
      {"default:blueberry_bush_leaves_with_berries",
       "Blueberry Bush Leaves with Berries",
       {{"snappy", 3}, {"flammable", 2}, {"leaves", 1}, {"dig_immediate", 3}},
       true},
  };
  TestServer s(still_time());
  // The groups are compared as whole sets, so a group added to a node fails here just as a missing
  // or changed one does. A deliberate change to a node's groups has to be made in the table too.
  for (const Def& d : defs) {
    const engine::NodeDef* def = s.content().find_node(d.name);
    // Has to stop the test, because the checks below read through the pointer. The streamed name
    // tells which row failed.
    ASSERT_TRUE(def) << d.name;
    EXPECT_EQ(def->description, d.description) << d.name;
    EXPECT_EQ(def->groups, d.groups) << d.name;
    EXPECT_EQ(def->is_ground_content, d.ground) << d.name;
  }
  // Saplings, the apple and its marker can be walked through; stems and leaves are solid.
  for (const char* open : {"default:sapling", "default:apple", "default:apple_mark"})
    EXPECT_FALSE(s.content().find_node(open)->walkable) << open;
  for (const char* solid : {"default:bush_stem", "default:leaves", "default:bush_leaves"})
    EXPECT_TRUE(s.content().find_node(solid)->walkable) << solid;
}

// Every dig gives one item: now and then the sapling, otherwise the leaves themselves.
TEST(TreeNodes, LeavesDropOneItemSometimesTheirSapling) {
  struct Case {
    const char* leaves;
    const char* sapling;
  };
  const Case cases[] = {
      {"default:leaves", "default:sapling"},
      {"default:jungleleaves", "default:junglesapling"},
      {"default:pine_needles", "default:pine_sapling"},
      {"default:acacia_leaves", "default:acacia_sapling"},
      {"default:aspen_leaves", "default:aspen_sapling"},
      {"default:bush_leaves", "default:bush_sapling"},
      {"default:acacia_bush_leaves", "default:acacia_bush_sapling"},
      {"default:pine_bush_needles", "default:pine_bush_sapling"},
      {"default:blueberry_bush_leaves", "default:blueberry_bush_sapling"},
  };
  TestServer s(still_time());
  for (const Case& c : cases) {
    bool sapling = false, itself = false;
    // The drop is random, so the number of tries decides how often the test could fail by bad
    // luck. If a sapling came once in 50 digs, for example, 400 digs without one would happen
    // about once in 3,000 runs (0.98 to the power 400). A much rarer sapling would need more
    // tries.
    for (int i = 0; i < 400; ++i) {
      std::vector<ItemStack> drops = s->core().get_node_drops(Node(c.leaves), "");
      // Rejects an empty result as well as leaves and sapling together, and guards the reads of
      // drops[0] below.
      ASSERT_EQ(drops.size(), 1u) << c.leaves;
      EXPECT_EQ(drops[0].count(), 1) << c.leaves;
      EXPECT_TRUE(drops[0].name() == c.sapling || drops[0].name() == c.leaves) << drops[0].name();
      sapling = sapling || drops[0].name() == c.sapling;
      itself = itself || drops[0].name() == c.leaves;
    }
    // Both outcomes must have turned up over the 400 digs. Without this, leaves that drop only
    // themselves, or only saplings, would pass the checks inside the loop.
    EXPECT_TRUE(sapling && itself) << c.leaves;
  }
}

TEST(TreeNodes, TrunkFacesByWhereItIsPlaced) {
  struct Case {
    const char* what;
    Pos pointed;
    engine::Face face;
    bool sneak;
    Pos target;
    // Whether param2 must be below 4: the values 0 to 3 stand for an upright trunk, and higher
    // ones for a trunk lying on its side.
    bool upright;
  };
  const Case cases[] = {
      {"on top", {0, 0, 0}, engine::Face::PosY, false, {0, 1, 0}, true},
      {"against a side", {0, 0, 0}, engine::Face::PosX, false, {1, 0, 0}, false},
      {"against a side, sneaking", {0, 0, 0}, engine::Face::PosX, true, {1, 0, 0}, true},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh world, since the second and third both place into {1, 0, 0} and a
    // trunk left there would be in the way.
    TestServer s(still_time());
    TestPlayer sam = player_near(s, {0, 0, 0});
    s.set_node({0, 0, 0}, Node("default:stone"));
    sam.give("default:tree 3").sneak(c.sneak).place(c.pointed, c.face);
    const Node n = s.node(c.target);
    ASSERT_EQ(n.name, "default:tree") << c.what;
    EXPECT_EQ(n.param2 < 4, c.upright) << c.what << ": facing " << int(n.param2);
    // One trunk of the three is used up, whichever way it ends up facing.
    EXPECT_EQ(sam.wielded().count(), 2) << c.what;
  }
}

TEST(TreeNodes, CreativeTrunkPlacementKeepsTheStack) {
  TestServer s(still_time({{"creative_mode", "true"}}));
  TestPlayer sam = player_near(s, {0, 0, 0});
  s.set_node({0, 0, 0}, Node("default:stone"));
  sam.give("default:pine_tree 3").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:pine_tree");
  // The whole stack is compared: all 3 trunks remain, where the same placement without creative
  // mode leaves 2.
  EXPECT_EQ(sam.wielded(), ItemStack("default:pine_tree", 3));
}

TEST(TreeNodes, PlanksAreAlwaysPlacedAtRotationZero) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  s.set_node({0, 0, 0}, Node("default:stone"));
  sam.give("default:acacia_wood 9");
  // Five of the six faces of the stone; its underside is not tried. The 9 planks given above cover
  // the five placements.
  const engine::Face faces[] = {engine::Face::PosX, engine::Face::NegX, engine::Face::PosZ,
                                engine::Face::NegZ, engine::Face::PosY};
  for (engine::Face f : faces) {
    // The look is set to the same direction before each placement, so only the face pointed at
    // changes from one round to the next.
    sam.look(90, 0).place({0, 0, 0}, f);
    const Pos at = Pos{0, 0, 0} + engine::face_dir(f);
    ASSERT_EQ(s.node(at).name, "default:acacia_wood") << engine::pos_to_string(at);
    EXPECT_EQ(s.node(at).param2, 0);
  }
}

TEST(TreeNodes, LeavesPlacedByAPlayerAreMarked) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  s.set_node({0, 0, 0}, Node("default:stone"));
  sam.give("default:jungleleaves 2").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:jungleleaves");
  // A param2 of 1 marks leaves put there by a player. Leaves set by code keep the default 0, which
  // is what tells the two kinds apart.
  EXPECT_EQ(s.node({0, 1, 0}).param2, 1);
  s.set_node({0, 2, 0}, Node("default:jungleleaves"));
  EXPECT_EQ(s.node({0, 2, 0}).param2, 0) << "set by code: counts as grown";

  // The node calls the function through the package table.
  std::vector<Pos> marked;
  // The function is swapped after the nodes have been registered, so the call is recorded only if
  // the node looks it up in the table at the time of placing. A node that had kept its own copy of
  // the function would leave the list empty. The second of the two leaves given above is used
  // here.
  base(s).after_place_leaves = [&](Pos p, engine::ObjectRef, ItemStack&,
                                   const engine::PointedThing&) { marked.push_back(p); };
  sam.place({0, 0, 0}, engine::Face::PosX);
  EXPECT_EQ(marked, (std::vector<Pos>{Pos{1, 0, 0}}));
}

TEST(Apple, PlacedOnesLeaveNothingGrownOnesAMarker) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  s.set_node({0, 0, 0}, Node("default:stone"));
  sam.give("default:apple").place({0, 0, 0}, engine::Face::PosY);
  ASSERT_EQ(s.node({0, 1, 0}).name, "default:apple");
  // The same mark as on leaves. It decides what the dig below leaves behind: air for 1, a marker
  // for 0.
  EXPECT_EQ(s.node({0, 1, 0}).param2, 1);
  sam.give("test:pick").dig({0, 1, 0});
  EXPECT_EQ(s.node({0, 1, 0}).name, "air");

  // Reuses the position the first dig cleared. Set by code, this apple has param2 0 and so counts
  // as grown.
  s.set_node({0, 1, 0}, Node("default:apple"));  // grown
  sam.dig({0, 1, 0});
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:apple_mark");
  engine::NodeTimerRef timer = s.map().get_node_timer({0, 1, 0});
  ASSERT_TRUE(timer.is_started());
  // The wait differs from dig to dig, so only its bounds are checked, both ends included.
  EXPECT_GE(timer.get_timeout(), 300);
  EXPECT_LE(timer.get_timeout(), 1500);
  EXPECT_EQ(count_of(sam, "default:apple"), 2);  // the placed one and the grown one

  // The marker cannot be pointed at, and a node placed there replaces it.
  EXPECT_FALSE(s.content().find_node("default:apple_mark")->pointable);
  sam.give("default:wood").place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({0, 1, 0}).name, "default:wood");
}

TEST(Apple, MarkerRegrowsInLightBesideAppleTreeLeaves) {
  struct Case {
    const char* neighbour;
    // A fraction of the day: 0.5 is noon and 0.0 midnight.
    double time_of_day;
    const char* after;
    bool waits;  // timer restarted at 200 s
  };
  // The rows cover the three outcomes of the marker's timer. With apple tree leaves near and
  // light, the apple returns; with the leaves but no light, the marker stays and waits again;
  // without such leaves, the marker goes away for good, even at noon.
  const Case cases[] = {
      {"default:leaves", 0.5, "default:apple", false},
      {"default:leaves", 0.0, "default:apple_mark", true},
      {"default:jungleleaves", 0.5, "air", false},  // only apple tree leaves bear apples
      {"air", 0.5, "air", false},
  };
  for (const Case& c : cases) {
    TestServer s(still_time());
    const Pos p{0, 10, 0};
    player_near(s, p);
    s->set_time_of_day(c.time_of_day);
    // The neighbour sits at a corner of the surrounding cube, {1, 11, 1} for the marker at {0, 10,
    // 0}. A search of only the six touching nodes would miss it.
    s.set_node(p + Pos{1, 1, 1}, Node(c.neighbour));
    s.set_node(p, Node("default:apple_mark"));
    fire(s, p);
    const std::string what = std::string(c.neighbour) + " at " + std::to_string(c.time_of_day);
    EXPECT_EQ(s.node(p).name, c.after) << what;
    if (std::string(c.after) == "default:apple") {
      // The regrown apple must count as grown, so that digging it leaves a marker again and the
      // cycle goes on.
      EXPECT_EQ(s.node(p).param2, 0) << what;
    }
    // A timeout of 0 means no timer is left at the position, as expected once the marker has
    // become an apple or air.
    EXPECT_EQ(s.map().get_node_timer(p).get_timeout(), c.waits ? 200 : 0) << what;
  }
}

TEST(Apple, EatingHealsTwo) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, {0, 0, 0});
  // Health starts low enough to leave room for healing: 10 becomes 12, and one apple of the three
  // is eaten.
  sam.set_hp(10).give("default:apple 3").use();
  EXPECT_EQ(sam.hp(), 12);
  EXPECT_EQ(sam.wielded(), ItemStack("default:apple", 2));
}

TEST(Blueberries, PickingLeavesPlainLeavesThatBearAgainInDaylight) {
  TestServer s(still_time());
  const Pos p{0, 10, 0};
  TestPlayer sam = player_near(s, p);
  s->set_time_of_day(0.5);
  s.set_node(p, Node("default:blueberry_bush_leaves_with_berries"));
  sam.give("test:pick").dig(p);
  EXPECT_EQ(count_of(sam, "default:blueberries"), 1);
  // Picking swaps the node for the plain leaves instead of removing it, unlike digging a placed
  // apple, which leaves air.
  EXPECT_EQ(s.node(p).name, "default:blueberry_bush_leaves");
  // The reference is kept and read again after the timer has fired, so it has to show the timer's
  // current state at that position.
  engine::NodeTimerRef timer = s.map().get_node_timer(p);
  ASSERT_TRUE(timer.is_started());
  EXPECT_GE(timer.get_timeout(), 300);
  EXPECT_LE(timer.get_timeout(), 1500);

  // In the dark the leaves stay plain and the timer starts over at 200 s. The daylight check that
  // follows relies on this, as it needs the plain leaves still in place.
  s->set_time_of_day(0.0);
  fire(s, p);
  EXPECT_EQ(s.node(p).name, "default:blueberry_bush_leaves");
  EXPECT_EQ(timer.get_timeout(), 200);
  s->set_time_of_day(0.5);
  fire(s, p);
  EXPECT_EQ(s.node(p).name, "default:blueberry_bush_leaves_with_berries");
}

}  // namespace
