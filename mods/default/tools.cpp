// The bare hand and the twenty-four tools: four kinds in six materials, their recipes and the
// fuel values of the wooden ones. The engine turns the capability records into dig times,
// wear, drops and damage; this file only holds the values.

#include <array>
#include <map>
#include <string>
#include <utility>

#include "engine/content/item_def.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/default/craft_recipes.h"
#include "mods/default/default.h"

namespace default_ {

namespace {

// Dig times by group rating (1 hardest .. 3 easiest); a rating without a time is left out.
using Times = std::map<int, double>;

struct ToolSpec {
  const char* kind;      // "pick", "shovel", "axe", "sword"
  const char* material;  // "wood", "stone", "bronze", "steel", "mese", "diamond"
  const char* description;
  double full_punch_interval;
  int max_drop_level;
  const char* dig_group;
  Times times;
  int uses;
  int maxlevel;
  int fleshy;
};

// Some values break the material order on purpose (the diamond shovel's drop level, the
// stone shovel's slow punch, the bronze sword's 0.375); they stand as the game has them.
const std::array<ToolSpec, 24>& tool_specs() {
  // clang-format off
  static const std::array<ToolSpec, 24> specs{{
      {"pick", "wood", "Wooden Pickaxe", 1.2, 0, "cracky", {{3, 1.60}}, 10, 1, 2},
      {"pick", "stone", "Stone Pickaxe", 1.3, 0, "cracky", {{2, 2.0}, {3, 1.00}}, 20, 1, 3},
      {"pick", "bronze", "Bronze Pickaxe", 1.0, 1, "cracky", {{1, 4.50}, {2, 1.80}, {3, 0.90}}, 20, 2, 4},
      {"pick", "steel", "Steel Pickaxe", 1.0, 1, "cracky", {{1, 4.00}, {2, 1.60}, {3, 0.80}}, 20, 2, 4},
      {"pick", "mese", "Mese Pickaxe", 0.9, 3, "cracky", {{1, 2.4}, {2, 1.2}, {3, 0.60}}, 20, 3, 5},
      {"pick", "diamond", "Diamond Pickaxe", 0.9, 3, "cracky", {{1, 2.0}, {2, 1.0}, {3, 0.50}}, 30, 3, 5},
      {"shovel", "wood", "Wooden Shovel", 1.2, 0, "crumbly", {{1, 3.00}, {2, 1.60}, {3, 0.60}}, 10, 1, 2},
      {"shovel", "stone", "Stone Shovel", 1.4, 0, "crumbly", {{1, 1.80}, {2, 1.20}, {3, 0.50}}, 20, 1, 2},
      {"shovel", "bronze", "Bronze Shovel", 1.1, 1, "crumbly", {{1, 1.65}, {2, 1.05}, {3, 0.45}}, 25, 2, 3},
      {"shovel", "steel", "Steel Shovel", 1.1, 1, "crumbly", {{1, 1.50}, {2, 0.90}, {3, 0.40}}, 30, 2, 3},
      {"shovel", "mese", "Mese Shovel", 1.0, 3, "crumbly", {{1, 1.20}, {2, 0.60}, {3, 0.30}}, 20, 3, 4},
      {"shovel", "diamond", "Diamond Shovel", 1.0, 1, "crumbly", {{1, 1.10}, {2, 0.50}, {3, 0.30}}, 30, 3, 4},
      {"axe", "wood", "Wooden Axe", 1.0, 0, "choppy", {{2, 3.00}, {3, 1.60}}, 10, 1, 2},
      {"axe", "stone", "Stone Axe", 1.2, 0, "choppy", {{1, 3.00}, {2, 2.00}, {3, 1.30}}, 20, 1, 3},
      {"axe", "bronze", "Bronze Axe", 1.0, 1, "choppy", {{1, 2.75}, {2, 1.70}, {3, 1.15}}, 20, 2, 4},
      {"axe", "steel", "Steel Axe", 1.0, 1, "choppy", {{1, 2.50}, {2, 1.40}, {3, 1.00}}, 20, 2, 4},
      {"axe", "mese", "Mese Axe", 0.9, 1, "choppy", {{1, 2.20}, {2, 1.00}, {3, 0.60}}, 20, 3, 6},
      {"axe", "diamond", "Diamond Axe", 0.9, 1, "choppy", {{1, 2.10}, {2, 0.90}, {3, 0.50}}, 30, 3, 7},
      {"sword", "wood", "Wooden Sword", 1, 0, "snappy", {{2, 1.6}, {3, 0.40}}, 10, 1, 2},
      {"sword", "stone", "Stone Sword", 1.2, 0, "snappy", {{2, 1.4}, {3, 0.40}}, 20, 1, 4},
      {"sword", "bronze", "Bronze Sword", 0.8, 1, "snappy", {{1, 2.75}, {2, 1.30}, {3, 0.375}}, 25, 2, 6},
      {"sword", "steel", "Steel Sword", 0.8, 1, "snappy", {{1, 2.5}, {2, 1.20}, {3, 0.35}}, 30, 2, 6},
      {"sword", "mese", "Mese Sword", 0.7, 1, "snappy", {{1, 2.0}, {2, 1.00}, {3, 0.35}}, 30, 3, 7},
      {"sword", "diamond", "Diamond Sword", 0.7, 1, "snappy", {{1, 1.90}, {2, 0.90}, {3, 0.30}}, 40, 3, 8},
  }};
  // clang-format on
  return specs;
}

// The tool group other packages and recipes recognise a kind by.
const char* kind_group(const std::string& kind) {
  if (kind == "pick") return "pickaxe";
  if (kind == "shovel") return "shovel";
  if (kind == "axe") return "axe";
  return "sword";
}

// Crafting ingredient of each material.
const std::array<std::pair<const char*, const char*>, 6>& craft_ingreds() {
  static const std::array<std::pair<const char*, const char*>, 6> ingreds{{
      {"wood", "group:wood"},
      {"stone", "group:stone"},
      {"steel", "default:steel_ingot"},
      {"bronze", "default:bronze_ingot"},
      {"mese", "default:mese_crystal"},
      {"diamond", "default:diamond"},
  }};
  return ingreds;
}

}  // namespace

void Default::load_tools() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;

  // The hand is the engine's item with the empty name: overridden, never registered.
  content.override_item("", [](engine::ItemDef& hand) {
    hand.wield_scale = {1, 1, 2.5};
    engine::ToolCapabilities caps;
    caps.full_punch_interval = 0.9;
    caps.max_drop_level = 0;
    caps.groupcaps["crumbly"] = engine::ToolGroupCap{{{2, 3.00}, {3, 0.70}}, 0, 1};
    caps.groupcaps["snappy"] = engine::ToolGroupCap{{{3, 0.40}}, 0, 1};
    // No max level of its own: the engine's default.
    engine::ToolGroupCap oddly;
    oddly.times = {{1, 3.50}, {2, 2.00}, {3, 0.70}};
    oddly.uses = 0;
    caps.groupcaps["oddly_breakable_by_hand"] = oddly;
    caps.damage_groups["fleshy"] = 1;
    hand.tool_capabilities = caps;
  });

  for (const ToolSpec& t : tool_specs()) {
    engine::ItemDef def;
    def.description = S(t.description);
    def.inventory_image = std::string("default_tool_") + t.material + t.kind + ".png";
    // Shovels are held turned by a quarter.
    if (std::string(t.kind) == "shovel") def.wield_image = def.inventory_image + "^[transformR90";
    engine::ToolCapabilities caps;
    caps.full_punch_interval = t.full_punch_interval;
    caps.max_drop_level = t.max_drop_level;
    caps.groupcaps[t.dig_group] = engine::ToolGroupCap{t.times, t.uses, t.maxlevel};
    caps.damage_groups["fleshy"] = t.fleshy;
    def.tool_capabilities = caps;
    def.sound.breaks = engine::SimpleSound{"default_tool_breaks"};
    def.groups[kind_group(t.kind)] = 1;
    if (std::string(t.material) == "wood") def.groups["flammable"] = 2;
    content.register_tool(std::string("default:") + t.kind + "_" + t.material, std::move(def));
  }

  // Recipes, four per material, with sticks of any kind; "" is an empty cell.
  using recipes::fuel;
  using recipes::shaped;
  const std::string stick = "group:stick";
  engine::CraftRegistry& crafts = content.crafts();
  for (const auto& [material, ingred] : craft_ingreds()) {
    const std::string m = ingred;
    const std::string suffix = std::string("_") + material;
    crafts.register_craft(
        shaped("default:pick" + suffix, {{m, m, m}, {"", stick, ""}, {"", stick, ""}}));
    crafts.register_craft(shaped("default:shovel" + suffix, {{m}, {stick}, {stick}}));
    crafts.register_craft(shaped("default:axe" + suffix, {{m, m}, {m, stick}, {"", stick}}));
    crafts.register_craft(shaped("default:sword" + suffix, {{m}, {m}, {stick}}));
  }

  crafts.register_craft(fuel("default:pick_wood", 6));
  crafts.register_craft(fuel("default:shovel_wood", 4));
  crafts.register_craft(fuel("default:axe_wood", 6));
  crafts.register_craft(fuel("default:sword_wood", 5));
}

}  // namespace default_
