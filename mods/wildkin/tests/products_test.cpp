// Animal products: foods and their cooking, thrown eggs that break and sometimes hatch,
// guano collected with any empty bucket and poured out or spent on plants, and the nest.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/inventory.h"
#include "engine/content/node_def.h"
#include "engine/objects/builtin_entities.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ItemStack;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using wildkin::Wildkin;

// ---- Foods ----

TEST(WildkinFoods, EatingGivesItsHealthAndMilkLeavesTheEmptyBucket) {
  // hp is the health gained, not the health afterwards.
  struct Case {
    const char* item;
    int hp;
    const char* left;  // what the hand holds afterwards
  };
  const Case cases[] = {
      {"wildkin:beef_raw", 1, ""},
      {"wildkin:beef_cooked", 8, ""},
      {"wildkin:rat_cooked", 2, ""},
      {"wildkin:venison_raw_cooked", 10, ""},
      {"wildkin:chicken_egg_fried", 4, ""},
      {"wildkin:turkey_egg_fried", 4, ""},
      {"wildkin:bucket_milk", 8, "bucket:bucket_empty"},
  };
  World w;
  // The "bucket" package is loaded because the milk must leave that package's empty bucket in the
  // hand.
  w.packages = {"wildkin", "bucket"};
  TestServer s(options(w));
  auto sam = s.join("sam");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Each slot is emptied so that nothing from the row before, such as the milk's bucket, is left
    // and the new food comes into the hand.
    for (int i = 0; i < sam.inv().get_size("main"); ++i) sam.inv().set_stack("main", i, {});
    // Starting at 5 leaves room below the full 20: even the largest gain, 10 from the venison
    // steak, ends at 15 and is not cut off.
    sam.set_hp(5);
    sam.give(c.item).use();
    EXPECT_EQ(sam.hp(), 5 + c.hp);
    EXPECT_EQ(sam.wielded().name(), c.left);
  }
  // The cooked item still has "raw" in its name, so the description shown to players is checked
  // separately.
  EXPECT_EQ(s.content().find_item("wildkin:venison_raw_cooked")->description, "Venison Steak");
}

TEST(WildkinFoods, CookingRecipes) {
  const std::pair<const char*, const char*> cases[] = {
      {"wildkin:beef_raw", "wildkin:beef_cooked"},
      {"wildkin:mutton_raw", "wildkin:mutton_cooked"},
      {"wildkin:rat_raw", "wildkin:rat_cooked"},
      {"wildkin:porkchop_raw", "wildkin:porkchop_cooked"},
      {"wildkin:poultry_raw", "wildkin:poultry_cooked"},
      {"wildkin:venison_raw", "wildkin:venison_raw_cooked"},
      {"wildkin:chicken_egg", "wildkin:chicken_egg_fried"},
      {"wildkin:turkey_egg", "wildkin:turkey_egg_fried"},
  };
  TestServer s(options());
  for (const auto& [raw, cooked] : cases) {
    // Each raw item is cooked alone, as a grid of width 1 with one stack, and the recipe is found
    // through the real craft registry.
    const engine::CraftResult r = s.content().crafts().get_craft_result(
        engine::CraftMethod::Cooking, 1, {ItemStack(raw)}, s.content());
    EXPECT_EQ(r.item.name(), cooked) << raw;
  }
}

// ---- Eggs ----

World chicken_world() {
  World w;
  w.load = [](engine::Server& srv) {
    movari::MobDef def = basic_mob();
    // A finite time is set on purpose: the hatching test can then see that a hatched chicken has
    // it switched off.
    def.despawn_after = 500;
    // The name is registered with a leading colon, but the objects are found under plain
    // "wildkin:chicken".
    register_kind(srv, ":wildkin:chicken", def);
  };
  return w;
}

// Searches the whole world and not a radius, so an egg or chick that got far away is still
// counted. An empty result therefore means that none exists.
std::vector<ObjectRef> entities_named(TestServer& s, const std::string& name) {
  std::vector<ObjectRef> out;
  for (const ObjectRef& o : s->objects().all_objects())
    if (o.get_entity_name() == name) out.push_back(o);
  return out;
}

TEST(WildkinEggs, ThrownEggsBreakOnTheGroundAndAboutOneInThreeHatches) {
  TestServer s(options(chicken_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  // Looking 60 degrees down makes the eggs hit the floor near the thrower.
  sam.set_pos({0, 1, 0}).look(0, 60);
  const int throws = 60;
  sam.give("wildkin:chicken_egg " + std::to_string(throws));
  for (int i = 0; i < throws; ++i) {
    sam.use();
    // The world runs on after each throw, so the eggs get time to land and break.
    tick(s, 0.09, 8);
  }
  // Sixty uses have emptied a stack of sixty: one egg for each throw.
  EXPECT_EQ(sam.wielded().count(), 0);
  EXPECT_TRUE(entities_named(s, "wildkin:chicken_egg_entity").empty());
  EXPECT_EQ(sam.hp(), 20);  // the thrower's own egg does not hit the thrower

  const std::vector<ObjectRef> young = entities_named(s, "wildkin:chicken");
  // One in three of 60 throws gives about 20 chicks. The limits of 10 and 32 leave room for chance
  // and still notice a rate that is far off.
  EXPECT_GE(young.size(), 10u);
  EXPECT_LE(young.size(), 32u);
  for (const ObjectRef& y : young) {
    Mob& m = mob(y);
    // growth_scale is optional and is followed without a test, so a hatched chicken must have one.
    // The value 0.7 marks it as a young animal.
    EXPECT_DOUBLE_EQ(*Wildkin::state(m).growth_scale, 0.7);
    // The memory must say false outright and the live field must be empty. The 500 s of the
    // definition would otherwise apply again once the chick is loaded from its record.
    EXPECT_EQ(m.recall("despawn_after"), engine::Value(false));
    EXPECT_FALSE(m.despawn_after.has_value());
  }
}

TEST(WildkinEggs, EggThrownAtAPlayerPunchesForOneDamage) {
  TestServer s(options(chicken_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  auto bob = s.join("bob");
  sam.set_pos({0, 1, 0}).look(0, 0);  // facing +z
  bob.set_pos({0, 1, 2});
  // One egg is given and thrown at once, level, at a player two nodes ahead.
  sam.give("wildkin:chicken_egg").use();
  tick(s, 0.09, 10);
  EXPECT_EQ(bob.hp(), 19);
  EXPECT_EQ(sam.hp(), 20);
  EXPECT_TRUE(entities_named(s, "wildkin:chicken_egg_entity").empty());
}

// Mobs do not collide with objects, yet an egg thrown at one hits it.
TEST(WildkinEggs, EggThrownAtAnAnimalPunchesForOneDamage) {
  TestServer s(options(chicken_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  sam.set_pos({0, 1, 0}).look(0, 25);  // facing +z, a little down: the chicken's body
  ObjectRef target = spawn(s, {0, 1, 2}, "wildkin:chicken");
  // This is the premise of the test. If the chicken did collide with objects, an ordinary
  // collision could explain the hit.
  ASSERT_FALSE(target.get_properties().collide_with_objects);
  // Read before the throw, so the check does not depend on the health that the basic mob happens
  // to have.
  const double hp = mob(target).hp;
  sam.give("wildkin:chicken_egg").use();
  tick(s, 0.09, 10);
  EXPECT_DOUBLE_EQ(mob(target).hp, hp - 1);
  EXPECT_TRUE(entities_named(s, "wildkin:chicken_egg_entity").empty());
}

// ---- Guano ----

World guano_world(bool fertilize = false) {
  World w;
  w.packages = {"wildkin", "bucket", "farming"};
  // Without this setting guano is poured out as a node; with it, a pour feeds the plants around
  // instead.
  if (fertilize) w.settings.emplace_back("guano_fertilization", "true");
  w.load = [](engine::Server& srv) {
    engine::ItemDef wooden;
    wooden.description = "Wooden Bucket";
    // A bucket of a foreign package with nothing but a name and a description, so it has to be
    // accepted without any special field.
    srv.content().register_craftitem("test:wood_bucket_empty", wooden);
    register_kind(srv, "test:animal", basic_mob());
  };
  return w;
}

TEST(WildkinGuano, PunchingWithAnEmptyBucketCollectsIt) {
  // At most one of the three guano flags is true in a row: they are the places where the filled
  // bucket can end up.
  struct Case {
    const char* label;
    std::string held;
    bool full_inventory;
    int left_in_hand;           // of the held item
    bool guano_in_hand;         // the guano bucket replaced the held one
    bool guano_in_main;         // went into "main" beside the hand
    bool guano_dropped;         // went onto the ground
    bool collected;
  };
  // A single bucket is exchanged in the hand. From a stack of five one is taken, four stay in the
  // hand, and the filled bucket goes to a free slot or, if there is none, to the ground.
  const Case cases[] = {
      {"one bucket", "bucket:bucket_empty", false, 0, true, false, false, true},
      {"five buckets", "bucket:bucket_empty 5", false, 4, false, true, false, true},
      {"five buckets, full inventory", "bucket:bucket_empty 5", true, 4, false, false, true, true},
      {"another package's bucket", "test:wood_bucket_empty", false, 0, true, false, false, true},
      {"not a bucket", "default:stick", false, 1, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(options(guano_world()));
    stone_floor(s);
    auto sam = s.join("sam");
    sam.set_pos({0, 1, -2});
    s.set_node({0, 1, 0}, engine::Node("wildkin:guano"));
    // The held text may include a count: "bucket:bucket_empty 5" gives the name
    // "bucket:bucket_empty", which the filled bucket must remember.
    const std::string held_name = ItemStack::parse(c.held)->name();
    sam.give(c.held);
    // Only empty slots are filled, so the held buckets stay. As four remain in the hand, that slot
    // does not become free either.
    if (c.full_inventory)
      for (int i = 0; i < sam.inv().get_size("main"); ++i)
        if (sam.inv().get_stack("main", i).empty())
          sam.inv().set_stack("main", i, ItemStack("default:dirt", 99));
    sam.punch({0, 1, 0});

    EXPECT_EQ(s.node({0, 1, 0}).name, c.collected ? "air" : "wildkin:guano");
    const ItemStack hand = sam.wielded();
    if (c.guano_in_hand) {
      EXPECT_EQ(hand.name(), "wildkin:bucket_guano");
      EXPECT_EQ(hand.meta().get_string("original_item"), held_name);
    } else {
      EXPECT_EQ(hand.name(), held_name);
      EXPECT_EQ(hand.count(), c.left_in_hand);
    }
    // The stack looked for carries the remembered bucket as well, not only the right name. The
    // hand is a slot of "main", so a bucket in the hand is found here too, hence the "or" in the
    // expectation.
    ItemStack full("wildkin:bucket_guano");
    full.meta().set_string("original_item", held_name);
    EXPECT_EQ(sam.inv().contains_item("main", full, true), c.guano_in_hand || c.guano_in_main);
    // Objects that are not dropped items give a null pointer and are skipped. Once a guano bucket
    // is found, the flag stays true.
    bool dropped = false;
    for (const ObjectRef& o : s->objects().all_objects())
      if (const auto* item = o.entity_as<engine::BuiltinItem>())
        dropped = dropped || ItemStack::parse(item->itemstring)->name() == "wildkin:bucket_guano";
    EXPECT_EQ(dropped, c.guano_dropped);
  }
}

// An empty argument leaves the metadata out altogether, which is how a bucket that has lost its
// origin looks.
ItemStack guano_bucket(const std::string& original) {
  ItemStack b("wildkin:bucket_guano");
  if (!original.empty()) b.meta().set_string("original_item", original);
  return b;
}

TEST(WildkinGuano, PouringLeavesGuanoAndGivesTheOriginalBucketBack) {
  struct Case {
    const char* label;
    std::string original;
    bool protect;
    const char* hand;  // the item in hand afterwards
    bool poured;
  };
  // A bucket without a remembered origin turns into "bucket:bucket_empty". A protected place
  // changes neither the world nor the hand.
  const Case cases[] = {
      {"from the bucket package", "bucket:bucket_empty", false, "bucket:bucket_empty", true},
      {"from another package", "test:wood_bucket_empty", false, "test:wood_bucket_empty", true},
      {"origin lost", "", false, "bucket:bucket_empty", true},
      {"protected", "bucket:bucket_empty", true, "wildkin:bucket_guano", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(options(guano_world()));
    stone_floor(s);
    // Protects just the node above the clicked stone, where the guano would land, so the check
    // must ask about that place and not about the clicked one.
    if (c.protect)
      s->core().is_protected = [](engine::Pos p, const std::string&) { return p == engine::Pos{0, 1, 0}; };
    auto sam = s.join("sam");
    sam.set_pos({0, 1, -2});
    sam.ref().set_wielded_item(guano_bucket(c.original));
    sam.place({0, 0, 0}, engine::Face::PosY);
    EXPECT_EQ(s.node({0, 1, 0}).name, c.poured ? "wildkin:guano" : "air");
    const ItemStack hand = sam.wielded();
    EXPECT_EQ(hand.name(), c.hand);
    // The metadata stays on the stack in each row, also once the bucket has been emptied and its
    // name changed.
    EXPECT_EQ(hand.meta().get_string("original_item"), c.original);
  }

  // The emptied bucket still carries its metadata: it does not stack with plain buckets.
  ItemStack emptied = guano_bucket("bucket:bucket_empty");
  // Only the name is changed, as when pouring, so the remembered origin is the one difference from
  // a plain bucket.
  emptied.set_name("bucket:bucket_empty");
  EXPECT_FALSE(emptied.can_merge(ItemStack("bucket:bucket_empty")));
}

TEST(WildkinGuano, FertilisingGrowsPlantsByOneStage) {
  TestServer s(options(guano_world(true)));
  auto sam = s.join("sam");
  sam.set_pos({0, 1, -3});
  fill(s, {-6, 0, -6}, {6, 0, 6}, "default:dirt");
  // Each plant stands for one rule: grass 3 and wheat 7 grow, wheat 8 is already at its last
  // stage, grass 1 is covered, and grass 2 tests the range.
  s.set_node({1, 1, 1}, engine::Node("default:grass_3"));
  s.set_node({2, 1, 1}, engine::Node("farming:wheat_7"));
  s.set_node({3, 1, 1}, engine::Node("farming:wheat_8"));
  s.set_node({-1, 1, 1}, engine::Node("default:grass_1"));
  s.set_node({-1, 2, 1}, engine::Node("default:dirt"));  // no air above: stays
  s.set_node({0, 1, 5}, engine::Node("default:grass_2"));  // 4 from the pour: in range

  sam.ref().set_wielded_item(guano_bucket("bucket:bucket_empty"));
  // A single bucket moves each suitable plant in range on by one stage, not just one of them.
  sam.place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(s.node({1, 1, 1}).name, "default:grass_4");
  EXPECT_EQ(s.node({2, 1, 1}).name, "farming:wheat_8");
  const engine::NodeDef* wheat8 = s.content().find_node("farming:wheat_8");
  // A grown plant also takes the param2 of its new stage. A negative place_param2 means that the
  // definition sets none, and then 0 is expected.
  EXPECT_EQ(s.node({2, 1, 1}).param2, wheat8->place_param2 < 0 ? 0 : wheat8->place_param2);
  EXPECT_EQ(s.node({3, 1, 1}).name, "farming:wheat_8");
  EXPECT_EQ(s.node({-1, 1, 1}).name, "default:grass_1");
  EXPECT_EQ(s.node({0, 1, 5}).name, "default:grass_3");
  EXPECT_EQ(s.node({0, 1, 0}).name, "air");  // nothing poured while fertilising
  EXPECT_EQ(sam.wielded().name(), "bucket:bucket_empty");

  // With no plant under air in range the bucket stays full.
  TestServer bare(options(guano_world(true)));
  auto ann = bare.join("ann");
  ann.set_pos({0, 1, -3});
  // Only bare dirt, without any plant, so there is nothing to spend the guano on.
  fill(bare, {-2, 0, -2}, {2, 0, 2}, "default:dirt");
  ann.ref().set_wielded_item(guano_bucket("bucket:bucket_empty"));
  ann.place({0, 0, 0}, engine::Face::PosY);
  EXPECT_EQ(ann.wielded().name(), "wildkin:bucket_guano");
}

// ---- The nest ----

TEST(WildkinNest, DiggingGivesOneStick) {
  TestServer s(options());
  const std::vector<ItemStack> drops =
      s->core().get_node_drops(engine::Node("wildkin:nest_song_bird"), "");
  // The size must be checked first, because the next line reads the first element.
  ASSERT_EQ(drops.size(), 1u);
  // A count of one is not written out in the text of a stack, so this comparison checks the item
  // and its count together.
  EXPECT_EQ(drops[0].to_string(), "default:stick");
}

}  // namespace
