// Capture and handling tools: the net and the crate carry an animal with everything it had,
// never making a second one nor losing it; the nametag's naming form; the tools' recipes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/inventory.h"
#include "engine/core/text.h"
#include "engine/objects/builtin_entities.h"
#include "mods/player_api/player_api.h"
#include "mods/tnt/tnt.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ItemStack;
using engine::ObjectRef;
using engine::Pos;
using engine::testing::TestServer;
using movari::Mob;
using wildkin::Wildkin;

const std::string GREY_COW = engine::colorize("#a9a9a9", "Testcow");

// A kind of this package's prefix (only those are caught) and one of another prefix.
World cow_world(std::vector<std::string> packages = {"wildkin"}) {
  World w;
  w.packages = std::move(packages);
  w.load = [](engine::Server& srv) {
    movari::MobDef def = basic_mob();
    def.despawn_after = 300;
    register_kind(srv, ":wildkin:testcow", def);
    register_kind(srv, "test:animal", basic_mob());
  };
  return w;
}

std::vector<ObjectRef> entities_named(TestServer& s, const std::string& name) {
  std::vector<ObjectRef> out;
  for (const ObjectRef& o : s->objects().all_objects())
    if (o.get_entity_name() == name) out.push_back(o);
  return out;
}

// The memory and health an animal carries, to compare before capture and after release.
struct Carried {
  double hp;
  int texture_no;
  engine::Value gender, growth, owner, trust, nametag, lasso;
  bool operator==(const Carried&) const = default;
};

Carried carried(Mob& m) {
  return {m.hp,
          m.texture_no,
          m.recall("gender"),
          m.recall("growth_scale"),
          m.recall("owner"),
          m.recall("trust"),
          m.recall("nametag"),
          m.recall("_lassod_to")};
}

// An animal with something in every field that must travel with it.
ObjectRef marked_cow(TestServer& s, engine::ObjectRef trusted) {
  Wildkin& wk = wildkin_of(s);
  ObjectRef cow = wk.add_young({0, 1, 2}, "wildkin:testcow", 0.8);
  Mob& m = mob(cow);
  m.hp = 13;
  m.memorize("owner", "sam");
  m.memorize("nametag", "Bessie");
  m.memorize("_lassod_to", "sam");
  if (trusted.valid()) wk.add_trust(m, trusted, 3);
  return cow;
}

// ---- The net ----

TEST(WildkinNet, CatchesWithItsDescriptionAndReleasesEverything) {
  struct Case {
    const char* label;
    const char* trusted;  // who the cow trusts ("" = nobody)
    bool trust_line;
  };
  const Case cases[] = {
      {"trusts the catcher", "sam", true},
      {"trusts another player", "bob", false},
      {"trusts nobody", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(options(cow_world()));
    watcher(s);
    stone_floor(s);
    auto sam = s.join("sam");
    auto bob = s.join("bob");
    sam.set_pos({0, 1, 0});
    ObjectRef trusted = std::string(c.trusted) == "sam" ? sam.ref()
                        : std::string(c.trusted) == "bob" ? bob.ref()
                                                          : ObjectRef();
    ObjectRef cow = marked_cow(s, trusted);
    Mob& m = mob(cow);
    const std::string gender = Wildkin::state(m).gender;
    ASSERT_FALSE(gender.empty());
    sam.give("wildkin:net").rightclick(cow);

    EXPECT_FALSE(cow.valid());
    EXPECT_TRUE(entities_named(s, "wildkin:testcow").empty());
    const ItemStack net = sam.wielded();
    EXPECT_EQ(net.meta().get_string("mob"), "wildkin:testcow");
    std::string expected = "Animal Net \n" + GREY_COW + "\n" +
                           engine::colorize("#a9a9a9", gender == "male" ? "Male" : "Female");
    if (c.trust_line) expected += "\n" + engine::colorize("#a9a9a9", " Trust: 3");
    EXPECT_EQ(net.meta().get_string("description"), expected);

    // The stored animal is spared from despawning, in its data too.
    sam.place({3, 0, 3}, engine::Face::PosY);
    const std::vector<ObjectRef> back = entities_named(s, "wildkin:testcow");
    ASSERT_EQ(back.size(), 1u);
    Mob& again = mob(back[0]);
    EXPECT_NEAR(back[0].get_pos().x, 3, 1e-9);
    EXPECT_NEAR(back[0].get_pos().y, 1, 0.2);
    EXPECT_EQ(Wildkin::state(again).gender, gender);
    EXPECT_EQ(again.recall("despawn_after"), engine::Value(false));
    EXPECT_FALSE(again.despawn_after.has_value());
    EXPECT_DOUBLE_EQ(again.hp, 13);
    EXPECT_EQ(again.recall("owner"), engine::Value("sam"));
    EXPECT_EQ(again.recall("nametag"), engine::Value("Bessie"));
    EXPECT_EQ(again.recall("_lassod_to"), engine::Value("sam"));
    EXPECT_DOUBLE_EQ(again.recall("growth_scale").as_number(), 0.8);
    EXPECT_EQ(again.recall("trust").is_table(), trusted.valid());

    const ItemStack emptied = sam.wielded();
    EXPECT_EQ(emptied.name(), "wildkin:net");
    EXPECT_EQ(emptied.meta().get_string("mob"), "");
    EXPECT_EQ(emptied.meta().get_string("staticdata"), "");
    EXPECT_EQ(emptied.meta().get_string("description"), "Animal Net");
    // Placing the empty net again lets nothing out.
    sam.place({-3, 0, -3}, engine::Face::PosY);
    EXPECT_EQ(entities_named(s, "wildkin:testcow").size(), 1u);
  }
}

TEST(WildkinNet, ReleasedAnimalIsTheSameAnimal) {
  TestServer s(options(cow_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  sam.set_pos({0, 1, 0});
  ObjectRef cow = marked_cow(s, sam.ref());
  const Carried before = carried(mob(cow));
  sam.give("wildkin:net").rightclick(cow);
  sam.place({2, 0, 2}, engine::Face::PosY);
  const std::vector<ObjectRef> back = entities_named(s, "wildkin:testcow");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(carried(mob(back[0])), before);
}

// Catching an animal someone rides sets the rider down first: no player stays attached to
// an animal that went into a net.
TEST(WildkinNet, CatchingARiddenAnimalSetsTheRiderDown) {
  TestServer s(options(cow_world({"wildkin", "player_api"})));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  auto bob = s.join("bob");
  sam.set_pos({0, 1, 0});
  bob.set_pos({1, 1, 1});
  ObjectRef cow = marked_cow(s, ObjectRef());
  Wildkin& wk = wildkin_of(s);
  wk.mount(mob(cow), bob.ref(), wildkin::Seat{{0, 5, 0}, {0, 0, 0}});
  ASSERT_EQ(bob.ref().get_attach_parent(), cow);
  sam.give("wildkin:net").rightclick(cow);
  EXPECT_FALSE(cow.valid());
  EXPECT_FALSE(bob.ref().get_attach_parent().valid());
  EXPECT_FALSE(s->package<player_api::PlayerApi>().player_attached["bob"]);
}

TEST(WildkinNet, RefusalsKeepTheAnimalWhereItIs) {
  TestServer s(options(cow_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  sam.set_pos({0, 1, 0});
  Wildkin& wk = wildkin_of(s);

  // Another package's entity is not caught.
  ObjectRef other = spawn(s, {1, 1, 1}, "test:animal");
  sam.give("wildkin:net").rightclick(other);
  EXPECT_TRUE(other.valid());
  EXPECT_EQ(sam.wielded().meta().get_string("mob"), "");
  // Nor is a tie's knot: it carries the package's prefix but is no animal.
  sam.rightclick(spawn(s, {1, 1, -1}, "wildkin:tied_lasso_entity"));
  EXPECT_EQ(sam.wielded().meta().get_string("mob"), "");

  // A full net tells so and catches nothing more.
  ObjectRef first = wk.add_young({0, 1, 2}, "wildkin:testcow", 1);
  ObjectRef second = wk.add_young({-1, 1, 2}, "wildkin:testcow", 1);
  sam.rightclick(first);
  const ItemStack full = sam.wielded();
  sam.chats();
  sam.rightclick(second);
  EXPECT_TRUE(second.valid());
  EXPECT_EQ(sam.wielded(), full);
  EXPECT_EQ(sam.chats(), std::vector<std::string>{"This Animal Net  already contains a Testcow"});

  // A protected spot lets nothing out.
  s->core().is_protected = [](Pos p, const std::string&) { return p == Pos{3, 1, 3}; };
  sam.place({3, 0, 3}, engine::Face::PosY);
  EXPECT_EQ(sam.wielded(), full);
  EXPECT_EQ(entities_named(s, "wildkin:testcow").size(), 1u);  // only `second`

  // A kind no longer registered stays inside.
  ItemStack stale = full;
  stale.meta().set_string("mob", "wildkin:gone");
  sam.ref().set_wielded_item(stale);
  sam.place({-3, 0, -3}, engine::Face::PosY);
  EXPECT_EQ(sam.wielded(), stale);
}

TEST(WildkinNet, NetsAndCratesLetOutOnlyKindsTheyCanCatch) {
  struct Case {
    const char* label;
    const char* mob;
    const char* staticdata;
  };
  // What the item's metadata may claim to hold besides an animal.
  const Case cases[] = {
      {"a dropped item", "__builtin:item", "default:diamond 99"},
      {"a tie's knot", "wildkin:tied_lasso_entity", ""},
      {"another package's animal", "test:animal", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestServer s(options(cow_world({"wildkin", "default"})));
    watcher(s);
    stone_floor(s);
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 0});
    const size_t before = s->objects().all_objects().size();
    ItemStack net("wildkin:net", 1);
    net.meta().set_string("mob", c.mob);
    net.meta().set_string("staticdata", c.staticdata);
    sam.ref().set_wielded_item(net);
    sam.place({3, 0, 3}, engine::Face::PosY);
    EXPECT_EQ(sam.wielded(), net);
    // As a crate placed in the world and opened.
    ItemStack crate("wildkin:crate", 1);
    crate.meta().set_string("mob", c.mob);
    crate.meta().set_string("staticdata", c.staticdata);
    sam.ref().set_wielded_item(crate);
    sam.place({-3, 0, -3}, engine::Face::PosY);
    ASSERT_EQ(s.node({-3, 1, -3}).name, "wildkin:crate");
    sam.ref().set_wielded_item(ItemStack());
    sam.place({-3, 1, -3}, engine::Face::PosY);
    EXPECT_EQ(s.meta({-3, 1, -3}).get_string("mob"), c.mob);
    EXPECT_EQ(s->objects().all_objects().size(), before);
  }
}

TEST(WildkinNet, TwoNetsInHandSplitBeforeCatching) {
  struct Case {
    const char* label;
    bool room;
  };
  for (const Case& c : {Case{"room in main", true}, Case{"main full", false}}) {
    SCOPED_TRACE(c.label);
    TestServer s(options(cow_world()));
    watcher(s);
    stone_floor(s);
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 0});
    ObjectRef cow = wildkin_of(s).add_young({0, 1, 2}, "wildkin:testcow", 1);
    ItemStack two("wildkin:net", 2);
    sam.ref().set_wielded_item(two);
    if (!c.room)
      for (int i = 0; i < sam.inv().get_size("main"); ++i)
        if (sam.inv().get_stack("main", i).empty())
          sam.inv().set_stack("main", i, ItemStack("default:dirt", 99));
    sam.rightclick(cow);
    EXPECT_TRUE(cow.valid());
    EXPECT_EQ(sam.wielded().count(), c.room ? 1 : 2);
    EXPECT_EQ(sam.inv().contains_item("main", ItemStack("wildkin:net", 2)), true);
    if (!c.room) continue;
    sam.rightclick(cow);
    EXPECT_FALSE(cow.valid());
    EXPECT_EQ(sam.wielded().meta().get_string("mob"), "wildkin:testcow");
  }
}

// ---- The crate ----

TEST(WildkinCrate, ItemToNodeToAnimalWithoutCopies) {
  struct Case {
    const char* label;
    bool creative;
  };
  for (const Case& c : {Case{"survival", false}, Case{"creative", true}}) {
    SCOPED_TRACE(c.label);
    World w = cow_world({"wildkin", "creative"});
    if (c.creative) w.settings.emplace_back("creative_mode", "true");
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 0});
    ObjectRef cow = marked_cow(s, sam.ref());
    const Carried before = carried(mob(cow));
    sam.give("wildkin:crate").rightclick(cow);
    ASSERT_FALSE(cow.valid());
    const ItemStack holding = sam.wielded();

    sam.place({3, 0, 3}, engine::Face::PosY);
    const Pos at{3, 1, 3};
    ASSERT_EQ(s.node(at).name, "wildkin:crate");
    EXPECT_EQ(s.meta(at).get_string("mob"), "wildkin:testcow");
    EXPECT_EQ(s.meta(at).get_string("staticdata"), holding.meta().get_string("staticdata"));
    EXPECT_EQ(s.meta(at).get_string("description"), holding.meta().get_string("description"));
    EXPECT_EQ(s.meta(at).get_string("infotext"), "Contains a Testcow");
    // The animal is in the node only: no crate holding it is left in the inventory.
    for (int i = 0; i < sam.inv().get_size("main"); ++i)
      EXPECT_EQ(sam.inv().get_stack("main", i).meta().get_string("mob"), "") << i;

    // Under a solid block the crate refuses silently.
    s.set_node(at + Pos{0, 1, 0}, engine::Node("default:stone"));
    sam.rightclick(at);
    EXPECT_TRUE(entities_named(s, "wildkin:testcow").empty());
    EXPECT_EQ(s.meta(at).get_string("mob"), "wildkin:testcow");

    s.set_node(at + Pos{0, 1, 0}, engine::Node("air"));
    sam.rightclick(at);
    const std::vector<ObjectRef> back = entities_named(s, "wildkin:testcow");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(carried(mob(back[0])), before);
    EXPECT_EQ(s.meta(at).get_string("mob"), "");
    EXPECT_EQ(s.meta(at).get_string("staticdata"), "");
    EXPECT_EQ(s.meta(at).get_string("infotext"), "");
    EXPECT_EQ(s.meta(at).get_string("description"), "Animal Crate");
    // An emptied crate lets nothing more out.
    sam.rightclick(at);
    EXPECT_EQ(entities_named(s, "wildkin:testcow").size(), 1u);
  }
}

TEST(WildkinCrate, DugCrateKeepsTheAnimal) {
  TestServer s(options(cow_world()));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  sam.set_pos({0, 1, 0});
  ObjectRef cow = marked_cow(s, sam.ref());
  const Carried before = carried(mob(cow));
  sam.give("wildkin:crate").rightclick(cow);
  const ItemStack holding = sam.wielded();
  sam.place({2, 0, 2}, engine::Face::PosY);
  sam.give("default:axe_steel").dig({2, 1, 2});
  ASSERT_EQ(s.node({2, 1, 2}).name, "air");

  ItemStack dug;
  for (int i = 0; i < sam.inv().get_size("main"); ++i)
    if (sam.inv().get_stack("main", i).name() == "wildkin:crate") dug = sam.inv().get_stack("main", i);
  ASSERT_EQ(dug.name(), "wildkin:crate");
  EXPECT_EQ(dug.meta(), holding.meta());

  // Back into the world from the dug crate.
  sam.ref().set_wielded_item(dug);
  sam.place({-2, 0, -2}, engine::Face::PosY);
  sam.ref().set_wielded_item({});
  sam.rightclick({-2, 1, -2});
  const std::vector<ObjectRef> back = entities_named(s, "wildkin:testcow");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(carried(mob(back[0])), before);

  // An empty crate digs into a plain crate.
  sam.give("default:axe_steel").dig({-2, 1, -2});
  int plain = 0;
  for (int i = 0; i < sam.inv().get_size("main"); ++i) {
    const ItemStack st = sam.inv().get_stack("main", i);
    if (st.name() == "wildkin:crate" && st.meta().get_string("mob").empty()) ++plain;
  }
  EXPECT_EQ(plain, 1);
}

// Crates lying in the world as dropped items.
std::vector<ItemStack> dropped_crates(TestServer& s) {
  std::vector<ItemStack> out;
  for (const ObjectRef& o : entities_named(s, "__builtin:item"))
    if (auto* item = o.entity_as<engine::BuiltinItem>())
      if (auto st = ItemStack::parse(item->itemstring); st && st->name() == "wildkin:crate")
        out.push_back(*st);
  return out;
}

// A digger whose "main" has no room: the crate holding the animal lands beside the node,
// also where the creative drop handler would only have filled the inventory.
TEST(WildkinCrate, DiggerWithoutRoomLeavesTheAnimalCrateInTheWorld) {
  struct Case {
    const char* label;
    bool creative;
  };
  for (const Case& c : {Case{"survival", false}, Case{"creative", true}}) {
    SCOPED_TRACE(c.label);
    World w = cow_world({"wildkin", "creative"});
    if (c.creative) w.settings.emplace_back("creative_mode", "true");
    TestServer s(options(w));
    watcher(s);
    stone_floor(s);
    auto sam = s.join("sam");
    sam.set_pos({0, 1, 0});
    ObjectRef cow = marked_cow(s, sam.ref());
    const Carried before = carried(mob(cow));
    sam.give("wildkin:crate").rightclick(cow);
    const ItemStack holding = sam.wielded();
    sam.place({2, 0, 2}, engine::Face::PosY);
    ASSERT_EQ(s.node({2, 1, 2}).name, "wildkin:crate");

    sam.give("default:axe_steel");
    for (int i = 0; i < sam.inv().get_size("main"); ++i)
      if (sam.inv().get_stack("main", i).empty())
        sam.inv().set_stack("main", i, ItemStack("default:dirt", 99));
    sam.dig({2, 1, 2});
    ASSERT_EQ(s.node({2, 1, 2}).name, "air");

    const std::vector<ItemStack> lying = dropped_crates(s);
    ASSERT_EQ(lying.size(), 1u);
    EXPECT_EQ(lying[0].meta(), holding.meta());
    // Picked up and let out again, it is the same animal.
    sam.inv().set_stack("main", 1, lying[0]);
    sam.wield(2).place({-2, 0, -2}, engine::Face::PosY);
    sam.ref().set_wielded_item({});
    sam.rightclick({-2, 1, -2});
    const std::vector<ObjectRef> back = entities_named(s, "wildkin:testcow");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(carried(mob(back[0])), before);
  }
}

// An explosion throws every crate out: each animal in its own crate, none lost to the
// explosion's merging of drops by name, and an empty crate as a plain crate.
TEST(WildkinCrate, ExplosionThrowsEachAnimalOutInItsCrate) {
  TestServer s(options(cow_world({"wildkin", "tnt"})));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  sam.set_pos({1, 1, 0});  // within reach of the cows and the crates' places
  std::vector<std::string> stored;
  for (Pos at : {Pos{2, 1, 2}, Pos{3, 1, 2}}) {
    ObjectRef cow = marked_cow(s, sam.ref());
    mob(cow).hp = 10 + at.x;  // two different animals
    sam.give("wildkin:crate").rightclick(cow);
    stored.push_back(sam.wielded().meta().get_string("staticdata"));
    sam.place(at - Pos{0, 1, 0}, engine::Face::PosY);
    ASSERT_EQ(s.meta(at).get_string("mob"), "wildkin:testcow");
  }
  sam.give("wildkin:crate").place({2, 0, 3}, engine::Face::PosY);
  ASSERT_EQ(s.node({2, 1, 3}).name, "wildkin:crate");

  sam.set_pos({0, 1, -4});  // out of the blast
  tnt::TntDef def;
  def.radius = 3;
  s->package<tnt::Tnt>().boom(Vec3{2.5, 1, 2.5}, def);
  for (Pos at : {Pos{2, 1, 2}, Pos{3, 1, 2}, Pos{2, 1, 3}})
    EXPECT_EQ(s.node(at).name, "air") << at.x << "," << at.z;

  std::vector<std::string> thrown;
  int plain = 0;
  for (const ItemStack& crate : dropped_crates(s)) {
    if (crate.meta().get_string("mob").empty())
      ++plain;
    else
      thrown.push_back(crate.meta().get_string("staticdata"));
  }
  std::sort(thrown.begin(), thrown.end());
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(thrown, stored);
  EXPECT_EQ(plain, 1);
}

// ---- The nametag ----

TEST(WildkinNametag, NamingFormCutsEscapesAndNeedsAPendingTag) {
  TestServer s(options());
  auto sam = s.join("sam");
  ItemStack tag("wildkin:nametag", 3);
  tag.meta().set_string("name", "a]b;c");
  sam.ref().set_wielded_item(tag);
  sam.secondary();
  const engine::OpenForm* form = sam.form();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->formname, "wildkin:set_name");
  EXPECT_NE(form->text.find("a\\]b\\;c"), std::string::npos) << form->text;
  EXPECT_NE(form->text.find("Enter name:"), std::string::npos);
  EXPECT_NE(form->text.find("set_name;Set Name"), std::string::npos);

  // 63 ASCII bytes and a two-byte letter crossing the 64-byte mark: the letter goes.
  const std::string long_name = std::string(63, 'x') + "\xc3\xa9" + std::string(5, 'y');
  sam.submit("wildkin:set_name", {{"name", long_name}, {"set_name", "Set Name"}});
  ItemStack named = sam.wielded();
  EXPECT_EQ(named.count(), 3);
  EXPECT_EQ(named.meta().get_string("name"), std::string(63, 'x'));
  EXPECT_EQ(named.meta().get_string("description"), std::string(63, 'x'));

  // An exact 64-byte cut keeps whole characters.
  sam.submit("wildkin:set_name", {{"name", std::string(70, 'z')}});
  EXPECT_EQ(sam.wielded().meta().get_string("name"), std::string(64, 'z'));

  // The enter key ends the naming; a later submission changes nothing.
  sam.submit("wildkin:set_name", {{"name", "Rex"}, {"key_enter_field", "name"}});
  EXPECT_EQ(sam.wielded().meta().get_string("name"), "Rex");
  sam.secondary();  // reopened: pending again
  sam.submit("wildkin:set_name", {{"name", "Max"}, {"quit", "true"}});
  EXPECT_EQ(sam.wielded().meta().get_string("name"), "Max");
  sam.secondary();
  sam.submit("wildkin:set_name", {{"quit", "true"}});
  EXPECT_EQ(sam.wielded().meta().get_string("name"), "Max");
  EXPECT_FALSE(wildkin_of(s).pending_nametags.count("sam"));
}

TEST(WildkinNametag, NamingWritesOnlyTheTagInHand) {
  TestServer s(options());
  auto sam = s.join("sam");
  sam.give("wildkin:nametag 2");
  sam.secondary();
  // A stick is held when the name arrives: it stays a stick, and no tags appear.
  sam.ref().set_wielded_item(ItemStack("default:stick", 5));
  sam.submit("wildkin:set_name", {{"name", "Rex"}});
  EXPECT_EQ(sam.wielded(), ItemStack("default:stick", 5));
  EXPECT_FALSE(sam.inv().contains_item("main", ItemStack("wildkin:nametag")));

  // Another player's submission of the form does nothing for sam.
  auto bob = s.join("bob");
  bob.give("wildkin:nametag");
  bob.submit("wildkin:set_name", {{"name", "Intruder"}});
  EXPECT_EQ(bob.wielded().meta().get_string("name"), "");
}

// ---- Recipes ----

TEST(WildkinTools, Recipes) {
  struct Case {
    std::vector<std::string> grid;  // 3 x 3, row by row
    const char* output;
  };
  const std::string S = "farming:string", L = "wildkin:leather", T = "default:stick",
                    I = "default:steel_ingot", W = "default:wood", F = "wildkin:feather";
  const Case cases[] = {
      {{"", "", S, "", T, S, T, "", F}, "wildkin:cat_toy"},
      {{S, "", S, S, "", S, T, S, ""}, "wildkin:net"},
      {{W, W, W, W, "wildkin:net", W, W, W, W}, "wildkin:crate"},
      {{L, L, L, L, I, L, S, "", S}, "wildkin:saddle"},
      {{"", I, "", "", L, I, "", "", ""}, "wildkin:shears"},
      {{"", S, S, "", L, S, S, "", ""}, "wildkin:lasso"},
  };
  World world;
  world.packages = {"wildkin", "farming"};
  TestServer s(options(world));
  for (const Case& c : cases) {
    std::vector<ItemStack> grid;
    for (const std::string& n : c.grid) grid.push_back(n.empty() ? ItemStack() : ItemStack(n));
    const engine::CraftResult r =
        s.content().crafts().get_craft_result(engine::CraftMethod::Normal, 3, grid, s.content());
    EXPECT_EQ(r.item.name(), c.output);
  }
}

}  // namespace
