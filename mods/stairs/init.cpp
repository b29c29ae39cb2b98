// The entry: the material sets, the old names, and the replacement of old worlds'
// upside-down nodes when "enable_stairs_replace_abm" is on.

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/stairs/stairs.h"

namespace stairs {

void Stairs::load() {
  replace_legacy_ = server().settings().get_bool("enable_stairs_replace_abm", false);

  register_builtin_sets();
  register_glass_sets();

  engine::ContentRegistry& content = server().content();
  content.register_alias("stairs:stair_pinewood", "stairs:stair_pine_wood");
  content.register_alias("stairs:slab_pinewood", "stairs:slab_pine_wood");

  if (!replace_legacy_) return;
  engine::AbmDef abm;
  abm.label = "Slab replace";
  abm.nodenames = {"group:slabs_replace"};
  abm.interval = 16;
  abm.chance = 1;
  abm.action = [this](engine::Pos pos, const engine::Node& node, int, int) {
    const engine::NodeDef* def = server().content().find_node(node.name);
    const LegacyReplacement* legacy = def ? def->ext.get<LegacyReplacement>() : nullptr;
    if (!legacy) return;
    // Old worlds kept only the horizontal rotation of these nodes; a value beyond it would
    // raise past the last facing, so only the rotation is carried over.
    const int facing = upside_down(node.param2 % 4);
    server().map().set_node(pos, engine::Node(legacy->replace_name, node.param1,
                                              static_cast<uint8_t>(facing)));
  };
  content.register_abm(std::move(abm));
}

}  // namespace stairs
