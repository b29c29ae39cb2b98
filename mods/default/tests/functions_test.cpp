// The shared helpers: form pieces, sound tables, node-inventory drops, the column dig, the
// action log, the owned-node test and the metadata-copy craft.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/world/map.h"
#include "mods/default/tests/fixture.h"

namespace {

using default_::Default;
using default_::LogActor;
using default_test::action_lines;
using default_test::base;
using default_test::with_default;
using engine::ItemStack;
using engine::NodeSounds;
using engine::Pos;
using engine::SimpleSound;
using engine::testing::TestServer;

// ---- form pieces and the join hook ----

TEST(HotbarBackdrop, EightImagesInShortestNumberForm) {
  // x and y place the first image; the other seven step x by 1 and keep y, so a start of 0.5 ends
  // at 7.5.
  struct Case {
    double x, y;
    std::string expected;
  };
  // Whole numbers must print without a decimal part and fractions with just the digits they need:
  // 1 gives "1", 4.85 stays "4.85". The full strings are compared, so a change in number
  // formatting or in the order of the images shows up here.
  const Case cases[] = {
      {0, 4.85,
       "image[0,4.85;1,1;gui_hb_bg.png]image[1,4.85;1,1;gui_hb_bg.png]"
       "image[2,4.85;1,1;gui_hb_bg.png]image[3,4.85;1,1;gui_hb_bg.png]"
       "image[4,4.85;1,1;gui_hb_bg.png]image[5,4.85;1,1;gui_hb_bg.png]"
       "image[6,4.85;1,1;gui_hb_bg.png]image[7,4.85;1,1;gui_hb_bg.png]"},
      {0.5, 1,
       "image[0.5,1;1,1;gui_hb_bg.png]image[1.5,1;1,1;gui_hb_bg.png]"
       "image[2.5,1;1,1;gui_hb_bg.png]image[3.5,1;1,1;gui_hb_bg.png]"
       "image[4.5,1;1,1;gui_hb_bg.png]image[5.5,1;1,1;gui_hb_bg.png]"
       "image[6.5,1;1,1;gui_hb_bg.png]image[7.5,1;1,1;gui_hb_bg.png]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Default::get_hotbar_bg(c.x, c.y), c.expected);
}

TEST(SurvivalForm, BuiltAtLoadAndKeptUnderTheOldName) {
  TestServer s({"default"});
  Default& d = base(s);
  // The form has to end with the backdrop for (0, 4.25), the same origin as the one-row "main"
  // list at its start, so that the images lie under that row. Moving the list means moving both.
  EXPECT_EQ(d.gui_survival_form,
            "size[8,8.5]list[current_player;main;0,4.25;8,1;]"
            "list[current_player;main;0,5.5;8,3;8]list[current_player;craft;1.75,0.5;3,3;]"
            "list[current_player;craftpreview;5.75,1.5;1,1;]"
            "image[4.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]"
            "listring[current_player;main]listring[current_player;craft]" +
                Default::get_hotbar_bg(0, 4.25));
  EXPECT_EQ(d.gui_suvival_form, d.gui_survival_form);
  // The joined text is empty only if all three pieces are, so one comparison covers them.
  EXPECT_EQ(d.gui_bg + d.gui_bg_img + d.gui_slots, "");
}

TEST(JoinHook, FormStyleByFormVersionAndHotbarImages) {
  TestServer s({"default"});
  auto sam = s.join("sam");
  const std::string style =
      "bgcolor[#080808BB;true]listcolors[#00000069;#5A5A5A;#141318;#30434C;#FFF]";
  // With formspec_version left as the join set it, the hook picks background9, which carries a
  // last argument of 10 that the plain form lacks.
  EXPECT_EQ(sam.object().formspec_prepend, style + "background9[5,5;1,1;gui_formbg.png;true;10]");
  EXPECT_EQ(sam.object().hotbar_image, "gui_hotbar.png");
  EXPECT_EQ(sam.object().hotbar_selected_image, "gui_hotbar_selected.png");

  // A client reporting form version 1 gets the plain background.
  sam.object().formspec_version = 1;
  // The style is chosen when the hook runs, so the hooks are run again by hand after the version
  // changes. The hook must replace the prepend rather than add to it, or the comparison below
  // would find both styles in the string.
  s->run_hooks(s->hooks().joinplayer, "join", sam.ref(), std::optional<int64_t>{});
  EXPECT_EQ(sam.object().formspec_prepend, style + "background[5,5;1,1;gui_formbg.png;true]");
}

// ---- sound tables ----

SimpleSound snd(const char* name, double gain) { return SimpleSound{name, gain}; }

// A nullopt leaves the entry unset, which differs from snd("", 1.0), an entry that is present but
// has no sound name. Fields outside these four keep their initial value, so comparing whole tables
// also checks that a helper sets nothing else.
NodeSounds table(std::optional<SimpleSound> footstep, std::optional<SimpleSound> dig,
                 std::optional<SimpleSound> dug, std::optional<SimpleSound> place) {
  NodeSounds t;
  t.footstep = footstep;
  t.dig = dig;
  t.dug = dug;
  t.place = place;
  return t;
}

TEST(SoundTables, EachHelperCalledWithNothing) {
  // The dug and place sounds of the plain "defaults" helper come back in the rows whose helper
  // brings none of its own: water keeps both, while stone, wood, glass and ice keep the hard place
  // sound.
  const auto base_dug = snd("default_dug_node", 0.25);
  const auto hard = snd("default_place_node_hard", 1.0);
  const auto place = snd("default_place_node", 1.0);
  struct Case {
    const char* helper;
    std::function<NodeSounds(NodeSounds)> fn;
    NodeSounds expected;
  };
  // A nullopt in the second column is a real expectation: defaults, stone, sand, leaves and water
  // must leave dig unset instead of filling in some general sound.
  const Case cases[] = {
      {"defaults", Default::node_sound_defaults, table(snd("", 1.0), std::nullopt, base_dug, hard)},
      {"stone", Default::node_sound_stone_defaults,
       table(snd("default_hard_footstep", 0.2), std::nullopt, snd("default_hard_footstep", 1.0),
             hard)},
      {"dirt", Default::node_sound_dirt_defaults,
       table(snd("default_dirt_footstep", 0.25), snd("default_dig_crumbly", 0.4),
             snd("default_dirt_footstep", 1.0), place)},
      {"sand", Default::node_sound_sand_defaults,
       table(snd("default_sand_footstep", 0.05), std::nullopt, snd("default_sand_footstep", 0.15),
             place)},
      {"gravel", Default::node_sound_gravel_defaults,
       table(snd("default_gravel_footstep", 0.25), snd("default_gravel_dig", 0.35),
             snd("default_gravel_dug", 1.0), place)},
      {"wood", Default::node_sound_wood_defaults,
       table(snd("default_wood_footstep", 0.15), snd("default_dig_choppy", 0.4),
             snd("default_wood_footstep", 1.0), hard)},
      {"leaves", Default::node_sound_leaves_defaults,
       table(snd("default_grass_footstep", 0.45), std::nullopt, snd("default_grass_footstep", 0.7),
             place)},
      {"glass", Default::node_sound_glass_defaults,
       table(snd("default_glass_footstep", 0.3), snd("default_glass_footstep", 0.5),
             snd("default_break_glass", 1.0), hard)},
      {"ice", Default::node_sound_ice_defaults,
       table(snd("default_ice_footstep", 0.15), snd("default_ice_dig", 0.5),
             snd("default_ice_dug", 0.5), hard)},
      {"metal", Default::node_sound_metal_defaults,
       table(snd("default_metal_footstep", 0.2), snd("default_dig_metal", 0.5),
             snd("default_dug_metal", 0.5), snd("default_place_node_metal", 0.5))},
      {"water", Default::node_sound_water_defaults,
       table(snd("default_water_footstep", 0.2), std::nullopt, base_dug, hard)},
      {"snow", Default::node_sound_snow_defaults,
       table(snd("default_snow_footstep", 0.2), snd("default_snow_footstep", 0.3),
             snd("default_snow_footstep", 0.3), place)},
  };
  // The empty braces pass a table with no entries, so what comes back is purely what the helper
  // fills in.
  for (const Case& c : cases) EXPECT_EQ(c.fn({}), c.expected) << c.helper;
}

TEST(SoundTables, CallersEntriesWin) {
  // Neither this name nor this gain occurs in the helpers' own entries, so finding it in a result
  // proves that it came from the caller.
  const auto d = snd("my_dug", 0.9);
  // Only `dug` given: kept, the rest filled, the base helper's place.
  EXPECT_EQ(Default::node_sound_wood_defaults(table(std::nullopt, std::nullopt, d, std::nullopt)),
            table(snd("default_wood_footstep", 0.15), snd("default_dig_choppy", 0.4), d,
                  snd("default_place_node_hard", 1.0)));
  // A grassy dirt passes its own footstep and keeps the dirt entries.
  NodeSounds grassy = Default::node_sound_dirt_defaults(
      table(snd("default_grass_footstep", 0.25), std::nullopt, std::nullopt, std::nullopt));
  // The dirt helper's own footstep has the same gain, 0.25, so it is the name that tells the
  // caller's entry from the default.
  EXPECT_EQ(grassy.footstep, snd("default_grass_footstep", 0.25));
  EXPECT_EQ(grassy.dig, snd("default_dig_crumbly", 0.4));
  // A deliberate silence is an entry too and is not replaced.
  EXPECT_EQ(Default::node_sound_stone_defaults(
                table(snd("", 1.0), std::nullopt, std::nullopt, std::nullopt))
                .footstep,
            snd("", 1.0));
  // Entries the table family does not know stay as the caller gave them.
  NodeSounds fall;
  // No helper in the table above yields a fall sound, so this checks that filling the gaps works
  // on the caller's table and does not build a new one from the known entries.
  fall.fall = snd("my_fall", 0.5);
  EXPECT_EQ(Default::node_sound_gravel_defaults(fall).fall, snd("my_fall", 0.5));
}

// ---- node inventory drops ----

TEST(InventoryDrops, NonEmptySlotsInSlotOrderAfterExistingEntries) {
  TestServer s({"default"});
  const Pos p{1, 2, 3};
  s.set_node(p, "default:stone");
  engine::Inventory& inv = s.meta(p).inventory();
  inv.set_size("main", 24);
  // Wear and metadata are set so that a drop rebuilt from just the name and count would not
  // compare equal.
  ItemStack worn("test:tool", 1, 1234);
  worn.meta().set_string("description", "Old");
  inv.set_stack("main", 2, worn);                           // slot 3
  inv.set_stack("main", 16, ItemStack("default:dirt", 5));  // slot 17
  // A second list on the same node: its sand must stay out of the drops, which the size check
  // below would reveal.
  inv.set_size("other", 2);
  inv.set_stack("other", 0, ItemStack("default:sand", 1));

  // The vector starts non-empty because the helper appends to what the caller has already
  // collected; clearing or overwriting it would lose the cobble.
  std::vector<ItemStack> drops = {ItemStack("default:cobble", 7)};
  base(s).get_inventory_drops(p, "main", drops);
  // A wrong size has to end the test here, since the indexing below would otherwise read past the
  // end of the vector.
  ASSERT_EQ(drops.size(), 3u);
  EXPECT_EQ(drops[0], ItemStack("default:cobble", 7));
  EXPECT_EQ(drops[1], worn);  // the whole stack record, wear and metadata included
  EXPECT_EQ(drops[2], ItemStack("default:dirt", 5));
}

TEST(InventoryDrops, MissingListOrMetadataGivesNothingAndCreatesNothing) {
  TestServer s({"default"});
  const Pos p{0, 0, 0};
  s.set_node(p, "default:stone");
  std::vector<ItemStack> drops;
  base(s).get_inventory_drops(p, "main", drops);
  EXPECT_TRUE(drops.empty());
  // The check goes through find_meta, which can answer with a null pointer, because s.meta(p)
  // would create the very metadata whose absence is being tested.
  EXPECT_EQ(s.map().find_meta(p), nullptr);

  // Now the node has metadata and an inventory, but with a list called "src" instead of "main".
  // This is the second way to have nothing to drop, apart from having no metadata at all.
  s.meta(p).inventory().set_size("src", 1);
  base(s).get_inventory_drops(p, "main", drops);
  EXPECT_TRUE(drops.empty());
}

// ---- digging a column upwards ----

// A stackable test node whose after-dig callback digs the column above it.
engine::testing::TestOptions column_server() {
  // The callback passed here runs after "test:pick" is registered. The node's after-dig function
  // keeps a reference to this server's Default object, so the definition must not be used once
  // that server is gone.
  return with_default({}, [](engine::Server& s) {
    Default& d = s.package<Default>();
    engine::NodeDef def;
    def.description = "Column";
    def.groups = {{"snappy", 3}};
    // Every column node dug through dig_up comes back to this callback, which calls dig_up again.
    // The helper therefore has to cope with being entered while it is already working on the same
    // column.
    def.after_dig_node = [&d](Pos pos, const engine::Node& node, const engine::NodeMetaSnapshot&,
                              engine::ObjectRef digger) { d.dig_up(pos, node, digger); };
    s.content().register_node("test:column", def);
  });
}

TEST(DigUp, DigsAVeryTallColumnBottomUpWithoutNesting) {
  TestServer s(column_server());
  // Tall enough to matter for call depth: if each dig started the next from inside its own
  // callback, 2000 nodes would mean thousands of nested calls.
  const int height = 2000;
  for (int y = 0; y < height; ++y) s.set_node({0, y, 0}, "test:column");
  s.set_node({0, height, 0}, "default:stone");  // another kind ends the column
  auto sam = s.join("sam");
  // The pick has a time of 0.0 for snappy 3, the column's group, so one dig call suffices and no
  // waiting is needed.
  sam.set_pos({2, 0, 0}).give("test:pick");
  s.log().start_capture();

  // The player digs just the bottom node; the other 1999 must follow from the after-dig callback.
  sam.dig({0, 0, 0});

  for (int y : {0, 1, 999, height - 1}) EXPECT_EQ(s.node({0, y, 0}).name, "air") << y;
  EXPECT_EQ(s.node({0, height, 0}).name, "default:stone");
  // One item per node must arrive, 2000 in total, so digs made by the helper have to hand their
  // drops to the digger as the first one does.
  EXPECT_TRUE(sam.inv().contains_item("main", ItemStack("test:column", height)));
  // Bottom-up: each dig is logged in order of height.
  std::vector<std::string> digs;
  // Other action lines may be captured too, so the lines are filtered by their wording before they
  // are counted and compared in order.
  for (const std::string& l : action_lines(s))
    if (l.find(" digs test:column at ") != std::string::npos) digs.push_back(l);
  // An exact count also rules out a node being dug twice through the repeated callbacks. It must
  // hold before the first, second and last entries are read.
  ASSERT_EQ(digs.size(), size_t(height));
  EXPECT_EQ(digs[0], "sam digs test:column at (0,0,0)");
  EXPECT_EQ(digs[1], "sam digs test:column at (0,1,0)");
  EXPECT_EQ(digs.back(), "sam digs test:column at (0,1999,0)");
}

TEST(DigUp, StopsWhereTheEngineRefusesTheDig) {
  TestServer s(column_server());
  for (int y = 0; y < 6; ++y) s.set_node({0, y, 0}, "test:column");
  // The fourth node is protected against everybody.
  s->core().is_protected = [](Pos p, const std::string&) { return p == Pos{0, 3, 0}; };
  auto sam = s.join("sam");
  sam.set_pos({2, 0, 0}).give("test:pick");
  sam.dig({0, 0, 0});
  EXPECT_EQ(s.node({0, 2, 0}).name, "air");
  // Nodes 4 and 5 are not protected themselves, yet they must remain: the first refusal ends the
  // run, and the helper does not skip over it to carry on above.
  for (int y = 3; y < 6; ++y) EXPECT_EQ(s.node({0, y, 0}).name, "test:column") << y;
}

TEST(DigUp, WithoutADiggerDigsNothing) {
  TestServer s(column_server());
  for (int y = 0; y < 3; ++y) s.set_node({0, y, 0}, "test:column");
  s.map().remove_node({0, 0, 0});  // removed by a machine
  // The position is already empty, so the kind of node to look for above has to come from the node
  // argument. The default ObjectRef stands for having no digger, and the rest of the column must
  // then stay.
  base(s).dig_up({0, 0, 0}, engine::Node("test:column"), engine::ObjectRef());
  EXPECT_EQ(s.node({0, 1, 0}).name, "test:column");
  EXPECT_EQ(s.node({0, 2, 0}).name, "test:column");
}

// ---- the action log ----

struct LogCase {
  const char* what;
  // Value given to "log_non_player_actions" when the server for this case loads.
  bool setting_on;
  LogActor actor;
  // A piece can be text, a number, a position or absent; the order is the order in the finished
  // line.
  std::vector<default_::LogPiece> pieces;
  std::optional<std::string> expected;  // nullopt: nothing logged
};

// The last argument says how an actor is faked: false for a real one, true for a fake without a
// label, and text for a labelled one. Callers wrap the label in std::string because a bare literal
// could turn into the bool alternative under older variant conversion rules.
LogActor actor(const char* name, bool is_player, std::variant<bool, std::string> fake = false) {
  LogActor a;
  a.name = name;
  a.is_player = is_player;
  a.is_fake_player = std::move(fake);
  return a;
}

TEST(ActionLog, LineComposition) {
  // Pieces are joined by blanks, except that none goes before a piece starting with ";", "," or
  // ".": "a", ",b", ".c", "d" gives "a,b.c d". An absent piece ends the line, so the "x" after it
  // is dropped. Actors that are not real players are logged only with the setting on, marked after
  // the name with their label or with "*".
  const std::vector<LogCase> cases = {
      {"blank rule", false, actor("sam", true), {"wrote", ";", "x"}, "sam wrote; x"},
      {"comma and point join", false, actor("sam", true), {"a", ",b", ".c", "d"}, "sam a,b.c d"},
      {"stops at the first absent piece",
       false,
       actor("sam", true),
       {"first", std::nullopt, "x"},
       "sam first"},
      {"positions",
       false,
       actor("sam", true),
       {"digs", "at", Pos{1, -2, 3}},
       "sam digs at (1,-2,3)"},
      {"numbers", false, actor("sam", true), {"takes", 10, "items"}, "sam takes 10 items"},
      {"fake player off", false, actor("sam", true, std::string("pipe")), {"moves"}, std::nullopt},
      {"fake player text",
       true,
       actor("sam", true, std::string("pipe")),
       {"moves"},
       "sam(pipe) moves"},
      {"fake player flag", true, actor("sam", true, true), {"moves"}, "sam(*) moves"},
      {"non-player off", false, actor("cart", false), {"moves"}, std::nullopt},
      {"non-player on", true, actor("cart", false), {"moves"}, "cart(*) moves"},
  };
  for (const LogCase& c : cases) {
    // Each case needs its own server because the setting takes effect at load, as the next test
    // shows.
    TestServer s(with_default({{"log_non_player_actions", c.setting_on ? "true" : "false"}}));
    s.log().start_capture();
    base(s).log_player_action(c.actor, c.pieces);
    std::vector<std::string> lines = action_lines(s);
    if (c.expected) {
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_EQ(lines[0], *c.expected) << c.what;
    } else {
      EXPECT_TRUE(lines.empty()) << c.what;
    }
  }
}

TEST(ActionLog, SettingIsReadOnceAtLoad) {
  TestServer s({"default"});
  // The server loaded with the setting absent, which counts as off. Turning it on now must not
  // change what is logged, so the cart's action still leaves no line.
  s->settings().set_bool("log_non_player_actions", true);
  s.log().start_capture();
  base(s).log_player_action(actor("cart", false), {"moves"});
  EXPECT_TRUE(action_lines(s).empty());
}

TEST(ActionLog, PlayersAndEntitiesFromTheirHandles) {
  // Without this setting the entity's line would be dropped and only sam's would remain.
  TestServer s(with_default({{"log_non_player_actions", "true"}}));
  auto sam = s.join("sam");
  engine::ObjectRef item = s->objects().add_item({0, 5, 0}, ItemStack("default:dirt"));
  ASSERT_TRUE(item.valid());
  s.log().start_capture();
  base(s).log_player_action(sam.ref(), {"digs", Pos{0, 0, 0}});
  base(s).log_player_action(item, {"moves"});
  // The dropped item has no player name, so its line begins directly with the "(*)" mark.
  EXPECT_EQ(action_lines(s), (std::vector<std::string>{"sam digs (0,0,0)", "(*) moves"}));
}

TEST(ActionLog, InventoryLoggers) {
  TestServer s({"default"});
  auto sam = s.join("sam");
  engine::NodeDef def;
  // This earlier callback fails the test if it is ever run, so the loggers have to replace it and
  // not call it in addition.
  def.on_metadata_inventory_put = [](Pos, const std::string&, int, const ItemStack&,
                                     engine::ObjectRef) { FAIL() << "replaced"; };
  base(s).set_inventory_action_loggers(def, "chest");
  s.log().start_capture();
  const Pos p{1, 2, 3};
  // The callbacks are called directly on the definition, which is never registered, so no chest
  // has to stand at the position; it only appears in the text.
  def.on_metadata_inventory_put(p, "main", 0, ItemStack("default:torch", 10), sam.ref());
  def.on_metadata_inventory_take(p, "main", 4, ItemStack("default:dirt", 2), sam.ref());
  // A move callback receives lists, slots and a count but no stack, which is why its line can only
  // say "stuff". The put and take lines name the item but leave out the counts, here 10 and 2.
  def.on_metadata_inventory_move(p, "main", 0, "main", 5, 3, sam.ref());
  EXPECT_EQ(action_lines(s), (std::vector<std::string>{
                                 "sam moves default:torch to chest at (1,2,3)",
                                 "sam takes default:dirt from chest at (1,2,3)",
                                 "sam moves stuff in chest at (1,2,3)",
                             }));
}

// ---- owned nodes ----

engine::ItemDef key_item(int rating) {
  engine::ItemDef def;
  def.description = "Key";
  // The rating matters: in the cases below a key with rating 1 opens the node, while one with
  // rating 2 and the same secret does not.
  def.groups = {{"key", rating}};
  def.stack_max = 1;
  return def;
}

// The secret and the old text go into separate metadata fields, so a case can build a new key, an
// old key or an empty one.
ItemStack key(const char* name, const char* secret, const char* legacy = "") {
  ItemStack k(name);
  k.meta().set_string("secret", secret);
  k.meta().set_string("", legacy);
  return k;
}

TEST(CanInteractWithNode, Cases) {
  struct Case {
    const char* what;
    const char* owner;        // "" = no owner
    const char* lock_secret;  // the node's "key_lock_secret"
    const char* player;       // "" = no player
    bool bypass;              // holds "protection_bypass"
    std::optional<ItemStack> wielded;
    bool expected;
  };
  // Ownership, the bypass privilege and a matching key each suffice alone. The old key text must
  // be a JSON object whose secret is itself text: the number 1 does not match a lock secret of
  // "1". Two empty secrets are equal but must not open an owned node, or any blank key would fit
  // one that was never locked.
  const std::vector<Case> cases = {
      {"no player", "sam", "", "", false, std::nullopt, false},
      {"owner without key", "sam", "", "sam", false, std::nullopt, true},
      {"no owner: open to all", "", "", "bob", false, std::nullopt, true},
      {"stranger", "sam", "abc", "bob", false, std::nullopt, false},
      {"bypass on another's node", "sam", "abc", "bob", true, std::nullopt, true},
      {"matching key", "sam", "abc", "bob", false, key("test:key", "abc"), true},
      {"wrong secret", "sam", "abc", "bob", false, key("test:key", "abd"), false},
      {"key group rating 2", "sam", "abc", "bob", false, key("test:key2", "abc"), false},
      {"secret on a non-key", "sam", "abc", "bob", false, key("test:pick", "abc"), false},
      {"old single-text key", "sam", "abc", "bob", false,
       key("test:key", "", "{\"secret\":\"abc\"}"), true},
      {"old text not JSON", "sam", "abc", "bob", false, key("test:key", "", "secret=abc"), false},
      {"old text without a text secret", "sam", "1", "bob", false,
       key("test:key", "", "{\"secret\":1}"), false},
      {"old text an array", "sam", "abc", "bob", false, key("test:key", "", "[\"abc\"]"), false},
      {"empty key against an unlocked owned node", "sam", "", "bob", false, key("test:key", ""),
       false},
      {"empty old secret against an unlocked owned node", "sam", "", "bob", false,
       key("test:key", "", "{\"secret\":\"\"}"), false},
  };
  for (const Case& c : cases) {
    // A new server per case keeps privileges, metadata and hands from carrying over to the next.
    // The pick used as a non-key comes from the fixture.
    TestServer s(with_default({}, [](engine::Server& sv) {
      sv.content().register_craftitem("test:key", key_item(1));
      sv.content().register_craftitem("test:key2", key_item(2));
    }));
    const Pos p{0, 0, 0};
    s.set_node(p, "default:stone");
    s.meta(p).set_string("owner", c.owner);
    s.meta(p).set_string("key_lock_secret", c.lock_secret);
    // Stays a default handle when the case names no player, which must be refused.
    engine::ObjectRef who;
    if (*c.player) {
      auto pl = s.join(c.player);
      if (c.bypass) {
        ASSERT_TRUE(s->grant_privilege(c.player, "protection_bypass", ""));
      }
      if (c.wielded) {
        // Inventory slots count from 0 but wield counts from 1, so both lines mean the first slot.
        pl.inv().set_stack("main", 0, *c.wielded);
        pl.wield(1);
      }
      who = pl.ref();
    }
    EXPECT_EQ(base(s).can_interact_with_node(who, p), c.expected) << c.what;
    // The key in the hand is never rewritten.
    if (*c.player && c.wielded) {
      // The comparison includes metadata, so an old key that has just opened the node must still
      // hold its text in the old field, with no secret moved to the new one.
      EXPECT_EQ(s.player(c.player).wielded(), *c.wielded) << c.what;
    }
  }
}

// ---- the metadata-copy craft ----

TEST(CraftMetadataCopy, CopiesTheWrittenItemAndLeavesItInTheGrid) {
  TestServer s(with_default({}, [](engine::Server& sv) {
    engine::ItemDef blank;
    blank.description = "Blank";
    sv.content().register_craftitem("test:blank", blank);
    engine::ItemDef written;
    written.description = "Written";
    written.stack_max = 1;
    sv.content().register_craftitem("test:written", written);
    engine::ItemDef other;
    other.description = "Other";
    sv.content().register_craftitem("test:other", other);
    sv.package<Default>().register_craft_metadata_copy("test:blank", "test:written");
    // A second way to make the same output, without the blank or a written original. It serves the
    // last part of the test, where the copy step must stay out.
    engine::CraftRecipe plain;
    plain.type = engine::CraftRecipe::Type::Shapeless;
    plain.output = "test:written";
    plain.items = {"test:other"};
    sv.content().crafts().register_craft(plain);
  }));
  auto sam = s.join("sam");
  ItemStack book("test:written");
  book.meta().set_string("title", "Notes");
  book.meta().set_string("text", "Hello");
  book.meta().set_string("owner", "sam");
  engine::Inventory& inv = sam.inv();
  // Two blanks, so that using up exactly one is visible as a stack of 1 afterwards.
  inv.set_stack("craft", 0, ItemStack("test:blank", 2));
  inv.set_stack("craft", 4, book);

  sam.craft(1);
  // Matching the metadata matters, since a written item without the title, text and owner would
  // otherwise pass as a copy.
  EXPECT_TRUE(inv.contains_item("main", book, /*match_meta=*/true));
  EXPECT_EQ(inv.get_stack("craft", 0), ItemStack("test:blank", 1));
  // The original must be back in its own slot unchanged, so one craft turns one written item into
  // two.
  EXPECT_EQ(inv.get_stack("craft", 4), book);

  // Another recipe with the same output copies nothing: no such item in its grid.
  inv.set_list("main", {});
  // The cleared list gets its 32 slots again so that the next result has somewhere to go.
  inv.set_size("main", 32);
  // Nine empty stacks clear the grid while keeping its nine slots.
  inv.set_list("craft", std::vector<ItemStack>(9));
  inv.set_stack("craft", 0, ItemStack("test:other"));
  sam.craft(1);
  // The expected stack has no metadata, so anything left over from the earlier book would make
  // this fail.
  EXPECT_TRUE(inv.contains_item("main", ItemStack("test:written"), /*match_meta=*/true));
  // An ordinary recipe uses up its ingredient, and nothing may be put back into the grid as the
  // original was before.
  EXPECT_TRUE(inv.is_empty("craft"));
}

}  // namespace
