#pragma once
// Feedback to players: chat, sounds, particles and particle spawners. Each is a structured
// PlayerEvent put into the queue of every player who would receive it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/types.h"
#include "engine/objects/player_event.h"

namespace engine {

class Server;

// Where and how a sound plays. With neither `pos` nor `object` it plays at the listener.
struct SoundParams {
  std::optional<Vec3> pos;         // positional
  ObjectId object;                 // attached to an object (follows it)
  std::string to_player;           // only this player ("" = everyone in hearing range)
  std::string exclude_player;      // everyone but this player
  double gain = 1.0;
  double pitch = 1.0;
  double fade = 0.0;               // fade-in step (gain per second); 0 = none
  double start_time = 0.0;
  bool loop = false;
  double max_hear_distance = 32;   // nodes, for positional and attached sounds
};

// A single particle.
struct ParticleDef {
  Vec3 pos, velocity, acceleration;
  double expirationtime = 1;
  double size = 1;
  bool collisiondetection = false;
  bool collision_removal = false;
  bool object_collision = false;
  bool vertical = false;
  std::string texture;
  std::string playername;  // "" = every player
  int glow = 0;
  std::string node;        // a node's texture instead of `texture` ("" = none)
};

// A particle spawner: `amount` particles over `time` seconds (0 = until deleted).
struct ParticleSpawnerDef {
  int amount = 1;
  double time = 1;
  Vec3 minpos, maxpos, minvel, maxvel, minacc, maxacc;
  double minexptime = 1, maxexptime = 1;
  double minsize = 1, maxsize = 1;
  bool collisiondetection = false;
  bool collision_removal = false;
  bool object_collision = false;
  ObjectId attached;
  bool vertical = false;
  std::string texture;
  std::string playername;  // "" = every player
  int glow = 0;
  std::string node;
};

// "x,y,z" of a node position for event fields and form names.
std::string pos_text(Pos p);

class Feedback {
 public:
  explicit Feedback(Server& server) : server_(server) {}

  // Chat to one player (nothing when not connected) or to everyone connected.
  void chat_send_player(const std::string& name, const std::string& text);
  void chat_send_all(const std::string& text);

  // Plays a sound; answers its handle (unique for the world, also across restarts), or -1
  // for an ephemeral sound, which cannot be stopped or faded.
  int64_t sound_play(const SimpleSound& spec, const SoundParams& params, bool ephemeral = false);
  // Stops a playing sound; unknown or finished handles are ignored.
  void sound_stop(int64_t handle);
  // Fades a sound by `step` gain per second towards `gain` (0 stops it at the end).
  void sound_fade(int64_t handle, double step, double gain);
  // Handles of sounds started and neither stopped nor faded to silence (looped ones last).
  bool sound_is_playing(int64_t handle) const;

  void add_particle(const ParticleDef& def);
  // Answers the spawner's id (> 0).
  int add_particlespawner(const ParticleSpawnerDef& def);
  // Deletes a spawner for everyone, or only for `playername`.
  void delete_particlespawner(int id, const std::string& playername = "");

  // The next sound handle (kept in the world's environment data by the server).
  int64_t next_sound_handle() const { return next_handle_; }
  void set_next_sound_handle(int64_t h) { next_handle_ = h; }

 private:
  struct Playing {
    int64_t handle;
    std::vector<std::string> listeners;
  };
  // The players a sound or particle reaches.
  std::vector<std::string> listeners(const SoundParams& params) const;
  std::vector<std::string> targets(const std::string& playername) const;

  Server& server_;
  int64_t next_handle_ = 1;
  int next_spawner_ = 1;
  std::vector<Playing> playing_;
};

}  // namespace engine
