// The screwdriver: the rotation functions, one turn by face and by axis within each node's
// rotation rule, protection, wear, and the tool's definition.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"
#include "mods/screwdriver/screwdriver.h"

namespace {

using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using screwdriver::Screwdriver;

// Drives the screwdriver both by direct calls and by clicks of a joined player. A click runs the
// tool's callback, which calls handler, and the tests then read the node's param2 and the wear of
// the wielded stack. The test nodes are registered while the server loads and cover the rotation
// kinds, the ready-made rules, a refusing dig test and a node that turns itself. Room bundles
// server, player and replaced protection functions; what the callbacks record goes through shared
// pointers that the tests read afterwards.
constexpr int FACE = Screwdriver::ROTATE_FACE;
constexpr int AXIS = Screwdriver::ROTATE_AXIS;
// The node under test. Room puts stone directly below it, at 0,0,0.
const Pos AT{0, 1, 0};

// What a node's own rotation callback was asked.
struct Asked {
  std::vector<std::string> calls;
};

// The paramtype2 text is the key that handler looks up in the rotate table; an empty text finds no
// function there.
engine::NodeDef block(const std::string& paramtype2) {
  engine::NodeDef d;
  d.paramtype2 = paramtype2;
  d.groups = {{"cracky", 3}};
  return d;
}

// Builds the settings of a server with the test nodes. The load function and the node callbacks
// hold their own share of the record, so it stays valid as long as any of them can run.
TestOptions options(std::shared_ptr<Asked> asked,
                    std::vector<std::pair<std::string, std::string>> settings = {}) {
  TestOptions o;
  o.packages = {"screwdriver", "doors"};
  o.settings = std::move(settings);
  o.load = [asked](engine::Server& s) {
    // The ready-made rules are copied out of the package below, so it has to exist by now; its
    // constructor has already filled them.
    auto& sd = s.package<Screwdriver>();
    engine::ContentRegistry& c = s.content();
    c.register_node("test:block", block("facedir"));
    c.register_node("test:colorblock", block("colorfacedir"));
    c.register_node("test:plain", block(""));
    c.register_node("test:plate", block("wallmounted"));
    engine::NodeDef lamp = block("wallmounted");
    lamp.walkable = false;
    // Membership of this group is what makes rotate_wallmounted search for a supported side
    // instead of only following the table.
    lamp.groups["attached_node"] = 1;
    c.register_node("test:lamp", lamp);
    engine::NodeDef simple = block("facedir");
    simple.on_rotate = sd.rotate_simple;
    c.register_node("test:simple", simple);
    engine::NodeDef forbid = block("facedir");
    forbid.on_rotate = sd.disallow;
    c.register_node("test:forbid", forbid);
    engine::NodeDef guarded = block("facedir");
    guarded.can_dig = [](Pos, engine::ObjectRef) { return false; };
    c.register_node("test:guarded", guarded);
    // Turns itself: records the question and sets param2 5 on a face turn, refuses an axis
    // turn. Its dig test (which would refuse) is never asked.
    for (const char* kind : {"facedir", ""}) {
      // Registered twice, with and without a rotatable kind, to show that a node's own rule is
      // asked in both cases.
      engine::NodeDef self = block(kind);
      self.can_dig = [](Pos, engine::ObjectRef) { return false; };
      self.on_rotate.kind = engine::RotateRule::Kind::Custom;
      // Notes position, name, old param2, user, mode and proposed param2 before it decides, so
      // refused turns are recorded as well.
      self.on_rotate.fn = [asked, &s](Pos pos, const Node& node, engine::ObjectRef user, int mode,
                                      int new_param2) {
        asked->calls.push_back(engine::pos_text(pos) + " " + node.name + " " +
                               std::to_string(node.param2) + " " + user.get_player_name() +
                               " " + std::to_string(mode) + " " + std::to_string(new_param2));
        // A plain bool serves as the answer here: false counts as a refusal and true as having
        // turned itself.
        if (mode != FACE) return false;
        // Always 5, whatever was proposed. From 2 the handler itself would give 3, so a test can
        // tell which of the two turned the node.
        s.map().swap_node(pos, Node(node.name, node.param1, 5));
        return true;
      };
      c.register_node(*kind ? "test:self" : "test:self_plain", self);
    }
  };
  return o;
}

// The order of the members matters: the record comes before the server, whose options take it, and
// the server before the player, who joins it.
struct Room {
  std::shared_ptr<Asked> asked = std::make_shared<Asked>();
  TestServer s;
  TestPlayer sam;
  std::shared_ptr<std::vector<std::string>> violations =
      std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::map<Pos, std::string>> protected_at =
      std::make_shared<std::map<Pos, std::string>>();

  explicit Room(std::vector<std::pair<std::string, std::string>> settings = {})
      : s(options(asked, std::move(settings))), sam(s.join("sam")) {
    s.set_node({0, 0, 0}, "default:stone");
    // Three nodes off on the -z side, facing the side of the node that left and right click.
    sam.set_pos({0, 1, -3});
    sam.give("screwdriver:screwdriver");
    auto seen = violations;
    // Replaces the engine's function with one that only notes who touched what, such as "sam
    // 0,1,0".
    s->core().record_protection_violation = [seen](Pos pos, const std::string& name) {
      seen->push_back(name + " " + engine::pos_text(pos));
    };
    auto prot = protected_at;
    // A listed position is closed to everyone but the name stored with it; an unlisted one is open
    // to all.
    s->core().is_protected = [prot](Pos pos, const std::string& name) {
      auto it = prot->find(pos);
      return it != prot->end() && it->second != name;
    };
  }
  Screwdriver& sd() { return s->package<Screwdriver>(); }
  int param2() { return s.node(AT).param2; }
  int wear() { return sam.wielded().wear(); }
  void left() { sam.use(AT, engine::Face::NegZ); }
  void right() { sam.place(AT, engine::Face::NegZ); }
  // Maps a mode to the click that causes it, so that tables of cases can hold the mode alone.
  void turn(int mode) { mode == FACE ? left() : right(); }
};

TEST(Screwdriver, FacedirRotation) {
  struct Case {
    int param2, mode, expected;
  };
  // A face turn counts up within a group of four and wraps: 7 becomes 4. An axis turn goes to the
  // start of the next group and loses the position within the old one, so 0 and 3 both become 4,
  // and 23 wraps to 0. For 167 the part below 32 is 7 and 160 is kept, which gives 160 + 4 = 164.
  // Parts from 24 to 31 name no orientation and become 0.
  const Case cases[] = {
      {0, FACE, 1},   {1, FACE, 2},    {2, FACE, 3},     {3, FACE, 0},   {4, FACE, 5},
      {7, FACE, 4},   {23, FACE, 20},  {0, AXIS, 4},     {3, AXIS, 4},   {7, AXIS, 8},
      {11, AXIS, 12}, {15, AXIS, 16},  {19, AXIS, 20},   {23, AXIS, 0},  {24, FACE, 0},
      {31, AXIS, 0},
      // Bits from 32 up (colour) stay.
      {167, FACE, 164}, {160 + 23, AXIS, 160}, {32 + 24, FACE, 32},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Screwdriver::rotate_facedir(c.param2, c.mode), c.expected)
        << c.param2 << " mode " << c.mode;
}

TEST(Screwdriver, WallmountedRotation) {
  // Written out again so that a change to the tables in the code is noticed. Face turns swap 0 and
  // 1 and run 2, 5, 3, 4 and back to 2; axis turns run 0, 3, 4, 2, 5, 1 and back to 0. The unused
  // values 6 and 7 lead to 0.
  const int face[8] = {1, 0, 5, 4, 2, 3, 0, 0};
  const int axis[8] = {3, 0, 5, 4, 2, 1, 0, 0};
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(Screwdriver::rotate_wallmounted_step(r, FACE), face[r]) << r;
    EXPECT_EQ(Screwdriver::rotate_wallmounted_step(r, AXIS), axis[r]) << r;
    // The same step with 40 added, to show that the part from 8 up passes through unchanged.
    EXPECT_EQ(Screwdriver::rotate_wallmounted_step(8 * 5 + r, FACE), 8 * 5 + face[r]) << r;
  }
  Room room;
  // Uses count because operator[] would add a missing kind and hide its absence.
  EXPECT_EQ(room.sd().rotate.count("facedir"), 1u);
  EXPECT_EQ(room.sd().rotate.count("colorfacedir"), 1u);
  EXPECT_EQ(room.sd().rotate.count("wallmounted"), 1u);
  EXPECT_EQ(room.sd().rotate.count("colorwallmounted"), 1u);
}

TEST(Screwdriver, AttachedNodesLookForSupport) {
  struct Case {
    const char* what;
    std::vector<Pos> solid;  // walkable neighbours of AT
    int param2, mode, expected;
  };
  const Pos PX{1, 0, 0}, NX{-1, 0, 0}, PZ{0, 0, 1}, NZ{0, 0, -1};
  // Starting from 2, face turns try 5 (-z), then 3 (-x), then 4 (+z), and stop at the first solid
  // neighbour. With stone at +x and +z, 5 and 3 fail and 4 is taken. With none, 5, 3, 4, 2 and 5
  // fail in turn and the result is 3, untested. Starting from 5, axis turns try 1 (below) and then
  // 0 (above).
  const Case cases[] = {
      {"the next wall holds it", {PX, NZ}, 2, FACE, 5},
      {"skips a wall of air", {PX, NX}, 2, FACE, 3},
      {"skips two", {PX, PZ}, 2, FACE, 4},
      // Nothing holds it anywhere: after five failed tests the sixth candidate is taken.
      {"no support", {}, 2, FACE, 3},
      {"axis: onto the floor", {Pos{0, -1, 0}}, 5, AXIS, 1},
      {"axis: floor of air, then the ceiling", {Pos{0, 1, 0}}, 5, AXIS, 0},
  };
  for (const Case& c : cases) {
    Room r;
    for (int d = 0; d < 6; ++d) {
      const Pos n[6] = {PX, NX, PZ, NZ, Pos{0, 1, 0}, Pos{0, -1, 0}};
      // Clears all six sides first, including the floor stone from Room, which would otherwise
      // hold the lamp in the axis cases.
      r.s.set_node(AT + n[d], "air");
    }
    for (Pos p : c.solid) r.s.set_node(AT + p, "default:stone");
    // The node is passed in directly and never placed: the function reads only the neighbours from
    // the map.
    EXPECT_EQ(r.sd().rotate_wallmounted(AT, Node("test:lamp", 0, uint8_t(c.param2)), c.mode),
              c.expected)
        << c.what;
  }
  // A plain wall-mounted node that is not attached turns by the table alone.
  Room r;
  EXPECT_EQ(r.sd().rotate_wallmounted(AT, Node("test:plate", 0, 2), FACE), 5);
}

// A turn must change param2 and wear the tool, or be refused and do neither. The name is checked
// as well, since a node that dropped or was replaced would no longer carry it.
TEST(Screwdriver, TurnsAndWears) {
  struct Case {
    const char* node;
    int param2, mode, expected;
    bool wears;
  };
  const Case cases[] = {
      {"test:block", 3, FACE, 0, true},
      {"test:block", 7, AXIS, 8, true},
      {"test:colorblock", 167, FACE, 164, true},
      {"test:simple", 2, FACE, 3, true},
      {"test:simple", 2, AXIS, 2, false},   // only face turns
      {"test:forbid", 2, FACE, 2, false},
      {"test:guarded", 2, FACE, 2, false},  // its dig test refuses
      {"test:plain", 2, FACE, 2, false},    // no rotatable kind
      {"default:torch_wall", 2, FACE, 2, false},
      {"doors:door_wood_a", 1, FACE, 1, false},
      {"doors:door_wood_a", 1, AXIS, 1, false},
      // Turned by its own callback: the handler changes nothing more, but wears.
      {"test:self", 2, FACE, 5, true},
      {"test:self", 2, AXIS, 2, false},
      {"test:self_plain", 2, FACE, 5, true},
  };
  for (const Case& c : cases) {
    Room r;
    // Orientation 2 hangs on the +x neighbour, so the torch gets a stone there before it is
    // placed.
    if (std::string(c.node) == "default:torch_wall") r.s.set_node(AT + Pos{1, 0, 0}, "default:stone");
    r.s.set_node(AT, Node(c.node, 0, uint8_t(c.param2)));
    r.turn(c.mode);
    const std::string what = std::string(c.node) + " " + std::to_string(c.param2) + " mode " +
                             std::to_string(c.mode);
    EXPECT_EQ(r.s.node(AT).name, c.node) << what;
    EXPECT_EQ(r.param2(), c.expected) << what;
    // Wear is a sign apart from param2: it shows that the handler got to its end instead of
    // returning early with the unchanged item.
    EXPECT_EQ(r.wear() > 0, c.wears) << what;
    EXPECT_TRUE(r.violations->empty()) << what;
  }
}

TEST(Screwdriver, ARuleMayLeaveTheTurnToTheHandler) {
  // Rules answering "let the handler apply" to face turns: the handler turns the node (the
  // dig test is not asked of a node with its own rule) and runs its falling check.
  struct Case {
    const char* node;
    int param2;
    const char* name_after;
    int param2_after;
  };
  const Case cases[] = {
      {"test:handled", 2, "test:handled", 3},
      {"test:handled", 3, "test:handled", 0},
      // Its support is gone: no orientation of the face turn holds it, and once turned it
      // drops.
      {"test:handled_lamp", 2, "air", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " " + std::to_string(c.param2));
    TestOptions o;
    o.packages = {"screwdriver"};
    o.load = [](engine::Server& s) {
      for (const char* name : {"test:handled", "test:handled_lamp"}) {
        const bool lamp = std::string(name) == "test:handled_lamp";
        engine::NodeDef d = block(lamp ? "wallmounted" : "facedir");
        // Would refuse every turn if it were asked, so a turned node proves that the dig test was
        // skipped.
        d.can_dig = [](Pos, engine::ObjectRef) { return false; };
        if (lamp) {
          d.walkable = false;
          d.groups["attached_node"] = 1;
        }
        d.on_rotate.kind = engine::RotateRule::Kind::Custom;
        d.on_rotate.fn = [](Pos, const Node&, engine::ObjectRef, int mode, int) {
          return mode == FACE ? engine::RotateRule::Outcome::HandlerApplies
                              : engine::RotateRule::Outcome::Refuse;
        };
        s.content().register_node(name, d);
      }
    };
    TestServer s(o);
    TestPlayer sam = s.join("sam");
    // This stone cannot hold the lamp: from 2, face turns pass only through 5, 3, 4 and 2 and
    // never reach 1, the side below.
    s.set_node({0, 0, 0}, "default:stone");
    sam.set_pos({0, 1, -3});
    sam.give("screwdriver:screwdriver");
    // The lamp hangs on the +x side; its support goes in a way that runs no checks, so the
    // lamp stays until something checks it.
    s.set_node(AT + Pos{1, 0, 0}, "default:stone");
    s.set_node(AT, Node(c.node, 0, uint8_t(c.param2)));
    s->map().swap_node(AT + Pos{1, 0, 0}, Node("air"));
    // Makes sure that the lamp is still there before the click, so that a later drop can only come
    // from the turn.
    ASSERT_EQ(s.node(AT).name, c.node);
    // The handled node goes from 2 to 3 or from 3 to 0. The lamp finds no support, is turned to 3
    // all the same, and the falling check then removes it, which leaves air with param2 0.
    sam.use(AT, engine::Face::NegZ);
    EXPECT_EQ(s.node(AT).name, c.name_after);
    EXPECT_EQ(s.node(AT).param2, c.param2_after);
    // Remembered so that the refused axis turn can be shown to add nothing to it.
    const int wear = sam.wielded().wear();
    EXPECT_GT(wear, 0);
    sam.place(AT, engine::Face::NegZ);  // an axis turn: refused, without wear
    EXPECT_EQ(s.node(AT).param2, c.param2_after);
    EXPECT_EQ(sam.wielded().wear(), wear);
  }
}

// Checks the arguments that a node's rule receives. At 6 a face turn proposes 7, but the callback
// sets 5; the axis turn that follows therefore starts from 5 and proposes 8, the start of the next
// group.
TEST(Screwdriver, OwnRotationCallbackIsAskedWithTheTurn) {
  Room r;
  r.s.set_node(AT, Node("test:self", 0, 6));
  r.left();
  r.right();
  r.s.set_node(AT, Node("test:self_plain", 0, 9));
  r.left();
  EXPECT_EQ(r.asked->calls, (std::vector<std::string>{"0,1,0 test:self 6 sam 1 7",
                                                      "0,1,0 test:self 5 sam 2 8",
                                                      // no rotatable kind: param2 as it is
                                                      "0,1,0 test:self_plain 9 sam 1 9"}));
}

// An empty chest turns from 0 to 4 on a right-click, while one with a stack in it stays as it was
// and costs no wear.
TEST(Screwdriver, Chests) {
  for (bool full : {false, true}) {
    Room r;
    r.s.set_node(AT, Node("default:chest", 0, 0));
    if (full) r.s.meta(AT).inventory().set_stack("main", 0, ItemStack("default:stone"));
    // A right-click turns the chest instead of opening it.
    r.right();
    EXPECT_EQ(r.param2(), full ? 0 : 4) << full;
    EXPECT_EQ(r.wear() > 0, !full) << full;
    // Gives a form that opens with a delay the time to appear before its absence is checked.
    r.s.step(0.3);
    EXPECT_EQ(r.sam.form(), nullptr);
    EXPECT_EQ(r.s.node(AT).name, "default:chest");
  }
}

// The handler tests protection before it looks at the node, so each of the two clicks is reported
// once and changes neither param2 nor wear.
TEST(Screwdriver, ProtectedNodesAreNotTurned) {
  Room r;
  r.s.set_node(AT, Node("test:block", 0, 1));
  (*r.protected_at)[AT] = "bob";
  r.left();
  r.right();
  EXPECT_EQ(r.param2(), 1);
  EXPECT_EQ(r.wear(), 0);
  EXPECT_EQ(*r.violations, (std::vector<std::string>{"sam 0,1,0", "sam 0,1,0"}));
  // The owner of the place turns it.
  (*r.protected_at)[AT] = "sam";
  // The same click now turns the node from 1 to 2, because the stored name is the player's own.
  r.left();
  EXPECT_EQ(r.param2(), 2);
}

// After 199 turns the tool is still in hand and the 200th uses it up. In creative mode no wear is
// added, so the tool outlasts the same number of turns.
TEST(Screwdriver, WearsOutAfter200TurnsUnlessCreative) {
  for (bool creative : {false, true}) {
    Room r(std::vector<std::pair<std::string, std::string>>{
        {"creative_mode", creative ? "true" : "false"}});
    // Turns that leave param2 as it was count too.
    r.s.set_node(AT, Node("test:self", 0, 5));
    for (int i = 0; i < 199; ++i) r.left();
    EXPECT_EQ(r.sam.wielded().name(), "screwdriver:screwdriver") << creative;
    EXPECT_EQ(r.wear() > 0, !creative) << creative;
    r.left();
    EXPECT_EQ(r.sam.wielded().empty(), !creative) << creative;
  }
}

TEST(Screwdriver, HandlerAnswers) {
  Room r;
  r.s.set_node(AT, Node("test:block", 0, 0));
  // A loose stack, not the one sam wields. The handler works on its own copy, so the same stack
  // can be handed over again and compared with the answers.
  ItemStack tool("screwdriver:screwdriver");
  // Not a node: nothing.
  EXPECT_FALSE(r.sd().handler(tool, r.sam.ref(), engine::PointedThing(), FACE));
  // A refusal answers the item unchanged, a turn the item with wear.
  r.s.set_node({2, 1, 0}, Node("test:forbid", 0, 0));
  std::optional<ItemStack> refused =
      r.sd().handler(tool, r.sam.ref(), engine::PointedThing::node({2, 1, 0}, {2, 1, -1}), FACE);
  // Stops when nothing was answered, since the next line dereferences it. A refusal must still
  // give an item back, unlike a target that is no node.
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, tool);
  std::optional<ItemStack> turned =
      r.sd().handler(tool, r.sam.ref(), engine::PointedThing::node(AT, AT + Pos{0, 0, -1}), FACE,
                     10);
  ASSERT_TRUE(turned);
  // The last argument sets the wear: with 10 uses one turn takes a tenth of the tool's life, not
  // the share that the default of 200 would give.
  EXPECT_EQ(turned->wear(), ItemStack::wear_for_uses(10));
  EXPECT_EQ(r.param2(), 1);
}

TEST(Screwdriver, ToolDefinition) {
  TestServer s({"screwdriver"});
  const engine::ItemDef* tool = s.content().find_item("screwdriver:screwdriver");
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->type, engine::ItemType::Tool);
  EXPECT_EQ(tool->description,
            "Screwdriver\n(left-click rotates face, right-click rotates axis)");
  EXPECT_EQ(tool->inventory_image, "screwdriver.png");
  EXPECT_EQ(tool->groups, (engine::Groups{{"tool", 1}}));
  // The four older names end in 1 to 4, so the loop builds each one from its number.
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(s.content().resolve_alias("screwdriver:screwdriver" + std::to_string(i)),
              "screwdriver:screwdriver");
  // Width 1 lays the two items out as one column, ingot above stick, to match the shaped recipe.
  // The plain stick stands in for "group:stick".
  engine::CraftResult out = s.content().crafts().get_craft_result(
      engine::CraftMethod::Normal, 1,
      {ItemStack("default:steel_ingot"), ItemStack("default:stick")}, s.content());
  EXPECT_EQ(out.item.to_string(), "screwdriver:screwdriver");
}

}  // namespace
