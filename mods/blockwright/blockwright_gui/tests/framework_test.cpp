// The front end's frame: the crafting page's button, the main page, navigation, the
// privilege tests of every submission, the submission mute and the registry's rules.

#include "mods/blockwright/blockwright_gui/tests/fixture.h"

namespace {

using namespace bwgui_test;

TEST(GuiFrame, CraftingPageButtonOnlyForHolders) {
  Gui g;
  lumra::Lumra& lumra = g.s->package<lumra::Lumra>();
  TestPlayer ann = g.s.join("ann");
  lumra.set_player_inventory_formspec(ann.ref(), nullptr);
  EXPECT_EQ(g.form("ann").find(OPEN_BUTTON), std::string::npos);

  // Tested at every rendering: a grant shows it, a revoke hides it again.
  g.s->grant_privilege("ann", "blockwright", "");
  lumra.set_player_inventory_formspec(ann.ref(), nullptr);
  EXPECT_NE(g.form("ann").find(OPEN_BUTTON), std::string::npos);
  g.s->revoke_privilege("ann", "blockwright", "");
  lumra.set_player_inventory_formspec(ann.ref(), nullptr);
  EXPECT_EQ(g.form("ann").find(OPEN_BUTTON), std::string::npos);

  // A forged press of the button opens nothing for a player without the privilege.
  const std::string before = g.form("ann");
  g.submit({{"blockwright_gui", ""}}, "ann");
  EXPECT_EQ(g.form("ann"), before);
}

TEST(GuiFrame, MainPageLayout) {
  Gui g;
  g.press("blockwright_gui");
  const std::string form = g.form();
  EXPECT_EQ(form, g.gui.main_formspec());
  EXPECT_EQ(form.rfind("size[15,4.7]button[0,0;2,0.5;blockwright_gui_exit;Back]"
                       "label[2,0;Blockwright GUI]",
                       0),
            0u)
      << form;

  // 25 buttons, five to a row, in registration order; pages without a form close it.
  std::vector<FormElement> buttons;
  for (const FormElement& e : parse_form(form))
    if (e.type == "button" || e.type == "button_exit")
      if (e.args[2] != "blockwright_gui_exit") buttons.push_back(e);
  ASSERT_EQ(buttons.size(), 25u);
  EXPECT_EQ(g.gui.page_order().front(), "blockwright_gui");
  const char* expected_y[] = {"1", "1.8", "2.6", "3.4", "4.2"};
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].args[2], g.gui.page_order()[i + 1]);
    EXPECT_EQ(buttons[i].args[0], std::to_string(3 * (i % 5)) + "," + expected_y[i / 5]) << i;
    EXPECT_EQ(buttons[i].args[1], "3,0.8");
  }
  struct Case {
    size_t index;
    const char* field;
    const char* type;
    const char* label;
  };
  const Case cases[] = {
      {0, "blockwright_gui_about", "button_exit", "About"},
      {1, "blockwright_gui_inspect", "button_exit", "Toggle Inspect"},
      {2, "blockwright_gui_region", "button", "Get/Set Region"},
      {3, "blockwright_gui_set", "button", "Set Nodes"},
      {16, "blockwright_gui_fixlight", "button_exit", "Fix Lighting"},
      {21, "blockwright_gui_save_load", "button", "Save/Load"},
      {23, "blockwright_gui_clearobjects", "button_exit", "Clear Objects"},
      {24, "blockwright_gui_param2", "button", "Set Param2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buttons[c.index].args[2], c.field);
    EXPECT_EQ(buttons[c.index].type, c.type) << c.field;
    EXPECT_EQ(engine::formspec_unescape(buttons[c.index].args[3]), c.label) << c.field;
  }
}

TEST(GuiFrame, NavigationBackAndForth) {
  Gui g;
  g.press("blockwright_gui");
  g.press("blockwright_gui_set");
  EXPECT_EQ(g.form(), g.gui.pages.at("blockwright_gui_set").get_formspec("sam"));
  EXPECT_EQ(g.form().find("size["), 0u);
  EXPECT_NE(g.form().find("button[0,0;2,0.5;blockwright_gui;Back]"
                          "label[2,0;Blockwright GUI > Set Nodes]"),
            std::string::npos);

  // Back on a page (also one with a dropdown) returns to the main page.
  for (const char* page : {"blockwright_gui_set", "blockwright_gui_flip"}) {
    g.open(page);
    g.press("blockwright_gui");
    EXPECT_EQ(g.form(), g.gui.main_formspec()) << page;
  }
  // The main page's Back renders the framework's crafting page again.
  g.press("blockwright_gui_exit");
  EXPECT_NE(g.form().find(OPEN_BUTTON), std::string::npos);
  EXPECT_EQ(g.s->package<lumra::Lumra>().get_page(g.sam.ref()), "lumra:crafting");
}

TEST(GuiFrame, PageButtonsNeedThePagePrivileges) {
  // Holding blockwright but not interact: the main page opens, its buttons do nothing.
  Gui g;
  g.s->revoke_privilege("sam", "interact", "");
  g.press("blockwright_gui");
  EXPECT_EQ(g.form(), g.gui.main_formspec());
  EXPECT_TRUE(g.press("blockwright_gui_set").empty());
  EXPECT_TRUE(g.press("blockwright_gui_inspect").empty());
  EXPECT_EQ(g.form(), g.gui.main_formspec());
  EXPECT_FALSE(g.bw.inspect.count("sam"));

  // A player with interact but without blockwright pressing a page's button (forged: the
  // main page is never shown to them) is told what is missing.
  TestPlayer ann = g.s.join("ann");
  g.submit({{"blockwright_gui_inspect", "Toggle Inspect"}}, "ann");
  EXPECT_EQ(ann.chats(), std::vector<std::string>{P + "you are not allowed to use this function "
                                                      "(missing privileges: blockwright)"});
  EXPECT_FALSE(g.bw.inspect.count("ann"));
}

TEST(GuiFrame, PageHandlersIgnoreSubmissionsWithoutThePrivileges) {
  Gui g;
  g.select({0, 0, 0}, {1, 0, 0});
  TestPlayer ann = g.s.join("ann");
  g.bw.pos1["ann"] = {0, 0, 0};
  g.bw.pos2["ann"] = {1, 0, 0};
  ann.chats();
  // Forged submit buttons of a page the player may not use: no command, no message.
  g.submit({{"blockwright_gui_set_submit", "Set Nodes"}, {"blockwright_gui_set_node", "Stone"}},
           "ann");
  EXPECT_EQ(g.name({0, 0, 0}), "air");
  EXPECT_TRUE(ann.chats().empty());

  // Revoked after the page was shown: the next press does nothing either.
  g.open("blockwright_gui_set");
  g.s->revoke_privilege("sam", "blockwright", "");
  g.press("blockwright_gui_set_submit");
  EXPECT_EQ(g.name({0, 0, 0}), "air");
}

TEST(GuiFrame, OnlyTheInventoryFormIsAnswered) {
  Gui g;
  g.select({0, 0, 0}, {1, 0, 0});
  g.open("blockwright_gui_set");
  // The same fields in another (open) form run nothing.
  g.s->show_formspec("sam", "other:form", "size[1,1]");
  g.s.step(0.3);
  g.sam.submit("other:form", {{"blockwright_gui_set_submit", "Set Nodes"}});
  EXPECT_EQ(g.name({0, 0, 0}), "air");
  g.press("blockwright_gui_set_submit");
  EXPECT_EQ(g.name({0, 0, 0}), "default:cobble");
}

TEST(GuiFrame, SubmissionsMuteTheHandlersBriefly) {
  Gui g;
  g.press("blockwright_gui");
  // A click right after the opening submission is ignored...
  g.sam.submit("", {{"blockwright_gui_inspect", "Toggle Inspect"}});
  EXPECT_FALSE(g.bw.inspect.count("sam"));
  // ...and so is one right after another player's submission.
  TestPlayer ann = g.s.join("ann");
  g.submit({{"something", "else"}}, "ann");
  g.sam.submit("", {{"blockwright_gui_inspect", "Toggle Inspect"}});
  EXPECT_FALSE(g.bw.inspect.count("sam"));
  // Once the mute has run out the click counts.
  g.submit({{"blockwright_gui_inspect", "Toggle Inspect"}});
  EXPECT_TRUE(g.bw.inspect.count("sam"));
}

TEST(GuiFrame, RegistryRules) {
  Gui g;
  blockwright_gui::GuiPage bad;
  bad.name = "Bad";
  try {
    g.gui.register_gui_function("test_bad", bad);
    FAIL() << "registered a page without privileges";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "privs unset");
  }
  EXPECT_FALSE(g.gui.pages.count("test_bad"));

  // Registering again replaces the page and keeps its one place in the order.
  const size_t count = g.gui.page_order().size();
  blockwright_gui::GuiPage again = g.gui.pages.at("blockwright_gui_hide");
  again.name = "Hide It";
  g.gui.register_gui_function("blockwright_gui_hide", again);
  EXPECT_EQ(g.gui.page_order().size(), count);
  EXPECT_NE(g.gui.main_formspec().find(";blockwright_gui_hide;Hide It]"), std::string::npos);

  EXPECT_EQ(g.gui.get_formspec_header("nothing"),
            "button[0,0;2,0.5;blockwright_gui;Back]label[2,0;Blockwright GUI > ]");

  // An unregistered page shows the main page; a player not in the game gets nothing.
  g.gui.show_page("sam", "no_such_page");
  EXPECT_EQ(g.form(), g.gui.main_formspec());
  g.gui.show_page("nobody", "blockwright_gui_set");

  EXPECT_THROW(g.gui.execute_blockwright_command("nosuchcommand", "sam", ""), std::logic_error);
}

TEST(GuiFrame, PlayerTextIsEscapedInForms) {
  Gui g;
  g.open("blockwright_gui_set");
  const std::string typed = "a]b;c,d[e\\f$g";
  g.press("blockwright_gui_set_search", {{"blockwright_gui_set_node", typed}});
  const std::string form = g.form();
  EXPECT_NE(form.find(engine::formspec_escape(typed)), std::string::npos) << form;
  EXPECT_EQ(form.find(typed), std::string::npos);
  // The form still reads back as a client would: the field holds the typed text.
  EXPECT_EQ(client_fields(form).at("blockwright_gui_set_node"), typed);
}

TEST(GuiFrame, MalformedFieldValuesAreRefused) {
  Gui g;
  g.select({0, 0, 0}, {1, 0, 0});
  g.open("blockwright_gui_set");
  struct Case {
    std::string what, value;
  };
  const Case cases[] = {
      {"too long", std::string(BlockwrightGui::MAX_FIELD_BYTES + 1, 'a')},
      {"control character", "Stone\nStone"},
      {"not UTF-8", "St\xffone"},
  };
  for (const Case& c : cases) {
    g.press("blockwright_gui_set_submit", {{"blockwright_gui_set_node", c.value}});
    EXPECT_EQ(g.name({0, 0, 0}), "air") << c.what;
    EXPECT_EQ(g.gui.text("sam", blockwright_gui::TextValue::gui_nodename1), "Cobblestone") << c.what;
  }
  // The longest allowed text is taken (and answered by the command as typed).
  const std::string longest(BlockwrightGui::MAX_FIELD_BYTES, 'a');
  g.press("blockwright_gui_set_search", {{"blockwright_gui_set_node", longest}});
  EXPECT_EQ(g.gui.text("sam", blockwright_gui::TextValue::gui_nodename1), longest);
}

}  // namespace
