// The entry: the package table's flags, the player model with its movement animations, the
// join hook that gives it to every player, the animation chooser and the example cape.

#include <map>
#include <optional>
#include <utility>

#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/player_api/player_api.h"
#include "mods/veskel_flyswim/veskel_flyswim.h"

namespace veskel_flyswim {

namespace {

constexpr double ANIMATION_SPEED = 30;
constexpr double EYE_HEIGHT = 1.47;
constexpr double CROUCH_EYE_HEIGHT = 1.27;

using player_api::AnimationDef;

AnimationDef frames(double first, double last, double eye_height = EYE_HEIGHT) {
  AnimationDef a;
  a.x = first;
  a.y = last;
  a.eye_height = eye_height;
  a.override_local = false;
  return a;
}

bool climbable_at(engine::Server& server, engine::Pos p) {
  return server.map().get_node_def(p).climbable;
}

bool has_animation(const player_api::ModelDef& model, const std::string& name) {
  return model.animations && model.animations->count(name) > 0;
}

}  // namespace

// The mesh keeps the frames of the plain character model and adds the movement animations
// after them.
player_api::ModelDef VeskelFlyswim::model_def(const std::vector<std::string>& textures) const {
  AnimationDef sit = frames(81, 160, 0.8);
  sit.collisionbox = engine::Aabb{-0.3, 0.0, -0.3, 0.3, 1.0, 0.3};
  sit.override_local = true;
  AnimationDef lay = frames(162, 166, 0.3);
  lay.collisionbox = engine::Aabb{-0.6, 0.0, -0.6, 0.6, 0.3, 0.6};
  lay.override_local = true;

  player_api::ModelDef def;
  def.animation_speed = ANIMATION_SPEED;
  def.textures = textures;
  def.animations = std::map<std::string, AnimationDef>{
      {"stand", frames(0, 79)},
      {"sit", sit},
      {"lay", lay},
      {"walk", frames(168, 187)},
      {"mine", frames(189, 198)},
      {"walk_mine", frames(200, 219)},
      {"swim", frames(221, 241)},
      {"fly", frames(243, 263)},
      {"crouch", frames(265, 275, CROUCH_EYE_HEIGHT)},
      {"crouch_walk", frames(277, 297, CROUCH_EYE_HEIGHT)},
      {"climb", frames(299, 319)},
  };
  def.collisionbox = engine::Aabb{-0.3, 0.0, -0.3, 0.3, 1.7, 0.3};
  def.stepheight = 0.6;
  def.eye_height = EYE_HEIGHT;
  def.visual_size = player_api::VisualSize{1, 1};
  return def;
}

std::string VeskelFlyswim::movement_animation(engine::ObjectRef player,
                                              const engine::PlayerControls& c) {
  engine::Server& s = server();
  const engine::Vec3 feet = player.get_pos();
  const engine::Vec3 head{feet.x, feet.y + 1, feet.z};
  const bool moving = ArmorFlySwim::get_wasd_state(c);

  // Under the surface: the body's two nodes are liquid.
  if (moving && node_down_fsable(s, head, 2, "s")) return "swim";
  const engine::Pos feet_node = engine::to_node_pos(feet);
  if ((moving || c.jump) &&
      (climbable_at(s, feet_node) || climbable_at(s, {feet_node.x, feet_node.y + 1, feet_node.z})))
    return "climb";
  // Flying: allowed to, and nothing under the feet for two nodes.
  if (moving && s.privileges().has_priv(player.get_player_name(), "fly") &&
      node_down_fsable(s, feet, 2, "f"))
    return "fly";
  // Crouching when sneaking, and ducking when walking into a slab edge at head height.
  if (c.sneak || (moving && crouch_wa(s, player, feet) == 1))
    return moving ? "crouch_walk" : "crouch";
  return "";
}

void VeskelFlyswim::choose_animations() {
  player_api::PlayerApi& pa = server().package<player_api::PlayerApi>();
  for (engine::ObjectRef player : server().connected_players()) {
    const std::string name = player.get_player_name();
    if (auto att = pa.player_attached.find(name); att != pa.player_attached.end() && att->second)
      continue;
    player_api::Appearance* record = pa.get_animation(player);
    if (!record || !record->model) continue;
    auto model_it = pa.registered_models.find(*record->model);
    if (model_it == pa.registered_models.end()) continue;
    const player_api::ModelDef& model = model_it->second;

    const engine::PlayerControls c = player.get_player_control();
    const double speed = model.animation_speed.value_or(ANIMATION_SPEED);
    if (player.get_hp() == 0) {
      pa.set_animation(player, "lay", model.animation_speed);
      continue;
    }
    if (std::string special = movement_animation(player, c);
        !special.empty() && has_animation(model, special)) {
      pa.set_animation(player, special, speed);
      continue;
    }
    // Models without these animations, and every other movement, as the plain chooser does.
    const double walk_speed = c.sneak ? speed / 2 : speed;
    const bool mining = c.dig || c.place;
    if (ArmorFlySwim::get_wasd_state(c))
      pa.set_animation(player, mining ? "walk_mine" : "walk", walk_speed);
    else if (mining)
      pa.set_animation(player, "mine", walk_speed);
    else
      pa.set_animation(player, "stand", walk_speed);
  }
}

void VeskelFlyswim::load() {
  // No armour, cape or skins package exists in this game.
  armor_fly_swim.is_veskel = false;
  armor_fly_swim.add_capes = false;
  armor_fly_swim.is_skin_library = false;

  player_api::PlayerApi& pa = server().package<player_api::PlayerApi>();
  model_ = armor_fly_swim.get_player_model();
  // The skins-database package registers its own model.
  if (!armor_fly_swim.is_skin_library) pa.register_model(model_.model, model_def(model_.textures));

  // Runs after the player model package's own join hook, which gives the plain model.
  server().hooks().joinplayer.add(
      [this](engine::ObjectRef player, std::optional<int64_t>) {
        player_api::PlayerApi& api = server().package<player_api::PlayerApi>();
        api.set_model(player, model_.model);
        if (armor_fly_swim.is_skin_library) api.set_textures(player, model_.textures);
      },
      "veskel_flyswim");

  // This chooser covers every case of the plain one, so the plain one is not run as well:
  // both setting the same players' animations each step would send every change twice.
  pa.globalstep = [this](double) { choose_animations(); };

  if (armor_fly_swim.is_veskel && register_armor)
    register_armor("veskel_flyswim:demo_cape", demo_cape());
}

}  // namespace veskel_flyswim
