// The `formspecs` unit: the fireplace's form, and the form text of the storage pattern.

#include "engine/server/server.h"
#include "mods/default/default.h"
#include "mods/hollin_furniture/hollin_furniture.h"

namespace hollin_furniture {

std::string HollinFurniture::storage_formspec(const StorageSpec& spec) {
  return spec.size + spec.background + spec.storage_list + spec.player_list;
}

void HollinFurniture::load_formspecs() {
  const auto& base = server().package<default_::Default>();
  // One fuel slot over the player's first 24 slots, on a brick backdrop.
  fireplace_formspec = "size[8,6]" + base.gui_bg + base.gui_bg_img + base.gui_slots +
                       "background[8,6;0,0;default_brick.png;true]"
                       "list[current_name;fuel;1,0;1,1;]"
                       "list[current_player;main;0,2.5;8,3;]" +
                       default_::Default::get_hotbar_bg(0, 4.85);
}

}  // namespace hollin_furniture
