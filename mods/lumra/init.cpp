// The entry: the framework, then the crafting page, which leads the navigation.

#include "engine/server/server.h"
#include "mods/lumra/lumra.h"

namespace lumra {

// Starts the framework and registers the crafting page, whose form is built anew at each rendering
// through the make_formspec member, so a later replacement of that member applies here too.
void Lumra::register_crafting_page() {
  PageDef page;
  page.title = S_("Crafting");
  page.get = [this](PageDef&, engine::ObjectRef player, PageContext& context) {
    return make_formspec(player, context,
                         "list[current_player;craft;1.75,0.5;3,3;]"
                         "list[current_player;craftpreview;5.75,1.5;1,1;]"
                         "image[4.75,1.5;1,1;lumra_crafting_arrow.png]"
                         "listring[current_player;main]"
                         "listring[current_player;craft]",
                         true, std::nullopt);
  };
  register_page("lumra:crafting", std::move(page));
}

void Lumra::load() {
  // Must come first: register_page is an empty function until load_api fills it.
  load_api();
  register_crafting_page();
}

}  // namespace lumra
