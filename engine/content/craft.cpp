/*
 * Keeps the crafting recipes and works out which one a grid of items makes. Registration checks a
 * recipe's text and appends it to recipes_; the next query compiles the recipes against the
 * content registry and files them in a CraftIndex under an item name or group they need. A query
 * trims its grid, gathers candidate ids from those buckets, tries them newest first with the full
 * match, and can take the used items out of a copy of the grid. An id is a position in recipes_
 * and in the parallel compiled list, so code that changes recipes_ must also reset index_.
 */
#include "engine/content/craft.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "engine/content/registry.h"

namespace engine {

namespace {

constexpr double DEFAULT_COOKTIME = 3.0;
constexpr int64_t WEAR_LIFE = 65535;

// One recipe cell or ingredient, with aliases resolved.
struct Ingredient {
  bool is_group = false;
  std::string name;                 // an item name (is_group false)
  std::vector<std::string> groups;  // "group:a,b": an item in every one of them

  // Expects `item` to be alias-resolved already, since a plain ingredient is compared as text. An
  // item without a definition has no groups to look at, so it fails a group ingredient but can
  // still match by name.
  bool matches(const std::string& item, const ItemDef* def) const {
    if (!is_group) return item == name;
    if (!def) return false;
    for (const std::string& g : groups)
      if (group_rating(def->groups, g) == 0) return false;
    return true;
  }
};

Ingredient make_ingredient(std::string_view text, const ContentRegistry& reg) {
  Ingredient ing;
  if (text.substr(0, 6) == "group:") {
    ing.is_group = true;
    std::string_view rest = text.substr(6);
    // Splits at the commas and drops empty parts, so "group:a,,b" gives the groups a and b.
    // Without a comma, substr(0, npos) takes the whole remainder and the loop ends.
    while (true) {
      size_t comma = rest.find(',');
      std::string_view g = rest.substr(0, comma);
      if (!g.empty()) ing.groups.emplace_back(g);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else {
    ing.name = reg.resolve_alias(text);
  }
  return ing;
}

// The name of an item text ("default:wood 4" -> "default:wood").
std::string_view first_word(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  return text.substr(0, text.find_first_of(" \t"));
}

// A recipe in the form the matchers read: aliases resolved and empty cells trimmed away. Shaped
// recipes fill `cells`, the others `items`; tool repair fills neither and is worked out from the
// original recipe.
struct Compiled {
  CraftRecipe::Type type = CraftRecipe::Type::Shaped;
  // Shaped: the recipe's bounding box of non-empty cells, row by row.
  int width = 0, height = 0;
  // Holds width * height entries; nullopt means that the grid must be empty at that place.
  std::vector<std::optional<Ingredient>> cells;
  // Shapeless ingredients; cooking and fuel: the input.
  std::vector<Ingredient> items;
  std::vector<std::pair<Ingredient, std::string>> replacements;
  ItemStack output;
  bool has_group = false;
  // For shapeless recipes this equals items.size(), which match_shapeless relies on when it
  // indexes `items`.
  int count = 0;  // non-empty ingredients
};

// A grid of the query, trimmed to its bounding box of non-empty cells.
struct Grid {
  int width = 0, height = 0;
  int x0 = 0, y0 = 0;                  // where the box starts in the given grid
  // These point into the vector given to make_grid, which must outlive the grid and keep its
  // elements in place. `cells`, `names` and `defs` share one index.
  std::vector<const ItemStack*> cells;  // nullptr = empty, within the box
  std::vector<std::string> names;       // resolved item names, within the box
  std::vector<const ItemDef*> defs;
  int count = 0;
};

}  // namespace

struct CraftIndex {
  // Together with `generation` this tells which registry state the names were resolved against;
  // index() rebuilds when either differs.
  const ContentRegistry* reg = nullptr;
  uint64_t generation = 0;
  std::vector<Compiled> compiled;  // parallel to the recipes
  // Normal recipes naming items only, keyed by their distinct item names (sorted, joined).
  std::unordered_map<std::string, std::vector<int>> by_names;
  // Normal recipes with group cells: by the first item they name (the grid must hold it), or,
  // naming no item, by the first group of their first cell (a grid item must be in it).
  std::unordered_map<std::string, std::vector<int>> grouped_by_name, grouped_by_group;
  std::vector<int> toolrepair;
  // Ids are added in ascending order, so the last one in a list is the latest registered.
  std::unordered_map<std::string, std::vector<int>> cooking_by_name, fuel_by_name;
  std::vector<int> cooking_groups, fuel_groups;
};

namespace {

// Repeats are dropped, so one cobble and a ring of eight share a key; the matchers check amounts
// and places afterwards. The newline after each name keeps the pairs "a", "bc" and "ab", "c"
// apart.
std::string names_key(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string key;
  for (const std::string& n : names) {
    key += n;
    key += '\n';
  }
  return key;
}

Compiled compile(const CraftRecipe& r, const ContentRegistry& reg) {
  Compiled c;
  c.type = r.type;
  if (auto out = ItemStack::parse(r.output, reg)) c.output = *out;
  for (const auto& [consumed, left] : r.replacements)
    c.replacements.emplace_back(make_ingredient(consumed, reg), left);
  switch (r.type) {
    case CraftRecipe::Type::Shaped: {
      // Rows may differ in length; the widest sets the bounds and a missing cell counts as empty.
      int w = 0;
      for (const auto& row : r.recipe) w = std::max(w, int(row.size()));
      int h = int(r.recipe.size());
      // The bounds start inside out, so the first filled cell sets all four, and maxx stays -1 if
      // there is none. With sticks at (1,1) and (1,2) of a 3x3 recipe the box is x 1..1, y 1..2:
      // one wide, two high, so the recipe fits anywhere in a grid.
      int minx = w, maxx = -1, miny = h, maxy = -1;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < int(r.recipe[y].size()); ++x)
          if (!r.recipe[y][x].empty()) {
            minx = std::min(minx, x);
            maxx = std::max(maxx, x);
            miny = std::min(miny, y);
            maxy = std::max(maxy, y);
          }
      // Leaves count at 0, which index() takes as a recipe not to file.
      if (maxx < 0) break;
      c.width = maxx - minx + 1;
      c.height = maxy - miny + 1;
      c.cells.resize(size_t(c.width * c.height));
      for (int y = miny; y <= maxy; ++y)
        for (int x = minx; x <= maxx; ++x) {
          if (x >= int(r.recipe[y].size()) || r.recipe[y][x].empty()) continue;
          Ingredient ing = make_ingredient(r.recipe[y][x], reg);
          c.has_group |= ing.is_group;
          ++c.count;
          // Rebased to the corner of the box: with minx 1, miny 1 and width 1, the cell (1,2)
          // lands at (2 - 1) * 1 + 0 = 1.
          c.cells[size_t((y - miny) * c.width + (x - minx))] = std::move(ing);
        }
      break;
    }
    case CraftRecipe::Type::Shapeless:
      for (const std::string& s : r.items) {
        if (s.empty()) continue;
        c.items.push_back(make_ingredient(s, reg));
        c.has_group |= c.items.back().is_group;
        ++c.count;
      }
      break;
    case CraftRecipe::Type::Cooking:
    case CraftRecipe::Type::Fuel:
      // Only the first item counts for cooking and fuel, just as a query looks only at its first
      // cell.
      if (!r.items.empty() && !r.items[0].empty()) {
        c.items.push_back(make_ingredient(r.items[0], reg));
        c.has_group = c.items[0].is_group;
        c.count = 1;
      }
      break;
    case CraftRecipe::Type::ToolRepair:
      c.count = 2;
      break;
  }
  return c;
}

// `width` must be above zero, which get_craft_result checks, since it is a divisor here. The
// result is trimmed the way compile() trims a shaped recipe, so the two can be compared index by
// index.
Grid make_grid(int width, const std::vector<ItemStack>& items, const ContentRegistry& reg) {
  Grid g;
  const int n = int(items.size());
  // Rounds up to take in a partly filled last row: 7 items at width 3 give (7 + 2) / 3 = 3 rows.
  const int height = (n + width - 1) / width;
  int minx = width, maxx = -1, miny = height, maxy = -1;
  for (int i = 0; i < n; ++i) {
    if (items[size_t(i)].empty()) continue;
    int x = i % width, y = i / width;
    minx = std::min(minx, x);
    maxx = std::max(maxx, x);
    miny = std::min(miny, y);
    maxy = std::max(maxy, y);
  }
  if (maxx < 0) return g;
  g.width = maxx - minx + 1;
  g.height = maxy - miny + 1;
  g.x0 = minx;
  g.y0 = miny;
  const size_t cells = size_t(g.width * g.height);
  g.cells.assign(cells, nullptr);
  g.names.assign(cells, std::string());
  g.defs.assign(cells, nullptr);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      // Maps a place in the box back to the full grid. Items in slots 4 and 7 at width 3 give a
      // 1x2 box from (1,1), whose places 0 and 1 read slots 4 and 7. The bound check is for a
      // short last row, where the box can reach past the end of `items`.
      size_t src = size_t((y + miny) * width + (x + minx));
      if (src >= items.size() || items[src].empty()) continue;
      size_t k = size_t(y * g.width + x);
      g.cells[k] = &items[src];
      g.names[k] = reg.resolve_alias(items[src].name());
      g.defs[k] = reg.find_item(g.names[k]);
      ++g.count;
    }
  return g;
}

// Equal box sizes make index k mean the same place on both sides. Only this one layout is tried: a
// mirrored or turned pattern does not match.
bool match_shaped(const Compiled& c, const Grid& g) {
  if (c.width != g.width || c.height != g.height) return false;
  for (size_t k = 0; k < c.cells.size(); ++k) {
    const auto& cell = c.cells[k];
    if (!cell) {
      if (g.cells[k]) return false;
      continue;
    }
    if (!g.cells[k] || !cell->matches(g.names[k], g.defs[k])) return false;
  }
  return true;
}

// Shapeless: every grid item paired with a distinct ingredient (bipartite matching, so that
// overlapping group ingredients are tried in every assignment that could work).
bool match_shapeless(const Compiled& c, const Grid& g) {
  // Counts filled cells, not the sizes of the stacks. With equal counts, giving each grid item its
  // own ingredient also uses up every ingredient.
  if (c.count != g.count) return false;
  std::vector<size_t> filled;
  for (size_t k = 0; k < g.cells.size(); ++k)
    if (g.cells[k]) filled.push_back(k);
  const size_t n = filled.size();
  std::vector<std::vector<char>> ok(n, std::vector<char>(n, 0));
  for (size_t i = 0; i < n; ++i) {
    bool any = false;
    for (size_t j = 0; j < n; ++j) {
      ok[i][j] = c.items[j].matches(g.names[filled[i]], g.defs[filled[i]]);
      any |= ok[i][j] != 0;
    }
    // An item that fits no ingredient rules the recipe out before the search below.
    if (!any) return false;
  }
  // Augmenting paths found breadth first (no recursion).
  std::vector<int> owner(n, -1);    // ingredient j -> the grid item it serves
  std::vector<int> serves(n, -1);   // grid item i -> its ingredient
  // Each round finds a place for one more grid item, moving earlier ones if needed. Say item 0
  // fits ingredients 0 and 1, and item 1 fits only 0. Item 0 first takes 0; item 1 then reaches 0,
  // whose owner is item 0, and from there the free ingredient 1. Walking back gives ingredient 1
  // to item 0 and ingredient 0 to item 1.
  for (size_t start = 0; start < n; ++start) {
    std::vector<int> via(n, -1);    // ingredient j was reached from grid item via[j]
    std::vector<size_t> queue{start};
    int free_ing = -1;
    for (size_t q = 0; q < queue.size() && free_ing < 0; ++q) {
      const size_t i = queue[q];
      for (size_t j = 0; j < n; ++j) {
        // A set via[j] also marks the ingredient as visited, so each one is queued at most once
        // and the search ends.
        if (!ok[i][j] || via[j] >= 0) continue;
        via[j] = int(i);
        if (owner[j] < 0) {
          free_ing = int(j);
          break;
        }
        queue.push_back(size_t(owner[j]));
      }
    }
    // If one item cannot be placed even by moving the others, no complete pairing exists, so later
    // items need no try.
    if (free_ing < 0) return false;
    for (int j = free_ing; j >= 0;) {
      const int i = via[size_t(j)];
      // Read before serves[i] is overwritten: it is the ingredient this item gives up, which the
      // next step hands to the item that reached it.
      const int previous = serves[size_t(i)];
      owner[size_t(j)] = i;
      serves[size_t(i)] = j;
      j = previous;  // -1 once the start item is reached
    }
  }
  return true;
}

// Takes one item from each used cell of `items`, putting replacements in.
void consume(const Compiled& c, std::vector<ItemStack>& items, const ContentRegistry& reg,
             std::vector<ItemStack>& leftovers) {
  // Each replacement entry serves one cell. With a single entry for a bucket and two cells of
  // buckets, only the first cell gets its leftover; two leftovers need two entries.
  std::vector<char> used(c.replacements.size(), 0);
  for (ItemStack& cell : items) {
    if (cell.empty()) continue;
    // Name and definition are read before take_item, which can empty the cell.
    std::string name = reg.resolve_alias(cell.name());
    const ItemDef* def = reg.find_item(name);
    std::optional<ItemStack> replacement;
    for (size_t r = 0; r < c.replacements.size(); ++r) {
      if (used[r] || !c.replacements[r].first.matches(name, def)) continue;
      used[r] = 1;
      replacement = ItemStack::parse(c.replacements[r].second, reg);
      break;
    }
    cell.take_item(1);
    // The leftover takes the cell only if the last item went. A stack of 3 buckets still holds 2,
    // so the empty bucket goes to `leftovers` for the caller to place.
    if (replacement && !replacement->empty()) {
      if (cell.empty())
        cell = *replacement;
      else
        leftovers.push_back(*replacement);
    }
  }
}

// Two damaged tools of the same name combine into one.
std::optional<ItemStack> tool_repair(const CraftRecipe& r, const Grid& g) {
  // Both the ToolRepair bucket and this test ask for two filled cells; the loop below then finds
  // exactly one `a` and one `b`.
  if (g.count != 2) return std::nullopt;
  const ItemStack* a = nullptr;
  const ItemStack* b = nullptr;
  const ItemDef* def = nullptr;
  std::string name;
  for (size_t k = 0; k < g.cells.size(); ++k) {
    if (!g.cells[k]) continue;
    if (!a) {
      a = g.cells[k];
      name = g.names[k];
      def = g.defs[k];
    } else {
      b = g.cells[k];
      if (g.names[k] != name) return std::nullopt;
    }
  }
  if (!a || !b || !def || def->type != ItemType::Tool) return std::nullopt;
  // Adds up the life left in both tools; additional_wear is a fraction of a full life, and a
  // negative one repairs further. Wear 40000 and 50000 leave 25535 + 15535 = 41070, so the result
  // has wear 24465; additional_wear 0.02 adds 1311 and makes it 25776.
  const int64_t left = (WEAR_LIFE - a->wear()) + (WEAR_LIFE - b->wear());
  const int64_t bonus = int64_t(std::llround(r.additional_wear * double(WEAR_LIFE)));
  int64_t wear = WEAR_LIFE - left + bonus;
  if (wear >= WEAR_LIFE) return std::nullopt;  // nothing left to give
  // Two unworn tools come out at -65535 before any bonus and are held at 0. With the test above,
  // the value stays within 0 to 65534 and fits the uint16_t.
  wear = std::max<int64_t>(0, wear);
  return ItemStack(name, 1, uint16_t(wear));
}

void append_ids(std::vector<int>& out, const std::vector<int>* list) {
  if (list) out.insert(out.end(), list->begin(), list->end());
}

}  // namespace

// CraftIndex is complete only in this file, and a std::unique_ptr to such a type can be destroyed
// only where the type is complete.
CraftRegistry::CraftRegistry() = default;
CraftRegistry::~CraftRegistry() = default;

// Throws RegistrationError on a bad recipe. All checks come before the push_back, so a refused
// recipe leaves the registry and its index as they were.
void CraftRegistry::register_craft(CraftRecipe recipe) {
  auto fail = [&](const std::string& why) {
    throw RegistrationError("Invalid craft recipe" +
                            (recipe.output.empty() ? std::string() : " for \"" + recipe.output + "\"") +
                            ": " + why);
  };
  switch (recipe.type) {
    case CraftRecipe::Type::Shaped: {
      bool any = false;
      for (const auto& row : recipe.recipe)
        for (const auto& cell : row) any |= !cell.empty();
      if (!any) fail("the grid is empty");
      break;
    }
    case CraftRecipe::Type::Shapeless:
      if (std::all_of(recipe.items.begin(), recipe.items.end(),
                      [](const std::string& s) { return s.empty(); }))
        fail("no ingredients");
      break;
    case CraftRecipe::Type::Cooking:
    case CraftRecipe::Type::Fuel:
      if (recipe.items.empty() || recipe.items[0].empty()) fail("no input");
      break;
    case CraftRecipe::Type::ToolRepair:
      break;
  }
  // True for "group:" and "group:,,", false for "group:,a". An ingredient with an empty group list
  // would match every defined item, as matches() would have nothing to test.
  auto bad_group = [](const std::string& text) {
    if (text.rfind("group:", 0) != 0) return false;
    std::string_view rest = std::string_view(text).substr(6);
    return rest.find_first_not_of(',') == std::string_view::npos;  // "group:" names no group
  };
  for (const auto& row : recipe.recipe)
    for (const auto& cell : row)
      if (bad_group(cell)) fail("\"" + cell + "\" names no group");
  for (const auto& item : recipe.items)
    if (bad_group(item)) fail("\"" + item + "\" names no group");
  // Fuel and tool repair may go without an output: fuel yields a burn time, and repair derives its
  // result from the tools.
  const bool needs_output = recipe.type == CraftRecipe::Type::Shaped ||
                            recipe.type == CraftRecipe::Type::Shapeless ||
                            recipe.type == CraftRecipe::Type::Cooking;
  if (needs_output) {
    // Parsed without a registry here; compile() parses the text again with one.
    auto out = ItemStack::parse(recipe.output);
    if (!out || out->empty()) fail("malformed or empty output");
  }
  for (const auto& [consumed, left] : recipe.replacements)
    if (consumed.empty() || !ItemStack::parse(left)) fail("malformed replacement");
  // Written as a negated comparison so that NaN gets the default too, along with zero and negative
  // times.
  if (recipe.type == CraftRecipe::Type::Cooking && !(recipe.cooktime > 0))
    recipe.cooktime = DEFAULT_COOKTIME;
  recipes_.push_back(std::move(recipe));
  index_.reset();
}

// Compares the texts as registered, without resolving aliases, and ignores amounts: "default:wood"
// also clears a recipe giving "default:wood 4". Recipes of every type are looked at, except those
// without an output. Returns whether something was removed.
bool CraftRegistry::clear_craft_by_output(std::string_view output) {
  std::string_view name = first_word(output);
  size_t before = recipes_.size();
  std::erase_if(recipes_, [&](const CraftRecipe& r) {
    return !r.output.empty() && first_word(r.output) == name;
  });
  if (recipes_.size() == before) return false;
  index_.reset();
  return true;
}

// Looks for recipes whose ingredient texts equal `input` literally, with no aliases resolved and
// no groups expanded. For the normal method a positive width selects shaped recipes and any other
// width shapeless ones, so tool repair cannot be cleared this way.
bool CraftRegistry::clear_craft_by_input(CraftMethod method, const std::vector<std::string>& input,
                                         int width) {
  // Trims to the filled cells and pads short rows with empty strings, so neither the position in
  // the grid nor the row lengths affect the comparison. A grid with nothing in it gives no rows.
  auto trimmed_grid = [](const std::vector<std::vector<std::string>>& rows) {
    int w = 0;
    for (const auto& row : rows) w = std::max(w, int(row.size()));
    int minx = w, maxx = -1, miny = int(rows.size()), maxy = -1;
    for (int y = 0; y < int(rows.size()); ++y)
      for (int x = 0; x < int(rows[y].size()); ++x)
        if (!rows[y][x].empty()) {
          minx = std::min(minx, x);
          maxx = std::max(maxx, x);
          miny = std::min(miny, y);
          maxy = std::max(maxy, y);
        }
    std::vector<std::vector<std::string>> out;
    for (int y = miny; y <= maxy; ++y) {
      std::vector<std::string> row;
      for (int x = minx; x <= maxx; ++x)
        row.push_back(x < int(rows[y].size()) ? rows[y][x] : std::string());
      out.push_back(std::move(row));
    }
    return out;
  };
  auto sorted_nonempty = [](std::vector<std::string> v) {
    std::erase_if(v, [](const std::string& s) { return s.empty(); });
    std::sort(v.begin(), v.end());
    return v;
  };
  std::function<bool(const CraftRecipe&)> hit;
  if (method == CraftMethod::Normal && width > 0) {
    std::vector<std::vector<std::string>> rows;
    // Cuts the flat list into rows; the last may be short, as with 4 items at width 3, which give
    // rows of 3 and 1.
    for (size_t i = 0; i < input.size(); i += size_t(width))
      rows.emplace_back(input.begin() + long(i), input.begin() + long(std::min(input.size(), i + size_t(width))));
    auto want = trimmed_grid(rows);
    hit = [&, want](const CraftRecipe& r) {
      return r.type == CraftRecipe::Type::Shaped && trimmed_grid(r.recipe) == want;
    };
  } else if (method == CraftMethod::Normal) {
    // Sorting both sides makes the order irrelevant while repeated ingredients still count.
    auto want = sorted_nonempty(input);
    hit = [&, want](const CraftRecipe& r) {
      return r.type == CraftRecipe::Type::Shapeless && sorted_nonempty(r.items) == want;
    };
  } else {
    if (input.empty()) return false;
    const auto type = method == CraftMethod::Cooking ? CraftRecipe::Type::Cooking : CraftRecipe::Type::Fuel;
    hit = [&, type](const CraftRecipe& r) {
      return r.type == type && !r.items.empty() && r.items[0] == input[0];
    };
  }
  size_t before = recipes_.size();
  std::erase_if(recipes_, hit);
  if (recipes_.size() == before) return false;
  index_.reset();
  return true;
}

void CraftRegistry::clear_all() {
  recipes_.clear();
  index_.reset();
}

// Builds the index on first use and again after a reset, a change of registry or a new registry
// generation. The returned reference, and the ids in it, hold only until the next reset or
// rebuild.
const CraftIndex& CraftRegistry::index(const ContentRegistry& reg) const {
  if (index_ && index_->reg == &reg && index_->generation == reg.generation()) return *index_;
  auto idx = std::make_unique<CraftIndex>();
  idx->reg = &reg;
  idx->generation = reg.generation();
  idx->compiled.reserve(recipes_.size());
  for (size_t i = 0; i < recipes_.size(); ++i) {
    idx->compiled.push_back(compile(recipes_[i], reg));
    const Compiled& c = idx->compiled.back();
    const int id = int(i);
    switch (c.type) {
      case CraftRecipe::Type::Shaped:
      case CraftRecipe::Type::Shapeless: {
        if (c.count == 0) break;
        std::vector<const Ingredient*> ings;
        for (const auto& cell : c.cells)
          if (cell) ings.push_back(&*cell);
        for (const auto& ing : c.items) ings.push_back(&ing);
        // A recipe with a group cell cannot be found by its full set of names, so it is filed
        // under one thing the grid is sure to hold: its first named item, or else the first group
        // of its first ingredient. One bucket is enough, because a query looks up every name and
        // group in its grid.
        if (c.has_group) {
          auto named = std::find_if(ings.begin(), ings.end(), [](const Ingredient* i) { return !i->is_group; });
          if (named != ings.end())
            idx->grouped_by_name[(*named)->name].push_back(id);
          else if (!ings[0]->groups.empty())
            idx->grouped_by_group[ings[0]->groups[0]].push_back(id);
          break;
        }
        std::vector<std::string> names;
        for (const Ingredient* ing : ings) names.push_back(ing->name);
        idx->by_names[names_key(std::move(names))].push_back(id);
        break;
      }
      case CraftRecipe::Type::ToolRepair:
        idx->toolrepair.push_back(id);
        break;
      case CraftRecipe::Type::Cooking:
        if (c.items.empty()) break;
        if (c.has_group)
          idx->cooking_groups.push_back(id);
        else
          idx->cooking_by_name[c.items[0].name].push_back(id);
        break;
      case CraftRecipe::Type::Fuel:
        if (c.items.empty()) break;
        if (c.has_group)
          idx->fuel_groups.push_back(id);
        else
          idx->fuel_by_name[c.items[0].name].push_back(id);
        break;
    }
  }
  index_ = std::move(idx);
  return *index_;
}

// Returns an empty result if nothing matches. `decremented`, if given, receives a copy of `items`
// with the used ones taken out, or an unchanged copy when there is no match.
CraftResult CraftRegistry::get_craft_result(CraftMethod method, int width,
                                            const std::vector<ItemStack>& items,
                                            const ContentRegistry& reg,
                                            std::vector<ItemStack>* decremented) const {
  CraftResult result;
  if (decremented) *decremented = items;
  if (items.empty()) return result;
  const CraftIndex& idx = index(reg);

  if (method == CraftMethod::Normal) {
    if (width <= 0) return result;
    Grid g = make_grid(width, items, reg);
    if (g.count == 0) return result;
    std::vector<std::string> names;
    std::vector<const ItemDef*> defs;
    for (size_t k = 0; k < g.cells.size(); ++k)
      if (g.cells[k]) {
        names.push_back(g.names[k]);
        defs.push_back(g.defs[k]);
      }
    std::vector<int> candidates;
    auto lookup = [](const std::unordered_map<std::string, std::vector<int>>& map,
                     const std::string& key) -> const std::vector<int>* {
      auto it = map.find(key);
      return it == map.end() ? nullptr : &it->second;
    };
    std::vector<std::string> distinct = names;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const std::string& n : distinct) append_ids(candidates, lookup(idx.grouped_by_name, n));
    // The order of the pointers has no meaning; sorting only brings equal ones together for
    // unique().
    std::sort(defs.begin(), defs.end());
    defs.erase(std::unique(defs.begin(), defs.end()), defs.end());
    for (const ItemDef* def : defs) {
      if (!def) continue;
      for (const auto& [group, rating] : def->groups)
        if (rating != 0) append_ids(candidates, lookup(idx.grouped_by_group, group));
    }
    // `names` is moved from here, so this must remain its last use.
    append_ids(candidates, lookup(idx.by_names, names_key(std::move(names))));
    if (g.count == 2) append_ids(candidates, &idx.toolrepair);
    // The recipe registered last wins.
    std::sort(candidates.begin(), candidates.end(), std::greater<int>());
    // An id can be listed twice, for instance when two kinds of item in the grid share a group.
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (int id : candidates) {
      const Compiled& c = idx.compiled[size_t(id)];
      std::optional<ItemStack> out;
      if (c.type == CraftRecipe::Type::Shaped) {
        if (match_shaped(c, g)) out = c.output;
      } else if (c.type == CraftRecipe::Type::Shapeless) {
        if (match_shapeless(c, g)) out = c.output;
      } else if (c.type == CraftRecipe::Type::ToolRepair) {
        // Repair reads additional_wear, which the compiled form does not carry, so it takes the
        // original recipe.
        out = tool_repair(recipes_[size_t(id)], g);
      }
      if (!out) continue;
      result.item = *out;
      // A match accounts for every filled cell of the grid, so taking one item from each is right.
      if (decremented) consume(c, *decremented, reg, result.replacements);
      return result;
    }
    return result;
  }

  // Cooking and fuel look at the first cell only.
  const ItemStack& input = items[0];
  if (input.empty()) return result;
  const std::string name = reg.resolve_alias(input.name());
  const ItemDef* def = reg.find_item(name);
  const bool cooking = method == CraftMethod::Cooking;
  const auto& by_name = cooking ? idx.cooking_by_name : idx.fuel_by_name;
  const auto& by_group = cooking ? idx.cooking_groups : idx.fuel_groups;
  int found = -1;
  // An entry for the item's own name wins over one for its groups; the latest entry wins
  // among equals.
  auto it = by_name.find(name);
  if (it != by_name.end() && !it->second.empty()) found = it->second.back();
  if (found < 0)
    for (auto g = by_group.rbegin(); g != by_group.rend(); ++g)
      if (idx.compiled[size_t(*g)].items[0].matches(name, def)) {
        found = *g;
        break;
      }
  if (found < 0) return result;
  const CraftRecipe& r = recipes_[size_t(found)];
  const Compiled& c = idx.compiled[size_t(found)];
  if (cooking) {
    result.item = c.output;
    result.time = r.cooktime > 0 ? r.cooktime : DEFAULT_COOKTIME;
  } else {
    // Fuel sets only the time and leaves result.item as it was constructed.
    result.time = r.burntime;
  }
  if (decremented) {
    // consume() takes from every filled cell it is given, so it gets just the first one; the other
    // cells stay untouched.
    std::vector<ItemStack> first{(*decremented)[0]};
    consume(c, first, reg, result.replacements);
    (*decremented)[0] = first[0];
  }
  return result;
}

namespace {

CraftRecipeInfo info_of(const CraftRecipe& r, const ContentRegistry& reg) {
  CraftRecipeInfo info;
  // Group texts pass through unresolved, as they name groups and not items.
  auto cell_text = [&](const std::string& s) {
    if (s.empty() || s.rfind("group:", 0) == 0) return s;
    return reg.resolve_alias(s);
  };
  if (auto out = ItemStack::parse(r.output, reg)) info.output = out->to_string();
  switch (r.type) {
    case CraftRecipe::Type::Shaped: {
      info.method = CraftMethod::Normal;
      info.type = "normal";
      int w = 0;
      for (const auto& row : r.recipe) w = std::max(w, int(row.size()));
      // Reports the grid as registered, not the trimmed box. Rows of 3 and 1 cells give width 3
      // and 6 entries, the short row padded with empty strings.
      info.width = w;
      for (const auto& row : r.recipe)
        for (int x = 0; x < w; ++x)
          info.items.push_back(x < int(row.size()) ? cell_text(row[size_t(x)]) : std::string());
      break;
    }
    case CraftRecipe::Type::Shapeless:
      info.method = CraftMethod::Normal;
      info.type = "normal";
      // Width 0 tells a shapeless recipe from a shaped one, as both report the type "normal".
      info.width = 0;
      for (const auto& s : r.items)
        if (!s.empty()) info.items.push_back(cell_text(s));
      break;
    case CraftRecipe::Type::Cooking:
      info.method = CraftMethod::Cooking;
      info.type = "cooking";
      info.time = r.cooktime;
      // Cooking has no grid width, so this holds the time rounded to a whole number: 2.5 becomes
      // 3.
      info.width = int(std::lround(r.cooktime));
      // at(0) cannot throw for a registered recipe, since register_craft refuses cooking and fuel
      // without an input.
      info.items.push_back(cell_text(r.items.at(0)));
      break;
    case CraftRecipe::Type::Fuel:
      info.method = CraftMethod::Fuel;
      info.type = "fuel";
      info.time = r.burntime;
      info.items.push_back(cell_text(r.items.at(0)));
      break;
    case CraftRecipe::Type::ToolRepair:
      info.method = CraftMethod::Normal;
      info.type = "toolrepair";
      break;
  }
  return info;
}

// `output` must be a bare, alias-resolved name, as both callers pass it. A recipe whose output is
// missing or does not parse gives nothing.
bool gives(const CraftRecipe& r, const std::string& output, const ContentRegistry& reg) {
  if (r.output.empty()) return false;
  auto out = ItemStack::parse(r.output, reg);
  return out && !out->empty() && out->name() == output;
}

}  // namespace

// Returns the earliest registered recipe for the item, whereas get_craft_result prefers the latest
// when several match.
std::optional<CraftRecipeInfo> CraftRegistry::get_craft_recipe(std::string_view output,
                                                               const ContentRegistry& reg) const {
  const std::string name = reg.resolve_alias(first_word(output));
  for (const CraftRecipe& r : recipes_)
    if (gives(r, name, reg)) return info_of(r, reg);
  return std::nullopt;
}

// Lists the recipes in the order of registration; the list is empty if none gives the item.
std::vector<CraftRecipeInfo> CraftRegistry::get_all_craft_recipes(std::string_view output,
                                                                  const ContentRegistry& reg) const {
  std::vector<CraftRecipeInfo> out;
  const std::string name = reg.resolve_alias(first_word(output));
  for (const CraftRecipe& r : recipes_)
    if (gives(r, name, reg)) out.push_back(info_of(r, reg));
  return out;
}

}  // namespace engine
