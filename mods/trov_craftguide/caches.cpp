// The recipe and usage caches, built once after every package has loaded, and the search
// over the listed items.

#include <algorithm>
#include <set>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/trov_craftguide/trov_craftguide.h"

namespace trov_craftguide {

namespace {

// Turns the registered recipes into two lookups, one by output and one by ingredient, and searches
// the items found in either. build_caches takes the recipes of each shown item, leaves out those
// with an unknown ingredient, and passes the rest to cache_usages before storing them. The caches
// are a snapshot, so items and recipes must be registered before they are built. run_search then
// works on the sorted item list alone.
constexpr std::string_view GROUP_PREFIX = "group:";

bool is_group(std::string_view ingredient) { return ingredient.starts_with(GROUP_PREFIX); }

std::vector<std::string> group_list(std::string_view ingredient) {
  return engine::split(ingredient.substr(GROUP_PREFIX.size()), ",");
}

// An item must carry all the groups, with any rating but 0; an empty list matches every item.
bool has_groups(const engine::ItemDef& def, const std::vector<std::string>& groups) {
  for (const auto& g : groups)
    if (engine::group_rating(def.groups, g) == 0) return false;
  return true;
}

}  // namespace

bool TrovCraftguide::is_shown(std::string_view item) const {
  const engine::ItemDef* def = server().content().find_item(item);
  return def && engine::group_rating(def->groups, "not_in_craft_guide") != 1 &&
         !def->description.empty();
}

// A single group tries its stereotype, then the item of that name in "default:", so "wood" looks
// for "default:wood". Several groups go straight to the scan, where the first match in
// item_names() order wins. With no match, ":unknown" makes get_craftable_recipes drop the recipe,
// as long as no item bears that name.
std::string TrovCraftguide::groups_to_item(const std::vector<std::string>& groups) const {
  const engine::ContentRegistry& content = server().content();
  if (groups.size() == 1) {
    if (auto it = group_stereotypes_.find(groups[0]); it != group_stereotypes_.end())
      return it->second;
    const std::string base = "default:" + groups[0];
    if (content.is_known_item(base)) return base;
  }
  for (const std::string& name : content.item_names()) {
    const engine::ItemDef* def = content.find_item(name);
    if (def && has_groups(*def, groups)) return name;
  }
  return ":unknown";
}

TrovCraftguide::Recipes TrovCraftguide::get_craftable_recipes(const std::string& item) const {
  const engine::ContentRegistry& content = server().content();
  Recipes recipes = content.crafts().get_all_craft_recipes(item, content);
  std::erase_if(recipes, [&](const engine::CraftRecipeInfo& recipe) {
    for (const std::string& ingredient : recipe.items) {
      if (ingredient.empty()) continue;
      const std::string shown =
          is_group(ingredient) ? groups_to_item(group_list(ingredient)) : ingredient;
      if (!content.is_known_item(shown)) return true;
    }
    return false;
  });
  return recipes;
}

// A group ingredient is spread over the shown items that match it, each getting a copy of the
// recipe with itself in those slots. For {group:wood, group:wood, default:stick}, a matching item
// gets both wood slots filled and the stick left as it is.
void TrovCraftguide::cache_usages(const engine::CraftRecipeInfo& recipe) {
  const engine::ContentRegistry& content = server().content();
  // Ingredient texts and item names already handled for this recipe: one recipe gives an
  // item at most one usage entry.
  std::set<std::string, std::less<>> handled;
  for (const std::string& ingredient : recipe.items) {
    if (ingredient.empty() || handled.count(ingredient)) continue;
    if (is_group(ingredient)) {
      const std::vector<std::string> groups = group_list(ingredient);
      for (const std::string& name : content.item_names()) {
        if (handled.count(name) || !is_shown(name)) continue;
        const engine::ItemDef* def = content.find_item(name);
        if (!def || !has_groups(*def, groups)) continue;
        engine::CraftRecipeInfo copy = recipe;
        for (std::string& slot : copy.items)
          if (slot == ingredient) slot = name;
        usage_cache_[name].push_back(std::move(copy));
        handled.insert(name);
      }
    } else if (is_shown(ingredient)) {
      usage_cache_[ingredient].push_back(recipe);
    }
    handled.insert(ingredient);
  }
}

// Usage entries are appended without clearing, so a second call would double them.
void TrovCraftguide::build_caches() {
  const engine::ContentRegistry& content = server().content();
  for (const std::string& name : content.item_names()) {
    if (!is_shown(name)) continue;
    Recipes recipes = get_craftable_recipes(name);
    if (recipes.empty()) continue;
    // Must come before the move below, which empties `recipes`.
    for (const auto& recipe : recipes) cache_usages(recipe);
    recipe_cache_[name] = std::move(recipes);
  }
  init_items_.clear();
  for (const std::string& name : content.item_names())
    if (recipe_cache_.count(name) || usage_cache_.count(name)) init_items_.push_back(name);
  std::sort(init_items_.begin(), init_items_.end());
}

// The filter is compared with lowered text, so it must itself be lower case to match letters. It
// is a plain substring of the whole name, prefix included: "tnt" finds "tnt:gunpowder".
void TrovCraftguide::run_search(GuideState& state) {
  if (state.filter.empty()) {
    state.items = init_items_;
    return;
  }
  const engine::ContentRegistry& content = server().content();
  state.items.clear();
  for (const std::string& name : init_items_) {
    bool match = engine::to_lower(name).find(state.filter) != std::string::npos;
    if (!match) {
      const engine::ItemDef* def = content.find_item(name);
      // Translated into the player's language, so a search works on the words that player sees.
      const std::string desc =
          def ? engine::get_translated_string(state.lang_code, def->description) : "";
      match = engine::to_lower(desc).find(state.filter) != std::string::npos;
    }
    if (match) state.items.push_back(name);
  }
}

}  // namespace trov_craftguide
