#pragma once
// Feedback to players: chat, sounds, particles and particle spawners, and the node and object
// changes in each player's view. Each is a structured PlayerEvent put into the queue of every
// player who would receive it.
//
// A player's view is the active area around them: the map blocks within
// "active_block_range" blocks (each axis) of the block they are in. Its events:
// - "node" [pos name param2]: one node was set, swapped, removed or changed by a liquid;
// - "blocks" [block]: nodes of that map block were written in bulk (voxel manipulator,
//   generation reaching into it), once per block and write instead of once per node;
// - "object_added" [id name pos], "object_removed" [id]: an object came into the view (or
//   was created there) or left it (or was removed), told at the tick's feedback phase;
// - "object" [id name pos]: an object in view moved or changed its properties during the
//   tick, once per object and tick. Ids are the objects' indices as the console shows them;
//   players are named "player:NAME"; a player does not see their own object.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/content/types.h"
#include "engine/core/geometry.h"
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
  std::string animation;   // the texture's frames: "vertical_frames:W:H:LENGTH" or "" (still)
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
  // Whether the handle's sound is still known: started, neither stopped nor faded to silence,
  // and, unless looped, started less than SOUND_MEMORY seconds of game time ago (sounds that
  // simply end are not reported, so the server forgets them after a while; looped ones last
  // until stopped).
  bool sound_is_playing(int64_t handle) const;
  static constexpr double SOUND_MEMORY = 300;

  void add_particle(const ParticleDef& def);
  // Answers the spawner's id (> 0).
  int add_particlespawner(const ParticleSpawnerDef& def);
  // Deletes a spawner for everyone, or only for `playername`.
  void delete_particlespawner(int id, const std::string& playername = "");

  // The next sound handle (kept in the world's environment data by the server).
  int64_t next_sound_handle() const { return next_handle_; }
  void set_next_sound_handle(int64_t h) { next_handle_ = h; }

  // The tick's feedback phase: tells each player of the objects that came into or left
  // their view, moved or changed there, starts the looped sounds for players who joined or
  // came into their hearing range since they started, and forgets non-looped sounds older
  // than SOUND_MEMORY.
  void step();

  // A node changed (the map's hook): a "node" event for each player who has it in view.
  void node_changed(Pos pos, MapNode node);
  // Nodes of a block were written in bulk: a "blocks" event for each player in view of it.
  void block_changed(Pos blockpos);

 private:
  // A player told of a sound, with the object they had then: after a rejoin (a new object)
  // the player's client has lost the sound.
  struct Listener {
    std::string name;
    ObjectId object;
  };
  struct Playing {
    std::vector<Listener> listeners;
    double started = 0;  // game time
    // Looped sounds only: what reaches players who join or come into hearing range later.
    SoundParams params;
    PlayerEvent event{"sound"};
  };
  // What a player was last told of an object in view.
  struct Seen {
    Vec3 pos;
    uint64_t properties_version = 0;
    bool operator==(const Seen&) const = default;
  };
  // A view's record of one object slot: the object (by generation) it was last told of, and
  // the update that last found it in view.
  struct SlotSeen {
    uint32_t generation = 0;
    uint64_t update = 0;
    Seen seen;
  };
  struct View {
    ObjectId viewer;  // the player's object: a new one (a rejoin) starts afresh
    Pos block;        // the block the player stands in this update
    std::vector<SlotSeen> slots;  // by object slot index
    std::vector<ObjectId> listed;  // the objects in view after the last update
    std::vector<ObjectId> next;    // scratch: those found in view by this update
  };
  void update_views();
  void catch_up_looped_sounds();
  // The players' current objects by name.
  Listener listener(const std::string& name) const;
  // Whether the block lies in the view of a player whose object stands at `player_pos`.
  bool in_view(Vec3 player_pos, Pos blockpos) const;

  // The known sound of a handle, or nullptr.
  Playing* find_playing(int64_t handle);
  void forget_playing(int64_t handle);
  // The players a sound or particle reaches.
  std::vector<std::string> listeners(const SoundParams& params) const;
  std::vector<std::string> targets(const std::string& playername) const;

  Server& server_;
  int64_t next_handle_ = 1;
  int next_spawner_ = 1;
  // By handle, which is also the order they started in.
  std::map<int64_t, Playing> looped_;  // until stopped or faded out
  std::map<int64_t, Playing> timed_;   // forgotten SOUND_MEMORY seconds after they started
  std::map<std::string, View, std::less<>> views_;  // by player name
  uint64_t view_update_ = 0;  // counts the view updates
  // The name told with each object, by slot, and every name told so far: the players' queues
  // point at them, so they stay for the server's life (one per entity kind and player name).
  struct Label {
    uint32_t generation = 0;
    const std::string* text = nullptr;
  };
  std::vector<Label> labels_;
  std::set<std::string, std::less<>> label_texts_;
};

}  // namespace engine
