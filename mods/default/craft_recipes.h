#pragma once
// Small makers of craft recipes for the package's own recipe lists (tools, craft items, base
// recipes). Private to the package.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/craft.h"

namespace default_::recipes {

// A shaped recipe: rows of cells from top to bottom, "" for a cell that must stay empty.
inline engine::CraftRecipe shaped(std::string output, std::vector<std::vector<std::string>> grid) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shaped;
  r.output = std::move(output);
  r.recipe = std::move(grid);
  return r;
}

// A shapeless recipe.
inline engine::CraftRecipe shapeless(std::string output, std::vector<std::string> items) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shapeless;
  r.output = std::move(output);
  r.items = std::move(items);
  return r;
}

// A cooking recipe with the engine's default cooking time.
inline engine::CraftRecipe cooking(std::string input, std::string output) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Cooking;
  r.output = std::move(output);
  r.items = {std::move(input)};
  r.cooktime = 0;  // the engine's default
  return r;
}

// A fuel entry: an item or "group:x" burning `burntime` seconds.
inline engine::CraftRecipe fuel(std::string input, double burntime) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Fuel;
  r.items = {std::move(input)};
  r.burntime = burntime;
  return r;
}

// The square of `n` by `n` cells of one item.
inline std::vector<std::vector<std::string>> square(const std::string& item, int n) {
  return std::vector<std::vector<std::string>>(size_t(n),
                                               std::vector<std::string>(size_t(n), item));
}

}  // namespace default_::recipes
