// The dye items and their recipes.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/dye/dye.h"

namespace dye {

namespace {

// The descriptions stay in their source form: each package translates the text it builds
// from one ("White" + " Dye", "White" + " Wool") as a whole.
std::vector<DyeColour> colour_list() {
  const std::pair<const char*, const char*> rows[] = {
      {"white", "White"},           {"grey", "Grey"},       {"dark_grey", "Dark Grey"},
      {"black", "Black"},           {"violet", "Violet"},   {"blue", "Blue"},
      {"cyan", "Cyan"},             {"dark_green", "Dark Green"},
      {"green", "Green"},           {"yellow", "Yellow"},   {"brown", "Brown"},
      {"orange", "Orange"},         {"red", "Red"},         {"magenta", "Magenta"},
      {"pink", "Pink"},
  };
  std::vector<DyeColour> out;
  for (const auto& [name, description] : rows) out.push_back({name, description});
  return out;
}

// Two dyes mixed in any two cells give two of the third. No two rows share a pair.
struct Mix {
  const char* first;
  const char* second;
  const char* result;
};
constexpr Mix MIXES[] = {
    {"red", "blue", "violet"},          {"yellow", "red", "orange"},
    {"yellow", "blue", "green"},        {"yellow", "violet", "dark_grey"},
    {"blue", "orange", "dark_grey"},    {"cyan", "yellow", "green"},
    {"cyan", "magenta", "blue"},        {"yellow", "magenta", "red"},
    {"red", "green", "brown"},          {"magenta", "blue", "violet"},
    {"green", "blue", "cyan"},          {"pink", "violet", "magenta"},
    {"white", "black", "grey"},         {"grey", "black", "dark_grey"},
    {"green", "black", "dark_green"},   {"orange", "black", "brown"},
    {"white", "red", "pink"},           {"white", "dark_grey", "grey"},
    {"white", "dark_green", "green"},
};

engine::CraftRecipe one_cell(std::string ingredient, std::string output) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shaped;
  r.output = std::move(output);
  r.recipe = {{std::move(ingredient)}};
  return r;
}

}  // namespace

Dye::Dye(engine::Server& server) : Package(server), dyes(colour_list()) {}

void Dye::load() {
  engine::ContentRegistry& content = server().content();
  engine::CraftRegistry& crafts = content.crafts();

  for (const DyeColour& c : dyes) {
    engine::ItemDef def;
    def.description = S_(c.description + " Dye");
    def.inventory_image = "dye_" + c.name + ".png";
    def.groups = {{"dye", 1}, {"color_" + c.name, 1}};
    content.register_craftitem("dye:" + c.name, std::move(def));
  }

  // A flower of a colour gives four of its dye (only eight colours have a flower).
  for (const DyeColour& c : dyes)
    crafts.register_craft(one_cell("group:flower,color_" + c.name, "dye:" + c.name + " 4"));
  crafts.register_craft(one_cell("group:coal", "dye:black 4"));
  crafts.register_craft(one_cell("default:blueberries", "dye:violet 2"));

  for (const Mix& m : MIXES) {
    engine::CraftRecipe r;
    r.type = engine::CraftRecipe::Type::Shapeless;
    r.output = std::string("dye:") + m.result + " 2";
    r.items = {std::string("dye:") + m.first, std::string("dye:") + m.second};
    crafts.register_craft(std::move(r));
  }
}

}  // namespace dye
