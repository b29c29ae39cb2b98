#pragma once
// A connected player's object: inventory, wielded item, controls, look, breath, metadata,
// physics overrides, looks and HUD state, and the queue of client-visible events (every
// change a client would be sent is pushed there as a PlayerEvent; the server adds chat,
// forms, sounds and the changes in the player's view, and drains the queue).
//
// Event kinds the objects layer pushes (fields in brackets): "hp" [hp reason], "breath"
// [breath], "move" [pos], "velocity" [velocity], "look" [yaw pitch], "properties" [visual
// mesh visual_size eye_height collisionbox zoom_fov nametag], "armor_groups" [one per group],
// "animation" [frame_start frame_end speed blend loop], "local_animation" [idle walk dig
// walk_dig frame_speed], "bone_override" [bone position rotation], "texture_mod" [mod],
// "attach" [parent bone position rotation], "detach", "physics_override" [speed jump gravity
// sneak sneak_glitch new_move], "eye_offset" [first third third_front], "hud_flags" [one per
// flag], "hotbar_itemcount" [count], "hotbar_image" [image], "hotbar_selected_image" [image],
// "inventory_formspec" [form], "formspec_prepend" [text], "sky" [type base_color textures
// clouds], "clouds" [density color ambient height thickness speed], "lighting"
// [shadow_intensity saturation], "fov" [fov is_multiplier transition], "inventory" [list index
// item]. Numbers are written shortest-exact, vectors "x,y,z", colours "#rrggbbaa".

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/content/inventory.h"
#include "engine/content/item_stack.h"
#include "engine/objects/player_event.h"
#include "engine/objects/server_object.h"

namespace engine {

struct LocalAnimations {
  Animation idle, walk, dig, walk_dig;
  double frame_speed = 30;
  bool operator==(const LocalAnimations&) const = default;
};

// An "object_added" or "object" event of the player's view [id name pos], queued in this
// compact form (thousands arrive every tick on a busy server) and written out as a
// PlayerEvent when the queue is read.
struct ObjectViewEvent {
  bool added = false;
  uint32_t id = 0;                     // the object's index
  const std::string* label = nullptr;  // its name, kept by the server's feedback for its life
  Vec3 pos;
  PlayerEvent to_event() const;
};

class PlayerObject final : public ServerObject {
 public:
  // A new player with the engine's defaults: the inventory lists "main" (32), "craft" (9,
  // width 3), "craftpreview" (1), "craftresult" (1) and "hand" (1); 20 health, 10 breath.
  explicit PlayerObject(std::string name);

  const std::string& name() const { return name_; }

  Inventory inventory;
  int wield_index = 0;  // 0-based slot of "main"
  PlayerControls controls;
  double look_yaw = 0;    // radians; yaw θ faces (-sin θ, 0, cos θ)
  double look_pitch = 0;  // radians; positive looks down
  int breath = 10;
  ItemMeta meta;
  PhysicsOverride physics;
  Vec3 eye_offset_first, eye_offset_third, eye_offset_third_front;
  LocalAnimations local_animations;
  std::map<std::string, bool> hud_flags;
  int hotbar_itemcount = 8;
  std::string hotbar_image, hotbar_selected_image;
  std::string formspec_prepend;
  std::string inventory_formspec;
  SkyParams sky;
  CloudParams clouds;
  LightingParams lighting;
  double fov = 0;
  bool fov_is_multiplier = false;
  double fov_transition = 0;
  std::string language = "en";
  int formspec_version = 7;

  // Game time of the player's last hit on an object (time_from_last_punch); < 0: none yet.
  double last_punch_time = -1;
  // Seconds counted toward the next drowning, breathing and node-damage checks.
  double drowning_timer = 0, breathing_timer = 0, node_hurt_timer = 0;

  // The item the player hits and digs with when the wielded slot is empty: the "hand" list's
  // item when set, else empty (the registry's hand).
  ItemStack hand_item() const;

  // Queues an event. The queue holds at most MAX_QUEUED_EVENTS: a player nobody reads for
  // (a console player left alone) loses the oldest half when it is full.
  void push_event(PlayerEvent event);
  void push_event(ObjectViewEvent event);
  static constexpr size_t MAX_QUEUED_EVENTS = 10000;
  // The queued events, in order (the reference stays valid until the queue next changes).
  const std::vector<PlayerEvent>& events() const;
  // Removes and returns the queued events of `kind` (every event when `kind` is empty), in
  // the order they were queued.
  std::vector<PlayerEvent> take_events(std::string_view kind = "");

 private:
  using Queued = std::variant<PlayerEvent, ObjectViewEvent>;
  void make_room();

  std::string name_;
  std::vector<Queued> queue_;
  // The queue written out as events, made again on the first read after a change.
  mutable std::vector<PlayerEvent> events_;
  mutable bool events_stale_ = false;
};

// The property defaults of a player object.
ObjectProperties default_player_properties();

}  // namespace engine
