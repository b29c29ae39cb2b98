// The looped crackle each player hears from the flames within 8 nodes, renewed every 3 s.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/fire/fire.h"

namespace fire {

void Fire::register_flame_sound() {
  // Leaving here also skips both hooks, so with the setting off nothing is timed or searched.
  if (!server().settings().get_bool("flame_sound", true)) return;

  update_player_sound = [this](engine::ObjectRef player) { play_player_sound(player); };

  server().add_hook(server().hooks().globalstep, [this](double dtime) {
    sound_timer_ += dtime;
    if (sound_timer_ < 3) return;
    // Set to zero instead of reduced by 3, so one long server step of, say, 10 s causes a single
    // update and not three in a row.
    sound_timer_ = 0;
    for (const engine::ObjectRef& player : server().connected_players())
      if (update_player_sound) update_player_sound(player);
  });
  server().add_hook(server().hooks().leaveplayer, [this](engine::ObjectRef player, bool) {
    stop_player_sound(player.get_player_name());
  });
}

void Fire::stop_player_sound(const std::string& name) {
  auto it = sound_handles_.find(name);
  if (it == sound_handles_.end()) return;
  server().feedback().sound_stop(it->second);
  // Erased only after the stop above, which still reads the handle through this iterator.
  sound_handles_.erase(it);
}

void Fire::play_player_sound(engine::ObjectRef player) {
  if (!player.valid() || !player.is_player()) return;
  const std::string name = player.get_player_name();
  const engine::Pos centre = engine::to_node_pos(player.get_pos());
  // A cube of 17 nodes a side around the player, so flames in its corners count although they are
  // farther than 8 away.
  const engine::Pos r{8, 8, 8};
  const std::vector<engine::Pos> flames =
      server()
          .map()
          .find_nodes_in_area(centre - r, centre + r, {"fire:basic_flame", "fire:permanent_flame"})
          .positions;

  // Stopped before the check for flames, so the crackle ends when the player walks away and two
  // loops never overlap.
  stop_player_sound(name);
  if (flames.empty()) return;

  engine::Vec3 at;
  if (flames.size() == 1) {
    at = engine::Vec3(flames.front());
  } else {
    engine::Pos lo = flames.front(), hi = flames.front();
    for (const engine::Pos& p : flames) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The middle of the flames' bounding box, not their average: flames at x = 0, 1 and 10 put the
    // sound at 5.
    at = (engine::Vec3(lo) + engine::Vec3(hi)) * 0.5;
  }
  const double n = double(flames.size());
  engine::SoundParams params;
  params.pos = at;
  params.to_player = name;
  // One flame gives 0.0675; the cap of 0.18 is reached at 16.
  params.gain = std::min(0.06 * (1 + 0.125 * n), 0.18);
  params.max_hear_distance = 32;
  params.loop = true;
  const int64_t handle = server().feedback().sound_play(engine::SimpleSound{"fire_fire"}, params);
  if (handle >= 0) sound_handles_[name] = handle;
}

}  // namespace fire
