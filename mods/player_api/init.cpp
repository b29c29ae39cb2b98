// The entry: the api part, then the default model and the join hook that gives it to every
// joining player.

#include "engine/server/server.h"
#include "mods/player_api/player_api.h"

namespace player_api {

// Defines the built-in model and hooks it to joining. register_model stores the definition under
// "character.b3d", and the join hook hands that same name to set_model, so the two strings must
// stay equal. In the hook start_player comes first, because it creates the appearance record that
// set_model works on.
void PlayerApi::register_default_model() {
  const AnimationDef sit{81, 160, 0.8, engine::Aabb{-0.3, 0.0, -0.3, 0.3, 1.0, 0.3}, true, {}};
  const AnimationDef lay{162, 166, 0.3, engine::Aabb{-0.6, 0.0, -0.6, 0.6, 0.3, 0.6}, true, {}};
  ModelDef def;
  def.animation_speed = 30;
  def.textures = std::vector<std::string>{"character.png"};
  // Standing, walking and mining leave box and eye height empty, so register_model fills both from
  // the model.
  def.animations = std::map<std::string, AnimationDef>{
      {"stand", {0, 79, 1.47, std::nullopt, false, {}}},
      {"sit", sit},
      {"lay", lay},
      {"walk", {168, 187, 1.47, std::nullopt, false, {}}},
      {"mine", {189, 198, 1.47, std::nullopt, false, {}}},
      {"walk_mine", {200, 219, 1.47, std::nullopt, false, {}}},
  };
  def.collisionbox = engine::Aabb{-0.3, 0.0, -0.3, 0.3, 1.7, 0.3};
  def.stepheight = 0.6;
  def.eye_height = 1.47;
  def.visual_size = VisualSize{1, 1};
  register_model("character.b3d", std::move(def));
}

void PlayerApi::load() {
  load_api();
  register_default_model();

  server().hooks().joinplayer.add(
      [this](engine::ObjectRef player, std::optional<int64_t>) {
        start_player(player);
        set_model(player, "character.b3d");
      },
      "player_api");
}

}  // namespace player_api
