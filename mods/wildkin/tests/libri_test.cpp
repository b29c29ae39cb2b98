// The guide book: recording chapters by using the book on animals, the home pages and their
// chapter and page buttons, the animal pages (text, model, biomes, health, capture marks),
// the 2-second refresh, the text sizes, the handling of other forms and hands, and the copy
// recipe that carries the chapters along.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/content/node_def.h"
#include "engine/mapgen/biome.h"
#include "engine/mapgen/mapgen.h"
#include "engine/core/record_text.h"
#include "engine/core/text.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ItemStack;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// Drives the book the way a player would and judges it by the form text that comes back. A Reader
// starts its own server and joins one player, so nothing carries over from one Reader to the next.
// The usual path is to put a book stack in hand, use it, submit form fields and search the
// resulting form string for elements at fixed places. Chapters travel in the metadata of the held
// stack, while the current page and the chosen text size belong to the player. A form has to be
// open before a submission for it counts, and time moves only when a test steps the server.
constexpr const char* BOOK = "wildkin:libri_wildkin";

// What the pages need of the kinds, for those whose own units have not registered them:
// the health, capture flags and looks those kinds are meant to have.
void ensure_kinds(engine::Server& s) {
  const wildkin::Wildkin& wk = s.package<wildkin::Wildkin>();
  for (const std::string& kind : wk.animals) {
    // A kind that is already registered keeps its own definition, which is why the tests compare
    // pages with Reader::def where values may differ.
    if (s.content().find_entity(kind)) continue;
    // Takes what follows the first colon: "wildkin:bat" becomes "bat", and the mesh
    // "test_bat.b3d".
    const std::string short_name = kind.substr(kind.find(':') + 1);
    movari::MobDef def = basic_mob();
    def.properties.mesh = "test_" + short_name + ".b3d";
    wildkin::AnimalDef animal;
    // Pages show half of max_health, so 5 here is expected as "x2.5" and the owl's 10 as "x5".
    if (kind == "wildkin:bat") def.max_health = 5;
    if (kind == "wildkin:owl") def.max_health = 10;
    if (kind == "wildkin:cow") def.drops = {{"wildkin:beef_raw", 1, 3, 1}, {"wildkin:leather"}};
    if (kind == "wildkin:chicken") {
      animal.catch_with_lasso = true;
      // With no common textures the looks come from the two lists below, males first, which gives
      // the refresh test a cycle of six.
      def.textures.clear();
      animal.male_textures = {{"test_rooster_1.png"}, {"test_rooster_2.png"}, {"test_rooster_3.png"}};
      animal.female_textures = {{"test_hen_1.png"}, {"test_hen_2.png"}, {"test_hen_3.png"}};
    }
    // Both definitions are moved away here, so they have to be built anew in each round of the
    // loop.
    register_kind(s, ":" + kind, std::move(def), std::move(animal));
  }
  // The recipe test at the end needs this item as an ingredient; the check avoids registering it
  // twice.
  if (!s.content().find_item("wildkin:feather")) {
    engine::ItemDef feather;
    s.content().register_craftitem(":wildkin:feather", feather);
  }
}

// The hook runs ensure_kinds first and `more` after it, so `more` can look up or override what is
// registered by then. It is captured by copy because the hook runs after this function has
// returned. An empty `more` is skipped.
World book_world(std::function<void(engine::Server&)> more = {}) {
  World setup;
  setup.load = [more](engine::Server& s) {
    ensure_kinds(s);
    if (more) more(s);
  };
  return setup;
}

// Chapters are stored as a set: a serialized table with the kind as key and true as value. With no
// chapters the key is not written at all, so the result equals a freshly made book.
ItemStack book_with(const std::vector<std::string>& chapters) {
  ItemStack book(BOOK);
  if (!chapters.empty()) {
    engine::Value set = engine::Value::table();
    for (const std::string& c : chapters) set.set(c, true);
    book.meta().set_string("chapters", engine::serialize_record(set));
  }
  return book;
}

// Puts the stack into the first hotbar slot and wields it.
void hold(TestPlayer& p, const ItemStack& stack) {
  // Inventory slots count from 0 but wield counts from 1, so slot 0 goes with wield(1).
  p.inv().set_stack("main", 0, stack);
  p.wield(1);
}

std::string form_name(TestPlayer& p) { return p.form() ? p.form()->formname : "<none>"; }
std::string form_text(TestPlayer& p) { return p.form() ? p.form()->text : ""; }

// The search moves on by one character after a match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The chapter buttons of a home page.
size_t chapter_buttons(const std::string& form) { return count(form, ";4,1;btn_"); }

// Lists the keys without looking at their values, and sorts them so that comparisons do not depend
// on table order. A record that cannot be read gives an empty list.
std::vector<std::string> chapters_of(const ItemStack& book) {
  std::vector<std::string> out;
  const auto v = engine::deserialize_record(book.meta().get_string("chapters"));
  if (v) v->for_each([&](const engine::Value& k, const engine::Value&) { out.push_back(k.as_string()); });
  std::sort(out.begin(), out.end());
  return out;
}

// The text of the first `type[...]` element, or "".
std::string element_text(const std::string& form, const std::string& type_and_place) {
  // The argument must include the opening bracket and as much of the place as makes it unique,
  // because only the first match is used.
  const size_t at = form.find(type_and_place);
  if (at == std::string::npos) return "";
  const size_t start = at + type_and_place.size();
  // Elements end at the first "]" not escaped by a backslash.
  size_t end = start;
  while (end < form.size() && !(form[end] == ']' && form[end - 1] != '\\')) ++end;
  // Escapes stay in the result: for "label[0,0;a\]b]" and the prefix "label[0,0;" it is "a\]b".
  // Callers therefore compare with escaped text or unescape first. Without a closing bracket the
  // rest of the form is returned.
  return form.substr(start, end - start);
}

// The server is declared before the player because members are built in that order and the player
// is made from the server. The player handle is first filled by watcher(s) and then replaced by
// the one for "sam", the name under which the tests look up the stored text size.
struct Reader {
  TestServer s;
  TestPlayer p;
  explicit Reader(World setup = book_world()) : s(options(std::move(setup))), p(watcher(s)) {
    p = s.join("sam");
    p.set_pos({0, 1, -6});
  }
  // Opens the book's first home page with the book in hand, then the page of `kind`.
  void open(const std::string& kind, const std::vector<std::string>& chapters = {}) {
    // Overwrites the first hotbar slot, so a book held before is gone.
    hold(p, book_with(chapters));
    p.secondary();
    // The button's field is sent even when the book has no such chapter and the home page draws no
    // button. Tests rely on the page opening anyway, which spares them from recording the kind
    // first.
    p.submit("wildkin:libri_home_1", {{"btn_" + kind.substr(kind.find(':') + 1), ""}});
  }
  const movari::MobDef& def(const std::string& kind) {
    // at() throws for a kind that is not registered, so a misspelt name ends the test at once.
    return *s->package<movari::Movari>().registered_mobs.at(kind);
  }
};

// ---- Opening and recording ----

TEST(WildkinLibri, ANewBookShowsTheIntroductionAndNoButtons) {
  Reader r;
  hold(r.p, ItemStack(BOOK));
  r.p.secondary();
  EXPECT_EQ(form_name(r.p), "wildkin:libri_home_1");
  const std::string form = form_text(r.p);
  // rfind with position 0 can match only at the very start, so this checks that the form begins
  // with the header.
  EXPECT_EQ(form.rfind("formspec_version[3]size[16,10]background[-0.7,-0.5;17.5,11.5;"
                       "wildkin_libri_bg.png]",
                       0),
            0u);
  // The introduction uses a base size of 24; animal pages use 20.
  const std::string intro = element_text(form, "hypertext[0,1.5;8,9;text;");
  EXPECT_NE(intro.find("<global color=#000000 size=24 halign=center>"), std::string::npos);
  EXPECT_NE(intro.find("Libri Wildkin"), std::string::npos);
  EXPECT_EQ(chapter_buttons(form), 0u);
  EXPECT_EQ(count(form, "btn_next"), 0u);
  EXPECT_NE(form.find("dropdown[17,0;0.75,0.5;drp_font_scale;0.25,0.5,0.75,1;1]"),
            std::string::npos);

  // Placing it on a node within reach opens the same page and leaves the book as it was.
  r.s.set_node({0, 0, -4}, engine::Node("default:stone"));
  // The form is closed first, so the one seen after placing must have been opened by placing.
  r.p.submit("wildkin:libri_home_1", {{"quit", ""}});
  ASSERT_EQ(r.p.form(), nullptr);
  const ItemStack before = book_with({"wildkin:bat"});
  hold(r.p, before);
  r.p.place({0, 0, -4}, engine::Face::PosY);
  EXPECT_EQ(form_name(r.p), "wildkin:libri_home_1");
  EXPECT_EQ(chapter_buttons(form_text(r.p)), 1u);
  EXPECT_EQ(r.p.wielded(), before);
  EXPECT_EQ(r.s.node({0, 1, 3}).name, "air");
}

TEST(WildkinLibri, UsingTheBookOnAnAnimalRecordsItsKindOnce) {
  Reader r;
  engine::ObjectRef bat = spawn(r.s, {1, 1, -5}, "wildkin:bat");
  engine::ObjectRef other = spawn(r.s, {-1, 1, -5}, "test:animal");
  ItemStack book(BOOK);
  // An entry under another key, to show that recording clears "pages" while it writes "chapters".
  book.meta().set_string("pages", "old");
  hold(r.p, book);

  r.p.rightclick(bat);
  ItemStack after = r.p.wielded();
  EXPECT_EQ(after.name(), BOOK);
  EXPECT_EQ(chapters_of(after), std::vector<std::string>{"wildkin:bat"});
  EXPECT_EQ(after.meta().get_string("pages"), "");
  // Using the book on an animal only records: it opens no page and sends no chat message.
  EXPECT_EQ(r.p.form(), nullptr);
  EXPECT_TRUE(r.p.chats().empty());

  r.p.rightclick(bat);
  EXPECT_EQ(r.p.wielded(), after);  // already recorded
  r.p.rightclick(other);
  EXPECT_EQ(r.p.wielded(), after);  // no page for it
  EXPECT_EQ(r.p.form(), nullptr);
}

TEST(WildkinLibri, ChaptersSpreadOverThreeHomePages) {
  struct Case {
    size_t chapters;
    // The first page holds 4 chapters, the second 8 and the third the rest, so 13 chapters split
    // into 4, 8 and 1.
    size_t home1, home2, home3;  // chapter buttons on each page
    // A page offers "next" only when chapters are left over for a later page: the first from 5
    // chapters on, the second from 9.
    bool next1, next2;
  };
  const std::vector<Case> cases{
      {0, 0, 0, 0, false, false},  {4, 4, 0, 0, false, false}, {5, 4, 1, 0, true, false},
      {8, 4, 4, 0, true, false},   {9, 4, 5, 0, true, true},   {12, 4, 8, 0, true, true},
      {13, 4, 8, 1, true, true},   {16, 4, 8, 4, true, true},
  };
  Reader r;
  const std::vector<std::string>& all = wildkin_of(r.s).animals;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapters);
    // Takes the first kinds in registration order. The list must hold at least 16 kinds, the
    // largest case, or the end iterator would run past it.
    hold(r.p, book_with(std::vector<std::string>(all.begin(), all.begin() + long(c.chapters))));
    r.p.secondary();
    const std::string h1 = form_text(r.p);
    // The field is submitted even when the page draws no such button, so the later pages can be
    // read with few chapters as well.
    r.p.submit("wildkin:libri_home_1", {{"btn_next", ""}});
    ASSERT_EQ(form_name(r.p), "wildkin:libri_home_2");
    const std::string h2 = form_text(r.p);
    r.p.submit("wildkin:libri_home_2", {{"btn_next", ""}});
    ASSERT_EQ(form_name(r.p), "wildkin:libri_home_3");
    const std::string h3 = form_text(r.p);
    EXPECT_EQ(chapter_buttons(h1), c.home1);
    EXPECT_EQ(chapter_buttons(h2), c.home2);
    EXPECT_EQ(chapter_buttons(h3), c.home3);
    EXPECT_EQ(count(h1, "btn_next"), c.next1 ? 1u : 0u);
    EXPECT_EQ(count(h2, "btn_next"), c.next2 ? 1u : 0u);
    EXPECT_EQ(count(h3, "btn_next"), 0u);
    EXPECT_EQ(count(h1, "btn_last"), 0u);
    // Together the two later pages have two "last" buttons.
    EXPECT_EQ(count(h2, "btn_last") + count(h3, "btn_last"), 2u);
    // Every chapter has one button somewhere, each in its place.
    size_t shown = 0;
    // substr(8) drops "wildkin:". The closing semicolon in the search keeps a short name from
    // matching the start of a longer one.
    for (const std::string& kind : all)
      shown += count(h1 + h2 + h3, ";4,1;btn_" + kind.substr(8) + ";");
    // For 13 chapters this is 4 + 8 + 1. The comparisons with 4 and 12 come before the
    // subtractions because size_t would wrap around below zero.
    EXPECT_EQ(shown, std::min<size_t>(c.chapters, 4) + std::min<size_t>(c.chapters > 4 ? c.chapters - 4 : 0, 8) +
                         (c.chapters > 12 ? c.chapters - 12 : 0));
    if (c.chapters >= 1) {
      EXPECT_NE(h1.find("button[10.25,1.5;4,1;btn_"), std::string::npos);
    }
    // The first button sits at y 1.5 and the fourth at 7.5, so the buttons of a column are 2
    // apart.
    if (c.chapters >= 4) {
      EXPECT_NE(h1.find("button[10.25,7.5;4,1;btn_"), std::string::npos);
    }
    // The fifth chapter opens the left column of the second page, at x 1.75; the ninth opens its
    // right column, at x 10.25.
    if (c.chapters >= 5) {
      EXPECT_NE(h2.find("button[1.75,1.5;4,1;btn_"), std::string::npos);
    }
    if (c.chapters >= 9) {
      EXPECT_NE(h2.find("button[10.25,1.5;4,1;btn_"), std::string::npos);
    }

    // There is no fourth page and no page before the first.
    r.p.submit("wildkin:libri_home_3", {{"btn_next", ""}});
    EXPECT_EQ(form_name(r.p), "wildkin:libri_home_3");
    r.p.submit("wildkin:libri_home_3", {{"btn_last", ""}});
    EXPECT_EQ(form_name(r.p), "wildkin:libri_home_2");
    r.p.submit("wildkin:libri_home_2", {{"btn_last", ""}});
    // This page is already the first, so going back is expected to leave it open.
    r.p.submit("wildkin:libri_home_1", {{"btn_last", ""}});
    EXPECT_EQ(form_name(r.p), "wildkin:libri_home_1");
  }
}

TEST(WildkinLibri, TheSongBirdsButtonReadsBird) {
  Reader r;
  // The second kind shows that a title turns the underscore into a space and capitalises both
  // words, while the button's field name keeps the underscore.
  hold(r.p, book_with({"wildkin:bird", "wildkin:tropical_fish"}));
  r.p.secondary();
  const std::string form = form_text(r.p);
  EXPECT_NE(form.find(";4,1;btn_bird;Bird]"), std::string::npos);
  EXPECT_NE(form.find(";4,1;btn_tropical_fish;Tropical Fish]"), std::string::npos);
}

TEST(WildkinLibri, MalformedOrForeignChapterSetsShowNoButtons) {
  Reader r;
  // In order: a record that cannot be read, one that is no table, a kind without a page, a page
  // name that is no kind, and a chapter set to false.
  for (const char* stored : {"return {", "return 5", "return {[\"test:animal\"]=true}",
                             "return {[\"home_1\"]=true}", "return {[\"wildkin:bat\"]=false}"}) {
    SCOPED_TRACE(stored);
    ItemStack book(BOOK);
    book.meta().set_string("chapters", stored);
    hold(r.p, book);
    r.p.secondary();
    EXPECT_EQ(chapter_buttons(form_text(r.p)), 0u);
  }
}

// ---- Animal pages ----

TEST(WildkinLibri, AnimalPagesShowHealthCaptureMarksAndItems) {
  struct Case {
    const char* kind;
    // An empty optional means the value is not checked for that kind.
    std::optional<std::string> health;  // the label's text, where it is fixed
    std::optional<bool> lasso;
  };
  const std::vector<Case> cases{{"wildkin:bat", "x2.5", false},
                                {"wildkin:owl", "x5", std::nullopt},
                                {"wildkin:cow", "x10", std::nullopt},
                                {"wildkin:chicken", std::nullopt, true}};
  Reader r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string short_name = std::string(c.kind).substr(8);
    r.open(c.kind);
    ASSERT_EQ(form_name(r.p), "wildkin:libri_" + short_name);
    const std::string form = form_text(r.p);
    const std::string label = element_text(form, "style_type[label;font_size=16]label[3.25,9;");
    if (c.health) {
      // The label carries formspec escaping and text escapes around the number; both are removed
      // before comparing, and the line break at the end remains.
      EXPECT_EQ(engine::strip_escapes(engine::formspec_unescape(label)), *c.health + "\n");
    }
    if (c.lasso) {
      EXPECT_NE(form.find(std::string("image[4.75,8.75;0.5,0.5;wildkin_libri_") +
                          (*c.lasso ? "true" : "false") + "_icon.png]"),
                std::string::npos);
    }
    EXPECT_NE(form.find("item_image[4.25,8.15;1,1;wildkin:lasso]"), std::string::npos);
    EXPECT_NE(form.find("item_image[6,8.15;1,1;wildkin:net]"), std::string::npos);
    EXPECT_NE(form.find("image[-0.7,-0.5;17.5,11.5;wildkin_libri_info_fg.png]"),
              std::string::npos);
    EXPECT_NE(form.find("hypertext[8,1.5;8,9;text;<global color=#000000 size=20 halign=center>"),
              std::string::npos)
        << form;
    EXPECT_NE(form.find("model[1.5,1.5;5,5;mesh;" + r.def(c.kind).properties.mesh + ";"),
              std::string::npos);
    // What it follows and what it drops, in order, on the rows at y 8.05.
    const movari::MobDef& def = r.def(c.kind);
    // The search goes on from the last match and does not return to the start, so the items must
    // appear in the order of the list.
    size_t at = 0;
    for (const std::string& food : def.follow) {
      at = form.find(";" + food + "]", at);
      ASSERT_NE(at, std::string::npos) << food;
    }
    std::vector<std::string> drops;
    for (const movari::DropDef& d : def.drops) drops.push_back(d.name);
    // Drops are searched from the first item image whose x starts with 8, which keeps them apart
    // from the food. If there is none, the search yields npos and the first drop fails the check.
    size_t drop_at = form.find("item_image[8.");
    for (const std::string& d : drops) {
      drop_at = form.find(";" + d + "]", drop_at);
      ASSERT_NE(drop_at, std::string::npos) << d;
    }
    // Counts first-row places only. This holds while neither list has more than three entries,
    // since a fourth would move to y 8.725.
    EXPECT_EQ(count(form, ",8.05;"), def.follow.size() + drops.size());
  }
}

TEST(WildkinLibri, TheFirstItemOfAListSitsOneStepRightAndRowsHoldThree) {
  // Four names: each one 0.45 wide, 0.675 apart; the fourth starts the second row.
  Reader r(book_world([](engine::Server& s) {
    if (s.content().find_entity("wildkin:wolf")) return;
    movari::MobDef def = basic_mob();
    def.follow = {"test:a", "test:b", "test:c", "test:d"};
    register_kind(s, ":wildkin:wolf", std::move(def));
  }));
  const std::vector<std::string>& food = r.def("wildkin:wolf").follow;
  // The places below are worked out for exactly four items, so a wolf with another number of them
  // cannot be checked here.
  if (food.size() != 4) GTEST_SKIP() << "the wolf follows " << food.size() << " items";
  r.open("wildkin:wolf");
  const std::string form = form_text(r.p);
  // Steps of 0.675 lead from 13.125 to 13.8 and 14.475. The fourth item returns to 13.125 and
  // moves down by the same step, from 8.05 to 8.725.
  const char* places[] = {"13.125,8.05", "13.8,8.05", "14.475,8.05", "13.125,8.725"};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NE(form.find("item_image[" + std::string(places[i]) + ";0.45,0.45;" + food[i] + "]"),
              std::string::npos)
        << food[i];
}

TEST(WildkinLibri, AnEmptySpawnGroupShowsGrassland) {
  auto empty_cave = [](engine::Server& s) {
    wildkin::BiomeGroup none;
    // No biome name contains this text, so the group registered as "cave" has no members and the
    // page has to fall back.
    none.name_kw = "no biome has this in its name";
    s.package<wildkin::Wildkin>().register_biome_group("cave", none);
  };
  {
    Reader r(book_world(empty_cave));
    r.open("wildkin:bat");
    const std::string form = form_text(r.p);
    const engine::NodeDef* grass = r.s.content().find_node("default:dirt_with_grass");
    ASSERT_TRUE(grass && grass->tiles.size() >= 3);
    // The cube takes the top tile once and the side tile twice, for its two visible sides; tile 2
    // is the side, hence the check for three tiles above.
    const std::string cube = "[inventorycube{" + grass->tiles[0].name + "{" +
                             grass->tiles[2].name + "{" + grass->tiles[2].name;
    EXPECT_EQ(element_text(form, "image[0.825,8.15;1,1;"), engine::formspec_escape(cube));
    EXPECT_EQ(element_text(form, "tooltip[0.825,8.15;1,1;"), "Grassland");
  }
  {
    // Without biomes at all: the unknown cube.
    World setup = book_world();
    // With this map generator no biome supplies a node for the cube, yet the tooltip is still
    // expected to name the grassland.
    setup.settings = {{"mg_name", "v6"}};
    Reader r(setup);
    r.open("wildkin:bat");
    const std::string form = form_text(r.p);
    EXPECT_EQ(element_text(form, "image[0.825,8.15;1,1;"),
              engine::formspec_escape(
                  "[inventorycube{unknown_node.png{unknown_node.png{unknown_node.png"));
    EXPECT_EQ(element_text(form, "tooltip[0.825,8.15;1,1;"), "Grassland");
  }
}

// ---- The refresh ----

// The model element's mesh and texture.
std::pair<std::string, std::string> model_of(const std::string& form) {
  // The place and size are already cut off, so part 0 is the element's name, part 1 the mesh and
  // part 2 the texture list.
  const std::vector<std::string> parts =
      engine::split(element_text(form, "model[1.5,1.5;5,5;"), ";", true);
  // Gives two empty strings for a form without a model, which then match none of the looks.
  if (parts.size() < 3) return {};
  return {parts[1], parts[2]};
}

TEST(WildkinLibri, ReadersSeeTheLooksCycleEveryTwoSeconds) {
  Reader r;
  // From here a step of 2 seconds crosses exactly one refresh, well away from the moment it
  // happens.
  r.s.step(1);  // halfway between two refreshes
  for (const char* kind : {"wildkin:chicken", "wildkin:tropical_fish"}) {
    SCOPED_TRACE(kind);
    const movari::MobDef& def = r.def(kind);
    std::vector<movari::TextureVariant> looks = def.textures;
    // Kinds with separate looks by sex cycle through the male ones and then the female ones, so
    // the expected list is joined in that order.
    if (looks.empty()) {
      const wildkin::AnimalDef* a = def.ext.get<wildkin::AnimalDef>();
      ASSERT_NE(a, nullptr);
      looks = a->male_textures;
      looks.insert(looks.end(), a->female_textures.begin(), a->female_textures.end());
    }
    ASSERT_GE(looks.size(), 3u);
    r.open(kind);
    // The positions are shared and keep moving: find where the cycle stands now.
    auto index_of = [&](const std::string& texture) {
      for (size_t i = 0; i < looks.size(); ++i)
        if (engine::join(looks[i], ",") == texture) return long(i);
      return -1L;
    };
    long at = index_of(model_of(form_text(r.p)).second);
    ASSERT_GE(at, 0);
    // One step more than there are looks, so the cycle must wrap from the last to the first
    // wherever it started: six looks take seven steps.
    for (size_t n = 0; n < looks.size() + 1; ++n) {
      r.s.step(2);
      ASSERT_EQ(form_name(r.p), "wildkin:libri_" + std::string(kind).substr(8));
      const auto [mesh, texture] = model_of(form_text(r.p));
      at = (at + 1) % long(looks.size());
      EXPECT_EQ(texture, engine::join(looks[size_t(at)], ","));
      // The fish changes its mesh along with its texture: looks 0 and 1 use the clownfish, look 2
      // the angelfish and later ones the mesh of the definition.
      if (std::string(kind) == "wildkin:tropical_fish")
        EXPECT_EQ(mesh, at == 2 ? "wildkin_angelfish.b3d" : at < 2 ? "wildkin_clownfish.b3d"
                                                                   : def.properties.mesh);
      else
        EXPECT_EQ(mesh, def.properties.mesh);
    }
  }
}

TEST(WildkinLibri, TheBiomeCubeAndItsTooltipMoveTogether) {
  Reader r;
  r.s.step(1);
  const std::vector<std::string>& grassland =
      *wildkin_of(r.s).registered_biome_groups.at("grassland").biomes;
  ASSERT_EQ(grassland.size(), 3u);
  // Each biome's cube, by its title.
  std::map<std::string, std::string> cube_by_title;
  // Builds the expected image from the registered biomes themselves, leaving out those whose top
  // node is unknown or has no tiles.
  for (const engine::BiomeDef& b : r.s->mapgen().registered_biomes()) {
    const engine::NodeDef* top = r.s.content().find_node(b.node_top);
    if (!top || top->tiles.empty()) continue;
    // A node with fewer than three tiles shows its first tile on the sides too.
    const std::string& side = top->tiles.size() >= 3 ? top->tiles[2].name : top->tiles[0].name;
    cube_by_title[*wildkin::Wildkin::correct_name(b.name)] = engine::formspec_escape(
        "[inventorycube{" + top->tiles[0].name + "{" + side + "{" + side);
  }
  r.open("wildkin:cow");
  std::vector<std::string> seen;
  // Six readings make two full rounds of the three biomes, enough to compare the second round with
  // the first.
  for (int n = 0; n < 6; ++n) {
    const std::string form = form_text(r.p);
    const std::string tip = element_text(form, "tooltip[0.825,8.15;1,1;");
    // An unknown title would add an empty entry to the map and so fail the comparison; the tooltip
    // is printed to show which one.
    EXPECT_EQ(element_text(form, "image[0.825,8.15;1,1;"), cube_by_title[tip]) << tip;
    seen.push_back(tip);
    r.s.step(2);
  }
  // Three biomes, in turn.
  for (size_t i = 3; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 3]);
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()),
            (std::set<std::string>{"Grassland", "Deciduous Forest", "Savanna"}));
}

TEST(WildkinLibri, OnlyReadersOfAnimalPagesAreShownTheirPageAgain) {
  Reader r;
  hold(r.p, book_with({"wildkin:bat"}));
  r.p.secondary();
  // Reading the events also removes them, so this call discards the forms shown so far and the
  // next one sees only new ones.
  r.p.events("form");
  r.s.step(4);
  EXPECT_TRUE(r.p.events("form").empty());  // a home page stays as it is

  r.p.submit("wildkin:libri_home_1", {{"btn_bat", ""}});
  r.s.step(4);
  EXPECT_EQ(r.p.events("form").size(), 3u);  // the button, then two refreshes

  // Closing drops the current page; nothing is shown any more.
  r.p.submit("wildkin:libri_bat", {{"quit", ""}});
  r.p.events("form");
  r.s.step(4);
  EXPECT_TRUE(r.p.events("form").empty());

  // Leaving keeps it: back in the game, the reader sees the page again.
  r.p.submit("wildkin:libri_home_1", {});
  r.open("wildkin:bat");
  r.p.leave();
  // A refresh passes while the player is away; the page must survive it.
  r.s.step(2);
  TestPlayer back = r.s.join("sam");
  back.events("form");
  r.s.step(2);
  EXPECT_EQ(form_name(back), "wildkin:libri_bat");
}

// ---- Text sizes ----

TEST(WildkinLibri, TheSizeChoiceScalesAndMovesTheText) {
  Reader r;
  r.open("wildkin:bat");
  r.p.submit("wildkin:libri_bat", {{"drp_font_scale", "0.5"}});
  EXPECT_EQ(wildkin_of(r.s).libri_font_size.at("sam"), "0.5");
  std::string form = form_text(r.p);
  EXPECT_EQ(form_name(r.p), "wildkin:libri_bat");
  // Half of 20 is 10. The text also moves right by 0.35 times the part taken away: 0.5 * 0.35 =
  // 0.175, so x goes from 8 to 8.175.
  EXPECT_NE(form.find("hypertext[8.175,1.5;8,9;text;<global color=#000000 size=10 halign=center>"),
            std::string::npos)
      << form;
  // The final 1 is the selected entry, which stays on the first one even though 0.5 was chosen.
  EXPECT_NE(form.find("drp_font_scale;0.25,0.5,0.75,1;1]"), std::string::npos);
  // Labels made once keep their size.
  EXPECT_NE(form.find("style_type[label;font_size=16]label[3.25,9;"), std::string::npos);

  // Values not offered are ignored.
  for (const char* bad : {"2", "0.3", "", "1.0", "0.5]"}) {
    r.p.submit("wildkin:libri_bat", {{"drp_font_scale", bad}});
    EXPECT_EQ(wildkin_of(r.s).libri_font_size.at("sam"), "0.5") << bad;
  }
  // The home page's introduction too.
  r.p.submit("wildkin:libri_bat", {{"drp_font_scale", "0.75"}});
  hold(r.p, ItemStack(BOOK));
  r.p.secondary();
  // 24 * 0.75 = 18, and the shift is 0.25 * 0.35 = 0.0875, by the same rule as on the animal page.
  EXPECT_NE(form_text(r.p).find("hypertext[0.0875,1.5;8,9;text;<global color=#000000 size=18 "),
            std::string::npos);

  // Without a current page the choice is stored and nothing is shown.
  r.p.submit("wildkin:libri_home_1", {{"quit", ""}});
  // Shown directly by the server, so the submission is accepted although the book has no current
  // page for this player.
  r.s->show_formspec("sam", "wildkin:libri_home_1", "size[1,1]");
  r.p.events("form");
  r.p.submit("wildkin:libri_home_1", {{"drp_font_scale", "0.25"}});
  EXPECT_EQ(wildkin_of(r.s).libri_font_size.at("sam"), "0.25");
  EXPECT_TRUE(r.p.events("form").empty());
}

TEST(WildkinLibri, ClosingWithTheSizeChoiceKeepsItAndLeavesTheBookClosed) {
  // A client may send the dropdown's value with every submission, the closing one too.
  struct Case {
    const char* what;
    const char* page;
    const char* form;
  };
  const Case cases[] = {{"animal page", "wildkin:bat", "wildkin:libri_bat"},
                        {"home page", "", "wildkin:libri_home_1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Reader for each case, so the size stored by the first cannot satisfy the second.
    Reader r;
    if (*c.page) {
      r.open(c.page);
    } else {
      hold(r.p, ItemStack(BOOK));
      r.p.secondary();
    }
    ASSERT_EQ(form_name(r.p), c.form);
    // Choosing a size normally shows the page again. Together with "quit" that would reopen the
    // form the reader has just closed, so the choice must be stored and nothing shown.
    r.p.submit(c.form, {{"drp_font_scale", "0.75"}, {"quit", ""}});
    EXPECT_EQ(wildkin_of(r.s).libri_font_size.at("sam"), "0.75");
    EXPECT_EQ(form_name(r.p), "<none>");
    r.p.events("form");
    r.s.step(4);
    EXPECT_TRUE(r.p.events("form").empty());
    EXPECT_EQ(form_name(r.p), "<none>");
  }
}

// ---- Hands and forms ----

TEST(WildkinLibri, ButtonsWorkWithWhateverTheReaderHolds) {
  Reader r;
  // Five chapters would put one button on the second page if the book were still in hand, which
  // makes the count of 0 below meaningful.
  hold(r.p, book_with({"wildkin:bat", "wildkin:cow", "wildkin:fox", "wildkin:owl", "wildkin:pig"}));
  r.p.secondary();
  // Switching to another item while reading.
  r.p.inv().set_stack("main", 1, ItemStack("default:stone"));
  r.p.wield(2);
  r.p.submit("wildkin:libri_home_1", {{"btn_bat", ""}});
  EXPECT_EQ(form_name(r.p), "wildkin:libri_bat");
  r.p.submit("wildkin:libri_bat", {{"quit", ""}});
  r.s->show_formspec("sam", "wildkin:libri_home_1", "size[1,1]");
  r.p.submit("wildkin:libri_home_1", {{"btn_next", ""}});
  // Turning the page works without the book, but chapters are read from the held stack, and a
  // stone has none.
  EXPECT_EQ(form_name(r.p), "wildkin:libri_home_2");
  EXPECT_EQ(chapter_buttons(form_text(r.p)), 0u);
  EXPECT_EQ(count(form_text(r.p), "btn_next"), 0u);
}

TEST(WildkinLibri, OtherFormsAndAnimalPagesIgnorePageButtons) {
  Reader r;
  r.s->show_formspec("sam", "test:other", "size[1,1]");
  r.p.submit("test:other", {{"btn_bat", ""}, {"btn_next", ""}, {"drp_font_scale", "0.5"}});
  EXPECT_EQ(form_name(r.p), "test:other");
  // The size field arrived with a form that is not the book's, so not even an entry for the player
  // may appear.
  EXPECT_FALSE(wildkin_of(r.s).libri_font_size.count("sam"));

  // A libri form that is not open is refused by the server before it reaches the book.
  r.p.submit("wildkin:libri_home_1", {{"btn_bat", ""}});
  EXPECT_EQ(form_name(r.p), "test:other");

  // An animal page's name carries no page number.
  r.open("wildkin:bat");
  // Paging works from the number at the end of a home page's name, so neither button may move the
  // reader away from here.
  r.p.submit("wildkin:libri_bat", {{"btn_next", ""}});
  r.p.submit("wildkin:libri_bat", {{"btn_last", ""}});
  EXPECT_EQ(form_name(r.p), "wildkin:libri_bat");
}

// ---- Recipes ----

TEST(WildkinLibri, ACopyCarriesTheChaptersWhereverTheBooksLie) {
  // Indexes into the 3 by 3 grid, counted from 0 by rows. The pairs lie side by side in the
  // middle, top and bottom rows, and in the middle row again one column further right.
  const std::vector<std::pair<int, int>> slots{{3, 4}, {0, 1}, {7, 8}, {4, 5}};
  Reader r;
  const ItemStack guide = book_with({"wildkin:bat", "wildkin:owl"});
  for (const auto& [guide_slot, plain_slot] : slots) {
    SCOPED_TRACE(guide_slot);
    // Empties the inventory so that books made in an earlier round are not counted again.
    r.p.inv().set_list("main", std::vector<ItemStack>(32));
    r.p.inv().set_stack("craft", guide_slot, guide);
    r.p.inv().set_stack("craft", plain_slot, ItemStack("default:book"));
    r.p.craft();
    size_t books = 0;
    const engine::InventoryList* main = r.p.inv().get_list("main");
    for (int i = 0; i < main->size(); ++i) {
      const ItemStack& st = main->get_stack(i);
      if (st.name() != BOOK) continue;
      // Adds up stack sizes, so the two books may lie in one stack or in two.
      books += size_t(st.count());
      EXPECT_EQ(st.meta().get_string("chapters"), guide.meta().get_string("chapters"));
    }
    // One is the new copy and the other the guide itself, which crafting hands back instead of
    // using up.
    EXPECT_EQ(books, 2u);
    EXPECT_TRUE(r.p.inv().is_empty("craft"));
  }
}

TEST(WildkinLibri, ANewBookIsMadeFromAFeatherABookAndGreenDye) {
  World setup = book_world();
  // The dye package must be loaded as well, since the recipe's third ingredient comes from it.
  setup.packages = {"wildkin", "dye"};
  Reader r(setup);
  // In the grid the feather lies directly above the book, and the dye to the right of the book.
  r.p.inv().set_stack("craft", 3, ItemStack("wildkin:feather"));
  r.p.inv().set_stack("craft", 6, ItemStack("default:book"));
  r.p.inv().set_stack("craft", 7, ItemStack("dye:green"));
  r.p.craft();
  const engine::InventoryList* main = r.p.inv().get_list("main");
  bool found = false;
  for (int i = 0; i < main->size(); ++i)
    if (main->get_stack(i).name() == BOOK) {
      found = true;
      EXPECT_EQ(main->get_stack(i).count(), 1);
      // A new book carries no metadata, the same state as book_with gives for an empty list.
      EXPECT_TRUE(main->get_stack(i).meta().empty());
    }
  EXPECT_TRUE(found);
}

}  // namespace
