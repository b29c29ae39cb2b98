/*
 * Sets up a player's starting state and keeps the queue of events waiting to be read for that
 * player. Both push_event overloads go through make_room, which bounds the queue and marks the
 * cached list stale; events() rebuilds that list on demand, while take_events() moves matching
 * entries out. Compact view events stay compact until one of those two reads turns them into text.
 */
#include "engine/objects/player_object.h"

#include "engine/objects/entity.h"
#include "engine/objects/value_text.h"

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
  // Health and breath start at the maxima in props, so props must be filled first: 20 and 10 here.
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

// The label is read only now, not when the event was queued, so the string it points to must
// outlive the queued entry; a null label gives an empty name.
PlayerEvent ObjectViewEvent::to_event() const {
  PlayerEvent e(added ? "object_added" : "object");
  e.fields.reserve(3);
  e.fields.emplace_back("id", std::to_string(id));
  e.fields.emplace_back("name", label ? *label : std::string());
  e.fields.emplace_back("pos", vec_text(pos));
  return e;
}

namespace {

PlayerEvent written_out(const std::variant<PlayerEvent, ObjectViewEvent>& q) {
  if (const auto* e = std::get_if<PlayerEvent>(&q)) return *e;
  return std::get<ObjectViewEvent>(q).to_event();
}

// Tells the kind without building the event, so filtering formats no text; the two names must
// match those in to_event().
std::string_view kind_of(const std::variant<PlayerEvent, ObjectViewEvent>& q) {
  if (const auto* e = std::get_if<PlayerEvent>(&q)) return e->kind;
  return std::get<ObjectViewEvent>(q).added ? "object_added" : "object";
}

}  // namespace

void PlayerObject::make_room() {
  // Dropping half at once, 5000 of 10000, spreads the cost of shifting the vector over the next
  // 5000 pushes.
  if (queue_.size() >= MAX_QUEUED_EVENTS)
    queue_.erase(queue_.begin(), queue_.begin() + long(MAX_QUEUED_EVENTS / 2));
  events_stale_ = true;
}

void PlayerObject::push_event(PlayerEvent event) {
  make_room();
  queue_.emplace_back(std::move(event));
}

void PlayerObject::push_event(ObjectViewEvent event) {
  make_room();
  queue_.emplace_back(std::move(event));
}

const std::vector<PlayerEvent>& PlayerObject::events() const {
  if (events_stale_) {
    events_.clear();
    events_.reserve(queue_.size());
    for (const Queued& q : queue_) events_.push_back(written_out(q));
    events_stale_ = false;
  }
  return events_;
}

std::vector<PlayerEvent> PlayerObject::take_events(std::string_view kind) {
  std::vector<PlayerEvent> taken;
  std::vector<Queued> kept;
  for (Queued& q : queue_) {
    if (kind.empty() || kind_of(q) == kind) {
      if (auto* e = std::get_if<PlayerEvent>(&q))
        taken.push_back(std::move(*e));
      else
        taken.push_back(std::get<ObjectViewEvent>(q).to_event());
    } else {
      // Entries that do not match keep their compact form and their order.
      kept.push_back(std::move(q));
    }
  }
  queue_ = std::move(kept);
  events_stale_ = true;
  return taken;
}

}  // namespace engine
