#pragma once
// Ambient sounds: each player hears the flowing water and the lava around them, from the
// average place of those nodes and the louder the more of them there are, anew every 3.5
// seconds and when joining. Nothing is stored.

#include <string>
#include <string_view>
#include <vector>

#include "engine/content/types.h"
#include "engine/objects/object_ref.h"
#include "engine/server/package.h"

namespace env_sounds {

class EnvSounds final : public engine::Package {
 public:
  using Package::Package;
  std::string_view name() const override { return "env_sounds"; }
  void load() override;

  // Plays, to this player alone, each ambient sound whose trigger nodes lie within RADIUS
  // nodes of the player's eyes.
  void update_sound(engine::ObjectRef player);

  // How far the listener hears on each axis, in nodes.
  static constexpr int RADIUS = 8;
  // Seconds between two updates of every connected player.
  static constexpr double INTERVAL = 3.5;

 private:
  // One ambient sound: its trigger nodes with the gain each adds, the gain it starts from
  // and the greatest gain it reaches.
  struct Trigger {
    std::string node;
    double gain;
  };
  struct Sound {
    std::string name;
    std::vector<Trigger> triggers;
    double base_gain;
    double max_gain;
  };
  // A trigger node's content id with the sound and the gain it adds.
  struct TriggerId {
    engine::ContentId id;
    size_t sound;
    double gain;
  };

  void cyclic_update();
  const std::vector<TriggerId>& trigger_ids();

  std::vector<Sound> sounds_;
  std::vector<std::string> all_triggers_;  // every sound's trigger nodes, for the area search
  std::vector<TriggerId> trigger_ids_;     // resolved at the first update, once ids are final
  bool ids_resolved_ = false;
};

}  // namespace env_sounds
