// Bones: the three modes, where the bones go, what they hold, who may empty them, sharing
// after the time, explosions, and creative players.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "engine/objects/builtin_entities.h"
#include "engine/world/map.h"
#include "engine/testing/test_server.h"
#include "mods/bones/bones.h"

namespace {

using engine::ItemStack;
using engine::Pos;
using engine::Vec3;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Kills a player on a small stone floor under varying settings and surroundings, then checks where
// the inventory ended up. A typical test builds a Graveyard, fills some of sam's lists and sets
// the health to 0, which sets off the death handling. The fixture's helpers then read the places
// the items can be: the inventory in the node's metadata, dropped item entities and the action
// log. Tests about emptying bones respawn sam first and put a player back within reach. Settings
// must go in through the constructor, before the server exists, while protected positions can be
// added at any time before the death.
const Pos DEATH{0, 1, 0};  // sam stands on the floor at (0, 0.5, 0)

// Member order matters: the server is built first because sam joins it in the initialiser list,
// and it is destroyed last, after sam and after this struct's pointer to the protected set.
struct Graveyard {
  TestServer s;
  // Shared with the is_protected callback, which holds its own pointer. Tests can insert positions
  // after construction and the server sees them, and the set lives as long as the callback does.
  std::shared_ptr<std::set<Pos>> protected_at = std::make_shared<std::set<Pos>>();
  TestPlayer sam;

  using Settings = std::vector<std::pair<std::string, std::string>>;
  explicit Graveyard(Settings settings = {})
      : s(options(std::move(settings))), sam(s.join("sam")) {
    // The area is brought in before the floor is laid, so the set_node calls below and the deaths
    // later work on loaded map.
    s->map().emerge_area({-16, -16, -16}, {15, 15, 15});
    for (int x = -3; x <= 3; ++x)
      for (int z = -3; z <= 3; ++z) s.set_node({x, 0, z}, "default:stone");
    // The player name is ignored, so a listed position is protected against everyone, including
    // sam.
    s->core().is_protected = [p = protected_at](Pos pos, const std::string&) {
      return p->count(pos) != 0;
    };
    // Stone at y = 0 reaches up to 0.5, so this puts sam's feet on its top face. The height 0.5
    // rounds up to node 1, which is why the log and the bones say (0,1,0).
    sam.set_pos({0, 0.5, 0});
    sam.look(0, 0);
    s.log().start_capture();
  }
  // Static because it runs in the initialiser list, before any member has been built.
  static engine::testing::TestOptions options(
      std::vector<std::pair<std::string, std::string>> settings) {
    engine::testing::TestOptions o;
    o.packages = {"bones"};
    o.settings = std::move(settings);
    o.settings.emplace_back("dedicated_server_step", "0.5");
    return o;
  }
  engine::NodeMetaRef meta(Pos p = DEATH) { return s.meta(p); }
  // Lists the occupied slots in slot order. A node without a "main" list gives an empty result, so
  // a case that expects air can compare with {}; the node name has to be checked separately to
  // tell that from empty bones.
  std::vector<std::string> bones_main(Pos p = DEATH) {
    std::vector<std::string> out;
    const engine::InventoryList* list = meta(p).inventory().get_list("main");
    if (!list) return out;
    for (const ItemStack& st : list->items())
      if (!st.empty()) out.push_back(st.to_string());
    return out;
  }
  std::vector<std::string> dropped() {
    std::vector<std::string> out;
    for (engine::ObjectRef o : s->objects().all_objects())
      if (auto* item = o.entity_as<engine::BuiltinItem>()) out.push_back(item->itemstring);
    // Objects come in no order the tests rely on, so expected lists must be written sorted:
    // "bones:bones" comes before "default:dirt 10".
    std::sort(out.begin(), out.end());
    return out;
  }
  // Filters on the death phrase as well as the level, so other action lines cannot upset the exact
  // comparisons in the tests.
  std::vector<std::string> actions() {
    std::vector<std::string> out;
    for (const engine::LogLine& l : s.log().captured())
      if (l.level == engine::LogLevel::Action && l.text.find(" dies at ") != std::string::npos)
        out.push_back(l.text);
    return out;
  }
  // Covers two lists and leaves gaps between the stacks, so a death has to collect from "main" and
  // "craft" and skip empty slots. It makes three stacks, the number the tests below count on.
  void carry_a_few() {
    sam.inv().set_stack("main", 0, ItemStack("default:dirt", 10));
    sam.inv().set_stack("main", 5, ItemStack("default:pick_steel"));
    sam.inv().set_stack("craft", 2, ItemStack("default:stick", 3));
  }
};

// An unset mode and an unknown word must both act like "bones". In "drop" mode four items are
// expected on the ground, since a bones item falls along with the three stacks.
TEST(Bones, TheModes) {
  struct Case {
    const char* mode;  // nullptr: unset
    const char* node;
    std::vector<std::string> held, dropped, kept;
    const char* log;
  };
  // Serves both as the bones' contents and as what sam keeps, so it follows the order main, then
  // craft, which is the order both are read in.
  const std::vector<std::string> items = {"default:dirt 10", "default:pick_steel",
                                          "default:stick 3"};
  const Case cases[] = {
      {nullptr, "bones:bones", items, {}, {}, "sam dies at (0,1,0). Bones placed"},
      {"bones", "bones:bones", items, {}, {}, "sam dies at (0,1,0). Bones placed"},
      {"something else", "bones:bones", items, {}, {}, "sam dies at (0,1,0). Bones placed"},
      {"drop", "air", {},
       {"bones:bones", "default:dirt 10", "default:pick_steel", "default:stick 3"}, {},
       "sam dies at (0,1,0). Inventory dropped"},
      {"keep", "air", {}, {}, items, "sam dies at (0,1,0). No bones placed"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> settings;
    // The unset case must leave the setting out altogether, so that the default is tested and not
    // an empty word.
    if (c.mode) settings.emplace_back("bones_mode", c.mode);
    Graveyard g(settings);
    g.carry_a_few();
    g.sam.set_hp(0);
    const std::string what = c.mode ? c.mode : "unset";
    EXPECT_EQ(g.s.node(DEATH).name, c.node) << what;
    EXPECT_EQ(g.bones_main(), c.held) << what;
    EXPECT_EQ(g.dropped(), c.dropped) << what;
    std::vector<std::string> kept;
    for (const char* list : {"main", "craft"})
      for (const ItemStack& st : g.sam.inv().get_list(list)->items())
        if (!st.empty()) kept.push_back(st.to_string());
    EXPECT_EQ(kept, c.kept) << what;
    EXPECT_EQ(g.actions(), std::vector<std::string>{c.log}) << what;
  }
}

// The node must carry everything later tests build on: the owner's name, the label, a clock at 0
// on unprotected ground and a running 10 second timer.
TEST(Bones, FreshBonesAreTheDeadPlayers) {
  Graveyard g;
  // The yaw set here must show up as param2 1 in the node, so the bones lie the way sam faced.
  g.sam.look(-90, 0);  // facing +x
  g.carry_a_few();
  g.sam.set_hp(0);
  EXPECT_EQ(g.s.node(DEATH).param2, 1);
  EXPECT_EQ(g.meta().get_string("owner"), "sam");
  EXPECT_EQ(g.meta().get_string("infotext"), "sam's fresh bones");
  EXPECT_EQ(g.meta().get_int("time"), 0);
  EXPECT_EQ(g.meta().inventory().get_size("main"), 32);
  EXPECT_TRUE(g.s->map().get_node_timer(DEATH).is_started());
  EXPECT_EQ(g.s->map().get_node_timer(DEATH).get_timeout(), 10);
  const std::string form = g.meta().get_string("formspec");
  // Both strings must match what load() joins together; the two listring parts follow each other
  // without a separator there, so they are searched for as one piece.
  EXPECT_NE(form.find("list[current_name;main;0,0.3;8,3;]"), std::string::npos);
  EXPECT_NE(form.find("listring[current_name;main]listring[current_player;main]"),
            std::string::npos);
}

// With nothing carried, "bones" mode must place no node and drop no bones item, and it logs the
// same line as "keep".
TEST(Bones, NothingToKeep) {
  Graveyard g;
  g.sam.set_hp(0);
  EXPECT_EQ(g.s.node(DEATH).name, "air");
  EXPECT_TRUE(g.dropped().empty());
  EXPECT_EQ(g.actions(), std::vector<std::string>{"sam dies at (0,1,0). No bones placed"});
}

// 32 full stacks in "main" and 9 in "craft" make 41 for 32 slots. Full stacks cannot merge, and
// "main" is taken first, so exactly the 9 sand stacks are left over and fall to the ground while
// both player lists end up empty.
TEST(Bones, MoreStacksThanBonesHold) {
  Graveyard g;
  for (int i = 0; i < 32; ++i) g.sam.inv().set_stack("main", i, ItemStack("default:dirt", 99));
  for (int i = 0; i < 9; ++i) g.sam.inv().set_stack("craft", i, ItemStack("default:sand", 99));
  g.sam.set_hp(0);
  EXPECT_EQ(g.bones_main(), std::vector<std::string>(32, "default:dirt 99"));
  EXPECT_EQ(g.dropped(), std::vector<std::string>(9, "default:sand 99"));
  EXPECT_TRUE(g.sam.inv().is_empty("main"));
  EXPECT_TRUE(g.sam.inv().is_empty("craft"));
}

TEST(Bones, WhereTheBonesGo) {
  struct Case {
    const char* what;
    // Runs after the fixture is ready and before the death, with sam already standing at DEATH, so
    // it can rebuild the surroundings around the player.
    std::function<void(Graveyard&)> before;
    Pos bones;  // where "bones:bones" ends up, or none when dropped
    bool dropped;
  };
  const Case cases[] = {
      {"open air", [](Graveyard&) {}, DEATH, false},
      {"air on protected ground", [](Graveyard& g) { g.protected_at->insert(DEATH); }, DEATH, false},
      {"into water", [](Graveyard& g) { g.s.set_node(DEATH, "default:water_source"); }, DEATH,
       false},
      {"onto replaceable grass", [](Graveyard& g) { g.s.set_node(DEATH, "default:grass_1"); },
       DEATH, false},
      {"beside a filled chest",
       [](Graveyard& g) {
         g.s.set_node(DEATH, "default:chest");
         g.s.meta(DEATH).inventory().set_stack("main", 0, ItemStack("default:dirt"));
         // Eight stones close off the layer at y = 1 and the floor closes the one below. The whole
         // layer at y = 2 stays open, and of its nine air nodes the one straight above is
         // expected.
         for (int x = -1; x <= 1; ++x)
           for (int z = -1; z <= 1; ++z)
             if (x || z) g.s.set_node({x, 1, z}, "default:stone");
       },
       {0, 2, 0}, false},
      {"protected grass, air beside",
       [](Graveyard& g) {
         g.s.set_node(DEATH, "default:grass_1");
         // Grass could be replaced, but not under protection, so the bones must move to
         // unprotected air. Plain air at a protected place of death still takes them, as the
         // second case shows.
         g.protected_at->insert(DEATH);
         for (int x = -1; x <= 1; ++x)
           for (int z = -1; z <= 1; ++z)
             if (x || z) g.s.set_node({x, 1, z}, "default:stone");
       },
       {0, 2, 0}, false},
      {"walled in",
       [](Graveyard& g) {
         // This fills 18 nodes, the place of death included; with the nine floor nodes below, all
         // 27 positions within one node are stone.
         for (int x = -1; x <= 1; ++x)
           for (int y = 1; y <= 2; ++y)
             for (int z = -1; z <= 1; ++z) g.s.set_node({x, y, z}, "default:stone");
       },
       {}, true},
      {"the only air beside is protected",
       [](Graveyard& g) {
         for (int x = -1; x <= 1; ++x)
           for (int y = 1; y <= 2; ++y)
             for (int z = -1; z <= 1; ++z)
               if (Pos{x, y, z} != Pos{0, 2, 0}) g.s.set_node({x, y, z}, "default:stone");
         // Both candidates are ruled out: the place of death is stone, and the one air node beside
         // it is protected, so the inventory drops instead.
         g.protected_at->insert(DEATH);
         g.protected_at->insert({0, 2, 0});
       },
       {}, true},
  };
  for (const Case& c : cases) {
    Graveyard g;
    c.before(g);
    g.carry_a_few();
    g.sam.set_hp(0);
    if (c.dropped) {
      // The three carried stacks and the bones item itself.
      EXPECT_EQ(g.dropped().size(), 4u) << c.what;
      EXPECT_EQ(g.actions(), std::vector<std::string>{"sam dies at (0,1,0). Inventory dropped"})
          << c.what;
    } else {
      EXPECT_EQ(g.s.node(c.bones).name, "bones:bones") << c.what;
      EXPECT_EQ(g.bones_main(c.bones).size(), 3u) << c.what;
      EXPECT_EQ(g.actions(), std::vector<std::string>{"sam dies at (0,1,0). Bones placed"})
          << c.what << ": the log names the place of death";
    }
  }
}

// The message follows what really happened, not only the mode: an empty inventory in "bones" mode
// gives the same text as "keep".
TEST(Bones, PositionMessage) {
  struct Case {
    const char* mode;
    bool empty;
    const char* message;
  };
  for (const Case c : {Case{"bones", false, "sam died at (0,1,0), and bones were placed."},
                       Case{"drop", false, "sam died at (0,1,0), and dropped their inventory."},
                       Case{"keep", false, "sam died at (0,1,0)."},
                       Case{"bones", true, "sam died at (0,1,0)."}}) {
    Graveyard g({{"bones_mode", c.mode}, {"bones_position_message", "true"}});
    if (!c.empty) g.carry_a_few();
    // Reads off what arrived before the death, such as messages from joining, so that the
    // comparison below sees the death message alone.
    g.sam.chats();
    g.sam.set_hp(0);
    EXPECT_EQ(g.sam.chats(), std::vector<std::string>{c.message}) << c.mode;
  }
  Graveyard quiet;
  quiet.carry_a_few();
  quiet.sam.chats();
  quiet.sam.set_hp(0);
  EXPECT_TRUE(quiet.sam.chats().empty()) << "off unless set";
}

// Creative mode must win over both modes that would take items away; "keep" needs no case because
// it leaves the inventory alone anyway.
TEST(Bones, CreativePlayersKeepTheirItems) {
  for (const char* mode : {"bones", "drop"}) {
    Graveyard g({{"bones_mode", mode}, {"creative_mode", "true"}});
    g.carry_a_few();
    g.sam.set_hp(0);
    EXPECT_EQ(g.s.node(DEATH).name, "air") << mode;
    EXPECT_TRUE(g.dropped().empty()) << mode;
    EXPECT_EQ(g.sam.inv().get_stack("main", 0), ItemStack("default:dirt", 10)) << mode;
  }
}

// The timer fires every 10 seconds, so each case looks shortly before and shortly after the
// expected moment. By default that is 1200 seconds, or 1200 / 4 = 300 on protected ground, hence
// 285 and 315. An early time of 0 turns early sharing off, and the full 100 seconds apply even on
// protected ground.
TEST(Bones, SharedAfterTheirTime) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
    bool protected_ground;
    double still_fresh, shared;  // seconds after the death
  };
  const Case cases[] = {
      {"open ground", {}, false, 1185, 1215},
      {"protected ground", {}, true, 285, 315},
      {"own times", {{"share_bones_time", "100"}, {"share_bones_time_early", "40"}}, true, 35, 45},
      {"no early sharing", {{"share_bones_time", "100"}, {"share_bones_time_early", "0"}}, true,
       95, 105},
  };
  for (const Case& c : cases) {
    Graveyard g(c.settings);
    if (c.protected_ground) g.protected_at->insert(DEATH);
    g.carry_a_few();
    g.sam.set_hp(0);
    g.s.step(c.still_fresh);
    EXPECT_EQ(g.meta().get_string("owner"), "sam") << c.what;
    EXPECT_EQ(g.meta().get_string("infotext"), "sam's fresh bones") << c.what;
    // Both times count from the death, so only the difference is stepped: 1215 - 1185 = 30 seconds
    // more.
    g.s.step(c.shared - c.still_fresh);
    EXPECT_EQ(g.meta().get_string("owner"), "") << c.what;
    EXPECT_EQ(g.meta().get_string("infotext"), "sam's old bones") << c.what;
    // Once shared, the bones have nothing left to count, so the timer must have stopped.
    EXPECT_FALSE(g.s->map().get_node_timer(DEATH).is_started()) << c.what;
  }
}

TEST(Bones, ExtremeShareTimesAreHeldToARange) {
  // Times beyond any whole-second count, or below zero, stand for their nearest workable end:
  // the bones are made, fresh, with a stored time the timer can count.
  const std::pair<const char*, const char*> cases[] = {
      {"1e300", "1"}, {"1e300", "-1e300"}, {"-5", "1e300"}};
  for (const auto& [share, early] : cases) {
    Graveyard g(Graveyard::Settings{{"share_bones_time", share}, {"share_bones_time_early", early}});
    // The early time only matters on protected ground, so without this the second setting would
    // not be exercised.
    g.protected_at->insert(DEATH);
    g.carry_a_few();
    g.sam.set_hp(0);
    EXPECT_EQ(g.meta().get_string("owner"), "sam") << share << " " << early;
    // load() bounds both settings to 0 and 1e9. In the last case that makes a share time of 0 with
    // an early time of 1e9, so the early time exceeds the full one and the stored time must still
    // not go negative.
    const int64_t stored = g.meta().get_int("time");
    EXPECT_GE(stored, 0) << share << " " << early;
    EXPECT_LE(stored, int64_t(1e9)) << share << " " << early;
  }
}

// Zero means never, not at once: the label lacks the word "fresh", no timer runs, and sam still
// owns the bones after 3000 seconds, far beyond the default 1200.
TEST(Bones, NeverSharedWithTimeZero) {
  Graveyard g(Graveyard::Settings{{"share_bones_time", "0"}});
  g.carry_a_few();
  g.sam.set_hp(0);
  EXPECT_EQ(g.meta().get_string("infotext"), "sam's bones");
  EXPECT_FALSE(g.s->map().get_node_timer(DEATH).is_started());
  g.s.step(3000);
  EXPECT_EQ(g.meta().get_string("owner"), "sam");
}

// Covers the owner, a stranger and a stranger with the bypass privilege, each trying to dig, to
// take one stack, to put it back and to punch.
TEST(Bones, OnlyTheOwnerEmptiesFreshBones) {
  struct Case {
    const char* who;
    bool bypass;
    bool may;
  };
  for (const Case c : {Case{"sam", false, true}, Case{"bob", false, false}, Case{"bob", true, true}}) {
    Graveyard g;
    g.carry_a_few();
    g.sam.set_hp(0);
    g.sam.respawn();
    TestPlayer p = g.s.join(c.who);
    p.set_pos({0, 0.5, 2});
    if (c.bypass) g.s->grant_privilege(c.who, "protection_bypass", "");
    const engine::NodeDef* def = g.s->content().find_node("bones:bones");
    EXPECT_FALSE(def->can_dig(DEATH, p.ref())) << c.who << ": not while it holds items";

    // Starts at -1 so that a move which never reports its count cannot pass for a refused one,
    // which gives 0.
    int moved = -1;
    // Slots count from 1 here but from 0 in set_stack. The first slot of the bones holds the 10
    // dirt, and a count of 0 moves the whole stack.
    p.move("nodemeta:0,1,0", "main", 1, "player:" + std::string(c.who), "main", 20, 0, &moved);
    EXPECT_EQ(moved, c.may ? 10 : 0) << c.who;
    p.move("player:" + std::string(c.who), "main", 20, "nodemeta:0,1,0", "main", 1, 0, &moved);
    EXPECT_EQ(moved, 0) << c.who << ": nothing goes in";
    // Counted after the moves: two stacks when the take was allowed, still three when it was
    // refused. A refused punch must leave this number as it is.
    const size_t left = g.bones_main().size();
    p.punch(DEATH);
    EXPECT_EQ(g.s.node(DEATH).name, c.may ? "air" : "bones:bones") << c.who;
    if (c.may) {
      EXPECT_TRUE(p.inv().contains_item("main", ItemStack("bones:bones"))) << c.who;
      EXPECT_TRUE(p.inv().contains_item("main", ItemStack("default:stick", 3))) << c.who;
    } else {
      EXPECT_EQ(g.bones_main().size(), left) << c.who;
    }
  }
}

// Taking by hand must end like a punch: when the last stack leaves, the node goes and its item is
// handed over. The dirt fills the first slot of "main", so the bones item is found in the next
// one, index 1.
TEST(Bones, TakingTheLastStackRemovesThem) {
  Graveyard g;
  g.sam.inv().set_stack("main", 3, ItemStack("default:dirt", 7));
  g.sam.set_hp(0);
  g.sam.respawn();
  g.sam.set_pos({0, 0.5, 2});
  int moved = 0;
  g.sam.move("nodemeta:0,1,0", "main", 1, "player:sam", "main", 1, 0, &moved);
  EXPECT_EQ(moved, 7);
  EXPECT_EQ(g.s.node(DEATH).name, "air");
  EXPECT_EQ(g.sam.inv().get_stack("main", 1), ItemStack("bones:bones"));
}

TEST(Bones, APunchStopsAtTheFirstStackThatDoesNotFit) {
  Graveyard g;
  g.sam.inv().set_stack("main", 0, ItemStack("default:dirt", 5));
  g.sam.inv().set_stack("main", 1, ItemStack("default:sand", 5));
  g.sam.set_hp(0);
  g.sam.respawn();
  g.sam.set_pos({0, 0.5, 2});
  // Everything but one slot filled with stone: the dirt fits, the sand then does not.
  for (int i = 0; i < 31; ++i) g.sam.inv().set_stack("main", i, ItemStack("default:stone", 99));
  // The only free slot. It takes the dirt, which leaves no room for the sand, so the sand must
  // stay and so must the node.
  g.sam.inv().set_stack("main", 31, ItemStack());
  g.sam.wield(1);
  g.sam.punch(DEATH);
  EXPECT_EQ(g.s.node(DEATH).name, "bones:bones");
  EXPECT_EQ(g.bones_main(), std::vector<std::string>{"default:sand 5"});
  EXPECT_EQ(g.sam.inv().get_stack("main", 31), ItemStack("default:dirt", 5));
}

// Bones placed by hand take none of the path a death takes, so they get no owner, no contents and
// no timer.
TEST(Bones, BonesFromTheItemAreNobodys) {
  Graveyard g;
  TestPlayer bob = g.s.join("bob");
  bob.set_pos({0, 0.5, 2});
  bob.give("bones:bones").place({1, 0, 0}, engine::Face::PosY);
  ASSERT_EQ(g.s.node({1, 1, 0}).name, "bones:bones");
  // Not even empty metadata may exist, so punching and digging must cope with a node that has
  // none.
  EXPECT_EQ(g.s->map().find_meta({1, 1, 0}), nullptr);
  bob.punch({1, 1, 0});
  EXPECT_EQ(g.s.node({1, 1, 0}).name, "bones:bones") << "punching empty bones does nothing";
  g.sam.dig({1, 1, 0});
  EXPECT_EQ(g.s.node({1, 1, 0}).name, "air") << "anybody may dig them";
}

TEST(Bones, ExplosionsLeaveThemAlone) {
  Graveyard g;
  g.carry_a_few();
  g.sam.set_hp(0);
  const engine::NodeDef* def = g.s->content().find_node("bones:bones");
  // Must stop the test on failure, since the next line calls the handler.
  ASSERT_TRUE(def->on_blast);
  EXPECT_TRUE(def->on_blast(DEATH, 4).empty());
  EXPECT_EQ(g.s.node(DEATH).name, "bones:bones");
  EXPECT_EQ(g.bones_main().size(), 3u);
}

TEST(Bones, OtherPackagesMayAddLists) {
  Graveyard g;
  // Changes the live package after loading, so the lists have to be read at the time of death.
  // With only "hand" filled, the bones can come from nothing but the added list.
  g.s->package<bones::Bones>().player_inventory_lists.push_back("hand");
  g.sam.inv().set_stack("hand", 0, ItemStack("default:pick_wood"));
  g.sam.set_hp(0);
  EXPECT_EQ(g.bones_main(), std::vector<std::string>{"default:pick_wood"});
  EXPECT_TRUE(g.sam.inv().is_empty("hand"));
}

}  // namespace
