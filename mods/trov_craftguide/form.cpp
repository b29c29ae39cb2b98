// The guide's part of the inventory form: the item grid with search and paging, and the
// recipe drawing of the clicked item.

#include <algorithm>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/trov_craftguide/trov_craftguide.h"

namespace trov_craftguide {

namespace {

// Builds the form as one string of elements, each helper returning a piece to append. get_formspec
// is the entry: it first brings the page number into range, draws the item grid, then does the
// same for the recipe number before recipe_fs reads it. Both parts draw their items through
// item_button_fs, which also decides on the tooltip. Element names carry the item name, so a click
// can be traced back to its item.
constexpr int ITEMS_PER_PAGE = 32;

std::string num(double v) { return engine::format_number(v); }

// Strips the count from an item string: "tnt:gunpowder 5" becomes "tnt:gunpowder".
std::string first_word(const std::string& text) {
  const size_t end = text.find(' ');
  return end == std::string::npos ? text : text.substr(0, end);
}

std::string image_button(double x, double y, const std::string& image, const std::string& name) {
  return "image_button[" + num(x) + "," + num(y) + ";0.8,0.8;" + image + ";" + name + ";]";
}

// Just the text is escaped. The name goes in as given and must equal the element's name for the
// tip to belong to it.
std::string tooltip(const std::string& name, const std::string& text) {
  return "tooltip[" + name + ";" + engine::formspec_escape(text) + "]";
}

std::string label(double x, double y, const std::string& text) {
  return "label[" + num(x) + "," + num(y) + ";" + engine::formspec_escape(text) + "]";
}

}  // namespace

// `groups` is null for a plain item and otherwise lists the groups the shown item stands for.
// `item` may carry a count, which stays in the button but is cut off for the fuel lookup.
std::string TrovCraftguide::item_button_fs(double x, double y, const std::string& item,
                                           const std::string& element_name,
                                           const std::vector<std::string>* groups) const {
  std::string out = "item_image_button[" + num(x) + "," + num(y) + ";1.05,1.05;" + item + ";" +
                    element_name + ";" + (groups ? "\n" + S_("G") : std::string()) + "]";

  std::string tip;
  if (groups) {
    // The table is looked up by the sorted, comma-joined groups, so "b,a" and "a,b" find the same
    // text. The fallback below keeps the recipe's own order.
    std::vector<std::string> sorted = *groups;
    std::sort(sorted.begin(), sorted.end());
    if (auto it = group_names_.find(engine::join(sorted, ",")); it != group_names_.end()) {
      tip = it->second;
    } else {
      std::vector<std::string> coloured;
      for (const auto& g : *groups) coloured.push_back(engine::colorize("yellow", g));
      tip = S_("Any item belonging to the group(s): @1", engine::join(coloured, ", "));
    }
  } else {
    const engine::ContentRegistry& content = server().content();
    const std::string name = first_word(item);
    const engine::CraftResult fuel = content.crafts().get_craft_result(
        engine::CraftMethod::Fuel, 1, {engine::ItemStack(name)}, content);
    // A burning time above 0 marks a fuel. Other plain items leave `tip` empty and get no tooltip
    // element.
    if (fuel.time > 0) {
      const engine::ItemDef* def = content.find_item(name);
      tip = (def ? def->description : std::string("Unknown Item")) + "\n" +
            engine::colorize("orange", S_("Fuel"));
    }
  }
  if (!tip.empty()) out += tooltip(element_name, tip);
  return out;
}

// Needs a non-empty recipe list and `rnum` between 1 and its size; get_formspec sees to both
// before calling.
std::string TrovCraftguide::recipe_fs(const GuideState& state) const {
  const Recipes& recipes = *state.recipes;
  const engine::CraftRecipeInfo& recipe = recipes[size_t(state.rnum - 1)];

  int width = recipe.width;
  int cooktime = 0;
  bool shapeless = false;
  const bool cooking = recipe.method == engine::CraftMethod::Cooking;
  int highest = 0;  // the highest slot number holding an ingredient
  int count = 0;
  for (size_t i = 0; i < recipe.items.size(); ++i)
    if (!recipe.items[i].empty()) {
      highest = int(i) + 1;
      ++count;
    }
  // For cooking, the recipe's width field holds the cooking time, so it is saved and replaced by a
  // one-column grid. Otherwise a width of 0 means shapeless, laid out as squarely as the count
  // allows: 1 ingredient takes one column, 2 to 4 take two, more take three.
  if (cooking) {
    cooktime = width;
    width = 1;
  } else if (width == 0) {
    shapeless = true;
    width = count <= 1 ? 1 : count <= 4 ? 2 : 3;
  }

  const std::string total = std::to_string(recipes.size());
  const std::string position = std::to_string(state.rnum);
  std::string out = label(5.5, 1,
                          state.show_usages ? S_("Usage @1 of @2", position, total)
                                            : S_("Recipe @1 of @2", position, total));
  if (recipes.size() > 1) {
    out += image_button(5.5, 1.6, "craftguide_prev_icon.png", "recipe_prev");
    out += image_button(6.2, 1.6, "craftguide_next_icon.png", "recipe_next");
    out += tooltip("recipe_prev", S_("Previous recipe"));
    out += tooltip("recipe_next", S_("Next recipe"));
  }

  // Rounds up, and counts to the last filled slot so that trailing empty slots add no row: slot 4
  // at width 3 gives (4 + 2) / 3 = 2 rows.
  const int rows = (highest + width - 1) / width;
  // Returns with the heading and the arrows already in `out`, so the player can still page to
  // another recipe.
  if (width > 3 || rows > 3) return out + label(0, 1, S_("Recipe is too big to be displayed."));

  // Pushes the grid right, against the arrow at x = 3: width 2 fills columns 1 and 2. A single row
  // is lowered to y = 1, level with the arrow and the output.
  const int base_x = 3 - width;
  const int base_y = rows == 1 ? 1 : 0;
  for (size_t i = 0; i < recipe.items.size(); ++i) {
    const std::string& ingredient = recipe.items[i];
    if (ingredient.empty()) continue;
    // Slots run row by row: index 4 at width 3 lands in column 1 of the second row.
    const double x = base_x + int(i) % width;
    const double y = base_y + int(i) / width;
    if (ingredient.starts_with("group:")) {
      const std::vector<std::string> groups = engine::split(ingredient.substr(6), ",");
      const std::string item = groups_to_item(groups);
      // Joins the item and its groups into one name, such as "default:wood.wood", which tells a
      // group slot from a plain button for the same item.
      const std::string element = engine::formspec_escape(item + "." + engine::join(groups, "+"));
      out += item_button_fs(x, y, item, element, &groups);
    } else {
      out += item_button_fs(x, y, ingredient, ingredient, nullptr);
    }
  }

  if (shapeless || cooking) {
    out += std::string("image[3.2,0.5;0.5,0.5;craftguide_") +
           (shapeless ? "shapeless" : "furnace") + ".png]";
    const std::string tip =
        shapeless ? S_("Shapeless")
                  : S_("Cooking time: @1", engine::colorize("yellow", std::to_string(cooktime)));
    out += "tooltip[3.2,0.5;0.5,0.5;" + engine::formspec_escape(tip) + "]";
  }
  out += "image[3,1;1,1;lumra_crafting_arrow.png]";
  // The button shows the output with its count, while the element name is the bare item name.
  out += item_button_fs(4, 1, recipe.output, first_word(recipe.output), nullptr);
  return out;
}

std::string TrovCraftguide::get_formspec(engine::ObjectRef player) {
  GuideState& state = state_of(player);
  const int n = int(state.items.size());
  // Rounds up: 33 items give 64 / 32 = 2 pages. An empty list still counts as one page, which
  // keeps the bounds of the clamp below in order. The clamp also catches a page number left over
  // from a longer list.
  state.pagemax = std::max(1, (n + ITEMS_PER_PAGE - 1) / ITEMS_PER_PAGE);
  state.pagenum = std::clamp(state.pagenum, 1, state.pagemax);

  std::string out = "style_type[item_image_button;padding=2]";
  out += "field[0.3,4.2;2.8,1.2;filter;;" + engine::formspec_escape(state.filter) + "]";
  out += "field_close_on_enter[filter;false]";
  out += label(5.8, 3.15,
               engine::colorize("yellow", std::to_string(state.pagenum)) + " / " +
                   std::to_string(state.pagemax));
  out += image_button(2.63, 4.05, "craftguide_search_icon.png", "search");
  out += image_button(3.25, 4.05, "craftguide_clear_icon.png", "clear");
  out += image_button(5, 4.05, "craftguide_prev_icon.png", "prev");
  out += image_button(7.25, 4.05, "craftguide_next_icon.png", "next");
  out += tooltip("search", S_("Search"));
  out += tooltip("clear", S_("Reset"));
  out += tooltip("prev", S_("Previous page"));
  out += tooltip("next", S_("Next page"));

  if (n == 0) {
    out += label(3, 2, S_("No items to show."));
  } else {
    const int first = (state.pagenum - 1) * ITEMS_PER_PAGE;
    for (int i = 0; i < ITEMS_PER_PAGE && first + i < n; ++i) {
      const std::string& item = state.items[size_t(first + i)];
      // Eight columns by four rows make up a page; i = 9 is placed at x = 1, y = 1.
      out += item_button_fs(i % 8, i / 8, item, item, nullptr);
    }
  }

  out += "container[0,5.6]";
  // An item without recipes or usages still gets a message, as long as `prev_item` is set; with no
  // item chosen the container stays empty.
  if (state.recipes && !state.recipes->empty()) {
    state.rnum = std::clamp(state.rnum, 1, int(state.recipes->size()));
    out += recipe_fs(state);
  } else if (state.prev_item) {
    out += label(2, 1,
                 state.show_usages ? S_("No usages.") + "\n" + S_("Click again to show recipes.")
                                   : S_("No recipes.") + "\n" + S_("Click again to show usages."));
  }
  out += "container_end[]";
  return out;
}

}  // namespace trov_craftguide
