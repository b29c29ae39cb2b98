// The ambient water and lava sounds: which nodes trigger them, how loud they get, and the
// updates on joining and every few seconds.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/env_sounds/env_sounds.h"

namespace env_sounds {

// Keeps a table of two sounds and, for one player at a time, turns the trigger nodes in a box
// around the eyes into at most one positioned sound per table entry. load fills sounds_ and
// all_triggers_ before it sets up the join hook and the first timer; both lead to update_sound.
// The area search uses the flat name list, while trigger_ids maps content ids back to indexes into
// sounds_, so that table must not be reordered once the ids are resolved.
void EnvSounds::load() {
  Sound water{"env_sounds_water",
              {{"default:water_flowing", 0.004}, {"default:river_water_flowing", 0.004}},
              0.04,
              0.4};
  if (server().settings().get_bool("river_source_sounds", false))
    water.triggers.push_back({"default:river_water_source", 0.004});
  Sound lava{
      "env_sounds_lava", {{"default:lava_source", 0.008}, {"default:lava_flowing", 0.002}}, 0, 0.6};
  sounds_ = {std::move(water), std::move(lava)};
  for (const Sound& s : sounds_)
    for (const Trigger& t : s.triggers) all_triggers_.push_back(t.node);

  server().add_hook(
      server().hooks().joinplayer,
      [this](engine::ObjectRef player, std::optional<int64_t>) { update_sound(player); });
  server().after(0, [this] { cyclic_update(); });
}

void EnvSounds::cyclic_update() {
  for (engine::ObjectRef player : server().connected_players()) update_sound(player);
  // Each round queues the next one only after every connected player has been served.
  server().after(INTERVAL, [this] { cyclic_update(); });
}

const std::vector<EnvSounds::TriggerId>& EnvSounds::trigger_ids() {
  if (!ids_resolved_) {
    engine::Map& map = server().map();
    for (size_t s = 0; s < sounds_.size(); ++s)
      for (const Trigger& t : sounds_[s].triggers) {
        engine::ContentId id = map.content_id(t.node);
        // A name without a content id is left out, so it can't match ignore nodes.
        if (id != engine::CONTENT_IGNORE) trigger_ids_.push_back({id, s, t.gain});
      }
    ids_resolved_ = true;
  }
  return trigger_ids_;
}

void EnvSounds::update_sound(engine::ObjectRef player) {
  if (!player.valid() || !player.is_player()) return;
  const std::string name = player.get_player_name();
  engine::Vec3 centre = player.get_pos();
  // With the feet at y 0 and eyes 1.625 higher, the box spans y -6.375 to 9.625, rounded to nodes
  // -6 to 10.
  centre.y += player.get_properties().eye_height;
  const engine::Vec3 reach(RADIUS, RADIUS, RADIUS);
  engine::Map& map = server().map();
  const engine::AreaNodes found = map.find_nodes_in_area(
      engine::to_node_pos(centre - reach), engine::to_node_pos(centre + reach), all_triggers_);
  if (found.positions.empty()) return;

  // Per sound: the sum of the positions, how many, and the gain they add.
  struct Heard {
    engine::Vec3 sum;
    int count = 0;
    double gain = 0;
  };
  std::vector<Heard> heard(sounds_.size());
  const std::vector<TriggerId>& ids = trigger_ids();
  for (engine::Pos p : found.positions) {
    const engine::ContentId id = map.get_node_raw(p).id;
    for (const TriggerId& t : ids) {
      if (t.id != id) continue;
      Heard& h = heard[t.sound];
      h.sum = h.sum + engine::Vec3(p);
      ++h.count;
      h.gain += t.gain;
      // A node counts towards one sound only, the first whose trigger matches.
      break;
    }
  }

  for (size_t s = 0; s < sounds_.size(); ++s) {
    const Heard& h = heard[s];
    if (h.count == 0) continue;
    engine::SoundParams params;
    params.pos = h.sum / double(h.count);
    params.to_player = name;
    // Ten flowing water nodes give 0.04 + 10 * 0.004 = 0.08; from 90 nodes on the water stays at
    // 0.4.
    params.gain = std::min(sounds_[s].base_gain + h.gain, sounds_[s].max_gain);
    // A one-off sound: no handle is kept, it ends by itself.
    server().feedback().sound_play(engine::SimpleSound{sounds_[s].name}, params, true);
  }
}

}  // namespace env_sounds
