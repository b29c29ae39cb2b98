// The vessels, glass fragments, their recipes, and the shelf.

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/default/default.h"
#include "mods/dungeon_loot/dungeon_loot.h"
#include "mods/vessels/vessels.h"

namespace vessels {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each inner vector is one row of the grid and an empty string is an empty cell. The output may
// carry a count after the name, as in "vessels:steel_bottle 5".
engine::CraftRecipe shaped(std::string output, Rows rows) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shaped;
  r.output = std::move(output);
  r.recipe = std::move(rows);
  return r;
}

// The ingredients go into `items`, not `recipe`, and their places in the grid do not matter.
engine::CraftRecipe shapeless(std::string output, std::vector<std::string> items) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Shapeless;
  r.output = std::move(output);
  r.items = std::move(items);
  return r;
}

// Cooked for the default cooking time.
engine::CraftRecipe cooking(std::string output, std::string input) {
  engine::CraftRecipe r;
  r.type = engine::CraftRecipe::Type::Cooking;
  r.output = std::move(output);
  r.items = {std::move(input)};
  return r;
}

}  // namespace

void Vessels::register_vessels() {
  struct Vessel {
    const char* name;
    const char* description;
    // Given separately because it cannot be derived from the name: the drinking glass uses an
    // "_inv" picture, while tile and wield image are built from the name.
    const char* inventory_image;
    bool glass;
  };
  const Vessel vessels[] = {
      {"glass_bottle", "Empty Glass Bottle", "vessels_glass_bottle.png", true},
      {"drinking_glass", "Empty Drinking Glass", "vessels_drinking_glass_inv.png", true},
      {"steel_bottle", "Empty Heavy Steel Bottle", "vessels_steel_bottle.png", false},
  };
  for (const Vessel& v : vessels) {
    const std::string name = v.name;
    engine::NodeDef d;
    d.description = S_(v.description);
    d.drawtype = "plantlike";
    d.tiles = {"vessels_" + name + ".png"};
    d.inventory_image = v.inventory_image;
    d.wield_image = "vessels_" + name + ".png";
    d.paramtype = "light";
    d.is_ground_content = false;
    d.walkable = false;
    // Half a node wide and 0.8 high, standing on the node's bottom at -0.5. It only affects
    // pointing, as the node is not walkable.
    d.selection_box = engine::NodeBox::of_fixed({engine::Aabb(-0.25, -0.5, -0.25, 0.25, 0.3, 0.25)});
    // "vessel" is what the shelf checks before accepting a stack and what its recipe asks for, so
    // a new vessel without it fits neither.
    d.groups = {{"vessel", 1}, {"dig_immediate", 3}, {"attached_node", 1}};
    d.sounds = v.glass ? default_::Default::node_sound_glass_defaults()
                       : default_::Default::node_sound_defaults();
    server().content().register_node("vessels:" + name, std::move(d));
  }

  // A plain item with no groups: it cannot be placed as a node, and the shelf refuses it.
  engine::ItemDef fragments;
  fragments.description = S_("Glass Fragments");
  fragments.inventory_image = "vessels_glass_fragments.png";
  server().content().register_craftitem("vessels:glass_fragments", std::move(fragments));
}

void Vessels::register_recipes() {
  engine::CraftRegistry& crafts = server().content().crafts();
  // A "group:" ingredient accepts any item of that group, so the shelf can be made from mixed
  // woods and vessels.
  const std::string W = "group:wood", V = "group:vessel", G = "default:glass",
                    S = "default:steel_ingot";
  crafts.register_craft(shaped("vessels:shelf", {{W, W, W}, {V, V, V}, {W, W, W}}));
  // Five glass give 10 bottles and, below, seven give 14 drinking glasses: two per glass. Two of
  // either make one fragments item, which cooks back to one glass, so the cycle neither gains nor
  // loses. Steel is one ingot per bottle both ways.
  crafts.register_craft(shaped("vessels:glass_bottle 10", {{G, "", G}, {G, "", G}, {"", G, ""}}));
  crafts.register_craft(shaped("vessels:drinking_glass 14", {{G, "", G}, {G, "", G}, {G, G, G}}));
  crafts.register_craft(shaped("vessels:steel_bottle 5", {{S, "", S}, {S, "", S}, {"", S, ""}}));
  crafts.register_craft(
      shapeless("vessels:glass_fragments", {"vessels:glass_bottle", "vessels:glass_bottle"}));
  crafts.register_craft(
      shapeless("vessels:glass_fragments", {"vessels:drinking_glass", "vessels:drinking_glass"}));
  crafts.register_craft(cooking("default:glass", "vessels:glass_fragments"));
  crafts.register_craft(cooking("default:steel_ingot", "vessels:steel_bottle"));

  // A fuel recipe has no output; burning one shelf lasts `burntime` seconds.
  engine::CraftRecipe fuel;
  fuel.type = engine::CraftRecipe::Type::Fuel;
  fuel.items = {"vessels:shelf"};
  fuel.burntime = 30;
  crafts.register_craft(std::move(fuel));
}

// Recipes come after the shelf and vessels, so the names they use are already registered.
void Vessels::load() {
  register_shelf();
  register_vessels();
  register_recipes();
  // Dungeon loot: when the dungeon-loot package is loaded, the glass fragments become a loot
  // entry there (chance 0.35, 1 to 4 items, any height and dungeon type).
  if (auto* loot = server().find_package<dungeon_loot::DungeonLoot>()) {
    dungeon_loot::LootEntry fragments;
    fragments.name = "vessels:glass_fragments";
    fragments.chance = 0.35;
    fragments.count = std::pair{1, 4};
    loot->register_loot(std::move(fragments));
  }
}

}  // namespace vessels
