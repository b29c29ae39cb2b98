#pragma once
// Properties of an object (entity or player), as definitions give them and objects get and
// set them at run time.

#include <optional>
#include <string>
#include <vector>

#include "engine/content/types.h"

namespace engine {

struct ObjectProperties {
  int hp_max = 10;
  int breath_max = 0;
  bool physical = false;
  bool collide_with_objects = true;
  Aabb collisionbox{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  Aabb selectionbox{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  bool selectionbox_rotate = false;
  bool pointable = true;
  std::string visual = "cube";  // "cube", "sprite", "upright_sprite", "mesh", "wielditem", "item"
  std::string mesh;
  Vec3 visual_size{1, 1, 1};
  std::vector<std::string> textures;
  std::vector<Color> colors;
  std::pair<int, int> spritediv{1, 1};
  std::pair<int, int> initial_sprite_basepos{0, 0};
  bool is_visible = true;
  bool makes_footstep_sound = false;
  double automatic_rotate = 0;
  double stepheight = 0;
  std::optional<double> automatic_face_movement_dir;  // degrees offset; nullopt = off
  double automatic_face_movement_max_rotation_per_sec = -1;
  bool backface_culling = true;
  int glow = 0;
  std::string nametag;
  std::optional<Color> nametag_color;
  std::optional<Color> nametag_bgcolor;
  std::string infotext;
  bool static_save = true;
  std::string damage_texture_modifier = "^[brighten";
  bool shaded = true;
  bool show_on_minimap = false;
  double eye_height = 1.625;
  double zoom_fov = 0;
  bool use_texture_alpha = false;
  std::string wield_item;  // visual "wielditem"/"item": the item shown

  bool operator==(const ObjectProperties&) const = default;
};

}  // namespace engine
