#include "engine/server/feedback.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/objects/object_ref.h"
#include "engine/objects/value_text.h"
#include "engine/server/server.h"

namespace engine {

namespace {
std::string num(double v) { return number_text(v); }
std::string flag(bool b) { return bool_text(b); }
}  // namespace

std::string pos_text(Pos p) {
  return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
}

void Feedback::chat_send_player(const std::string& name, const std::string& text) {
  if (!server_.is_connected(name)) return;
  server_.push_event(name, PlayerEvent("chat").with("text", text));
}

void Feedback::chat_send_all(const std::string& text) {
  for (const auto& n : server_.player_names()) chat_send_player(n, text);
}

std::vector<std::string> Feedback::targets(const std::string& playername) const {
  if (!playername.empty()) {
    if (server_.is_connected(playername)) return {playername};
    return {};
  }
  return server_.player_names();
}

std::vector<std::string> Feedback::listeners(const SoundParams& params) const {
  std::optional<Vec3> where = params.pos;
  if (params.object.valid()) {
    ObjectRef obj(&server_.objects(), params.object);
    if (!obj.valid()) return {};
    where = obj.get_pos();
  }
  std::vector<std::string> out;
  for (const auto& n : targets(params.to_player)) {
    if (n == params.exclude_player) continue;
    if (where) {
      ObjectRef p = server_.get_player_by_name(n);
      if (p.get_pos().distance(*where) > params.max_hear_distance) continue;
    }
    out.push_back(n);
  }
  return out;
}

int64_t Feedback::sound_play(const SimpleSound& spec, const SoundParams& params, bool ephemeral) {
  if (spec.name.empty()) return -1;
  int64_t handle = -1;
  if (!ephemeral) handle = next_handle_++;
  std::vector<std::string> who = listeners(params);
  PlayerEvent ev("sound");
  if (handle >= 0) ev.with("handle", std::to_string(handle));
  ev.with("name", spec.name)
      .with("gain", num(spec.gain * params.gain))
      .with("pitch", num(spec.pitch * params.pitch));
  double fade = params.fade != 0 ? params.fade : spec.fade;
  if (fade != 0) ev.with("fade", num(fade));
  if (params.loop) ev.with("loop", "true");
  if (params.object.valid())
    ev.with("object", std::to_string(params.object.index));
  else if (params.pos)
    ev.with("pos", vec_text(*params.pos));
  if (params.pos || params.object.valid())
    ev.with("max_hear_distance", num(params.max_hear_distance));
  for (const auto& n : who) server_.push_event(n, ev);
  if (handle >= 0) playing_.push_back({handle, std::move(who)});
  return handle;
}

void Feedback::sound_stop(int64_t handle) {
  auto it = std::find_if(playing_.begin(), playing_.end(),
                         [&](const Playing& p) { return p.handle == handle; });
  if (it == playing_.end()) return;
  for (const auto& n : it->listeners)
    if (server_.is_connected(n))
      server_.push_event(n, PlayerEvent("sound_stop").with("handle", std::to_string(handle)));
  playing_.erase(it);
}

void Feedback::sound_fade(int64_t handle, double step, double gain) {
  auto it = std::find_if(playing_.begin(), playing_.end(),
                         [&](const Playing& p) { return p.handle == handle; });
  if (it == playing_.end()) return;
  for (const auto& n : it->listeners)
    if (server_.is_connected(n))
      server_.push_event(n, PlayerEvent("sound_fade")
                                .with("handle", std::to_string(handle))
                                .with("step", num(step))
                                .with("gain", num(gain)));
  // A fade to silence ends the sound.
  if (gain <= 0) playing_.erase(it);
}

bool Feedback::sound_is_playing(int64_t handle) const {
  return std::any_of(playing_.begin(), playing_.end(),
                     [&](const Playing& p) { return p.handle == handle; });
}

void Feedback::add_particle(const ParticleDef& d) {
  PlayerEvent ev("particle");
  ev.with("pos", vec_text(d.pos))
      .with("velocity", vec_text(d.velocity))
      .with("acceleration", vec_text(d.acceleration))
      .with("expirationtime", num(d.expirationtime))
      .with("size", num(d.size))
      .with("collisiondetection", flag(d.collisiondetection))
      .with("vertical", flag(d.vertical))
      .with("texture", d.texture);
  if (!d.node.empty()) ev.with("node", d.node);
  if (d.glow) ev.with("glow", std::to_string(d.glow));
  for (const auto& n : targets(d.playername)) server_.push_event(n, ev);
}

int Feedback::add_particlespawner(const ParticleSpawnerDef& d) {
  int id = next_spawner_++;
  PlayerEvent ev("particlespawner");
  ev.with("id", std::to_string(id))
      .with("amount", std::to_string(d.amount))
      .with("time", num(d.time))
      .with("minpos", vec_text(d.minpos))
      .with("maxpos", vec_text(d.maxpos))
      .with("minvel", vec_text(d.minvel))
      .with("maxvel", vec_text(d.maxvel))
      .with("minacc", vec_text(d.minacc))
      .with("maxacc", vec_text(d.maxacc))
      .with("minexptime", num(d.minexptime))
      .with("maxexptime", num(d.maxexptime))
      .with("minsize", num(d.minsize))
      .with("maxsize", num(d.maxsize))
      .with("collisiondetection", flag(d.collisiondetection))
      .with("vertical", flag(d.vertical))
      .with("texture", d.texture);
  if (d.attached.valid()) ev.with("attached", std::to_string(d.attached.index));
  if (!d.node.empty()) ev.with("node", d.node);
  if (d.glow) ev.with("glow", std::to_string(d.glow));
  for (const auto& n : targets(d.playername)) server_.push_event(n, ev);
  return id;
}

void Feedback::delete_particlespawner(int id, const std::string& playername) {
  for (const auto& n : targets(playername))
    server_.push_event(n, PlayerEvent("particlespawner_delete").with("id", std::to_string(id)));
}

}  // namespace engine
