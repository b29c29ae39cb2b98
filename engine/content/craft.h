#pragma once
// Craft recipes (shaped, shapeless, cooking, fuel, tool repair) and craft-result queries.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/item_stack.h"

namespace engine {

class ContentRegistry;

enum class CraftMethod { Normal, Cooking, Fuel };

struct CraftRecipe {
  enum class Type { Shaped, Shapeless, ToolRepair, Cooking, Fuel };
  Type type = Type::Shaped;
  std::string output;                           // item string ("default:wood 4")
  std::vector<std::vector<std::string>> recipe;  // shaped: rows of cells ("" = empty)
  std::vector<std::string> items;                // shapeless; cooking/fuel: items[0] is the input
  // (consumed, left behind): each pair serves one consumed item of that name or "group:x".
  std::vector<std::pair<std::string, std::string>> replacements;
  double cooktime = 3.0;                         // cooking; 0 or less means the default 3 s
  double burntime = 1.0;                         // fuel
  // Tool repair: the wear added to the combined tool, as a fraction of a tool's life (-0.02 is a
  // bonus of 2 %).
  double additional_wear = 0;
  std::string owner;
};

// The answer of a craft query.
struct CraftResult {
  ItemStack item;                         // empty when nothing matches (and for fuel)
  double time = 0;                        // cooking time, or burn time (> 0: it is a fuel)
  std::vector<ItemStack> replacements;    // items left behind (the empty bucket ...)
};

// An entry of the "all recipes of an output" query.
struct CraftRecipeInfo {
  CraftMethod method = CraftMethod::Normal;
  std::string type;                       // "normal", "cooking", "fuel"
  // Shaped: the grid's width; 0 = shapeless; cooking: the cooking time, rounded (see `time`).
  int width = 0;
  double time = 0;                        // cooking time, burn time
  std::vector<std::string> items;         // grid cells row by row ("" = empty); aliases resolved
  std::string output;                     // item text, "default:wood 4"
};

struct CraftIndex;  // the lookup tables, built on first query

// Recipes naming items that are not registered are accepted (they may belong to optional
// packages); queries resolve aliases in recipes and in the grid. When several recipes match a
// grid, the one registered last wins, so a package can override a recipe by registering again.
class CraftRegistry {
 public:
  CraftRegistry();
  ~CraftRegistry();
  CraftRegistry(const CraftRegistry&) = delete;
  CraftRegistry& operator=(const CraftRegistry&) = delete;

  // Throws RegistrationError for a recipe without ingredients or with a malformed output.
  void register_craft(CraftRecipe recipe);
  // Removes recipes whose output item name is `output` (as written, aliases not resolved).
  bool clear_craft_by_output(std::string_view output);
  // Removes recipes of `method` that take exactly `input` (texts as written). Normal with
  // width > 0: shaped recipes with that grid (rows of `width` cells, compared within their
  // bounding boxes); normal with width 0: shapeless recipes with those ingredients in any
  // order; cooking and fuel: recipes whose input is input[0].
  bool clear_craft_by_input(CraftMethod method, const std::vector<std::string>& input, int width = 0);
  void clear_all();

  // Matches the grid (`items` with `width` columns; cooking and fuel use items[0]).
  // Normal crafts try shaped, shapeless and tool-repair recipes; fuel prefers an entry for the
  // item's own name over one for its groups. On a match, `decremented` receives the grid as it
  // is left after one craft (replacements put into emptied cells; the others are listed in
  // the result's `replacements`).
  CraftResult get_craft_result(CraftMethod method, int width, const std::vector<ItemStack>& items,
                               const ContentRegistry& reg,
                               std::vector<ItemStack>* decremented = nullptr) const;
  // The first registered recipe (shaped, shapeless or cooking) giving `output`.
  std::optional<CraftRecipeInfo> get_craft_recipe(std::string_view output,
                                                  const ContentRegistry& reg) const;
  // Every recipe giving `output`, in registration order (fuel and tool repair have none).
  std::vector<CraftRecipeInfo> get_all_craft_recipes(std::string_view output,
                                                     const ContentRegistry& reg) const;
  const std::vector<CraftRecipe>& recipes() const { return recipes_; }

 private:
  const CraftIndex& index(const ContentRegistry& reg) const;

  std::vector<CraftRecipe> recipes_;
  // Built lazily for the registry's current names and aliases; dropped when recipes change.
  mutable std::unique_ptr<CraftIndex> index_;
};

}  // namespace engine
