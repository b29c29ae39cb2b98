// The package core: load order, the work done once all packages have loaded (crop tagging
// with every node registered again, other frameworks' punch handling), pet lists, the day
// flag, the storage, the optional aliases and the animals' health on the console.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/record_text.h"
#include "engine/storage/mod_storage.h"
#include "engine/storage/world_folder.h"
#include "engine/testing/temp_dir.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::testing::TestServer;

TEST(WildkinLoad, LoadsAfterItsDependencies) {
  TestServer s(options());
  const std::vector<std::string> names = s->package_names();
  // Yields the list's length for a name that is absent. The wildkin check therefore comes first,
  // and a missing dependency also fails the comparison below, because its position then lies past
  // wildkin's.
  auto at = [&](const std::string& n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  ASSERT_NE(at("wildkin"), long(names.size()));
  for (const char* dep : {"movari", "player_api", "farming", "default"})
    EXPECT_LT(at(dep), at("wildkin")) << dep;
}

// ---- Crop tagging and re-registration ----

struct Snapshot {
  // Both maps are filled in one loop over the registered node names, so they hold the same keys
  // and the later lookup in owners never inserts a blank entry.
  std::map<std::string, engine::ContentId> ids;
  std::map<std::string, std::string> owners;
};

TEST(WildkinLoad, GrowthStagesAreTaggedAndEveryNodeKeepsItsIdAndDefinition) {
  // The ids and owners as they were before all packages had loaded, and a periodic node
  // callback that looks for the group once the registry is final.
  auto before = std::make_shared<Snapshot>();
  // Held through a shared pointer because the periodic callback, which the server keeps, writes to
  // the same list that the test reads at the end.
  auto crop_hits = std::make_shared<std::vector<engine::Pos>>();
  World setup;
  setup.load = [before, crop_hits](engine::Server& s) {
    engine::NodeDef plain;
    // The names are registered with a leading colon but are looked up without it. They probe the
    // edges of the name match: one digit, two digits, a letter and a digit, and no stage ending at
    // all.
    for (const char* n : {"test:wheat_5", "test:wheat_10", "test:wheatx1", "test:cotton"})
      s.content().register_node(std::string(":") + n, plain);
    // Taken while packages are still loading and after the test's own nodes were added, so those
    // nodes are held to the same rule as the game's.
    for (const std::string& n : s.content().node_names()) {
      before->ids[n] = s.content().get_content_id(n);
      before->owners[n] = s.content().find_node(n)->owner;
    }
    engine::AbmDef abm;
    abm.label = "test crop finder";
    // The callback names a group rather than nodes, and it is registered before the crops have
    // been tagged. It finds wheat only if groups are matched against the final definitions.
    abm.nodenames = {"group:crop"};
    abm.interval = 1;
    abm.chance = 1;
    abm.action = [crop_hits](engine::Pos p, const engine::Node&, int, int) { crop_hits->push_back(p); };
    s.content().register_abm(abm);
    register_kind(s, "test:animal", basic_mob());
  };
  TestServer s(options(setup));

  struct Case {
    const char* node;
    int crop;
  };
  const Case cases[] = {
      {"farming:wheat_1", 2},  {"farming:wheat_8", 2}, {"farming:cotton_1", 2},
      {"farming:cotton_8", 2}, {"test:wheat_5", 2},    // same short name in another package
      {"test:wheatx1", 2},     // any two-character ending counts
      {"test:wheat_10", 0},    // a two-digit stage is not a growth stage here
      {"farming:seed_wheat", 0}, {"test:cotton", 0}, {"default:dirt", 0},
  };
  for (const Case& c : cases) {
    // Existence is asserted first, since an expected group value of 0 would say little about a
    // node that was never registered.
    ASSERT_NE(s.content().find_node(c.node), nullptr) << c.node;
    EXPECT_EQ(s.content().get_item_group(c.node, "crop"), c.crop) << c.node;
  }
  EXPECT_EQ(s.content().get_item_group("farming:wheat_3", "plant"), 1);  // the old groups stay

  // World data and other packages may already rely on an id, so registering a node again has to
  // replace its definition in place, with neither a new id nor wildkin as the new owner.
  for (const auto& [name, id] : before->ids) {
    EXPECT_EQ(s.content().get_content_id(name), id) << name;
    EXPECT_EQ(s.content().find_node(name)->owner, before->owners[name]) << name;
  }

  // Callbacks survive the new registration: a chest still builds its list.
  watcher(s, {0, 1, -3});
  stone_floor(s, 3);
  s.set_node({0, 1, 0}, engine::Node("default:chest"));
  // Nothing here sets the list size by hand. The 24 slots can only come from the chest's own
  // callback, run when the node was placed.
  EXPECT_EQ(s.meta({0, 1, 0}).inventory().get_size("main"), 24);

  // Node-set matching sees the new group.
  s.set_node({2, 1, 0}, engine::Node("farming:wheat_4"));
  // Two and a half seconds span the callback's one-second interval, and a chance of 1 leaves
  // nothing to luck. The node may be hit more than once, so the check looks for its position and
  // not for a count.
  s.step(2.5);
  EXPECT_NE(std::find(crop_hits->begin(), crop_hits->end(), engine::Pos{2, 1, 0}), crop_hits->end());
}

// ---- Other frameworks' entities ----

// An entity of another framework: keeps its own health (its punch handler answers true) and
// counts its punches.
class ForeignEntity : public engine::Entity {
 public:
  explicit ForeignEntity(bool handles, bool vanish) : handles_(handles), vanish_(vanish) {}
  void on_activate(const std::string&, double) override {
    // With full fleshy armor the hand's damage of 1 arrives undiminished, which is what takes the
    // entity that answers false from 10 to 9.
    object().set_armor_groups({{"fleshy", 100}});
  }
  bool on_punch(ObjectRef, double, const engine::ToolCapabilities&, Vec3, int) override {
    // Removal happens inside the handler, before the answer is returned, so code that runs after
    // the handler has to cope with an object that no longer exists.
    if (vanish_) object().remove();
    return handles_;
  }

 private:
  // handles_ is the answer given to every punch; vanish_ makes the first punch remove the object.
  bool handles_, vanish_;
};

// The marker alone decides whether wildkin treats the entity as another framework's mob. The
// unmarked variant has the same class and the same answer, so any difference in outcome comes from
// the marker.
void register_foreign(engine::Server& s, const std::string& name, bool marked, bool handles,
                      bool vanish = false) {
  engine::EntityDef def;
  def.initial_properties.hp_max = 10;
  def.initial_properties.physical = false;
  if (marked) def.ext.set(wildkin::ForeignMob{"other"});
  // The flags are captured by value because the factory runs at each spawn, long after this
  // function has returned.
  def.factory = [handles, vanish] { return std::make_unique<ForeignEntity>(handles, vanish); };
  s.content().register_entity(name, std::move(def));
}

TEST(WildkinLoad, ForeignMobsTellAssistingPetsAndKeepTheirPunchAnswer) {
  World setup;
  setup.load = [](engine::Server& s) {
    register_kind(s, "test:animal", basic_mob());
    wildkin::AnimalDef helper;
    helper.assist_owner = true;
    register_kind(s, "test:helper", basic_mob(), helper);
    register_foreign(s, ":test:foreign", true, true);
    register_foreign(s, ":test:foreign_plain", true, false);
    register_foreign(s, ":test:vanishing", true, true, true);
    register_foreign(s, ":test:unmarked", false, true);
  };
  TestServer s(options(setup));
  watcher(s);
  stone_floor(s);
  auto sam = s.join("sam");
  sam.set_pos({0, 1, 2});
  wildkin::Wildkin& wk = wildkin_of(s);
  ObjectRef helper = spawn(s, {1, 0.5, 0}, "test:helper");
  ObjectRef plain = spawn(s, {-1, 0.5, 0}, "test:animal");
  ObjectRef gone_pet = spawn(s, {-2, 0.5, 0}, "test:helper");
  // The list is filled directly, so no taming is needed. It mixes a pet that assists, one that
  // does not, and one that is about to disappear.
  wk.pets["sam"] = {helper, plain, gone_pet};
  // Removed after it was listed, which leaves a dead reference in sam's list while every punch
  // below is handled.
  gone_pet.remove();

  struct Case {
    const char* entity;
    bool notified;
    int hp_after;  // the hand hits for 1
  };
  const Case cases[] = {
      {"test:foreign", true, 10},        // its own answer "handled" reaches the engine
      {"test:foreign_plain", true, 9},   // answering false lets the engine apply the damage
      {"test:vanishing", false, 0},      // removed by its own handler: nobody is told
      {"test:unmarked", false, 10},      // not another framework's: left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity);
    // Cleared for each row, so that a target left by an earlier punch cannot count as this row's
    // result.
    wildkin::Wildkin::state(mob(helper)).owner_target = {};
    ObjectRef foreign = spawn(s, {0, 1, 0}, c.entity);
    ASSERT_TRUE(foreign.valid());
    s.step(1);  // a fully charged punch
    sam.punch(foreign);
    EXPECT_EQ(wildkin::Wildkin::state(mob(helper)).owner_target == foreign, c.notified);
    EXPECT_FALSE(wildkin::Wildkin::state(mob(plain)).owner_target.valid());
    // An expected value of 0 stands for an object that is gone, not for one still present with no
    // health.
    if (c.hp_after > 0) {
      EXPECT_EQ(foreign.get_hp(), c.hp_after);
    } else {
      EXPECT_FALSE(foreign.valid());
    }
    if (foreign.valid()) foreign.remove();
  }
}

// ---- Pets ----

TEST(WildkinPets, ListLivesFromJoinToLeave) {
  TestServer s(options());
  wildkin::Wildkin& wk = wildkin_of(s);
  EXPECT_TRUE(wk.pets.empty());
  auto sam = s.join("sam");
  // The count is checked before the list is indexed, because indexing a map creates the missing
  // entry and would hide a join that made none.
  ASSERT_TRUE(wk.pets.count("sam"));
  EXPECT_TRUE(wk.pets["sam"].empty());
  stone_floor(s);
  // A pet is added so that the empty list after rejoining proves a fresh start. Without it, a list
  // that survived the leave would look the same.
  wk.pets["sam"].push_back(spawn(s, {0, 0.5, 0}));
  sam.leave();
  EXPECT_FALSE(wk.pets.count("sam"));
  s.join("sam");
  ASSERT_TRUE(wk.pets.count("sam"));
  EXPECT_TRUE(wk.pets["sam"].empty());
}

// ---- The day flag ----

TEST(WildkinDay, StrictlyBetween4500And19500AtEveryCheck) {
  struct Case {
    double time;  // of 24000
    bool day;
  };
  const Case cases[] = {{0, false},     {4500, false}, {4501, true},   {12000, true},
                        {19499, true},  {19500, false}, {23000, false}};
  TestServer s(options());
  wildkin::Wildkin& wk = wildkin_of(s);
  for (const Case& c : cases) {
    // The engine takes a fraction of a day. The two limits, 4500 / 24000 = 0.1875 and 19500 /
    // 24000 = 0.8125, are exact in binary, so rounding does not blur the strict comparison.
    s->set_time_of_day(c.time / 24000);
    s.step(10);
    EXPECT_EQ(wk.is_day, c.day) << c.time;
  }
}

TEST(WildkinDay, RenewedOnlyEveryTenSeconds) {
  TestServer s(options());
  wildkin::Wildkin& wk = wildkin_of(s);
  s->set_time_of_day(0.5);
  s.step(10.1);  // the first check after load
  EXPECT_TRUE(wk.is_day);
  s->set_time_of_day(0);
  s.step(5);
  EXPECT_TRUE(wk.is_day);  // no check yet
  // The clock now stands at 10.1 + 5 + 5.1 = 20.2 seconds, past the second check. At 15.1 the flag
  // still held the answer from the first one, although it was already midnight.
  s.step(5.1);
  EXPECT_FALSE(wk.is_day);
}

// ---- Storage ----

engine::Value stored(TestServer& s, const char* key) {
  std::optional<engine::Value> v =
      engine::deserialize_record(s->package_storage("wildkin").get_string(key));
  // Text that does not parse becomes a default value, so callers can ask for a field straight
  // away, even before anything has been written.
  return v ? *v : engine::Value();
}

TEST(WildkinStorage, WrittenOnLeavePeriodicallyAndAtShutdown) {
  enum class Trigger { Leave, Periodic, Shutdown };
  for (Trigger t : {Trigger::Leave, Trigger::Periodic, Trigger::Shutdown}) {
    SCOPED_TRACE(int(t));
    // Each trigger gets its own server, so a write caused by one cannot satisfy the check for
    // another.
    TestServer s(options());
    wildkin::Wildkin& wk = wildkin_of(s);
    auto sam = s.join("sam");
    wk.libri_font_size["sam"] = "1.5";
    wk.spawn_points.set("somewhere", engine::Value::list({1, 2, 3}));
    // Shows that the changes so far exist only in memory; otherwise the checks after the trigger
    // would prove nothing.
    EXPECT_TRUE(stored(s, "libri_font_size").get("sam").is_nil());
    switch (t) {
      case Trigger::Leave: sam.leave(); break;
      // Sam stays online in this case, so the write cannot come from a leave.
      case Trigger::Periodic: tick(s, 120.5); break;
      case Trigger::Shutdown: s->shutdown(); break;
    }
    EXPECT_EQ(stored(s, "libri_font_size").get("sam"), engine::Value("1.5"));
    // The spawn points belong to no player, yet they are expected after a leave too: each trigger
    // writes both tables.
    EXPECT_EQ(stored(s, "spawn_points").get("somewhere"), engine::Value::list({1, 2, 3}));
  }
}

using TempWorld = engine::testing::TempDir;

TEST(WildkinStorage, TablesComeBackAfterARestartAndBadTextReadsAsEmpty) {
  TempWorld w;
  {
    // The inner blocks end each server before the next one opens the same world folder.
    engine::testing::TestOptions o = options();
    o.world_dir = w.path();
    TestServer s(o);
    wildkin::Wildkin& wk = wildkin_of(s);
    wk.libri_font_size["sam"] = "2";
    wk.libri_font_size["ann"] = "0.5";
    s->shutdown();
  }
  {
    engine::testing::TestOptions o = options();
    o.world_dir = w.path();
    TestServer s(o);
    wildkin::Wildkin& wk = wildkin_of(s);
    EXPECT_EQ(wk.libri_font_size, (std::map<std::string, std::string, std::less<>>{{"ann", "0.5"}, {"sam", "2"}}));
    // Text that is no table (or would run something) is not taken.
    s->shutdown();
    // Written after the shutdown, because the shutdown stores the tables from memory and would
    // overwrite this text.
    s->package_storage("wildkin").set_string("libri_font_size", "os.exit(1)");
    s->package_storage("wildkin").set_string("spawn_points", "return 5");
    // The regular shutdown write is already over, so the altered text has to be saved and
    // committed by hand to reach the next server.
    s->world().mod_storage().save();
    s->world().commit();
  }
  engine::testing::TestOptions o = options();
  o.world_dir = w.path();
  TestServer s(o);
  EXPECT_TRUE(wildkin_of(s).libri_font_size.empty());
  // Bad text must leave an empty table and not nil, so that later code can set entries in it as
  // usual.
  EXPECT_TRUE(wildkin_of(s).spawn_points.is_table());
  EXPECT_TRUE(wildkin_of(s).spawn_points.empty());
}

// ---- Aliases of the other mob package ----

class RedoPackage final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "redo"; }
  void load() override {
    engine::ItemDef item;
    item.description = "Old Leather";
    // Only the leather is registered here. The name tag is not, so the test covers an alias that
    // displaces a real item and one for a name nobody defined.
    server().content().register_craftitem("redo:leather", item);
  }
};

TEST(WildkinLoad, OtherMobItemsBecomeAliasesOnlyWhenAsked) {
  for (bool convert : {false, true}) {
    SCOPED_TRACE(convert);
    engine::PackageCatalog catalog = engine::game_catalog();
    auto at = std::find_if(catalog.begin(), catalog.end(),
                           [](const engine::PackageInfo& p) { return p.name == "wildkin"; });
    ASSERT_NE(at, catalog.end());
    // Placed directly ahead of wildkin's entry. The insertion may invalidate the iterator, which
    // is not used again.
    catalog.insert(at, engine::PackageInfo{"redo", {}, [](engine::Server& srv) {
                                             return std::make_unique<RedoPackage>(srv);
                                           }});
    World setup;
    setup.packages = {"redo", "wildkin"};
    if (convert) setup.settings.emplace_back("convert_redo_items", "true");
    engine::testing::TestOptions o = options(setup);
    // Only a pointer is handed over, so the catalog is declared before the server and outlives it
    // within each pass.
    o.catalog = &catalog;
    TestServer s(o);
    const engine::ItemDef* leather = s.content().find_item("redo:leather");
    if (convert) {
      EXPECT_EQ(s.content().resolve_alias("redo:leather"), "wildkin:leather");
      EXPECT_EQ(s.content().resolve_alias("redo:nametag"), "wildkin:nametag");
      // Looking up the old name may find nothing or lead to the new item; only the old definition
      // must not come back.
      EXPECT_TRUE(leather == nullptr || leather->name == "wildkin:leather");
    } else {
      ASSERT_NE(leather, nullptr);
      EXPECT_EQ(leather->description, "Old Leather");
      EXPECT_EQ(s.content().resolve_alias("redo:nametag"), "redo:nametag");
    }
  }
}

TEST(WildkinConsole, ObjectLinesShowTheAnimalsOwnHealth) {
  TestServer s(options());
  watcher(s);
  stone_floor(s);
  ObjectRef bat = spawn(s, {2, 3, 0}, "wildkin:bat");  // health 5
  movari::Mob& m = mob(bat);
  // Set directly on the mob to a value other than its full health of 5, so a line showing 3.5 must
  // have read the mob's own field. No time passes before the commands run, so health and position
  // stay as set.
  m.hp = 3.5;
  const std::string id = std::to_string(bat.id().index);
  const std::string line = "object " + id + " wildkin:bat (2,3,0) hp=3.5";
  // The arguments are a position and a radius; a radius of 1 keeps the watcher out of the list.
  const std::vector<std::string> listed = s.run("objects 2,3,0 1");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], line);
  const std::vector<std::string> one = s.run("object " + id);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one[0], line);
  // The maximum is reported on a line of its own and is not affected by the lowered health.
  EXPECT_NE(std::find(one.begin(), one.end(), "hp_max=5"), one.end());
  // A player's health stays the engine's.
  const std::vector<std::string> player = s.run("objects 0,1,-6 0.5");
  ASSERT_EQ(player.size(), 1u);
  EXPECT_NE(player[0].find("player:watcher"), std::string::npos);
  // The leading space keeps the match from landing on the tail of a longer key.
  EXPECT_NE(player[0].find(" hp=20"), std::string::npos);
}

}  // namespace
