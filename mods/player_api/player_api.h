#pragma once
// The player model package: a registry of player models, one appearance record per connected
// player, the attachment table through which seats, beds, boats, carts and ridden animals hold
// a player in place, the animation chooser run every step, and the knockback wrapper that
// spares held players.
//
// The base package's legacy names reach the same table and functions: the registry and the
// attachment table are plain members of this object, which the server owns for its whole
// life and never moves, so a pointer or reference to them (`&pa.player_attached`) stays
// valid as long as the server; the functions are member functions reached through the
// package (`pa.set_animation(...)`).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace player_api {

// A mesh's scale.
struct VisualSize {
  double x = 1, y = 1;
  bool operator==(const VisualSize&) const = default;
};

// One named animation of a model.
struct AnimationDef {
  double x = 0, y = 0;                       // first and last frame
  std::optional<double> eye_height;          // filled from the model
  std::optional<engine::Aabb> collisionbox;  // filled from the model
  // True: while it plays, the player's own client plays no first-person animation.
  std::optional<bool> override_local;  // filled with false
  // Property-class tag: animations with equal collision box and eye height share one.
  std::string _equals;
};

// A player model as register_model receives and keeps it.
struct ModelDef {
  std::optional<double> animation_speed;  // frames per second; absent: callers use 30
  std::optional<std::vector<std::string>> textures;
  // Required: a definition without it is refused at registration.
  std::optional<std::map<std::string, AnimationDef>> animations;
  std::optional<VisualSize> visual_size;     // filled with 1 by 1
  std::optional<engine::Aabb> collisionbox;  // filled with -0.3,0,-0.3, 0.3,1.7,0.3
  std::optional<double> stepheight;          // filled with 0.6
  std::optional<double> eye_height;          // filled with 1.47
};

// A connected player's appearance: created empty at join, dropped at leave.
struct Appearance {
  std::optional<std::string> model;
  std::optional<std::vector<std::string>> textures;  // absent: the model's list applies
  std::optional<std::string> animation;              // last applied
  std::optional<double> animation_speed;             // last applied
};

class PlayerApi final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "player_api"; }
  void load() override;

  // Model file name to model definition.
  std::map<std::string, ModelDef, std::less<>> registered_models;
  // Player name to true while another package holds the player in place. Other packages
  // read and write it directly; the entry is false from join and removed at leave.
  std::map<std::string, bool, std::less<>> player_attached;
  // Writes the attachment table entry of a connected player; nothing for one who has left
  // (or is leaving), so that a release on the way out makes no new entry.
  void set_player_attached(const std::string& name, bool attached);

  // Stores a model under its file name (replacing an earlier one), fills its defaults and
  // tags its property classes. Throws std::invalid_argument when it has no animations.
  void register_model(const std::string& name, ModelDef def);
  // The player's appearance record itself; nullptr (with a warning) for a player offline.
  Appearance* get_animation(engine::ObjectRef player);
  // Gives the player a model: the mesh when registered, else the fallback sprite.
  void set_model(engine::ObjectRef player, const std::string& model_name);
  // The player's own texture list, else the model's (empty when there is neither).
  std::vector<std::string> get_textures(engine::ObjectRef player);
  // Records `textures` (none given: the model's list) as the player's own and shows it.
  void set_textures(engine::ObjectRef player,
                    std::optional<std::vector<std::string>> textures = std::nullopt);
  // Puts one texture at `index` (0-based) of a copy of get_textures and applies the copy.
  void set_texture(engine::ObjectRef player, size_t index, const std::string& texture);
  // Applies a named animation of the player's model; no speed: the model's own.
  void set_animation(engine::ObjectRef player, const std::string& anim_name,
                     std::optional<double> speed = std::nullopt);

  // The animation chooser. The package's step callback calls whatever this holds at that
  // moment, so another package may replace it.
  std::function<void(double dtime)> globalstep;

 private:
  // set_animation without the offline guard, for a player known to have a record.
  void apply_animation(engine::ObjectRef player, Appearance& record, const std::string& anim_name,
                       std::optional<double> speed);
  Appearance* record_of(engine::ObjectRef player);
  void choose_animations();
  // The parts of the package, in load order (api.cpp, init.cpp).
  void load_api();
  void register_default_model();
  // A joining player's empty record and attachment entry.
  void start_player(engine::ObjectRef player);

  // Player name to appearance record.
  std::map<std::string, Appearance, std::less<>> appearances_;
};

}  // namespace player_api
