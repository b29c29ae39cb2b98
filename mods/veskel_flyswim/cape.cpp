// The demonstration cape: an armour piece that lets its wearer fly.

#include "engine/server/server.h"
#include "mods/veskel_flyswim/veskel_flyswim.h"

namespace veskel_flyswim {

namespace {

const std::string FLY = "fly";
// Player metadata: "1" while the worn cape is what gave the player "fly". A player who held
// "fly" before putting the cape on keeps it after taking the cape off.
const std::string CAPE_GAVE_FLY = "veskel_flyswim:cape_fly";

}  // namespace

ArmorPiece VeskelFlyswim::demo_cape() {
  ArmorPiece cape;
  cape.description = "Someones Cape";  // shown as it stands, not translated
  cape.inventory_image = "veskel_flyswim_demo_cape_inv.png";
  cape.groups = {{"armor_capes", 1}, {"physics_speed", 1}, {"armor_use", 1000}};
  cape.armor_groups = {{"fleshy", 5}};
  cape.damage_groups = {{"cracky", 3}, {"snappy", 3}, {"choppy", 2}, {"crumbly", 2}, {"level", 1}};
  cape.on_equip = [this](engine::ObjectRef player) {
    if (!player.valid() || !player.is_player()) return;
    const std::string name = player.get_player_name();
    if (server().grant_privilege(name, FLY, "")) {
      if (engine::ItemMeta* meta = player.get_meta()) meta->set_string(CAPE_GAVE_FLY, "1");
    }
  };
  cape.on_unequip = [this](engine::ObjectRef player) {
    if (!player.valid() || !player.is_player()) return;
    engine::ItemMeta* meta = player.get_meta();
    if (!meta || meta->get_string(CAPE_GAVE_FLY) != "1") return;
    meta->set_string(CAPE_GAVE_FLY, "");
    server().revoke_privilege(player.get_player_name(), FLY, "");
  };
  return cape;
}

}  // namespace veskel_flyswim
