// The wool nodes, the dyeing recipe and the old colour names.

#include <string>
#include <utility>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "mods/default/default.h"
#include "mods/dye/dye.h"
#include "mods/wool/wool.h"

namespace wool {

void Wool::load() {
  engine::ContentRegistry& content = server().content();
  const dye::Dye& dyes = server().package<dye::Dye>();

  for (const dye::DyeColour& c : dyes.dyes) {
    engine::NodeDef def;
    def.description = S_(c.description + " Wool");
    def.tiles = {"wool_" + c.name + ".png"};
    def.is_ground_content = false;
    def.groups = {{"snappy", 2},
                  {"choppy", 2},
                  {"oddly_breakable_by_hand", 3},
                  {"flammable", 3},
                  {"wool", 1}};
    def.sounds = default_::Default::node_sound_defaults();
    content.register_node("wool:" + c.name, std::move(def));

    // Any wool with a dye becomes wool of the dye's colour (its own colour too).
    engine::CraftRecipe r;
    r.type = engine::CraftRecipe::Type::Shapeless;
    r.output = "wool:" + c.name;
    r.items = {"group:dye,color_" + c.name, "group:wool"};
    content.crafts().register_craft(std::move(r));
  }

  content.register_alias("wool:dark_blue", "wool:blue");
  content.register_alias("wool:gold", "wool:yellow");
}

}  // namespace wool
