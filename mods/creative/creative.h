#pragma once
// Creative play: the `creative` privilege, the creative-mode query every package asks
// (wrapped so that the privilege counts), placing without using up the item, dug drops only
// when not held already, the fast hand of creative worlds, and the creative inventory: four
// item pages with search and paging from which creative players take any item without end,
// the trash, and the restyled inventory form (navigation buttons, wide layouts, the craft
// guide hidden from creative players, creative players starting on the item pages).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/item_def.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace lumra {
struct PageContext;
}  // namespace lumra

namespace creative {

// A tab's items: item name to definition.
using ItemTable = std::map<std::string, const engine::ItemDef*, std::less<>>;
// What a tab lists: one of the tables above, or nullptr for every registered item. Tables
// are reached by address, so a tab registered at load lists what its table holds later.
using TabContent = const ItemTable*;

// One player's creative inventory state; kept for the whole server run.
struct CreativeState {
  int size = 0;                           // items in the player's current list
  std::string filter;                     // lowercase search text
  int start_i = 0;                        // 0-based index of the first item shown
  std::optional<std::string> old_filter;  // filter of the last build
  std::optional<TabContent> old_content;  // tab content of the last build
};

class Creative final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "creative"; }
  void load() override;

  // The package's translator, offered to other packages.
  engine::Translator get_translator{"creative"};
  // Appended to the end of every item page's form.
  std::string formspec_add;

  // Items sorted into the Nodes, Tools and Items tabs once every package has loaded.
  ItemTable registered_nodes, registered_tools, registered_craftitems;

  // The creative-mode query, kept for older callers: the same as the engine's (wrapped) one.
  bool is_enabled_for(const std::string& name);
  // Registers the item page "creative:<name>" titled `title`, listing `items`.
  void register_tab(const std::string& name, const std::string& title, TabContent items);
  // Gives the player a fresh state and creates the player's detached inventory.
  CreativeState& init_creative_inventory(engine::ObjectRef player);
  // Builds the player's item list for a tab (the state is created when missing).
  void update_creative_inventory(const std::string& player_name, TabContent tab_content);
  // The player's state, or nullptr before the first build.
  const CreativeState* find_state(std::string_view player_name) const;

 private:
  // The entry part (privilege, query, placing, drops, hand) and the inventory part.
  void load_entry();
  void load_inventory();

  CreativeState& init_state(const std::string& player_name);
  const std::vector<std::string>& shown_items(TabContent content);
  std::string item_page_form(engine::ObjectRef player, lumra::PageContext& context,
                             TabContent content);
  std::string crafting_form(engine::ObjectRef player, lumra::PageContext& context);
  void sort_items();
  void refresh_after_priv_change(const std::string& name);

  std::map<std::string, CreativeState, std::less<>> states_;
  std::map<TabContent, std::vector<std::string>> shown_cache_;
};

}  // namespace creative
