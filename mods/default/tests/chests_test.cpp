// Chests and locked chests: definitions, the lid for its viewers, the locked kind's access
// rules and key lock, explosions, and the upgrade of chests stored by older versions.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/testing/temp_dir.h"
#include "engine/world/map.h"
#include "mods/default/tests/fixture.h"

namespace {

using default_::Default;
using default_test::action_lines;
using default_test::base;
using default_test::with_default;
using engine::ItemStack;
using engine::Node;
using engine::Pos;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Room puts the chest here by placing it against the top face of the stone at (0,0,0), so y is 1.
// Moving the constant means moving that stone and the players with it.
const Pos CHEST{0, 1, 0};
// The inventory location of CHEST, in the form that move() takes. Both constants must name the
// same position, or the inventory tests act on another node.
const std::string AT = "nodemeta:0,1,0";

// Test keys: "test:key" is a key (group "key" 1), "test:half_key" rates 2 and is none.
engine::testing::TestOptions with_keys() {
  // The callback runs against the server with the default package in use, so these items can take
  // part in its recipes and key checks without any other package.
  return with_default({}, [](engine::Server& s) {
    engine::ItemDef key;
    key.groups = {{"key", 1}};
    s.content().register_craftitem("test:key", key);
    // A copy of the key, so the two items differ in their rating alone. A test that accepts one
    // and refuses the other therefore checks for rating 1, not just for being in the group.
    engine::ItemDef half = key;
    half.groups = {{"key", 2}};
    s.content().register_craftitem("test:half_key", half);
    // The chest recipes accept this item through its "wood" group, which is what RecipesAndFuels
    // relies on.
    engine::ItemDef planks;
    planks.groups = {{"wood", 1}};
    s.content().register_craftitem("test:planks", planks);
  });
}

// A chest on a stone block, with sam and bob standing on blocks beside it. A locked chest is
// placed by sam, so that sam owns it.
struct Room {
  // The server must be declared before the players: members are initialised in declaration order
  // and both players come from s.join(). They are also destroyed in reverse, so the players go
  // first.
  TestServer s;
  TestPlayer sam, bob;
  // The chest is placed by a player rather than set as a node, because only placing gives a locked
  // chest its owner; ConstructionAndPlacing shows that a chest set directly has an empty owner.
  explicit Room(const std::string& chest = "default:chest")
      : s(with_keys()), sam(s.join("sam")), bob(s.join("bob")) {
    s.set_node({0, 0, 0}, "default:stone");
    s.set_node({0, 0, 2}, "default:stone");
    s.set_node({2, 0, 0}, "default:stone");
    sam.set_pos({0, 1, 2});
    bob.set_pos({2, 1, 0});
    sam.give(chest).place({0, 0, 0}, engine::Face::PosY);
    sam.wield(2);  // an empty hand
    // Throws away what joining and placing produced, so that a later exact comparison of sounds
    // sees only what the test itself caused.
    sam.events();
    bob.events();
  }
  engine::NodeMetaRef meta() { return s.meta(CHEST); }
  std::string node() { return s.node(CHEST).name; }
  // Sounds heard by a player: "name gain range" each.
  static std::vector<std::string> sounds(TestPlayer& p) {
    std::vector<std::string> out;
    for (const auto& e : p.events("sound"))
      out.push_back(e.get("name") + " " + e.get("gain") + " " + e.get("max_hear_distance"));
    return out;
  }
  // Hands the player a key and wields it. An empty secret or legacy text leaves that field unset,
  // which lets a case build a key with new metadata, old metadata or neither.
  void give_key(TestPlayer& p, const std::string& name, const std::string& secret,
                const std::string& legacy = "") {
    ItemStack key(name);
    if (!secret.empty()) key.meta().set_string("secret", secret);
    if (!legacy.empty()) key.meta().set_string("", legacy);
    // Inventory indexes count from 0 and wield() from 1, so index 7 is wielded as 8. The slot is
    // far from the first ones, which stay free for items that the tests move.
    p.inv().set_stack("main", 7, key);
    p.wield(8);
  }
  // The lookup result is dereferenced unchecked, so the name has to be a registered node.
  const engine::NodeDef& def(const std::string& name) { return *s.content().find_node(name); }
};

// Compared as a whole list, so a test fails on a second sound as well as on a missing one or a
// changed gain or range.
const std::vector<std::string> OPEN_SOUND = {"default_chest_open 0.3 10"};
const std::vector<std::string> CLOSE_SOUND = {"default_chest_close 0.3 10"};

// Each kind is a pair of nodes, the closed one and the same name with "_open" added. The loop
// holds both kinds to the same expectations, with only name, description and front texture
// differing.
TEST(Chests, Definitions) {
  TestServer s({"default"});
  struct Case {
    const char* name;
    const char* description;
    const char* front;
  };
  const Case cases[] = {{"default:chest", "Chest", "default_chest_front.png"},
                        {"default:chest_locked", "Locked Chest", "default_chest_lock.png"}};
  for (const Case& c : cases) {
    const engine::NodeDef* closed = s.content().find_node(c.name);
    const engine::NodeDef* open = s.content().find_node(std::string(c.name) + "_open");
    // Fatal on purpose: everything below dereferences both pointers.
    ASSERT_TRUE(closed && open) << c.name;
    EXPECT_EQ(closed->description, c.description);
    for (const engine::NodeDef* d : {closed, open}) {
      EXPECT_EQ(d->paramtype, "light") << c.name;
      EXPECT_EQ(d->paramtype2, "facedir") << c.name;
      EXPECT_TRUE(d->legacy_facedir_simple) << c.name;
      EXPECT_FALSE(d->is_ground_content) << c.name;
      EXPECT_EQ(d->sounds, Default::node_sound_wood_defaults()) << c.name;
    }
    EXPECT_EQ(closed->groups, (engine::Groups{{"choppy", 2}, {"oddly_breakable_by_hand", 2}}));
    // The groups are compared in full, so the open node must match the closed one except for being
    // hidden from the creative inventory.
    EXPECT_EQ(open->groups, (engine::Groups{{"choppy", 2},
                                            {"oddly_breakable_by_hand", 2},
                                            {"not_in_creative_inventory", 1}}));
    // The closed cube: top, bottom, right (the side mirrored), left, back, front.
    std::vector<std::string> cube;
    for (const auto& t : closed->tiles) cube.push_back(t.name);
    // The closed and open nodes list their tiles differently: here the front comes last and one
    // side is mirrored by a texture modifier, while the mesh has the front fifth and the inside
    // sixth.
    EXPECT_EQ(cube, (std::vector<std::string>{
                        "default_chest_top.png", "default_chest_top.png",
                        "default_chest_side.png^[transformFX", "default_chest_side.png",
                        "default_chest_side.png", c.front}));
    EXPECT_EQ(closed->drawtype, "normal");
    EXPECT_EQ(closed->mesh, "");
    // The open mesh: the six tiles as given, backface culling on.
    std::vector<std::string> mesh;
    for (const auto& t : open->tiles) {
      mesh.push_back(t.name);
      EXPECT_EQ(t.backface_culling, true);
    }
    EXPECT_EQ(mesh, (std::vector<std::string>{"default_chest_top.png", "default_chest_top.png",
                                              "default_chest_side.png", "default_chest_side.png",
                                              c.front, "default_chest_inside.png"}));
    EXPECT_EQ(open->drawtype, "mesh");
    EXPECT_EQ(open->mesh, "chest_open.obj");
    // An open node drops the closed chest, so the open variant does not reach an inventory this
    // way.
    EXPECT_EQ(open->drop.text, c.name);
    ASSERT_TRUE(open->selection_box);
    // The box ends at 3/16 above the node's centre. From -0.5 that is 11/16 of a node high, lower
    // than the full cube.
    EXPECT_EQ(open->selection_box->fixed,
              (std::vector<engine::Aabb>{engine::Aabb(-0.5, -0.5, -0.5, 0.5, 3.0 / 16, 0.5)}));
  }
}

TEST(Chests, FormText) {
  TestServer s({"default"});
  // No chest stands at this position, and the form falls back to three rows of 8, which is 24
  // slots. The player's first list shows the 8 hotbar slots; the second starts at index 8, so no
  // slot is shown twice. The negative coordinate checks the position text.
  EXPECT_EQ(base(s).chest.get_chest_formspec({1, -2, 3}),
            "size[8,9]list[nodemeta:1,-2,3;main;0,0.3;8,3;]"
            "list[current_player;main;0,4.85;8,1;]list[current_player;main;0,6.08;8,3;8]"
            "listring[nodemeta:1,-2,3;main]listring[current_player;main]" +
                Default::get_hotbar_bg(0, 4.85));
}

// Covers the two steps separately: construction sets up the 24 slots and a plain infotext, and
// placing then adds the owner and rewrites the infotext to name them.
TEST(Chests, ConstructionAndPlacing) {
  Room plain("default:chest");
  EXPECT_EQ(plain.meta().get_string("infotext"), "Chest");
  EXPECT_EQ(plain.meta().inventory().get_size("main"), 24);
  Room locked("default:chest_locked");
  EXPECT_EQ(locked.meta().get_string("infotext"), "Locked Chest (owned by sam)");
  EXPECT_EQ(locked.meta().get_string("owner"), "sam");
  EXPECT_EQ(locked.meta().inventory().get_size("main"), 24);
  // Set without a placer it has no owner yet.
  locked.s.set_node({5, 1, 5}, "default:chest_locked");
  EXPECT_EQ(locked.s.meta({5, 1, 5}).get_string("infotext"), "Locked Chest");
  EXPECT_EQ(locked.s.meta({5, 1, 5}).get_string("owner"), "");
}

// An obstructed lid affects only the node. In every case the player still hears the sounds, gets
// the form and is recorded as a viewer.
TEST(ChestLid, OpensUnlessSomethingSolidIsAbove) {
  struct Case {
    const char* above;  // nullptr: air
    bool opens;
  };
  const Case cases[] = {
      {nullptr, true},
      {"default:ladder_wood", true},
      {"default:sign_wall_wood", true},
      {"default:torch", false},  // a mesh
      {"default:stone", false},
  };
  for (const Case& c : cases) {
    Room r;
    const std::string what = c.above ? c.above : "air";
    // The node goes directly above the chest. The last argument is param2, which gives the ladder
    // and the sign an orientation.
    if (c.above) r.s.set_node({0, 2, 0}, Node(c.above, 0, 1));
    r.sam.rightclick(CHEST);
    EXPECT_EQ(r.node(), c.opens ? "default:chest_open" : "default:chest") << what;
    EXPECT_EQ(Room::sounds(r.sam), OPEN_SOUND) << what;
    EXPECT_EQ(r.sam.form(), nullptr) << what;  // the form follows a moment later
    // The form is sent by a delayed step, and 0.3 seconds is long enough for it to run. The same
    // wait is used below for the lid to come down.
    r.s.step(0.3);
    ASSERT_NE(r.sam.form(), nullptr) << what;
    EXPECT_EQ(r.sam.form()->formname, "default:chest");
    EXPECT_EQ(r.sam.form()->text, base(r.s).chest.get_chest_formspec(CHEST));
    ASSERT_TRUE(base(r.s).chest.open_chests.count("sam")) << what;
    // The "quit" field is what marks a submission as closing the form. The closing sound is heard
    // at once, before the node is swapped back.
    r.sam.submit("default:chest", {{"quit", "true"}});
    EXPECT_EQ(Room::sounds(r.sam), CLOSE_SOUND) << what;
    r.s.step(0.3);
    EXPECT_EQ(r.node(), "default:chest") << what;
    EXPECT_FALSE(base(r.s).chest.open_chests.count("sam")) << what;
  }
}

TEST(ChestLid, UnknownNodeAboveObstructs) {
  Room r;
  // The unknown content id is written straight into the map, since there is no registered name to
  // set. The lid check must cope with a node that has no definition.
  r.s.map().swap_node({0, 2, 0}, engine::MapNode{engine::CONTENT_UNKNOWN, 0, 0});
  EXPECT_TRUE(base(r.s).chest.chest_lid_obstructed(CHEST));
  r.s.set_node({0, 2, 0}, "air");
  EXPECT_FALSE(base(r.s).chest.chest_lid_obstructed(CHEST));
}

TEST(ChestLid, KeepsItsFacing) {
  Room r;
  // Facing 3 differs from the default 0, so a swap that forgot to carry param2 over would be
  // noticed, both on opening and on closing.
  r.s.map().swap_node(CHEST, Node("default:chest", 0, 3));
  r.sam.rightclick(CHEST);
  EXPECT_EQ(r.s.node(CHEST).param2, 3);
  r.s.step(0.3);
  r.sam.submit("default:chest", {{"quit", "true"}});
  r.s.step(0.3);
  // param1 is taken from the node itself, so this compares the name and the facing and leaves
  // param1 out.
  EXPECT_EQ(r.s.node(CHEST), Node("default:chest", r.s.node(CHEST).param1, 3));
}

// The lid belongs to the chest, not to one viewer: closing has to look for other records at the
// same position before it plays a sound or swaps the node.
TEST(ChestLid, TwoViewers) {
  Room r;
  r.sam.rightclick(CHEST);
  r.bob.rightclick(CHEST);
  r.s.step(0.3);
  EXPECT_EQ(r.node(), "default:chest_open");
  // Both players are emptied of the opening sounds, so the empty lists expected below really mean
  // silence.
  r.sam.events();
  r.bob.events();
  // The first to close hears nothing and the lid stays up.
  r.sam.submit("default:chest", {{"quit", "true"}});
  r.s.step(0.3);
  EXPECT_EQ(r.node(), "default:chest_open");
  EXPECT_TRUE(Room::sounds(r.sam).empty());
  EXPECT_TRUE(Room::sounds(r.bob).empty());
  // The last one closes it.
  r.bob.submit("default:chest", {{"quit", "true"}});
  EXPECT_EQ(Room::sounds(r.bob), CLOSE_SOUND);
  r.s.step(0.3);
  EXPECT_EQ(r.node(), "default:chest");
}

TEST(ChestLid, SubmissionsThatDoNotCloseLeaveItOpen) {
  Room r;
  r.sam.rightclick(CHEST);
  r.s.step(0.3);
  // A submission under the right form name but without "quit" must neither drop the record nor
  // start the closing.
  r.sam.submit("default:chest", {{"something", "1"}});
  r.s.step(0.3);
  EXPECT_EQ(r.node(), "default:chest_open");
  EXPECT_TRUE(base(r.s).chest.open_chests.count("sam"));
}

TEST(ChestLid, LeavingClosesIt) {
  Room r;
  r.sam.rightclick(CHEST);
  r.s.step(0.3);
  // Bob serves as the listener here, because sam is gone by the time the closing sound is checked.
  r.bob.events();
  r.sam.leave();
  // The record goes at once on leaving, while the node follows after the usual delay. A record
  // left behind would keep counting as a viewer.
  EXPECT_FALSE(base(r.s).chest.open_chests.count("sam"));
  EXPECT_EQ(Room::sounds(r.bob), CLOSE_SOUND);
  r.s.step(0.3);
  EXPECT_EQ(r.node(), "default:chest");
}

TEST(ChestLid, SwapBackOnlyOntoTheSameChest) {
  // The chest is replaced while the lid is closing: the new node stays.
  {
    Room r;
    r.sam.rightclick(CHEST);
    r.s.step(0.3);
    r.sam.submit("default:chest", {{"quit", "true"}});
    // This falls between the submission and the delayed swap. The swap has to look at the node
    // again when it runs, or it would turn the stone into a chest.
    r.s.set_node(CHEST, "default:stone");
    r.s.step(0.3);
    EXPECT_EQ(r.node(), "default:stone");
  }
  // Somebody opens it again while it closes: it stays open for them.
  {
    Room r;
    r.sam.rightclick(CHEST);
    r.s.step(0.3);
    r.sam.submit("default:chest", {{"quit", "true"}});
    // Bob's click comes while the swap for sam is still pending. That swap must not shut the lid
    // on the new viewer; only bob's own closing brings it down.
    r.bob.rightclick(CHEST);
    r.s.step(0.3);
    EXPECT_EQ(r.node(), "default:chest_open");
    r.bob.submit("default:chest", {{"quit", "true"}});
    r.s.step(0.3);
    EXPECT_EQ(r.node(), "default:chest");
  }
}

TEST(ChestLid, OpeningAnotherChestReplacesTheRecord) {
  Room r;
  r.s.set_node({0, 1, 1}, "default:chest");
  r.sam.rightclick(CHEST);
  r.s.step(0.3);
  // Sam never submits "quit" for the first chest. Records are kept by player name, so the second
  // click overwrites the first one.
  r.sam.rightclick({0, 1, 1});
  r.s.step(0.3);
  EXPECT_EQ(base(r.s).chest.open_chests.at("sam").pos, (Pos{0, 1, 1}));
  // The submission carries no position. The chest to close comes from the record, which is why it
  // has to point at the second chest by now.
  r.sam.submit("default:chest", {{"quit", "true"}});
  r.s.step(0.3);
  EXPECT_EQ(r.s.node({0, 1, 1}).name, "default:chest");
}

TEST(LockedChest, WhoMayOpenIt) {
  struct Case {
    const char* what;
    const char* key;     // wielded by bob (nullptr: nothing)
    const char* secret;  // the key's secret
    const char* legacy;  // the key's old single-text metadata
    bool bypass;
    bool opens;
  };
  // Both the rating and the secret count: "0123456789abcdef" opens with test:key, but not with
  // test:half_key. Old metadata must be an object with a "secret" field; the bare secret as text
  // is refused although the characters match.
  const Case cases[] = {
      {"a stranger", nullptr, "", "", false, false},
      {"a stranger with protection_bypass", nullptr, "", "", true, true},
      {"the owner's key", "test:key", "0123456789abcdef", "", false, true},
      {"the owner's key in old metadata", "test:key", "", R"({"secret":"0123456789abcdef"})",
       false, true},
      {"another chest's key", "test:key", "fedcba9876543210", "", false, false},
      {"a key of group rating 2", "test:half_key", "0123456789abcdef", "", false, false},
      {"old metadata that is no object", "test:key", "", "0123456789abcdef", false, false},
  };
  for (const Case& c : cases) {
    Room r("default:chest_locked");
    // The lock secret is set directly, so the cases depend only on the check made when opening and
    // not on how keys are created.
    r.meta().set_string("key_lock_secret", "0123456789abcdef");
    if (c.key) r.give_key(r.bob, c.key, c.secret, c.legacy);
    if (c.bypass) {
      ASSERT_TRUE(r.s->grant_privilege("bob", "protection_bypass", ""));
    }
    r.bob.rightclick(CHEST);
    r.s.step(0.3);
    EXPECT_EQ(r.node(), c.opens ? "default:chest_locked_open" : "default:chest_locked") << c.what;
    EXPECT_EQ(r.bob.form() != nullptr, c.opens) << c.what;
    EXPECT_EQ(Room::sounds(r.bob).empty(), !c.opens) << c.what;
    // The same rule decides the inventory actions.
    r.meta().inventory().set_stack("main", 0, ItemStack("default:dirt", 3));
    // Starts at -1 so that a refused move, which reports 0, can be told from one that reported
    // nothing.
    int moved = -1;
    // Slots count from 1 here, so this takes the stack just put at index 0. The count of 0 asks
    // for the whole stack: 3 items move when access is granted.
    r.bob.move(AT, "main", 1, "current_player", "main", 1, 0, &moved);
    EXPECT_EQ(moved, c.opens ? 3 : 0) << c.what;
  }
}

TEST(LockedChest, TheOwnerOpensAndDigsItStrangersCannot) {
  Room r("default:chest_locked");
  r.sam.rightclick(CHEST);
  r.s.step(0.3);
  EXPECT_EQ(r.node(), "default:chest_locked_open");
  r.sam.submit("default:chest", {{"quit", "true"}});
  r.s.step(0.3);
  EXPECT_EQ(r.node(), "default:chest_locked");
  r.bob.give("test:pick").dig(CHEST);
  EXPECT_EQ(r.node(), "default:chest_locked");
  // Putting items in is the owner's alone.
  r.bob.give("default:dirt");
  int moved = -1;
  // Bob's pick was given first, so the dirt is in his slot 2. The refusal also keeps the chest
  // empty, which sam needs to dig it below.
  r.bob.move("current_player", "main", 2, AT, "main", 1, 0, &moved);
  EXPECT_EQ(moved, 0);
  r.sam.give("test:pick").dig(CHEST);
  EXPECT_EQ(r.node(), "air");
}

TEST(Chests, DiggingNeedsAnEmptyClosedChest) {
  Room r;
  r.sam.give("test:pick");
  // One item in any slot is enough to block digging; index 5 shows that more than the first slot
  // is looked at.
  r.meta().inventory().set_stack("main", 5, ItemStack("default:dirt"));
  r.sam.dig(CHEST);
  EXPECT_EQ(r.node(), "default:chest");
  // Emptied before the node is swapped to its open form, so that being open is the only reason
  // left for the next refusal.
  r.meta().inventory().set_stack("main", 5, ItemStack());
  r.s.map().swap_node(CHEST, Node("default:chest_open"));
  r.sam.dig(CHEST);
  EXPECT_EQ(r.node(), "default:chest_open");  // an open chest is never dug
  r.s.map().swap_node(CHEST, Node("default:chest"));
  r.sam.dig(CHEST);
  EXPECT_EQ(r.node(), "air");
  EXPECT_TRUE(r.sam.inv().contains_item("main", ItemStack("default:chest")));
}

TEST(Chests, InventoryActionsAreLogged) {
  Room r;
  r.s.log().start_capture();
  r.sam.give("default:dirt 10");
  // The three moves form a chain, each starting in the slot where the last one ended: into the
  // chest, within it, and out again. Each direction has its own log wording.
  r.sam.move("current_player", "main", 1, AT, "main", 3);
  r.sam.move(AT, "main", 3, AT, "main", 4);
  r.sam.move(AT, "main", 4, "current_player", "main", 5);
  EXPECT_EQ(action_lines(r.s), (std::vector<std::string>{
                                   "sam moves default:dirt to chest at (0,1,0)",
                                   "sam moves stuff in chest at (0,1,0)",
                                   "sam takes default:dirt from chest at (0,1,0)"}));
}

TEST(Chests, Explosions) {
  Room plain;
  // The reference is used only to fill the chest. The blast removes the node, so it must not be
  // used after that.
  engine::Inventory& inv = plain.meta().inventory();
  inv.set_stack("main", 0, ItemStack("default:dirt", 5));
  inv.set_stack("main", 9, ItemStack("default:cobble", 2));
  inv.set_stack("main", 23, ItemStack("default:stone"));
  std::vector<std::string> drops;
  for (const ItemStack& d : plain.def("default:chest").on_blast(CHEST, 9))
    drops.push_back(d.to_string());
  // The drops follow slot order with empty slots skipped, and the chest itself comes last. A
  // single item prints without a count.
  EXPECT_EQ(drops, (std::vector<std::string>{"default:dirt 5", "default:cobble 2",
                                             "default:stone", "default:chest"}));
  EXPECT_EQ(plain.node(), "air");

  // Locked and open chests survive with their contents.
  for (const char* name : {"default:chest_locked", "default:chest_open", "default:chest_locked_open"}) {
    Room r("default:chest_locked");
    // Each variant is made by swapping the placed locked chest, so that all three start from the
    // same owned chest.
    r.s.map().swap_node(CHEST, Node(name));
    r.meta().inventory().set_stack("main", 0, ItemStack("default:dirt", 5));
    // These nodes must have a handler that returns no drops, and the check is fatal because the
    // next line calls it.
    ASSERT_TRUE(r.def(name).on_blast) << name;
    EXPECT_TRUE(r.def(name).on_blast(CHEST, 9).empty()) << name;
    EXPECT_EQ(r.node(), name);
    EXPECT_EQ(r.meta().inventory().get_stack("main", 0).to_string(), "default:dirt 5") << name;
  }
}

TEST(LockedChest, KeyUse) {
  struct Case {
    const char* what;
    const char* secret;
    const char* legacy;
    bool shows;
  };
  const Case cases[] = {
      {"the matching key", "0123456789abcdef", "", true},
      {"the matching key in old metadata", "", R"({"secret":"0123456789abcdef"})", true},
      {"another key", "fedcba9876543210", "", false},
      {"a key without a secret", "", "", false},
      {"old metadata without a secret", "", R"({"other":"x"})", false},
  };
  for (const Case& c : cases) {
    Room r("default:chest_locked");
    r.meta().set_string("key_lock_secret", "0123456789abcdef");
    r.give_key(r.bob, "test:key", c.secret, c.legacy);
    // The handler is called directly, with bob as a stranger whose only claim is the key he
    // wields.
    r.def("default:chest_locked").on_key_use(CHEST, r.bob.ref());
    if (c.shows) {
      ASSERT_NE(r.bob.form(), nullptr) << c.what;
      // The form name differs from the "default:chest" used after a right click, in keeping with
      // this path having no lid to close and no record to remove.
      EXPECT_EQ(r.bob.form()->formname, "default:chest_locked");
      EXPECT_EQ(r.bob.form()->text, base(r.s).chest.get_chest_formspec(CHEST));
    } else {
      EXPECT_EQ(r.bob.form(), nullptr) << c.what;
    }
    // This way in plays no sound, leaves the lid shut and records nothing.
    EXPECT_TRUE(Room::sounds(r.bob).empty()) << c.what;
    EXPECT_EQ(r.node(), "default:chest_locked") << c.what;
    EXPECT_FALSE(base(r.s).chest.open_chests.count("bob")) << c.what;
  }
}

TEST(LockedChest, KeyUseOfAChestWithoutASecret) {
  Room r("default:chest_locked");
  // Neither the chest nor the key has a secret here. Two missing secrets must not count as a
  // match, or a blank key would open every chest without a lock secret.
  r.give_key(r.bob, "test:key", "");
  r.def("default:chest_locked").on_key_use(CHEST, r.bob.ref());
  EXPECT_EQ(r.bob.form(), nullptr);
}

TEST(LockedChest, SkeletonKey) {
  Room r("default:chest_locked");
  std::vector<std::string> violations;
  r.s->hooks().protection_violation.add(
      [&](Pos, const std::string& name) { violations.push_back(name); });
  const auto& use = r.def("default:chest_locked").on_skeleton_key_use;

  // The last argument is a proposed secret. The chest stores it only if it has none yet; otherwise
  // the stored one is returned, as the second call shows.
  auto first = use(CHEST, r.sam.ref(), "00000000000000aa");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->secret, "00000000000000aa");
  EXPECT_EQ(first->description, "a locked chest");
  EXPECT_EQ(first->owner, "sam");
  // A second key gets the first secret: every key of one chest opens it.
  auto second = use(CHEST, r.sam.ref(), "00000000000000bb");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->secret, "00000000000000aa");
  EXPECT_EQ(r.meta().get_string("key_lock_secret"), "00000000000000aa");
  // The secret never leaves the server.
  ASSERT_NE(r.meta().get(), nullptr);
  EXPECT_TRUE(r.meta().get()->is_private("key_lock_secret"));

  // Not the owner: refused with a message and a violation, bypass or not.
  ASSERT_TRUE(r.s->grant_privilege("bob", "protection_bypass", ""));
  EXPECT_FALSE(use(CHEST, r.bob.ref(), "00000000000000cc"));
  EXPECT_EQ(r.bob.chats(), std::vector<std::string>{"You do not own this chest."});
  EXPECT_EQ(violations, std::vector<std::string>{"bob"});
  EXPECT_EQ(r.meta().get_string("key_lock_secret"), "00000000000000aa");
}

TEST(Chests, RecipesAndFuels) {
  TestServer s(with_keys());
  const engine::ContentRegistry& reg = s.content();
  // The cells are listed row by row and width splits them into rows. Text that does not parse as
  // an item becomes an empty stack, which is how the empty centre is written.
  auto craft = [&](std::vector<const char*> cells, int width) {
    std::vector<ItemStack> grid;
    for (const char* c : cells) grid.push_back(ItemStack::parse(c).value_or(ItemStack()));
    return reg.crafts().get_craft_result(engine::CraftMethod::Normal, width, grid, reg).item.to_string();
  };
  const char* w = "test:planks";
  EXPECT_EQ(craft({w, w, w, w, "", w, w, w, w}, 3), "default:chest");
  EXPECT_EQ(craft({w, w, w, w, "default:steel_ingot", w, w, w, w}, 3), "default:chest_locked");
  // A width of 2 makes this a single row: an existing chest becomes a locked one with just the
  // ingot beside it.
  EXPECT_EQ(craft({"default:steel_ingot", "default:chest"}, 2), "default:chest_locked");
  for (const char* fuel : {"default:chest", "default:chest_locked"})
    EXPECT_EQ(reg.crafts()
                  .get_craft_result(engine::CraftMethod::Fuel, 1, {ItemStack(fuel)}, reg)
                  .time,
              30)
        << fuel;
}

// ---- chests stored by older versions ----

using TempWorld = engine::testing::TempDir;

// Two servers share one world folder in turn. The first writes chests in the old layout, the
// second loads them with the present package and must convert them. The folder is declared first
// so that it outlives both.
TEST(ChestUpgrade, OldListsMoveIntoMainOnce) {
  TempWorld w;
  {
    // An older game: its chests kept a stored form and the list "default:chest".
    engine::testing::TestOptions old;
    old.world_dir = w.path();
    old.load = [](engine::Server& s) {
      // A bare definition has no callbacks, so setting the node adds no "main" list and the old
      // layout is exactly what the test writes. The leading colon allows a name under another
      // package's prefix.
      s.content().register_node(":default:chest", engine::NodeDef{});
      s.content().register_node(":default:chest_locked", engine::NodeDef{});
      s.content().register_craftitem(":default:dirt", engine::ItemDef{});
    };
    TestServer s(old);
    s.set_node({1, 1, 1}, "default:chest");
    s.set_node({2, 1, 1}, "default:chest_locked");
    for (Pos p : {Pos{1, 1, 1}, Pos{2, 1, 1}}) {
      engine::NodeMetaRef meta = s.meta(p);
      meta.set_string("formspec", "size[8,9]");
      meta.set_string("infotext", "Chest");
      engine::Inventory& inv = meta.inventory();
      inv.set_size("default:chest", 32);
      inv.set_stack("default:chest", 0, ItemStack("default:dirt", 1));
      // Index 30 lies beyond the 24 slots of the new list, so copying by index alone would lose
      // this stack.
      inv.set_stack("default:chest", 30, ItemStack("default:dirt", 31));
    }
    s.meta({2, 1, 1}).set_string("owner", "sam");
    s.meta({2, 1, 1}).set_string("key_lock_secret", "0123456789abcdef");
    // A chest whose old list is full beyond the form's 24 slots.
    s.set_node({3, 1, 1}, "default:chest");
    engine::Inventory& full = s.meta({3, 1, 1}).inventory();
    full.set_size("default:chest", 32);
    // The stacks hold 1 to 32 items, all different, so a lost, merged or reordered stack shows up
    // in the counts afterwards.
    for (int i = 0; i < 32; ++i) full.set_stack("default:chest", i, ItemStack("default:dirt", i + 1));
    // The world has to be written out before the second server opens the same folder.
    s->shutdown();
  }
  TestServer s(engine::testing::TestOptions{.packages = {"default"}, .world_dir = w.path()});
  // A player close to the chests and one short step are what the upgrade needs to run here.
  s.join("sam").set_pos({1, 1, 3});
  s.step(0.2);
  for (Pos p : {Pos{1, 1, 1}, Pos{2, 1, 1}}) {
    engine::NodeMetaRef meta = s.meta(p);
    EXPECT_EQ(meta.get_string("formspec"), "") << p.x;
    EXPECT_EQ(meta.get_string("infotext"), "Chest") << p.x;  // the rest stays
    const engine::Inventory& inv = meta.inventory();
    EXPECT_EQ(inv.get_size("default:chest"), 0) << p.x;
    ASSERT_EQ(inv.get_size("main"), 24) << p.x;
    EXPECT_EQ(inv.get_stack("main", 0).to_string(), "default:dirt") << p.x;
    // The stack from beyond the form's slots moved into the first free one.
    EXPECT_EQ(inv.get_stack("main", 1).to_string(), "default:dirt 31") << p.x;
  }
  // The older data held the secret as an ordinary field, so the upgrade has to mark it private as
  // well as keep it.
  EXPECT_TRUE(s.meta({2, 1, 1}).get()->is_private("key_lock_secret"));
  // Nothing is lost: 32 stacks need 32 slots.
  const engine::Inventory& full = s.meta({3, 1, 1}).inventory();
  // The list grows past the usual 24 only when the old contents need it; the two chests above hold
  // two stacks each and end up with 24.
  ASSERT_EQ(full.get_size("main"), 32);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(full.get_stack("main", i).count(), i + 1) << i;
  // Its form shows all four rows, with the player's inventory moved down one row.
  const std::string form = base(s).chest.get_chest_formspec({3, 1, 1});
  // The form takes its row count from the stored list: 32 slots in rows of 8 make 4. The extra row
  // adds 1.25, so the height goes from 9 to 10.25, the hotbar from 4.85 to 6.1 and the rows below
  // it from 6.08 to 7.33.
  EXPECT_NE(form.find("size[8,10.25]list[nodemeta:3,1,1;main;0,0.3;8,4;]"), std::string::npos)
      << form;
  EXPECT_NE(form.find("list[current_player;main;0,6.1;8,1;]"), std::string::npos) << form;
  EXPECT_NE(form.find("list[current_player;main;0,7.33;8,3;8]"), std::string::npos) << form;
  EXPECT_NE(form.find(Default::get_hotbar_bg(0, 6.1)), std::string::npos) << form;
}

}  // namespace
