#pragma once
// The server: owns the settings, registries, world, objects, scheduler, storage, random
// generators, clocks and packages. Everything is reached from it by reference.
//
// One tick (step) runs, in this order: time of day and game time; global step callbacks;
// deferred calls that are due; block activation around players; node timers; periodic node
// callbacks; entity steps and physics; liquids; the feedback to players (objects in view);
// periodic saving. Player actions (console lines, TestPlayer calls) are carried out when they
// arrive, between ticks.

#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/objects/player_event.h"
#include "engine/server/chat_commands.h"
#include "engine/server/core_functions.h"
#include "engine/server/detached_inventories.h"
#include "engine/server/feedback.h"
#include "engine/server/hooks.h"
#include "engine/server/package.h"
#include "engine/server/privileges.h"
#include "engine/server/scheduler.h"

namespace engine {

class Map;
class ObjectStore;
class PlayerObject;
struct ObjectViewEvent;
class Mapgen;
struct GenerationResult;
class ChunkVoxelManip;
class VoxelManip;
class WorldFolder;
class PackageStorage;

// A package failed to load; start-up stops with this message (it names the package).
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ServerOptions {
  // The packages to load with their dependencies; empty = every package of the catalogue.
  std::vector<std::string> packages;
  const PackageCatalog* catalog = nullptr;  // nullptr = game_catalog()
  Settings settings;                         // over the world's own configuration
  uint64_t seed = 0;                         // the runtime generator's seed
  std::shared_ptr<Clock> clock;              // nullptr = the system clock
  std::filesystem::path world_dir;           // empty = a world kept in memory only
  std::filesystem::path data_dir;            // the packages' data files (data/<package>/)
  bool singleplayer = false;
};

// A form shown to a player and not closed yet.
struct OpenForm {
  std::string formname;
  std::string text;
  std::optional<Pos> node;  // a node's own form (from its "formspec" metadata)
};

class Server {
 public:
  // Builds the server, opens (or creates) its world and loads its packages; throws
  // LoadError when a package fails, StorageError when the world cannot be opened.
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // ---- Owned parts ----
  Settings& settings() { return settings_; }
  Log& log() { return log_; }
  ContentRegistry& content() { return content_; }
  const ContentRegistry& content() const { return content_; }
  // The runtime generator: seeded (--seed, the test fixture), so that a scripted run repeats.
  Random& random() { return random_; }
  // The operating system's generator, for whatever must not be guessed (lock secrets): never
  // seeded, so two servers with the same seed draw different values.
  SecureRandom& secure_random() { return secure_random_; }
  Clock& clock() { return *clock_; }
  Hooks& hooks() { return hooks_; }
  CoreFunctions& core() { return core_; }
  Map& map() { return *map_; }
  ObjectStore& objects();
  Mapgen& mapgen() { return *mapgen_; }
  // The chunk being handed to the map-generation hooks (notifications, height and biome
  // maps); nullptr outside those hooks.
  const GenerationResult* generation_result() const { return generation_result_; }
  // The voxel manipulator over that chunk ("voxelmanip"), shared by the hooks and written
  // back with what they changed through it once they have all run; nullptr outside them.
  VoxelManip* get_mapgen_object_voxelmanip();
  Scheduler& scheduler() { return scheduler_; }
  ChatCommands& chat() { return chat_; }
  Privileges& privileges() { return *privileges_; }
  DetachedInventories& detached_inventories() { return detached_; }
  Feedback& feedback() { return feedback_; }
  WorldFolder& world() { return *world_; }

  bool is_singleplayer() const { return options_.singleplayer; }
  // The world's folder (empty for a world kept in memory): package files live here.
  const std::filesystem::path& world_dir() const { return options_.world_dir; }
  // The folder of a package's data files; the path is never taken from player input.
  std::filesystem::path data_path(std::string_view package) const;
  // The package's key-value storage (mod_storage.sqlite), saved with the world.
  PackageStorage& package_storage(std::string_view package);

  // ---- Packages ----
  // A loaded package this code depends on; throws std::logic_error when absent.
  template <class T>
  T& package() {
    if (T* p = find_package<T>()) return *p;
    throw std::logic_error("required package is not loaded");
  }
  // An optional package, or nullptr.
  template <class T>
  T* find_package() {
    for (auto& p : packages_)
      if (auto* t = dynamic_cast<T*>(p.get())) return t;
    return nullptr;
  }
  Package* find_package(std::string_view name);
  // Names of the loaded packages, in load order.
  std::vector<std::string> package_names() const;
  bool has_package(std::string_view name) const;
  // The package whose load() runs now, else the owner of the callback running now ("" for
  // the engine): the owner of what is registered or armed.
  const std::string& current_package() const {
    return content_.current_package().empty() ? running_owner_ : content_.current_package();
  }

  // ---- Registration helpers (the owner is the loading package) ----
  // Runs once after every package has loaded, in registration order, before the freeze.
  void register_on_mods_loaded(std::function<void()> fn);
  void register_chatcommand(std::string_view name, ChatCommandDef def);
  void register_privilege(std::string_view name, PrivilegeDef def);
  // Adds a hook owned by the current package.
  template <class Sig, HookOrder O, class F>
  void add_hook(HookList<Sig, O>& list, F&& fn) {
    list.add(std::forward<F>(fn), current_package());
  }
  // Arms a deferred call (0 = the next tick); answers its id for scheduler().cancel().
  Scheduler::JobId after(double seconds, std::function<void()> fn);

  // ---- Time ----
  // Seconds of game time since the world began.
  double game_time() const { return game_time_; }
  // The fraction of the day: 0 and 1 midnight, 0.5 noon.
  double time_of_day() const { return time_of_day_; }
  void set_time_of_day(double fraction);
  int64_t day_count() const { return day_count_; }
  // Monotonic microseconds from the injected clock.
  uint64_t get_us_time() { return clock_->micros(); }

  // ---- Ticks ----
  // Advances the game by one tick of `dtime` seconds.
  void step(double dtime);
  // Advances by `seconds` in ticks of at most `dedicated_server_step` (0.09 s by default);
  // a manual clock moves along. When the stop check answers true before a tick, the
  // shutdown is requested and the rest of the time is not run.
  void advance(double seconds);
  // Asked between the ticks of advance(): the program's signals to stop (SIGINT, SIGTERM).
  void set_stop_check(std::function<bool()> fn) { stop_check_ = std::move(fn); }
  double tick_length() const;
  // Seconds spent in each phase of the tick, summed over the ticks run while tick timing is
  // on (benchmarks turn it on; off, it costs nothing). Turning it on starts the sums afresh.
  struct TickTimes {
    double global_steps = 0;      // time of day, global step callbacks, due deferred calls
    double block_activation = 0;  // activation and unloading around the players
    double node_callbacks = 0;    // node timers and periodic node callbacks
    double object_movement = 0;   // the objects' physics, attachment and storage
    double entity_steps = 0;      // the entities' own step callbacks (mob behaviour)
    double liquids = 0;
    double feedback = 0;          // removed objects flushed, feedback to players
    double saving = 0;
    int64_t ticks = 0;
  };
  void set_tick_timing(bool on);
  TickTimes tick_times() const;

  // ---- Players ----
  // A player connects: creates the auth record and the player on first join, loads a stored
  // player, runs the new-player and join hooks. Throws std::invalid_argument with the reason
  // for a bad or refused name; answers the player when already connected.
  ObjectRef join_player(const std::string& name);
  // Disconnects (running the leave hooks, then saving the world with the player's record as
  // the hooks left it); false when not connected.
  bool leave_player(const std::string& name, bool timed_out = false);
  // A dead player comes back: health restored, then the respawn hooks (the first that answers
  // true has placed the player), else the engine places the player at the spawn point.
  // False when the player is not connected or not dead.
  bool respawn_player(const std::string& name);
  // Where new players start (the "static_spawnpoint" setting, else above the ground at the
  // origin).
  Vec3 spawn_position();
  // The connected player, or an invalid handle.
  ObjectRef get_player_by_name(std::string_view name) const;
  std::vector<ObjectRef> connected_players() const;  // in join order
  std::vector<std::string> player_names() const;     // sorted
  bool is_connected(std::string_view name) const;
  // Creative mode through the replaceable function ("" asks the world's setting alone).
  bool is_creative_enabled(const std::string& name) { return core_.is_creative_enabled(name); }
  bool is_protected(Pos pos, const std::string& name) { return core_.is_protected(pos, name); }
  void record_protection_violation(Pos pos, const std::string& name) {
    core_.record_protection_violation(pos, name);
  }
  // The reach of a player's hands for node forms and node inventories (nodes).
  double interaction_range(ObjectRef player) const;
  // Brings in the world around a player at once: the blocks the next tick's block activation
  // would make active for the player alone are loaded or generated and activated now (on
  // join, respawn and set_pos), so that the player can act right away.
  void activate_player_area(ObjectRef player);
  // Before a player acts on the node at `pos`: when its block is not loaded and the position
  // lies inside the map and within the player's reach, the block is loaded or generated
  // (and activated) first. Answers whether the block is there now.
  bool load_block_for_action(ObjectRef player, Pos pos);

  // ---- Player events (what a client would receive) ----
  void push_event(const std::string& player, PlayerEvent event);
  // The same for a connected player's object at hand (the feedback's fan-out).
  void push_event(PlayerObject& player, PlayerEvent event);
  // Queues a view event of the feedback in its compact form; the listener is given `written`
  // (the same event written out, made once by the caller for every player told of it) when it
  // hears such events, and must then be given it.
  void push_event(PlayerObject& player, ObjectViewEvent event, const PlayerEvent* written);
  // Whether the listener is to be told of events of `kind`.
  bool listener_hears(std::string_view kind) const {
    return event_listener_ &&
           (listener_kinds_.empty() ||
            std::find(listener_kinds_.begin(), listener_kinds_.end(), kind) != listener_kinds_.end());
  }
  // The player's queued events (empty for an unknown player).
  const std::vector<PlayerEvent>& events(std::string_view player) const;
  // Removes and answers the queued events, all or those of one kind.
  std::vector<PlayerEvent> take_events(std::string_view player, std::string_view kind = "");
  // Called with every event as it is queued, or with `kinds` only those of these kinds (the
  // console prints chat and forms).
  void set_event_listener(std::function<void(const std::string&, const PlayerEvent&)> fn,
                          std::vector<std::string> kinds = {}) {
    event_listener_ = std::move(fn);
    listener_kinds_ = std::move(kinds);
  }

  // ---- Chat ----
  // A chat line from a player: a command when it starts with "/", else a message to all
  // (needs "shout"; the chat hooks may take it).
  void handle_chat(const std::string& name, const std::string& line);
  // Runs a command for a player, checking its privileges first; the answer goes to the
  // player as chat and is returned.
  ChatCommandResult run_chatcommand(const std::string& name, const std::string& command,
                                    const std::string& param);

  // ---- Privileges ----
  // Grants / revokes one privilege and runs its callbacks and the hooks; false when the
  // privilege is unknown (grant) or nothing changed.
  bool grant_privilege(const std::string& name, const std::string& priv,
                       const std::string& granter);
  bool revoke_privilege(const std::string& name, const std::string& priv,
                        const std::string& revoker);
  std::vector<std::string> check_player_privs(const std::string& name, const PrivSet& required) {
    return privileges_->check_player_privs(name, required);
  }

  // ---- Forms ----
  void show_formspec(const std::string& player, const std::string& formname,
                     const std::string& text);
  // Closes the named form ("" closes whichever is open).
  void close_formspec(const std::string& player, const std::string& formname);
  const OpenForm* open_form(std::string_view player) const;
  // Shows the node's own form (its "formspec" metadata, ${key} replaced by the escaped
  // value); false when the node has none. The form's name is "nodemeta:X,Y,Z".
  bool show_node_form(const std::string& player, Pos pos);
  // A form submission. The inventory form has the name "". A node form counts only from a
  // player it was shown to, within reach, and goes to the node's on_receive_fields; other
  // forms go to the form hooks (newest first, true stops). "quit" closes the form. False
  // when the submission was refused.
  bool receive_fields(const std::string& player, const std::string& formname,
                      const FormFields& fields);

  // ---- Saving and shutdown ----
  // Saves the world as one snapshot: the changed map blocks (with a record of every active
  // entity in its block), every player, the auth records, package storage and the
  // environment, written together, so that the world on disk is always one saved moment.
  // Periodic saves, leaves and shutdown take this path too. Answers false when the save
  // failed: the world on disk keeps the last completed save, the changes wait for the next
  // save, players with the "server" privilege are told, and last_save_error() says why.
  bool save();
  // Why the last save failed; "" when it worked.
  const std::string& last_save_error() const { return last_save_error_; }
  // How many saves failed since the server started.
  int failed_saves() const { return failed_saves_; }
  // Asks the run loop to stop (the console's "shutdown", /shutdown).
  void request_shutdown() { shutdown_requested_ = true; }
  bool shutdown_requested() const { return shutdown_requested_; }
  // Runs the shutdown hooks once, disconnects everyone and saves.
  void shutdown();

  // ---- Callback guards ----
  // Runs fn; an exception escaping it is logged at "error" naming the owner and `what`, and
  // false is answered. Used at every run-time dispatch boundary.
  template <class F>
  bool guard(std::string_view owner, F&& fn, std::string_view what = "a callback") {
    std::string outer = std::move(running_owner_);
    running_owner_ = std::string(owner);
    bool ok = false;
    try {
      fn();
      ok = true;
    } catch (const std::exception& e) {
      report_callback_error(owner, what, e.what());
    } catch (...) {
      report_callback_error(owner, what, "unknown exception");
    }
    running_owner_ = std::move(outer);
    return ok;
  }
  // Runs every hook of the list in its order.
  template <class Sig, HookOrder O, class... A>
  void run_hooks(const HookList<Sig, O>& list, std::string_view what, const A&... args) {
    for (auto& e : list.in_run_order()) guard(e.owner, [&] { e.fn(args...); }, what);
  }
  // Runs the hooks in order until one answers true; answers whether one did.
  template <class Sig, HookOrder O, class... A>
  bool run_hooks_until_true(const HookList<Sig, O>& list, std::string_view what, const A&... args) {
    for (auto& e : list.in_run_order()) {
      bool r = false;
      guard(e.owner, [&] { r = e.fn(args...); }, what);
      if (r) return true;
    }
    return false;
  }
  // Runs every hook; answers whether any answered true.
  template <class Sig, HookOrder O, class... A>
  bool run_hooks_any_true(const HookList<Sig, O>& list, std::string_view what, const A&... args) {
    bool any = false;
    for (auto& e : list.in_run_order()) {
      bool r = false;
      guard(e.owner, [&] { r = e.fn(args...); }, what);
      any = any || r;
    }
    return any;
  }
  void report_callback_error(std::string_view owner, std::string_view what,
                             std::string_view message);

 private:
  struct PlayerSession {
    std::string name;
    ObjectRef object;
    std::optional<OpenForm> form;
    uint64_t form_serial = 0;  // counts forms shown, so "quit" closes only its own form
  };

  void open_world();
  void setup_mapgen();
  void generate_chunk(Map& map, Pos blockpos);
  void install_core_functions();
  void load_packages();
  void load_env();
  // Stages every part of the world and commits it (all blocks or the changed ones).
  bool save_world(bool all_blocks);
  // Logs a save's outcome and tells the players with "server" when saving fails or recovers.
  void report_save(std::string error);
  void save_env();
  void save_player(const PlayerSession& s);
  PlayerSession* session(std::string_view name);
  const PlayerSession* session(std::string_view name) const;
  std::vector<Vec3> player_positions() const;
  void register_builtin_commands();
  void wire_objects();

  ServerOptions options_;
  Log log_;
  Settings settings_;
  std::shared_ptr<Clock> clock_;
  Random random_;
  SecureRandom secure_random_;
  std::function<bool()> stop_check_;
  ContentRegistry content_;
  Hooks hooks_;
  CoreFunctions core_;
  Scheduler scheduler_;
  ChatCommands chat_;
  DetachedInventories detached_;
  Feedback feedback_{*this};
  std::unique_ptr<WorldFolder> world_;
  std::unique_ptr<Privileges> privileges_;
  std::unique_ptr<Map> map_;
  std::unique_ptr<ObjectStore> objects_;
  std::unique_ptr<Mapgen> mapgen_;
  const GenerationResult* generation_result_ = nullptr;
  ChunkVoxelManip* chunk_voxelmanip_ = nullptr;  // with generation_result_
  std::vector<std::unique_ptr<Package>> packages_;
  std::vector<PlayerSession> players_;  // in join order
  std::function<void(const std::string&, const PlayerEvent&)> event_listener_;
  std::vector<std::string> listener_kinds_;  // empty: every kind
  std::string running_owner_;  // the owner of the guarded callback running now

  double game_time_ = 0;
  double time_of_day_ = 0;
  int64_t day_count_ = 0;
  std::vector<PlayerEvent> no_events_;
  double save_timer_ = 0;
  std::string last_save_error_;
  int failed_saves_ = 0;
  double liquid_timer_ = 0;
  bool tick_timing_ = false;
  TickTimes tick_times_;
  bool shutdown_requested_ = false;
  bool shut_down_ = false;
};

}  // namespace engine
