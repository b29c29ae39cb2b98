// Names kept for older packages. This part loads last: it reads the liquid definitions.

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "mods/default/default.h"

namespace default_ {

void Default::register_falling_node(const std::string& nodename, const std::string& /*texture*/) {
  engine::Log& log = server().log();
  const std::string& caller = server().current_package();
  log.error("register_falling_node called by package \"" +
            (caller.empty() ? std::string("(run time)") : caller) + "\" for \"" + nodename + "\"");
  log.error("WARNING: default.register_falling_node is deprecated");
  // The call never changed how the node behaves, and there is only one copy of a definition
  // here: the node is left as it was registered.
}

void Default::spawn_falling_node(engine::Pos pos, const std::string& /*nodename*/) {
  server().objects().spawn_falling_node(pos);
}

std::optional<engine::Pos> Default::intersects_protection(engine::Pos minp, engine::Pos maxp,
                                                          const std::string& player_name,
                                                          int interval) {
  server().log().warning(
      "default.intersects_protection() is deprecated, use the engine's is_area_protected "
      "instead.");
  return server().core().is_area_protected(minp, maxp, player_name, interval);
}

void Default::load_legacy() {
  gui_suvival_form = gui_survival_form;
  gui_bg.clear();
  gui_bg_img.clear();
  gui_slots.clear();

  const engine::ContentRegistry& content = server().content();
  if (const engine::NodeDef* water = content.find_node("default:water_source"))
    WATER_VISC = water->liquid_viscosity;
  if (const engine::NodeDef* lava = content.find_node("default:lava_source"))
    LAVA_VISC = lava->liquid_viscosity;
  WATER_ALPHA.reset();

  // The player-model package loads before this one when present; its registry, attachment
  // table and functions are reached under the older names too (writes through either name
  // are seen by both).
  if (auto* pa = server().find_package<player_api::PlayerApi>()) {
    registered_player_models = &pa->registered_models;
    player_attached = &pa->player_attached;
    player_register_model = [pa](const std::string& name, player_api::ModelDef def) {
      pa->register_model(name, std::move(def));
    };
    player_get_animation = [pa](engine::ObjectRef player) { return pa->get_animation(player); };
    player_set_model = [pa](engine::ObjectRef player, const std::string& model) {
      pa->set_model(player, model);
    };
    player_set_textures = [pa](engine::ObjectRef player,
                               std::optional<std::vector<std::string>> textures) {
      pa->set_textures(player, std::move(textures));
    };
    player_set_animation = [pa](engine::ObjectRef player, const std::string& anim,
                                std::optional<double> speed) {
      pa->set_animation(player, anim, speed);
    };
  }
}

}  // namespace default_
