/*
 * Turns sounds, particles, node changes and object movement into PlayerEvents and pushes them into
 * the queues of the players they concern. Sounds, particles, node and block changes are pushed
 * during the call itself, while object changes wait for step(), which compares the objects with
 * what each player was last told. Played sounds are remembered by handle, so that stopping and
 * fading reach those who were told of them, and looped ones can reach players later.
 */
#include "engine/server/feedback.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/core/text.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_ref.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/objects/server_object.h"
#include "engine/objects/value_text.h"
#include "engine/server/server.h"
#include "engine/world/map.h"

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

// A named player who is not connected gives an empty list, never the fallback to everyone.
std::vector<std::string> Feedback::targets(const std::string& playername) const {
  if (!playername.empty()) {
    if (server_.is_connected(playername)) return {playername};
    return {};
  }
  return server_.player_names();
}

std::vector<std::string> Feedback::listeners(const SoundParams& params) const {
  // A valid object id takes the place of `pos`, and an object that is gone reaches nobody. With
  // neither, `where` stays empty and distance is not tested.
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
      // The limit itself still hears: with 32, a player at 32 nodes is kept and one at 32.5 is
      // skipped.
      if (p.get_pos().distance(*where) > params.max_hear_distance) continue;
    }
    out.push_back(n);
  }
  return out;
}

int64_t Feedback::sound_play(const SimpleSound& spec, const SoundParams& params, bool ephemeral) {
  if (spec.name.empty()) return -1;
  int64_t handle = -1;
  // Taken before the listeners are known: a sound that reaches nobody still gets a handle and a
  // record, so a looped one can find its first listener in a later step().
  if (!ephemeral) handle = next_handle_++;
  std::vector<std::string> who = listeners(params);
  PlayerEvent ev("sound");
  if (handle >= 0) ev.with("handle", std::to_string(handle));
  ev.with("name", spec.name)
      .with("gain", num(spec.gain * params.gain))
      .with("pitch", num(spec.pitch * params.pitch));
  // The call's own fade wins when it is not 0; otherwise the sound's own applies, and the field is
  // left out when both are 0.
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
  // Ephemeral sounds end here with -1 and leave no record.
  if (handle < 0) return handle;
  Playing playing;
  for (const auto& n : who) playing.listeners.push_back(listener(n));
  playing.started = server_.game_time();
  if (params.loop) {
    playing.params = params;
    // The event may only be moved away after the pushes above. It is kept whole, so late listeners
    // get the same handle as the first ones.
    playing.event = std::move(ev);
    looped_[handle] = std::move(playing);
  } else {
    timed_[handle] = std::move(playing);
  }
  return handle;
}

Feedback::Listener Feedback::listener(const std::string& name) const {
  ObjectRef p = server_.get_player_by_name(name);
  return Listener{name, p.valid() ? p.id() : ObjectId{}};
}

void Feedback::catch_up_looped_sounds() {
  for (auto it = looped_.begin(); it != looped_.end();) {
    Playing& p = it->second;
    // A sound attached to an object that is gone has ended.
    if (p.params.object.valid() && !ObjectRef(&server_.objects(), p.params.object).valid()) {
      // erase() answers the next entry, so this path must skip the increment at the end of the
      // loop.
      it = looped_.erase(it);
      continue;
    }
    for (const auto& n : listeners(p.params)) {
      const Listener now = listener(n);
      auto known = std::find_if(p.listeners.begin(), p.listeners.end(),
                                [&](const Listener& l) { return l.name == n; });
      // Told before with the same object means nothing to send. A rejoined player has the same
      // name but a new object, so the event goes out again and the record is updated in place.
      // Players who walk out of range stay recorded and are not told a second time on return.
      if (known != p.listeners.end() && known->object == now.object) continue;
      server_.push_event(n, p.event);
      if (known != p.listeners.end())
        *known = now;
      else
        p.listeners.push_back(now);
    }
    ++it;
  }
}

Feedback::Playing* Feedback::find_playing(int64_t handle) {
  if (auto it = looped_.find(handle); it != looped_.end()) return &it->second;
  if (auto it = timed_.find(handle); it != timed_.end()) return &it->second;
  return nullptr;
}

void Feedback::forget_playing(int64_t handle) {
  looped_.erase(handle);
  timed_.erase(handle);
}

void Feedback::sound_stop(int64_t handle) {
  Playing* p = find_playing(handle);
  if (!p) return;
  // Goes to those who were told of the sound, wherever they stand now, rather than to those in
  // hearing range at present.
  for (const auto& l : p->listeners)
    if (server_.is_connected(l.name))
      server_.push_event(l.name,
                         PlayerEvent("sound_stop").with("handle", std::to_string(handle)));
  // Must come last, since it destroys the record `p` points to.
  forget_playing(handle);
}

// Fading to a gain above 0 keeps the record, so the sound can be faded again or stopped. At 0 or
// below the handle is unknown as soon as the events are pushed.
void Feedback::sound_fade(int64_t handle, double step, double gain) {
  Playing* p = find_playing(handle);
  if (!p) return;
  for (const auto& l : p->listeners)
    if (server_.is_connected(l.name))
      server_.push_event(l.name, PlayerEvent("sound_fade")
                                .with("handle", std::to_string(handle))
                                .with("step", num(step))
                                .with("gain", num(gain)));
  // A fade to silence ends the sound.
  if (gain <= 0) forget_playing(handle);
}

bool Feedback::sound_is_playing(int64_t handle) const {
  return looped_.count(handle) != 0 || timed_.count(handle) != 0;
}

void Feedback::step() {
  update_views();
  catch_up_looped_sounds();
  // Handles grow with time, so the oldest sounds come first.
  const double now = server_.game_time();
  // A sound started at game time 100 is dropped once the time reaches 400.
  while (!timed_.empty() && timed_.begin()->second.started + SOUND_MEMORY <= now)
    timed_.erase(timed_.begin());
}

// ---- Changes in view ----

bool Feedback::in_view(Vec3 player_pos, Pos blockpos) const {
  // Widened to 64 bits so that the subtraction of far-apart block coordinates cannot overflow.
  // With a range of 2, blocks from -2 to +2 on each axis are in view, 125 in all.
  const int64_t r = server_.map().options().active_block_range;
  const Pos pb = object_block(player_pos);
  return std::abs(int64_t(blockpos.x) - pb.x) <= r && std::abs(int64_t(blockpos.y) - pb.y) <= r &&
         std::abs(int64_t(blockpos.z) - pb.z) <= r;
}

void Feedback::node_changed(Pos pos, MapNode node) {
  const Pos bp = block_of(pos);
  // Built for the first player who has the block in view and reused for the rest, so a change
  // nobody sees costs no text.
  std::optional<PlayerEvent> ev;
  for (const ObjectRef& player : server_.connected_players()) {
    if (!player.valid() || !in_view(player.get_pos(), bp)) continue;
    if (!ev) {
      ev.emplace("node");
      ev->with("pos", pos_text(pos))
          .with("name", server_.map().node_name(node.id))
          .with("param2", std::to_string(node.param2));
    }
    server_.push_event(player.get_player_name(), *ev);
  }
}

void Feedback::block_changed(Pos blockpos) {
  for (const ObjectRef& player : server_.connected_players())
    if (player.valid() && in_view(player.get_pos(), blockpos))
      server_.push_event(player.get_player_name(),
                         PlayerEvent("blocks").with("block", pos_text(blockpos)));
}

void Feedback::update_views() {
  const int64_t r = server_.map().options().active_block_range;
  // Slots are stamped with this number, which saves clearing them: an old stamp by itself says
  // that the object was not in view this time.
  const uint64_t update = ++view_update_;
  ObjectStore& objects = server_.objects();
  // The connected players' views; players who left (or whose object went) take theirs with
  // them.
  struct Viewer {
    PlayerObject* player;
    View* view;
  };
  std::vector<Viewer> viewers;
  std::map<std::string, View, std::less<>> next;
  for (const ObjectRef& player : server_.connected_players()) {
    PlayerObject* po = player.player();
    if (!po) continue;
    std::string name = player.get_player_name();
    View view;
    // Moved out only if the player still has the same object. After a rejoin the empty view makes
    // the objects around them count as new again.
    if (auto it = views_.find(name); it != views_.end() && it->second.viewer == player.id())
      view = std::move(it->second);
    view.viewer = player.id();
    view.block = object_block(po->pos);
    if (view.slots.size() < objects.slot_count()) view.slots.resize(objects.slot_count());
    view.next.clear();
    // Viewers point into the map's nodes, which keep their address through further inserts and the
    // move into `views_` below.
    View& placed = next.insert_or_assign(name, std::move(view)).first->second;
    viewers.push_back(Viewer{po, &placed});
  }
  views_ = std::move(next);

  // One pass over the objects, in creation order: each is told to the players who have its
  // block in view when it is new to them, moved or changed. The listener's written-out
  // events are made once per object.
  if (labels_.size() < objects.slot_count()) labels_.resize(objects.slot_count());
  // Asked once per update; an event is written out only for a kind the listener hears.
  const bool hears[2] = {server_.listener_hears("object"), server_.listener_hears("object_added")};
  objects.for_each_object([&](const ServerObject& o) {
    const Pos b = object_block(o.pos);
    const Seen seen{o.pos, o.properties_version()};
    Label& label = labels_[o.id().index];
    std::optional<PlayerEvent> written[2];  // "object", "object_added"
    for (Viewer& v : viewers) {
      if (&o == v.player) continue;  // a player does not see their own object
      const Pos pb = v.view->block;
      if (std::abs(int64_t(b.x) - pb.x) > r || std::abs(int64_t(b.y) - pb.y) > r ||
          std::abs(int64_t(b.z) - pb.z) > r)
        continue;
      SlotSeen& slot = v.view->slots[o.id().index];
      // Known means the same object was in view in the update just before. In update 9 a stamp of
      // 8 is known, while 7 means it was away in between and is told as added again.
      const bool known = slot.generation == o.id().generation && slot.update + 1 == update;
      if (!known || !(slot.seen == seen)) {
        // A slot taken over by another object has a new generation and needs a new label. Set
        // elements do not move, so equal names share one string whose address stays valid.
        if (label.generation != o.id().generation || !label.text) {
          label.generation = o.id().generation;
          const std::string text = o.is_player()
                                       ? "player:" + static_cast<const PlayerObject&>(o).name()
                                       : o.entity_name;
          label.text = &*label_texts_.insert(text).first;
        }
        const ObjectViewEvent ev{!known, o.id().index, label.text, o.pos};
        // One object can be known to one player and new to another, so each kind has its own
        // written event, shared by the viewers who need it.
        std::optional<PlayerEvent>& w = written[known ? 0 : 1];
        if (hears[known ? 0 : 1] && !w) w = ev.to_event();
        server_.push_event(*v.player, ev, w ? &*w : nullptr);
      }
      // Stamped even when nothing was sent; without it an object standing still would count as
      // gone below.
      slot.generation = o.id().generation;
      slot.update = update;
      slot.seen = seen;
      v.view->next.push_back(o.id());
    }
  });

  // What was in view and is not now has left it (or is gone), told in id order.
  std::vector<ObjectId> removed;
  for (Viewer& v : viewers) {
    removed.clear();
    for (ObjectId id : v.view->listed) {
      const SlotSeen& slot = v.view->slots[id.index];
      if (slot.generation != id.generation || slot.update != update) removed.push_back(id);
    }
    std::sort(removed.begin(), removed.end());
    for (ObjectId id : removed)
      server_.push_event(*v.player,
                         PlayerEvent("object_removed").with("id", std::to_string(id.index)));
    // This update's list becomes the one to compare with next time; the old one is emptied and its
    // memory reused.
    std::swap(v.view->listed, v.view->next);
  }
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
  // Node and glow are sent only when set, so a missing field means none.
  if (!d.node.empty()) ev.with("node", d.node);
  if (d.glow) ev.with("glow", std::to_string(d.glow));
  for (const auto& n : targets(d.playername)) server_.push_event(n, ev);
}

int Feedback::add_particlespawner(const ParticleSpawnerDef& d) {
  // Each call uses up an id, even when no player is connected. Only players connected now are
  // told, as nothing but the counter is kept.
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
  if (!d.animation.empty()) ev.with("animation", d.animation);
  if (d.attached.valid()) ev.with("attached", std::to_string(d.attached.index));
  if (!d.node.empty()) ev.with("node", d.node);
  if (d.glow) ev.with("glow", std::to_string(d.glow));
  for (const auto& n : targets(d.playername)) server_.push_event(n, ev);
  return id;
}

void Feedback::delete_particlespawner(int id, const std::string& playername) {
  // The id is not looked up: the event goes to whoever is connected now, or to the named player
  // alone.
  for (const auto& n : targets(playername))
    server_.push_event(n, PlayerEvent("particlespawner_delete").with("id", std::to_string(id)));
}

}  // namespace engine
