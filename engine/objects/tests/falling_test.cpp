/*
 * Checks when nodes leave the map because nothing holds them, and what becomes of them. Nodes of
 * the falling_node group turn into FallingNode entities that carry node and metadata down and
 * become a node again on landing, or their drops if the way stays blocked; nodes of the
 * attached_node group turn into an item as soon as their support goes. Falls start inside the call
 * that changes the map, while landing needs steps, so tests look at the map before and after
 * stepping. A separate table puts the support rule itself to has_attached_support.
 */
#include <gtest/gtest.h>

#include "engine/objects/tests/objects_fixture.h"

namespace engine::objects_test {
namespace {

struct Falling : ::testing::Test {
  World w;
  std::vector<Pos> constructed;

  void SetUp() override {
    NodeDef sand = solid_node();
    sand.groups["falling_node"] = 1;
    sand.groups["crumbly"] = 3;
    // Runs when sand is put into the map, at placing and at landing, so constructed records both.
    // The "fresh" mark lets a test see whether carried metadata overrides it.
    sand.on_construct = [this](Pos p) {
      constructed.push_back(p);
      w.map->get_meta(p).set_string("fresh", "yes");
    };
    w.reg.register_node("test:sand", sand);
    NodeDef gravel = solid_node();
    gravel.groups["falling_node"] = 1;
    gravel.drop = NodeDrop::of_text("test:flint 2");
    w.reg.register_node("test:gravel", gravel);
    ItemDef flint;
    w.reg.register_craftitem("test:flint", flint);
    NodeDef torch = open_node();
    torch.drawtype = "torchlike";
    torch.groups["attached_node"] = 1;
    torch.paramtype2 = "wallmounted";
    w.reg.register_node("test:torch", torch);
    w.start();
    w.floor();
  }
  std::vector<std::string> dropped() {
    std::vector<std::string> out;
    for (const ObjectRef& r : w.objects->all_objects())
      if (auto* i = r.entity_as<BuiltinItem>()) out.push_back(i->itemstring);
    std::sort(out.begin(), out.end());
    return out;
  }
  bool any_falling() {
    for (const ObjectRef& r : w.objects->all_objects())
      if (r.entity_as<FallingNode>()) return true;
    return false;
  }
};

TEST_F(Falling, ANodeOverAirFallsAndLandsWithItsMetadata) {
  w.map->set_node({0, 6, 0}, Node("test:sand"));  // placed on its own: falls at once
  EXPECT_EQ(w.map->get_node({0, 6, 0}).name, "air");
  ASSERT_TRUE(any_falling());
  w.step(3);
  EXPECT_FALSE(any_falling());
  EXPECT_EQ(w.map->get_node({0, 1, 0}).name, "test:sand");

  // Carried metadata replaces what the construct callback wrote.
  w.map->set_node({2, 1, 0}, Node("test:stone"));  // a pillar to build on
  w.map->set_node({2, 2, 0}, Node("test:stone"));
  w.map->set_node({2, 3, 0}, Node("test:sand"));
  NodeMetaRef meta = w.map->get_meta({2, 3, 0});
  meta.set_string("fresh", "");  // what its construct wrote is gone by now
  meta.set_string("owner", "sam");
  meta.inventory().set_size("main", 2);
  meta.inventory().set_stack("main", 1, ItemStack("test:flint", 3));
  // Empties the list so that the one entry expected below is the landing.
  constructed.clear();
  // The upper stone goes first and sets the sand falling at once; the lower goes before any step,
  // so the sand comes down from y = 3 to y = 1.
  w.map->remove_node({2, 2, 0});
  w.map->remove_node({2, 1, 0});
  w.step(3);
  EXPECT_EQ(w.map->get_node({2, 1, 0}).name, "test:sand");
  EXPECT_EQ(constructed, std::vector<Pos>{Pos(2, 1, 0)});
  NodeMetaRef landed = w.map->get_meta({2, 1, 0});
  EXPECT_EQ(landed.get_string("owner"), "sam");
  EXPECT_EQ(landed.get_string("fresh"), "");
  EXPECT_EQ(landed.inventory().get_stack("main", 1).to_string(), "test:flint 3");
}

TEST_F(Falling, AColumnFallsWhole) {
  w.fill({4, 1, 4}, {4, 1, 4}, "test:stone");
  // fill() goes upward, so each sand has support when it is placed and the column stands until the
  // stone is removed.
  w.fill({4, 2, 4}, {4, 9, 4}, "test:sand");
  w.map->remove_node({4, 1, 4});
  int falling = 0;
  for (const ObjectRef& r : w.objects->all_objects()) falling += r.entity_as<FallingNode>() != nullptr;
  // y = 2 to 9 is 8 nodes, and they are entities before any step; each lands one lower, at 1 to 8.
  EXPECT_EQ(falling, 8);
  w.step(4);
  for (int y = 1; y <= 8; ++y) EXPECT_EQ(w.map->get_node({4, y, 4}).name, "test:sand") << y;
  EXPECT_EQ(w.map->get_node({4, 9, 4}).name, "air");
}

TEST_F(Falling, ANodeInTheWayIsClearedOrTheFallerDropsAsItems) {
  // A torch on the floor: the gravel clears it (its item drops) and lands.
  w.map->set_node({0, 1, 0}, Node("test:torch", 0, 1));
  w.map->set_node({0, 5, 0}, Node("test:gravel"));
  w.step(3);
  EXPECT_EQ(w.map->get_node({0, 1, 0}).name, "test:gravel");
  EXPECT_EQ(dropped(), std::vector<std::string>{"test:torch"});

  // Where the way cannot be cleared (protection, say), the gravel turns into its drops.
  w.objects->clear_node_for_falling = [](Pos, const Node&) { return false; };
  w.map->set_node({3, 1, 0}, Node("test:torch", 0, 1));
  w.map->set_node({3, 5, 0}, Node("test:gravel"));
  w.step(3);
  EXPECT_EQ(w.map->get_node({3, 1, 0}).name, "test:torch");
  EXPECT_EQ(w.map->get_node({3, 2, 0}).name, "air");
  // The torch item is the one from the first half; the second torch still stands, and the gravel
  // gave its drop text instead of itself.
  EXPECT_EQ(dropped(), (std::vector<std::string>{"test:flint 2", "test:torch"}));
}

TEST_F(Falling, NothingFallsIntoUnloadedSpace) {
  // The node below is not loaded, so what it holds is unknown; the sand must stay rather than fall
  // out of the loaded area.
  w.map->set_node({0, -16, 0}, Node("test:sand"));  // the lowest loaded layer
  EXPECT_EQ(w.map->get_node({0, -16, 0}).name, "test:sand");
  EXPECT_FALSE(any_falling());
}

TEST_F(Falling, OnRequestTheCheckFindsUnsupportedNodes) {
  // Bulk writes run no callbacks: the sand hangs until somebody asks.
  MapBlock* block = w.map->get_block({0, 0, 0});
  // This block begins at the world origin, so the index inside it is the same as the world
  // position (1, 8, 1).
  block->set(MapBlock::index(1, 8, 1), {w.map->content_id("test:sand"), 0, 0});
  EXPECT_EQ(w.map->get_node({1, 8, 1}).name, "test:sand");
  w.objects->check_for_falling({1, 8, 1});
  EXPECT_EQ(w.map->get_node({1, 8, 1}).name, "air");
  EXPECT_TRUE(any_falling());
}

struct AttachCase {
  const char* name;
  int group;
  const char* paramtype2;
  uint8_t param2;
  Pos support;  // relative to the attached node
  Pos other;    // a neighbour whose removal changes nothing
};

// param2 picks the side for wallmounted: 0 is above, 1 below, 2 at +x, 5 at -z; for facedir 0 is
// +z and 1 is +x. Group 2 looks below even with a wallmounted 0.
const AttachCase kAttached[] = {
    {"1: the node below", 1, "", 0, {0, -1, 0}, {0, 1, 0}},
    {"1, wall-mounted: hung from the ceiling", 1, "wallmounted", 0, {0, 1, 0}, {0, -1, 0}},
    {"1, wall-mounted: on the floor", 1, "wallmounted", 1, {0, -1, 0}, {1, 0, 0}},
    {"1, wall-mounted: on a wall at +x", 1, "wallmounted", 2, {1, 0, 0}, {0, -1, 0}},
    {"1, wall-mounted: on a wall at -z", 1, "wallmounted", 5, {0, 0, -1}, {0, 0, 1}},
    {"2: the node below", 2, "wallmounted", 0, {0, -1, 0}, {0, 1, 0}},
    {"3: the node above", 3, "", 0, {0, 1, 0}, {0, -1, 0}},
    {"4: by facing", 4, "facedir", 0, {0, 0, 1}, {0, -1, 0}},
    {"4: by facing, turned", 4, "facedir", 1, {1, 0, 0}, {0, 0, 1}},
};

class Attached : public ::testing::TestWithParam<AttachCase> {};

TEST_P(Attached, DropsWhenItsSupportGoesAndOnlyThen) {
  const AttachCase& c = GetParam();
  World w;
  NodeDef hanger;
  hanger.drawtype = "nodebox";
  hanger.walkable = false;
  hanger.paramtype2 = c.paramtype2;
  hanger.groups["attached_node"] = c.group;
  w.reg.register_node("test:hanger", hanger);
  w.start();
  const Pos at{5, 5, 5};
  w.map->set_node(at + c.support, Node("test:stone"));
  w.map->set_node(at + c.other, Node("test:stone"));
  // The hanger comes last, since without its support in place it could drop at once.
  w.map->set_node(at, Node("test:hanger", 0, c.param2));
  ASSERT_EQ(w.map->get_node(at).name, "test:hanger");
  // The other neighbour goes while the support still stands; in the reverse order the hanger would
  // be gone before this could be tested.
  w.map->remove_node(at + c.other);
  EXPECT_EQ(w.map->get_node(at).name, "test:hanger") << c.name;
  w.map->remove_node(at + c.support);
  EXPECT_EQ(w.map->get_node(at).name, "air") << c.name;
  std::vector<ObjectRef> all = w.objects->all_objects();
  // Exactly one object: the hanger gave one item, and the removed stones gave none.
  ASSERT_EQ(all.size(), 1u);
  ASSERT_NE(all[0].entity_as<BuiltinItem>(), nullptr);
  EXPECT_EQ(all[0].entity_as<BuiltinItem>()->itemstring, "test:hanger");
  EXPECT_LE(all[0].get_pos().distance(Vec3(at)), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Falling, Attached, ::testing::ValuesIn(kAttached), [](const auto& info) {
  // gtest allows letters, digits and underscores in these names, and they must differ: "1: the
  // node below" becomes "1__the_node_below", kept apart from group 2's by its digit.
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// The one rule of support, for placing and for the checks after changes.
TEST(AttachedSupport, WhichNeighbourHoldsTheNode) {
  // In the colour row 8 + 2 = 10 keeps 2 in its low three bits, which is the wall at +x as in the
  // plain wallmounted rows.
  struct Case {
    const char* what;
    // Passed to has_attached_support directly; the hanger kinds here carry no attached_node group.
    int rating;
    const char* paramtype2;
    uint8_t param2;
    Pos neighbour;      // relative to the node
    const char* there;  // what the neighbour is ("" = not loaded)
    bool supported;
  } cases[] = {
      {"1: stone below", 1, "", 0, {0, -1, 0}, "test:stone", true},
      {"1: air below", 1, "", 0, {0, -1, 0}, "air", false},
      {"1: grass below is not walkable", 1, "", 0, {0, -1, 0}, "test:grass", false},
      {"1, wall-mounted at +x: the wall", 1, "wallmounted", 2, {1, 0, 0}, "test:stone", true},
      {"1, wall-mounted at +x: no wall", 1, "wallmounted", 2, {1, 0, 0}, "air", false},
      {"5 is 1: wall-mounted at +x", 5, "wallmounted", 2, {1, 0, 0}, "test:stone", true},
      {"5 is 1: no wall", 5, "wallmounted", 2, {1, 0, 0}, "air", false},
      {"7 is 1: below", 7, "", 0, {0, -1, 0}, "air", false},
      {"colour bits are not the mounting", 1, "colorwallmounted", 8 + 2, {1, 0, 0}, "air", false},
      {"2: below, whatever the mounting", 2, "wallmounted", 2, {0, -1, 0}, "test:stone", true},
      {"2: air below", 2, "wallmounted", 2, {0, -1, 0}, "air", false},
      {"3: above", 3, "", 0, {0, 1, 0}, "test:stone", true},
      {"3: air above", 3, "", 0, {0, 1, 0}, "air", false},
      {"4: facing +x", 4, "facedir", 1, {1, 0, 0}, "air", false},
      {"4: facing +x, held", 4, "facedir", 1, {1, 0, 0}, "test:stone", true},
      {"4: 4dir facing -z", 4, "4dir", 2, {0, 0, -1}, "air", false},
      {"4 without a facing: below", 4, "", 0, {0, -1, 0}, "air", false},
      {"not loaded counts as support", 2, "", 0, {0, -1, 0}, "", true},
      {"unknown counts as support", 2, "", 0, {0, -1, 0}, "unknown", true},
      {"0 needs nothing", 0, "", 0, {0, -1, 0}, "air", true},
  };
  World w;
  NodeDef hanger = open_node();
  // One kind for each paramtype2, as cases share them; they must exist before start() freezes the
  // registry.
  for (const auto& c : cases) {
    hanger.paramtype2 = c.paramtype2;
    if (!w.reg.find_node("test:hanger_" + hanger.paramtype2))
      w.reg.register_node("test:hanger_" + hanger.paramtype2, hanger);
  }
  w.start();
  for (const auto& c : cases) {
    const Pos at{5, 16, 5};  // on a block's floor: the block below may be unloaded alone
    if (*c.there) {
      // Every other neighbour would hold it.
      w.fill(at - Pos{1, 1, 1}, at + Pos{1, 1, 1}, "test:stone");
      w.map->set_node(at + c.neighbour, Node(c.there));
    } else {
      w.map->delete_blocks(block_of(at + c.neighbour), block_of(at + c.neighbour));
      ASSERT_EQ(w.map->get_node_raw(at + c.neighbour).id, CONTENT_IGNORE);
    }
    const NodeDef& def = *w.reg.find_node("test:hanger_" + std::string(c.paramtype2));
    EXPECT_EQ(has_attached_support(*w.map, def, at, c.param2, c.rating), c.supported) << c.what;
    // Loads the deleted block again: the case after the unloaded one writes a node into it.
    w.map->emerge_area({-16, -16, -16}, {31, 31, 31});
  }
}

}  // namespace
}  // namespace engine::objects_test

namespace engine::objects_test {
namespace {

TEST_F(Falling, AFallingNodeKeepsItsNodeAndMetadataInItsStaticData) {
  w.map->set_node({5, 8, 5}, Node("test:stone"));
  w.map->set_node({5, 9, 5}, Node("test:gravel"));
  NodeMetaRef meta = w.map->get_meta({5, 9, 5});
  meta.set_string("note", "a=b\nc");
  meta.mark_as_private("note");
  meta.inventory().set_size("main", 3);
  meta.inventory().set_stack("main", 2, ItemStack("test:flint", 7));
  // Taken before the fall, because spawning clears the node this metadata belongs to.
  const NodeMetaTable before = meta.to_table();
  ObjectRef falling = w.objects->spawn_falling_node({5, 9, 5});
  ASSERT_TRUE(falling.valid());
  EXPECT_EQ(w.map->get_node({5, 9, 5}).name, "air");
  const std::string data = falling.entity_as<FallingNode>()->get_staticdata();
  // Without this the first entity would come down as well and compete for the same cell.
  falling.remove();

  // From y = 12 it lands on the stone at y = 8, so back in its old cell at y = 9.
  ObjectRef back = w.objects->add_entity({5, 12, 5}, BUILTIN_FALLING_NODE, data);
  ASSERT_TRUE(back.valid());
  FallingNode* f = back.entity_as<FallingNode>();
  EXPECT_EQ(f->node, Node("test:gravel"));
  EXPECT_EQ(f->meta, before);
  w.step(3);
  EXPECT_EQ(w.map->get_node({5, 9, 5}).name, "test:gravel");
  EXPECT_EQ(w.map->get_meta({5, 9, 5}).to_table(), before);
}

TEST_F(Falling, ARefusedFallDoesNotLoop) {
  // A falling-node kind whose entity cannot be made: the check gives up on that node.
  World v;
  NodeDef sand = solid_node();
  sand.groups["falling_node"] = 1;
  v.reg.register_node("test:sand", sand);
  EntityDef broken;
  broken.factory = [] { return std::make_unique<Entity>(); };  // not a FallingNode
  v.reg.register_entity(BUILTIN_FALLING_NODE, broken);
  v.start();
  // Placing sand over air starts the check inside this call. It has to return with the sand still
  // in place, and the error in the log tells that the attempt was made.
  v.map->set_node({0, 5, 0}, Node("test:sand"));
  EXPECT_EQ(v.map->get_node({0, 5, 0}).name, "test:sand");
  EXPECT_TRUE(v.log.captured_contains(LogLevel::Error, "no falling node"));
}

}  // namespace
}  // namespace engine::objects_test
