/*
 * Runs dropped item entities through a live world: falling, pickup by punch, merging, expiry,
 * storage and replacement by a derived class. Items starts a world with a stone floor, a few items
 * and the player sam; a test then adds a drop, steps the world and reads the entity's item string
 * or the player's inventory. Kinds have to be registered before the world starts, as starting
 * freezes the registry, which is why tests that need other kinds build a World of their own.
 */
#include <gtest/gtest.h>

#include "engine/objects/tests/objects_fixture.h"

namespace engine::objects_test {
namespace {

struct Items : ::testing::Test {
  World w;
  ObjectRef sam;

  void SetUp() override {
    ItemDef lump;
    lump.description = "Lump";
    w.reg.register_craftitem("test:lump", lump);
    ItemDef gem;
    // Puts the stack into "craft" rather than "main", so a test can tell this handler from the
    // engine's. The empty stack it returns is what stays on the ground, so the entity goes away.
    gem.on_pickup = [](ItemStack stack, ObjectRef picker, const PointedThing&, double) {
      picker.get_inventory()->add_item("craft", stack, picker.store()->content());
      return std::optional<ItemStack>(ItemStack());
    };
    w.reg.register_craftitem("test:gem", gem);
    ItemDef pick;
    pick.stack_max = 1;
    w.reg.register_tool("test:pick", pick);
    w.start();
    w.floor();
    sam = w.objects->add_player("sam", {0, 0.5, 0});
  }
  BuiltinItem* item(const ObjectRef& r) { return r.entity_as<BuiltinItem>(); }
  std::vector<ObjectRef> items() {
    std::vector<ObjectRef> out;
    for (const ObjectRef& r : w.objects->all_objects())
      if (r.get_entity_name() == BUILTIN_ITEM) out.push_back(r);
    return out;
  }
};

TEST_F(Items, FallsAndComesToRestOnTheGround) {
  ObjectRef drop = w.objects->add_item({0.2, 4, 0.2}, ItemStack("test:lump", 99));
  ASSERT_TRUE(drop.valid());
  EXPECT_EQ(item(drop)->itemstring, "test:lump 99");
  EXPECT_EQ(group_rating(drop.get_armor_groups(), "immortal"), 1);
  w.step(3);
  // 0.2 + 0.1 = 0.3 from centre to face, so the item rests at y = 0.5 + 0.3 = 0.8.
  const double half = 0.2 + 0.1 * 1.0;  // a full stack's box
  EXPECT_NEAR(drop.get_pos().y, 0.5 + half, 1e-6);
  EXPECT_EQ(drop.get_velocity(), Vec3{});
}

TEST_F(Items, PunchingPicksItUpIntoMainAsFarAsItFits) {
  Inventory* inv = sam.get_inventory();
  // Fills main so that slot 7 alone has room: 97 lumps leave space for 2 of the 5, and 3 stay on
  // the ground. Emptying slot 3 later gives those a place and removes the entity.
  for (int i = 0; i < 32; ++i) inv->set_stack("main", i, ItemStack("test:stone", 99));
  inv->set_stack("main", 7, ItemStack("test:lump", 97));
  ObjectRef drop = w.objects->add_item({1, 1, 0}, ItemStack("test:lump", 5));
  drop.punch(sam, 1, {});
  ASSERT_TRUE(drop.valid());
  EXPECT_EQ(item(drop)->itemstring, "test:lump 3");
  EXPECT_EQ(inv->get_stack("main", 7).count(), 99);

  inv->set_stack("main", 3, ItemStack());
  drop.punch(sam, 1, {});
  EXPECT_FALSE(drop.valid());
  EXPECT_EQ(inv->get_stack("main", 3).to_string(), "test:lump 3");
}

TEST_F(Items, AnItemsOwnPickupHandlerReplacesTheEngines) {
  ObjectRef drop = w.objects->add_item({1, 1, 0}, ItemStack("test:gem", 2));
  drop.punch(sam, 1, {});
  EXPECT_FALSE(drop.valid());
  EXPECT_EQ(sam.get_inventory()->get_stack("craft", 0).to_string(), "test:gem 2");
  EXPECT_TRUE(sam.get_inventory()->is_empty("main"));
}

TEST(ItemPickup, ObjectsWithoutAnInventoryCannotTakeIt) {
  World v;
  register_probe(v, "test:mob", {}, nullptr);
  v.start();
  ObjectRef mob = v.objects->add_entity({0, 1, 0}, "test:mob");
  ObjectRef drop = v.objects->add_item({1, 1, 0}, ItemStack("test:stone", 2));
  drop.punch(mob, 1, {});
  ASSERT_TRUE(drop.valid());
  EXPECT_EQ(drop.entity_as<BuiltinItem>()->itemstring, "test:stone 2");
}

struct MergeCase {
  const char* name;
  ItemStack a, b;
  std::vector<std::string> expected;  // item strings left, any order
};

// Items is already a gtest Test, so the parameter comes through WithParamInterface; TestWithParam
// would bring in a second Test base.
class Merging : public Items, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Merging, EqualStacksLyingTogetherMergeWhenTheyFit) {
  const MergeCase& c = GetParam();
  w.objects->add_item({0, 0.8, 0}, c.a);
  // About 0.58 nodes from the first (the root of 0.25 + 0.09), near enough to merge.
  w.objects->add_item({0.5, 0.8, 0.3}, c.b);
  w.step(2);
  std::vector<std::string> left;
  for (const ObjectRef& r : items()) left.push_back(item(r)->itemstring);
  // Which entity survives a merge, and the order of the list, are left open, so both sides are
  // sorted.
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = c.expected;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// 60 + 50 is over the 99 of a full stack, so the two stay as they are, with no partial move; the
// picks stay apart for their stack_max of 1.
const MergeCase kMerges[] = {
    {"same item", ItemStack("test:lump", 3), ItemStack("test:lump", 4), {"test:lump 7"}},
    {"different items", ItemStack("test:lump", 3), ItemStack("test:stone", 4),
     {"test:lump 3", "test:stone 4"}},
    {"more than a stack", ItemStack("test:lump", 60), ItemStack("test:lump", 50),
     {"test:lump 60", "test:lump 50"}},
    {"tools do not stack", ItemStack("test:pick"), ItemStack("test:pick"),
     {"test:pick", "test:pick"}},
};

INSTANTIATE_TEST_SUITE_P(Items, Merging, ::testing::ValuesIn(kMerges), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST_F(Items, ItemsFartherApartStayApart) {
  w.objects->add_item({-2, 0.8, 0}, ItemStack("test:lump", 3));
  w.objects->add_item({2, 0.8, 0}, ItemStack("test:lump", 4));
  w.step(2);
  EXPECT_EQ(items().size(), 2u);
}

TEST_F(Items, ExpiresAfterTheConfiguredLifetime) {
  // With 0.05 s ticks the item is about 9.5 s old at the first check and 10.5 s at the second, on
  // either side of the limit.
  w.settings.set("item_entity_ttl", "10");
  ObjectRef drop = w.objects->add_item({0, 0.8, 0}, ItemStack("test:lump"));
  w.step(9.5);
  EXPECT_TRUE(drop.valid());
  w.step(1.0);
  EXPECT_FALSE(drop.valid());
}

TEST_F(Items, ItemAndAgeSurviveStorage) {
  ItemStack worn("test:pick", 1, 1234);
  // The '=' and the line break are separators in the static data text, so this passes only if they
  // are escaped and restored.
  worn.meta().set_string("description", "Lucky = pick\nsecond line");
  ObjectRef drop = w.objects->add_item({0, 0.8, 0}, worn);
  w.step(2);
  const std::string data = item(drop)->get_staticdata();

  World v;
  ItemDef pick;
  pick.stack_max = 1;
  v.reg.register_tool("test:pick", pick);
  v.start();
  ObjectRef back = v.objects->add_entity({0, 3, 0}, BUILTIN_ITEM, data);
  ASSERT_TRUE(back.valid());
  const ItemStack got = ItemStack::parse(back.entity_as<BuiltinItem>()->itemstring).value();
  EXPECT_EQ(got, worn);
  // Nothing has stepped the second world, so the age is the stored one.
  EXPECT_NEAR(back.entity_as<BuiltinItem>()->age, 2, 1e-9);
  EXPECT_EQ(back.get_properties().infotext, "Lucky = pick\nsecond line");
}

TEST_F(Items, PhysicsCanBeSwitchedOffAndOn) {
  ObjectRef drop = w.objects->add_item({0, 5, 0}, ItemStack("test:lump"));
  drop.set_velocity({1, 1, 1});
  item(drop)->disable_physics();
  EXPECT_FALSE(drop.get_properties().physical);
  EXPECT_EQ(drop.get_velocity(), Vec3{});
  EXPECT_EQ(drop.get_acceleration(), Vec3{});
  w.step(1);
  EXPECT_EQ(drop.get_pos(), (Vec3{0, 5, 0}));
  item(drop)->enable_physics();
  EXPECT_TRUE(item(drop)->physical_state);
  w.step(2);
  EXPECT_LT(drop.get_pos().y, 1);
}

TEST_F(Items, AnItemInsideASolidNodeIsPushedOut) {
  w.fill({3, 1, 0}, {3, 1, 0}, "test:stone");
  ObjectRef drop = w.objects->add_item({3, 1, 0}, ItemStack("test:lump"));
  // One tick is enough: the sides are open as well, yet the item is set exactly one node up.
  w.objects->step(0.05);
  EXPECT_EQ(drop.get_pos(), (Vec3{3, 2, 0}));
}

// A package's extension that keeps the item's flammability, as a derived class.
struct Flammable : BuiltinItem {
  int flammable = 0;
  int set_item_calls = 0;
  void set_item(std::optional<ItemStack> item) override {
    // The base goes first, as it sets the itemstring parsed below. Text that does not parse gives
    // an empty stack.
    BuiltinItem::set_item(item);
    ++set_item_calls;
    const ItemStack stack = ItemStack::parse(itemstring).value_or(ItemStack());
    flammable = store()->content().get_item_group(stack.name(), "flammable");
  }
};

TEST(ItemExtension, AReregisteredDerivedClassSeesActivationAndKeepsTheEngineBehaviour) {
  World w;
  ItemDef planks;
  planks.groups["flammable"] = 3;
  w.reg.register_craftitem("test:planks", planks);
  // A copy with just the factory changed keeps the engine's properties for this entity. It has to
  // be registered before start() freezes the registry.
  EntityDef def = *w.reg.find_entity(BUILTIN_ITEM);
  def.factory = [] { return std::make_unique<Flammable>(); };
  w.reg.register_entity(BUILTIN_ITEM, def);
  w.start();
  w.floor();
  ObjectRef drop = w.objects->add_item({0, 3, 0}, ItemStack("test:planks", 2));
  Flammable* f = drop.entity_as<Flammable>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flammable, 3);  // set at activation from the stored item text
  EXPECT_EQ(f->set_item_calls, 1);
  ObjectRef sam = w.objects->add_player("sam", {0, 0.5, 0});
  w.step(2);
  drop.punch(sam, 1, {});  // the engine's pickup still works
  EXPECT_FALSE(drop.valid());
  EXPECT_EQ(sam.get_inventory()->get_stack("main", 0).to_string(), "test:planks 2");
}

}  // namespace
}  // namespace engine::objects_test
