// The hoes of this game. The bronze, mese and diamond hoes have no recipe: they exist so that
// hoes kept in older worlds still work.

#include <string>

#include "mods/farming/farming.h"

namespace farming {

namespace {

struct Hoe {
  const char* name;
  const char* description;
  const char* image;
  int uses;
  const char* material;  // nullptr: no recipe, hidden from the creative inventory
  bool flammable;
};

constexpr Hoe HOES[] = {
    {"farming:hoe_wood", "Wooden Hoe", "farming_tool_woodhoe.png", 30, "group:wood", true},
    {"farming:hoe_stone", "Stone Hoe", "farming_tool_stonehoe.png", 90, "group:stone", false},
    {"farming:hoe_steel", "Steel Hoe", "farming_tool_steelhoe.png", 500, "default:steel_ingot",
     false},
    {"farming:hoe_bronze", "Bronze Hoe", "farming_tool_bronzehoe.png", 220, nullptr, false},
    {"farming:hoe_mese", "Mese Hoe", "farming_tool_mesehoe.png", 350, nullptr, false},
    {"farming:hoe_diamond", "Diamond Hoe", "farming_tool_diamondhoe.png", 500, nullptr, false},
};

}  // namespace

void Farming::register_hoes() {
  const engine::Translator& S = get_translator;
  for (const Hoe& h : HOES) {
    HoeDef def;
    def.description = S(h.description);
    def.inventory_image = h.image;
    def.max_uses = h.uses;
    def.groups = {{"hoe", 1}};
    if (h.flammable) def.groups["flammable"] = 2;
    if (h.material)
      def.material = h.material;
    else
      def.groups["not_in_creative_inventory"] = 1;
    register_hoe(h.name, std::move(def));
  }
}

}  // namespace farming
