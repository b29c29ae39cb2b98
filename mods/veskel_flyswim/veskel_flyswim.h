#pragma once
// Player animations for flying, swimming, crouching and climbing. The package chooses the
// player model for the outside armour, cape and skin packages present (none in this game:
// the plain model with the fly, swim, crouch and climb animations), gives it to every joining
// player, and takes over the player model package's animation chooser so that these
// movements get their own animations. The helpers that test the player's controls and the
// nodes around the player are offered to other packages.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace engine {
class Server;
}

namespace player_api {
struct ModelDef;
}

namespace veskel_flyswim {

// A player model file with the texture list to show on it.
struct PlayerModel {
  std::string model;
  std::vector<std::string> textures;
  bool operator==(const PlayerModel&) const = default;
};

// The package table shared with outside armour, cape and skin packages. The three flags say
// which of them are present; the package sets them at load.
struct ArmorFlySwim {
  bool is_veskel = false;        // an outside armour package is present
  bool add_capes = false;        // capes are shown (the armour model with a cape)
  bool is_skin_library = false;  // an outside skins-database package is present
  // The armour package's default skin name (without ".png").
  std::string armor_default_skin = "character";
  // The skins-database package's armour-ready character model.
  std::string skin_library_model;

  // The player model and textures for the packages present.
  PlayerModel get_player_model() const;
  // True when any of forward, backward, left or right is held (jump, sneak and the mouse
  // buttons do not count).
  static bool get_wasd_state(const engine::PlayerControls& controls);
};

// An armour piece as the outside armour package registers it.
struct ArmorPiece {
  std::string description;
  std::string inventory_image;
  engine::Groups groups;
  engine::Groups armor_groups;
  engine::Groups damage_groups;
  std::function<void(engine::ObjectRef player)> on_equip;
  std::function<void(engine::ObjectRef player)> on_unequip;
};

// Whether the node at `pos` lowered by `num` - 1 (1: the node at the position itself, 2: the
// one below it) is swimmable (`type` "s": drawn as a liquid or flowing liquid) or, for any
// other type, flyable (drawn as nothing). An unregistered node is in neither set.
bool node_fsable(engine::Server& server, engine::Vec3 pos, int num, std::string_view type);
// Whether all `num` nodes from `pos` downward are in the set `type` chooses (true for 0).
bool node_down_fsable(engine::Server& server, engine::Vec3 pos, int num, std::string_view type);
// 1 when the node one above `pos` and one node in the player's horizontal look direction is
// a registered node in the group "slab", else 0.
int crouch_wa(engine::Server& server, engine::ObjectRef player, engine::Vec3 pos);

class VeskelFlyswim final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "veskel_flyswim"; }
  void load() override;

  ArmorFlySwim armor_fly_swim;
  // The outside armour package's registration of armour pieces; empty while no such package
  // is present (always so in this game). The demonstration cape is registered through it.
  std::function<void(const std::string& name, const ArmorPiece& piece)> register_armor;

  // The demonstration cape "veskel_flyswim:demo_cape": wearing it lets the wearer fly.
  ArmorPiece demo_cape();

 private:
  // The chooser that replaces the player model package's one.
  void choose_animations();
  // The fly, swim, climb or crouch animation the player's movement asks for, or "".
  std::string movement_animation(engine::ObjectRef player, const engine::PlayerControls& c);
  player_api::ModelDef model_def(const std::vector<std::string>& textures) const;

  // The model every joining player gets (chosen at load).
  PlayerModel model_;
};

}  // namespace veskel_flyswim
