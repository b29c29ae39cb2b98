// The furnace: its arithmetic as a table over small states, then the node in a world (forms,
// hover texts, permissions, the timer, sounds, digging and explosions).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/translator.h"
#include "engine/objects/builtin_entities.h"
#include "engine/world/map.h"
#include "mods/default/furnace_logic.h"
#include "mods/default/tests/fixture.h"

namespace {

using default_::Default;
using default_::furnace::FurnaceRun;
using default_::furnace::FurnaceState;
using default_::furnace::run_furnace;
using default_test::with_default;
using engine::CraftRecipe;
using engine::ItemStack;
using engine::Pos;
using engine::testing::TestServer;

// ---- the arithmetic ----

// A registry with a few items: ore cooks in 3 s, slow ore in 10 s, fast ore in 2 s; rock does
// not cook; coal burns 40 s, twig 4 s, a lava bucket 60 s leaving its bucket, a log 10 s
// leaving coal.
class FurnaceRecipes {
 public:
  // reg_ is built on log_. The items are registered before the recipes that name them; test:rock
  // and test:junk get no recipe, rock to try an item that neither cooks nor burns, junk to fill
  // the output with something foreign.
  FurnaceRecipes() : reg_(log_) {
    for (const char* name : {"test:ore", "test:slow_ore", "test:fast_ore", "test:rock",
                             "test:ingot", "test:coal", "test:twig", "test:lava_bucket",
                             "test:bucket", "test:log", "test:junk"})
      reg_.register_craftitem(name, engine::ItemDef{});
    cook("test:ore", 3);
    cook("test:slow_ore", 10);
    cook("test:fast_ore", 2);
    burn("test:coal", 40);
    burn("test:twig", 4);
    burn("test:lava_bucket", 60, "test:bucket");
    burn("test:log", 10, "test:coal");
  }
  const engine::ContentRegistry& reg() const { return reg_; }

 private:
  void cook(const char* input, double time) {
    CraftRecipe r;
    r.type = CraftRecipe::Type::Cooking;
    r.items = {input};
    r.output = "test:ingot";
    r.cooktime = time;
    reg_.crafts().register_craft(r);
  }
  // With `leaves` null the fuel is simply used up. Otherwise the pair {input, leaves} names what
  // remains of one burnt item, as a lava bucket leaves test:bucket.
  void burn(const char* input, double time, const char* leaves = nullptr) {
    CraftRecipe r;
    r.type = CraftRecipe::Type::Fuel;
    r.items = {input};
    r.burntime = time;
    if (leaves) r.replacements = {{input, leaves}};
    reg_.crafts().register_craft(r);
  }
  // Must stay declared before reg_: members are initialised in order of declaration, and reg_ is
  // constructed from this log.
  engine::Log log_;
  engine::ContentRegistry reg_;
};

// Builds an output list of DST_SIZE stacks that can be compared with FurnaceState::dst slot by
// slot. Slots not given become empty stacks, and so does a string that does not parse.
std::vector<ItemStack> dst_of(std::vector<const char*> items) {
  std::vector<ItemStack> out;
  for (const char* s : items) out.push_back(ItemStack::parse(s).value_or(ItemStack()));
  out.resize(default_::furnace::DST_SIZE);
  return out;
}

TEST(FurnaceArithmetic, OneRun) {
  struct Case {
    const char* what;
    FurnaceState before;
    // Seconds handed to the run, which may span several items or fuels. With 6 s, a slow ore and
    // two twigs, the first twig covers 4 s and the second burns for 2 s, so fuel_time ends at 2 of
    // 4 while src_time reaches 6 of 10.
    double elapsed;
    // After the run.
    double fuel_time, fuel_totaltime, src_time;
    const char* src;
    // The fuel slot after the run. Lighting takes one item at once, not when it has burnt. A
    // single log leaves its coal in the emptied slot; with two logs the slot still holds
    // "test:log", so the coal moves to the output.
    const char* fuel;
    std::vector<ItemStack> dst;
    // A run that ends with 40 of 40 s burnt still counts as burning at 0%. The fire goes out in a
    // later run that starts there and finds nothing to cook.
    bool burning;
    // The cases round cooking progress down and remaining fuel up. One second into a 3 s ore is
    // 33%; one second into a 40 s coal leaves 97.5%, shown as 98%, and 5.5 s leave 86.25%, shown
    // as 87%.
    const char* infotext;
    // One for each finished item, and one for a run held up by a full output although nothing is
    // finished then. Ten ores cooked in one run give 10.
    int cooling_sounds;
    std::vector<const char*> dropped;
  };
  auto state = [](const char* src, const char* fuel, double fuel_time = 0,
                  double fuel_totaltime = 0, double src_time = 0,
                  std::vector<const char*> dst = {}) {
    FurnaceState s;
    s.src = ItemStack::parse(src).value_or(ItemStack());
    s.fuel = ItemStack::parse(fuel).value_or(ItemStack());
    s.fuel_time = fuel_time;
    s.fuel_totaltime = fuel_totaltime;
    s.src_time = src_time;
    s.dst = dst_of(dst);
    return s;
  };
  const std::vector<const char*> full = {"test:ingot 99", "test:ingot 99", "test:ingot 99",
                                         "test:ingot 99"};
  // Blocks the slots with an item of another kind, so a bucket finds neither an empty slot nor a
  // stack to join.
  const std::vector<const char*> junk = {"test:junk 99", "test:junk 99", "test:junk 99",
                                         "test:junk 99"};
  // Two cases traced. When the output becomes full, 0.5 s bring src_time from 2.5 to 3 and
  // fuel_time from 5 to 5.5; the other 0.5 s burn nothing. For the swapped input, 5 s of progress
  // exceed the fast ore's 2 s by 3, so fuel_time falls from 10 to 7 and the time to spend rises
  // from 1 to 4 s; with the input gone, those 4 s burn on to 11.
  const Case cases[] = {
      {"a new furnace", state("", ""), 0, 0, 0, 0, "", "", dst_of({}), false,
       "Furnace inactive\n(Item: Empty; Fuel: Empty)", 0, {}},
      {"fuel alone lights nothing", state("", "test:coal"), 1, 0, 0, 0, "", "test:coal",
       dst_of({}), false, "Furnace inactive\n(Item: Empty; Fuel: 0%)", 0, {}},
      {"an uncookable input lights nothing", state("test:rock", "test:coal"), 1, 0, 0, 0,
       "test:rock", "test:coal", dst_of({}), false,
       "Furnace inactive\n(Item: Not cookable; Fuel: 0%)", 0, {}},
      {"cookable input without fuel", state("test:ore", "test:rock"), 1, 0, 0, 0, "test:ore",
       "test:rock", dst_of({}), false, "Furnace inactive\n(Item: 0%; Fuel: 0%)", 0, {}},
      {"lighting and a first second of cooking", state("test:ore", "test:coal"), 1, 1, 40, 1,
       "test:ore", "", dst_of({}), true, "Furnace active\n(Item: 33%; Fuel: 98%)", 0, {}},
      {"an item reaches its cooking time", state("test:ore", "test:coal"), 3, 3, 40, 0, "", "",
       dst_of({"test:ingot"}), true, "Furnace active\n(Item: 0%; Fuel: 93%)", 1, {}},
      {"30 s away cook 10 items in one run", state("test:ore 12", "test:coal"), 30, 30, 40, 0,
       "test:ore 2", "", dst_of({"test:ingot 10"}), true,
       "Furnace active\n(Item: 0%; Fuel: 25%)", 10, {}},
      // The second twig is lit where the first ran out; the cooking goes on.
      {"fuel running out mid-cook with more fuel", state("test:slow_ore", "test:twig 2"), 6, 2,
       4, 6, "test:slow_ore", "", dst_of({}), true,
       "Furnace active\n(Item: 60%; Fuel: 50%)", 0, {}},
      // Without more fuel the progress is lost and the furnace goes out.
      {"fuel running out mid-cook", state("test:slow_ore", "test:twig"), 6, 0, 0, 0,
       "test:slow_ore", "", dst_of({}), false, "Furnace inactive\n(Item: 0%; Fuel: Empty)", 0,
       {}},
      {"a spent fuel's item goes into the output", state("test:ore", "test:lava_bucket"), 1, 1,
       60, 1, "test:ore", "", dst_of({"test:bucket"}), true,
       "Furnace active\n(Item: 33%; Fuel: 99%)", 0, {}},
      {"a spent fuel's item is dropped when the output is full",
       state("test:ore", "test:lava_bucket", 0, 0, 0, junk), 1, 1, 60, 1, "test:ore", "",
       dst_of(junk), true, "Furnace active\n(Item: 33%; Fuel: 99%)", 0, {"test:bucket"}},
      {"a fuel leaving another fuel keeps it in the slot", state("test:ore", "test:log"), 1, 1,
       10, 1, "test:ore", "test:coal", dst_of({}), true,
       "Furnace active\n(Item: 33%; Fuel: 90%)", 0, {}},
      {"the leftover of one fuel of several goes into the output",
       state("test:ore", "test:log 2"), 1, 1, 10, 1, "test:ore", "test:log", dst_of({"test:coal"}),
       true, "Furnace active\n(Item: 33%; Fuel: 90%)", 0, {}},
      // A full output stops cooking but not the fire: no fuel burns, the cooling sound plays.
      {"the output full", state("test:ore", "", 5.5, 40, 3, full), 1, 5.5, 40, 3, "test:ore", "",
       dst_of(full), true, "Furnace active\n(Item: 100% (output full); Fuel: 87%)", 1, {}},
      {"the output becoming full", state("test:ore", "", 5, 40, 2.5, full), 1, 5.5, 40, 3,
       "test:ore", "", dst_of(full), true,
       "Furnace active\n(Item: 100% (output full); Fuel: 87%)", 1, {}},
      {"the input taken out: the fuel burns on", state("", "", 10, 40, 1.5), 1, 11, 40, 0, "", "",
       dst_of({}), true, "Furnace active\n(Item: Empty; Fuel: 73%)", 0, {}},
      {"the input taken out: the last of the fuel", state("", "", 10, 40, 1.5), 30, 40, 40, 0, "",
       "", dst_of({}), true, "Furnace active\n(Item: Empty; Fuel: 0%)", 0, {}},
      {"the input taken out: the fire goes out", state("", "test:coal", 40, 40), 1, 0, 0, 0, "",
       "test:coal", dst_of({}), false, "Furnace inactive\n(Item: Empty; Fuel: 0%)", 0, {}},
      // Progress beyond a faster input's cooking time: it completes at once and the excess
      // is given back to the time and the fuel.
      {"a slow input swapped for a fast one", state("test:fast_ore", "", 10, 40, 5), 1, 11, 40, 0,
       "", "", dst_of({"test:ingot"}), true, "Furnace active\n(Item: Empty; Fuel: 73%)", 1, {}},
  };
  FurnaceRecipes recipes;
  const engine::Translator S("default");
  for (const Case& c : cases) {
    // run_furnace changes the state it is given, so each case works on a copy and the table stays
    // as written.
    FurnaceState st = c.before;
    const FurnaceRun run = run_furnace(st, c.elapsed, recipes.reg(), S);
    EXPECT_NEAR(st.fuel_time, c.fuel_time, 1e-9) << c.what;
    EXPECT_NEAR(st.fuel_totaltime, c.fuel_totaltime, 1e-9) << c.what;
    EXPECT_NEAR(st.src_time, c.src_time, 1e-9) << c.what;
    EXPECT_EQ(st.src.to_string(), c.src) << c.what;
    EXPECT_EQ(st.fuel.to_string(), c.fuel) << c.what;
    EXPECT_EQ(st.dst, c.dst) << c.what;
    EXPECT_EQ(run.burning, c.burning) << c.what;
    EXPECT_EQ(run.infotext, c.infotext) << c.what;
    EXPECT_EQ(run.cooling_sounds, c.cooling_sounds) << c.what;
    std::vector<std::string> dropped;
    for (const ItemStack& d : run.to_drop) dropped.push_back(d.to_string());
    EXPECT_EQ(dropped, std::vector<std::string>(c.dropped.begin(), c.dropped.end())) << c.what;
  }
}

// ---- the node ----

const Pos FURNACE{0, 1, 0};
const std::string AT = "nodemeta:0,1,0";

// A furnace on a stone block with sam standing on another beside it, holding `items` in "main" (slot order).
struct Kitchen {
  TestServer s;
  engine::testing::TestPlayer sam;
  // With items of different kinds, item n lands in slot n of "main", counted from 1 as put() does.
  // Inventory::get_stack and set_stack count from 0.
  explicit Kitchen(std::vector<std::string> items = {},
                   engine::testing::TestOptions options = with_default())
      : s(std::move(options)), sam(s.join("sam")) {
    sam.set_pos({0, 1, 2});
    for (const std::string& item : items) sam.give(item);
    s.set_node({0, 0, 0}, "default:stone");
    s.set_node({0, 0, 2}, "default:stone");  // where sam stands
    // Setting the node also constructs the furnace, which gives its metadata the first infotext,
    // form and inventory lists that the tests rely on.
    s.set_node(FURNACE, "default:furnace");
  }
  engine::NodeMetaRef meta() { return s.meta(FURNACE); }
  std::string infotext() { return meta().get_string("infotext"); }
  // Moves the whole stack (a count of 0 asks for all of it) from sam's slot into slot 1 of the
  // furnace list, through the permission checks of a player's move. Returns how many items went
  // over, 0 when refused.
  int put(int slot, const std::string& list) {
    int moved = 0;
    sam.move("current_player", "main", slot, AT, list, 1, 0, &moved);
    return moved;
  }
  // Reading the events takes them away, so each call reports the sounds since the last reading.
  // Tests read once beforehand to discard those of the set-up.
  std::vector<std::string> sounds() {
    std::vector<std::string> out;
    for (const auto& e : sam.events("sound")) out.push_back(e.get("name"));
    return out;
  }
};

TEST(Furnace, NewFurnaceIsInactiveWithEmptyStates) {
  Kitchen k;
  EXPECT_EQ(k.infotext(), "Furnace inactive\n(Item: Empty; Fuel: Empty)");
  EXPECT_EQ(k.meta().get_string("formspec"), Default::get_furnace_inactive_formspec());
  engine::Inventory& inv = k.meta().inventory();
  EXPECT_EQ(inv.get_size("src"), 1);
  EXPECT_EQ(inv.get_size("fuel"), 1);
  EXPECT_EQ(inv.get_size("dst"), 4);
  EXPECT_FALSE(k.s.map().get_node_timer(FURNACE).is_started());
}

TEST(Furnace, Forms) {
  const std::string tail =
      "list[context;dst;4.75,0.96;2,2;]"
      "list[current_player;main;0,4.25;8,1;]list[current_player;main;0,5.5;8,3;8]"
      "listring[context;dst]listring[current_player;main]listring[context;src]"
      "listring[current_player;main]listring[context;fuel]listring[current_player;main]" +
      Default::get_hotbar_bg(0, 4.25);
  const std::string head =
      "size[8,8.5]list[context;src;2.75,0.5;1,1;]list[context;fuel;2.75,2.5;1,1;]";
  // The two percentages differ so that a mix-up shows: 70 sets how much of the flame is drawn, 25
  // how much of the arrow. The arrow is turned after its overlay is applied, so the lower part
  // ends up at the left.
  EXPECT_EQ(Default::get_furnace_active_formspec(70, 25),
            head +
                "image[2.75,1.5;1,1;default_furnace_fire_bg.png^[lowpart:70:"
                "default_furnace_fire_fg.png]"
                "image[3.75,1.5;1,1;gui_furnace_arrow_bg.png^[lowpart:25:"
                "gui_furnace_arrow_fg.png^[transformR270]" +
                tail);
  EXPECT_EQ(Default::get_furnace_inactive_formspec(),
            head +
                "image[2.75,1.5;1,1;default_furnace_fire_bg.png]"
                "image[3.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]" +
                tail);
}

TEST(Furnace, FuelAloneIsEmptyAtOnceAndLightsNothing) {
  Kitchen k({"default:coal_lump"});
  EXPECT_EQ(k.put(1, "fuel"), 1);
  // Written at once by the inventory change, before a run has looked at the contents. It stands
  // until the timer fires, even with coal in the fuel slot.
  EXPECT_EQ(k.infotext(), "Furnace is empty");
  EXPECT_TRUE(k.s.map().get_node_timer(FURNACE).is_started());
  // Long enough for one timer run, which finds nothing to cook, leaves the coal unlit, writes the
  // real state and lets the timer stop.
  k.s.step(1.2);
  EXPECT_EQ(k.infotext(), "Furnace inactive\n(Item: Empty; Fuel: 0%)");
  EXPECT_EQ(k.s.node(FURNACE).name, "default:furnace");
  EXPECT_FALSE(k.s.map().get_node_timer(FURNACE).is_started());
  EXPECT_EQ(k.meta().inventory().get_stack("fuel", 0).to_string(), "default:coal_lump");
}

TEST(Furnace, CooksBurnsAndGoesOut) {
  Kitchen k({"default:cobble", "default:coal_lump"});
  ASSERT_EQ(k.put(1, "src"), 1);
  ASSERT_EQ(k.put(2, "fuel"), 1);
  k.sam.events();
  k.s.step(1.2);
  EXPECT_EQ(k.s.node(FURNACE).name, "default:furnace_active");
  EXPECT_EQ(k.infotext().rfind("Furnace active\n(Item: ", 0), 0u) << k.infotext();
  EXPECT_EQ(k.meta().get_string("formspec").find("default_furnace_fire_fg.png") !=
                std::string::npos,
            true);
  EXPECT_EQ(k.sounds(), std::vector<std::string>{"default_furnace_active"});
  // With the first 1.2 s this exceeds the cobble's cooking time, so it becomes stone with one
  // cooling sound. The burning sound is not due again yet.
  k.s.step(3);
  engine::Inventory& inv = k.meta().inventory();
  EXPECT_EQ(inv.get_stack("dst", 0).to_string(), "default:stone");
  EXPECT_TRUE(inv.is_empty("src"));
  EXPECT_EQ(k.sounds(), std::vector<std::string>{"default_cool_lava"});
  // Nothing left to cook: the coal burns to its end, then the furnace goes out and its
  // burning sound fades.
  k.s.step(37.3);  // about 41.5 s since the coal was lit: it has just burnt out
  // 1.2 + 3 + 37.3 = 41.5 s have passed, yet the burning node is still there: the run that uses up
  // the fuel stops at 0%, and the next one, with nothing to cook, swaps the node back.
  EXPECT_EQ(k.s.node(FURNACE).name, "default:furnace_active");
  EXPECT_EQ(k.infotext(), "Furnace active\n(Item: Empty; Fuel: 0%)");
  k.sam.events();
  k.s.step(1.5);
  EXPECT_EQ(k.s.node(FURNACE).name, "default:furnace");
  EXPECT_EQ(k.infotext(), "Furnace inactive\n(Item: Empty; Fuel: Empty)");
  EXPECT_EQ(k.meta().get_string("formspec"), Default::get_furnace_inactive_formspec());
  EXPECT_EQ(k.meta().get_int("timer_elapsed"), 0);
  EXPECT_FALSE(k.s.map().get_node_timer(FURNACE).is_started());
  EXPECT_FALSE(k.sam.events("sound_fade").empty());
}

TEST(Furnace, BurningSoundOnTheFirstRunThenEveryFifth) {
  Kitchen k({"default:cobble 99", "default:coal_lump"});
  k.put(1, "src");
  k.put(2, "fuel");
  k.sam.events();
  std::vector<int> runs_with_sound;
  for (int run = 1; run <= 11; ++run) {
    // Each step gives one timer run. Eleven take 11 * 1.08 = 11.88 s, well within one coal lump,
    // so the furnace burns throughout.
    k.s.step(1.08);
    for (const auto& e : k.sam.events("sound"))
      if (e.get("name") == "default_furnace_active") runs_with_sound.push_back(run);
  }
  // The first run is counted too, so the second sound comes after four more runs and the third
  // after another five.
  EXPECT_EQ(runs_with_sound, (std::vector<int>{1, 5, 10}));
}

TEST(Furnace, InventoryPermissions) {
  struct Case {
    const char* item;
    const char* list;
    bool is_protected;
    int moved;
  };
  // The fuel slot refuses what does not burn, but the input slot accepts coal too: whether
  // something cooks is settled by the run, not by the move. The output takes nothing from a
  // player, and protection refuses moves that pass without it.
  const Case cases[] = {
      {"default:coal_lump 5", "fuel", false, 5}, {"default:cobble 5", "fuel", false, 0},
      {"default:cobble 5", "src", false, 5},     {"default:coal_lump 5", "src", false, 5},
      {"default:cobble 5", "dst", false, 0},     {"default:coal_lump 5", "fuel", true, 0},
      {"default:cobble 5", "src", true, 0},
  };
  for (const Case& c : cases) {
    Kitchen k({c.item});
    if (c.is_protected)
      k.s->core().is_protected = [](Pos, const std::string& name) { return name == "sam"; };
    EXPECT_EQ(k.put(1, c.list), c.moved) << c.item << " into " << c.list;
  }
  // Taking from a protected furnace is refused too.
  Kitchen k({"default:cobble 5"});
  // Moved in before protection is switched on; afterwards this step would be refused and there
  // would be nothing to take.
  k.put(1, "src");
  k.s->core().is_protected = [](Pos, const std::string& name) { return name == "sam"; };
  // Starts at -1 so that the 0 below shows the move reported a result.
  int moved = -1;
  k.sam.move(AT, "src", 1, "current_player", "main", 2, 0, &moved);
  EXPECT_EQ(moved, 0);
}

TEST(Furnace, DugOnlyWhenEmpty) {
  for (const char* list : {"src", "fuel", "dst"}) {
    Kitchen k;
    k.sam.give("test:pick");
    // Written straight into the inventory, past a player's permission checks, which would refuse
    // the output list.
    k.meta().inventory().set_stack(list, 0, ItemStack("default:cobble"));
    k.sam.dig(FURNACE);
    EXPECT_EQ(k.s.node(FURNACE).name, "default:furnace") << list;
    k.meta().inventory().set_stack(list, 0, ItemStack());
    k.sam.dig(FURNACE);
    EXPECT_EQ(k.s.node(FURNACE).name, "air") << list;
    EXPECT_TRUE(k.sam.inv().contains_item("main", ItemStack("default:furnace"))) << list;
  }
}

TEST(Furnace, ExplosionReturnsTheIdleFurnaceWithItsContents) {
  Kitchen k;
  engine::Inventory& inv = k.meta().inventory();
  inv.set_stack("src", 0, ItemStack("default:cobble", 3));
  inv.set_stack("fuel", 0, ItemStack("default:coal_lump", 2));
  // Not the first output slot, so the drops below show that dst is searched beyond slot 0. They
  // come in the order src, fuel, dst, and the furnace itself last.
  inv.set_stack("dst", 2, ItemStack("default:stone", 4));
  const engine::NodeDef* idle = k.s.content().find_node("default:furnace");
  ASSERT_TRUE(idle->on_blast);
  std::vector<std::string> drops;
  for (const ItemStack& d : idle->on_blast(FURNACE, 4)) drops.push_back(d.to_string());
  EXPECT_EQ(drops, (std::vector<std::string>{"default:cobble 3", "default:coal_lump 2",
                                             "default:stone 4", "default:furnace"}));
  EXPECT_EQ(k.s.node(FURNACE).name, "air");
  // The burning furnace is an ordinary node to an explosion: it drops only the furnace.
  const engine::NodeDef* active = k.s.content().find_node("default:furnace_active");
  EXPECT_FALSE(active->on_blast);
  EXPECT_EQ(active->drop.text, "default:furnace");
}

TEST(Furnace, SpentFuelItemIsDroppedAboveWhenTheOutputIsFull) {
  // The extra fuel is registered while the server is set up, before the kitchen is built. It
  // repeats the lava bucket of the table: 60 s, leaving test:bucket.
  auto options = with_default({}, [](engine::Server& s) {
    s.content().register_craftitem("test:lava_bucket", engine::ItemDef{});
    s.content().register_craftitem("test:bucket", engine::ItemDef{});
    CraftRecipe r;
    r.type = CraftRecipe::Type::Fuel;
    r.items = {"test:lava_bucket"};
    r.burntime = 60;
    r.replacements = {{"test:lava_bucket", "test:bucket"}};
    s.content().crafts().register_craft(r);
  });
  Kitchen k({"default:cobble", "test:lava_bucket"}, options);
  // Neither the bucket nor the cooked stone can join dirt, so the four slots are shut. The fuel is
  // still lit, as in the table's junk case, and its bucket has nowhere to go.
  for (int i = 0; i < 4; ++i) k.meta().inventory().set_stack("dst", i, ItemStack("default:dirt", 99));
  k.put(1, "src");
  k.put(2, "fuel");
  k.s.step(1.2);
  EXPECT_TRUE(k.meta().inventory().is_empty("fuel"));
  bool dropped = false;
  // Searches around the node above the furnace. Sam stands within this radius too, so objects that
  // are not items have to be passed over.
  for (engine::ObjectRef o : k.s->objects().get_objects_inside_radius({0, 2, 0}, 3)) {
    auto* item = o.entity_as<engine::BuiltinItem>();
    if (item && item->itemstring == "test:bucket") dropped = true;
  }
  EXPECT_TRUE(dropped);
}

TEST(Furnace, Definitions) {
  TestServer s({"default"});
  const engine::NodeDef* idle = s.content().find_node("default:furnace");
  const engine::NodeDef* active = s.content().find_node("default:furnace_active");
  ASSERT_TRUE(idle && active);
  EXPECT_EQ(idle->description, "Furnace");
  EXPECT_EQ(active->description, "Furnace");
  EXPECT_EQ(idle->light_source, 0);
  EXPECT_EQ(active->light_source, 8);
  EXPECT_EQ(idle->groups, (engine::Groups{{"cracky", 2}}));
  EXPECT_EQ(active->groups, (engine::Groups{{"cracky", 2}, {"not_in_creative_inventory", 1}}));
  EXPECT_EQ(active->tiles[5].name, "default_furnace_front_active.png");
  EXPECT_EQ(active->tiles[5].backface_culling, false);
  EXPECT_EQ(idle->tiles[5].name, "default_furnace_front.png");
  for (const engine::NodeDef* d : {idle, active}) {
    EXPECT_EQ(d->paramtype2, "facedir");
    EXPECT_TRUE(d->legacy_facedir_simple);
    EXPECT_FALSE(d->is_ground_content);
    EXPECT_EQ(d->sounds, Default::node_sound_stone_defaults());
  }
  // The idle form is the one that gets placed, so the set-up hangs on it; the destruct handler
  // belongs to the burning form alone.
  EXPECT_TRUE(idle->on_construct && !active->on_construct);
  EXPECT_TRUE(active->on_destruct && !idle->on_destruct);
  // The recipe: stone all round.
  std::vector<ItemStack> grid(9, ItemStack("default:cobble"));
  // Cell 4 is the middle of the 3 by 3 grid (row 1, column 1: 1 * 3 + 1); the other eight hold
  // cobble.
  grid[4] = ItemStack();
  auto r = s.content().crafts().get_craft_result(engine::CraftMethod::Normal, 3, grid, s.content());
  EXPECT_EQ(r.item.to_string(), "default:furnace");
}

}  // namespace
