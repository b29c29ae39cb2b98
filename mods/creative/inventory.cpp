// The creative inventory: the trash, the item tabs with search and paging, the endless
// per-player creative lists, and the changes to the page framework (the form frame with its
// navigation buttons, the home page, the wide crafting page, the craft guide's visibility and
// the navigation hook).

#include <algorithm>
#include <cstdlib>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/creative/creative.h"
#include "mods/lumra/lumra.h"
#include "mods/trov_craftguide/trov_craftguide.h"

namespace creative {

namespace {

constexpr int PAGE_ITEMS = 64;  // 16 by 4
// Score of a text that lacks the search text; real scores are surplus lengths, and an item is
// listed only when its best score stays below this.
constexpr int NO_MATCH = 999;

// The opening text of the wide forms: real coordinates, 20.5 by 8, lower edge centred near
// the bottom of the screen.
const char* const WIDE_OPENING =
    "formspec_version[4]size[20.5,8]position[0.5,0.9]anchor[0.5,1]padding[0,0.05]";

std::string num(double v) { return engine::format_number(v); }

std::string first_line(std::string_view text) {
  const size_t end = text.find('\n');
  return std::string(end == std::string_view::npos ? text : text.substr(0, end));
}

// Creating, filling and showing a player's list all build the inventory name here, so the three
// agree on it.
std::string creative_list_name(std::string_view player_name) {
  return "creative_" + std::string(player_name);
}

// Digits only: "8" passes, while "", "-1" and "20.5" do not.
bool is_plain_whole(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text between `element` (e.g. "size[") and the next "]", when the element is present.
std::optional<std::string_view> element_args(std::string_view form, std::string_view element) {
  // The first occurrence counts, and an element without its closing bracket is treated as absent.
  // The result is a view into `form`, so it is usable only while that text lives.
  const size_t at = form.find(element);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t begin = at + element.size();
  const size_t end = form.find(']', begin);
  if (end == std::string_view::npos) return std::nullopt;
  return form.substr(begin, end - begin);
}

// Whether the opening text asks for real coordinates (a form version above 1).
bool uses_real_coordinates(std::string_view opening) {
  // A missing or unreadable version counts as old coordinates; "formspec_version[4]" gives true.
  auto version = element_args(opening, "formspec_version[");
  if (!version) return false;
  auto v = engine::parse_double(*version);
  return v && *v > 1;
}

// The height the navigation row is placed against.
double nav_reference_height(const std::optional<std::string>& opening) {
  // The frame puts the buttons one unit above this height. "size[8,9]" has two whole numbers and
  // gives 9. The wide opening has 20.5 as its width, fails that test and gives 9.1 for its real
  // coordinates. "size[8,9.1]" without a version, or no opening at all, ends at 10.5.
  if (opening) {
    if (auto size = element_args(*opening, "size[")) {
      const std::vector<std::string> parts = engine::split(*size, ",", true);
      if (parts.size() >= 2 && is_plain_whole(parts[0]) && is_plain_whole(parts[1]))
        return double(std::atoi(parts[1].c_str()));
    }
    if (uses_real_coordinates(*opening)) return 9.1;
  }
  return 10.5;
}

}  // namespace

const CreativeState* Creative::find_state(std::string_view player_name) const {
  auto it = states_.find(player_name);
  return it == states_.end() ? nullptr : &it->second;
}

CreativeState& Creative::init_state(const std::string& player_name) {
  // An existing state is reset in place, losing search text and page. Map nodes do not move, so
  // references to this state held by callers stay valid and see the fresh values.
  CreativeState& state = states_.insert_or_assign(player_name, CreativeState{}).first->second;

  engine::DetachedInventoryCallbacks callbacks;
  // The list can be neither rearranged nor filled by players: both of these callbacks allow zero
  // items.
  callbacks.allow_move = [](engine::Inventory&, const std::string&, int, const std::string&, int,
                            int, engine::ObjectRef) { return 0; };
  callbacks.allow_put = [](engine::Inventory&, const std::string&, int, const engine::ItemStack&,
                           engine::ObjectRef) { return 0; };
  // A creative taker takes without emptying the slot: every item is endless.
  callbacks.allow_take = [this](engine::Inventory&, const std::string&, int,
                                const engine::ItemStack&, engine::ObjectRef taker) {
    // The privilege is asked at each take, so a revoked player is refused even with the old form
    // still open. A taker without a valid object is asked about under the empty name, which the
    // wrapped query answers from the world setting alone.
    const std::string name = taker.valid() ? taker.get_player_name() : std::string();
    return is_enabled_for(name) ? -1 : 0;
  };
  // The name is captured by copy because the callback outlives this call.
  callbacks.on_take = [this, player_name](engine::Inventory&, const std::string&, int,
                                          const engine::ItemStack& stack, engine::ObjectRef) {
    if (!stack.empty())
      server().log().action(player_name + " takes " + stack.name() + " from creative inventory");
  };
  engine::Inventory& inv = server().detached_inventories().create(
      creative_list_name(player_name), std::move(callbacks), player_name, "creative");
  // The list stays empty until update_creative_inventory sizes and fills it.
  inv.set_size("main", 0);
  return state;
}

CreativeState& Creative::init_creative_inventory(engine::ObjectRef player) {
  return init_state(player.get_player_name());
}

const std::vector<std::string>& Creative::shown_items(TabContent content) {
  // Worked out once per content pointer, nullptr included, and never recomputed. The first call
  // for a tab must therefore come after sort_items has filled the tables; items added later would
  // not show up.
  auto it = shown_cache_.find(content);
  if (it != shown_cache_.end()) return it->second;
  const engine::ContentRegistry& registry = server().content();
  auto shown = [](const engine::ItemDef& def) {
    // Only a rating of exactly 1 hides an item through the group; an empty description hides it as
    // well.
    return engine::group_rating(def.groups, "not_in_creative_inventory") != 1 &&
           !def.description.empty();
  };
  std::vector<std::string> items;
  if (content) {
    for (const auto& [name, def] : *content)
      if (def && shown(*def)) items.push_back(name);
  } else {
    for (const std::string& name : registry.item_names())
      if (const engine::ItemDef* def = registry.find_item(name); def && shown(*def))
        items.push_back(name);
  }
  return shown_cache_.emplace(content, std::move(items)).first->second;
}

void Creative::update_creative_inventory(const std::string& player_name, TabContent tab_content) {
  // Fields can arrive or a page can be built before the player has a state, so it is created on
  // demand here and in the field handler.
  auto state_it = states_.find(player_name);
  CreativeState& state = state_it != states_.end() ? state_it->second : init_state(player_name);
  // Paging changes only start_i, so it returns here without rebuilding. In a fresh state both old
  // values are unset and equal nothing, which forces the first build even with an empty search.
  if (state.old_filter == state.filter && state.old_content == tab_content) return;
  state.old_filter = state.filter;
  state.old_content = tab_content;

  const std::vector<std::string>& items = shown_items(tab_content);
  std::string lang;
  // For a player who is not found the language stays empty, and only the untranslated description
  // and the item name are searched.
  if (engine::ObjectRef player = server().get_player_by_name(player_name); player.valid())
    lang = player.language();

  const std::string& filter = state.filter;
  // The score is the number of bytes left over beside the search text, so closer matches are
  // smaller. With "stone", "Stone" scores 0, "Stone Brick" scores 11 - 5 = 6 and "Dirt" scores
  // NO_MATCH. The filter has to be lowercase already, because only the text is lowered here.
  auto match = [&](std::string_view text) -> int {
    if (filter.empty()) return 0;
    const std::string lower = engine::to_lower(text);
    if (lower.find(filter) == std::string::npos) return NO_MATCH;
    return int(lower.size() - filter.size());
  };

  const engine::ContentRegistry& registry = server().content();
  std::vector<std::pair<int, std::string>> scored;
  for (const std::string& name : items) {
    const engine::ItemDef* def = registry.find_item(name);
    if (!def) continue;
    const std::string description = first_line(def->description);
    // The best of description, translation and item name wins, and the later ones are skipped once
    // a score is 0. With "stone", the description "Cobblestone" gives 6 and a name "a:cobblestone"
    // gives 8, so 6 is kept. Only first lines of descriptions are searched.
    int score = match(description);
    if (score > 0) {
      const std::string translated =
          lang.empty() ? description
                       : first_line(engine::get_translated_string(lang, def->description));
      score = std::min(score, match(translated));
    }
    if (score > 0) score = std::min(score, match(name));
    if (score < NO_MATCH) scored.emplace_back(score, name);
  }
  // Pairs compare by score first and name second: closest matches lead and ties are alphabetical.
  // An empty search scores everything 0, which leaves plain name order.
  std::sort(scored.begin(), scored.end());

  engine::Inventory* inv = server().detached_inventories().get(creative_list_name(player_name));
  if (!inv) {
    // The new state also clears the old filter and content, so the repeated call gets past the
    // early return and fills the new inventory. The search text is reset along with it.
    init_state(player_name);
    return update_creative_inventory(player_name, tab_content);
  }
  std::vector<engine::ItemStack> stacks;
  stacks.reserve(scored.size());
  for (const auto& [score, name] : scored) stacks.emplace_back(name, 1);
  // The list is exactly as long as the result, so no empty slots follow the last item; the same
  // count goes into state.size for the paging.
  inv->set_size("main", int(stacks.size()));
  inv->set_list("main", std::move(stacks));
  state.size = int(scored.size());
}

std::string Creative::item_page_form(engine::ObjectRef player, lumra::PageContext& context,
                                     TabContent content) {
  const std::string player_name = player.get_player_name();
  // Has to run first: it creates the state that at() relies on and sets the size the page count is
  // taken from.
  update_creative_inventory(player_name, content);
  const CreativeState& state = states_.at(player_name);
  // Pages are counted from 1, so start_i 64 is page 2. The page count rounds up: 130 items give
  // 193 / 64 = 3 pages, 128 items give 191 / 64 = 2.
  const int pagenum = state.start_i / PAGE_ITEMS + 1;
  const int pagemax = (state.size + PAGE_ITEMS - 1) / PAGE_ITEMS;
  const std::string location = "detached:" + creative_list_name(player_name);

  std::string out;
  out += "listring[" + location + ";main]";
  // The trailing number is the first slot shown, so turning a page moves the window over the full
  // list and leaves the inventory untouched.
  out += "list[" + location + ";main;0.375,0.375;16,4;" + std::to_string(state.start_i) + "]";
  // The search text comes from the player and may hold brackets or semicolons, which unescaped
  // would break up the form.
  out += "field[0.375,5.375;8.5,1;creative_filter;;" + engine::formspec_escape(state.filter) + "]";
  // Enter keeps the form open and arrives as key_enter_field, which the field handler treats like
  // the search button.
  out += "field_close_on_enter[creative_filter;false]";
  out += "list[current_player;main;0.375,6.675;8,1;]";
  out += "image_button[16.65,5.375;1,1;creative_prev_icon.png;creative_prev;]";
  out += "image_button[19.1,5.375;1,1;creative_next_icon.png;creative_next;]";
  out += "image_button[9.1,5.375;1,1;creative_search_icon.png;creative_search;]";
  out += "image_button[11.6,5.375;1,1;creative_clear_icon.png;creative_clear;]";
  out += "button_exit[16.65,6.65;3.5,1;;" + engine::formspec_escape(get_translator("QUIT")) + "]";
  out += "image[14.05,5.375;1,1;creative_trash_icon.png]";
  out += "list[detached:trash;main;14.1,5.375;1,1;]";
  out += "listcolors[#00000069;#5A5A5A;#141318;#30434C;#FFF]";
  // The empty form joins the last two lists added, the player's row and the trash, so it must
  // follow both. Together with the first listring, quick moves go from the creative list to the
  // player and from the player to the trash.
  out += "listring[]";
  out += "label[18.1,5.85;" + engine::colorize("#FFFF00", std::to_string(pagenum)) + " / " +
         std::to_string(pagemax) + "]";
  out += formspec_add;

  // The page has drawn the player's row itself, hence false for the inventory block.
  return server().package<lumra::Lumra>().make_formspec(player, context, out, false,
                                                        std::string(WIDE_OPENING));
}

void Creative::register_tab(const std::string& name, const std::string& title, TabContent items) {
  lumra::PageDef page;
  page.title = title;
  // `items` is kept as an address, not a copy, so the table must outlive the page; the tabs
  // registered below point at members of this package.
  page.get = [this, items](lumra::PageDef&, engine::ObjectRef player, lumra::PageContext& context) {
    return item_page_form(player, context, items);
  };
  page.is_in_nav = [this](lumra::PageDef&, engine::ObjectRef player, lumra::PageContext&) {
    return is_enabled_for(player.get_player_name());
  };
  // Entering a tab starts at its first page but keeps the search text, which carries over between
  // tabs.
  page.on_enter = [this](lumra::PageDef&, engine::ObjectRef player, lumra::PageContext&) {
    if (auto it = states_.find(player.get_player_name()); it != states_.end())
      it->second.start_i = 0;
  };
  page.on_player_receive_fields = [this](lumra::PageDef&, engine::ObjectRef player,
                                         lumra::PageContext& context,
                                         const engine::FormFields& fields) {
    const std::string player_name = player.get_player_name();
    auto state_it = states_.find(player_name);
    CreativeState& state = state_it != states_.end() ? state_it->second : init_state(player_name);
    auto has = [&](const char* key) { return fields.count(key) != 0; };
    auto field = [&](const char* key) {
      auto it = fields.find(key);
      return it == fields.end() ? std::string() : it->second;
    };
    lumra::Lumra& lumra = server().package<lumra::Lumra>();

    // The order decides when several fields arrive together: clearing beats searching, and both
    // beat paging. "quit" is looked at last, so a closing submission that also carries a search
    // still applies it.
    if (has("creative_clear")) {
      state.start_i = 0;
      state.filter.clear();
    } else if (has("creative_search") || field("key_enter_field") == "creative_filter") {
      // The old page may lie beyond the end of the new, shorter result, so a search goes back to
      // the first item.
      state.start_i = 0;
      state.filter =
          engine::to_lower(engine::utf8_truncate(field("creative_filter"), trov_craftguide::TrovCraftguide::MAX_FILTER_BYTES));
    } else if (!has("quit")) {
      int start = state.start_i;
      if (has("creative_prev")) {
        start -= PAGE_ITEMS;
        // Stepping back from the first page wraps to the last. With 130 items, 130 - 130 % 64 =
        // 128 starts the last page. With 128 items the same sum gives 128, which is past the end,
        // so one page is taken off: 64. An empty list stays at 0.
        if (start < 0) {
          // The first item of the last page.
          start = state.size - state.size % PAGE_ITEMS;
          if (start == state.size) start = std::max(0, state.size - PAGE_ITEMS);
        }
      } else if (has("creative_next")) {
        // Stepping past the end wraps to the first page: with 130 items, 128 + 64 = 192 gives 0.
        start += PAGE_ITEMS;
        if (start >= state.size) start = 0;
      }
      state.start_i = start;
    } else {
      return false;  // the form was closed
    }
    lumra.set_player_inventory_formspec(player, &context);
    return false;
  };
  // refresh_after_priv_change recognises item pages by this prefix and sends the player to the
  // home page from them, so the two must match.
  server().package<lumra::Lumra>().register_page("creative:" + name, std::move(page));
}

std::string Creative::crafting_form(engine::ObjectRef player, lumra::PageContext& context) {
  std::string out;
  // Slot backgrounds for the first row, at x = 0.375, 1.625 and so on up to 9.125, matching the
  // eight slots of the list drawn over them.
  for (int i = 0; i < 8; ++i) out += "image[" + num(0.375 + 1.25 * i) + ",0.375;1,1;gui_hb_bg.png]";
  out += "list[current_player;main;0.375,0.375;8,1;]";
  // Starts at slot 8, since slots 0 to 7 are the row above.
  out += "list[current_player;main;0.375,1.625;8,3;8]";
  out += "list[current_player;craft;11.625,0.375;3,3;]";
  out += "image[15.375,1.625;1.5,1;lumra_crafting_arrow.png]";
  out += "list[current_player;craftpreview;17.125,1.625;1,1;]";
  out += "listring[current_player;main]";
  out += "listring[current_player;craft]";
  return server().package<lumra::Lumra>().make_formspec(player, context, out, false,
                                                        std::string(WIDE_OPENING));
}

void Creative::sort_items() {
  const engine::ContentRegistry& registry = server().content();
  for (const std::string& name : registry.item_names()) {
    const engine::ItemDef* def = registry.find_item(name);
    if (!def) continue;
    const engine::Groups& g = def->groups;
    // These groups override the item's type, and "node" wins over "tool", which wins over
    // "craftitem". A craft item in group "node" is thus listed under Nodes only.
    if (g.count("node") || g.count("tool") || g.count("craftitem")) {
      if (g.count("node"))
        registered_nodes[name] = def;
      else if (g.count("tool"))
        registered_tools[name] = def;
      else
        registered_craftitems[name] = def;
      continue;
    }
    switch (def->type) {
      case engine::ItemType::Node:
        registered_nodes[name] = def;
        break;
      case engine::ItemType::Tool:
        registered_tools[name] = def;
        break;
      case engine::ItemType::Craft:
        registered_craftitems[name] = def;
        break;
      // An item without a type or one of these groups goes into none of the tables; the All tab
      // can still list it, because it reads the registry directly.
      case engine::ItemType::None:
        break;
    }
  }
}

void Creative::load_inventory() {
  lumra::Lumra& lumra = server().package<lumra::Lumra>();

  // The trash destroys whatever is put into it.
  engine::DetachedInventoryCallbacks trash;
  // The whole stack is accepted; on_put then clears the list, including what has just arrived.
  trash.allow_put = [](engine::Inventory&, const std::string&, int, const engine::ItemStack& stack,
                       engine::ObjectRef) { return stack.count(); };
  trash.on_put = [](engine::Inventory& inv, const std::string& listname, int,
                    const engine::ItemStack&, engine::ObjectRef) {
    for (int i = 0; i < inv.get_size(listname); ++i) inv.set_stack(listname, i, {});
  };
  server()
      .detached_inventories()
      .create("trash", std::move(trash), "", "creative")
      .set_size("main", 1);

  // nullptr lists the whole registry. The three tables are still empty at this point and are
  // filled by sort_items once loading ends.
  register_tab("all", get_translator("All"), nullptr);
  register_tab("nodes", get_translator("Nodes"), &registered_nodes);
  register_tab("tools", get_translator("Tools"), &registered_tools);
  register_tab("craftitems", get_translator("Items"), &registered_craftitems);

  // The previous function must be copied before the assignment, or the new one would call itself
  // for players who are not creative.
  auto kept_home = lumra.get_homepage_name;
  lumra.get_homepage_name = [this, kept_home](engine::ObjectRef player) {
    if (is_enabled_for(player.get_player_name())) return std::string("creative:all");
    return kept_home(player);
  };

  lumra::PageOverride guide;
  // The navigation hook below asks this same function, so a creative player cannot reach the guide
  // by sending its page name either.
  guide.is_in_nav = [this](lumra::PageDef&, engine::ObjectRef player, lumra::PageContext&) {
    return !is_enabled_for(player.get_player_name());
  };
  lumra.override_page(trov_craftguide::TrovCraftguide::PAGE, std::move(guide));

  // The page's own builder is read before the override replaces it, and it goes on serving players
  // who are not creative.
  auto crafting_page = lumra.pages.find("lumra:crafting");
  lumra::PageGet kept_crafting =
      crafting_page != lumra.pages.end() ? crafting_page->second.get : lumra::PageGet{};
  lumra::PageOverride crafting;
  crafting.get = [this, kept_crafting](lumra::PageDef& self, engine::ObjectRef player,
                                       lumra::PageContext& context) {
    if (is_enabled_for(player.get_player_name())) return crafting_form(player, context);
    return kept_crafting(self, player, context);
  };
  lumra.override_page("lumra:crafting", std::move(crafting));

  // Every page's frame: the opening text, a row of navigation buttons below the form in
  // place of the tab header, the player-inventory block when asked, then the content.
  lumra.make_formspec = [](engine::ObjectRef, lumra::PageContext& context,
                           const std::string& content, bool show_inv,
                           const std::optional<std::string>& size) {
    std::string out = size.value_or("size[8,9.1]");
    const std::vector<std::string>& titles = context.nav_titles;
    // With a single page there is nothing to switch to, so no row is drawn.
    if (titles.size() > 1) {
      // The row lands just below the form: 9.1 - 1 = 8.1 for the wide form of height 8, and 10.5 -
      // 1 = 9.5 for the default of height 9.1.
      const double y = nav_reference_height(size) - 1;
      // Without noclip the buttons, lying outside the form, would be cut off. It is switched off
      // again after the row so that the content's own buttons are not affected.
      out += "style_type[button;noclip=true]";
      // Titles and page names are parallel lists, so the loop stops at the shorter one.
      for (size_t i = 0; i < titles.size() && i < context.nav.size(); ++i) {
        // nav_idx counts from 1, the loop from 0.
        const bool current = int(i) + 1 == context.nav_idx;
        if (current) out += "style_type[button;font=bold;bgcolor=#676767]";
        // The button carries the page name as its field name, which is what the navigation hook
        // looks up. Buttons start 2 units apart: 0.375, 2.375, 4.375.
        out += "button[" + num(0.375 + 2.0 * double(i)) + "," + num(y) + ";2,1;" + context.nav[i] +
               ";" + engine::formspec_escape(titles[i]) + "]";
        // A style applies to the elements after it, so the highlight is undone before the next
        // button.
        if (current) out += "style_type[button;font=normal;bgcolor=]";
      }
      out += "style_type[button;noclip=false]";
    }
    if (show_inv) out += lumra::Lumra::player_inventory_fs();
    out += content;
    return out;
  };

  // Navigation clicks: a field named after a page listed in the player's navigation
  // switches to it, and the submission goes no further. Runs before the framework's hook.
  server().hooks().player_receive_fields.add(
      [this](engine::ObjectRef player, const std::string& formname,
             const engine::FormFields& fields) {
        lumra::Lumra& lumra = server().package<lumra::Lumra>();
        // The empty form name is the player's inventory form; other forms pass through untouched.
        if (!formname.empty() || !lumra.enabled) return false;
        auto ctx_it = lumra.contexts.find(player.get_player_name());
        // Without a context there is no navigation to check against, so the form is built afresh
        // and the click is not acted on.
        if (ctx_it == lumra.contexts.end()) {
          lumra.set_player_inventory_formspec(player, nullptr);
          return false;
        }
        lumra::PageContext& context = ctx_it->second;
        // The first field that names a registered page settles the submission: it is consumed even
        // when the page is not offered, and the player then stays where they are.
        for (const auto& [field, value] : fields) {
          auto page = lumra.pages.find(field);
          if (page == lumra.pages.end()) continue;
          // Only a page this player is offered: a forged field cannot open a hidden page.
          const bool listed =
              std::find(context.nav.begin(), context.nav.end(), field) != context.nav.end() &&
              (!page->second.is_in_nav || page->second.is_in_nav(page->second, player, context));
          if (listed) lumra.set_page(player, field);
          return true;
        }
        return false;
      },
      "creative");

  // Sorting waits until loading is over so that items of packages loaded after this one are
  // included.
  server().register_on_mods_loaded([this] { sort_items(); });
}

}  // namespace creative
