#pragma once
// The paged inventory: every player's inventory form divided into pages that packages
// register, one page context per player, a navigation of the pages, and the routing of each
// submission of the inventory form to the navigation or to the current page. Registers the
// crafting page "lumra:crafting", every player's home page.
//
// Every function is a public std::function member, always called through the member, so a
// package that replaces one (the creative inventory replaces the form frame and wraps the
// home page) changes it everywhere.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/extension.h"
#include "engine/content/types.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace lumra {

// One player's page state. Pages may keep records of their own in `ext`.
struct PageContext {
  std::string page;                     // the current page's name
  std::vector<std::string> nav;         // pages listed at the last rendering, in order
  std::vector<std::string> nav_titles;  // their titles
  int nav_idx = 1;                      // 1-based position of the current page in `nav`
  engine::Extensions ext;
};

struct PageDef;

using PageGet =
    std::function<std::string(PageDef& self, engine::ObjectRef player, PageContext& context)>;
using PageTest = std::function<bool(PageDef& self, engine::ObjectRef player, PageContext& context)>;
using PageEvent =
    std::function<void(PageDef& self, engine::ObjectRef player, PageContext& context)>;
using PageFields = std::function<bool(PageDef& self, engine::ObjectRef player, PageContext& context,
                                      const engine::FormFields& fields)>;

// A page. Pages may carry records of their own in `ext`.
struct PageDef {
  std::string name;    // filled by register_page
  std::string title;   // the page's label in the navigation (plain text; escaped where used)
  PageGet get;         // required: the page's whole form text
  PageTest is_in_nav;  // empty: always listed
  PageEvent on_enter;
  PageEvent on_leave;
  // Handles a submission of the inventory form while the page is current.
  PageFields on_player_receive_fields;
  engine::Extensions ext;
};

// The fields override_page replaces: each one given (a set title, a non-empty callback)
// replaces the page's own.
struct PageOverride {
  std::optional<std::string> title;
  PageGet get;
  PageTest is_in_nav;
  PageEvent on_enter;
  PageEvent on_leave;
  PageFields on_player_receive_fields;
};

class Lumra final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "lumra"; }
  void load() override;

  // Page name to page. Map entries never move, so pages_unordered can point into it.
  std::map<std::string, PageDef, std::less<>> pages;
  // The pages in registration order: the order of the navigation.
  std::vector<PageDef*> pages_unordered;
  // Player name to page context.
  std::map<std::string, PageContext, std::less<>> contexts;
  // While true the framework installs joining players' inventory forms and handles their
  // submissions; a package that takes the inventory form over sets it to false.
  bool enabled = true;

  // Registers a page; throws std::invalid_argument (stopping the load) for a missing name or
  // get, or a name registered before.
  std::function<void(const std::string& name, PageDef def)> register_page;
  // Replaces the given fields of a registered page (it keeps its place in the navigation);
  // throws std::invalid_argument for a name not registered.
  std::function<void(const std::string& name, PageOverride def)> override_page;
  // The tab header for a list of titles (empty with fewer than two).
  std::function<std::string(engine::ObjectRef player, PageContext& context,
                            const std::vector<std::string>& nav, int current_idx)>
      get_nav_fs;
  // A page's whole form: the opening text (default "size[8,9.1]"), the navigation, the
  // player-inventory block when `show_inv`, then `content`.
  std::function<std::string(engine::ObjectRef player, PageContext& context,
                            const std::string& content, bool show_inv,
                            const std::optional<std::string>& size)>
      make_formspec;
  // "lumra:crafting".
  std::function<std::string(engine::ObjectRef player)> get_homepage_name;
  // Fills the context's navigation and answers the current page's form.
  std::function<std::string(engine::ObjectRef player, PageContext& context)> get_formspec;
  // The player's context, created on the home page when missing.
  std::function<PageContext&(engine::ObjectRef player)> get_or_create_context;
  std::function<void(engine::ObjectRef player, PageContext context)> set_context;
  // Renders with `context` (nullptr: the player's own, created when needed) and installs
  // the result as the player's inventory form.
  std::function<void(engine::ObjectRef player, PageContext* context)> set_player_inventory_formspec;
  // Leaves the current page, enters `pagename` and renders; throws std::invalid_argument
  // for a page not registered (before changing anything).
  std::function<void(engine::ObjectRef player, const std::string& pagename)> set_page;
  // The current page's name, or the home page's when the player has no context.
  std::function<std::string(engine::ObjectRef player)> get_page;

  // The player-inventory block: the hotbar backdrop, the hotbar row and the rest of "main".
  static std::string player_inventory_fs();

 private:
  void load_api();
  void register_crafting_page();
  bool receive_fields(engine::ObjectRef player, const std::string& formname,
                      const engine::FormFields& fields);

  engine::Translator S_{"lumra"};
};

}  // namespace lumra
