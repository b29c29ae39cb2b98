/*
 * Runs the placing, digging, punching, right-clicking, eating and dropping of items against a test
 * server and checks the nodes, inventories and objects that result. A content function registers
 * small node and item definitions whose callbacks and hooks write into a shared record, and a
 * fixture builds a server with that content and a player at a known spot. A typical test clears
 * the area, sets nodes, puts an item in the hand, calls one of the player functions, then reads
 * back the map, the hand, the main inventory and the record. Clearing has to come before setting
 * nodes, because it overwrites the cube with air. The two tests with entities of their own build
 * their server directly and share a vector with those entities.
 */
#include "engine/server/item_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/server/placement.h"
#include "engine/server/server.h"
#include "engine/testing/test_server.h"
#include "engine/world/map.h"

namespace engine {
namespace {

// What the test content's callbacks saw.
struct Seen {
  // Two callbacks share this counter: the chest's right-click adds 1 and the on_dig of
  // test:special adds 100, so a value of exactly 100 means one such dig and no right-click.
  int rightclicks = 0;
  std::vector<std::string> after_dig;  // "name param2 text=... nodenow"
  std::vector<Pos> dug;                // dig hook positions, in order
  // The cell that was refused and the name of the player who tried, as the protection_violation
  // hook receives them.
  std::vector<std::pair<Pos, std::string>> violations;
};

// Leaves the other fields at their defaults, so a case depends only on what is set at its
// registration.
NodeDef plain_node(Groups groups) {
  NodeDef d;
  d.groups = std::move(groups);
  return d;
}

// The test content: a few nodes and items with just the fields the cases need.
void register_content(Server& s, std::shared_ptr<Seen> seen) {
  // The callbacks below hold the record by shared_ptr, which keeps it alive as long as they are,
  // but hold the server by plain reference, so they may run only while that server exists.
  ContentRegistry& c = s.content();
  c.register_node("test:stone", plain_node({{"cracky", 3}}));
  c.register_node("test:dirt", plain_node({{"crumbly", 3}}));
  // With no groups at all there is nothing for a tool or the hand to match, so digging it is
  // refused even with the pick.
  c.register_node("test:bedrock", plain_node({}));
  NodeDef snow = plain_node({{"crumbly", 3}});
  // A node placed against this one goes into its own cell and replaces it, not into the cell in
  // front of the pointed face.
  snow.buildable_to = true;
  c.register_node("test:snow", snow);
  NodeDef plant = plain_node({{"snappy", 3}});
  // Being non-walkable is what stops it from holding up a torch.
  plant.walkable = false;
  c.register_node("test:plant", plant);

  NodeDef chest = plain_node({{"oddly_breakable_by_hand", 2}});
  chest.paramtype2 = "facedir";
  // Hands the stack back unchanged, so a right-click that reaches this handler costs the player
  // nothing.
  chest.on_rightclick = [seen](Pos, const Node&, ObjectRef, ItemStack stack, const PointedThing&) {
    ++seen->rightclicks;
    return stack;
  };
  c.register_node("test:chest", chest);
  NodeDef furnace = plain_node({{"cracky", 3}});
  furnace.paramtype2 = "facedir";
  // Name and gain both differ between placing and digging, so a test can tell from an event which
  // of the two was played.
  furnace.sounds.place = SimpleSound{"test_place", 0.5};
  furnace.sounds.dug = SimpleSound{"test_dug", 0.8};
  c.register_node("test:furnace", furnace);
  NodeDef fixed = plain_node({{"cracky", 3}});
  fixed.paramtype2 = "facedir";
  // From the fixture's usual position the computed facing would be 0, so finding 3 proves that the
  // fixed value was used.
  fixed.place_param2 = 3;
  c.register_node("test:fixed", fixed);

  NodeDef torch = plain_node({{"dig_immediate", 3}, {"attached_node", 1}});
  torch.paramtype2 = "wallmounted";
  torch.walkable = false;
  c.register_node("test:torch", torch);

  // Any attached_node rating other than 2, 3 and 4 hangs like 1.
  NodeDef lamp = torch;
  // All else is copied from the torch, so a difference in behaviour between the two could come
  // only from the rating.
  lamp.groups["attached_node"] = 5;
  c.register_node("test:lamp", lamp);

  NodeDef keeper = plain_node({{"cracky", 3}});
  keeper.after_place_node = [](Pos, ObjectRef, ItemStack&, const PointedThing&) { return true; };
  c.register_node("test:keeper", keeper);

  NodeDef box = plain_node({{"oddly_breakable_by_hand", 3}});
  // The metadata is read at the moment of the dig, so a test can lock a box already in the map.
  // Any value other than "yes", or none, leaves it diggable.
  box.can_dig = [&s](Pos pos, ObjectRef) {
    return s.map().get_meta(pos).get_string("locked") != "yes";
  };
  c.register_node("test:box", box);

  NodeDef sign = plain_node({{"oddly_breakable_by_hand", 3}});
  // Notes the old node and metadata from the arguments but looks up the present node in the map,
  // which shows whether the cell had been emptied by the time this ran.
  sign.after_dig_node = [seen, &s](Pos pos, const Node& oldnode, const NodeMetaSnapshot& oldmeta,
                                   ObjectRef digger) {
    seen->after_dig.push_back(oldnode.name + " " + std::to_string(oldnode.param2) + " text=" +
                              oldmeta.get_string("text") + " now=" + s.map().get_node(pos).name +
                              " by=" + digger.get_player_name());
  };
  c.register_node("test:sign", sign);

  // Its drop carries the text written on it.
  NodeDef note = plain_node({{"oddly_breakable_by_hand", 3}});
  note.preserve_metadata = [](Pos, const Node&, const NodeMetaSnapshot& oldmeta,
                              std::vector<ItemStack>& drops) {
    // The drops are changed in place through the reference, which has to happen before they are
    // handed to the digger.
    for (ItemStack& d : drops) d.meta().set_string("text", oldmeta.get_string("text"));
  };
  c.register_node("test:note", note);

  // Dug from the bottom, it digs the one above for the same digger (a column of reeds).
  NodeDef reed = plain_node({{"snappy", 3}});
  reed.after_dig_node = [&s](Pos pos, const Node& oldnode, const NodeMetaSnapshot&,
                             ObjectRef digger) {
    // Each dig starts the next one through node_dig, so one dig at the bottom clears the whole
    // column. The chain ends at the first node with another name, or when there is no valid
    // digger.
    Pos up = pos + Pos{0, 1, 0};
    Node above = s.map().get_node(up);
    if (digger.valid() && above.name == oldnode.name) s.core().node_dig(up, above, digger);
  };
  c.register_node("test:reed", reed);

  NodeDef ore = plain_node({{"cracky", 3}});
  // The gem has rarity 3 and is taken about one time in three; the rock has rarity 0 and drops
  // each time. A gem does not push out the rock: both can come from the same dig.
  ore.drop = NodeDrop::of_list(
      0, {DropEntry{{"test:gem"}, 3, {}, false, {}}, DropEntry{{"test:rock"}, 0, {}, false, {}}});
  c.register_node("test:ore", ore);

  NodeDef special = plain_node({{"cracky", 3}});
  // Answers false and leaves the node alone; that answer is what the dig reports to its caller.
  special.on_dig = [seen](Pos, const Node&, ObjectRef) {
    seen->rightclicks += 100;  // counted apart from right-clicks
    return false;
  };
  c.register_node("test:special", special);

  c.register_craftitem("test:gem", ItemDef{});
  c.register_craftitem("test:rock", ItemDef{});
  c.register_craftitem("test:bowl", ItemDef{});
  ItemDef soup;
  // Eating one restores 4 health and leaves a bowl behind.
  soup.on_use = item_eat(s, 4, "test:bowl");
  c.register_craftitem("test:soup", soup);

  ItemDef pick;
  // Only cracky nodes are listed, and only rating 3 has a time, so dirt, which is crumbly, is
  // beyond this tool.
  ToolCapabilities caps;
  // Level 0: every dig of a level-0 node is one of its 10 uses.
  caps.groupcaps["cracky"] = ToolGroupCap{{{3, 0.5}}, 10, 0};
  pick.tool_capabilities = caps;
  c.register_tool("test:pick", pick);
  // A tool that wears by its own rule.
  ItemDef chisel = pick;
  // The returned stack becomes the held item, and its wear stands in place of what the tool's 10
  // uses would have cost.
  chisel.after_use = [](ItemStack stack, ObjectRef, const Node& node, const DigParams&) {
    // Two values make the node argument visible: 1000 after digging stone shows that the callback
    // was given the dug node and not the air left in its cell.
    stack.set_wear(node.name == "test:stone" ? 1000 : 2000);
    return std::optional<ItemStack>(stack);
  };
  c.register_tool("test:chisel", chisel);

  // Runs for digs that went through, so a refused dig leaves the list empty. Nodes dug by another
  // node's callback are listed as well.
  s.hooks().dignode.add([seen](Pos pos, const Node&, ObjectRef) { seen->dug.push_back(pos); },
                        "test");
  s.hooks().protection_violation.add(
      [seen](Pos pos, const std::string& name) { seen->violations.emplace_back(pos, name); },
      "test");
}

// A server with the test content and one player, "sam", standing at the origin of the test
// area and looking along +z.
struct World {
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  std::unique_ptr<testing::TestServer> ts;
  ObjectRef sam;

  explicit World(uint64_t seed = 12345) {
    // A local copy, so that the load callback holds the record itself and does not capture the
    // fixture through this.
    auto s = seen;
    testing::TestOptions o;
    o.load = [s](Server& sv) { register_content(sv, s); };
    o.seed = seed;
    ts = std::make_unique<testing::TestServer>(o);
    sam = server().join_player("sam");
    // Three nodes back from the origin on the -z side: the cells the tests build in lie ahead, and
    // a facedir node placed at the origin gets facing 0.
    sam.set_pos({0, 0, -3});
    sam.set_look_horizontal(0);
    sam.set_look_vertical(0);
  }
  Server& server() { return ts->server(); }
  Map& map() { return server().map(); }
  void set(Pos p, const std::string& name, uint8_t param2 = 0) {
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on. The macro also requires the function to return void.
    ASSERT_TRUE(map().set_node(p, Node(name, 0, param2))) << name;
  }
  std::string node(Pos p) { return map().get_node(p).name; }
  void hold(const std::string& item) {
    // Takes the text form of a stack, such as "test:stone 5", and overwrites whatever was in the
    // wielded slot.
    sam.set_wielded_item(ItemStack::parse(item, server().content()).value());
  }
  ItemStack held() { return sam.get_wielded_item(); }
  void sneak(bool on) { sam.player()->controls.sneak = on; }
  // Clears a cube of air around the origin so every test starts from loaded, empty space.
  void clear_area() {
    // Covers 7 x 7 x 7 cells, from -3 to 3 on each axis. Nodes set earlier inside the cube are
    // wiped, so tests call this first.
    for (int x = -3; x <= 3; ++x)
      for (int y = -3; y <= 3; ++y)
        for (int z = -3; z <= 3; ++z) set({x, y, z}, "air");
  }
  int count_in_main(const std::string& name) {
    int n = 0;
    // Adds up the counts over all stacks, so a total that is spread over several slots still comes
    // out right, as with the 120 reeds of the column test.
    for (const ItemStack& st : sam.get_inventory()->get_list("main")->items())
      if (st.name() == name) n += st.count();
    return n;
  }
};

// ---- placing ----

TEST(ItemPlace, Pipeline) {
  struct Case {
    const char* what;
    std::string under;  // the pointed node
    std::string above;  // the node in front of the pointed face
    bool sneak;
    bool protect;   // the target cell is protected against sam
    Pos expect_at;  // where the node should end up (or stay as it was)
    std::string expect_node;
    int expect_count;  // held afterwards (from 5)
    int expect_rightclicks;
  };
  // The click is on the top face, so the two cells differ by one in y. The build-over case expects
  // its result in the lower cell, the others in the upper one.
  const Pos under{0, 0, 0}, above{0, 1, 0};
  Case cases[] = {
      {"right-click handler runs instead", "test:chest", "air", false, false, above, "air", 5, 1},
      {"sneaking places against it", "test:chest", "air", true, false, above, "test:stone", 4, 0},
      {"build-over node is replaced itself", "test:snow", "air", false, false, under, "test:stone",
       4, 0},
      {"occupied cell refused", "test:dirt", "test:dirt", false, false, above, "test:dirt", 5, 0},
      {"protected cell refused", "test:dirt", "air", false, true, above, "air", 5, 0},
      {"plain placement", "test:dirt", "air", false, false, above, "test:stone", 4, 0},
  };
  // A new server for each case keeps counters, hooks and inventory changes from leaking into the
  // next.
  for (const Case& c : cases) {
    World w;
    w.clear_area();
    w.set(under, c.under);
    w.set(above, c.above);
    w.hold("test:stone 5");
    w.sneak(c.sneak);
    // Copied by value into the protection callback below. In the protected case this is the cell
    // to be filled, not the one pointed at, so the check has to ask about the right one.
    Pos target = c.expect_at;
    if (c.protect)
      w.server().core().is_protected = [target](Pos p, const std::string& name) {
        return p == target && name == "sam";
      };
    player_place(w.server(), w.sam, under, Face::PosY);
    EXPECT_EQ(w.node(c.expect_at), c.expect_node) << c.what;
    EXPECT_EQ(w.held().count(), c.expect_count) << c.what;
    EXPECT_EQ(w.seen->rightclicks, c.expect_rightclicks) << c.what;
    // A refusal for protection has to be reported exactly once, with the cell and the player; the
    // other refusals, such as an occupied cell, must report nothing.
    if (c.protect) {
      ASSERT_EQ(w.seen->violations.size(), 1u) << c.what;
      EXPECT_EQ(w.seen->violations[0].first, target);
      EXPECT_EQ(w.seen->violations[0].second, "sam");
    } else {
      EXPECT_TRUE(w.seen->violations.empty()) << c.what;
    }
  }
}

TEST(ItemPlace, UnloadedPositionRefused) {
  World w;
  w.hold("test:stone 5");
  Pos far{8000, 100, 8000};
  // Confirms the precondition: the lookup finds no node this far out, so the refusal below is due
  // to the missing node and not to something standing there.
  ASSERT_FALSE(w.map().get_node_or_nil(far).has_value());
  PlaceResult r = w.server().core().item_place(w.held(), w.sam,
                                               PointedThing::node(far, far + Pos{0, 1, 0}), {});
  // Refusal shows in two ways: no placed position in the result, and the stack returned with all 5
  // items.
  EXPECT_FALSE(r.placed.has_value());
  EXPECT_EQ(r.stack.count(), 5);
}

TEST(ItemPlace, WallmountedFromTheFace) {
  struct Case {
    Face face;
    // Clicking the top face puts the torch above the stone, so its support lies below and the
    // value is 1; clicking the underside gives 0, since the support is then above.
    int param2;  // towards the node it hangs on
  } cases[] = {{Face::PosY, 1}, {Face::NegY, 0}, {Face::PosX, 3},
               {Face::NegX, 2}, {Face::PosZ, 5}, {Face::NegZ, 4}};
  for (const Case& c : cases) {
    World w;
    w.clear_area();
    w.set({0, 0, 0}, "test:stone");
    w.hold("test:torch 2");
    player_place(w.server(), w.sam, {0, 0, 0}, c.face);
    // The stone is at the origin, so the direction of the face is itself the position of the
    // torch.
    Pos at = face_dir(c.face);
    EXPECT_EQ(w.node(at), "test:torch") << int(c.face);
    EXPECT_EQ(w.map().get_node(at).param2, c.param2) << int(c.face);
    EXPECT_EQ(w.held().count(), 1);
  }
}

TEST(ItemPlace, AttachedNodeNeedsWalkableSupport) {
  World w;
  w.clear_area();
  w.set({0, 0, 0}, "test:plant");  // not walkable: cannot hold a torch
  w.hold("test:torch 2");
  player_place(w.server(), w.sam, {0, 0, 0}, Face::NegZ);
  EXPECT_EQ(w.node({0, 0, -1}), "air");
  // A refused placement must not use up the item.
  EXPECT_EQ(w.held().count(), 2);
}

// Placing and the check after changes around a node follow one rule of support.
TEST(ItemPlace, AttachedNodesOfRatingsLikeOneHangOnTheirWall) {
  struct Case {
    const char* what;
    const char* item;
    // The wall cell is the only support on offer: the node goes one step to +x, and the cell below
    // it is air.
    Pos wall;  // the node pointed at (its +x face)
  } cases[] = {
      {"rating 1 on a wall", "test:torch", {0, 0, 0}},
      {"rating 5 on a wall, nothing below", "test:lamp", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    World w;
    w.clear_area();
    w.set(c.wall, "test:stone");
    w.hold(std::string(c.item) + " 2");
    player_place(w.server(), w.sam, c.wall, Face::PosX);
    // With the wall at the origin this is (1,0,0). The stone set later at (1,1,0) touches it
    // without being its support.
    const Pos at = c.wall + Pos{1, 0, 0};
    EXPECT_EQ(w.node(at), c.item) << c.what;
    // A change beside it (not its support) changes nothing; its wall going drops it.
    w.set(at + Pos{0, 1, 0}, "test:stone");
    EXPECT_EQ(w.node(at), c.item) << c.what;
    w.set(c.wall, "air");
    EXPECT_EQ(w.node(at), "air") << c.what;
  }
}

TEST(ItemPlace, FacedirTurnsTheFrontToThePlacer) {
  struct Case {
    Vec3 player;  // where sam stands
    // The axis with the larger distance between sam and the node decides. From (-4, 0, 0.3) that
    // is x, giving 1; from (3, 0, 3) both are equal, and z wins with 2 where x would have given 3.
    int param2;
  } cases[] = {
      {{0.2, 0, -4}, 0},  // standing at -z: the front (-z at facing 0) faces sam
      {{-4, 0, 0.3}, 1},  // at -x: the node's back points +x
      {{0.1, 0, 5}, 2},   // at +z
      {{5, 0, -0.2}, 3},  // at +x
      {{3, 0, 3}, 2},     // diagonal: z decides
  };
  for (const Case& c : cases) {
    World w;
    w.clear_area();
    w.set({0, -1, 0}, "test:stone");
    // Only the position changes between cases. The look stays at yaw 0, so the different values
    // must come from where sam stands.
    w.sam.set_pos(c.player);
    w.hold("test:furnace");
    player_place(w.server(), w.sam, {0, -1, 0}, Face::PosY);
    EXPECT_EQ(w.node({0, 0, 0}), "test:furnace");
    EXPECT_EQ(w.map().get_node({0, 0, 0}).param2, c.param2) << c.player.x << "," << c.player.z;
  }
  // A fixed place_param2 wins over the look.
  World w;
  w.clear_area();
  w.set({0, -1, 0}, "test:stone");
  w.hold("test:fixed");
  player_place(w.server(), w.sam, {0, -1, 0}, Face::PosY);
  EXPECT_EQ(w.map().get_node({0, 0, 0}).param2, 3);
}

TEST(ItemPlace, KeepingTheItem) {
  // after_place_node answering true keeps the item.
  {
    World w;
    w.clear_area();
    w.set({0, -1, 0}, "test:stone");
    w.hold("test:keeper 3");
    player_place(w.server(), w.sam, {0, -1, 0}, Face::PosY);
    EXPECT_EQ(w.node({0, 0, 0}), "test:keeper");
    EXPECT_EQ(w.held().count(), 3);
  }
  // A place hook answering true keeps it too, and sees the old and new nodes.
  {
    World w;
    w.clear_area();
    w.set({0, -1, 0}, "test:stone");
    std::vector<std::string> seen;
    // The hook writes down all it was told in one string, so a single comparison covers position,
    // both nodes, placer and stack.
    w.server().hooks().placenode.add(
        [&seen](Pos pos, const Node& newnode, ObjectRef placer, const Node& oldnode,
                const ItemStack& stack, const PointedThing&) {
          seen.push_back(pos_to_string(pos) + " " + newnode.name + " over " + oldnode.name +
                         " by " + placer.get_player_name() + " with " + stack.to_string());
          return true;
        },
        "test");
    w.hold("test:stone 3");
    player_place(w.server(), w.sam, {0, -1, 0}, Face::PosY);
    EXPECT_EQ(w.node({0, 0, 0}), "test:stone");
    EXPECT_EQ(w.held().count(), 3);
    ASSERT_EQ(seen.size(), 1u);
    // The stack still reads 3, and the old node is the air that was there before the stone.
    EXPECT_EQ(seen[0], "(0,0,0) test:stone over air by sam with test:stone 3");
  }
}

TEST(RotateAndPlace, OrientationByFaceAndLook) {
  struct Case {
    const char* what;
    Pos under;
    Face face;
    // In radians: 0 looks along +z, pi/2 along -x, -pi/2 along +x and pi along -z.
    double yaw;  // sam's look
    bool sneak;  // through rotate_node: swaps side and not-side
    // The upright values 0 to 3 follow the look: +z, +x, -z, -x. The wall and ceiling helpers turn
    // the same number into the value for a node lying against a side or hanging upside down, so
    // looking along -x at a wall gives wall_facedir(3).
    int param2;
  };
  const double pi = 3.14159265358979323846;
  Case cases[] = {
      {"on top, looking +z", {0, -1, 0}, Face::PosY, 0, false, 0},
      {"on top, looking +x", {0, -1, 0}, Face::PosY, -pi / 2, false, 1},
      {"against a side, looking +z", {0, 0, 1}, Face::NegZ, 0, false, wall_facedir(0)},
      {"against a side, looking -x", {-1, 0, 0}, Face::PosX, pi / 2, false, wall_facedir(3)},
      {"under a ceiling, looking -z", {0, 1, 0}, Face::NegY, pi, false, ceiling_facedir(2)},
      {"sneaking against a side stands upright", {0, 0, 1}, Face::NegZ, 0, true, 0},
      {"sneaking on top lies down", {0, -1, 0}, Face::PosY, 0, true, wall_facedir(0)},
  };
  for (const Case& c : cases) {
    World w;
    w.clear_area();
    w.set(c.under, "test:stone");
    w.sam.set_pos({0, -1, -2});
    w.sam.set_look_horizontal(c.yaw);
    w.sneak(c.sneak);
    // The stack is passed in directly and the rest is returned, so the count is checked on the
    // result and not on the wielded slot.
    ItemStack stack("test:furnace", 2);
    // Each case works out to the origin, for instance (0,1,0) with the face towards -y, so the
    // placed node has the same surroundings apart from its support.
    Pos above = c.under + face_dir(c.face);
    ItemStack left = rotate_node(w.server(), stack, w.sam, PointedThing::node(c.under, above));
    EXPECT_EQ(w.node(above), "test:furnace") << c.what;
    EXPECT_EQ(w.map().get_node(above).param2, c.param2) << c.what;
    EXPECT_EQ(left.count(), 1) << c.what;
  }
}

TEST(RotateAndPlace, RightClickHandlerUnlessSneaking) {
  World w;
  w.clear_area();
  w.set({0, 0, 0}, "test:chest");
  ItemStack stack("test:furnace", 2);
  PointedThing pointed = PointedThing::node({0, 0, 0}, {0, 1, 0});
  // The chest's handler gives back the stack it received, so both furnaces return and the cell
  // above stays empty.
  EXPECT_EQ(rotate_node(w.server(), stack, w.sam, pointed).count(), 2);
  EXPECT_EQ(w.seen->rightclicks, 1);
  EXPECT_EQ(w.node({0, 1, 0}), "air");
}

TEST(ItemPlace, SoundsReachOthersButNotTheActor) {
  World w;
  w.clear_area();
  ObjectRef bob = w.server().join_player("bob");
  bob.set_pos({2, 0, 0});
  w.set({0, -1, 0}, "test:stone");
  // Taking the events empties the queues of what joining produced, so that only the sounds of the
  // place and the dig are seen later.
  w.server().take_events("sam");
  w.server().take_events("bob");
  w.hold("test:furnace");
  player_place(w.server(), w.sam, {0, -1, 0}, Face::PosY);
  // The furnace is cracky, which the bare hand cannot dig, so the dig would be refused without the
  // pick.
  w.hold("test:pick");
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  std::vector<std::string> heard;
  for (const PlayerEvent& e : w.server().take_events("bob", "sound"))
    heard.push_back(e.get("name") + " " + e.get("gain") + " at " + e.get("pos"));
  // Bob hears both in the order they happened, each with its own gain and the position of the
  // node.
  EXPECT_EQ(heard, (std::vector<std::string>{"test_place 0.5 at 0,0,0", "test_dug 0.8 at 0,0,0"}));
  EXPECT_TRUE(w.server().take_events("sam", "sound").empty());
}

// ---- digging ----

TEST(NodeDig, Refusals) {
  struct Case {
    const char* what;
    std::string node;
    std::string held;
    bool lock;  // the box's can_dig refuses
    bool protect;
  } cases[] = {
      {"can_dig refuses", "test:box", "", true, false},
      {"protected", "test:dirt", "", false, true},
      {"the hand cannot dig stone", "test:stone", "", false, false},
      {"nothing digs bedrock", "test:bedrock", "test:pick", false, false},
  };
  for (const Case& c : cases) {
    World w;
    w.clear_area();
    w.set({0, 0, 0}, c.node);
    // Set after the node is in place, since the metadata belongs to that position.
    if (c.lock) w.map().get_meta({0, 0, 0}).set_string("locked", "yes");
    if (!c.held.empty()) w.hold(c.held);
    if (c.protect)
      w.server().core().is_protected = [](Pos p, const std::string&) { return p == Pos{0, 0, 0}; };
    EXPECT_FALSE(player_dig(w.server(), w.sam, {0, 0, 0})) << c.what;
    EXPECT_EQ(w.node({0, 0, 0}), c.node) << c.what;
    // A refusal leaves no trace: the node stays, nothing is dropped, no dig hook runs, and a held
    // tool takes no wear.
    EXPECT_EQ(w.count_in_main(c.node), 0) << c.what;
    EXPECT_TRUE(w.seen->dug.empty()) << c.what;
    // Only protection counts as a violation; a refusal by can_dig or by the tool is silent.
    EXPECT_EQ(w.seen->violations.size(), c.protect ? 1u : 0u) << c.what;
    if (!c.held.empty()) {
      EXPECT_EQ(w.held().wear(), 0) << c.what;
    }
  }
}

TEST(NodeDig, DropsGoToTheDiggerAndHooksRun) {
  World w;
  w.clear_area();
  w.set({0, 0, 0}, "test:dirt");
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  EXPECT_EQ(w.node({0, 0, 0}), "air");
  // The hand is empty here, so its own capabilities dig the dirt, and the drop goes straight into
  // the main list.
  EXPECT_EQ(w.count_in_main("test:dirt"), 1);
  EXPECT_EQ(w.seen->dug, (std::vector<Pos>{{0, 0, 0}}));
}

TEST(NodeDig, DropListRarityFromTheSeededGenerator) {
  // Each call builds its own server from the seed and returns one character per dig, so the order
  // of the gems is compared as well as their number.
  auto dig_ores = [](uint64_t seed) {
    World w(seed);
    w.clear_area();
    w.hold("test:pick");
    std::string sequence;
    for (int i = 0; i < 60; ++i) {
      w.set({0, 0, 0}, "test:ore");
      // Sixty digs exceed the pick's 10 uses; once it broke, the hand could not dig the ore.
      w.sam.set_wielded_item(ItemStack("test:pick"));  // a fresh pick each time
      int before = w.count_in_main("test:gem");
      EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
      // The drop is read from the change in the inventory: a higher gem count than before this dig
      // gives 'g', an unchanged one gives '.'.
      sequence += w.count_in_main("test:gem") > before ? 'g' : '.';
    }
    EXPECT_EQ(w.count_in_main("test:rock"), 60);  // the entry without rarity always drops
    return sequence;
  };
  std::string a = dig_ores(7), b = dig_ores(7), c = dig_ores(8);
  EXPECT_EQ(a, b);  // the same seed draws the same drops
  // Both seeds are fixed, so this is not left to chance from one run to the next.
  EXPECT_NE(a, c);
  auto gems = std::count(a.begin(), a.end(), 'g');
  EXPECT_GT(gems, 0);   // one in three is taken ...
  EXPECT_LT(gems, 60);  // ... not every time
}

TEST(NodeDig, ToolWearsAndBreaks) {
  World w;
  w.clear_area();
  w.hold("test:pick");
  // The pick lasts 10 digs of a node at its own level.
  for (int i = 0; i < 9; ++i) {
    w.set({0, 0, 0}, "test:stone");
    uint16_t before = w.held().wear();
    ASSERT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0})) << i;
    // Nine digs must each add wear and still leave the pick in the hand, which leaves its breaking
    // to the tenth.
    EXPECT_GT(w.held().wear(), before) << i;
    EXPECT_EQ(w.held().name(), "test:pick");
  }
  w.set({0, 0, 0}, "test:stone");
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  // The last use empties the slot, yet that dig still counts: its stone is among the 10 below.
  EXPECT_TRUE(w.held().empty());
  EXPECT_EQ(w.count_in_main("test:stone"), 10);
}

TEST(NodeDig, TheHandStepsInForAToolThatCannotDigTheNode) {
  World w;
  w.clear_area();
  w.hold("test:pick");  // digs only cracky nodes
  w.set({0, 0, 0}, "test:dirt");
  // Dirt is crumbly, which the pick does not list, so success means the hand's capabilities were
  // tried after the tool's.
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  EXPECT_EQ(w.node({0, 0, 0}), "air");
  EXPECT_EQ(w.count_in_main("test:dirt"), 1);
  EXPECT_EQ(w.held().name(), "test:pick");
  EXPECT_EQ(w.held().wear(), 0);  // the pick did not dig, so it does not wear
}

TEST(NodeDig, AfterUseDecidesTheWear) {
  World w;
  w.clear_area();
  w.hold("test:chisel");
  w.set({0, 0, 0}, "test:stone");
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  // The chisel is a copy of the pick, so ordinary wear would apply without the callback. Exactly
  // 1000 shows that nothing was added to it.
  EXPECT_EQ(w.held().wear(), 1000);
}

TEST(NodeDig, PreserveMetadataShapesTheDrops) {
  World w;
  w.clear_area();
  w.set({0, 0, 0}, "test:note");
  w.map().get_meta({0, 0, 0}).set_string("text", "remember");
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  // Stays false both when no note arrived and when one arrived without its text.
  bool found = false;
  for (const ItemStack& st : w.sam.get_inventory()->get_list("main")->items())
    if (st.name() == "test:note") found = st.meta().get_string("text") == "remember";
  EXPECT_TRUE(found);
}

TEST(NodeDig, CreativeDiggerKeepsTheToolUnworn) {
  World w;
  w.server().core().is_creative_enabled = [](const std::string& n) { return n == "sam"; };
  w.clear_area();
  w.hold("test:pick");
  w.set({0, 0, 0}, "test:stone");
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  // The same dig with the same pick does add wear for a player who is not creative.
  EXPECT_EQ(w.held().wear(), 0);
}

TEST(NodeDig, AfterDigNodeSeesTheOldMetadata) {
  World w;
  w.clear_area();
  // A param2 other than 0 lets the record show that the old node is passed on whole, not just by
  // name.
  w.set({0, 0, 0}, "test:sign", 5);
  w.map().get_meta({0, 0, 0}).set_string("text", "hello");
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  ASSERT_EQ(w.seen->after_dig.size(), 1u);
  // Old node, param2 and text are still available although the cell already reads air.
  EXPECT_EQ(w.seen->after_dig[0], "test:sign 5 text=hello now=air by=sam");
  // The metadata goes away with the node, which is why the callback needs a snapshot.
  EXPECT_FALSE(w.map().find_meta({0, 0, 0}));
}

TEST(NodeDig, ColumnDugFromTheBottomWithoutDeepRecursion) {
  World w;
  const int height = 120;  // well past the depth at which digs start to wait their turn
  for (int y = 0; y < height; ++y) w.set({0, y, 0}, "test:reed");
  // A different node on top, to check that the chain stops where the reeds end.
  w.set({0, height, 0}, "test:dirt");
  // This one call causes 119 further digs. All of them are finished when it returns, including
  // those that had to wait, as the loop below relies on.
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  for (int y = 0; y < height; ++y) ASSERT_EQ(w.node({0, y, 0}), "air") << y;
  EXPECT_EQ(w.node({0, height, 0}), "test:dirt");
  EXPECT_EQ(w.count_in_main("test:reed"), height);
  // Each node of the column was dug once.
  std::vector<Pos> sorted = w.seen->dug;
  // Digs that wait may run in another order, so only the set of positions is compared. Sorting by
  // y is enough because the column shares one x and z; a position dug twice or missed would still
  // make the lists differ.
  std::sort(sorted.begin(), sorted.end(), [](Pos a, Pos b) { return a.y < b.y; });
  std::vector<Pos> column;
  for (int y = 0; y < height; ++y) column.push_back({0, y, 0});
  EXPECT_EQ(sorted, column);
}

TEST(NodeDig, OnDigReplacesTheEngineDig) {
  World w;
  w.clear_area();
  w.set({0, 0, 0}, "test:special");
  // The pick could dig this cracky node, so the refusal can only come from on_dig.
  w.hold("test:pick");
  EXPECT_FALSE(player_dig(w.server(), w.sam, {0, 0, 0}));
  EXPECT_EQ(w.seen->rightclicks, 100);
  EXPECT_EQ(w.node({0, 0, 0}), "test:special");
}

TEST(NodeDig, ReplacedDropsHandlerGetsTheDrops) {
  World w;
  w.clear_area();
  std::vector<std::string> handled;
  // Keeps a copy of the engine's handler. The replacement takes over the delivery of drops, so it
  // has to call this one for the digger to receive anything.
  auto previous = w.server().core().handle_node_drops;
  w.server().core().handle_node_drops =
      [&handled, previous](Pos pos, const std::vector<ItemStack>& drops, ObjectRef digger) {
        for (const auto& d : drops) handled.push_back(d.to_string());
        previous(pos, drops, digger);
      };
  w.set({0, 0, 0}, "test:dirt");
  EXPECT_TRUE(player_dig(w.server(), w.sam, {0, 0, 0}));
  // A stack of one item is written as its bare name, without a count.
  EXPECT_EQ(handled, (std::vector<std::string>{"test:dirt"}));
  EXPECT_EQ(w.count_in_main("test:dirt"), 1);
}

TEST(NodeDig, DropsThatDoNotFitLieOnTheGround) {
  World w;
  w.clear_area();
  InventoryList* main = w.sam.get_inventory()->get_list("main");
  // Each slot gets rocks, so there is neither an empty slot nor a stack of dirt that the drop
  // could join.
  for (int i = 0; i < main->size(); ++i) main->set_stack(i, ItemStack("test:rock", 99));
  w.set({1, 0, 0}, "test:dirt");
  // Counted beforehand, so the check below is on the one object the dig adds and not on what was
  // already near.
  size_t before = w.server().objects().get_objects_inside_radius({1, 0, 0}, 2).size();
  EXPECT_TRUE(player_dig(w.server(), w.sam, {1, 0, 0}));
  auto near = w.server().objects().get_objects_inside_radius({1, 0, 0}, 2);
  EXPECT_EQ(near.size(), before + 1);
  bool found = false;
  for (const ObjectRef& o : near) found = found || o.get_entity_name() == "__builtin:item";
  EXPECT_TRUE(found);
}

// ---- hitting objects ----

// Remembers how long each punch came after the previous one.
class Target final : public Entity {
 public:
  // The server owns the entity, while the test keeps its own pointer to the vector and reads the
  // times from there.
  explicit Target(std::shared_ptr<std::vector<double>> seen) : seen_(std::move(seen)) {}
  bool on_punch(ObjectRef, double time_from_last_punch, const ToolCapabilities&, Vec3,
                int) override {
    seen_->push_back(time_from_last_punch);
    return true;
  }

 private:
  std::shared_ptr<std::vector<double>> seen_;
};

TEST(PlayerPunch, TimeSinceThePlayersLastHit) {
  auto seen = std::make_shared<std::vector<double>>();
  testing::TestOptions o;
  o.settings = {{"active_block_range", "1"}};  // the step need not load much of the world
  o.load = [seen](Server& s) {
    EntityDef def;
    // Both targets get the same vector, so the times of hits on either one end up in a single
    // list, in order.
    def.factory = [seen] { return std::make_unique<Target>(seen); };
    s.content().register_entity("test:target", def);
  };
  testing::TestServer ts(o);
  ObjectRef sam = ts->join_player("sam");
  sam.set_pos({0, 0, 0});
  ObjectRef a = ts->objects().add_entity({1, 0, 0}, "test:target");
  ObjectRef b = ts->objects().add_entity({0, 0, 1}, "test:target");
  ASSERT_TRUE(a.valid() && b.valid());
  player_punch_object(ts.server(), sam, a);  // the first hit is fully charged
  ts.step(1.0);
  player_punch_object(ts.server(), sam, b);    // counted from the hit on the other object
  player_punch_object(ts.server(), sam, sam);  // nobody hits themselves
  ASSERT_EQ(seen->size(), 2u);
  // With no earlier hit to count from, the time is a very large number, which makes the first
  // punch fully charged.
  EXPECT_GE((*seen)[0], 1000.0);
  // Exactly the one second stepped. A clock kept for each target would have given a large value
  // again, since b had not been hit before.
  EXPECT_NEAR((*seen)[1], 1.0, 1e-6);
}

// Counts right-clicks.
class Clickable final : public Entity {
 public:
  // The wand's callback writes into the same vector, which makes the order between item and object
  // visible.
  explicit Clickable(std::shared_ptr<std::vector<std::string>> seen) : seen_(std::move(seen)) {}
  void on_rightclick(ObjectRef clicker) override {
    seen_->push_back("rightclick by " + clicker.get_player_name());
  }

 private:
  std::shared_ptr<std::vector<std::string>> seen_;
};

TEST(PlayerRightclick, TheItemsSecondaryUseSeesTheObjectThenTheObjectsOwnRightclickRuns) {
  auto seen = std::make_shared<std::vector<std::string>>();
  testing::TestOptions o;
  o.settings = {{"active_block_range", "1"}};
  o.load = [seen](Server& s) {
    EntityDef def;
    def.factory = [seen] { return std::make_unique<Clickable>(seen); };
    s.content().register_entity("test:clickable", def);
    ItemDef wand;
    // Gets the object through the pointed thing. The stack it returns is put back into the hand,
    // so a change made to it is kept.
    wand.on_secondary_use = [seen, &s](ItemStack stack, ObjectRef, const PointedThing& pointed) {
      // The pointed thing carries only a reference number, so the object store is needed to reach
      // the entity.
      ObjectRef target(&s.objects(), pointed.object);
      seen->push_back("secondary use at " +
                      (pointed.is_object() ? target.get_entity_name() : std::string("nothing")));
      stack.meta().set_string("used", "yes");
      return std::optional<ItemStack>(stack);
    };
    s.content().register_craftitem("test:wand", wand);
  };
  testing::TestServer ts(o);
  // Sam holds nothing with a secondary use until the wand is given, so the first click tests the
  // object alone.
  ObjectRef sam = ts->join_player("sam");
  sam.set_pos({0, 0, 0});
  ObjectRef thing = ts->objects().add_entity({1, 0, 0}, "test:clickable");
  ASSERT_TRUE(thing.valid());
  // With an item without a secondary use, only the object acts.
  player_rightclick_object(ts.server(), sam, thing);
  EXPECT_EQ(*seen, (std::vector<std::string>{"rightclick by sam"}));
  seen->clear();
  sam.set_wielded_item(ItemStack("test:wand"));
  player_rightclick_object(ts.server(), sam, thing);
  EXPECT_EQ(*seen, (std::vector<std::string>{"secondary use at test:clickable",
                                             "rightclick by sam"}));
  // The mark was set on the callback's own stack, so finding it in the hand proves that the
  // returned stack was stored.
  EXPECT_EQ(sam.get_wielded_item().meta().get_string("used"), "yes");
}

// ---- eating and dropping ----

TEST(ItemEat, HealthAndTheReplacement) {
  struct Case {
    const char* what;
    int soups;
    // Only matters while soup remains: the hand is then still occupied and the bowl needs another
    // slot or the ground.
    bool main_full;
    int expect_hand_count;
    std::string expect_hand;
    bool bowl_in_main;
    bool bowl_on_ground;
  } cases[] = {
      {"last one: the bowl stays in the hand", 1, false, 1, "test:bowl", false, false},
      {"more left: the bowl goes into main", 3, false, 2, "test:soup", true, false},
      {"main full: the bowl drops", 3, true, 2, "test:soup", false, true},
  };
  for (const Case& c : cases) {
    World w;
    w.clear_area();
    w.sam.set_hp(10);
    if (c.main_full) {
      InventoryList* main = w.sam.get_inventory()->get_list("main");
      for (int i = 0; i < main->size(); ++i) main->set_stack(i, ItemStack("test:rock", 99));
    }
    // Done after filling the main list, because the fill could overwrite the wielded slot.
    w.sam.set_wielded_item(ItemStack("test:soup", c.soups));
    // Centred on where sam stands, so that a bowl dropped by him falls within the radius.
    size_t objects_before = w.server().objects().get_objects_inside_radius({0, 0, -3}, 3).size();
    player_use(w.server(), w.sam, PointedThing());
    EXPECT_EQ(w.sam.get_hp(), 14) << c.what;
    EXPECT_EQ(w.held().name(), c.expect_hand) << c.what;
    EXPECT_EQ(w.held().count(), c.expect_hand_count) << c.what;
    // Main can include the wielded slot, so a bowl left in the hand is ruled out here; otherwise
    // the single-soup case would look like a bowl put into main.
    EXPECT_EQ(w.count_in_main("test:bowl") > 0 && w.held().name() != "test:bowl", c.bowl_in_main)
        << c.what;
    size_t objects_after = w.server().objects().get_objects_inside_radius({0, 0, -3}, 3).size();
    EXPECT_EQ(objects_after > objects_before, c.bowl_on_ground) << c.what;
  }
}

TEST(ItemEat, HookReplacesTheEating) {
  World w;
  w.sam.set_hp(10);
  // A stack returned from here replaces the whole meal: no health is added, no bowl appears, and
  // the hand receives the returned stack.
  w.server().hooks().item_eat.add(
      [](int hp, const std::string& replace, const ItemStack& stack, ObjectRef,
         const PointedThing&) -> std::optional<ItemStack> {
        EXPECT_EQ(hp, 4);
        EXPECT_EQ(replace, "test:bowl");
        return ItemStack("test:gem", stack.count());
      },
      "test");
  w.sam.set_wielded_item(ItemStack("test:soup", 2));
  player_use(w.server(), w.sam, PointedThing());
  // The checks inside the hook would pass unnoticed if it never ran; two gems in the hand prove
  // that it did.
  EXPECT_EQ(w.held(), ItemStack("test:gem", 2));
  EXPECT_EQ(w.sam.get_hp(), 10);
}

TEST(ItemDrop, ThrowsTheCountInFrontAndKeepsTheRest) {
  World w;
  w.clear_area();
  w.hold("test:rock 10");
  // The area includes sam, so the number is compared with the earlier one, and the loop below
  // skips objects that are not dropped items.
  size_t before = w.server().objects().get_objects_inside_radius({0, 0, -3}, 4).size();
  player_drop(w.server(), w.sam, 3);
  // 3 of the 10 are thrown as one object and 7 remain.
  EXPECT_EQ(w.held(), ItemStack("test:rock", 7));
  auto near = w.server().objects().get_objects_inside_radius({0, 0, -3}, 4);
  ASSERT_EQ(near.size(), before + 1);
  for (const ObjectRef& o : near) {
    if (o.get_entity_name() != "__builtin:item") continue;
    EXPECT_GT(o.get_velocity().length(), 0);  // thrown
    // Sam's feet are at y = 0, so a height above 1 means that the item did not start at ground
    // level.
    EXPECT_GT(o.get_pos().y, 1.0);            // from about the hands' height
  }
  // Dropping everything empties the hand.
  player_drop(w.server(), w.sam, 0);
  // A count of 0 means the whole stack, here the 7 rocks left over from the first drop.
  EXPECT_TRUE(w.held().empty());
}

}  // namespace
}  // namespace engine
