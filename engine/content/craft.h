#pragma once
// Craft recipes (shaped, shapeless, cooking, fuel, tool repair) and craft-result queries.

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
  std::vector<std::pair<std::string, std::string>> replacements;  // (consumed, left behind)
  double cooktime = 3.0;                         // cooking; the engine default when unset
  double burntime = 1.0;                         // fuel
  double additional_wear = 0;                    // tool repair
  std::string owner;
};

// The answer of a craft query.
struct CraftResult {
  ItemStack item;                         // empty when nothing matches
  double time = 0;                        // cooking time or burn time
  std::vector<ItemStack> replacements;    // items left behind (the empty bucket ...)
};

// An entry of the "all recipes of an output" query.
struct CraftRecipeInfo {
  CraftMethod method = CraftMethod::Normal;
  std::string type;                       // "normal", "cooking", "fuel"
  int width = 0;                          // shaped: grid width; 0 = shapeless
  std::vector<std::string> items;         // grid cells row by row ("" = empty)
  std::string output;
};

class CraftRegistry {
 public:
  void register_craft(CraftRecipe recipe);
  // Removes recipes whose output (by item name) is `output`, or that take exactly `input`.
  bool clear_craft_by_output(std::string_view output);
  bool clear_craft_by_input(CraftMethod method, const std::vector<std::string>& input);
  void clear_all();

  // Matches the grid (`items` with `width` columns; cooking and fuel use items[0]).
  // On a match, `decremented` receives the grid as it is left after one craft.
  CraftResult get_craft_result(CraftMethod method, int width, const std::vector<ItemStack>& items,
                               const ContentRegistry& reg,
                               std::vector<ItemStack>* decremented = nullptr) const;
  std::optional<CraftRecipeInfo> get_craft_recipe(std::string_view output,
                                                  const ContentRegistry& reg) const;
  std::vector<CraftRecipeInfo> get_all_craft_recipes(std::string_view output,
                                                     const ContentRegistry& reg) const;
  const std::vector<CraftRecipe>& recipes() const { return recipes_; }

 private:
  std::vector<CraftRecipe> recipes_;
};

}  // namespace engine
