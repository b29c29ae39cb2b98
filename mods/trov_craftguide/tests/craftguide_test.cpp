// The craft guide: which items it lists, search, paging, recipe drawings, group slots,
// usages, and clicks that have nothing to act on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/testing/test_server.h"
#include "mods/lumra/lumra.h"
#include "mods/trov_craftguide/trov_craftguide.h"

namespace {

using engine::CraftRecipe;
using engine::FormFields;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

const std::string PAGE = trov_craftguide::TrovCraftguide::PAGE;

// Plain substring search, so the brackets, semicolons and backslashes of form text need no special
// treatment in the expected pieces.
bool has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

void item(engine::Server& s, const char* name, const char* description,
          engine::Groups groups = {}) {
  engine::ItemDef def;
  def.description = description;
  def.groups = std::move(groups);
  s.content().register_craftitem(name, std::move(def));
}

// Leaves the type at its default, unlike shapeless. The outer list holds rows: {{"a"}, {"b"}} is
// one column two high, {{"a", "b"}} one row two wide.
CraftRecipe shaped(const char* output, std::vector<std::vector<std::string>> rows) {
  CraftRecipe r;
  r.output = output;
  r.recipe = std::move(rows);
  return r;
}

CraftRecipe shapeless(const char* output, std::vector<std::string> items) {
  CraftRecipe r;
  r.type = CraftRecipe::Type::Shapeless;
  r.output = output;
  r.items = std::move(items);
  return r;
}

// A small world of items and recipes covering every kind of drawing.
void register_world(engine::Server& s) {
  item(s, "test:log", "Oak Log");
  item(s, "test:plank", "Wooden Plank", {{"planks", 1}});
  item(s, "test:stick", "Stick");
  item(s, "test:box", "Box");
  item(s, "test:ore", "Iron Lump");
  item(s, "test:bar", "Iron Bar");
  item(s, "test:mix", "Trail Mix");
  item(s, "test:row", "Fence Row");
  item(s, "test:long", "Long Beam");
  // Has a recipe and a usage, but its group keeps it out of the guide. The recipe for
  // "test:secret_use" still shows that item in the list, although its only ingredient is hidden.
  item(s, "test:secret", "Secret", {{"not_in_craft_guide", 1}});
  item(s, "test:secret_use", "Secret Use");
  item(s, "test:lonely", "Lonely");
  item(s, "test:rose", "Rose", {{"flower", 1}, {"color_red", 1}});
  item(s, "test:red_dye", "Red Dye");
  // Its one recipe needs "test:nowhere", which is never registered here, and the item is missing
  // from the expected list.
  item(s, "test:broken", "Broken");
  // Has a valid recipe but an empty description, and is not listed either. Its recipe must not
  // count as a usage of the log or the ore.
  item(s, "test:nameless", "");

  auto& crafts = s.content().crafts();
  crafts.register_craft(shaped("test:plank 4", {{"test:log"}}));
  crafts.register_craft(shapeless("test:plank", {"test:stick", "test:stick"}));
  // The group slots make this a usage of the plank, although the recipe never names "test:plank".
  crafts.register_craft(shaped("test:stick 4", {{"group:planks"}, {"group:planks"}}));
  // Names the plank twice, once by group and once directly, to check that a recipe counts as one
  // usage however many of its slots match.
  crafts.register_craft(shaped("test:box", {{"group:planks", "test:plank"}}));
  CraftRecipe cooking;
  cooking.type = CraftRecipe::Type::Cooking;
  cooking.output = "test:bar";
  cooking.items = {"test:ore"};
  cooking.cooktime = 5;
  crafts.register_craft(cooking);
  crafts.register_craft(
      shapeless("test:mix", {"test:log", "test:plank", "test:stick", "test:ore", "test:rose"}));
  crafts.register_craft(shaped("test:row", {{"test:log", "test:log", "test:log"}}));
  // Four wide, one more than the drawing has room for, so the guide shows a message in place of
  // the grid.
  crafts.register_craft(shaped("test:long", {{"test:log", "test:log", "test:log", "test:log"}}));
  crafts.register_craft(shaped("test:secret", {{"test:ore", "test:ore"}}));
  crafts.register_craft(shapeless("test:secret_use", {"test:secret"}));
  crafts.register_craft(shapeless("test:red_dye", {"group:flower,color_red"}));
  crafts.register_craft(shapeless("test:broken", {"test:nowhere"}));
  crafts.register_craft(shapeless("test:nameless", {"test:log", "test:ore"}));
  // A fuel entry has no output. It shows up as a line in the log's tooltip and not among the log's
  // four usages: plank, mix, row and long.
  CraftRecipe fuel;
  fuel.type = CraftRecipe::Type::Fuel;
  fuel.items = {"test:log"};
  fuel.burntime = 10;
  crafts.register_craft(fuel);
}

struct Guide {
  // Members are built in this order and destroyed in reverse. The player and the page package both
  // come from the server, so the server has to stay first.
  TestServer s{TestOptions{.packages = {"trov_craftguide"}, .load = register_world}};
  TestPlayer sam = s.join("sam");
  lumra::Lumra& lumra = s->package<lumra::Lumra>();

  // Puts the guide's page on show, so that form() reads this page and submitted fields reach its
  // handler.
  Guide() { lumra.set_page(sam.ref(), PAGE); }
  std::string form() { return sam.ref().get_inventory_formspec(); }
  Guide& submit(const FormFields& fields) {
    sam.submit("", fields);
    return *this;
  }
  // Sends an empty filter along with the button, as a form with a text field does. The handler
  // must not take that for a search, or each click would wipe the filter in use.
  Guide& click(const std::string& element) { return submit({{element, ""}, {"filter", ""}}); }
  // Imitates pressing Enter in the search field: the handler searches because key_enter_field
  // names "filter", not because a filter text is present.
  Guide& search(const std::string& text) {
    return submit({{"filter", text}, {"key_enter_field", "filter"}});
  }
  // The names of the item buttons in the grid (above the recipe area), in order.
  std::vector<std::string> grid() {
    std::string f = form();
    // Buttons in the recipe area have the same size and would match the tag below, so the text is
    // cut where that area begins.
    f = f.substr(0, f.find("container["));
    std::vector<std::string> names;
    const std::string tag = ";1.05,1.05;";
    for (size_t at = f.find(tag); at != std::string::npos; at = f.find(tag, at + 1)) {
      // After the tag come the item and then the button's name, each ended by a semicolon. In
      // "item_image_button[0,0;1.05,1.05;test:bar;test:bar;]" the first "test:bar" is skipped and
      // the second is kept.
      const size_t item_end = f.find(';', at + tag.size());
      const size_t name_end = f.find(';', item_end + 1);
      names.push_back(f.substr(item_end + 1, name_end - item_end - 1));
    }
    return names;
  }
  // The recipe area of the form.
  std::string recipe_area() {
    std::string f = form();
    const size_t at = f.find("container[0,5.6]");
    return at == std::string::npos ? "" : f.substr(at);
  }
};

// Leaves out "test:secret" (hidden by its group), "test:lonely" (in no recipe), "test:broken"
// (unknown ingredient) and "test:nameless" (no description). The ore and the rose have no recipe
// and are here for their usages alone.
const std::vector<std::string> ALL_LISTED = {
    "test:bar",   "test:box",     "test:log",  "test:long", "test:mix",        "test:ore",
    "test:plank", "test:red_dye", "test:rose", "test:row",  "test:secret_use", "test:stick"};

TEST(Craftguide, ListsItemsWithRecipesOrUsagesInByteOrder) {
  Guide g;
  EXPECT_EQ(g.grid(), ALL_LISTED);
  const std::string form = g.form();
  EXPECT_EQ(form.rfind("size[8,9.1]", 0), 0u) << form;
  EXPECT_FALSE(has(form, "list[current_player;main;")) << "no player-inventory block";
  EXPECT_TRUE(has(form, "item_image_button[0,0;1.05,1.05;test:bar;test:bar;]"));
  // The stick is the twelfth item, index 11. With 8 buttons to a row that is column 3 of row 1,
  // both counted from 0.
  EXPECT_TRUE(has(form, "item_image_button[3,1;1.05,1.05;test:stick;test:stick;]")) << form;
}

TEST(Craftguide, Search) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"plank", {"test:plank"}},
      {"IRON", {"test:bar", "test:ore"}},                     // descriptions, any case
      {"test:r", {"test:red_dye", "test:rose", "test:row"}},  // names
      {"o",
       {"test:bar", "test:box", "test:log", "test:long", "test:ore", "test:plank", "test:rose",
        "test:row"}},
      {"nothing like it", {}},
      {"", ALL_LISTED},
  };
  for (const Case& c : cases) {
    Guide g;
    // Makes the next search differ from the stored filter. Without it the case with empty text
    // would equal the starting filter, and the handler would return before searching.
    g.search("something else");
    g.search(c.text);
    EXPECT_EQ(g.grid(), c.expected) << c.text;
    // The field shows the stored, lowercase filter: after "IRON" it holds "iron".
    EXPECT_TRUE(has(g.form(), "field[0.3,4.2;2.8,1.2;filter;;" + engine::to_lower(c.text) + "]"))
        << c.text;
    EXPECT_EQ(has(g.form(), "label[3,2;No items to show.]"), c.expected.empty()) << c.text;
  }
}

TEST(Craftguide, SearchingTheSameTextAgainDoesNothing) {
  Guide g;
  g.search("iron");
  // Takes away the events of the first search, so that the check below sees only what the repeated
  // one sends.
  g.sam.events();
  g.search("Iron");
  EXPECT_TRUE(g.sam.events("inventory_formspec").empty());
  // Shows that the test can fail: a different text does send a new form.
  g.search("log");
  EXPECT_FALSE(g.sam.events("inventory_formspec").empty());
}

TEST(Craftguide, TheFilterIsEscapedInTheForm) {
  Guide g;
  // Unescaped, this text would close the filter field at its "]" and add a second field to the
  // form.
  g.search("a];field[0,0;1,1;x;;y");
  EXPECT_TRUE(has(g.form(), "filter;;a\\]\\;field\\[0\\,0\\;1\\,1\\;x\\;\\;y]")) << g.form();
  EXPECT_FALSE(has(g.form(), "field[0,0;1,1;x;;y]"));
}

TEST(Craftguide, LongFiltersAreCutAtACharacterBoundary) {
  // 127 bytes, then a two-byte character that would cross the limit, then more text.
  const std::string kept(127, 'o');
  Guide g;
  // The two-byte character would fill bytes 128 and 129, past the limit of 128. It is dropped
  // whole, leaving 127 bytes instead of half a character.
  g.search(kept + "\xC3\xA9" + std::string(10000, 'x'));
  EXPECT_TRUE(has(g.form(), "filter;;" + kept + "]")) << g.form().size();
  EXPECT_TRUE(g.grid().empty());
}

// A guide over `count` items that each make themselves.
std::vector<std::string> paging_items(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    // The leading zero makes byte order follow the numbers: "test:i02" sorts before "test:i10",
    // and "test:i32" comes last of 33.
    names.push_back(std::string("test:i") + (i < 10 ? "0" : "") + std::to_string(i));
  }
  return names;
}

TEST(Craftguide, Paging) {
  struct Case {
    int items;
    std::vector<std::string> clicks;
    int page;
    int pages;
  };
  // A page holds 32 items, so 33 need two pages and 32 fit on one. With a single page, next and
  // prev leave the number at 1, and an empty list still reads "1 / 1".
  const Case cases[] = {
      {33, {}, 1, 2},       {33, {"next"}, 2, 2}, {33, {"next", "next"}, 1, 2},
      {33, {"prev"}, 2, 2}, {32, {"next"}, 1, 1}, {32, {"prev"}, 1, 1},
      {0, {"next"}, 1, 1},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> names = paging_items(c.items);
    TestServer s(TestOptions{.packages = {"trov_craftguide"}, .load = [&](engine::Server& srv) {
                               for (const auto& n : names) {
                                 item(srv, n.c_str(), "Thing");
                                 // Each item is made from itself, which gives it a recipe and so a
                                 // place in the list without any further items.
                                 srv.content().crafts().register_craft(
                                     shapeless((n + " 2").c_str(), {n}));
                               }
                             }});
    TestPlayer sam = s.join("sam");
    s->package<lumra::Lumra>().set_page(sam.ref(), PAGE);
    for (const auto& click : c.clicks) sam.submit("", {{click, ""}});
    const std::string form = sam.ref().get_inventory_formspec();
    const std::string label = "label[5.8,3.15;" +
                              engine::colorize("yellow", std::to_string(c.page)) + " / " +
                              std::to_string(c.pages) + "]";
    EXPECT_TRUE(has(form, label)) << c.items << " items, page " << c.page;
    // Page 2 of 33 holds just the last item, drawn in the first cell again.
    if (c.items == 33 && c.page == 2) {
      EXPECT_TRUE(has(form, "item_image_button[0,0;1.05,1.05;test:i32;test:i32;]"));
    }
  }
}

TEST(Craftguide, RecipeDrawings) {
  struct Case {
    const char* item;
    std::vector<std::string> pieces;
  };
  // Narrow recipes sit against the right edge of the three columns: a single ingredient is at x 2,
  // next to the arrow at x 3. A group slot's button is named after the item, a dot and the groups
  // joined by "+", in the recipe's order. The product's button shows the count, as in "test:stick
  // 4", but is named "test:stick", so clicking it finds the item.
  const Case cases[] = {
      // Five shapeless ingredients: 3 wide, two rows from y 0.
      {"test:mix",
       {"label[5.5,1;Recipe 1 of 1]", "item_image_button[0,0;1.05,1.05;test:log;test:log;]",
        "item_image_button[2,0;1.05,1.05;test:stick;test:stick;]",
        "item_image_button[0,1;1.05,1.05;test:ore;test:ore;]",
        "item_image_button[1,1;1.05,1.05;test:rose;test:rose;]",
        "image[3.2,0.5;0.5,0.5;craftguide_shapeless.png]", "tooltip[3.2,0.5;0.5,0.5;Shapeless]",
        "image[3,1;1,1;lumra_crafting_arrow.png]",
        "item_image_button[4,1;1.05,1.05;test:mix;test:mix;]"}},
      // A single row is drawn at y 1.
      {"test:row",
       {"item_image_button[0,1;1.05,1.05;test:log;test:log;]",
        "item_image_button[2,1;1.05,1.05;test:log;test:log;]"}},
      // Cooking: one slot, the furnace image and the time.
      {"test:bar",
       {"item_image_button[2,1;1.05,1.05;test:ore;test:ore;]",
        "image[3.2,0.5;0.5,0.5;craftguide_furnace.png]",
        "tooltip[3.2,0.5;0.5,0.5;" +
            engine::formspec_escape("Cooking time: " + engine::colorize("yellow", "5")) + "]"}},
      {"test:long", {"label[0,1;Recipe is too big to be displayed.]"}},
      // A group slot shows its representative with the "G" label.
      {"test:stick",
       {"item_image_button[2,0;1.05,1.05;test:plank;test:plank.planks;\nG]",
        "tooltip[test:plank.planks;" +
            engine::formspec_escape("Any item belonging to the group(s): " +
                                    engine::colorize("yellow", "planks")) +
            "]",
        "item_image_button[4,1;1.05,1.05;test:stick 4;test:stick;]"}},
      {"test:red_dye",
       {"item_image_button[2,1;1.05,1.05;test:rose;test:rose.flower+color_red;\nG]",
        "tooltip[test:rose.flower+color_red;Any red flower]"}},
  };
  for (const Case& c : cases) {
    Guide g;
    g.click(c.item);
    const std::string area = g.recipe_area();
    for (const auto& piece : c.pieces)
      EXPECT_TRUE(has(area, piece)) << c.item << ": " << piece << "\n" << area;
  }
}

TEST(Craftguide, FuelTooltip) {
  Guide g;
  EXPECT_TRUE(
      has(g.form(), "tooltip[test:log;" +
                        engine::formspec_escape("Oak Log\n" + engine::colorize("orange", "Fuel")) +
                        "]"))
      << g.form();
  // The ore is no fuel, and a button with nothing to add gets no tooltip of its own.
  EXPECT_FALSE(has(g.form(), "tooltip[test:ore;"));
}

TEST(Craftguide, ClickingTogglesRecipesAndUsages) {
  struct Case {
    const char* item;
    std::vector<std::string> labels;  // after each click
  };
  // An odd click shows recipes and an even one usages. The plank has two recipes, from the log and
  // from sticks, and its third click returns to the first of them.
  const Case cases[] = {
      {"test:plank", {"Recipe 1 of 2", "Usage 1 of 3", "Recipe 1 of 2"}},
      {"test:log",
       {"No recipes.\nClick again to show usages.", "Usage 1 of 4",
        "No recipes.\nClick again to show usages."}},
      {"test:bar", {"Recipe 1 of 1", "No usages.\nClick again to show recipes."}},
      // Hidden from the guide: neither recipes nor usages.
      {"test:secret",
       {"No recipes.\nClick again to show usages.", "No usages.\nClick again to show recipes."}},
      {"test:lonely", {"No recipes.\nClick again to show usages."}},
  };
  for (const Case& c : cases) {
    Guide g;
    for (const auto& expected : c.labels) {
      g.click(c.item);
      EXPECT_TRUE(has(g.recipe_area(), engine::formspec_escape(expected)))
          << c.item << ": " << expected << "\n"
          << g.recipe_area();
    }
  }
}

TEST(Craftguide, ClickingAGroupSlotShowsTheRepresentative) {
  Guide g;
  g.click("test:stick");
  // The button's name carries the group after the dot. The handler cuts it off and looks up
  // "test:plank", whose first recipe makes 4.
  g.click("test:plank.planks");
  EXPECT_TRUE(has(g.recipe_area(), "item_image_button[4,1;1.05,1.05;test:plank 4;test:plank;]"))
      << g.recipe_area();
}

TEST(Craftguide, UsagesFromGroupsAndItemsCountOncePerRecipe) {
  Guide g;
  // The second click on the same item switches from its recipes to its usages.
  g.click("test:plank").click("test:plank");
  // The stick (through its group), the box (item and group slot: once) and the mix.
  EXPECT_TRUE(has(g.recipe_area(), "Usage 1 of 3"));
  EXPECT_TRUE(has(g.recipe_area(), "item_image_button[2,0;1.05,1.05;test:plank;test:plank;]"))
      << "the group slot of the usage holds the item itself\n"
      << g.recipe_area();
  // Usages are browsed with the same buttons and position as recipes. The stick's usage comes
  // first and the box's second.
  g.submit({{"recipe_next", ""}});
  EXPECT_TRUE(has(g.recipe_area(), "Usage 2 of 3"));
  EXPECT_TRUE(has(g.recipe_area(), "test:box")) << g.recipe_area();

  Guide h;
  h.click("test:ore").click("test:ore");
  EXPECT_TRUE(has(h.recipe_area(), "Usage 1 of 2")) << "the hidden item's recipe is no usage";
}

TEST(Craftguide, RecipeBrowsingWraps) {
  struct Case {
    std::vector<std::string> moves;
    const char* expected;
  };
  // The plank has two recipes, so next from 2 goes to 1 and prev from 1 goes to 2.
  const Case cases[] = {
      {{"recipe_next"}, "Recipe 2 of 2"},
      {{"recipe_next", "recipe_next"}, "Recipe 1 of 2"},
      {{"recipe_prev"}, "Recipe 2 of 2"},
  };
  for (const Case& c : cases) {
    Guide g;
    g.click("test:plank");
    EXPECT_TRUE(has(g.recipe_area(),
                    "image_button[6.2,1.6;0.8,0.8;craftguide_next_icon.png;recipe_next;]"));
    for (const auto& m : c.moves) g.submit({{m, ""}});
    EXPECT_TRUE(has(g.recipe_area(), c.expected)) << c.expected;
  }
}

TEST(Craftguide, RecipeButtonsWithoutRecipesChangeNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> clicks_before;
  };
  // The first case has no recipe list because no item was clicked; the others have clicked an item
  // whose lookup found nothing. The handler has to stop before stepping in all three.
  const Case cases[] = {
      {"nothing clicked yet", {}},
      {"an item without recipes", {"test:log"}},
      {"an item without usages", {"test:bar", "test:bar"}},
  };
  for (const Case& c : cases) {
    for (const char* button : {"recipe_next", "recipe_prev"}) {
      Guide g;
      for (const auto& click : c.clicks_before) g.click(click);
      const std::string before = g.form();
      g.s.log().start_capture();
      // Drops the events of the earlier clicks, so that an empty result below means the button
      // itself sent no form.
      g.sam.events();
      g.submit({{button, ""}});
      EXPECT_EQ(g.form(), before) << c.what << " " << button;
      EXPECT_TRUE(g.sam.events("inventory_formspec").empty()) << c.what << " " << button;
      EXPECT_FALSE(g.s.log().captured_contains(engine::LogLevel::Error, ""))
          << c.what << " " << button;
    }
  }
}

TEST(Craftguide, ClearResetsTheView) {
  Guide g;
  g.search("iron");
  g.click("test:bar");
  g.submit({{"clear", ""}});
  EXPECT_EQ(g.grid(), ALL_LISTED);
  // With no item clicked the area is an empty container, without even the "No recipes." message.
  EXPECT_EQ(g.recipe_area(), "container[0,5.6]container_end[]");
  EXPECT_TRUE(has(g.form(), "filter;;]"));
}

TEST(Craftguide, StateLastsAcrossPagesUntilLeave) {
  Guide g;
  g.search("iron");
  g.click("test:bar");
  // Going to another page and back keeps the filter and the clicked item, as the state belongs to
  // the player and not to the open page.
  g.lumra.set_page(g.sam.ref(), "lumra:crafting");
  g.lumra.set_page(g.sam.ref(), PAGE);
  EXPECT_EQ(g.grid(), (std::vector<std::string>{"test:bar", "test:ore"}));
  EXPECT_TRUE(has(g.recipe_area(), "Recipe 1 of 1"));

  g.sam.leave();
  // The returning player has the same name, which is the key of the state, so a full list here
  // proves that the old state was dropped.
  TestPlayer back = g.s.join("sam");
  g.lumra.set_page(back.ref(), PAGE);
  EXPECT_EQ(g.grid(), ALL_LISTED);
}

TEST(Craftguide, TheBaseGroupItemRepresentsItsGroup) {
  TestServer s({"default", "trov_craftguide"});
  TestPlayer sam = s.join("sam");
  s->package<lumra::Lumra>().set_page(sam.ref(), PAGE);
  // Uses the items of "default" instead of the small test world. The stick's recipe has one slot
  // for the group "wood", drawn as "default:wood" with the tooltip from the guide's own group
  // names.
  sam.submit("", {{"default:stick", ""}});
  const std::string form = sam.ref().get_inventory_formspec();
  EXPECT_TRUE(has(form, "item_image_button[2,1;1.05,1.05;default:wood;default:wood.wood;\nG]"))
      << form;
  EXPECT_TRUE(has(form, "tooltip[default:wood.wood;Any wood planks]"));
  sam.submit("", {{"default:wood.wood", ""}});
  EXPECT_TRUE(has(sam.ref().get_inventory_formspec(),
                  "item_image_button[4,1;1.05,1.05;default:wood 4;default:wood;]"));
}

}  // namespace
