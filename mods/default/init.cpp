#include <stdexcept>

#include "engine/content/registry.h"
#include "engine/core/text.h"
#include "engine/server/server.h"
#include "mods/default/default.h"

namespace default_ {

namespace {

// The game needs an item stack that wears tools by a number of uses. The check is made
// against the engine's own item stack type, so it holds for whatever engine this is built
// with.
template <class Stack>
constexpr bool has_wear_by_uses = requires(Stack stack, int uses,
                                           const engine::ContentRegistry& reg) {
  {stack.add_wear_by_uses(uses, reg)};
};

std::string build_survival_form() {
  return "size[8,8.5]"
         "list[current_player;main;0,4.25;8,1;]"
         "list[current_player;main;0,5.5;8,3;8]"
         "list[current_player;craft;1.75,0.5;3,3;]"
         "list[current_player;craftpreview;5.75,1.5;1,1;]"
         "image[4.75,1.5;1,1;gui_furnace_arrow_bg.png^[transformR270]"
         "listring[current_player;main]"
         "listring[current_player;craft]" +
         Default::get_hotbar_bg(0, 4.25);
}

}  // namespace

std::string Default::get_hotbar_bg(double x, double y) {
  std::string out;
  const std::string ys = engine::format_number(y);
  for (int i = 0; i < 8; ++i)
    out += "image[" + engine::format_number(x + i) + "," + ys + ";1,1;gui_hb_bg.png]";
  return out;
}

void Default::load() {
  if constexpr (!has_wear_by_uses<engine::ItemStack>) {
    throw std::runtime_error(
        "\nThis version of Trov Game is incompatible with your engine version (which is too "
        "old). You should download a version of Trov Game that matches the installed engine "
        "version.\n");
  }

  // Every joining player (rejoins too) gets the game's form style and hotbar images.
  server().hooks().joinplayer.add(
      [](engine::ObjectRef player, std::optional<int64_t>) {
        std::string prepend =
            "bgcolor[#080808BB;true]listcolors[#00000069;#5A5A5A;#141318;#30434C;#FFF]";
        if (player.formspec_version() > 1)
          prepend += "background9[5,5;1,1;gui_formbg.png;true;10]";
        else
          prepend += "background[5,5;1,1;gui_formbg.png;true]";
        player.set_formspec_prepend(prepend);
        player.hud_set_hotbar_image("gui_hotbar.png");
        player.hud_set_hotbar_selected_image("gui_hotbar_selected.png");
      },
      "default");

  gui_survival_form = build_survival_form();

  load_functions();
  load_trees();
  load_nodes();
  load_chests();
  load_furnace();
  load_torch();
  load_tools();
  load_item_entity();
  load_craftitems();
  load_crafting();
  load_mapgen();
  load_aliases();
  load_legacy();
}

}  // namespace default_
