#include "engine/objects/player_object.h"

#include "engine/objects/entity.h"

namespace engine {

ServerObject::~ServerObject() = default;

ObjectProperties default_player_properties() {
  ObjectProperties p;
  p.hp_max = 20;
  p.breath_max = 10;
  p.physical = false;
  p.collide_with_objects = true;
  p.collisionbox = {-0.3, 0.0, -0.3, 0.3, 1.77, 0.3};
  p.selectionbox = {-0.3, 0.0, -0.3, 0.3, 1.77, 0.3};
  p.visual = "upright_sprite";
  p.visual_size = {1, 2, 1};
  p.textures = {"player.png", "player_back.png"};
  p.makes_footstep_sound = true;
  p.stepheight = 0.6;
  p.eye_height = 1.625;
  p.static_save = false;
  return p;
}

PlayerObject::PlayerObject(std::string name) : ServerObject(Kind::Player), name_(std::move(name)) {
  props = default_player_properties();
  hp = props.hp_max;
  breath = props.breath_max;
  inventory.set_size("main", 32);
  inventory.set_size("craft", 9);
  inventory.set_width("craft", 3);
  inventory.set_size("craftpreview", 1);
  inventory.set_size("craftresult", 1);
  inventory.set_size("hand", 1);
  for (const char* flag : {"hotbar", "healthbar", "crosshair", "wielditem", "breathbar",
                           "minimap", "minimap_radar", "basic_debug", "chat"})
    hud_flags[flag] = true;
}

ItemStack PlayerObject::hand_item() const { return inventory.get_stack("hand", 0); }

void PlayerObject::push_event(PlayerEvent event) {
  if (events_.size() >= MAX_QUEUED_EVENTS)
    events_.erase(events_.begin(), events_.begin() + long(MAX_QUEUED_EVENTS / 2));
  events_.push_back(std::move(event));
}

std::vector<PlayerEvent> PlayerObject::take_events(std::string_view kind) {
  std::vector<PlayerEvent> taken, kept;
  for (auto& e : events_) {
    if (kind.empty() || e.kind == kind)
      taken.push_back(std::move(e));
    else
      kept.push_back(std::move(e));
  }
  events_ = std::move(kept);
  return taken;
}

}  // namespace engine
