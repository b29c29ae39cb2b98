// The bug net catches visible insects into the inventory (or drops them where they were
// when there is no room), wears on every swing outside creative mode and breaks at its
// 256th use; its recipe takes string and a stick.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/inventory.h"
#include "engine/content/registry.h"
#include "engine/objects/builtin_entities.h"
#include "mods/fireflies/tests/fixture.h"

namespace {

using engine::Face;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using fireflies_test::AT;
using fireflies_test::player_near;
using fireflies_test::still_time;

// The wear one use of a new net adds: a 256th of the whole.
constexpr int ONE_USE = 65535 / 256;

// A node of the catchable group with another rating than 1.
void register_catchable_two(engine::Server& s) {
  engine::NodeDef d;
  d.description = "Half Catchable";
  // The rating of 2 sets this node apart from a real insect: a net that asked only whether the
  // group is present would catch it, and the table below expects it to stay.
  d.groups = {{"catchable", 2}};
  s.content().register_node("test:catchable_two", d);
}

// Adds up the items in the stacks, not the number of stacks, so fireflies that merge into one
// stack still count one by one. Only the "main" list is looked at.
int count_in_main(TestPlayer& p, const std::string& name) {
  int n = 0;
  for (const ItemStack& st : p.inv().get_list("main")->items())
    if (st.name() == name) n += st.count();
  return n;
}

// The dropped items lying within a node of `pos`, as item strings.
std::vector<std::string> dropped_near(TestServer& s, Pos pos) {
  std::vector<std::string> out;
  // The radius of 1.5 finds an item that has come to rest a little off the node's position, yet
  // leaves out the player, who floats about 2.5 away. Objects that are not dropped items fail the
  // cast and are skipped.
  for (engine::ObjectRef o : s->objects().get_objects_inside_radius(engine::Vec3(pos), 1.5))
    if (auto* item = o.entity_as<engine::BuiltinItem>()) out.push_back(item->itemstring);
  return out;
}

// Every row gets its own server and a new net, so wear, protection and inventory cannot carry over
// from one case to the next.
TEST(BugNet, CatchesVisibleInsectsOnly) {
  struct Case {
    std::string label;
    std::string node;
    // The rows below fill these fields by position, so the three flags must stay in this order:
    // creative, protected, full inventory.
    bool creative = false;
    bool is_protected = false;
    bool main_full = false;
    // What follows.
    std::string node_after;
    std::string in_main;  // the item added to "main" ("" none)
    std::string dropped;  // the item dropped at the node ("" none)
    // Either 0 or ONE_USE, which integer division makes 255 (65535 / 256 is just under 256).
    int wear;             // of the net afterwards
  };
  const Case cases[] = {
      {"a firefly", "fireflies:firefly", false, false, false, "air", "fireflies:firefly", "",
       ONE_USE},
      {"a butterfly", "butterflies:butterfly_violet", false, false, false, "air",
       "butterflies:butterfly_violet", "", ONE_USE},
      {"a hidden firefly stays", "fireflies:hidden_firefly", false, false, false,
       "fireflies:hidden_firefly", "", "", ONE_USE},
      {"a hidden butterfly stays", "butterflies:hidden_butterfly_red", false, false, false,
       "butterflies:hidden_butterfly_red", "", "", ONE_USE},
      {"a plain block: nothing caught, the net wears all the same", "default:stone", false, false,
       false, "default:stone", "", "", ONE_USE},
      {"catchable other than 1 is not caught", "test:catchable_two", false, false, false,
       "test:catchable_two", "", "", ONE_USE},
      {"in creative mode the net does not wear", "fireflies:firefly", true, false, false, "air",
       "fireflies:firefly", "", 0},
      {"a protected node: nothing happens at all", "fireflies:firefly", false, true, false,
       "fireflies:firefly", "", "", 0},
      {"no room in the inventory: it drops where it was", "fireflies:firefly", false, false, true,
       "air", "", "fireflies:firefly", ONE_USE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both packages are loaded because the rows use insects from each. The extra node is handed
    // over as the load callback, which puts its registration in the loading of the server, ahead
    // of the set_node that needs it.
    TestServer s(still_time({"fireflies", "butterflies"},
                            {{"creative_mode", c.creative ? "true" : "false"}},
                            register_catchable_two));
    TestPlayer sam = player_near(s, AT);
    s.set_node(AT, Node(c.node));
    sam.give("fireflies:bug_net");
    if (c.main_full) {
      engine::Inventory& inv = sam.inv();
      // Slot 0 is left alone because the net is in it. With cobble in all the others, a caught
      // firefly finds neither an empty slot nor a stack of its own kind to join.
      for (int i = 1; i < inv.get_size("main"); ++i)
        inv.set_stack("main", i, ItemStack("default:cobble 99"));
    }
    if (c.is_protected) fireflies_test::protect(s, {AT});
    // A row that expects nothing in the inventory watches the node's own name instead. For the
    // hidden firefly that is "fireflies:hidden_firefly", whose count must then not rise, so a
    // wrong catch is noticed too.
    const std::string watched = c.in_main.empty() ? c.node : c.in_main;
    // Counting before and after makes the check a difference, independent of what the player
    // already carried.
    const int before = count_in_main(sam, watched);
    sam.use(AT, Face::PosZ);

    EXPECT_EQ(s.node(AT).name, c.node_after);
    EXPECT_EQ(sam.wielded().name(), "fireflies:bug_net");
    EXPECT_EQ(sam.wielded().wear(), c.wear);
    EXPECT_EQ(count_in_main(sam, watched), before + (c.in_main.empty() ? 0 : 1));
    const std::vector<std::string> dropped = dropped_near(s, AT);
    // The whole list is compared, so a second dropped item fails the test just as a missing one
    // does.
    if (c.dropped.empty())
      EXPECT_TRUE(dropped.empty());
    else
      EXPECT_EQ(dropped, std::vector<std::string>{c.dropped});
  }
}

// Counts uses rather than adding up wear: 256 times ONE_USE is 256 * 255 = 65280, short of the
// full 65535, so the first use's wear does not by itself tell at which use the net breaks.
TEST(BugNet, BreaksAtItsTwoHundredFiftySixthUse) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, AT);
  // Stone is not caught but still wears the net, so the same target serves for every swing.
  s.set_node(AT, Node("default:stone"));
  sam.give("fireflies:bug_net");
  // Runs from 1 to 255, which leaves exactly one use for the swing after the check.
  for (int use = 1; use < 256; ++use) sam.use(AT, Face::PosZ);
  // Must stop the test on failure: with a net that broke too early, the hand would already be
  // empty and the last check would pass for the wrong reason.
  ASSERT_EQ(sam.wielded().name(), "fireflies:bug_net") << "whole after 255 uses";
  sam.use(AT, Face::PosZ);
  EXPECT_TRUE(sam.wielded().empty());
}

TEST(BugNet, ACaughtInsectPlacedAgainStartsVisibleAndSwapsByTheLight) {
  TestServer s(still_time());
  TestPlayer sam = player_near(s, AT);
  s->set_time_of_day(0.5);  // noon: too bright for a firefly
  s.set_node(AT, Node("fireflies:firefly"));
  sam.give("fireflies:bug_net").use(AT, Face::PosZ);
  ASSERT_EQ(s.node(AT).name, "air");
  // The floor goes in below the emptied position, so that placing against its upper face puts the
  // firefly back at AT.
  s.set_node(AT - fireflies_test::UP, Node("default:stone"));
  sam.give("fireflies:firefly").place(AT - fireflies_test::UP, Face::PosY);
  // Placing does not look at the light: even at noon the visible node appears first, and only its
  // timer swaps it.
  EXPECT_EQ(s.node(AT).name, "fireflies:firefly");
  // Just longer than the 1 second timeout that placing starts.
  s.step(1.2);
  EXPECT_EQ(s.node(AT).name, "fireflies:hidden_firefly");
}

// Turns a recipe written row by row into stacks; an empty string becomes an empty cell. The row
// length is not known here, it goes to the craft query as the width.
std::vector<ItemStack> grid(const std::vector<std::string>& cells) {
  std::vector<ItemStack> out;
  for (const std::string& c : cells) out.push_back(c.empty() ? ItemStack() : ItemStack(c));
  return out;
}

TEST(BugNet, RecipesOfTheNetAndTheBottle) {
  TestServer s(still_time({"fireflies", "farming"}));
  struct Case {
    std::string label;
    int width;
    std::vector<std::string> cells;
    std::string output;  // "" for no result
  };
  const std::string st = "farming:string";
  // The net is given once in a grid 3 wide with an empty right column and once in a grid 2 wide,
  // so the result must not depend on the empty cells around the shape. With width 1 the cells run
  // from top to bottom: the firefly first, the bottle under it.
  const Case cases[] = {
      {"the bug net", 3, {st, st, "", st, st, "", "default:stick", "", ""}, "fireflies:bug_net"},
      {"the bug net, any stick", 2, {st, st, st, st, "default:stick", ""}, "fireflies:bug_net"},
      {"string alone", 2, {st, st, st, st, "", ""}, ""},
      {"the firefly bottle",
       1,
       {"fireflies:firefly", "vessels:glass_bottle"},
       "fireflies:firefly_bottle"},
      {"a hidden firefly is no firefly",
       1,
       {"fireflies:hidden_firefly", "vessels:glass_bottle"},
       ""},
      {"the bottle must be below", 1, {"vessels:glass_bottle", "fireflies:firefly"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const engine::CraftResult r = s.content().crafts().get_craft_result(
        engine::CraftMethod::Normal, c.width, grid(c.cells), s.content());
    EXPECT_EQ(r.item.empty() ? "" : r.item.to_string(), c.output);
  }
}

}  // namespace

namespace {

// A machine swinging the net or opening the bottle has no player: what it catches drops
// where it was, and nothing needs a name but the protection query.
TEST(BugNet, UsedWithoutAPlayer) {
  TestServer s(still_time());
  // The player is only there to keep the area active; the handlers below are all called with an
  // empty ObjectRef.
  player_near(s, AT);
  s.set_node(AT, Node("fireflies:firefly"));
  const engine::ItemDef* net = s.content().find_item("fireflies:bug_net");
  ASSERT_TRUE(net && net->on_use);
  // Calling the handler directly means nobody puts the result in a hand, so the worn net has to be
  // read from the returned stack.
  const std::optional<ItemStack> left =
      net->on_use(ItemStack("fireflies:bug_net"), engine::ObjectRef(),
                  engine::PointedThing::node(AT, AT + Pos{0, 0, 1}));
  EXPECT_EQ(s.node(AT).name, "air");
  EXPECT_EQ(dropped_near(s, AT), std::vector<std::string>{"fireflies:firefly"});
  ASSERT_TRUE(left);
  EXPECT_EQ(left->wear(), ONE_USE);

  // Three nodes to the side, clear of the spot where the net was used.
  const Pos bottle = AT + Pos{3, 0, 0};
  s.set_node(bottle - fireflies_test::UP, Node("default:stone"));
  s.set_node(bottle, Node("fireflies:firefly_bottle"));
  const engine::NodeDef* def = s.content().find_node("fireflies:firefly_bottle");
  ASSERT_TRUE(def && def->on_rightclick);
  def->on_rightclick(bottle, s.node(bottle), engine::ObjectRef(), ItemStack(),
                     engine::PointedThing::node(bottle, bottle + fireflies_test::UP));
  EXPECT_EQ(s.node(bottle).name, "vessels:glass_bottle");
  // Two above, as for a player under open sky.
  EXPECT_EQ(s.node(bottle + fireflies_test::UP * 2).name, "fireflies:firefly");

  const engine::ItemDef* firefly = s.content().find_item("fireflies:firefly");
  ASSERT_TRUE(firefly && firefly->on_place);
  const Pos floor = AT + Pos{-3, 0, 0};
  s.set_node(floor, Node("default:stone"));
  // Starts with two so that one is left over, which shows that exactly one was taken even without
  // a player.
  std::optional<ItemStack> placed =
      firefly->on_place(ItemStack("fireflies:firefly", 2), engine::ObjectRef(),
                        engine::PointedThing::node(floor, floor + fireflies_test::UP));
  EXPECT_EQ(s.node(floor + fireflies_test::UP).name, "fireflies:firefly");
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->count(), 1);
}

}  // namespace
