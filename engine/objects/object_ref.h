#pragma once
// ObjectRef: the handle through which code reaches a player or an entity. Handles are cheap to
// copy and know when their object is gone (valid() is false; every getter then answers a
// neutral value and every setter does nothing). Code never keeps raw object pointers across
// ticks.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/inventory.h"
#include "engine/content/item_stack.h"
#include "engine/content/object_properties.h"
#include "engine/content/tool_capabilities.h"
#include "engine/content/types.h"

namespace engine {

class BuiltinItem;
class ObjectStore;
class Entity;
struct EntityDef;
class ServerObject;
class PlayerObject;

// What a player holds down this step.
struct PlayerControls {
  bool up = false, down = false, left = false, right = false, jump = false, aux1 = false,
       sneak = false, dig = false, place = false, zoom = false;
  double movement_x = 0, movement_y = 0;  // -1 .. 1 joystick axes (keys map to them)
  bool operator==(const PlayerControls&) const = default;
};

struct PhysicsOverride {
  double speed = 1, jump = 1, gravity = 1;
  double speed_climb = 1, speed_crouch = 1, liquid_fluidity = 1, liquid_fluidity_smooth = 1,
         liquid_sink = 1, acceleration_default = 1, acceleration_air = 1;
  bool sneak = true, sneak_glitch = false, new_move = true;
  bool operator==(const PhysicsOverride&) const = default;
};

// An animation of a model: frame range, speed, blend and loop.
struct Animation {
  double frame_start = 0, frame_end = 0;
  double speed = 15;
  double blend = 0;
  bool loop = true;
  bool operator==(const Animation&) const = default;
};

struct BoneOverride {
  Vec3 position;
  Vec3 rotation;  // degrees
  bool operator==(const BoneOverride&) const = default;
};

struct Attachment {
  ObjectId parent;
  std::string bone;
  Vec3 position;
  Vec3 rotation;  // degrees
  bool forced_visible = false;
};

struct CloudParams {
  double density = 0.4;
  Color color{229, 240, 240, 255};
  Color ambient{255, 0, 0, 0};
  double height = 120;
  double thickness = 16;
  Vec3 speed{0, 0, -2};  // x and z used
  bool operator==(const CloudParams&) const = default;
};

struct LightingParams {
  double shadow_intensity = 0;
  double saturation = 1;
  bool operator==(const LightingParams&) const = default;
};

struct SkyParams {
  std::string type = "regular";  // "regular", "skybox", "plain"
  Color base_color{255, 255, 255, 255};
  std::vector<std::string> textures;
  bool clouds = true;
  bool operator==(const SkyParams&) const = default;
};

// Why health changed (passed to health-change hooks).
struct HpChangeReason {
  std::string type = "set_hp";  // "set_hp", "punch", "fall", "node_damage", "drown", "respawn"
  ObjectId object;              // the puncher, for "punch"
  std::string node;             // for "node_damage"
};

class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(ObjectStore* store, ObjectId id) : store_(store), id_(id) {}

  // True while the object exists and has not been removed.
  bool valid() const;
  explicit operator bool() const { return valid(); }
  ObjectId id() const { return id_; }
  ObjectStore* store() const { return store_; }
  bool operator==(const ObjectRef& o) const { return store_ == o.store_ && id_ == o.id_; }

  // --- every object ---
  bool is_player() const;
  // Another package's object acting as a player (none in this engine answers true).
  bool is_fake_player() const { return false; }
  Vec3 get_pos() const;
  void set_pos(Vec3 pos);
  // Moves the object; `continuous` asks clients to interpolate.
  void move_to(Vec3 pos, bool continuous = false);
  Vec3 get_velocity() const;
  void set_velocity(Vec3 v);
  void add_velocity(Vec3 v);
  int get_hp() const;
  void set_hp(int hp, const HpChangeReason& reason = {});
  Groups get_armor_groups() const;
  void set_armor_groups(const Groups& groups);
  // Punches the object: damage from the puncher's capabilities against the armour groups
  // (unless the entity's on_punch answers true), knockback, and the death callbacks. Returns
  // the wear the hit adds to the puncher's tool (the caller applies it; creative players
  // take none).
  uint16_t punch(ObjectRef puncher, double time_from_last_punch, const ToolCapabilities& caps,
                 std::optional<Vec3> dir = std::nullopt);
  void right_click(ObjectRef clicker);
  ObjectProperties get_properties() const;
  // Only the collision box of the properties (no copy of the rest).
  Aabb get_collision_box() const;
  void set_properties(const ObjectProperties& props);
  void set_animation(const Animation& anim);
  Animation get_animation() const;
  void set_animation_frame_speed(double speed);
  void set_bone_override(const std::string& bone, const BoneOverride& over);
  std::optional<BoneOverride> get_bone_override(const std::string& bone) const;
  void set_attach(ObjectRef parent, const std::string& bone = "", Vec3 position = {},
                  Vec3 rotation = {}, bool forced_visible = false);
  std::optional<Attachment> get_attach() const;
  ObjectRef get_attach_parent() const;
  std::vector<ObjectRef> get_children() const;
  void set_detach();
  void set_texture_mod(const std::string& mod);
  std::string get_texture_mod() const;
  void set_nametag(const std::string& text, std::optional<Color> color = std::nullopt);
  // Removes an entity (players cannot be removed this way); deletion happens at the next
  // phase boundary, the handle is invalid at once.
  void remove();

  // The inventory of a player (nullptr for entities).
  Inventory* get_inventory() const;
  std::string get_wield_list() const;  // "main"
  int get_wield_index() const;         // 0-based
  ItemStack get_wielded_item() const;
  bool set_wielded_item(const ItemStack& stack);

  // --- entities ---
  Vec3 get_acceleration() const;
  void set_acceleration(Vec3 a);
  Vec3 get_rotation() const;  // radians (pitch, yaw, roll)
  void set_rotation(Vec3 r);
  double get_yaw() const;
  void set_yaw(double yaw);
  std::string get_entity_name() const;  // "" for players
  // The registered definition of the entity's kind (nullptr for players and gone objects).
  const EntityDef* get_entity_def() const;
  Entity* get_entity() const;           // the entity's C++ object (nullptr for players)
  template <class T>
  T* entity_as() const {
    return dynamic_cast<T*>(get_entity());
  }

  // --- players ---
  std::string get_player_name() const;  // "" for entities
  Vec3 get_look_dir() const;
  double get_look_horizontal() const;  // yaw, radians
  double get_look_vertical() const;    // pitch, radians
  void set_look_horizontal(double yaw);
  void set_look_vertical(double pitch);
  PlayerControls get_player_control() const;
  int get_breath() const;
  void set_breath(int breath);
  // Player metadata (persisted with the player): text fields with int/float views.
  ItemMeta* get_meta() const;
  PhysicsOverride get_physics_override() const;
  void set_physics_override(const PhysicsOverride& po);
  void set_eye_offset(Vec3 first = {}, Vec3 third = {}, Vec3 third_front = {});
  std::pair<Vec3, Vec3> get_eye_offset() const;
  // Local animations: stand/idle, walk, dig, walk while digging, and the frame speed.
  void set_local_animation(Animation idle, Animation walk, Animation dig, Animation walk_dig,
                           double frame_speed);
  std::map<std::string, bool> hud_get_flags() const;
  void hud_set_flags(const std::map<std::string, bool>& flags);
  void hud_set_hotbar_itemcount(int count);
  void hud_set_hotbar_image(const std::string& image);
  void hud_set_hotbar_selected_image(const std::string& image);
  std::string get_inventory_formspec() const;
  void set_inventory_formspec(const std::string& form);
  std::string get_formspec_prepend() const;
  void set_formspec_prepend(const std::string& text);
  void set_sky(const SkyParams& sky);
  SkyParams get_sky() const;
  void set_clouds(const CloudParams& clouds);
  CloudParams get_clouds() const;
  void set_lighting(const LightingParams& lighting);
  LightingParams get_lighting() const;
  void set_fov(double fov, bool is_multiplier = false, double transition = 0);
  // The client's reported form version and language.
  int formspec_version() const;
  std::string language() const;

  // The object itself, for engine code (nullptr when not valid).
  ServerObject* get() const;
  PlayerObject* player() const;  // nullptr for entities

 private:
  ObjectStore* store_ = nullptr;
  ObjectId id_;
};

// Dropped items are looked for among every object in reach: the answer is kept with the
// object rather than cast anew.
template <>
BuiltinItem* ObjectRef::entity_as<BuiltinItem>() const;

}  // namespace engine
