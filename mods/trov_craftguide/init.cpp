// The entry: the guide's tables, its page, the join and leave hooks, the cache build once
// every package has loaded, and the page's handling of its own fields.

#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/lumra/lumra.h"
#include "mods/trov_craftguide/trov_craftguide.h"

namespace trov_craftguide {

namespace {

// The item named by a clicked button: the first run of letters, digits, "_" and ":".
std::string item_of_field(const std::string& field) {
  auto ok = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':';
  };
  // The run ends at the first character outside the set, so "test:plank.planks" gives "test:plank"
  // and a group slot's button leads to its representative item. With no allowed character at all,
  // begin stops at the size, and substr there returns an empty string.
  size_t begin = 0;
  while (begin < field.size() && !ok(field[begin])) ++begin;
  size_t end = begin;
  while (end < field.size() && ok(field[end])) ++end;
  return field.substr(begin, end - begin);
}

// Moves a 1-based position by one, wrapping at both ends.
int step_wrapped(int position, int count, bool forward) {
  // With a count of 2, forward from 2 gives 1 and back from 1 gives 2. A count of 0 would give
  // position 0 going back, so the callers turn such lists away first.
  if (forward) return position >= count ? 1 : position + 1;
  return position <= 1 ? count : position - 1;
}

}  // namespace

// Finds the state by player name, or makes one on first use from the full item list. The reference
// points into a std::map: adding other players leaves it valid, but erasing this player's entry,
// as the join and leave hooks do, ends it.
TrovCraftguide::GuideState& TrovCraftguide::state_of(engine::ObjectRef player) {
  const std::string name = player.get_player_name();
  auto it = states_.find(name);
  if (it != states_.end()) return it->second;
  GuideState state;
  state.items = init_items_;
  state.lang_code = player.language();
  return states_.insert_or_assign(name, std::move(state)).first->second;
}

bool TrovCraftguide::on_receive_fields(engine::ObjectRef player, lumra::PageContext& context,
                                       const engine::FormFields& fields) {
  GuideState& state = state_of(player);
  auto has = [&](const char* key) { return fields.count(key) != 0; };
  auto value = [&](const char* key) -> std::string {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  };

  // The first matching branch wins. show_usages and rnum keep their values here because, with
  // prev_item empty, the next item click sets both.
  if (has("clear")) {
    state.filter.clear();
    state.pagenum = 1;
    state.prev_item.reset();
    state.recipes.reset();
    state.items = init_items_;
  } else if (value("key_enter_field") == "filter" || has("search")) {
    // A submitted filter value alone starts no search, as other clicks can carry it too. The text
    // is stored lowercase, so "Iron" after "iron" compares equal and leaves the page and its
    // number as they were.
    const std::string filter =
        engine::to_lower(engine::utf8_truncate(value("filter"), MAX_FILTER_BYTES));
    if (filter == state.filter) return false;
    state.filter = filter;
    state.pagenum = 1;
    run_search(state);
  } else if (has("prev") || has("next")) {
    if (state.pagemax <= 1) return false;
    state.pagenum = step_wrapped(state.pagenum, state.pagemax, has("next"));
  } else if (has("recipe_next") || has("recipe_prev")) {
    // Without recipes on show there is nothing to move through.
    if (!state.recipes || state.recipes->empty()) return false;
    state.rnum = step_wrapped(state.rnum, int(state.recipes->size()), has("recipe_next"));
  } else {
    std::string item;
    // Item names hold a colon while the page's own fields, such as "filter", do not, which tells
    // an item button apart.
    for (const auto& [field, v] : fields)
      if (field.find(':') != std::string::npos) {
        item = item_of_field(field);
        break;
      }
    if (item.empty()) return false;
    // An empty prev_item equals no name, so a first click shows recipes; only a repeated click on
    // the same item flips to usages and back.
    if (state.prev_item == item)
      state.show_usages = !state.show_usages;
    else
      state.show_usages = false;
    const auto& cache = state.show_usages ? usage_cache_ : recipe_cache_;
    if (auto it = cache.find(item); it != cache.end())
      state.recipes = it->second;
    else
      state.recipes.reset();
    // Remembered even when nothing was found, so that a second click can still switch to the
    // usages. The position restarts at 1 because the new list may be shorter than the old one.
    state.prev_item = item;
    state.rnum = 1;
  }
  server().package<lumra::Lumra>().set_player_inventory_formspec(player, &context);
  return true;
}

void TrovCraftguide::load() {
  group_stereotypes_ = {
      {"dye", "dye:white"},
      {"wool", "wool:white"},
      {"coal", "default:coal_lump"},
      {"vessel", "vessels:glass_bottle"},
      {"flower", "flowers:dandelion_yellow"},
  };

  group_names_ = {
      {"coal", S_("Any coal")},
      {"sand", S_("Any sand")},
      {"wool", S_("Any wool")},
      {"stick", S_("Any stick")},
      {"vessel", S_("Any vessel")},
      {"wood", S_("Any wood planks")},
      {"stone", S_("Any kind of stone block")},
  };
  // Keys need their group names in sorted order, hence "color_red,flower" even for a slot written
  // "group:flower,color_red".
  for (const char* colour :
       {"red", "blue", "black", "green", "white", "orange", "violet", "yellow"})
    group_names_["color_" + std::string(colour) + ",flower"] =
        S_("Any " + std::string(colour) + " flower");
  // The key keeps the underscore and only the text loses it: "color_dark_grey,dye" reads "Any dark
  // grey dye".
  for (const char* colour :
       {"red", "blue", "cyan", "grey", "pink", "black", "brown", "green", "white", "orange",
        "violet", "yellow", "magenta", "dark_grey", "dark_green"})
    group_names_["color_" + std::string(colour) + ",dye"] =
        S_("Any " + engine::replace_all(colour, "_", " ") + " dye");

  lumra::Lumra& lumra = server().package<lumra::Lumra>();
  lumra::PageDef page;
  page.title = S_("Recipes");
  page.get = [this](lumra::PageDef&, engine::ObjectRef player, lumra::PageContext& context) {
    return server().package<lumra::Lumra>().make_formspec(player, context, get_formspec(player),
                                                          false, std::nullopt);
  };
  page.on_player_receive_fields = [this](lumra::PageDef&, engine::ObjectRef player,
                                         lumra::PageContext& context,
                                         const engine::FormFields& fields) {
    return on_receive_fields(player, context, fields);
  };
  lumra.register_page(PAGE, std::move(page));

  // Waits for all packages, since one loaded after this may still register items and recipes.
  server().register_on_mods_loaded([this] { build_caches(); });
  // Erasing first makes state_of build a fresh state, so nothing left under the same name carries
  // over into the new session.
  server().hooks().joinplayer.add(
      [this](engine::ObjectRef player, std::optional<int64_t>) {
        states_.erase(player.get_player_name());
        state_of(player);
      },
      "trov_craftguide");
  server().hooks().leaveplayer.add(
      [this](engine::ObjectRef player, bool) { states_.erase(player.get_player_name()); },
      "trov_craftguide");
}

}  // namespace trov_craftguide
