/*
 * Implements the handle through which the rest of the program reads and changes objects, both
 * entities and players. A handle is a store pointer and an id, and the object is looked up anew in
 * each call, so a handle may outlive its object: getters then give a default value and setters do
 * nothing. Some changes, such as position, health, properties and attachment, are passed to the
 * ObjectStore, while others are written straight to the object's fields. Many setters then push a
 * PlayerEvent with the new values as text when the object is a player, after the field has been
 * written.
 */
#include "engine/objects/object_ref.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/objects/server_object.h"
#include "engine/objects/value_text.h"

namespace engine {

namespace {

// Tells a player of a change to their own object; the event is only built for players
// (entities change velocity, bones and animation many times a step).
template <class Build>
void notify(PlayerObject* p, Build&& build) {
  // The builder runs before this function returns, which is why the callers' lambdas may capture
  // their locals by reference.
  if (p) p->push_event(build());
}

// Writes out the whole animation, so that a change of the speed alone still gives an event that
// can be read without an earlier one.
PlayerEvent animation_event(const char* kind, const Animation& a) {
  PlayerEvent e(kind);
  e.with("frame_start", number_text(a.frame_start))
      .with("frame_end", number_text(a.frame_end))
      .with("speed", number_text(a.speed))
      .with("blend", number_text(a.blend))
      .with("loop", bool_text(a.loop));
  return e;
}

// One NaN or infinite component is enough to refuse the whole vector.
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// The pointer is good for the current call only and must not be stored: the id may stop resolving
// once the object is removed. A handle with no store resolves to null.
ServerObject* ObjectRef::get() const { return store_ ? store_->get(id_) : nullptr; }

// Null means either that the object is gone or that it is no player. The cast relies on
// is_player() being true for PlayerObject instances alone.
PlayerObject* ObjectRef::player() const {
  ServerObject* o = get();
  return o && o->is_player() ? static_cast<PlayerObject*>(o) : nullptr;
}

bool ObjectRef::valid() const { return get() != nullptr; }

bool ObjectRef::is_player() const { return store_ && store_->is_live_player(id_); }

Vec3 ObjectRef::get_pos() const {
  ServerObject* o = get();
  return o ? o->pos : Vec3{};
}

void ObjectRef::set_pos(Vec3 pos) {
  if (ServerObject* o = get()) store_->set_pos(*o, pos);
}

// The unnamed flag has no effect: the object is at the new place at once, just as with set_pos.
void ObjectRef::move_to(Vec3 pos, bool) { set_pos(pos); }

Vec3 ObjectRef::get_velocity() const {
  ServerObject* o = get();
  return o ? o->velocity : Vec3{};
}

void ObjectRef::set_velocity(Vec3 v) {
  ServerObject* o = get();
  // A refused vector leaves the old velocity in place and sends no event.
  if (!o || !finite(v)) return;
  o->velocity = v;
  notify(player(), [&] { return PlayerEvent("velocity").with("velocity", vec_text(v)); });
}

void ObjectRef::add_velocity(Vec3 v) {
  ServerObject* o = get();
  if (!o || !finite(v)) return;
  o->velocity += v;
  // The event carries the resulting velocity, not the part that was added: {1, 0, 0} plus {0, 5,
  // 0} reports {1, 5, 0}.
  notify(player(), [&] { return PlayerEvent("velocity").with("velocity", vec_text(o->velocity)); });
}

// A result of 0 does not tell an object without health from one that is gone; valid() does.
int ObjectRef::get_hp() const {
  ServerObject* o = get();
  return o ? o->hp : 0;
}

void ObjectRef::set_hp(int hp, const HpChangeReason& reason) {
  if (ServerObject* o = get()) store_->set_hp(*o, hp, reason);
}

Groups ObjectRef::get_armor_groups() const {
  ServerObject* o = get();
  return o ? o->armor_groups : Groups{};
}

void ObjectRef::set_armor_groups(const Groups& groups) {
  ServerObject* o = get();
  if (!o) return;
  // The old groups are replaced as a whole, not merged. The event has one field per new group, so
  // a group missing from it no longer applies.
  o->armor_groups = groups;
  if (PlayerObject* p = player()) {
    PlayerEvent e("armor_groups");
    for (const auto& [k, v] : groups) e.with(k, std::to_string(v));
    p->push_event(std::move(e));
  }
}

uint16_t ObjectRef::punch(ObjectRef puncher, double time_from_last_punch,
                          const ToolCapabilities& caps, std::optional<Vec3> dir) {
  ServerObject* o = get();
  return o ? store_->punch(*o, puncher, time_from_last_punch, caps, dir) : 0;
}

void ObjectRef::right_click(ObjectRef clicker) {
  ServerObject* o = get();
  // Without an entity there is no handler to call, and the click is ignored. Otherwise the handler
  // runs inside the store's dispatch, which is given its name, and is not called directly.
  if (!o || !o->entity) return;
  store_->dispatch(*o, "on_rightclick", [&] { o->entity->on_rightclick(clicker); });
}

// The result is a copy. Changing it does nothing to the object until it is handed to
// set_properties().
ObjectProperties ObjectRef::get_properties() const {
  ServerObject* o = get();
  return o ? o->props : ObjectProperties{};
}

// Copies the box alone, which spares callers that need nothing else a copy of all the properties.
// A dead handle gives the default box.
Aabb ObjectRef::get_collision_box() const {
  ServerObject* o = get();
  return o ? o->props.collisionbox : ObjectProperties{}.collisionbox;
}

void ObjectRef::set_properties(const ObjectProperties& props) {
  if (ServerObject* o = get()) store_->set_properties(*o, props);
}

void ObjectRef::set_animation(const Animation& anim) {
  ServerObject* o = get();
  if (!o) return;
  o->animation = anim;
  notify(player(), [&] { return animation_event("animation", anim); });
}

Animation ObjectRef::get_animation() const {
  ServerObject* o = get();
  return o ? o->animation : Animation{};
}

void ObjectRef::set_animation_frame_speed(double speed) {
  ServerObject* o = get();
  if (!o) return;
  // The frame range, blend and loop stay as they were, and the event repeats them from the stored
  // animation.
  o->animation.speed = speed;
  notify(player(), [&] { return animation_event("animation", o->animation); });
}

void ObjectRef::set_bone_override(const std::string& bone, const BoneOverride& over) {
  ServerObject* o = get();
  if (!o) return;
  // Replaces an earlier override of the same bone or adds a new one; other bones keep theirs.
  o->bones[bone] = over;
  notify(player(), [&] { return PlayerEvent("bone_override")
                       .with("bone", bone)
                       .with("position", vec_text(over.position))
                       .with("rotation", vec_text(over.rotation)); });
}

// An empty result covers both a missing object and a bone that has no override.
std::optional<BoneOverride> ObjectRef::get_bone_override(const std::string& bone) const {
  ServerObject* o = get();
  if (!o) return std::nullopt;
  auto it = o->bones.find(bone);
  if (it == o->bones.end()) return std::nullopt;
  return it->second;
}

void ObjectRef::set_attach(ObjectRef parent, const std::string& bone, Vec3 position,
                           Vec3 rotation, bool forced_visible) {
  // An attachment shows at two ends, in this object's `attachment` and in the parent's `children`.
  // Both are left to the store here, so that neither field is written alone.
  if (ServerObject* o = get())
    store_->set_attach(*o, parent, bone, position, rotation, forced_visible);
}

std::optional<Attachment> ObjectRef::get_attach() const {
  ServerObject* o = get();
  return o ? o->attachment : std::nullopt;
}

ObjectRef ObjectRef::get_attach_parent() const {
  ServerObject* o = get();
  if (!o || !o->attachment) return {};
  // The attachment holds the parent's id, which may no longer resolve. The check turns such a
  // leftover id into an empty handle.
  ObjectRef parent(store_, o->attachment->parent);
  return parent.valid() ? parent : ObjectRef{};
}

std::vector<ObjectRef> ObjectRef::get_children() const {
  std::vector<ObjectRef> out;
  ServerObject* o = get();
  if (!o) return out;
  // Ids that no longer resolve are skipped, so the result can be shorter than the stored list. As
  // it is a separate vector, the caller may detach or remove children while walking through it.
  for (ObjectId id : o->children) {
    ObjectRef c(store_, id);
    if (c.valid()) out.push_back(c);
  }
  return out;
}

void ObjectRef::set_detach() {
  if (ServerObject* o = get()) store_->set_detach(*o);
}

void ObjectRef::set_texture_mod(const std::string& mod) {
  ServerObject* o = get();
  if (!o) return;
  o->texture_mod = mod;
  notify(player(), [&] { return PlayerEvent("texture_mod").with("mod", mod); });
}

std::string ObjectRef::get_texture_mod() const {
  ServerObject* o = get();
  return o ? o->texture_mod : std::string();
}

void ObjectRef::set_nametag(const std::string& text, std::optional<Color> color) {
  ServerObject* o = get();
  if (!o) return;
  // The change is made on a copy of all the properties and then takes the same way through the
  // store as any other property change. Writing to `o->props` directly would go around that.
  ObjectProperties p = o->props;
  p.nametag = text;
  // Without a colour argument the present nametag colour stays.
  if (color) p.nametag_color = color;
  store_->set_properties(*o, p);
}

void ObjectRef::remove() {
  ServerObject* o = get();
  if (!o) return;
  // Players are refused with a warning and stay in the store. player() cannot be null in the
  // message, since the same lookup has just found a player.
  if (o->is_player()) {
    store_->log().warning("remove() called on player \"" + player()->name() +
                          "\": players are removed only when they leave");
    return;
  }
  store_->remove(id_);
}

// Points into the player object, so it must not be kept beyond the player's stay. Entities give
// null.
Inventory* ObjectRef::get_inventory() const {
  PlayerObject* p = player();
  return p ? &p->inventory : nullptr;
}

// Names the same list that get_wielded_item() and set_wielded_item() use; the three must agree.
std::string ObjectRef::get_wield_list() const { return is_player() ? "main" : ""; }

int ObjectRef::get_wield_index() const {
  PlayerObject* p = player();
  return p ? p->wield_index : 0;
}

ItemStack ObjectRef::get_wielded_item() const {
  PlayerObject* p = player();
  return p ? p->inventory.get_stack("main", p->wield_index) : ItemStack();
}

bool ObjectRef::set_wielded_item(const ItemStack& stack) {
  PlayerObject* p = player();
  // The index must lie inside the "main" list: with a size of 32, 0 to 31 pass. False is also the
  // answer for entities and missing objects, and then nothing is changed or sent.
  if (!p || p->wield_index < 0 || p->wield_index >= p->inventory.get_size("main")) return false;
  p->inventory.set_stack("main", p->wield_index, stack);
  p->push_event(PlayerEvent("inventory")
                    .with("list", "main")
                    .with("index", std::to_string(p->wield_index))
                    .with("item", stack.to_string()));
  return true;
}

Vec3 ObjectRef::get_acceleration() const {
  ServerObject* o = get();
  return o ? o->acceleration : Vec3{};
}

void ObjectRef::set_acceleration(Vec3 a) {
  ServerObject* o = get();
  // A vector that is not finite is dropped and the old acceleration stays.
  if (o && finite(a)) o->acceleration = a;
}

Vec3 ObjectRef::get_rotation() const {
  ServerObject* o = get();
  if (!o) return {};
  // A player's rotation is put together from the look angles, with pitch in x, yaw in y and no
  // roll. This lets get_yaw() work for players and entities alike.
  if (PlayerObject* p = player()) return {p->look_pitch, p->look_yaw, 0};
  return o->rotation;
}

void ObjectRef::set_rotation(Vec3 r) {
  ServerObject* o = get();
  // Players are turned by the look setters instead: get_rotation() reads their look angles, so a
  // value written to `rotation` would not show there.
  if (!o || !finite(r) || o->is_player()) return;
  o->rotation = r;
}

double ObjectRef::get_yaw() const { return get_rotation().y; }

void ObjectRef::set_yaw(double yaw) {
  ServerObject* o = get();
  if (!o || !std::isfinite(yaw) || o->is_player()) return;
  // Pitch and roll are reset along with the new yaw: {0.3, 1, 0.2} becomes {0, 2, 0} after
  // set_yaw(2). Use set_rotation() to keep them.
  o->rotation = {0, yaw, 0};
}

// The empty string stands for players as well as for missing objects.
std::string ObjectRef::get_entity_name() const {
  ServerObject* o = get();
  return o && !o->is_player() ? o->entity_name : std::string();
}

// Replaces the general template for this one type and gets the typed pointer from the store by id.
// A specialisation must be declared before its first use, or that use would instantiate the
// general form.
template <>
BuiltinItem* ObjectRef::entity_as<BuiltinItem>() const {
  return store_ ? store_->live_item(id_) : nullptr;
}

const EntityDef* ObjectRef::get_entity_def() const {
  return store_ ? store_->live_entity_def(id_) : nullptr;
}

// The object keeps ownership of the entity. Callers must not delete the pointer or hold it past
// the object's removal.
Entity* ObjectRef::get_entity() const {
  ServerObject* o = get();
  return o ? o->entity.get() : nullptr;
}

std::string ObjectRef::get_player_name() const {
  PlayerObject* p = player();
  return p ? p->name() : std::string();
}

Vec3 ObjectRef::get_look_dir() const {
  PlayerObject* p = player();
  if (!p) return {};
  // Angles are in radians and the result has length 1. Yaw 0 with pitch 0 looks along +z, and yaw
  // pi/2 along -x. A positive pitch looks down, so pitch pi/2 gives about {0, -1, 0}. The cosine
  // of the pitch shortens the level part as the view tilts. Without a player the result is the
  // zero vector, which must not be taken for a direction.
  const double cp = std::cos(p->look_pitch);
  return {-std::sin(p->look_yaw) * cp, -std::sin(p->look_pitch), std::cos(p->look_yaw) * cp};
}

double ObjectRef::get_look_horizontal() const {
  PlayerObject* p = player();
  return p ? p->look_yaw : 0;
}

double ObjectRef::get_look_vertical() const {
  PlayerObject* p = player();
  return p ? p->look_pitch : 0;
}

void ObjectRef::set_look_horizontal(double yaw) {
  PlayerObject* p = player();
  if (!p || !std::isfinite(yaw)) return;
  p->look_yaw = yaw;
  // Both angles are sent though only one has changed, so the event gives the full view by itself.
  p->push_event(PlayerEvent("look")
                    .with("yaw", number_text(p->look_yaw))
                    .with("pitch", number_text(p->look_pitch)));
}

void ObjectRef::set_look_vertical(double pitch) {
  PlayerObject* p = player();
  if (!p || !std::isfinite(pitch)) return;
  p->look_pitch = pitch;
  p->push_event(PlayerEvent("look")
                    .with("yaw", number_text(p->look_yaw))
                    .with("pitch", number_text(p->look_pitch)));
}

PlayerControls ObjectRef::get_player_control() const {
  PlayerObject* p = player();
  return p ? p->controls : PlayerControls{};
}

int ObjectRef::get_breath() const {
  PlayerObject* p = player();
  return p ? p->breath : 0;
}

void ObjectRef::set_breath(int breath) {
  PlayerObject* p = player();
  if (!p) return;
  // With a maximum of 10, 15 becomes 10 and -3 becomes 0. The inner max keeps the upper bound from
  // falling below 0, as std::clamp is undefined when its bounds are reversed.
  breath = std::clamp(breath, 0, std::max(0, p->props.breath_max));
  // Compared after clamping, so that asking for 15 when the breath is already at a maximum of 10
  // sends no event.
  if (breath == p->breath) return;
  p->breath = breath;
  p->push_event(PlayerEvent("breath").with("breath", std::to_string(breath)));
}

// Gives direct access to the player's own metadata, with the same limit on its lifetime as
// get_inventory().
ItemMeta* ObjectRef::get_meta() const {
  PlayerObject* p = player();
  return p ? &p->meta : nullptr;
}

PhysicsOverride ObjectRef::get_physics_override() const {
  PlayerObject* p = player();
  return p ? p->physics : PhysicsOverride{};
}

void ObjectRef::set_physics_override(const PhysicsOverride& po) {
  PlayerObject* p = player();
  if (!p) return;
  // All fields are overwritten. To change a single one, start from get_physics_override() and pass
  // the altered copy back.
  p->physics = po;
  p->push_event(PlayerEvent("physics_override")
                    .with("speed", number_text(po.speed))
                    .with("jump", number_text(po.jump))
                    .with("gravity", number_text(po.gravity))
                    .with("sneak", bool_text(po.sneak))
                    .with("sneak_glitch", bool_text(po.sneak_glitch))
                    .with("new_move", bool_text(po.new_move)));
}

void ObjectRef::set_eye_offset(Vec3 first, Vec3 third, Vec3 third_front) {
  PlayerObject* p = player();
  if (!p) return;
  p->eye_offset_first = first;
  p->eye_offset_third = third;
  p->eye_offset_third_front = third_front;
  p->push_event(PlayerEvent("eye_offset")
                    .with("first", vec_text(first))
                    .with("third", vec_text(third))
                    .with("third_front", vec_text(third_front)));
}

// Holds the first-person offset and then the third-person one; the front view's offset is not part
// of the pair.
std::pair<Vec3, Vec3> ObjectRef::get_eye_offset() const {
  PlayerObject* p = player();
  return p ? std::pair{p->eye_offset_first, p->eye_offset_third} : std::pair<Vec3, Vec3>{};
}

void ObjectRef::set_local_animation(Animation idle, Animation walk, Animation dig,
                                    Animation walk_dig, double frame_speed) {
  PlayerObject* p = player();
  if (!p) return;
  p->local_animations = {idle, walk, dig, walk_dig, frame_speed};
  // The event gives each animation as its first and last frame joined by a comma, with one frame
  // speed for all four. The speed, blend and loop of the single animations are stored but not
  // sent.
  auto range = [](const Animation& a) {
    return number_text(a.frame_start) + "," + number_text(a.frame_end);
  };
  p->push_event(PlayerEvent("local_animation")
                    .with("idle", range(idle))
                    .with("walk", range(walk))
                    .with("dig", range(dig))
                    .with("walk_dig", range(walk_dig))
                    .with("frame_speed", number_text(frame_speed)));
}

std::map<std::string, bool> ObjectRef::hud_get_flags() const {
  PlayerObject* p = player();
  return p ? p->hud_flags : std::map<std::string, bool>{};
}

void ObjectRef::hud_set_flags(const std::map<std::string, bool>& flags) {
  PlayerObject* p = player();
  if (!p) return;
  PlayerEvent e("hud_flags");
  // Merges into the stored flags: a flag not named in the argument keeps its value, and the event
  // lists just the named ones. This differs from set_armor_groups(), which replaces the whole set.
  for (const auto& [k, v] : flags) {
    p->hud_flags[k] = v;
    e.with(k, bool_text(v));
  }
  p->push_event(std::move(e));
}

void ObjectRef::hud_set_hotbar_itemcount(int count) {
  PlayerObject* p = player();
  // A count out of range is ignored, not clamped. With a "main" list of 32 slots, 32 is accepted,
  // while 0 and 33 leave the old count and send nothing.
  if (!p || count < 1 || count > p->inventory.get_size("main")) return;
  p->hotbar_itemcount = count;
  p->push_event(PlayerEvent("hotbar_itemcount").with("count", std::to_string(count)));
}

void ObjectRef::hud_set_hotbar_image(const std::string& image) {
  PlayerObject* p = player();
  if (!p) return;
  p->hotbar_image = image;
  p->push_event(PlayerEvent("hotbar_image").with("image", image));
}

void ObjectRef::hud_set_hotbar_selected_image(const std::string& image) {
  PlayerObject* p = player();
  if (!p) return;
  p->hotbar_selected_image = image;
  p->push_event(PlayerEvent("hotbar_selected_image").with("image", image));
}

std::string ObjectRef::get_inventory_formspec() const {
  PlayerObject* p = player();
  return p ? p->inventory_formspec : std::string();
}

void ObjectRef::set_inventory_formspec(const std::string& form) {
  PlayerObject* p = player();
  if (!p) return;
  p->inventory_formspec = form;
  p->push_event(PlayerEvent("inventory_formspec").with("form", form));
}

std::string ObjectRef::get_formspec_prepend() const {
  PlayerObject* p = player();
  return p ? p->formspec_prepend : std::string();
}

void ObjectRef::set_formspec_prepend(const std::string& text) {
  PlayerObject* p = player();
  if (!p) return;
  p->formspec_prepend = text;
  p->push_event(PlayerEvent("formspec_prepend").with("text", text));
}

void ObjectRef::set_sky(const SkyParams& sky) {
  PlayerObject* p = player();
  if (!p) return;
  p->sky = sky;
  std::string textures;
  // Joins the names with commas and no leading one: "a" and "b" become "a,b". An empty list is
  // sent as an empty text.
  for (const auto& t : sky.textures) textures += (textures.empty() ? "" : ",") + t;
  p->push_event(PlayerEvent("sky")
                    .with("type", sky.type)
                    .with("base_color", color_text(sky.base_color))
                    .with("textures", textures)
                    .with("clouds", bool_text(sky.clouds)));
}

SkyParams ObjectRef::get_sky() const {
  PlayerObject* p = player();
  return p ? p->sky : SkyParams{};
}

// The whole set is replaced, so a caller that wants to change one value should begin with the
// result of get_clouds().
void ObjectRef::set_clouds(const CloudParams& clouds) {
  PlayerObject* p = player();
  if (!p) return;
  p->clouds = clouds;
  p->push_event(PlayerEvent("clouds")
                    .with("density", number_text(clouds.density))
                    .with("color", color_text(clouds.color))
                    .with("ambient", color_text(clouds.ambient))
                    .with("height", number_text(clouds.height))
                    .with("thickness", number_text(clouds.thickness))
                    .with("speed", vec_text(clouds.speed)));
}

CloudParams ObjectRef::get_clouds() const {
  PlayerObject* p = player();
  return p ? p->clouds : CloudParams{};
}

void ObjectRef::set_lighting(const LightingParams& lighting) {
  PlayerObject* p = player();
  if (!p) return;
  p->lighting = lighting;
  p->push_event(PlayerEvent("lighting")
                    .with("shadow_intensity", number_text(lighting.shadow_intensity))
                    .with("saturation", number_text(lighting.saturation)));
}

LightingParams ObjectRef::get_lighting() const {
  PlayerObject* p = player();
  return p ? p->lighting : LightingParams{};
}

void ObjectRef::set_fov(double fov, bool is_multiplier, double transition) {
  PlayerObject* p = player();
  // Only the field of view itself is tested; a value that is not finite leaves all three settings
  // as they were.
  if (!p || !std::isfinite(fov)) return;
  p->fov = fov;
  p->fov_is_multiplier = is_multiplier;
  p->fov_transition = transition;
  // The number and the multiplier flag travel together, since the receiver cannot tell from the
  // number alone how it is meant.
  p->push_event(PlayerEvent("fov")
                    .with("fov", number_text(fov))
                    .with("is_multiplier", bool_text(is_multiplier))
                    .with("transition", number_text(transition)));
}

// 0 stands for an entity or a missing object, so callers can compare the version without asking
// for a player first.
int ObjectRef::formspec_version() const {
  PlayerObject* p = player();
  return p ? p->formspec_version : 0;
}

std::string ObjectRef::language() const {
  PlayerObject* p = player();
  return p ? p->language : std::string();
}

}  // namespace engine
