// The model registry, the appearance records, the public functions, the animation chooser
// and the knockback wrapper.

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/server/server.h"
#include "mods/player_api/player_api.h"

namespace player_api {

namespace {

// Used where a model sets no animation speed of its own, both for local animations and when
// choosing one from the controls.
constexpr double DEFAULT_SPEED = 30;

const engine::Aabb DEFAULT_COLLISIONBOX{-0.3, 0.0, -0.3, 0.3, 1.7, 0.3};

// The fallback look of a player whose model is not registered.
const engine::Aabb SPRITE_COLLISIONBOX{-0.3, 0.0, -0.3, 0.3, 1.75, 0.3};

// A null animation leaves the engine's default frame range in place, so a model lacking, say,
// "mine" still yields a usable value.
engine::Animation frames(const AnimationDef* anim, double speed) {
  engine::Animation a;
  if (anim) {
    a.frame_start = anim->x;
    a.frame_end = anim->y;
  }
  a.speed = speed;
  return a;
}

// The result points into the model's own table, so it must not be kept across a new registration
// of that model.
const AnimationDef* find_animation(const ModelDef& model, const std::string& name) {
  if (!model.animations) return nullptr;
  auto it = model.animations->find(name);
  return it == model.animations->end() ? nullptr : &it->second;
}

}  // namespace

// Fills in what the definition leaves out, then stores it, replacing a model of the same name. The
// throw comes before the registry is touched, so a rejected definition leaves the earlier one in
// place.
void PlayerApi::register_model(const std::string& name, ModelDef def) {
  if (!def.animations)
    throw std::invalid_argument("player model \"" + name + "\" has no animation table");
  if (!def.visual_size) def.visual_size = VisualSize{1, 1};
  if (!def.collisionbox) def.collisionbox = DEFAULT_COLLISIONBOX;
  if (!def.stepheight) def.stepheight = 0.6;
  if (!def.eye_height) def.eye_height = 1.47;

  // The model's defaults must be filled before this loop copies them into the animations. Old tags
  // are cleared here because the next loop reads an empty tag as "not visited yet".
  auto& anims = *def.animations;
  for (auto& [anim_name, anim] : anims) {
    if (!anim.eye_height) anim.eye_height = def.eye_height;
    if (!anim.collisionbox) anim.collisionbox = def.collisionbox;
    if (!anim.override_local) anim.override_local = false;
    anim._equals.clear();
  }
  // Animations whose box and eye height match an already tagged one share its tag, so that
  // moving between them needs no update of the player's box or eye height.
  for (auto& [anim_name, anim] : anims) {
    // Starts as the animation's own name and is replaced on a match. If "stand" and "walk" both
    // use the model's defaults, the first one visited names the tag for both, while a "lay" with a
    // lower box keeps its own.
    std::string tag = anim_name;
    for (const auto& [other_name, other] : anims) {
      if (other._equals.empty()) continue;
      if (other.collisionbox == anim.collisionbox && other.eye_height == anim.eye_height) {
        tag = other._equals;
        break;
      }
    }
    anim._equals = tag;
  }
  registered_models.insert_or_assign(name, std::move(def));
}

// Gives null without a warning, leaving that to the callers. The pointer is good until the
// player's record is erased on leaving.
Appearance* PlayerApi::record_of(engine::ObjectRef player) {
  auto it = appearances_.find(player.get_player_name());
  return it == appearances_.end() ? nullptr : &it->second;
}

Appearance* PlayerApi::get_animation(engine::ObjectRef player) {
  Appearance* record = record_of(player);
  if (!record) server().log().warning("get_animation called on offline player");
  return record;
}

void PlayerApi::set_model(engine::ObjectRef player, const std::string& model_name) {
  Appearance* record = record_of(player);
  if (!record) {
    server().log().warning("set_model called on offline player");
    return;
  }
  // A fresh record has no model, so the first call passes even for an unregistered name.
  if (record->model == model_name) return;
  // Must be stored before set_animation runs, since that finds the animation through the record's
  // model.
  record->model = model_name;

  engine::ObjectProperties props = player.get_properties();
  auto it = registered_models.find(model_name);
  if (it != registered_models.end()) {
    const ModelDef& model = it->second;
    props.visual = "mesh";
    props.mesh = model_name;
    // The player's own textures win over the model's; with neither, the current ones stay.
    if (record->textures)
      props.textures = *record->textures;
    else if (model.textures)
      props.textures = *model.textures;
    const VisualSize size = model.visual_size.value_or(VisualSize{});
    props.visual_size = {size.x, size.y, size.x};
    props.stepheight = model.stepheight.value_or(0.6);
    // Sent before the animation is set, because applying one may read the properties again and
    // write a new box and eye height, which this older copy would overwrite.
    player.set_properties(props);
    set_animation(player, "stand");
  } else {
    // The record keeps the unregistered name, so later animation calls find no model and return
    // without effect.
    props.visual = "upright_sprite";
    props.mesh.clear();
    props.textures = {"player.png", "player_back.png"};
    props.visual_size = {1, 2, 1};
    props.collisionbox = SPRITE_COLLISIONBOX;
    props.stepheight = 0.6;
    props.eye_height = 1.625;
    player.set_properties(props);
  }
}

std::vector<std::string> PlayerApi::get_textures(engine::ObjectRef player) {
  Appearance* record = record_of(player);
  if (!record) return {};
  if (record->textures) return *record->textures;
  if (record->model) {
    auto it = registered_models.find(*record->model);
    if (it != registered_models.end() && it->second.textures) return *it->second.textures;
  }
  return {};
}

void PlayerApi::set_textures(engine::ObjectRef player,
                             std::optional<std::vector<std::string>> textures) {
  Appearance* record = record_of(player);
  if (!record) {
    server().log().warning("set_textures called on offline player");
    return;
  }
  // Passing no list means going back to the model's textures. If there are none either, the record
  // stays without a list and the object gets an empty one.
  if (!textures && record->model) {
    auto it = registered_models.find(*record->model);
    if (it != registered_models.end()) textures = it->second.textures;
  }
  record->textures = textures;
  engine::ObjectProperties props = player.get_properties();
  props.textures = textures.value_or(std::vector<std::string>{});
  player.set_properties(props);
}

void PlayerApi::set_texture(engine::ObjectRef player, size_t index, const std::string& texture) {
  std::vector<std::string> textures = get_textures(player);
  // The index counts from 0: setting index 2 in a one-entry list grows it to three and leaves an
  // empty string at 1. The list is a copy, so the registered model does not change.
  if (index >= textures.size()) textures.resize(index + 1);
  textures[index] = texture;
  set_textures(player, std::move(textures));
}

void PlayerApi::set_animation(engine::ObjectRef player, const std::string& anim_name,
                              std::optional<double> speed) {
  Appearance* record = record_of(player);
  if (!record) {
    server().log().warning("set_animation called on offline player");
    return;
  }
  apply_animation(player, *record, anim_name, speed);
}

void PlayerApi::apply_animation(engine::ObjectRef player, Appearance& record,
                                const std::string& anim_name, std::optional<double> speed) {
  if (!record.model) return;
  auto model_it = registered_models.find(*record.model);
  if (model_it == registered_models.end()) return;
  const ModelDef& model = model_it->second;
  const AnimationDef* anim = find_animation(model, anim_name);
  if (!anim) return;
  // Filled in before the comparison below, so leaving out the speed and passing the model's own
  // speed count as the same request.
  if (!speed) speed = model.animation_speed;
  // The chooser calls this on every step, so an unchanged animation must send nothing. A change of
  // speed alone, such as 30 to 15 on sneaking, still gets through.
  if (record.animation == anim_name && record.animation_speed == speed) return;

  // The animation applied before, looked up in this model. With none (the first call) its
  // local-animation switch and property class count as absent, so both differ.
  const AnimationDef* previous =
      record.animation ? find_animation(model, *record.animation) : nullptr;
  const bool local_changed = !previous || previous->override_local != anim->override_local;
  const bool class_changed = !previous || previous->_equals != anim->_equals;

  // Overwritten only after the comparisons above, which need the name of the animation applied
  // before.
  record.animation = anim_name;
  record.animation_speed = speed;

  if (local_changed) {
    // An overriding animation gives all four local slots the same default frames, so walking or
    // digging makes no difference to them.
    if (anim->override_local.value_or(false)) {
      const engine::Animation still = frames(nullptr, 1);
      player.set_local_animation(still, still, still, still, 1);
    } else {
      // Takes the model's speed and not the requested one, so the halved sneaking speed does not
      // reach the local animations.
      const double local_speed = model.animation_speed.value_or(DEFAULT_SPEED);
      player.set_local_animation(frames(find_animation(model, "stand"), local_speed),
                                 frames(find_animation(model, "walk"), local_speed),
                                 frames(find_animation(model, "mine"), local_speed),
                                 frames(find_animation(model, "walk_mine"), local_speed),
                                 local_speed);
    }
  }

  engine::Animation shared;
  shared.frame_start = anim->x;
  shared.frame_end = anim->y;
  if (speed) shared.speed = *speed;  // else the engine's own default speed
  shared.blend = 0;
  player.set_animation(shared);

  // A shared tag means an equal box and eye height, so the properties are left alone. Otherwise
  // they are read afresh and just these two are changed.
  if (class_changed) {
    engine::ObjectProperties props = player.get_properties();
    props.collisionbox = anim->collisionbox.value_or(DEFAULT_COLLISIONBOX);
    props.eye_height = anim->eye_height.value_or(1.47);
    player.set_properties(props);
  }
}

void PlayerApi::choose_animations() {
  for (engine::ObjectRef player : server().connected_players()) {
    const std::string name = player.get_player_name();
    auto rec_it = appearances_.find(name);
    if (rec_it == appearances_.end()) continue;
    Appearance& record = rec_it->second;
    if (!record.model) continue;
    auto model_it = registered_models.find(*record.model);
    if (model_it == registered_models.end()) continue;
    // Attached players keep whatever animation was set for them; an entry holding false counts as
    // not attached.
    if (auto att = player_attached.find(name); att != player_attached.end() && att->second)
      continue;

    const ModelDef& model = model_it->second;
    const engine::PlayerControls c = player.get_player_control();
    double speed = model.animation_speed.value_or(DEFAULT_SPEED);
    if (c.sneak) speed /= 2;

    // Tested first, so keys held by a dead player have no effect, and the model's speed is passed
    // without the sneaking cut.
    if (player.get_hp() == 0) {
      apply_animation(player, record, "lay", model.animation_speed);
    } else if (c.up || c.down || c.left || c.right) {
      // Movement is tested before digging, so doing both gives "walk_mine" and not "mine".
      apply_animation(player, record, c.dig || c.place ? "walk_mine" : "walk", speed);
    } else if (c.dig || c.place) {
      apply_animation(player, record, "mine", speed);
    } else {
      apply_animation(player, record, "stand", speed);
    }
  }
}

// Call once: a second call would wrap the knockback function again and add both hooks twice. The
// lambdas hold this object's address, so it must outlive their use by the server.
void PlayerApi::load_api() {
  // Held players are never pushed; everyone else gets the computation that was there before.
  auto kept = server().core().calculate_knockback;
  server().core().calculate_knockback =
      [this, kept](engine::ObjectRef target, engine::ObjectRef hitter, double time_from_last_punch,
                   const engine::ToolCapabilities& caps, engine::Vec3 dir, double distance,
                   int damage) -> double {
    auto it = player_attached.find(target.get_player_name());
    if (it != player_attached.end() && it->second) return 0;
    return kept ? kept(target, hitter, time_from_last_punch, caps, dir, distance, damage) : 0;
  };

  globalstep = [this](double) { choose_animations(); };
  server().hooks().globalstep.add(
      [this](double dtime) {
        // Goes through the member on each step, so assigning another function replaces the chooser
        // and an empty one switches it off.
        if (globalstep) globalstep(dtime);
      },
      "player_api");

  server().hooks().leaveplayer.add(
      [this](engine::ObjectRef player, bool) {
        const std::string name = player.get_player_name();
        // Invalidates pointers that get_animation returned for this player; later calls find no
        // record.
        appearances_.erase(name);
        player_attached.erase(name);
      },
      "player_api");
}

void PlayerApi::set_player_attached(const std::string& name, bool attached) {
  // Ignoring absent players keeps entries from being created for names that no leave hook would
  // erase.
  if (!server().is_connected(name)) return;
  player_attached.insert_or_assign(name, attached);
}

// Called by the join hook before the model is applied.
void PlayerApi::start_player(engine::ObjectRef player) {
  const std::string name = player.get_player_name();
  // Replaces anything left under the name. Until this record exists, set_model and the other
  // setters just warn and return.
  appearances_.insert_or_assign(name, Appearance{});
  player_attached.insert_or_assign(name, false);
}

}  // namespace player_api
