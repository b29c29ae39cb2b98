// The sheep: its mob definition, utility stack, callbacks (shearing with shears, dyeing with
// any of the fifteen dyes) and spawn item. Memory: "collected" (shorn until it grazes),
// "dye_color" (absent: "white") and "dye_hex" (the wool's tint).

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/settings.h"
#include "engine/server/server.h"
#include "mods/wildkin/mobs/kinds.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

namespace {

constexpr std::string_view BASE = "wildkin_sheep.png";
constexpr std::string_view WOOL = "wildkin_sheep_wool.png";
constexpr std::string_view SHORN_HEX = "#abababc000";
constexpr int SHEAR_WEAR = 650;

// The wool colours and their tints (red, green, blue, alpha).
constexpr std::pair<std::string_view, std::string_view> COLOURS[] = {
    {"black", "#000000b0"},   {"blue", "#015dbb70"},    {"brown", "#663300a0"},
    {"cyan", "#01ffd870"},    {"dark_green", "#005b0770"}, {"dark_grey", "#303030b0"},
    {"green", "#61ff0170"},   {"grey", "#5b5b5bb0"},    {"magenta", "#ff05bb70"},
    {"orange", "#ff840170"},  {"pink", "#ff65b570"},    {"red", "#ff0000a0"},
    {"violet", "#2000c970"},  {"white", "#ababab00"},   {"yellow", "#e3ff0070"},
};

std::optional<std::string_view> tint_of(std::string_view colour) {
  for (const auto& [name, tint] : COLOURS)
    if (name == colour) return tint;
  return std::nullopt;
}

// The wool colour in memory: a colour of the table ("white" when absent or unknown).
std::string recall_colour(const movari::Mob& mob) {
  const engine::Value v = mob.recall("dye_color");
  return v.is_string() && tint_of(v.as_string()) ? v.as_string() : "white";
}

// A tint as the colourise modifier takes it: "#" and six or eight hexadecimal digits.
bool is_tint(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#') return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The tint in memory ("" when absent); one that is no tint (it goes into the texture) reads as
// the colour's own.
std::string recall_tint(const movari::Mob& mob, const std::string& colour) {
  const engine::Value v = mob.recall("dye_hex");
  if (v.is_nil()) return "";
  if (v.is_string() && is_tint(v.as_string())) return v.as_string();
  return std::string(tint_of(colour).value_or(""));
}

std::string woolly_look() { return std::string(BASE) + "^" + std::string(WOOL); }
std::string shorn_look() { return std::string(BASE); }
std::string dyed_look(std::string_view tint) {
  return std::string(BASE) + "^(" + std::string(WOOL) + "^[colorize:" + std::string(tint) + ")";
}

// Mutton 1 to 4 always, wool of the colour 1 to 2 with a chance of 1 in 2.
std::vector<movari::DropDef> dyed_drops(const std::string& colour) {
  return {{"wildkin:mutton_raw", 1, 4, 1}, {"wool:" + colour, 1, 2, 2}};
}

void shear(Wildkin& wk, movari::Mob& mob, engine::ObjectRef clicker) {
  engine::ItemStack hand = clicker.get_wielded_item();
  if (hand.name() != "wildkin:shears" || kinds::recall_flag(mob, "collected")) return;
  const std::string colour = recall_colour(mob);
  const int count = int(wk.server().random().next(1, 3));
  wk.drop_item(mob.get_pos(), engine::ItemStack("wool:" + colour, count));

  Wildkin::state(mob).collected = true;
  mob.memorize("collected", true);
  mob.memorize("dye_color", "white");
  mob.memorize("dye_hex", std::string(SHORN_HEX));

  // Shears wear in creative mode too.
  hand.add_wear(SHEAR_WEAR, wk.server().content());
  clicker.set_wielded_item(hand);
  kinds::set_look(mob, shorn_look());
}

void dye(movari::Mob& mob, engine::ObjectRef clicker, bool creative) {
  engine::ItemStack hand = clicker.get_wielded_item();
  const std::string& item = hand.name();
  if (item.find("dye:") == std::string::npos || kinds::recall_flag(mob, "collected")) return;
  const std::string colour = item.substr(item.find(':') + 1);
  const std::optional<std::string_view> tint = tint_of(colour);
  if (!tint) return;

  mob.memorize("dye_color", colour);
  mob.memorize("dye_hex", std::string(*tint));
  mob.drops = dyed_drops(colour);
  kinds::set_look(mob, dyed_look(*tint));
  // Taken also when the sheep had this colour already.
  if (!creative) {
    hand.take_item(1);
    clicker.set_wielded_item(hand);
  }
}

}  // namespace

// At load: registers "wildkin:sheep" with `movari().register_mob`.
void Wildkin::register_sheep() {
  using kinds::loop_anim;
  const bool creative = server().settings().get_bool("creative_mode", false);

  movari::MobDef def;
  def.max_health = 15;
  def.armor_groups = {{"fleshy", 125}};
  def.damage = 0;
  def.speed = 3;
  def.tracking_range = 16;
  def.despawn_after = 1500;
  def.properties.stepheight = 1.1;
  def.hitbox = {0.4, 0.8};
  def.properties.visual_size = {10, 10, 10};
  def.properties.mesh = "wildkin_sheep.b3d";
  def.makes_footstep_sound = true;
  def.textures = {{woolly_look()}};
  def.animations["stand"] = {loop_anim(1, 60, 10)};
  def.animations["walk"] = {loop_anim(70, 110, 40)};
  def.animations["run"] = {loop_anim(70, 110, 50)};
  def.sounds["random"] = kinds::sound("wildkin_sheep_idle", 1.0);
  def.sounds["hurt"] = kinds::sound("wildkin_sheep_hurt", 1.0);
  def.sounds["death"] = kinds::sound("wildkin_sheep_death", 1.0);
  def.drops = {{"wildkin:mutton_raw", 1, 3, 1}, {"wool:white", 1, 3, 2}};

  AnimalDef animal;
  animal.consumable_nodes = kinds::grass_map();
  animal.head_data = HeadData{"Head.CTRL", {0, 0.41, 0}, -45, 0.75, 0.85};
  animal.flee_puncher = true;
  animal.catch_with_net = true;
  animal.catch_with_lasso = true;
  def.ext.set(std::move(animal));

  def.utility_stack = {kinds::always("wildkin:wander_group", 0.1),
                       kinds::one_in(*this, "wildkin:eat_turf", 64, 0.2), kinds::swim_to_land(),
                       global_utils.basic_follow, global_utils.basic_flee};

  kinds::KindHooks hooks;
  hooks.restores_owner = true;
  hooks.activate = [](movari::Mob& mob, const std::string&) {
    const bool shorn = kinds::recall_flag(mob, "collected");
    state(mob).collected = shorn;
    const std::string colour = recall_colour(mob);
    const std::string tint = recall_tint(mob, colour);
    if (shorn) {
      kinds::set_look(mob, shorn_look());
    } else if (colour != "white") {
      kinds::set_look(mob, dyed_look(tint));
      mob.drops = dyed_drops(colour);
    }
  };
  hooks.rightclick = [this, creative](movari::Mob& mob, engine::ObjectRef clicker) {
    shear(*this, mob, clicker);
    // A sheep shorn by this very click is not dyed.
    dye(mob, clicker, creative);
  };
  kinds::set_callbacks(*this, def, std::move(hooks));

  movari().register_mob("wildkin:sheep", std::move(def));
  kinds::follow_after_load(*this, "wildkin:sheep",
                           [this] { return kinds::wheat_list(server().content(), false); });
  movari().register_spawn_egg("wildkin:sheep", "f4e6cf", "e1ca9b");
}

}  // namespace wildkin
