// The page framework: registration, contexts, rendering, page switching, and the join,
// leave and form-submission hooks.

#include <cmath>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/lumra/lumra.h"

namespace lumra {

namespace {

// Keeps one context per player and turns the current page into that player's inventory form.
// load_api fills the std::function members and adds the three hooks, so it must run before any of
// those members is called. Rendering goes from set_player_inventory_formspec through get_formspec,
// which refreshes the navigation and then calls the page's get; that may use make_formspec to
// frame its content. Submissions reach receive_fields, which leads to set_page for a tab click and
// otherwise to the current page's handler.
const char* const HOMEPAGE = "lumra:crafting";

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

// Slots 0 to 7 of "main" form the hotbar row; the second list starts at index 8 and shows 8 by 3
// more, so the block covers 32 slots.
std::string Lumra::player_inventory_fs() {
  std::string out;
  for (int x = 0; x < 8; ++x) out += "image[" + std::to_string(x) + ",5.2;1,1;gui_hb_bg.png]";
  out += "list[current_player;main;0,5.2;8,1;]";
  out += "list[current_player;main;0,6.35;8,3;8]";
  return out;
}

void Lumra::load_api() {
  register_page = [this](const std::string& name, PageDef def) {
    if (name.empty()) throw std::invalid_argument("Invalid lumra page. Requires a name");
    if (!def.get) throw std::invalid_argument("Invalid lumra page. Def requires a get function.");
    if (pages.count(name))
      throw std::invalid_argument("Attempt to register already registered lumra page " +
                                  quoted(name));
    def.name = name;
    auto [it, inserted] = pages.emplace(name, std::move(def));
    // Points at the map's own element, not at `def`, which has been moved from; later overrides
    // are therefore seen through this list too.
    pages_unordered.push_back(&it->second);
  };

  override_page = [this](const std::string& name, PageOverride def) {
    if (name.empty()) throw std::invalid_argument("Invalid lumra page override. Requires a name");
    auto it = pages.find(name);
    if (it == pages.end())
      throw std::invalid_argument("Attempt to override lumra page " + quoted(name) +
                                  " which does not exist.");
    PageDef& page = it->second;
    // Empty fields leave the page's own in place, so an override can replace a callback but not
    // remove it.
    if (def.title) page.title = std::move(*def.title);
    if (def.get) page.get = std::move(def.get);
    if (def.is_in_nav) page.is_in_nav = std::move(def.is_in_nav);
    if (def.on_enter) page.on_enter = std::move(def.on_enter);
    if (def.on_leave) page.on_leave = std::move(def.on_leave);
    if (def.on_player_receive_fields)
      page.on_player_receive_fields = std::move(def.on_player_receive_fields);
  };

  get_nav_fs = [](engine::ObjectRef, PageContext&, const std::vector<std::string>& nav,
                  int current_idx) -> std::string {
    if (nav.size() <= 1) return "";
    std::vector<std::string> captions;
    captions.reserve(nav.size());
    // Commas separate the captions, so an unescaped comma in a title would split one tab in two
    // and shift the indexes of the tabs after it.
    for (const auto& title : nav) captions.push_back(engine::formspec_escape(title));
    return "tabheader[0,0;lumra_nav_tabs;" + engine::join(captions, ",") + ";" +
           std::to_string(current_idx) + ";true;false]";
  };

  make_formspec = [this](engine::ObjectRef player, PageContext& context, const std::string& content,
                         bool show_inv, const std::optional<std::string>& size) {
    std::string out = size.value_or("size[8,9.1]");
    out += get_nav_fs(player, context, context.nav_titles, context.nav_idx);
    if (show_inv) out += player_inventory_fs();
    out += content;
    return out;
  };

  get_homepage_name = [](engine::ObjectRef) { return std::string(HOMEPAGE); };

  get_formspec = [this](engine::ObjectRef player, PageContext& context) -> std::string {
    // A missing page falls back to "404" if that is registered, else to the home page. In the
    // second case the loop runs again, so that the navigation and nav_idx are rebuilt for the new
    // page.
    for (;;) {
      std::vector<std::string> nav, titles;
      // Stays 1 when the current page is not listed in the navigation.
      int nav_idx = 1;
      for (PageDef* page : pages_unordered) {
        // A copy, so the callback stays intact while it runs even if it overrides its own page and
        // replaces the stored function. The other page callbacks are copied before their calls for
        // the same reason.
        PageTest test = page->is_in_nav;
        if (test && !test(*page, player, context)) continue;
        nav.push_back(page->name);
        titles.push_back(page->title);
        if (page->name == context.page) nav_idx = int(nav.size());
      }
      context.nav = std::move(nav);
      context.nav_titles = std::move(titles);
      context.nav_idx = nav_idx;

      auto it = pages.find(context.page);
      if (it == pages.end()) it = pages.find("404");
      if (it != pages.end()) {
        PageGet get = it->second.get;
        return get(it->second, player, context);
      }

      const std::string old_page = context.page;
      const std::string home = get_homepage_name(player);
      if (old_page == home) {
        server().log().error("[lumra] Couldn't find " + quoted(old_page) +
                             ", which is also the old page");
        return "";
      }
      context.page = home;
      if (!pages.count(home)) throw std::runtime_error("[lumra] Invalid homepage");
      server().log().warning("[lumra] Couldn't find " + quoted(old_page) +
                             " so switching to homepage");
    }
  };

  get_or_create_context = [this](engine::ObjectRef player) -> PageContext& {
    const std::string name = player.get_player_name();
    auto it = contexts.find(name);
    if (it != contexts.end()) return it->second;
    PageContext context;
    context.page = get_homepage_name(player);
    return contexts.insert_or_assign(name, std::move(context)).first->second;
  };

  set_context = [this](engine::ObjectRef player, PageContext context) {
    contexts.insert_or_assign(player.get_player_name(), std::move(context));
  };

  set_player_inventory_formspec = [this](engine::ObjectRef player, PageContext* context) {
    PageContext& ctx = context ? *context : get_or_create_context(player);
    player.set_inventory_formspec(get_formspec(player, ctx));
  };

  set_page = [this](engine::ObjectRef player, const std::string& pagename) {
    auto target = pages.find(pagename);
    if (target == pages.end())
      throw std::invalid_argument("[lumra] set_page: no page " + quoted(pagename));
    PageContext& context = get_or_create_context(player);
    // on_leave runs while context.page still names the old page, on_enter once it names the new
    // one. Both run even when the two are the same page.
    if (auto old = pages.find(context.page); old != pages.end() && old->second.on_leave) {
      PageEvent leave = old->second.on_leave;
      leave(old->second, player, context);
    }
    context.page = pagename;
    if (target->second.on_enter) {
      PageEvent enter = target->second.on_enter;
      enter(target->second, player, context);
    }
    set_player_inventory_formspec(player, &context);
  };

  get_page = [this](engine::ObjectRef player) -> std::string {
    auto it = contexts.find(player.get_player_name());
    return it != contexts.end() ? it->second.page : get_homepage_name(player);
  };

  server().hooks().joinplayer.add(
      [this](engine::ObjectRef player, std::optional<int64_t>) {
        if (enabled) set_player_inventory_formspec(player, nullptr);
      },
      "lumra");
  // Dropping the context means that a returning player starts on the home page again.
  server().hooks().leaveplayer.add(
      [this](engine::ObjectRef player, bool) { contexts.erase(player.get_player_name()); },
      "lumra");
  server().hooks().player_receive_fields.add(
      [this](engine::ObjectRef player, const std::string& formname,
             const engine::FormFields& fields) { return receive_fields(player, formname, fields); },
      "lumra");
}

bool Lumra::receive_fields(engine::ObjectRef player, const std::string& formname,
                           const engine::FormFields& fields) {
  // An empty form name marks the player's inventory form.
  if (!formname.empty() || !enabled) return false;
  auto ctx_it = contexts.find(player.get_player_name());
  // Without a context there is no rendered navigation to match the fields against, so the player
  // gets a fresh form and this submission is not interpreted.
  if (ctx_it == contexts.end()) {
    set_player_inventory_formspec(player, nullptr);
    return false;
  }
  PageContext& context = ctx_it->second;

  if (auto tab = fields.find("lumra_nav_tabs"); tab != fields.end()) {
    // A tab click: switch pages, but leave the submission to older hooks too.
    const std::optional<double> value = engine::parse_double(tab->second);
    // Checked as a double before the cast: with two pages listed, "2" picks nav[1], while "0", "3"
    // and "1.5" are ignored.
    if (value && *value >= 1 && *value <= double(context.nav.size()) &&
        *value == std::floor(*value)) {
      // A copy, because set_page renders again and replaces context.nav, which would leave a
      // reference into it dangling.
      const std::string target = context.nav[size_t(*value) - 1];
      if (pages.count(target)) set_page(player, target);
    }
    return false;
  }

  // Unlike rendering, this has no "404" fallback: fields for a missing page go unhandled.
  auto page = pages.find(context.page);
  if (page == pages.end() || !page->second.on_player_receive_fields) return false;
  PageFields handler = page->second.on_player_receive_fields;
  return handler(page->second, player, context, fields);
}

}  // namespace lumra
