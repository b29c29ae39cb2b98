// The page framework: the crafting page, navigation, page switching and its callback order,
// routing of submissions, registration errors, missing pages and the enabled flag.

#include "mods/lumra/lumra.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/test_server.h"

namespace {

using engine::FormFields;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using lumra::Lumra;
using lumra::PageContext;
using lumra::PageDef;

// Searches for literal text, so brackets and backslashes in a form string need no escaping in the
// piece.
bool has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// A page whose callbacks write what happened into `journal`.
PageDef recording_page(std::vector<std::string>& journal, const std::string& title,
                       bool* listed = nullptr, bool answer = false) {
  // The name stays unset here. The journal lines show self.name as the registered name, so it has
  // to be filled in by registration before a callback runs.
  PageDef page;
  page.title = title;
  // The journal is held by reference because the callbacks outlive this call. Whoever builds a
  // page must therefore keep the journal alive as long as the server that holds the page, which
  // the tests do by declaring it first. The title is copied.
  page.get = [&journal, title](PageDef& self, engine::ObjectRef, PageContext&) {
    journal.push_back("render " + self.name);
    // The text "<title> page" lets a test tell from the finished form which page was drawn, for
    // example "Two page".
    return "size[1,1]label[0,0;" + title + " page]";
  };
  page.on_enter = [&journal](PageDef& self, engine::ObjectRef, PageContext&) {
    journal.push_back("enter " + self.name);
  };
  page.on_leave = [&journal](PageDef& self, engine::ObjectRef, PageContext&) {
    journal.push_back("leave " + self.name);
  };
  // The answer is copied at registration, so a page gives the same answer for its whole life.
  page.on_player_receive_fields = [&journal, answer](PageDef& self, engine::ObjectRef, PageContext&,
                                                     const FormFields&) {
    journal.push_back("fields " + self.name);
    return answer;
  };
  // The flag is read through the pointer at each call, so a test can hide or show the page after
  // it was registered. Without a pointer, is_in_nav keeps whatever PageDef starts with.
  if (listed)
    page.is_in_nav = [listed](PageDef&, engine::ObjectRef, PageContext&) { return *listed; };
  return page;
}

// A server with the framework and the test's own pages.
struct Fixture {
  // The member order matters. The server runs the loader while it is being built, and the loader
  // hands out references to journal and second_listed, so both must exist before it and be
  // destroyed after it. The lumra reference comes last because it is taken from the finished
  // server.
  std::vector<std::string> journal;
  bool second_listed = true;
  TestServer s;
  Lumra& lumra;

  explicit Fixture(bool with_pages = true)
      : s(TestOptions{.packages = {"lumra"},
                      .load =
                          [this, with_pages](engine::Server& server) {
                            if (!with_pages) return;
                            // The lumra member is not bound yet while the loader runs, so the
                            // package is fetched from the server that is passed in.
                            Lumra& l = server.package<Lumra>();
                            l.register_page("test:one", recording_page(journal, "One"));
                            l.register_page("test:two",
                                            recording_page(journal, "Two", &second_listed));
                          }}),
        lumra(s->package<Lumra>()) {}

  // Returns the form last stored on the player and draws nothing. After changing a flag such as
  // second_listed, a test has to trigger a new render before the change can show up here.
  std::string form(const TestPlayer& p) { return p.ref().get_inventory_formspec(); }
};

TEST(Lumra, CraftingPageAloneHasNoNavigation) {
  Fixture f(false);
  TestPlayer sam = f.s.join("sam");
  const std::string form = f.form(sam);
  // Searching backwards from position 0 can only match at the start, so this is a "starts with"
  // check.
  EXPECT_EQ(form.rfind("size[8,9.1]", 0), 0u) << form;
  EXPECT_FALSE(has(form, "tabheader[")) << form;
  // The main list is drawn in two parts: 8 slots in the row at 5.2, then 8 by 3 slots from index 8
  // on, which together make slots 0 to 31 without overlap. The slot background is checked at both
  // ends of the first row, columns 0 and 7.
  for (const char* piece :
       {"list[current_player;craft;1.75,0.5;3,3;]",
        "list[current_player;craftpreview;5.75,1.5;1,1;]",
        "image[4.75,1.5;1,1;lumra_crafting_arrow.png]",
        "listring[current_player;main]listring[current_player;craft]",
        "image[0,5.2;1,1;gui_hb_bg.png]", "image[7,5.2;1,1;gui_hb_bg.png]",
        "list[current_player;main;0,5.2;8,1;]", "list[current_player;main;0,6.35;8,3;8]"})
    EXPECT_TRUE(has(form, piece)) << piece;
  EXPECT_EQ(f.lumra.get_page(sam.ref()), "lumra:crafting");
  // The context still lists the single page; it is only the tab header that is left out when there
  // is nothing to switch to.
  EXPECT_EQ(f.lumra.contexts.at("sam").nav, std::vector<std::string>{"lumra:crafting"});
}

TEST(Lumra, NavigationListsPagesInRegistrationOrder) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  // The 1 after the captions is the selected tab, counted from 1. Crafting comes first because the
  // framework has registered it by the time the loader adds the test's pages.
  EXPECT_TRUE(has(f.form(sam), "tabheader[0,0;lumra_nav_tabs;Crafting,One,Two;1;true;false]"))
      << f.form(sam);

  // Clearing the flag changes nothing by itself. The set_page call that follows renders again, and
  // that is when the list of visible pages is rebuilt.
  f.second_listed = false;
  f.lumra.set_page(sam.ref(), "test:one");
  EXPECT_EQ(f.lumra.contexts.at("sam").nav,
            (std::vector<std::string>{"lumra:crafting", "test:one"}));
  // The index counts from 1 within the visible pages: in {lumra:crafting, test:one} the current
  // page is the second, so 2.
  EXPECT_EQ(f.lumra.contexts.at("sam").nav_idx, 2);
}

// The title contains a comma, brackets and a semicolon, all of which have a meaning in a form
// string. Unescaped, the comma alone would split the title into two tabs.
TEST(Lumra, TitlesAreEscapedInTheTabHeader) {
  std::vector<std::string> journal;
  TestServer s(TestOptions{.packages = {"lumra"}, .load = [&](engine::Server& server) {
                             server.package<Lumra>().register_page(
                                 "test:odd", recording_page(journal, "Bits, [and] pieces;"));
                           }});
  TestPlayer sam = s.join("sam");
  // Each doubled backslash in this literal is a single one in the form. The commas between
  // captions stay bare, and only those within a title are escaped.
  EXPECT_TRUE(has(sam.ref().get_inventory_formspec(),
                  "lumra_nav_tabs;Crafting,Bits\\, \\[and\\] pieces\\;;1;"))
      << sam.ref().get_inventory_formspec();
}

// Visibility decides what the tabs offer, not what set_page accepts. A page whose is_in_nav
// answers false can still be opened by name.
TEST(Lumra, HiddenPageCanStillBeCurrent) {
  Fixture f;
  f.second_listed = false;
  TestPlayer sam = f.s.join("sam");
  f.lumra.set_page(sam.ref(), "test:two");
  EXPECT_EQ(f.lumra.get_page(sam.ref()), "test:two");
  EXPECT_TRUE(has(f.form(sam), "Two page"));
  const PageContext& ctx = f.lumra.contexts.at("sam");
  EXPECT_EQ(ctx.nav_titles, (std::vector<std::string>{"Crafting", "One"}));
  // The current page is not among the titles, so there is no position to report and the index
  // falls back to 1. The header then marks Crafting while the body shows page two.
  EXPECT_EQ(ctx.nav_idx, 1);
  EXPECT_EQ(f.lumra.get_nav_fs(sam.ref(), f.lumra.contexts.at("sam"), ctx.nav_titles, ctx.nav_idx),
            "tabheader[0,0;lumra_nav_tabs;Crafting,One;1;true;false]");
}

// The old page must be left before the new one is entered, and rendering comes last, so that
// on_enter can prepare what the form shows. Going to the page that is already open is no shortcut:
// it runs all three steps too.
TEST(Lumra, SwitchingLeavesThenEntersThenRenders) {
  struct Case {
    const char* what;
    // The page the player is on before the action. The journal is cleared after getting there, so
    // expected lists the callbacks of the action alone.
    std::string from;
    std::function<void(Fixture&, TestPlayer&)> act;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"set_page",
       "test:one",
       [](Fixture& f, TestPlayer& p) { f.lumra.set_page(p.ref(), "test:two"); },
       {"leave test:one", "enter test:two", "render test:two"}},
      {"set_page to the current page",
       "test:one",
       [](Fixture& f, TestPlayer& p) { f.lumra.set_page(p.ref(), "test:one"); },
       {"leave test:one", "enter test:one", "render test:one"}},
      {"a tab click",
       "test:two",
       [](Fixture&, TestPlayer& p) {
         // Tab values count from 1. With crafting, one and two visible, "2" means test:one.
         p.submit("", {{"lumra_nav_tabs", "2"}});
       },
       {"leave test:two", "enter test:one", "render test:one"}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps contexts and journal lines from one case out of the next.
    Fixture f;
    TestPlayer sam = f.s.join("sam");
    f.lumra.set_page(sam.ref(), c.from);
    f.journal.clear();
    c.act(f, sam);
    EXPECT_EQ(f.journal, c.expected) << c.what;
  }
}

TEST(Lumra, TabValuesOutsideTheNavigationAreIgnored) {
  // Every case starts on test:one, the second of three tabs, so a refused value shows up as
  // staying there. Only whole numbers from 1 to 3 name a tab: "0", "-1" and "4" are out of range,
  // "1.5" lies between two tabs, "two" and "" are no numbers, and "1e300" is far beyond what an
  // int can hold.
  struct Case {
    const char* value;
    const char* expected_page;
  };
  const Case cases[] = {
      {"3", "test:two"},  {"1", "lumra:crafting"}, {"2.0", "test:one"}, {"0", "test:one"},
      {"-1", "test:one"}, {"4", "test:one"},       {"1.5", "test:one"}, {"two", "test:one"},
      {"", "test:one"},   {"1e300", "test:one"},
  };
  for (const Case& c : cases) {
    Fixture f;
    TestPlayer sam = f.s.join("sam");
    f.lumra.set_page(sam.ref(), "test:one");
    f.journal.clear();
    sam.submit("", {{"lumra_nav_tabs", c.value}});
    EXPECT_EQ(f.lumra.get_page(sam.ref()), c.expected_page) << c.value;
    // An accepted value does write leave, enter and render lines, so the journal need not be
    // empty. What must not appear is a line starting with "fields": the framework consumes the tab
    // field even when its value is refused.
    for (const auto& line : f.journal)
      EXPECT_NE(line.rfind("fields", 0), 0u) << c.value << ": a tab click reached a page";
  }
}

TEST(Lumra, OtherSubmissionsGoToTheCurrentPage) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  f.lumra.set_page(sam.ref(), "test:two");
  f.journal.clear();
  // An empty form name stands for the inventory form. Without a lumra_nav_tabs field the
  // submission goes to the page callback, and since that answers false and does nothing else, one
  // journal line is expected and no render.
  sam.submit("", {{"button", "x"}});
  EXPECT_EQ(f.journal, std::vector<std::string>{"fields test:two"});

  f.journal.clear();
  // The same field is now sent under another form name, so the name alone decides that the page
  // does not see it.
  f.s->show_formspec("sam", "other", "size[1,1]");
  sam.submit("other", {{"button", "x"}});
  EXPECT_TRUE(f.journal.empty()) << "only the inventory form is routed";
}

TEST(Lumra, PageAnswerBecomesTheHookAnswer) {
  for (bool answer : {false, true}) {
    std::vector<std::string> journal;
    TestServer s(TestOptions{.packages = {"lumra"}, .load = [&](engine::Server& server) {
                               server.package<Lumra>().register_page(
                                   "test:p", recording_page(journal, "P", nullptr, answer));
                             }});
    TestPlayer sam = s.join("sam");
    s->package<Lumra>().set_page(sam.ref(), "test:p");
    // Starts as the opposite of the expected answer. If no hook owned by lumra were found, the
    // value would stay wrong and the check below would fail instead of passing by chance.
    bool result = !answer;
    // Calls lumra's own entry directly, so the result is that hook's answer and not one mixed with
    // the hooks of other packages.
    for (const auto& e : s->hooks().player_receive_fields.entries())
      if (e.owner == "lumra") result = e.fn(sam.ref(), "", {{"x", "1"}});
    EXPECT_EQ(result, answer);
  }
}

// With the context gone, the submitted fields are not acted on: tab 2 would otherwise open
// test:one, but the player ends up on the home page.
TEST(Lumra, SubmissionWithoutContextOnlyRenders) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  f.lumra.contexts.erase("sam");
  // Emptied first, so that any form found afterwards must have been drawn by the submission and
  // not left over from joining.
  sam.ref().set_inventory_formspec("");
  sam.submit("", {{"lumra_nav_tabs", "2"}});
  EXPECT_EQ(f.lumra.get_page(sam.ref()), "lumra:crafting");
  EXPECT_TRUE(has(f.form(sam), "list[current_player;craft;"));
}

// An exception thrown by a registration call inside the loader comes out of the TestServer
// constructor as a LoadError, so a bad page stops the whole server from starting.
TEST(Lumra, RegistrationErrorsStopLoading) {
  struct Case {
    const char* what;
    std::function<void(Lumra&)> act;
    // Only a part of the error text; the comparison allows the loader to add its own words around
    // it.
    std::string message;
  };
  std::vector<std::string> journal;
  const std::vector<Case> cases = {
      {"no name", [&](Lumra& l) { l.register_page("", recording_page(journal, "X")); },
       "Invalid lumra page. Requires a name"},
      {"no get", [&](Lumra& l) { l.register_page("test:x", PageDef{}); },
       "Invalid lumra page. Def requires a get function."},
      {"twice", [&](Lumra& l) { l.register_page("lumra:crafting", recording_page(journal, "X")); },
       "Attempt to register already registered lumra page \"lumra:crafting\""},
      {"override unknown", [&](Lumra& l) { l.override_page("test:none", {}); },
       "Attempt to override lumra page \"test:none\" which does not exist."},
      {"override without name", [&](Lumra& l) { l.override_page("", {}); },
       "Invalid lumra page override. Requires a name"},
  };
  for (const Case& c : cases) {
    try {
      TestServer s(TestOptions{.packages = {"lumra"}, .load = [&](engine::Server& server) {
                                 c.act(server.package<Lumra>());
                               }});
      // Reached only if the constructor returned normally, which means the bad registration was
      // accepted.
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const engine::LoadError& e) {
      EXPECT_TRUE(has(e.what(), c.message)) << c.what << ": " << e.what();
    }
  }
}

// Only title and get are set in the override. The page keeps its first place in the navigation,
// ahead of a page registered before the override was made.
TEST(Lumra, OverrideReplacesFieldsAndKeepsThePlace) {
  std::vector<std::string> journal;
  TestServer s(TestOptions{.packages = {"lumra"}, .load = [&](engine::Server& server) {
                             Lumra& l = server.package<Lumra>();
                             l.register_page("test:one", recording_page(journal, "One"));
                             lumra::PageOverride o;
                             o.title = "Crafts";
                             // The old function is copied before the override replaces it, and the
                             // new one holds that copy. Going through the stored page at call time
                             // instead would find the new function and call itself without end.
                             auto old = l.pages.at("lumra:crafting").get;
                             o.get = [old](PageDef& self, engine::ObjectRef p, PageContext& c) {
                               return old(self, p, c) + "button[0,0;1,1;extra;Extra]";
                             };
                             l.override_page("lumra:crafting", std::move(o));
                           }});
  TestPlayer sam = s.join("sam");
  const std::string form = sam.ref().get_inventory_formspec();
  EXPECT_TRUE(has(form, "lumra_nav_tabs;Crafts,One;1;")) << form;
  EXPECT_TRUE(has(form, "list[current_player;craft;")) << form;
  EXPECT_TRUE(has(form, "button[0,0;1,1;extra;Extra]")) << form;
}

// Covers three outcomes for a context that names a page nobody registered: fall back to the home
// page with a warning, show the page named "404" if there is one, or end with an empty form and an
// error when the home page is the missing page.
TEST(Lumra, MissingCurrentPage) {
  {
    Fixture f;
    TestPlayer sam = f.s.join("sam");
    // Written straight into the context because set_page throws for an unknown page and could not
    // produce this state.
    f.lumra.contexts.at("sam").page = "test:gone";
    f.s.log().start_capture();
    f.lumra.set_player_inventory_formspec(sam.ref(), nullptr);
    EXPECT_EQ(f.lumra.get_page(sam.ref()), "lumra:crafting");
    EXPECT_TRUE(has(f.form(sam), "list[current_player;craft;"));
    EXPECT_TRUE(f.s.log().captured_contains(
        engine::LogLevel::Warning, "[lumra] Couldn't find \"test:gone\" so switching to homepage"));
  }
  {
    std::vector<std::string> journal;
    TestServer s(TestOptions{.packages = {"lumra"}, .load = [&](engine::Server& server) {
                               // A page registered under the name "404" takes precedence over
                               // going back to the home page.
                               server.package<Lumra>().register_page(
                                   "404", recording_page(journal, "Lost"));
                             }});
    TestPlayer sam = s.join("sam");
    Lumra& l = s->package<Lumra>();
    l.contexts.at("sam").page = "test:gone";
    l.set_player_inventory_formspec(sam.ref(), nullptr);
    EXPECT_TRUE(has(sam.ref().get_inventory_formspec(), "Lost page"));
  }
  {
    // The home page itself is missing.
    TestServer s({"lumra"});
    TestPlayer sam = s.join("sam");
    Lumra& l = s->package<Lumra>();
    // Replaced only after joining, so sam already has a normal form. From here the fallback leads
    // to the same missing page, and the lookup must stop there instead of retrying.
    l.get_homepage_name = [](engine::ObjectRef) { return std::string("test:nowhere"); };
    l.contexts.at("sam").page = "test:nowhere";
    s.log().start_capture();
    l.set_player_inventory_formspec(sam.ref(), nullptr);
    // The form from joining is replaced by an empty one, not kept.
    EXPECT_EQ(sam.ref().get_inventory_formspec(), "");
    EXPECT_TRUE(s.log().captured_contains(
        engine::LogLevel::Error,
        "[lumra] Couldn't find \"test:nowhere\", which is also the old page"));
  }
}

TEST(Lumra, SetPageRefusesAnUnknownPageBeforeChangingAnything) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  f.lumra.set_page(sam.ref(), "test:one");
  f.journal.clear();
  // The name is checked before on_leave runs. Otherwise test:one would have been told it was left
  // while still being the current page, and the journal would show it.
  EXPECT_THROW(f.lumra.set_page(sam.ref(), "test:none"), std::invalid_argument);
  EXPECT_TRUE(f.journal.empty());
  EXPECT_EQ(f.lumra.get_page(sam.ref()), "test:one");
}

TEST(Lumra, DisabledFrameworkLeavesTheInventoryFormAlone) {
  std::vector<std::string> journal;
  TestServer s(TestOptions{.packages = {"lumra"}, .load = [&](engine::Server& server) {
                             Lumra& l = server.package<Lumra>();
                             l.register_page("test:one", recording_page(journal, "One"));
                             // Switched off during loading, before anyone joins, so the join
                             // neither creates a context nor sets a form. Registering pages still
                             // works.
                             l.enabled = false;
                           }});
  TestPlayer sam = s.join("sam");
  EXPECT_EQ(sam.ref().get_inventory_formspec(), "");
  EXPECT_FALSE(s->package<Lumra>().contexts.count("sam"));
  for (const auto& e : s->hooks().player_receive_fields.entries()) {
    if (e.owner == "lumra") {
      // A disabled framework must answer false, even for its own tab field.
      EXPECT_FALSE(e.fn(sam.ref(), "", {{"lumra_nav_tabs", "2"}}));
    }
  }
  EXPECT_TRUE(journal.empty());
}

// The context lives only as long as the connection. Sam leaves while on test:two, and after
// rejoining starts on the home page again.
TEST(Lumra, LeavingDropsTheContext) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  f.lumra.set_page(sam.ref(), "test:two");
  sam.leave();
  EXPECT_FALSE(f.lumra.contexts.count("sam"));
  TestPlayer back = f.s.join("sam");
  EXPECT_EQ(f.lumra.get_page(back.ref()), "lumra:crafting");
}

}  // namespace
