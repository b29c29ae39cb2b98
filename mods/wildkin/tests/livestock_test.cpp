// The grazing farm animals: their definitions and food lists, milking the cow, shearing and
// dyeing the sheep (looks, drops, memory across unloading), and the pig's crop eating.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/record_text.h"
#include "engine/objects/builtin_entities.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestServer;
using movari::Mob;
using wildkin::Wildkin;

// Items of other units the tests hold, registered here only while the package lacks them.
void ensure_items(engine::Server& s) {
  // The leading colon in a registered name is not part of the item's name: shears registered as
  // ":wildkin:shears" are found and given as "wildkin:shears". Looking each name up first keeps a
  // definition that a package has already supplied.
  engine::ContentRegistry& c = s.content();
  if (!c.find_item("wildkin:shears")) {
    engine::ItemDef shears;
    shears.description = "Shears";
    c.register_tool(":wildkin:shears", shears);
  }
  for (const char* name : {"wildkin:bucket_milk", "wildkin:saddle"})
    if (!c.find_item(name)) c.register_craftitem(std::string(":") + name, engine::ItemDef{});
}

// Builds the world shared by these tests. A test that sets its own load function replaces the one
// given here, so it has to call ensure_items itself or the shears, milk and saddle may be absent.
World farm(std::vector<std::pair<std::string, std::string>> settings = {}) {
  World w;
  w.packages = {"wildkin", "wool", "dye", "bucket"};
  w.settings = std::move(settings);
  w.load = [](engine::Server& s) { ensure_items(s); };
  return w;
}

// One item entity lying in the world. The item text is the raw itemstring, which can carry a
// count, so tests that need the name or count of a stack parse it first.
struct Dropped {
  std::string item;
  Vec3 pos;
};

// Finds dropped items by entity type, so the animals and players standing within the radius are
// skipped, as are item entities whose itemstring is empty. Each entity gives one entry, whatever
// its stack count.
std::vector<Dropped> dropped_items(TestServer& s, Vec3 at, double radius = 3) {
  std::vector<Dropped> out;
  for (const ObjectRef& o : s->objects().get_objects_inside_radius(at, radius))
    if (const auto* item = o.entity_as<engine::BuiltinItem>(); item && !item->itemstring.empty())
      out.push_back({item->itemstring, o.get_pos()});
  return out;
}

// Returns the first texture of the object's current properties, or an empty string when it has
// none. Overlays such as an udder or wool are part of that one texture string.
std::string look(ObjectRef ref) {
  const auto t = ref.get_properties().textures;
  return t.empty() ? "" : t.front();
}

// An animal brought back from its own static data, as after unloading.
ObjectRef reload(TestServer& s, ObjectRef ref, const std::string& kind) {
  // Position and static data must be read before the removal, as the old object is gone
  // afterwards. Callers have to take the returned reference, and a Mob& obtained from the old one
  // must not be used again.
  const Vec3 pos = ref.get_pos();
  const std::string data = mob(ref).get_staticdata();
  ref.remove();
  return spawn(s, pos, kind, data);
}

// Keeps the order of the utility stack, so comparing the result also checks the order in which the
// utilities are listed.
std::vector<std::string> stack_names(const movari::MobDef& def) {
  std::vector<std::string> out;
  for (const auto& e : def.utility_stack) out.push_back(e.utility);
  return out;
}

// ---- Definitions ----

TEST(WildkinLivestock, DefinitionsOfTheFourKinds) {
  // Expected values for one kind. A head of true means that head_data is present, and a
  // move_chance of nullopt means that the definition leaves it unset.
  struct Case {
    const char* kind;
    double max_health, fleshy, turn_rate, width, height;
    const char* mesh;
    bool footsteps;
    std::vector<movari::DropDef> drops;
    bool head;
    std::optional<int> move_chance;
    std::vector<std::string> stack;
    const char* egg;
  };
  const std::vector<std::string> follow_flee{"wildkin:follow_player", "wildkin:flee_from_target"};
  // Appends the two shared utilities after the kind's own, so three names given here make an
  // expected stack of five that ends with following and fleeing. The vector is taken by value and
  // can be extended freely.
  auto stack = [&](std::vector<std::string> first) {
    first.insert(first.end(), follow_flee.begin(), follow_flee.end());
    return first;
  };
  // Each drop reads as name, minimum, maximum, chance: the cow's leather is 1 to 3 with chance 2.
  const Case cases[] = {
      {"wildkin:cow", 20, 150, 6, 0.65, 1.5, "wildkin_cow.b3d", false,
       {{"wildkin:beef_raw", 1, 3, 1}, {"wildkin:leather", 1, 3, 2}}, true, std::nullopt,
       stack({"wildkin:wander", "wildkin:eat_turf", "wildkin:swim_to_land"}), "wildkin:spawn_cow"},
      {"wildkin:pig", 10, 100, 6, 0.35, 0.7, "wildkin_pig.b3d", true,
       {{"wildkin:porkchop_raw", 1, 3, 1}}, false, std::nullopt,
       stack({"wildkin:wander", "wildkin:eat_from_turf", "wildkin:swim_to_land"}),
       "wildkin:spawn_pig"},
      {"wildkin:reindeer", 20, 125, 4, 0.45, 0.9, "wildkin_reindeer.b3d", true,
       {{"wildkin:venison_raw", 1, 3, 1}, {"wildkin:leather", 1, 3, 2}}, true, 2,
       stack({"wildkin:wander_group", "wildkin:eat_turf", "wildkin:swim_to_land"}),
       "wildkin:spawn_reindeer"},
      {"wildkin:sheep", 15, 125, 5, 0.4, 0.8, "wildkin_sheep.b3d", true,
       {{"wildkin:mutton_raw", 1, 3, 1}, {"wool:white", 1, 3, 2}}, true, std::nullopt,
       stack({"wildkin:wander_group", "wildkin:eat_turf", "wildkin:swim_to_land"}),
       "wildkin:spawn_sheep"},
  };
  TestServer s(options(farm()));
  const auto& mobs = s->package<movari::Movari>().registered_mobs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Stops the test on a missing kind, since the lookup with at() below would otherwise throw.
    ASSERT_TRUE(mobs.count(c.kind));
    const movari::MobDef& d = *mobs.at(c.kind);
    EXPECT_EQ(d.max_health, c.max_health);
    EXPECT_EQ(d.armor_groups.at("fleshy"), c.fleshy);
    // From here to the step height the values are literals because all four kinds share them; the
    // ones that differ come from the table.
    EXPECT_EQ(d.damage, 0);
    EXPECT_EQ(d.speed, 3);
    EXPECT_EQ(d.tracking_range, 16);
    EXPECT_EQ(d.despawn_after, std::optional<double>(1500));
    EXPECT_EQ(d.properties.stepheight, 1.1);
    EXPECT_EQ(d.turn_rate, c.turn_rate);
    EXPECT_EQ(d.hitbox.width, c.width);
    EXPECT_EQ(d.hitbox.height, c.height);
    EXPECT_EQ(d.properties.visual_size.x, 10);
    EXPECT_EQ(d.properties.visual_size.y, 10);
    EXPECT_EQ(d.properties.mesh, c.mesh);
    EXPECT_EQ(d.properties.makes_footstep_sound, c.footsteps);
    // The sizes have to match before the loop indexes both lists, otherwise a shorter definition
    // would be read past its end.
    ASSERT_EQ(d.drops.size(), c.drops.size());
    for (size_t i = 0; i < c.drops.size(); ++i) {
      EXPECT_EQ(d.drops[i].name, c.drops[i].name);
      EXPECT_EQ(d.drops[i].min, c.drops[i].min);
      EXPECT_EQ(d.drops[i].max, c.drops[i].max);
      EXPECT_EQ(d.drops[i].chance, c.drops[i].chance);
    }
    // The animal-specific part hangs on the mob definition as an extension and is fetched as a
    // pointer, so it is checked before being read.
    const wildkin::AnimalDef* a = d.ext.get<wildkin::AnimalDef>();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->head_data.has_value(), c.head);
    EXPECT_EQ(a->move_chance, c.move_chance);
    EXPECT_TRUE(a->flee_puncher && a->catch_with_net && a->catch_with_lasso);
    EXPECT_EQ(stack_names(d), c.stack);
    EXPECT_TRUE(s.content().find_item(c.egg));
    // Grazers eat the two grass turfs.
    if (std::string(c.kind) != "wildkin:pig") {
      EXPECT_EQ(a->consumable_nodes.at("default:dirt_with_grass"), "default:dirt");
      EXPECT_EQ(a->consumable_nodes.at("default:dry_dirt_with_dry_grass"), "default:dry_dirt");
    }
  }
  // Settings that belong to single kinds and would not fit the table: the reindeer's spacing, idle
  // time and missing random sound, and a few values of the cow and sheep.
  const movari::MobDef& reindeer = *mobs.at("wildkin:reindeer");
  EXPECT_EQ(reindeer.boid_seperation, std::optional<double>(1));
  EXPECT_EQ(reindeer.ext.get<wildkin::AnimalDef>()->idle_time, std::optional<int>(1));
  EXPECT_FALSE(reindeer.sounds.count("random"));
  EXPECT_EQ(mobs.at("wildkin:cow")->sounds.at("random").gain, 0.4);
  EXPECT_EQ(mobs.at("wildkin:sheep")->sounds.at("random").name, "wildkin_sheep_idle");
  EXPECT_EQ(mobs.at("wildkin:cow")->ext.get<wildkin::AnimalDef>()->head_data->pitch_correction, -65);
}

TEST(WildkinLivestock, FoodListsAreBuiltFromEveryItemOnceAllPackagesHaveLoaded) {
  World w = farm();
  w.load = [](engine::Server& s) {
    ensure_items(s);
    // The loaf has no wheat in its name and can get into a food list through its food_wheat group
    // alone.
    engine::ItemDef loaf;
    loaf.groups = {{"food_wheat", 1}};
    s.content().register_craftitem("test:loaf", loaf);
    // The opposite case: wheat is in the name but there is no group, and the seedling is expected
    // in none of the lists.
    s.content().register_craftitem("test:wheat_seedling", engine::ItemDef{});
    // Two carrots that differ in the food group. The golden one has it and is expected in the
    // pig's list; the plastic one lacks it and must stay out.
    engine::ItemDef carrot;
    carrot.groups = {{"food", 1}};
    s.content().register_craftitem("test:carrot_golden", carrot);
    s.content().register_craftitem("test:carrot_plastic", engine::ItemDef{});
  };
  TestServer s(options(w));
  const auto& mobs = s->package<movari::Movari>().registered_mobs;
  std::vector<std::string> stages;
  // Produces farming:wheat_1 to farming:wheat_8, the growth stages that the reindeer, sheep and
  // horse follow but the cow does not.
  for (int i = 1; i <= 8; ++i) stages.push_back("farming:wheat_" + std::to_string(i));
  // Sorts a copy so that lists are compared by content, without depending on the order in which
  // registered items were visited.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // Wheat and the loaf plus eight stages make ten names for the reindeer, sheep and horse, against
  // two for the cow.
  std::vector<std::string> wheat{"farming:wheat", "test:loaf"};
  wheat.insert(wheat.end(), stages.begin(), stages.end());
  EXPECT_EQ(sorted(mobs.at("wildkin:cow")->follow), sorted({"farming:wheat", "test:loaf"}));
  for (const char* kind : {"wildkin:reindeer", "wildkin:sheep", "wildkin:horse"})
    EXPECT_EQ(sorted(mobs.at(kind)->follow), sorted(wheat)) << kind;
  EXPECT_EQ(mobs.at("wildkin:pig")->follow, std::vector<std::string>{"test:carrot_golden"});
}

TEST(WildkinLivestock, WithTheGamesOwnContentNothingLuresAPig) {
  TestServer s(options(farm()));
  watcher(s);
  stone_floor(s);
  ObjectRef pig = spawn(s, {0, 0.5, 0}, "wildkin:pig");
  Mob& m = mob(pig);
  EXPECT_TRUE(m.follow.empty());
  // Half of the pig's maximum of 10, so that feeding which healed it would show up in the check at
  // the end.
  m.hp = 5;
  auto sam = s.join("sam");
  sam.set_pos({0, 0.5, 1.5});
  // Each item is offered five times. A stack still at 5 afterwards shows that no click was taken
  // as feeding.
  for (const char* item : {"farming:wheat 5", "default:apple 5"}) {
    sam.give(item);
    for (int i = 0; i < 5; ++i) sam.rightclick(pig);
    EXPECT_EQ(sam.wielded().count(), 5) << item;
  }
  EXPECT_EQ(m.hp, 5);
  EXPECT_EQ(Wildkin::state(m).owner, "");
}

TEST(WildkinLivestock, CowsAndPigsLookByGender) {
  struct Case {
    const char* kind;
    const char* gender;
    std::string expected;
  };
  // All cases use texture number 3. The female cow adds an udder and the male pig adds tusks; the
  // other two show the bare skin.
  const Case cases[] = {
      {"wildkin:cow", "female", "wildkin_cow_3.png^wildkin_cow_udder.png"},
      {"wildkin:cow", "male", "wildkin_cow_3.png"},
      {"wildkin:pig", "female", "wildkin_pig_3.png"},
      {"wildkin:pig", "male", "wildkin_pig_3.png^wildkin_pig_tusks.png"},
  };
  TestServer s(options(farm()));
  watcher(s);
  stone_floor(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.gender);
    // Gender and texture number are handed over as static data, in the form a saved animal would
    // have, so the expected look is fixed. Gender sits inside perm_data, the mob's memory, while
    // texture_no stands beside it.
    engine::Value memory = engine::Value::table();
    memory.set("gender", c.gender);
    engine::Value rec = engine::Value::table();
    rec.set("perm_data", memory);
    rec.set("texture_no", 3);
    ObjectRef ref = spawn(s, {0, 0.5, 0}, c.kind, engine::serialize_record(rec));
    EXPECT_EQ(look(ref), c.expected);
    ref.remove();
  }
}

// ---- Milking ----

int count_of(const engine::Inventory& inv, const std::string& item) {
  // Sums over all stacks of the main list, so it does not matter which slot an item landed in.
  int n = 0;
  for (int i = 0; i < inv.get_size("main"); ++i) {
    const engine::ItemStack st = inv.get_stack("main", i);
    if (st.name() == item) n += st.count();
  }
  return n;
}

TEST(WildkinCow, MilkingTakesOneEmptyBucketAndGivesABucketOfMilk) {
  struct Case {
    const char* label;
    int buckets;
    bool creative;
    bool full_main;
  };
  const Case cases[] = {
      {"one bucket", 1, false, false},
      {"three buckets", 3, false, false},
      {"creative takes it too", 2, true, false},
      {"full main list drops the milk at the cow", 2, false, true},
  };
  // Every case gets a fresh server, because creative mode is a world setting and the inventory and
  // cow must start unused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World w = farm();
    if (c.creative) w.settings.emplace_back("creative_mode", "true");
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    ObjectRef cow = spawn(s, {0, 0.5, 0}, "wildkin:cow");
    auto sam = s.join("sam");
    sam.set_pos({0, 0.5, 1.5});
    engine::Inventory& inv = sam.inv();
    // Fills every slot with dirt, after which slot 0 is overwritten with two buckets. Milking uses
    // one and the other still holds the slot, so the milk has nowhere to go. With a single bucket
    // the emptied hand would have had room.
    if (c.full_main)
      for (int i = 0; i < inv.get_size("main"); ++i)
        inv.set_stack("main", i, engine::ItemStack("default:dirt", 99));
    inv.set_stack("main", 0, engine::ItemStack("bucket:bucket_empty", c.buckets));
    // The wield index counts from 1 while the inventory slots count from 0, so this selects the
    // buckets just placed in slot 0.
    sam.wield(1);
    sam.rightclick(cow);

    // The milk goes to the first free slot of "main", which may be the emptied hand.
    EXPECT_EQ(count_of(inv, "bucket:bucket_empty"), c.buckets - 1);
    // Being milked is recorded twice, in the mob's stored memory and in its live state, and both
    // must agree.
    EXPECT_EQ(mob(cow).recall("collected"), engine::Value(true));
    EXPECT_TRUE(Wildkin::state(mob(cow)).collected);
    const std::vector<Dropped> dropped = dropped_items(s, cow.get_pos());
    if (c.full_main) {
      EXPECT_EQ(count_of(inv, "wildkin:bucket_milk"), 0);
      ASSERT_EQ(dropped.size(), 1u);
      EXPECT_EQ(dropped[0].item, "wildkin:bucket_milk");
      // The milk appears half a node above the cow's own position.
      EXPECT_NEAR(dropped[0].pos.y, cow.get_pos().y + 0.5, 1e-9);
    } else {
      EXPECT_EQ(count_of(inv, "wildkin:bucket_milk"), 1);
      EXPECT_TRUE(dropped.empty());
    }
  }
}

TEST(WildkinCow, AMilkedCowRefusesUntilItHasGrazedAndOtherItemsDoNothing) {
  TestServer s(options(farm()));
  watcher(s);
  stone_floor(s);
  ObjectRef cow = spawn(s, {0, 0.5, 0}, "wildkin:cow");
  auto sam = s.join("sam");
  auto ann = s.join("ann");
  sam.set_pos({0, 0.5, 1.5});
  ann.set_pos({0, 0.5, -1.5});
  // Reading the chat also empties it, so the later check sees just the messages that arrive from
  // here on.
  ann.chats();

  sam.give("default:stick 2");
  sam.rightclick(cow);
  EXPECT_EQ(sam.wielded().count(), 2);
  // Nothing was stored at all: the recalled value is empty, which is different from a stored
  // false.
  EXPECT_EQ(mob(cow).recall("collected"), engine::Value());

  // Two buckets are traced through the test: the first milking leaves 1, the two refusals keep it
  // at 1, and the milking after grazing leaves 0 buckets and 2 milk.
  sam.give("bucket:bucket_empty 2");
  sam.rightclick(cow);
  sam.chats();
  sam.rightclick(cow);
  EXPECT_EQ(sam.wielded().count(), 1);
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"This Cow has already been milked."});
  // The refusal goes to the player who clicked and not to others nearby.
  EXPECT_TRUE(ann.chats().empty());

  // The flag lives in memory: a reloaded cow is still milked; grazing clears it.
  cow = reload(s, cow, "wildkin:cow");
  EXPECT_TRUE(Wildkin::state(mob(cow)).collected);
  sam.rightclick(cow);
  EXPECT_EQ(sam.wielded().count(), 1);
  // Stands in for grazing. The cow stays loaded here, so the live flag has to be cleared along
  // with the memory.
  mob(cow).memorize("collected", false);
  Wildkin::state(mob(cow)).collected = false;
  sam.rightclick(cow);
  EXPECT_EQ(count_of(sam.inv(), "bucket:bucket_empty"), 0);
  EXPECT_EQ(count_of(sam.inv(), "wildkin:bucket_milk"), 2);
}

// ---- Shearing and dyeing ----

ObjectRef sheep_with(TestServer& s, const std::string& colour, bool shorn) {
  // Spawns a sheep from a prepared memory. An empty colour stores no dye_color and an unshorn
  // sheep stores no collected flag, which is the state of a new sheep. Only red and blue get a
  // tint here, so another dyed colour would need its own line.
  engine::Value memory = engine::Value::table();
  if (!colour.empty()) memory.set("dye_color", colour);
  if (shorn) memory.set("collected", true);
  if (colour == "red") memory.set("dye_hex", "#ff0000a0");
  if (colour == "blue") memory.set("dye_hex", "#015dbb70");
  engine::Value rec = engine::Value::table();
  rec.set("perm_data", memory);
  return spawn(s, {0, 0.5, 0}, "wildkin:sheep", engine::serialize_record(rec));
}

std::vector<std::string> drop_names(const Mob& m) {
  // Turns each drop into text such as "wool:red 1-2/2", meaning minimum 1, maximum 2, chance 2. It
  // reads the drops of the mob itself, not of its definition, because dyeing changes them for one
  // sheep.
  std::vector<std::string> out;
  for (const auto& d : m.drops) out.push_back(d.name + " " + std::to_string(d.min) + "-" +
                                              std::to_string(d.max) + "/" + std::to_string(d.chance));
  return out;
}

TEST(WildkinSheep, LooksAndDropsAtActivation) {
  struct Case {
    const char* label;
    std::string colour;  // "" = none stored
    bool shorn;
    std::string look;
    std::vector<std::string> drops;
  };
  const std::vector<std::string> plain{"wildkin:mutton_raw 1-3/1", "wool:white 1-3/2"};
  // A stored white must look the same as no colour at all. Red changes both drops: mutton goes up
  // to 4 instead of 3 and wool up to 2 instead of 3. Being shorn changes the look but leaves the
  // drops alone.
  const Case cases[] = {
      {"new", "", false, "wildkin_sheep.png^wildkin_sheep_wool.png", plain},
      {"white", "white", false, "wildkin_sheep.png^wildkin_sheep_wool.png", plain},
      {"red", "red", false, "wildkin_sheep.png^(wildkin_sheep_wool.png^[colorize:#ff0000a0)",
       {"wildkin:mutton_raw 1-4/1", "wool:red 1-2/2"}},
      {"shorn", "white", true, "wildkin_sheep.png", plain},
  };
  TestServer s(options(farm()));
  watcher(s);
  stone_floor(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ObjectRef sheep = sheep_with(s, c.colour, c.shorn);
    EXPECT_EQ(look(sheep), c.look);
    EXPECT_EQ(drop_names(mob(sheep)), c.drops);
    EXPECT_EQ(Wildkin::state(mob(sheep)).collected, c.shorn);
    sheep.remove();
  }
}

TEST(WildkinSheep, ShearsDropWoolOfItsColourWearAndLeaveItShorn) {
  struct Case {
    const char* label;
    std::string colour;
    bool creative;
  };
  const Case cases[] = {
      {"white", "", false},
      {"red keeps its dyed drops", "red", false},
      {"creative wears the shears too", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World w = farm();
    if (c.creative) w.settings.emplace_back("creative_mode", "true");
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    ObjectRef sheep = sheep_with(s, c.colour, false);
    // Taken before shearing, to show afterwards that shearing leaves the death drops as they were.
    const std::vector<std::string> drops_before = drop_names(mob(sheep));
    auto sam = s.join("sam");
    sam.set_pos({0, 0.5, 1.5});
    sam.give("wildkin:shears");
    sam.rightclick(sheep);

    // The wool has the colour the sheep had before the cut; shearing itself then resets the stored
    // colour to white.
    const std::string wool = "wool:" + (c.colour.empty() ? std::string("white") : c.colour);
    const std::vector<Dropped> dropped = dropped_items(s, sheep.get_pos());
    // The wool falls as one stack of 1 to 3, so a single entity is expected rather than one for
    // each piece.
    ASSERT_EQ(dropped.size(), 1u);
    const std::optional<engine::ItemStack> stack = engine::ItemStack::parse(dropped[0].item);
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->name(), wool);
    EXPECT_GE(stack->count(), 1);
    EXPECT_LE(stack->count(), 3);
    EXPECT_EQ(sam.wielded().wear(), 650);
    Mob& m = mob(sheep);
    EXPECT_EQ(m.recall("collected"), engine::Value(true));
    EXPECT_EQ(m.recall("dye_color"), engine::Value("white"));
    EXPECT_EQ(m.recall("dye_hex"), engine::Value("#abababc000"));
    EXPECT_EQ(look(sheep), "wildkin_sheep.png");
    // A red sheep therefore still lists red wool while its stored colour is already white. The
    // drops are rebuilt from memory at the next activation, which the end of this test checks.
    EXPECT_EQ(drop_names(m), drops_before);

    // Shorn: neither shears nor dye do anything.
    sam.rightclick(sheep);
    EXPECT_EQ(sam.wielded().wear(), 650);
    EXPECT_EQ(dropped_items(s, sheep.get_pos()).size(), 1u);
    sam.give("dye:blue 3");
    sam.rightclick(sheep);
    EXPECT_EQ(sam.wielded().count(), 3);
    EXPECT_EQ(m.recall("dye_color"), engine::Value("white"));
    EXPECT_EQ(look(sheep), "wildkin_sheep.png");

    // Regrown by grazing: the next activation shows the woolly white look.
    m.memorize("collected", false);
    // The reference m belongs to the sheep removed here, so the checks below fetch the mob anew.
    sheep = reload(s, sheep, "wildkin:sheep");
    EXPECT_EQ(look(sheep), "wildkin_sheep.png^wildkin_sheep_wool.png");
    EXPECT_EQ(drop_names(mob(sheep)),
              (std::vector<std::string>{"wildkin:mutton_raw 1-3/1", "wool:white 1-3/2"}));
  }
}

TEST(WildkinSheep, DyeingChangesColourTintDropsAndLook) {
  struct Case {
    const char* label;
    const char* dye;
    bool creative;
    bool dyed;
  };
  // Each sheep starts red. Dyeing red with red still counts as dyeing and costs a dye, while a
  // colour without a tint leaves both sheep and stack untouched.
  const Case cases[] = {
      {"red to blue", "dye:blue", false, true},
      {"red to blue in a creative world", "dye:blue", true, true},
      {"red again still takes a dye", "dye:red", false, true},
      {"a colour the sheep has no tint for", "dye:chartreuse", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    World w = farm();
    if (c.creative) w.settings.emplace_back("creative_mode", "true");
    // Replaces the load function of farm(), hence the repeated ensure_items call. The chartreuse
    // dye is a real item here, so its refusal comes from the sheep and not from an unknown item.
    w.load = [](engine::Server& srv) {
      ensure_items(srv);
      srv.content().register_craftitem(":dye:chartreuse", engine::ItemDef{});
    };
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    ObjectRef sheep = sheep_with(s, "red", false);
    auto sam = s.join("sam");
    sam.set_pos({0, 0.5, 1.5});
    sam.give(std::string(c.dye) + " 5");
    sam.rightclick(sheep);

    // Cuts off the four characters of "dye:", so "dye:blue" gives "blue".
    const std::string colour = std::string(c.dye).substr(4);
    const std::string expect_colour = c.dyed ? colour : "red";
    const std::string tint = expect_colour == "blue" ? "#015dbb70" : "#ff0000a0";
    Mob& m = mob(sheep);
    EXPECT_EQ(m.recall("dye_color"), engine::Value(expect_colour));
    EXPECT_EQ(m.recall("dye_hex"), engine::Value(tint));
    const std::string dyed_look =
        "wildkin_sheep.png^(wildkin_sheep_wool.png^[colorize:" + tint + ")";
    EXPECT_EQ(look(sheep), dyed_look);
    const std::vector<std::string> drops{"wildkin:mutton_raw 1-4/1",
                                         "wool:" + expect_colour + " 1-2/2"};
    EXPECT_EQ(drop_names(m), drops);
    // One of five dyes is used, leaving 4. The stack stays at 5 in a creative world or when the
    // dye was refused; milking and shearing, by contrast, use up bucket and shears in creative
    // too.
    EXPECT_EQ(sam.wielded().count(), c.dyed && !c.creative ? 4 : 5);

    // Unloaded and loaded again: still dyed, and dying drops its wool.
    sheep = reload(s, sheep, "wildkin:sheep");
    EXPECT_EQ(look(sheep), dyed_look);
    EXPECT_EQ(drop_names(mob(sheep)), drops);
  }
}

TEST(WildkinSheep, TheLootOfADyedSheepIsItsOwn) {
  TestServer s(options(farm()));
  watcher(s);
  stone_floor(s);
  // Starts undyed and is dyed by a click, so its drops change while it is loaded. The white sheep
  // is spawned afterwards and would show it if the dyeing had altered the shared definition.
  ObjectRef blue = sheep_with(s, "", false);
  auto sam = s.join("sam");
  sam.set_pos({0, 0.5, 1.5});
  sam.give("dye:blue");
  sam.rightclick(blue);
  ObjectRef white = spawn(s, {5, 0.5, 5}, "wildkin:sheep");
  EXPECT_EQ(drop_names(mob(white)),
            (std::vector<std::string>{"wildkin:mutton_raw 1-3/1", "wool:white 1-3/2"}));

  // Over many deaths the blue sheep drops mutton every time and only blue wool.
  movari::Movari& mv = s->package<movari::Movari>();
  int blue_wool = 0;
  // Calls the drop routine directly, without killing the sheep, so the same mob can be rolled 40
  // times.
  for (int i = 0; i < 40; ++i) {
    mv.drop_items(mob(blue));
  }
  for (const Dropped& d : dropped_items(s, blue.get_pos(), 2)) {
    const std::optional<engine::ItemStack> st = engine::ItemStack::parse(d.item);
    ASSERT_TRUE(st);
    EXPECT_TRUE(st->name() == "wildkin:mutton_raw" || st->name() == "wool:blue") << d.item;
    if (st->name() == "wool:blue") ++blue_wool;
  }
  // Without this the loop above would also pass if no wool had dropped at all.
  EXPECT_GT(blue_wool, 0);
}

// ---- Grazing and dying (with the package's utilities) ----

TEST(WildkinLivestock, GrazingEatsTheTurfAheadAndBringsMilkAndWoolBack) {
  struct Case {
    const char* kind;
    const char* turf;
    const char* left;
    const char* tool;
    const char* product;
  };
  // The reindeer gives nothing to collect, so its empty tool and product end the case after the
  // turf check.
  const Case cases[] = {
      {"wildkin:cow", "default:dirt_with_grass", "default:dirt", "bucket:bucket_empty",
       "wildkin:bucket_milk"},
      {"wildkin:sheep", "default:dirt_with_grass", "default:dirt", "wildkin:shears", "wool:white"},
      {"wildkin:sheep", "default:dry_dirt_with_dry_grass", "default:dry_dirt", "wildkin:shears",
       "wool:white"},
      {"wildkin:reindeer", "default:dry_dirt_with_dry_grass", "default:dry_dirt", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " on " + c.turf);
    TestServer s(options(farm()));
    watcher(s);
    fill(s, {-3, 0, -3}, {3, 0, 3}, c.turf);
    ObjectRef animal = spawn(s, {0, 0.5, 0}, c.kind);
    animal.set_yaw(0);
    Mob& m = mob(animal);
    auto sam = s.join("sam");
    // Behind the animal, which faces +z at yaw 0, and so away from the turf it is about to eat.
    sam.set_pos({0, 0.5, -1.5});
    if (*c.tool) {
      // Two of the tool, so that a bucket is left for the second milking after the first has been
      // used up.
      sam.give(std::string(c.tool) + " 2");
      sam.rightclick(animal);
      // The flag must be set first, otherwise finding it false after grazing would prove nothing.
      ASSERT_EQ(m.recall("collected"), engine::Value(true));
    }
    // Clears whatever utility was running and starts grazing by hand. Its function is then called
    // directly, so the result does not depend on the animal choosing to graze during a server
    // step.
    m._utility_data = movari::UtilityRecord{};
    m.initiate_utility("wildkin:eat_turf");
    ASSERT_TRUE(m._utility_data->func);
    (*m._utility_data->func)(m);
    // The turf lies one width ahead along z and half a node down: from a height of 0.5 this gives
    // 0, the layer filled above.
    const Pos turf = engine::to_node_pos(animal.get_pos() + Vec3{0, 0, m.width} - Vec3{0, 0.5, 0});
    EXPECT_EQ(s.node(turf).name, c.left);
    // Holds for the reindeer as well, which was never collected from: grazing stores false whether
    // or not the flag was set before.
    EXPECT_EQ(m.recall("collected"), engine::Value(false));
    if (!*c.tool) continue;
    // Milk and wool are back.
    sam.rightclick(animal);
    if (std::string(c.product) == "wool:white") {
      // One stack from the first shearing and one from the second, as nothing picks them up in
      // between.
      EXPECT_EQ(dropped_items(s, animal.get_pos()).size(), 2u);
      // Still shorn to look at until the sheep is next activated.
      EXPECT_EQ(look(animal), "wildkin_sheep.png");
      // The second shearing has set the flag again, so it is cleared once more before reloading;
      // otherwise the sheep would come back shorn.
      m.memorize("collected", false);
      animal = reload(s, animal, c.kind);
      EXPECT_EQ(look(animal), "wildkin_sheep.png^wildkin_sheep_wool.png");
    } else {
      // Both buckets have become milk, one before grazing and one after.
      EXPECT_EQ(count_of(sam.inv(), c.product), 2);
    }
  }
}

TEST(WildkinLivestock, ADyingAnimalDropsItsOwnLootAndIsGone) {
  TestServer s(options(farm()));
  watcher(s);
  stone_floor(s);
  ObjectRef blue = sheep_with(s, "blue", false);
  // About 5.66 nodes from the sheep. The two searches below reach 2.5 each, 5 together, so neither
  // can pick up the other animal's loot.
  ObjectRef pig = spawn(s, {4, 0.5, 4}, "wildkin:pig");
  // Health is set to zero directly, and the server step below lets the mobs' own logic handle the
  // death, the loot and the removal.
  mob(blue).hp = 0;
  mob(pig).hp = 0;
  s.step(2.5);
  EXPECT_FALSE(blue.valid());
  EXPECT_FALSE(pig.valid());
  std::vector<std::string> sheep_loot, pig_loot;
  for (const Dropped& d : dropped_items(s, {0, 0.5, 0}, 2.5))
    sheep_loot.push_back(engine::ItemStack::parse(d.item)->name());
  for (const Dropped& d : dropped_items(s, {4, 0.5, 4}, 2.5))
    pig_loot.push_back(engine::ItemStack::parse(d.item)->name());
  // Mutton must be present, while wool is a matter of chance: it may be missing, but any that
  // drops has to be blue.
  EXPECT_NE(std::find(sheep_loot.begin(), sheep_loot.end(), "wildkin:mutton_raw"), sheep_loot.end());
  for (const std::string& item : sheep_loot)
    EXPECT_TRUE(item == "wildkin:mutton_raw" || item == "wool:blue") << item;
  EXPECT_EQ(pig_loot, std::vector<std::string>{"wildkin:porkchop_raw"});
}

// ---- The pig's crops ----

TEST(WildkinPig, EatsACropJustAheadButNoSoilOrStraw) {
  struct Case {
    const char* label;
    const char* node;
    bool eaten;
  };
  // Straw shares the farming prefix with the crops and grass is a plant, yet both must be left
  // standing.
  const Case cases[] = {
      {"wheat", "farming:wheat_3", true},
      {"cotton", "farming:cotton_8", true},
      {"straw", "farming:straw", false},
      {"grass", "default:grass_1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(options(farm()));
    watcher(s);
    stone_floor(s);
    ObjectRef pig = spawn(s, {0, 0.5, 0}, "wildkin:pig");
    pig.set_yaw(0);  // facing +z
    // On top of the floor and one node ahead of the pig, in the direction it faces.
    s.set_node({0, 1, 1}, engine::Node(c.node));
    Mob& m = mob(pig);
    // As with grazing, the utility is started by hand on a cleared record so that it can be called
    // exactly once.
    m._utility_data = movari::UtilityRecord{};
    m.initiate_utility("wildkin:eat_from_turf");
    ASSERT_TRUE(m._utility_data && m._utility_data->func);
    // The pig stands a little forward so that the crop is just ahead of its snout.
    pig.set_pos({0, 0.5, 0.7});
    const bool done = (*m._utility_data->func)(m);
    EXPECT_EQ(s.node({0, 1, 1}).name, c.eaten ? "air" : c.node);
    // The utility reports done at once when there is nothing to eat, while the call that eats the
    // crop returns false and so is not finished yet.
    EXPECT_EQ(done, !c.eaten);
  }
}

}  // namespace
