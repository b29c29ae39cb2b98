#pragma once
// The craft guide: the inventory page "trov_craftguide:craftguide" ("Recipes") that lists
// every item with a recipe or a usage, 32 to a page, with a search field; clicking an item
// draws its recipes as a crafting grid, clicking it again its usages. Recipes and usages are
// worked out once, after every package has loaded, and kept for the whole run.
//
// The package offers other packages its page, which they reach through the page framework by
// name, and the length its search texts are cut to.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/types.h"
#include "engine/core/translator.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace lumra {
class Lumra;
struct PageContext;
}  // namespace lumra

namespace trov_craftguide {

class TrovCraftguide final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "trov_craftguide"; }
  void load() override;

  // The page's name.
  static constexpr const char* PAGE = "trov_craftguide:craftguide";
  // The longest search text kept from a submission, in bytes; a longer one is cut at a
  // character boundary. The creative inventory's search keeps to it too.
  static constexpr size_t MAX_FILTER_BYTES = 128;

 private:
  using Recipes = std::vector<engine::CraftRecipeInfo>;

  // One connected player's view of the guide.
  struct GuideState {
    std::string filter;  // lowercase search text
    int pagenum = 1;
    int pagemax = 1;
    std::vector<std::string> items;  // the listed item names
    std::string lang_code;
    std::optional<std::string> prev_item;  // the item clicked last
    bool show_usages = false;
    std::optional<Recipes> recipes;  // the clicked item's recipes (or usages) shown
    int rnum = 1;                    // 1-based position of the recipe shown
  };

  // The guide's own parts.
  void build_caches();
  bool is_shown(std::string_view item) const;
  std::string groups_to_item(const std::vector<std::string>& groups) const;
  Recipes get_craftable_recipes(const std::string& item) const;
  void cache_usages(const engine::CraftRecipeInfo& recipe);
  void run_search(GuideState& state);
  GuideState& state_of(engine::ObjectRef player);

  std::string get_formspec(engine::ObjectRef player);
  std::string item_button_fs(double x, double y, const std::string& item,
                             const std::string& element_name,
                             const std::vector<std::string>* groups) const;
  std::string recipe_fs(const GuideState& state) const;
  bool on_receive_fields(engine::ObjectRef player, lumra::PageContext& context,
                         const engine::FormFields& fields);

  engine::Translator S_{"trov_craftguide"};

  // Item drawn for a slot naming exactly one group.
  std::map<std::string, std::string, std::less<>> group_stereotypes_;
  // Slot tooltips, keyed by the slot's group names sorted and joined by commas.
  std::map<std::string, std::string, std::less<>> group_names_;

  // Built once after every package has loaded.
  std::map<std::string, Recipes, std::less<>> recipe_cache_;
  std::map<std::string, Recipes, std::less<>> usage_cache_;
  std::vector<std::string> init_items_;  // every item with a recipe or usage, in byte order

  std::map<std::string, GuideState, std::less<>> states_;
};

}  // namespace trov_craftguide
