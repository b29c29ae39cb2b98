// The creative inventory: tabs and their items, search, paging, the endless creative lists,
// the trash, the restyled navigation, the wide crafting page and privilege changes.

#include <gtest/gtest.h>

#include "engine/core/text.h"
#include "mods/creative/tests/fixture.h"
#include "mods/trov_craftguide/trov_craftguide.h"

namespace {

using namespace creative_test;
using engine::FormFields;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

// The opening of the wide creative layout. Tests look for it at position 0 of a form to tell that
// layout from the classic one.
const std::string WIDE =
    "formspec_version[4]size[20.5,8]position[0.5,0.9]anchor[0.5,1]padding[0,0.05]";
const std::string GUIDE = trov_craftguide::TrovCraftguide::PAGE;

// The order of the members matters, since they are initialised in the order of declaration: the
// server has to exist before sam can join it and before the two references into its packages are
// taken.
struct Fixture {
  TestServer s;
  TestPlayer sam;
  lumra::Lumra& lumra;
  creative::Creative& creative;

  // Starts in a creative world unless told otherwise. A test for ordinary players passes Options{}
  // or leaves creative_world out of its own options.
  explicit Fixture(Options o = {.creative_world = true})
      : s(options(o)),
        sam(s.join("sam")),
        lumra(s->package<lumra::Lumra>()),
        creative(s->package<creative::Creative>()) {}

  std::string form() { return sam.ref().get_inventory_formspec(); }
  std::string page() { return lumra.get_page(sam.ref()); }
  std::vector<std::string> list() { return creative_list(s.server(), "sam"); }
  void open(const std::string& page) { lumra.set_page(sam.ref(), page); }
  void submit(const FormFields& fields) { sam.submit("", fields); }
  void search(const std::string& text) {
    // Stands for pressing Enter in the search field: key_enter_field names the field in which the
    // key was pressed.
    submit({{"creative_filter", text}, {"key_enter_field", "creative_filter"}});
  }
  // Needs a creative state for sam, because the pointer from find_state is not checked here.
  int start() { return creative.find_state("sam")->start_i; }
};

// The page name serves as the name of the button, which is why tests click a tab by submitting a
// field with that name.
std::string button(double x, double y, const std::string& page, const std::string& title) {
  return "button[" + engine::format_number(x) + "," + engine::format_number(y) + ";2,1;" + page +
         ";" + title + "]";
}

TEST(CreativeInventory, NavigationDependsOnWhoIsCreative) {
  {
    Fixture f;
    EXPECT_EQ(f.page(), "creative:all");
    const std::string form = f.form();
    EXPECT_EQ(form.rfind(WIDE, 0), 0u) << form;
    EXPECT_EQ(f.lumra.contexts.at("sam").nav_titles,
              (std::vector<std::string>{"Crafting", "All", "Nodes", "Tools", "Items"}));
    // The buttons stand 2 apart, so the fifth is at 0.375 + 4 * 2 = 8.375. At y = 8.1 they lie
    // below a form that is 8 high, which needs noclip; it is switched off again after the last
    // one. The bold style is set just before the selected tab and undone just after it.
    EXPECT_TRUE(has(form, "style_type[button;noclip=true]" +
                              button(0.375, 8.1, "lumra:crafting", "Crafting") +
                              "style_type[button;font=bold;bgcolor=#676767]" +
                              button(2.375, 8.1, "creative:all", "All") +
                              "style_type[button;font=normal;bgcolor=]" +
                              button(4.375, 8.1, "creative:nodes", "Nodes")))
        << form;
    EXPECT_TRUE(has(form, button(8.375, 8.1, "creative:craftitems", "Items") +
                              "style_type[button;noclip=false]"));
    EXPECT_FALSE(has(form, "Recipes"));
    EXPECT_FALSE(has(form, "tabheader["));
  }
  {
    // The same player in a survival world: no item tabs, the recipe guide in their place, and the
    // navigation lower down at y = 9.5 to suit the classic layout.
    Fixture f(Options{});
    EXPECT_EQ(f.page(), "lumra:crafting");
    const std::string form = f.form();
    EXPECT_EQ(f.lumra.contexts.at("sam").nav_titles,
              (std::vector<std::string>{"Crafting", "Recipes"}));
    EXPECT_TRUE(has(form, button(2.375, 9.5, GUIDE, "Recipes"))) << form;
    EXPECT_TRUE(has(form, "list[current_player;craft;1.75,0.5;3,3;]")) << "the classic layout";
    EXPECT_TRUE(has(form, "list[current_player;main;0,5.2;8,1;]"));
    EXPECT_FALSE(has(form, "creative:"));
  }
}

// The hidden item and the one without a description appear in no tab. The order follows the item
// names and not the descriptions: test:node_tagged comes before test:pick although "Tagged Node"
// sorts after "Pick".
TEST(CreativeInventory, TabsSortAndHideItems) {
  struct Case {
    const char* tab;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"creative:all",
       {"test:block", "test:lump", "test:node_tagged", "test:pick", "test:rated2", "test:stone",
        "test:tool_tagged"}},
      {"creative:nodes", {"test:block", "test:node_tagged", "test:stone"}},
      {"creative:tools", {"test:pick", "test:tool_tagged"}},
      {"creative:craftitems", {"test:lump", "test:rated2"}},
  };
  // One fixture serves all the tabs, so each opening has to replace the list that the previous tab
  // left behind.
  Fixture f;
  for (const Case& c : cases) {
    f.open(c.tab);
    EXPECT_EQ(f.list(), c.expected) << c.tab;
    EXPECT_EQ(f.creative.find_state("sam")->size, int(c.expected.size())) << c.tab;
  }
}

// Each item matches "apple" in a different way or not at all. "Core" has it only in the item name,
// and the crab only in the second line of its description.
void fruit(engine::Server& s) {
  craftitem(s, "test:apple", "Apple");
  craftitem(s, "test:apple_pie", "Apple Pie");
  craftitem(s, "test:pineapple", "Pineapple");
  craftitem(s, "test:apple_core", "Core");
  craftitem(s, "test:crab", "Crab\nApple flavour");
  craftitem(s, "test:pear", "Pear");
}

TEST(CreativeInventory, SearchRanksCloserMatchesFirst) {
  struct Case {
    const char* filter;
    std::vector<std::string> expected;
  };
  // For "APPLE" the whole description comes first, then a description that begins with the word,
  // then one that holds it inside a word, and last a match in the item name alone. The crab is
  // absent and "flavour" finds nothing, so later description lines are not searched. An empty
  // filter restores the order by name.
  const Case cases[] = {
      {"APPLE", {"test:apple", "test:apple_pie", "test:pineapple", "test:apple_core"}},
      {"apple pie", {"test:apple_pie"}},
      {"crab", {"test:crab"}},
      {"flavour", {}},
      {"",
       {"test:apple", "test:apple_core", "test:apple_pie", "test:crab", "test:pear",
        "test:pineapple"}},
  };
  for (const Case& c : cases) {
    Fixture f({.creative_world = true, .load = fruit});
    f.search(c.filter);
    EXPECT_EQ(f.list(), c.expected) << c.filter;
    // The field shows the filter in lower case, the form in which it is kept, so "APPLE" comes
    // back as "apple".
    EXPECT_TRUE(has(f.form(),
                    "field[0.375,5.375;8.5,1;creative_filter;;" + engine::to_lower(c.filter) + "]"))
        << c.filter;
  }
}

TEST(CreativeInventory, FilterIsEscapedInTheForm) {
  Fixture f;
  // Unescaped, the first bracket would end the field and the rest would be read as a list element
  // of its own. With a backslash before each bracket, semicolon and comma the whole text stays the
  // content of the field.
  f.search("x];list[detached:trash;main;0,0;1,1;]");
  const std::string form = f.form();
  EXPECT_TRUE(
      has(form, "creative_filter;;x\\]\\;list\\[detached:trash\\;main\\;0\\,0\\;1\\,1\\;\\]]"))
      << form;
}

TEST(CreativeInventory, LongFiltersAreCutAtACharacterBoundary) {
  // 127 bytes, then a two-byte character that would cross the limit, then more text.
  const std::string kept(127, 'a');
  Fixture f;
  // The accented letter takes bytes 128 and 129. A cut at 128 bytes would keep its first half,
  // which is not valid UTF-8, so the whole letter has to go and 127 bytes remain.
  f.search(kept + "\xC3\xA9" + std::string(10000, 'b'));
  EXPECT_EQ(f.creative.find_state("sam")->filter, kept);
  EXPECT_TRUE(has(f.form(), "creative_filter;;" + kept + "]"));
}

TEST(CreativeInventory, TabTitlesAreEscapedInTheNavigation) {
  Fixture f({.creative_world = true, .load = [](engine::Server& s) {
               register_items(s);
               auto& c = s.package<creative::Creative>();
               // The tab borrows the package's own collection of craft items through a pointer. It
               // is registered while content loads, before sam joins, so the first form already
               // shows it.
               c.register_tab("odd", "Odd, [tab];", &c.registered_craftitems);
             }});
  EXPECT_TRUE(has(f.form(), ";creative:odd;Odd\\, \\[tab\\]\\;]")) << f.form();
}

// `count` craft items named test:n000 ...
std::function<void(engine::Server&)> many(int count) {
  // The count is captured by value because the callback runs after this function has returned.
  return [count](engine::Server& s) {
    for (int i = 0; i < count; ++i) {
      std::string n = std::to_string(i);
      // Padding with zeros makes the order by name equal to the order by number. It works for up
      // to 1000 items: with a fourth digit the unsigned subtraction would wrap round.
      craftitem(s, "test:n" + std::string(3 - n.size(), '0') + n, "Thing");
    }
  };
}

TEST(CreativeInventory, Paging) {
  struct Case {
    int items;
    std::vector<std::string> clicks;
    int start;
    const char* label;
  };
  // A page holds 16 * 4 = 64 items, so 130 items start pages at 0, 64 and 128, the last with two
  // items. Next wraps from 128 to 0 and previous from 0 to 128. Exactly 128 items make two pages
  // and no empty third, and a single page wraps to itself. An unrelated field leaves the page
  // alone.
  const Case cases[] = {
      {130, {}, 0, "1 / 3"},
      {130, {"creative_next"}, 64, "2 / 3"},
      {130, {"creative_next", "creative_next"}, 128, "3 / 3"},
      {130, {"creative_next", "creative_next", "creative_next"}, 0, "1 / 3"},
      {130, {"creative_prev"}, 128, "3 / 3"},
      {130, {"creative_prev", "creative_prev"}, 64, "2 / 3"},
      {128, {"creative_prev"}, 64, "2 / 2"},
      {64, {"creative_prev"}, 0, "1 / 1"},
      {64, {"creative_next"}, 0, "1 / 1"},
      {130, {"creative_next", "other"}, 64, "2 / 3"},
  };
  for (const Case& c : cases) {
    Fixture f({.creative_world = true, .load = many(c.items)});
    // Each click is a submission of its own and starts from the page that the one before it left.
    for (const auto& click : c.clicks) f.submit({{click, ""}});
    EXPECT_EQ(f.start(), c.start) << c.items << " items, " << c.clicks.size() << " clicks";
    // Only the page number is coloured, so the label is split after its first character; this
    // suits page numbers of one digit.
    const std::string page = std::string(c.label).substr(0, 1);
    const std::string rest = std::string(c.label).substr(1);
    EXPECT_TRUE(has(f.form(), "label[18.1,5.85;" + engine::colorize("#FFFF00", page) + rest + "]"))
        << c.label;
    // The last number of the list element is the index of the first slot shown, so the list keeps
    // all the items and paging only moves the window.
    EXPECT_TRUE(has(f.form(), "list[detached:creative_sam;main;0.375,0.375;16,4;" +
                                  std::to_string(c.start) + "]"));
  }
}

TEST(CreativeInventory, SearchClearAndTabSwitchReturnToTheFirstPage) {
  struct Case {
    const char* what;
    std::function<void(Fixture&)> act;
  };
  // Both searches match all 130 items, so the second page would still exist afterwards. The return
  // to 0 is therefore a reset and not the result of a shorter list.
  const std::vector<Case> cases = {
      {"search", [](Fixture& f) { f.search("thing"); }},
      {"search button",
       [](Fixture& f) {
         f.submit({{"creative_search", ""}, {"creative_filter", "t"}});
       }},
      {"clear",
       [](Fixture& f) {
         f.submit({{"creative_clear", ""}});
       }},
      {"another tab",
       [](Fixture& f) {
         f.open("creative:craftitems");
         f.open("creative:all");
       }},
  };
  for (const Case& c : cases) {
    Fixture f({.creative_world = true, .load = many(130)});
    f.submit({{"creative_next", ""}});
    // Makes sure that the second page was reached, for otherwise the 0 expected below would prove
    // nothing.
    ASSERT_EQ(f.start(), 64);
    c.act(f);
    EXPECT_EQ(f.start(), 0) << c.what;
  }
}

TEST(CreativeInventory, NoMatchesStayOnTheFirstPage) {
  Fixture f({.creative_world = true, .load = many(10)});
  f.search("nothing of the kind");
  EXPECT_TRUE(f.list().empty());
  // With no items there is no last page to wrap to; going back from 0 must not give -64.
  for (const char* click : {"creative_prev", "creative_next"}) {
    f.submit({{click, ""}});
    EXPECT_EQ(f.start(), 0) << click;
  }
}

TEST(CreativeInventory, ClosingTheFormChangesNothing) {
  Fixture f({.creative_world = true, .load = many(130)});
  f.submit({{"creative_next", ""}});
  // Takes the events gathered so far, so that the check at the end sees only what the closing
  // submission sends.
  f.sam.events();
  // The quit field wins over the paging button sent with it: the page stays at 64 and no new form
  // goes out.
  f.submit({{"quit", "true"}, {"creative_next", ""}});
  EXPECT_EQ(f.start(), 64);
  EXPECT_TRUE(f.sam.events("inventory_formspec").empty());
}

TEST(CreativeInventory, TakingIsEndlessForCreativePlayersOnly) {
  struct Case {
    const char* what;
    bool creative_world;
    bool revoke;  // creative through the privilege, then revoked with the list still shown
    int moved;
  };
  const Case cases[] = {
      {"creative world", true, false, 1},
      {"privilege", false, false, 1},
      {"privilege revoked", false, true, 0},
  };
  for (const Case& c : cases) {
    Fixture f({.creative_world = c.creative_world});
    if (!c.creative_world) grant(f.s.server(), "sam");
    // A privilege change is rendered one step later, so this lets the grant settle before the tab
    // is opened.
    f.s.step(0.1);
    f.open("creative:all");
    // No step follows, so the list is still in place when the item is taken. The refusal must come
    // from a check at the moment of the move.
    if (c.revoke) f.s->revoke_privilege("sam", "creative", "");
    const std::vector<std::string> before = f.list();
    ASSERT_EQ(before.at(0), "test:block");
    f.s.log().start_capture();
    // Starts at -1 so that a move that never reports a count is not mistaken for one that moved 0.
    int moved = -1;
    f.sam.move("detached:creative_sam", "main", 1, "current_player", "main", 5, 0, &moved);
    EXPECT_EQ(moved, c.moved) << c.what;
    EXPECT_EQ(f.list(), before) << c.what << ": the creative list never changes";
    // The move counts slots from 1 and get_stack from 0, so slot 5 there is index 4 here.
    EXPECT_EQ(f.sam.inv().get_stack("main", 4).name(), c.moved ? "test:block" : "") << c.what;
    EXPECT_EQ(f.s.log().captured_contains(engine::LogLevel::Action,
                                          "sam takes test:block from creative inventory"),
              c.moved == 1)
        << c.what;
  }
}

TEST(CreativeInventory, CreativeListsRefuseMovesAndPuts) {
  Fixture f;
  f.open("creative:all");
  f.sam.give("test:lump 3");
  const std::vector<std::string> before = f.list();
  int moved = -1;
  f.sam.move("current_player", "main", 1, "detached:creative_sam", "main", 2, 0, &moved);
  EXPECT_EQ(moved, 0);
  // Rearranging inside the creative list is refused too, or a player could change the order that
  // the paging relies on.
  f.sam.move("detached:creative_sam", "main", 1, "detached:creative_sam", "main", 2, 0, &moved);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(f.list(), before);
  EXPECT_EQ(f.sam.inv().get_stack("main", 0).count(), 3);
}

TEST(CreativeInventory, TheTrashDestroysWhatIsPutIn) {
  Fixture f;
  f.sam.give("test:lump 10");
  int moved = -1;
  f.sam.move("current_player", "main", 1, "detached:trash", "main", 1, 0, &moved);
  // The count of 0 in the move asks for the whole stack, hence 10. The trash accepts it, yet its
  // list is empty again afterwards.
  EXPECT_EQ(moved, 10);
  EXPECT_TRUE(f.sam.inv().get_stack("main", 0).empty());
  EXPECT_TRUE(f.s->detached_inventories().get("trash")->is_empty("main"));
}

TEST(CreativeInventory, ItemPageForm) {
  Fixture f;
  // Set before the page is opened, because the form made when sam joined does not contain it. It
  // has to come last in the form.
  f.creative.formspec_add = "label[0,0;extra]";
  f.open("creative:all");
  const std::string form = f.form();
  for (const char* piece :
       {"listring[detached:creative_sam;main]", "list[current_player;main;0.375,6.675;8,1;]",
        "field_close_on_enter[creative_filter;false]",
        "image_button[16.65,5.375;1,1;creative_prev_icon.png;creative_prev;]",
        "image_button[19.1,5.375;1,1;creative_next_icon.png;creative_next;]",
        "image_button[9.1,5.375;1,1;creative_search_icon.png;creative_search;]",
        "image_button[11.6,5.375;1,1;creative_clear_icon.png;creative_clear;]",
        "button_exit[16.65,6.65;3.5,1;;QUIT]", "image[14.05,5.375;1,1;creative_trash_icon.png]",
        "list[detached:trash;main;14.1,5.375;1,1;]",
        "listcolors[#00000069;#5A5A5A;#141318;#30434C;#FFF]listring[]"})
    EXPECT_TRUE(has(form, piece)) << piece;
  EXPECT_TRUE(form.ends_with("label[0,0;extra]")) << form;
}

TEST(CreativeInventory, CraftingPageIsWideForCreativePlayers) {
  Fixture f;
  // Creative players start on the item page, so the crafting page has to be opened first.
  f.open("lumra:crafting");
  const std::string form = f.form();
  EXPECT_EQ(form.rfind(WIDE, 0), 0u);
  // Slots are 1.25 apart: the eighth hotbar image is at 0.375 + 7 * 1.25 = 9.125 and the second
  // row at 0.375 + 1.25 = 1.625. The lower list starts at index 8, right after the eight hotbar
  // slots, so no slot is shown twice.
  for (const char* piece :
       {"image[0.375,0.375;1,1;gui_hb_bg.png]", "image[9.125,0.375;1,1;gui_hb_bg.png]",
        "list[current_player;main;0.375,0.375;8,1;]", "list[current_player;main;0.375,1.625;8,3;8]",
        "list[current_player;craft;11.625,0.375;3,3;]",
        "image[15.375,1.625;1.5,1;lumra_crafting_arrow.png]",
        "list[current_player;craftpreview;17.125,1.625;1,1;]",
        "listring[current_player;main]listring[current_player;craft]"})
    EXPECT_TRUE(has(form, piece)) << piece;
  EXPECT_FALSE(has(form, "list[current_player;main;0,5.2;8,1;]"));
}

TEST(CreativeInventory, PrivilegeChangesRenderAgainOneStepLater) {
  struct Case {
    const char* what;
    bool creative_world;
    std::function<void(Fixture&)> act;
    const char* page;
    bool wide;
  };
  // Losing the privilege on an item page leads back to the player's home page. That is the
  // crafting page in a survival world but the All tab in a creative one, where sam stays creative
  // without the privilege.
  const std::vector<Case> cases = {
      {"granted on the crafting page", false, [](Fixture& f) { grant(f.s.server(), "sam"); },
       "lumra:crafting", true},
      {"revoked on an item page", false,
       [](Fixture& f) {
         grant(f.s.server(), "sam");
         // Lets the grant be rendered first, so that the step after the action shows the effect of
         // the revocation alone.
         f.s.step(0.1);
         f.open("creative:nodes");
         f.s->revoke_privilege("sam", "creative", "");
       },
       "lumra:crafting", false},
      {"revoked on an item page of a creative world", true,
       [](Fixture& f) {
         grant(f.s.server(), "sam");
         f.open("creative:nodes");
         f.s->revoke_privilege("sam", "creative", "");
       },
       "creative:all", true},
  };
  for (const Case& c : cases) {
    Fixture f({.creative_world = c.creative_world});
    c.act(f);
    f.s.step(0.1);
    EXPECT_EQ(f.page(), c.page) << c.what;
    EXPECT_EQ(f.form().rfind(WIDE, 0) == 0, c.wide) << c.what;
    EXPECT_EQ(has(f.form(), "creative:all;All]"), c.wide) << c.what;
  }
}

TEST(CreativeInventory, NavigationClicksSwitchOnlyToListedPages) {
  struct Case {
    const char* what;
    bool creative;
    FormFields fields;
    const char* page;
  };
  // The first row sends a search along with the tab click. The click must use up the submission,
  // so the page changes and the filter stays empty. Names missing from the player's own navigation
  // are ignored, even if such a page exists.
  const std::vector<Case> cases = {
      {"a listed page",
       true,
       {{"creative:tools", "Tools"}, {"creative_search", ""}, {"creative_filter", "pick"}},
       "creative:tools"},
      {"the guide, hidden from creative players", true, {{GUIDE, ""}}, "creative:all"},
      {"an item tab, hidden from others", false, {{"creative:all", ""}}, "lumra:crafting"},
      {"the guide", false, {{GUIDE, ""}}, GUIDE.c_str()},
  };
  for (const Case& c : cases) {
    Fixture f({.creative_world = c.creative});
    f.submit(c.fields);
    EXPECT_EQ(f.page(), c.page) << c.what;
    // A player may have no creative state at all, and then there is no filter to check.
    if (const creative::CreativeState* st = f.creative.find_state("sam")) {
      EXPECT_EQ(st->filter, "") << c.what << ": the click reached the page";
    }
  }
}

TEST(CreativeInventory, TheRecipesButtonReturnsToTheGuideAsLeft) {
  // Not a creative world, since the guide is hidden from creative players. The single recipe is
  // what makes the guide say "Recipe 1 of 1".
  Fixture f({.load = [](engine::Server& s) {
    register_items(s);
    engine::CraftRecipe r;
    r.output = "test:block";
    r.recipe = {{"test:lump", "test:lump"}};
    s.content().crafts().register_craft(r);
  }});
  f.submit({{GUIDE, ""}});
  ASSERT_EQ(f.page(), GUIDE);
  f.submit({{"filter", "block"}, {"key_enter_field", "filter"}});
  f.submit({{"test:block", ""}});
  // Taken with both a filter and a chosen item in place. Comparing the whole form at the end shows
  // that leaving the page loses neither.
  const std::string guide_form = f.form();
  ASSERT_TRUE(has(guide_form, "Recipe 1 of 1"));

  f.submit({{"lumra:crafting", ""}});
  EXPECT_EQ(f.page(), "lumra:crafting");
  f.submit({{GUIDE, ""}});
  EXPECT_EQ(f.form(), guide_form);
}

TEST(CreativeInventory, StateOutlivesLeaving) {
  Fixture f;
  f.search("stone");
  f.sam.leave();
  // Joining again gives a new handle, which is used from here on in place of f.sam. The filter and
  // the filtered list must both be back without a new search.
  TestPlayer back = f.s.join("sam");
  EXPECT_EQ(f.lumra.get_page(back.ref()), "creative:all");
  EXPECT_TRUE(has(back.ref().get_inventory_formspec(), "creative_filter;;stone]"));
  EXPECT_EQ(creative_list(f.s.server(), "sam"), std::vector<std::string>{"test:stone"});
}

}  // namespace
