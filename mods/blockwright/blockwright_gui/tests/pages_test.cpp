// The pages: each button does what typing its command does, the shared values and their
// change handling, node name resolution, the region page and the confirmation step.

#include "mods/blockwright/blockwright_gui/tests/fixture.h"

namespace {

using namespace bwgui_test;
using blockwright_gui::ChoiceValue;
using blockwright_gui::TextValue;

// A small scene both worlds start from: a selection holding some stone and cobble.
void scene(Gui& g) {
  // Both runs need the same view, since several of the compared commands take their axis from the
  // look direction.
  g.sam.look(30, -20);
  // Three stone nodes at y 0, z 0 and three cobble nodes at y 1, z 1. With the stone added below,
  // the scene holds four stone and three cobble, so the replace commands have both kinds to work
  // on.
  for (int x = 0; x < 3; ++x) {
    g.put({x, 0, 0}, "default:stone");
    g.put({x, 1, 1}, "default:cobble");
  }
  g.put({1, 2, 2}, "default:stone");
  // 27 nodes with one corner at the origin, so the region page's fields for position 1 start out
  // as zeros.
  g.select({0, 0, 0}, {2, 2, 2});
  g.s.step(0.5);
  // Reading the chat empties it; whatever the setup said is thrown away here and cannot show up in
  // the compared answers.
  g.sam.chats();
}

// The world and chat after typing `line`.
struct Outcome {
  std::vector<std::string> chat;
  std::vector<std::string> world;
  // Empty means the position is not set, which must stay distinct from a position at the origin:
  // resetting and selecting (0,0,0) are different results.
  std::optional<Pos> pos1, pos2;
  bool inspect = false;
};

// Takes the chat already read from the player, lets the world run on, then appends later messages
// behind it. The order of the messages is part of the comparison.
Outcome observe(Gui& g, std::vector<std::string> chat) {
  g.s.step(2);  // stacking works in batches over steps
  auto more = g.sam.chats();
  chat.insert(chat.end(), more.begin(), more.end());
  Outcome o;
  o.chat = std::move(chat);
  // The box has to hold what the commands reach. A copy by 10 of the selection at 0..2 lands at
  // 10..12, or at -10..-8 the other way, and both lie within these corners.
  o.world = g.snapshot({-11, -11, -11}, {12, 12, 12});
  // The lookup comes after the count check because `at` throws for a missing key.
  if (g.bw.pos1.count("sam")) o.pos1 = g.bw.pos1.at("sam");
  if (g.bw.pos2.count("sam")) o.pos2 = g.bw.pos2.at("sam");
  o.inspect = g.bw.inspect.count("sam") != 0;
  return o;
}

// The reference side: a fresh world for each line, so nothing carries over from the case before.
// The immediate answer is read first and handed on for the delayed part to be added.
Outcome typed(const std::string& line) {
  Gui g;
  scene(g);
  g.sam.chat(line);
  return observe(g, g.sam.chats());
}

// One button press and the chat line it has to equal.
struct ButtonCase {
  const char* page;    // the main page's button
  const char* button;  // the page's button ("" for a page without a form)
  // Values typed over what the form shows. Fields left out keep their shown value: the stretch
  // case sets only x, and its line still carries the default 6 and 4.
  engine::FormFields fields;
  const char* line;    // what typing does the same
};

// The same scene driven through the inventory form: open the crafting page, press the editor's
// button, then the page's button, then the button on that page. The result is gathered by the same
// function as for a typed line, so the two can be compared field by field.
Outcome pressed(const ButtonCase& c) {
  Gui g;
  scene(g);
  g.sam.chats();
  g.s->package<lumra::Lumra>().set_page(g.sam.ref(), "lumra:crafting");
  g.press("blockwright_gui");
  // On a page without a form this press already runs the command, so its chat is the answer to
  // keep.
  std::vector<std::string> chat = g.press(c.page);
  // An empty button name ends at its first character. With a real button, the chat of the submit
  // replaces that of opening the page.
  if (*c.button) chat = g.press(c.button, c.fields);
  return observe(g, chat);
}

TEST(GuiPages, ButtonsDoWhatTypingDoes) {
  // Unusable input is included on purpose: "two" and "abc" have to reach the command as typed, so
  // that the player gets the command's own answer. In the last line the two zeros are the y and z
  // of the scene's first corner, shown in the fields nobody touched.
  const ButtonCase cases[] = {
      // The default values.
      {"blockwright_gui_set", "blockwright_gui_set_submit", {}, "//set default:cobble"},
      {"blockwright_gui_cylinder", "blockwright_gui_cylinder_submit_solid", {},
       "//cylinder ? 10 5 2 default:cobble"},
      {"blockwright_gui_cylinder", "blockwright_gui_cylinder_submit_hollow", {},
       "//hollowcylinder ? 10 5 2 default:cobble"},
      {"blockwright_gui_copy_move", "blockwright_gui_copy_move_copy", {}, "//copy ? 10"},
      {"blockwright_gui_copy_move", "blockwright_gui_copy_move_move", {}, "//move ? 10"},
      {"blockwright_gui_stack", "blockwright_gui_stack_submit", {}, "//stack ? 3"},
      {"blockwright_gui_stretch", "blockwright_gui_stretch_submit", {}, "//stretch 3 6 4"},
      {"blockwright_gui_transpose", "blockwright_gui_transpose_submit", {}, "//transpose ? x"},
      {"blockwright_gui_flip", "blockwright_gui_flip_submit", {}, "//flip ?"},
      {"blockwright_gui_rotate", "blockwright_gui_rotate_submit", {}, "//rotate ? 90"},
      {"blockwright_gui_orient", "blockwright_gui_orient_submit", {}, "//orient 90"},
      {"blockwright_gui_save_load", "blockwright_gui_save_load_submit_save", {},
       "//save building"},
      {"blockwright_gui_param2", "blockwright_gui_param2_submit", {}, "//param2 0"},
      {"blockwright_gui_replace", "blockwright_gui_replace_submit", {},
       "//replace default:cobble default:stone"},
      {"blockwright_gui_replace", "blockwright_gui_replace_submit_inverse", {},
       "//replaceinverse default:cobble default:stone"},
      {"blockwright_gui_sphere_dome", "blockwright_gui_sphere_dome_submit_hollow", {},
       "//hollowsphere 5 default:cobble"},
      {"blockwright_gui_sphere_dome", "blockwright_gui_sphere_dome_submit_solid", {},
       "//sphere 5 default:cobble"},
      {"blockwright_gui_sphere_dome", "blockwright_gui_sphere_dome_submit_hollow_dome", {},
       "//hollowdome 5 default:cobble"},
      {"blockwright_gui_sphere_dome", "blockwright_gui_sphere_dome_submit_solid_dome", {},
       "//dome 5 default:cobble"},
      {"blockwright_gui_pyramid", "blockwright_gui_pyramid_submit_hollow", {},
       "//hollowpyramid ? 10 default:cobble"},
      {"blockwright_gui_pyramid", "blockwright_gui_pyramid_submit_solid", {},
       "//pyramid ? 10 default:cobble"},
      {"blockwright_gui_spiral", "blockwright_gui_spiral_submit", {},
       "//spiral 10 5 2 default:cobble"},
      {"blockwright_gui_cube", "blockwright_gui_cube_submit_hollow", {},
       "//hollowcube 10 5 2 default:cobble"},
      {"blockwright_gui_cube", "blockwright_gui_cube_submit_solid", {},
       "//cube 10 5 2 default:cobble"},
      {"blockwright_gui_suppress", "blockwright_gui_suppress_submit", {},
       "//suppress default:cobble"},
      {"blockwright_gui_highlight", "blockwright_gui_highlight_submit", {},
       "//highlight default:cobble"},
      // Typed values, resolved node names and the other dropdown items.
      {"blockwright_gui_set", "blockwright_gui_set_submit", {{"blockwright_gui_set_node", "stone"}},
       "//set default:stone"},
      {"blockwright_gui_stack", "blockwright_gui_stack_submit",
       {{"blockwright_gui_stack_count", "-2"}, {"blockwright_gui_stack_axis", "Y axis"}},
       "//stack y -2"},
      {"blockwright_gui_rotate", "blockwright_gui_rotate_submit",
       {{"blockwright_gui_rotate_angle", "270 degrees"}, {"blockwright_gui_rotate_axis", "Z axis"}},
       "//rotate z 270"},
      {"blockwright_gui_transpose", "blockwright_gui_transpose_submit",
       {{"blockwright_gui_transpose_axis1", "X axis"}, {"blockwright_gui_transpose_axis2", "Z axis"}},
       "//transpose x z"},
      {"blockwright_gui_param2", "blockwright_gui_param2_submit",
       {{"blockwright_gui_param2_value", "300"}}, "//param2 300"},
      {"blockwright_gui_stretch", "blockwright_gui_stretch_submit",
       {{"blockwright_gui_stretch_x", "two"}}, "//stretch two 6 4"},
      // Pages without a form.
      {"blockwright_gui_about", "", {}, "//about"},
      {"blockwright_gui_inspect", "", {}, "//inspect enable"},
      {"blockwright_gui_fixlight", "", {}, "//fixlight"},
      {"blockwright_gui_hide", "", {}, "//hide"},
      {"blockwright_gui_restore", "", {}, "//restore"},
      {"blockwright_gui_clearobjects", "", {}, "//clearobjects"},
      // The region page.
      {"blockwright_gui_region", "blockwright_gui_p_get", {}, "//p get"},
      {"blockwright_gui_region", "blockwright_gui_pos1", {}, "//pos1"},
      {"blockwright_gui_region", "blockwright_gui_reset", {}, "//reset"},
      {"blockwright_gui_region", "blockwright_gui_volume", {}, "//volume"},
      {"blockwright_gui_region", "blockwright_gui_fixedpos_pos2_submit",
       {{"blockwright_gui_fixedpos_pos2x", "5"}, {"blockwright_gui_fixedpos_pos2y", "-3"},
        {"blockwright_gui_fixedpos_pos2z", "7"}},
       "//fixedpos set2 5 -3 7"},
      {"blockwright_gui_region", "blockwright_gui_fixedpos_pos1_submit",
       {{"blockwright_gui_fixedpos_pos1x", "abc"}}, "//fixedpos set1 abc 0 0"},
  };
  for (const ButtonCase& c : cases) {
    // Names the case in a failure message, which the loop would otherwise leave open.
    SCOPED_TRACE(std::string(c.button) + " / " + c.line);
    const Outcome want = typed(c.line);
    // Two silent runs would compare equal and prove nothing. A failure here leaves the whole test,
    // so the later cases do not run.
    ASSERT_FALSE(want.chat.empty());  // every case answers something
    const Outcome got = pressed(c);
    EXPECT_EQ(got.chat, want.chat);
    // Compared inside EXPECT_TRUE so that a failure does not print both complete node lists.
    EXPECT_TRUE(got.world == want.world);
    EXPECT_EQ(got.pos1, want.pos1);
    EXPECT_EQ(got.pos2, want.pos2);
    EXPECT_EQ(got.inspect, want.inspect);
  }
}

TEST(GuiPages, SearchShowsTheNodeAndThePagesShareIt) {
  Gui g;
  g.open("blockwright_gui_set");
  auto elements = parse_form(g.form());
  // The default description resolves to the base node.
  const FormElement* image = find_element(elements, "item_image", "default:cobble");
  // ASSERT rather than EXPECT, because the pointer is dereferenced further down.
  ASSERT_NE(image, nullptr) << g.form();
  const FormElement* tip = find_element(elements, "tooltip", "Cobblestone");
  ASSERT_NE(tip, nullptr);
  // The first argument is the element's place on the form; equal places mean the tooltip belongs
  // to the image.
  EXPECT_EQ(tip->args[0], image->args[0]);

  // The page is searched by description, and the image has to change to the node it resolves to
  // while the field keeps the text as typed.
  g.press("blockwright_gui_set_search", {{"blockwright_gui_set_node", "Stone"}});
  elements = parse_form(g.form());
  EXPECT_NE(find_element(elements, "item_image", "default:stone"), nullptr) << g.form();
  EXPECT_EQ(client_fields(g.form()).at("blockwright_gui_set_node"), "Stone");

  // Enter in the field is a change too (no command runs).
  g.select({0, 0, 0}, {0, 0, 0});
  // The selection above covers the origin, so a set command started by Enter would leave a node
  // there. The air check below would then fail.
  g.press("blockwright_gui_set_search",
          {{"blockwright_gui_set_node", "Cobblestone"}, {"key_enter_field", "blockwright_gui_set_node"}});
  // The stored value is the typed description, not the node name it resolves to.
  EXPECT_EQ(g.gui.text("sam", TextValue::gui_nodename1), "Cobblestone");
  EXPECT_EQ(g.name({0, 0, 0}), "air");
  // The second round sends the form without any button, only with the Enter marker, so the change
  // is recognised from the field alone.
  engine::FormFields enter = client_fields(g.form());
  enter["blockwright_gui_set_node"] = "Stone";
  enter["key_enter_field"] = "blockwright_gui_set_node";
  g.submit(enter);
  EXPECT_EQ(g.gui.text("sam", TextValue::gui_nodename1), "Stone");
  EXPECT_EQ(g.name({0, 0, 0}), "air");

  // Back to the main page and on to another one: its own field differs in name but is filled from
  // the same stored value.
  g.press("blockwright_gui");
  g.press("blockwright_gui_sphere_dome");
  EXPECT_EQ(client_fields(g.form()).at("blockwright_gui_sphere_dome_node"), "Stone");
}

TEST(GuiPages, UnknownNodeRunsNothing) {
  Gui g;
  g.select({0, 0, 0}, {1, 0, 0});
  g.open("blockwright_gui_set");
  auto chat = g.press("blockwright_gui_set_submit", {{"blockwright_gui_set_node", "no such thing"}});
  // Neither a command's answer nor an error message is expected; the page itself shows the
  // failure.
  EXPECT_TRUE(chat.empty());
  EXPECT_EQ(g.name({0, 0, 0}), "air");
  // The values were stored and the page shows the unknown image beside the name.
  EXPECT_EQ(g.gui.text("sam", TextValue::gui_nodename1), "no such thing");
  // This text also occurs inside "item_image[", so the check means something only together with
  // the one below that rules out an item image.
  EXPECT_NE(g.form().find("image["), std::string::npos);
  EXPECT_NE(g.form().find(";1,1;blockwright_gui_unknown.png]"), std::string::npos) << g.form();
  EXPECT_EQ(g.form().find("item_image["), std::string::npos);

  // Replace: either node failing stops it.
  g.put({0, 0, 0}, "default:cobble");
  g.open("blockwright_gui_replace");
  // The first name resolves and the second does not. The cobble lies in the selection made at the
  // start, so a replace that went ahead could change it.
  g.press("blockwright_gui_replace_submit", {{"blockwright_gui_replace_search", "Cobblestone"},
                                              {"blockwright_gui_replace_replace", "nothing"}});
  EXPECT_EQ(g.name({0, 0, 0}), "default:cobble");
}

TEST(GuiPages, DropdownChangesAreStoredAndShared) {
  Gui g;
  g.select({0, 0, 0}, {0, 0, 0});
  g.open("blockwright_gui_stack");
  // A new choice alone is a change: stored at once, no command.
  engine::FormFields fields = client_fields(g.form());
  // Everything else keeps the value the form shows, so the axis is the one difference in the
  // submission.
  fields["blockwright_gui_stack_axis"] = "Y axis";
  g.submit(fields);
  // Choices are numbered from one: "X axis" is 1 and "Y axis" is 2.
  EXPECT_EQ(g.gui.choice("sam", ChoiceValue::gui_axis1), 2);
  EXPECT_EQ(g.name({0, 1, 0}), "air");

  // The Flip page shows the same axis.
  g.open("blockwright_gui_flip");
  EXPECT_EQ(client_fields(g.form()).at("blockwright_gui_flip_axis"), "Y axis");
  // An item not in the list is the look direction.
  fields = client_fields(g.form());
  fields["blockwright_gui_flip_axis"] = "W axis";
  g.submit(fields);
  EXPECT_EQ(g.gui.choice("sam", ChoiceValue::gui_axis1), 4);
}

TEST(GuiPages, TransposeStoresBothAxesAndShowsThem) {
  Gui g;
  g.put({0, 0, 0}, "default:stone");
  g.select({0, 0, 0}, {0, 1, 0});
  g.open("blockwright_gui_transpose");
  // Each dropdown has its own stored value, so the two choices must not overwrite one another; the
  // checks below read both back, first from the store and then from the form shown again.
  g.press("blockwright_gui_transpose_submit", {{"blockwright_gui_transpose_axis1", "X axis"},
                                                {"blockwright_gui_transpose_axis2", "Y axis"}});
  EXPECT_EQ(g.gui.choice("sam", ChoiceValue::gui_axis1), 1);
  EXPECT_EQ(g.gui.choice("sam", ChoiceValue::gui_axis2), 2);
  auto shown = client_fields(g.form());
  EXPECT_EQ(shown.at("blockwright_gui_transpose_axis1"), "X axis");
  EXPECT_EQ(shown.at("blockwright_gui_transpose_axis2"), "Y axis");
  // The column along y became a row along x.
  EXPECT_EQ(g.name({0, 0, 0}), "default:stone");
  // Swapping x and y turns the corner (0,1,0) into (1,0,0). The stone at the origin has equal x
  // and y and stays where it is.
  EXPECT_EQ(g.bw.pos2.at("sam"), (Pos{1, 0, 0}));
}

TEST(GuiPages, ToggleInspectTwice) {
  Gui g;
  // Opening this page is itself the command, and the page chooses between enable and disable by
  // the present state. The second opening therefore has to undo the first.
  g.open("blockwright_gui_inspect");
  EXPECT_TRUE(g.bw.inspect.count("sam"));
  g.open("blockwright_gui_inspect");
  EXPECT_FALSE(g.bw.inspect.count("sam"));
}

TEST(GuiPages, RegionPageFields) {
  Gui g;
  g.open("blockwright_gui_region");
  auto fields = client_fields(g.form());
  // With no position set the fields are blank, not 0, which would look like a real coordinate.
  for (const char* f : {"blockwright_gui_fixedpos_pos1x", "blockwright_gui_fixedpos_pos2z"})
    EXPECT_EQ(fields.at(f), "") << f;

  auto chat = g.press("blockwright_gui_fixedpos_pos1_submit",
                      {{"blockwright_gui_fixedpos_pos1x", "4"},
                       {"blockwright_gui_fixedpos_pos1y", "-2"},
                       {"blockwright_gui_fixedpos_pos1z", "9"}});
  EXPECT_EQ(chat, std::vector<std::string>{P + "position 1 set to (4,-2,9)"});
  // Shown again with the new position.
  fields = client_fields(g.form());
  EXPECT_EQ(fields.at("blockwright_gui_fixedpos_pos1x"), "4");
  EXPECT_EQ(fields.at("blockwright_gui_fixedpos_pos1y"), "-2");
  EXPECT_EQ(fields.at("blockwright_gui_fixedpos_pos1z"), "9");
  // Setting position 1 must not fill in the fields of position 2.
  EXPECT_EQ(fields.at("blockwright_gui_fixedpos_pos2x"), "");

  // Only x is replaced; y and z are sent as shown, -2 and 9. The command refuses the whole line,
  // so the earlier position has to survive unchanged.
  chat = g.press("blockwright_gui_fixedpos_pos1_submit", {{"blockwright_gui_fixedpos_pos1x", "abc"}});
  EXPECT_EQ(chat, std::vector<std::string>{P + "invalid usage"});
  EXPECT_EQ(g.bw.pos1.at("sam"), (Pos{4, -2, 9}));

  // Enter in a coordinate field does nothing.
  engine::FormFields enter = client_fields(g.form());
  enter["blockwright_gui_fixedpos_pos1x"] = "1";
  enter["key_enter_field"] = "blockwright_gui_fixedpos_pos1x";
  // If Enter ran the command, x would become 1, as all three fields hold valid numbers.
  g.submit(enter);
  EXPECT_EQ(g.bw.pos1.at("sam"), (Pos{4, -2, 9}));
}

TEST(GuiPages, SaveLoadStoresTheNameOnlyWhenRun) {
  Gui g;
  g.open("blockwright_gui_save_load");
  engine::FormFields enter = client_fields(g.form());
  enter["blockwright_gui_save_filename"] = "house";
  enter["key_enter_field"] = "blockwright_gui_save_filename";
  g.submit(enter);
  // Unlike the node name fields, this one does not store its text on Enter: the default name is
  // still there.
  EXPECT_EQ(g.gui.text("sam", TextValue::gui_filename), "building");

  // Running a command from the page is what stores the name, and the form shown afterwards has to
  // carry it.
  g.press("blockwright_gui_save_load_submit_allocate", {{"blockwright_gui_save_filename", "house"}});
  EXPECT_EQ(g.gui.text("sam", TextValue::gui_filename), "house");
  EXPECT_EQ(client_fields(g.form()).at("blockwright_gui_save_filename"), "house");
}

TEST(GuiPages, LargeOperationsAskForConfirmation) {
  Gui g;
  // 40 along x, 1 along y and 500 along z: 40 * 1 * 500 = 20000.
  g.select({0, 0, 0}, {39, 0, 499});  // 20000 nodes
  g.open("blockwright_gui_set");
  auto chat = g.press("blockwright_gui_set_submit");
  EXPECT_EQ(chat, std::vector<std::string>{P + "WARNING: this operation could affect up to 20000 "
                                               "nodes; type //y to continue or //n to cancel"});
  // The warning alone must leave the world untouched; the nodes appear only after the typed
  // confirmation.
  EXPECT_EQ(g.name({0, 0, 0}), "air");
  g.sam.chat("//y");
  EXPECT_EQ(g.name({0, 0, 0}), "default:cobble");
  // The opposite corner is checked too, so that an operation stopping partway would be noticed.
  EXPECT_EQ(g.name({39, 0, 499}), "default:cobble");
}

}  // namespace
