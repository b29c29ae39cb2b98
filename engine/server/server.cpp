/*
 * Runs one game world: builds the map, generator, objects and packages, advances them tick by
 * tick, and handles players from join to leave. Construction follows a fixed order: settings come
 * first because the generator reads them, the map takes its limit from the generator, the objects
 * need the map, and packages load last. After that advance() cuts time into ticks, and step() runs
 * hooks, map, objects, liquids, feedback and the periodic save in that order. Players live as
 * sessions in players_, found by name, and chat, forms and events go through the session. Game
 * hooks and callbacks mostly run through guard() or run_hooks(), so a failing package is reported
 * instead of ending the tick; errors while loading stop start-up.
 */
#include "engine/server/server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/core/settings_table.h"
#include "engine/core/text.h"
#include "engine/objects/builtin_entities.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/mapgen/chunk_voxel_manip.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/item_actions.h"
#include "engine/storage/mod_storage.h"
#include "engine/storage/player_store.h"
#include "engine/storage/world_folder.h"
#include "engine/world/map.h"

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kMaxPlayerName = 20;
constexpr int kMaxStoredHealth = 65535;  // health and breath travel as 16-bit numbers

bool valid_player_name(std::string_view name) {
  // Lengths 1 to 20 pass; 21 characters or an empty name do not.
  if (name.empty() || name.size() > kMaxPlayerName) return false;
  // Comparing against literal ranges keeps the test to ASCII, whatever the locale; a byte of a
  // UTF-8 letter such as "é" matches none of them and refuses the name.
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          c == '_' || c == '-'))
      return false;
  return true;
}

DeathReason death_reason(const HpChangeReason& r) {
  DeathReason d;
  d.type = r.type;
  d.object = r.object;
  d.node = r.node;
  return d;
}

// `${key}` in a node form replaced by the escaped metadata value.
std::string fill_node_form(const std::string& text, const NodeMeta* meta) {
  // Values are appended to out and never scanned again, so a metadata value that itself contains
  // "${...}" is shown as text instead of being expanded.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      size_t end = text.find('}', i + 2);
      // A "${" without a closing brace is not a placeholder: the "$" is copied as it stands and
      // the scan goes on with the next character.
      if (end != std::string::npos) {
        // For "${ab}" at i = 0, end is 4 and the key is substr(2, 2), "ab". Without metadata, or
        // for a private key, the placeholder vanishes from the text.
        std::string key = text.substr(i + 2, end - i - 2);
        // Private fields never reach a player.
        if (meta && !meta->is_private(key)) out += formspec_escape(meta->get_string(key));
        i = end + 1;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

// Adds the wall-clock time since the previous mark to a phase of the tick; what is left when
// the tick ends counts as saving. Does nothing without a record to add to.
class PhaseClock {
 public:
  explicit PhaseClock(Server::TickTimes* times) : times_(times) {
    if (times_) last_ = std::chrono::steady_clock::now();
  }
  ~PhaseClock() {
    // Being in the destructor, this charges whatever ran since the last mark, which in step() is
    // the periodic save, even when the tick is left early by an exception.
    mark(&Server::TickTimes::saving);
    if (times_) ++times_->ticks;
  }
  PhaseClock(const PhaseClock&) = delete;
  PhaseClock& operator=(const PhaseClock&) = delete;
  // The phase is a pointer to member, so one function serves all the counters. Moving last_ up to
  // now makes consecutive phases meet without a gap or an overlap.
  void mark(double Server::TickTimes::*phase) {
    if (!times_) return;
    const auto now = std::chrono::steady_clock::now();
    times_->*phase += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }

 private:
  Server::TickTimes* times_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

// The order of the calls in this body matters: each step uses what the earlier ones built, and the
// packages run last so that they find a working server.
Server::Server(ServerOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : std::make_shared<SystemClock>()),
      random_(options_.seed),
      content_(log_) {
  random_.set_log(&log_);
  // Fills settings_ from the world and the caller, so it comes before anything here that reads a
  // setting.
  open_world();
  privileges_ = std::make_unique<Privileges>(world_->auth(), settings_, options_.singleplayer);
  // The generator's settings first: the map ends where the generator stops.
  setup_mapgen();
  MapOptions mo;
  mo.active_block_range = int(settings_.get_number(setting::active_block_range));
  mo.map_limit = int32_t(mapgen_->settings().mapgen_limit);
  mo.generation_budget = int64_t(settings_.get_number(setting::generation_nodes_per_step));
  mo.seed = options_.seed;
  map_ = std::make_unique<Map>(content_, log_, &world_->blocks(), mo);
  objects_ = std::make_unique<ObjectStore>(content_, *map_, log_, random_, settings_);
  // The defaults go in before any package is loaded, so a package that assigns its own function to
  // core_ is not overwritten by them.
  install_core_functions();
  wire_objects();
  register_builtin_entities(content_);
  register_engine_privileges(*privileges_);
  register_builtin_commands();
  // The saved time and day are in place before package code runs, so packages see the world's real
  // time while loading.
  load_env();
  load_packages();
}

Server::~Server() {
  // Objects go before the map they hook into.
  objects_.reset();
  map_.reset();
}

ObjectStore& Server::objects() { return *objects_; }

void Server::open_world() {
  // No directory means a world that lives in memory; the periodic save and the save on leaving are
  // skipped for it.
  if (options_.world_dir.empty())
    world_ = std::make_unique<WorldFolder>(WorldFolder::in_memory());
  else
    world_ = std::make_unique<WorldFolder>(WorldFolder::open_or_create(options_.world_dir));
  // The world's own configuration first, then what the caller gives.
  settings_.merge(world_->meta().extra);
  settings_.merge(options_.settings);
}

void Server::install_core_functions() {
  core_.is_creative_enabled = [this](const std::string&) {
    return settings_.get_bool("creative_mode", false);
  };
  // By default nothing is protected. The area check below calls through core_ each time, so a
  // function put here later takes effect there too.
  core_.is_protected = [](Pos, const std::string&) { return false; };
  core_.record_protection_violation = [this](Pos pos, const std::string& name) {
    run_hooks(hooks_.protection_violation, "a protection violation hook", pos, name);
  };
  core_.is_area_protected = [this](Pos minp, Pos maxp, const std::string& name,
                                   int interval) -> std::optional<Pos> {
    // The corners may come in any order; sorting them gives min <= max on each axis, which the
    // cutting and the walk rely on.
    Box box = Box::sorted(minp, maxp);
    // Only the map can be protected: a box from player input reaching past its limits is
    // cut to them (the walk below still uses 64 bits).
    const int32_t limit = map_->options().map_limit;
    // Returns false when the range lies wholly outside the map on this axis, and then nothing in
    // the box can be protected. With a limit of 100, -500..50 becomes -100..50, while 200..300 is
    // refused. This also bounds the number of points the walk has to visit.
    auto cut = [&](int32_t& lo, int32_t& hi) {
      if (hi < -limit || lo > limit) return false;
      lo = std::max(lo, -limit);
      hi = std::min(hi, limit);
      return true;
    };
    if (!cut(box.min.x, box.max.x) || !cut(box.min.y, box.max.y) || !cut(box.min.z, box.max.z))
      return std::nullopt;
    // An interval of zero or less would never move the walk forward, so it falls back to 4.
    int64_t step = interval > 0 ? interval : 4;
    // Walk in 64 bits so that boxes near the map limits cannot overflow; always test the
    // far corners too.
    auto axis = [&](int32_t lo, int32_t hi) {
      // For 0..10 with step 4 this gives 0, 4, 8 and then the far end 10. For 0..8 the walk ends
      // on 8 itself, which is not added twice.
      std::vector<int32_t> v;
      for (int64_t c = lo; c <= hi; c += step) v.push_back(int32_t(c));
      if (v.empty() || v.back() != hi) v.push_back(hi);
      return v;
    };
    auto xs = axis(box.min.x, box.max.x), ys = axis(box.min.y, box.max.y),
         zs = axis(box.min.z, box.max.z);
    // The result is a sample: a protected spot smaller than the step can lie between the tested
    // points. The first hit in z, y, x order is returned, which need not be the one nearest to
    // either corner.
    for (int32_t z : zs)
      for (int32_t y : ys)
        for (int32_t x : xs)
          if (core_.is_protected(Pos{x, y, z}, name)) return Pos{x, y, z};
    return std::nullopt;
  };
  core_.calculate_knockback = default_calculate_knockback;
  install_default_item_actions(*this);
}

void Server::wire_objects() {
  objects_->calculate_knockback = [this](ObjectRef target, ObjectRef hitter, double t,
                                         const ToolCapabilities& caps, Vec3 dir, double distance,
                                         int damage) {
    // Stays 0 if the knockback function fails, so the punch then pushes nobody.
    double v = 0;
    guard("", [&] { v = core_.calculate_knockback(target, hitter, t, caps, dir, distance, damage); },
          "the knockback function");
    return v;
  };
  objects_->on_punchplayer = [this](ObjectRef player, ObjectRef hitter, double t,
                                    const ToolCapabilities& caps, Vec3 dir, int damage) {
    // True as soon as one of the hooks claims the punch; the object store gets that answer back.
    return run_hooks_any_true(hooks_.punchplayer, "a punch-player hook", player, hitter, t, caps,
                              dir, damage);
  };
  objects_->on_player_hpchange = [this](ObjectRef player, int change, const HpChangeReason& r) {
    DeathReason d = death_reason(r);
    // The hooks are told of the change but cannot alter it: the same number goes back to the
    // object store.
    run_hooks(hooks_.player_hpchange, "a health-change hook", player, change, d);
    return change;
  };
  objects_->on_player_death = [this](ObjectRef player, const HpChangeReason& r) {
    DeathReason d = death_reason(r);
    run_hooks(hooks_.dieplayer, "a death hook", player, d);
  };
  objects_->get_node_drops = [this](const Node& node, const std::string& tool) {
    // Stays empty when no drop function is set or when it fails, so the caller gets no drops.
    std::vector<ItemStack> drops;
    if (core_.get_node_drops)
      guard("", [&] { drops = core_.get_node_drops(node, tool); }, "the node drops function");
    return drops;
  };
  objects_->play_sound = [this](const SimpleSound& sound, Vec3 pos) {
    SoundParams p;
    p.pos = pos;
    feedback_.sound_play(sound, p, true);
  };
  // A player put somewhere finds the world there at once.
  objects_->on_player_moved = [this](ObjectRef player) { activate_player_area(player); };
  // Node changes reach the players who have them in view.
  map_->on_node_written = [this](Pos pos, MapNode node) { feedback_.node_changed(pos, node); };
  map_->on_block_written = [this](Pos blockpos) { feedback_.block_changed(blockpos); };
}

std::filesystem::path Server::data_path(std::string_view package) const {
  return options_.data_dir / std::string(package);
}

PackageStorage& Server::package_storage(std::string_view package) {
  return world_->mod_storage().storage(package);
}

Package* Server::find_package(std::string_view name) {
  // A linear search in load order. A package is in the list from just before its load() runs, so
  // while loading it finds itself and the ones before it.
  for (auto& p : packages_)
    if (p->name() == name) return p.get();
  return nullptr;
}

bool Server::has_package(std::string_view name) const {
  for (const auto& p : packages_)
    if (p->name() == name) return true;
  return false;
}

std::vector<std::string> Server::package_names() const {
  std::vector<std::string> names;
  for (const auto& p : packages_) names.emplace_back(p->name());
  return names;
}

void Server::register_on_mods_loaded(std::function<void()> fn) {
  // The current package is noted as owner, so that an error in the hook can be laid to it later.
  hooks_.mods_loaded.add(std::move(fn), current_package());
}

void Server::register_chatcommand(std::string_view name, ChatCommandDef def) {
  // An owner given in the definition wins; otherwise it is whichever package is current at the
  // time of the call, or none for the engine's own commands.
  if (def.owner.empty()) def.owner = current_package();
  chat_.register_chatcommand(name, std::move(def));
}

void Server::register_privilege(std::string_view name, PrivilegeDef def) {
  if (def.owner.empty()) def.owner = current_package();
  privileges_->register_privilege(name, std::move(def));
}

Scheduler::JobId Server::after(double seconds, std::function<void()> fn) {
  // The owner travels with the job, because by the time it runs the current package may be a
  // different one; step() hands it to guard().
  return scheduler_.after(seconds, std::move(fn), current_package());
}

void Server::report_callback_error(std::string_view owner, std::string_view what,
                                   std::string_view message) {
  // With owner "doors" and what "a chat hook" the line reads: error in a chat hook of package
  // "doors": followed by the message. An empty owner reads "of the engine" instead.
  std::string text = "error in " + std::string(what);
  text += owner.empty() ? " of the engine" : " of package \"" + std::string(owner) + "\"";
  text += ": " + std::string(message);
  log_.error(text);
}

void Server::load_packages() {
  const PackageCatalog& catalog = options_.catalog ? *options_.catalog : game_catalog();
  std::vector<const PackageInfo*> order;
  try {
    // A failure to work out the order is turned into a LoadError, so callers have one type to
    // catch for everything that goes wrong in loading.
    order = resolve_load_order(catalog, options_.packages);
  } catch (const std::exception& e) {
    throw LoadError(e.what());
  }
  for (const PackageInfo* info : order) {
    try {
      // What a package registers from its constructor on, not just in load(), is put down to it.
      content_.set_current_package(info->name);
      // Added to the list before load() so that has_package() and find_package() already know it
      // while it loads.
      packages_.push_back(info->make(*this));
      packages_.back()->load();
    } catch (const std::exception& e) {
      // The current package is cleared on the failure path as well, so that nothing done
      // afterwards is put down to the package that failed.
      content_.set_current_package("");
      std::string msg = "error loading package \"" + info->name + "\": " + e.what();
      log_.error(msg);
      throw LoadError(msg);
    }
  }
  content_.set_current_package("");
  // Load-time errors stop start-up, so these hooks are not guarded.
  for (const auto& e : hooks_.mods_loaded.in_run_order()) {
    try {
      // A hook may still register content, so its owner is made current again while it runs.
      content_.set_current_package(e.owner);
      e.fn();
    } catch (const std::exception& ex) {
      content_.set_current_package("");
      std::string msg = "error in an all-packages-loaded hook";
      if (!e.owner.empty()) msg += " of package \"" + e.owner + "\"";
      msg += std::string(": ") + ex.what();
      log_.error(msg);
      throw LoadError(msg);
    }
  }
  content_.set_current_package("");
  // Freezing waits for the hooks above, which may still register content. The map's tables and the
  // generator are then set up from the final definitions, and the map gets its chunk generator
  // only after the generator has been prepared.
  content_.freeze();
  map_->invalidate_content_tables();
  mapgen_->prepare(content_);
  map_->set_chunk_generator([this](Map& map, Pos blockpos) { generate_chunk(map, blockpos); });
}

void Server::setup_mapgen() {
  // A world keeps the generator settings it was made with; a new one takes them from the
  // settings ("fixed_map_seed" for the seed, else the runtime seed).
  MapgenSettings ms;
  if (auto meta = world_->load_map_meta()) {
    Settings s = meta->mapgen;
    // The seed is kept apart from the other generator settings in the stored record, so it is put
    // back before they are read together.
    s.set("seed", std::to_string(meta->seed));
    ms = MapgenSettings::from_settings(s, meta->seed);
  } else {
    Settings s = settings_;
    // Without a fixed seed the plain "seed" key is dropped, so a stray setting of that name cannot
    // compete with the runtime seed passed in below.
    if (auto fixed = settings_.get("fixed_map_seed"); fixed && !fixed->empty()) s.set("seed", *fixed);
    else s.remove("seed");
    ms = MapgenSettings::from_settings(s, options_.seed);
    // Saved at once, so the next start takes the branch above and the world goes on with the same
    // generator even if the settings have changed since.
    MapMeta mm;
    mm.seed = ms.seed;
    ms.to_settings(mm.mapgen);
    // The seed is already held in mm.seed; keeping it in one place means the two can never
    // disagree.
    mm.mapgen.remove("seed");
    world_->save_map_meta(mm);
  }
  mapgen_ = std::make_unique<Mapgen>(log_, ms);
}

void Server::generate_chunk(Map& map, Pos blockpos) {
  // The request is for one block, but generation works on the whole chunk that contains it.
  Pos minp = mapgen_->chunk_minp_of_block(blockpos);
  VoxelBuffer buf;
  GenerationResult result = mapgen_->generate(minp, buf);
  // The terrain is in the map before the hooks run, so they can read and change it there or
  // through the voxel manipulator.
  map.write_generated(buf, result.chunk);
  // A hook may touch ground that is not generated yet and so enter this function again. The outer
  // chunk's pointers are kept and put back afterwards, so the outer hooks go on seeing their own
  // chunk.
  const GenerationResult* outer = generation_result_;
  ChunkVoxelManip* outer_vm = chunk_voxelmanip_;
  ChunkVoxelManip vm(map, result.chunk);
  generation_result_ = &result;
  chunk_voxelmanip_ = &vm;
  run_hooks(hooks_.generated, "a map-generation hook", result.chunk.min, result.chunk.max,
            result.seed);
  // Both pointers refer to locals of this call, so they are put back before those go away.
  generation_result_ = outer;
  chunk_voxelmanip_ = outer_vm;
  // Comes after the last hook, since any of them may still be working through the manipulator.
  vm.finish();
}

VoxelManip* Server::get_mapgen_object_voxelmanip() {
  // Null outside the map-generation hooks; inside them it belongs to the chunk being generated and
  // must not be kept after the hook returns.
  return chunk_voxelmanip_ ? &chunk_voxelmanip_->get() : nullptr;
}

// ---- Time and ticks ----

void Server::set_time_of_day(double fraction) {
  if (!std::isfinite(fraction)) return;
  // Wraps to one day: 1.25 becomes 0.25. fmod keeps the sign, so -0.25 stays negative and the next
  // line turns it into 0.75.
  fraction = std::fmod(fraction, 1.0);
  if (fraction < 0) fraction += 1.0;
  time_of_day_ = fraction;
}

double Server::tick_length() const {
  // Read anew on each call, so a changed setting applies from the next advance(); one already
  // under way keeps its length.
  return settings_.get_number(setting::dedicated_server_step);
}

void Server::advance(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return;
  double tick = tick_length();
  // Rounding in the repeated subtraction can leave a tiny rest, and the 1e-9 limit keeps that from
  // becoming a tick of its own. With a tick of 0.1, advance(0.25) steps 0.1, 0.1 and 0.05. A
  // shutdown during a tick ends the loop.
  while (seconds > 1e-9 && !shut_down_) {
    // A signal to stop is honoured between ticks, however long the step asked for.
    if (stop_check_ && stop_check_()) {
      request_shutdown();
      return;
    }
    double dt = std::min(tick, seconds);
    // A manual clock (tests, scripted runs) moves with the game.
    if (auto* manual = dynamic_cast<ManualClock*>(clock_.get())) manual->advance_seconds(dt);
    step(dt);
    seconds -= dt;
  }
}

std::vector<Vec3> Server::player_positions() const {
  std::vector<Vec3> out;
  for (const auto& s : players_)
    if (s.object.valid()) out.push_back(s.object.get_pos());
  return out;
}

void Server::step(double dtime) {
  // A bad time still runs a full tick, just with no time passing.
  if (!std::isfinite(dtime) || dtime < 0) dtime = 0;
  // Lives to the end of the function: its destructor books the save below and counts the tick, so
  // work added after the save would be booked as saving.
  PhaseClock phases(tick_timing_ ? &tick_times_ : nullptr);
  // Calls armed from here on, even with 0 s, wait for the next tick.
  scheduler_.begin_tick(dtime);
  // Time of day and game time.
  game_time_ += dtime;
  // time_speed says how many game seconds pass per second, and 86400 of them make a day. At a
  // speed of 72 a day lasts 1200 s, and a tick of 0.1 s adds 7.2 / 86400 of a day.
  time_of_day_ += dtime * settings_.get_number(setting::time_speed) / 86400.0;
  if (time_of_day_ >= 1.0) {
    // A whole number of days, however many one tick spans; the count saturates.
    constexpr int64_t kMaxDays = std::numeric_limits<int64_t>::max();
    // At 2.3 the day count grows by 2 and the time of day goes back to 0.3.
    const double days = std::floor(time_of_day_);
    // 9e18 is just below the largest int64_t, about 9.22e18; converting a larger double would be
    // undefined, so it is replaced by the maximum first.
    const int64_t whole = days < 9e18 ? int64_t(days) : kMaxDays;
    if (__builtin_add_overflow(day_count_, whole, &day_count_)) day_count_ = kMaxDays;
    time_of_day_ = std::fmod(time_of_day_, 1.0);
  }
  map_->set_game_time(game_time_);
  // Global steps, then the deferred calls that are due.
  run_hooks(hooks_.globalstep, "a global step", dtime);
  scheduler_.run_due([this](Scheduler::Job& job) {
    guard(job.owner, [&] { job.fn(); }, "a deferred call");
  });
  phases.mark(&TickTimes::global_steps);
  // The world around the players.
  std::vector<Vec3> centres = player_positions();
  // Each part of the world has its own guard, so a failure in one does not keep the following ones
  // from running.
  guard("", [&] { map_->update_active_blocks(centres, dtime); }, "block activation");
  phases.mark(&TickTimes::block_activation);
  guard("", [&] { map_->step_node_timers(dtime); }, "the node timers");
  guard("", [&] { map_->step_abms(dtime); }, "the periodic node callbacks");
  phases.mark(&TickTimes::node_callbacks);
  guard("", [&] { objects_->step(dtime); }, "the object step");
  phases.mark(&TickTimes::object_movement);
  liquid_timer_ += dtime;
  if (liquid_timer_ >= settings_.get_number(setting::liquid_update)) {
    // Reset to zero instead of reduced by the interval: the overshoot is dropped, and a long tick
    // runs the liquids once instead of catching up.
    liquid_timer_ = 0;
    int max_nodes = int(settings_.get_number(setting::liquid_loop_max));
    guard("", [&] { map_->step_liquids(max_nodes); }, "the liquid step");
  }
  phases.mark(&TickTimes::liquids);
  objects_->flush_removed();
  guard("", [&] { feedback_.step(); }, "the feedback to players");
  phases.mark(&TickTimes::feedback);
  // Periodic saving (only worlds on disk have anything to write).
  save_timer_ += dtime;
  if (save_timer_ >= settings_.get_number(setting::server_map_save_interval)) {
    save_timer_ = 0;
    if (!world_->is_in_memory()) save();
  }
}

void Server::set_tick_timing(bool on) {
  tick_timing_ = on;
  // Cleared when switching off as well as on, so each measurement starts from zero.
  tick_times_ = {};
  objects_->set_step_timing(on);
}

Server::TickTimes Server::tick_times() const {
  // Works on a copy, so asking repeatedly does not take the entity share off again and again.
  TickTimes t = tick_times_;
  // The object step's share that ran in the entities' own callbacks.
  t.entity_steps = objects_->entity_step_seconds();
  // If the object step took 5 ms and 3 ms of it ran in entity callbacks, 2 ms are left as
  // movement. The two are measured by separate clocks, so the difference is kept from going below
  // zero.
  t.object_movement = std::max(0.0, t.object_movement - t.entity_steps);
  return t;
}

// ---- Saving ----

void Server::load_env() {
  if (auto env = world_->load_env_meta()) {
    game_time_ = env->game_time;
    time_of_day_ = env->time_of_day;
    day_count_ = env->day_count;
    // Handles go on from where the last run stopped, so the count does not start over; a missing
    // or damaged value gives at least 1.
    feedback_.set_next_sound_handle(std::max<int64_t>(1, env->extra.get_int("next_sound_handle", 1)));
  } else {
    // The setting counts 24000 units to a day: 6000 gives 0.25, a quarter of the way through.
    // Values beyond one day are wrapped by the setter.
    set_time_of_day(settings_.get_number(setting::world_start_time) / 24000.0);
  }
}

void Server::save_env() {
  // Must write what load_env() reads back, including the name of the sound handle entry.
  EnvMeta env;
  env.game_time = game_time_;
  env.time_of_day = time_of_day_;
  env.day_count = day_count_;
  env.extra.set_int("next_sound_handle", feedback_.next_sound_handle());
  world_->save_env_meta(env);
}

void Server::save_player(const PlayerSession& s) {
  PlayerObject* p = s.object.player();
  // A session whose object is already gone has nothing left to record, so the stored record stays
  // as it was.
  if (!p) return;
  PlayerRecord rec;
  rec.name = s.name;
  rec.position = p->pos;
  // Angles are radians in the object and degrees in the record; join_player() converts them back.
  rec.pitch = p->look_pitch * 180.0 / kPi;
  rec.yaw = p->look_yaw * 180.0 / kPi;
  rec.hp = p->hp;
  rec.breath = p->breath;
  rec.inventory = p->inventory;
  for (const auto& [k, v] : p->meta.fields()) rec.metadata[k] = v;
  world_->players().save(rec);
}

bool Server::save() { return save_world(false); }

bool Server::save_world(bool all_blocks) {
  // Empty means success throughout this function and in report_save(), so a failure has to leave
  // some text here.
  std::string error;
  try {
    // The active entities go into their blocks too, so that a crash loses none of them.
    guard("", [&] { objects_->save_snapshots(); }, "recording the active objects");
    if (all_blocks)
      map_->save_all();
    else
      map_->save_dirty();
    // Blocks, players, package storage and environment are all handed over before the one
    // commit(). An exception on the way skips the commit, so a half-gathered state is not
    // committed.
    for (const auto& s : players_) save_player(s);
    world_->mod_storage().save();
    save_env();
    world_->commit();
  } catch (const std::exception& e) {
    error = e.what();
    // An exception may carry no text; without this its failure would pass for a success.
    if (error.empty()) error = "unknown error";
  }
  const bool ok = error.empty();
  report_save(std::move(error));
  return ok;
}

void Server::report_save(std::string error) {
  auto tell_admins = [&](const std::string& text) {
    for (const auto& s : players_)
      if (privileges_->has_priv(s.name, "server")) feedback_.chat_send_player(s.name, text);
  };
  // Compares this result with the previous one in last_save_error_. Every failure is counted and
  // logged, admins hear only of the first in a row, and the first success after it is announced.
  if (!error.empty()) {
    ++failed_saves_;
    log_.error("saving the world failed: " + error +
               " (the world on disk keeps the last save; the changes wait for the next one)");
    // Told once when saving starts failing, not at every retry.
    if (last_save_error_.empty())
      tell_admins("Saving the world failed: " + error + ". It is tried again at the next save.");
  } else if (!last_save_error_.empty()) {
    log_.action("the world is saved again");
    tell_admins("The world is saved again.");
  }
  // Comes last, because the tests above need the result of the save before this one.
  last_save_error_ = std::move(error);
}

void Server::shutdown() {
  if (shut_down_) return;
  // Set before anything else runs: a hook that calls shutdown() again returns at once, advance()
  // stops after the current tick, and leave_player() skips its own save.
  shut_down_ = true;
  shutdown_requested_ = true;
  run_hooks(hooks_.shutdown, "a shutdown hook");
  // The names are copied first, because leave_player() removes entries from players_ while they
  // are being worked through.
  std::vector<std::string> names;
  for (const auto& s : players_) names.push_back(s.name);
  for (const auto& n : names) leave_player(n);  // each record waits for the one save below
  // The players have left by now, and the other objects are stored before the final save picks
  // them up.
  guard("", [&] { objects_->deactivate_all(); }, "storing the objects");
  save_world(true);
}

// ---- Players ----

Server::PlayerSession* Server::session(std::string_view name) {
  // The pointer leads into players_, and a join or leave can make it stale. Look the player up
  // again after running hooks, as leave_player() does.
  for (auto& s : players_)
    if (s.name == name) return &s;
  return nullptr;
}

const Server::PlayerSession* Server::session(std::string_view name) const {
  for (const auto& s : players_)
    if (s.name == name) return &s;
  return nullptr;
}

Vec3 Server::spawn_position() {
  // Three sources in turn: the fixed point from the settings, the generator's own level at the
  // origin, then a search down the column there. A setting that does not parse falls through to
  // the next source.
  if (auto sp = settings_.get("static_spawnpoint"))
    if (auto v = parse_pos(*sp, double(map_->options().map_limit))) return *v;
  if (auto y = mapgen_->get_spawn_level(0, 0)) return Vec3(0, *y - 0.5, 0);
  // The first open place above the ground at the origin, within the generated world: a
  // floor with air to stand and breathe in; above the sea, the water's surface.
  auto def_of = [&](Pos p) { return content_.find_node(map_->get_node(p).name); };
  auto walkable = [](const NodeDef* d) { return d && d->walkable; };
  // An unknown node has no definition and does not count as open, and neither does "ignore", so a
  // player is not placed where the map has no real content.
  auto open_air = [](const NodeDef* d) {
    return d && !d->walkable && d->liquidtype == "none" && d->name != "ignore";
  };
  auto liquid = [](const NodeDef* d) { return d && d->liquidtype != "none"; };
  // Scans from the top down. With a floor at 9 and air above it, y = 10 is the first match and the
  // result is 9.5, the top face of the floor node, which is centred on 9.
  for (int32_t y = 64; y >= -32; --y) {
    map_->emerge_block(block_of(Pos{0, y, 0}));
    const NodeDef* below = def_of({0, y - 1, 0});
    if (!open_air(def_of({0, y, 0})) || !open_air(def_of({0, y + 1, 0}))) continue;
    // The first floor or water surface from above: caves below the sea floor never count.
    if (walkable(below) || liquid(below)) return Vec3(0, y - 0.5, 0);
  }
  // Nothing suitable between 64 and -32, so the origin has to do.
  return Vec3(0, 0, 0);
}

ObjectRef Server::join_player(const std::string& name) {
  if (!valid_player_name(name))
    throw std::invalid_argument("invalid player name \"" + name +
                                "\" (1 to 20 letters, digits, '-' or '_')");
  if (options_.singleplayer && name != "singleplayer")
    throw std::invalid_argument("this is a single-player world: only \"singleplayer\" plays");
  // Joining twice is harmless: the second call gives back the same object and runs no hooks.
  if (PlayerSession* s = session(name)) return s->object;

  // Read before record_login() below overwrites it, so that the join hooks get the time of the
  // previous login.
  std::optional<AuthRecord> auth = privileges_->get_auth(name);
  std::optional<PlayerRecord> rec = world_->players().load(name);
  // New means no stored player record. A name that has a login entry but no record still counts as
  // new.
  bool is_new = !rec.has_value();
  // A stored record is outside input: a position off the map is not taken, angles must be
  // finite, health and breath are kept within what a player can have.
  const double limit = map_->options().map_limit;
  auto on_map = [&](Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
           std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
  };
  auto angle = [](double degrees) { return std::isfinite(degrees) ? degrees * kPi / 180.0 : 0.0; };
  // Short-circuits, so the position is looked at only if a record exists. A record with a bad
  // position still supplies inventory, health and metadata; the position alone is replaced.
  const bool stored_on_map = rec && on_map(rec->position);
  if (rec && !stored_on_map)
    log_.warning("player " + name + " was stored at " + pos_to_string(rec->position, 1) +
                 ", outside the map; they join at the spawn");
  Vec3 pos = stored_on_map ? rec->position : spawn_position();
  ObjectRef obj = objects_->add_player(name, pos);
  if (PlayerObject* p = obj.player(); p && rec) {
    // Lists that the record does not name stay as add_player() made them.
    for (const auto& list : rec->inventory.lists()) {
      p->inventory.set_size(list.name(), list.size());
      p->inventory.set_width(list.name(), list.width());
      p->inventory.set_list(list.name(), list.items());
    }
    p->look_pitch = angle(rec->pitch);
    p->look_yaw = angle(rec->yaw);
    p->hp = std::clamp(rec->hp, 0, kMaxStoredHealth);
    p->breath = std::clamp(rec->breath, 0, kMaxStoredHealth);
    for (const auto& [k, v] : rec->metadata) p->meta.set_string(k, v);
  }
  // The session exists before the hooks run, so they can look the player up by name, send chat and
  // open forms.
  players_.push_back(PlayerSession{name, obj, std::nullopt, 0});
  privileges_->ensure_auth(name);
  privileges_->record_login(name, clock_->wall_seconds());
  log_.action(name + " joins the game at " + pos_to_string(pos, 1));

  std::optional<int64_t> last_login;
  // Stays empty for a new player even if a login entry was made beforehand.
  if (auth && !is_new) last_login = auth->last_login;
  // A first join runs both kinds of hooks, the new-player ones first.
  if (is_new) run_hooks(hooks_.newplayer, "a new-player hook", obj);
  run_hooks(hooks_.joinplayer, "a join hook", obj, last_login);
  // Where the hooks left the player: a hook that moved them has brought that area in already.
  activate_player_area(obj);
  for (const auto& other : player_names())
    if (other != name) feedback_.chat_send_player(other, "*** " + name + " joined the game.");
  return obj;
}

bool Server::leave_player(const std::string& name, bool timed_out) {
  PlayerSession* s = session(name);
  if (!s) return false;
  // Copied out of the session, which the hooks below may move or remove.
  ObjectRef obj = s->object;
  // The player is still connected here, so the hooks can read and change everything and still
  // reach them.
  run_hooks(hooks_.leaveplayer, "a leave hook", obj, timed_out);
  // The hooks may have changed the player: what they left is saved, together with the rest
  // of the world (the chest the player just filled), so that a crash never splits the two.
  if ((s = session(name))) guard("", [&] { save_player(*s); }, "staging a player");
  // Removes by name instead of through s, and does nothing if a hook has already taken the session
  // away.
  players_.erase(std::remove_if(players_.begin(), players_.end(),
                                [&](const PlayerSession& p) { return p.name == name; }),
                 players_.end());
  // Comes after the record was staged, since save_player() reads the live object.
  objects_->remove_player(name);
  log_.action(name + " leaves the game");
  // The leaver is no longer in players_, so the message needs no filter for them.
  for (const auto& other : player_names())
    feedback_.chat_send_player(other, "*** " + name + " left the game.");
  // At shutdown the one save at the end takes everyone.
  if (!shut_down_ && !world_->is_in_memory()) save();
  return true;
}

bool Server::respawn_player(const std::string& name) {
  PlayerSession* s = session(name);
  // Only a dead player respawns, so a repeated request for one who is alive changes nothing.
  if (!s || s->object.get_hp() > 0) return false;
  ObjectRef obj = s->object;
  HpChangeReason reason;
  reason.type = "respawn";
  obj.set_hp(obj.get_properties().hp_max, reason);
  // Breath is raised to the maximum but not lowered, should the player have more than that.
  if (PlayerObject* p = obj.player()) p->breath = std::max(p->breath, obj.get_properties().breath_max);
  // A hook that returns true has placed the player itself; otherwise they go to the spawn.
  if (!run_hooks_until_true(hooks_.respawnplayer, "a respawn hook", obj)) obj.set_pos(spawn_position());
  activate_player_area(obj);
  log_.action(name + " respawns at " + pos_to_string(obj.get_pos(), 1));
  return true;
}

ObjectRef Server::get_player_by_name(std::string_view name) const {
  const PlayerSession* s = session(name);
  return s ? s->object : ObjectRef();
}

std::vector<ObjectRef> Server::connected_players() const {
  std::vector<ObjectRef> out;
  for (const auto& s : players_) out.push_back(s.object);
  return out;
}

std::vector<std::string> Server::player_names() const {
  std::vector<std::string> out;
  for (const auto& s : players_) out.push_back(s.name);
  // Sorted by name, so the result does not depend on who joined first.
  std::sort(out.begin(), out.end());
  return out;
}

bool Server::is_connected(std::string_view name) const { return session(name) != nullptr; }

double Server::interaction_range(ObjectRef player) const {
  // The hand's reach is the minimum and a held item can only extend it. With a hand of 4 and a
  // tool of 6 the result is 6 + 1 = 7.
  double range = content_.hand().range;
  ItemStack wielded = player.get_wielded_item();
  if (!wielded.empty())
    if (const ItemDef* def = content_.find_item(wielded.name())) range = std::max(range, def->range);
  // A little slack for where in the node the player points.
  return range + 1.0;
}

void Server::activate_player_area(ObjectRef player) {
  if (!player.valid() || !player.is_player()) return;
  const Vec3 pos = player.get_pos();
  // A failing activation is reported, and the join, move or respawn that asked for it still
  // completes.
  guard("", [&] { map_->activate_around(pos); }, "block activation");
}

bool Server::load_block_for_action(ObjectRef player, Pos pos) {
  if (!map_->is_valid_position(pos)) return false;
  const Pos blockpos = block_of(pos);
  // A block already in memory is accepted at any distance; this function limits loading, so the
  // reach for the action itself is not settled here.
  if (map_->get_block(blockpos)) return true;
  // Only what the player can reach: an action far away never makes the server generate.
  if (!player.valid() || eye_position(player).distance(Vec3(pos)) > interaction_range(player))
    return false;
  // Stays false if activation fails, so the caller drops the action.
  bool there = false;
  guard("", [&] { there = map_->activate_block_now(blockpos) != nullptr; }, "block activation");
  return there;
}

// ---- Player events ----

void Server::push_event(const std::string& player, PlayerEvent event) {
  PlayerSession* s = session(player);
  if (!s) return;
  PlayerObject* p = s->object.player();
  if (!p) return;
  // The listener gets the event first, because the next step moves it into the player's queue.
  if (listener_hears(event.kind)) event_listener_(player, event);
  p->push_event(std::move(event));
}

void Server::push_event(PlayerObject& player, PlayerEvent event) {
  if (listener_hears(event.kind)) event_listener_(player.name(), event);
  player.push_event(std::move(event));
}

void Server::push_event(PlayerObject& player, ObjectViewEvent event, const PlayerEvent* written) {
  // An object-view event reaches the listener only in the written form the caller supplies;
  // without one only the player's queue gets it.
  if (written && event_listener_) event_listener_(player.name(), *written);
  player.push_event(std::move(event));
}

const std::vector<PlayerEvent>& Server::events(std::string_view player) const {
  const PlayerSession* s = session(player);
  PlayerObject* p = s ? s->object.player() : nullptr;
  // The result is a reference, so an unknown player gets a shared empty list instead of a
  // temporary.
  return p ? p->events() : no_events_;
}

std::vector<PlayerEvent> Server::take_events(std::string_view player, std::string_view kind) {
  PlayerSession* s = session(player);
  PlayerObject* p = s ? s->object.player() : nullptr;
  if (!p) return {};
  return p->take_events(kind);
}

// ---- Chat ----

void Server::handle_chat(const std::string& name, const std::string& line) {
  if (!is_connected(name)) return;
  // Commands branch off here: they need no "shout" privilege and do not pass the chat hooks, but
  // have checks of their own in run_chatcommand().
  if (!line.empty() && line[0] == '/') {
    std::string cmd, param;
    if (!split_command_line(line, cmd, param)) {
      feedback_.chat_send_player(name, "Empty command.");
      return;
    }
    run_chatcommand(name, cmd, param);
    return;
  }
  if (line.empty()) return;
  if (!privileges_->has_priv(name, "shout")) {
    feedback_.chat_send_player(name, "You don't have permission to shout.");
    return;
  }
  // A hook that returns true has dealt with the line, which is then neither logged nor sent to the
  // others.
  if (run_hooks_until_true(hooks_.chat_message, "a chat hook", name, line)) return;
  // Control characters are escaped so that one chat line stays one line in the log.
  log_.action("CHAT: <" + name + "> " + escape_control_chars(line));
  feedback_.chat_send_all("<" + name + "> " + line);
}

ChatCommandResult Server::run_chatcommand(const std::string& name, const std::string& command,
                                          const std::string& param) {
  ChatCommandResult result;
  const ChatCommandDef* def = chat_.find(command);
  if (!def) {
    // Every outcome, refusals included, goes through result, so the player is told and the caller
    // gets the same answer.
    result = {false, "Invalid command: /" + command + ". Use /help for a list of commands."};
  } else if (auto missing = privileges_->check_player_privs(name, def->privs); !missing.empty()) {
    result = {false, "You don't have permission to run this command (missing privileges: " +
                         join(missing, ", ") + ")."};
  } else {
    log_.action(name + " invokes /" + command + ", parameters: " + escape_control_chars(param));
    // Copy the handler: it may re-register its own command while it runs.
    auto func = def->func;
    std::string owner = def->owner;
    // A handler that fails part way may have left anything in result, so it is replaced whole.
    if (!guard(owner, [&] { result = func(name, param); }, "chat command /" + command))
      result = {false, "The command /" + command + " failed with an internal error."};
  }
  if (!result.message.empty()) feedback_.chat_send_player(name, result.message);
  return result;
}

// ---- Privileges ----

bool Server::grant_privilege(const std::string& name, const std::string& priv,
                             const std::string& granter) {
  const PrivilegeDef* def = privileges_->find(priv);
  // Only a registered privilege can be granted. This and the next refusal come before any change,
  // so no callback runs for a grant that did nothing.
  if (!def) return false;
  PrivSet privs = privileges_->get_auth(name) ? privileges_->get_auth(name)->privileges : PrivSet{};
  if (privs.count(priv)) return false;
  privs.insert(priv);
  privileges_->set_player_privs(name, privs);
  if (def->on_grant) {
    // Copied before the call, since the callback may register the privilege anew and so replace
    // the function that is running.
    auto fn = def->on_grant;
    guard(def->owner, [&] { fn(name, granter); }, "the grant callback of " + priv);
  }
  run_hooks(hooks_.priv_grant, "a privilege-grant hook", name, granter, priv);
  return true;
}

bool Server::revoke_privilege(const std::string& name, const std::string& priv,
                              const std::string& revoker) {
  auto auth = privileges_->get_auth(name);
  // Unlike granting, this does not ask whether the privilege is registered, so one left over from
  // a package no longer loaded can still be taken away.
  if (!auth || !auth->privileges.count(priv)) return false;
  PrivSet privs = auth->privileges;
  privs.erase(priv);
  privileges_->set_player_privs(name, privs);
  if (const PrivilegeDef* def = privileges_->find(priv); def && def->on_revoke) {
    auto fn = def->on_revoke;
    guard(def->owner, [&] { fn(name, revoker); }, "the revoke callback of " + priv);
  }
  run_hooks(hooks_.priv_revoke, "a privilege-revoke hook", name, revoker, priv);
  return true;
}

// ---- Forms ----

void Server::show_formspec(const std::string& player, const std::string& formname,
                           const std::string& text) {
  PlayerSession* s = session(player);
  if (!s) return;
  // A player has one open form at a time; a new one replaces the old without a close event. No
  // node is set, so it cannot be submitted as a node's form.
  s->form = OpenForm{formname, text, std::nullopt};
  // Counts the forms shown, so receive_fields() can notice that a handler opened another one, even
  // under the same name.
  ++s->form_serial;
  push_event(player, PlayerEvent("form").with("formname", formname).with("text", text));
}

void Server::close_formspec(const std::string& player, const std::string& formname) {
  PlayerSession* s = session(player);
  if (!s) return;
  // An empty name closes whatever is open; another name closes only that form. The event goes out
  // in either case, even if nothing matched.
  if (s->form && (formname.empty() || s->form->formname == formname)) s->form.reset();
  push_event(player, PlayerEvent("form_close").with("formname", formname));
}

const OpenForm* Server::open_form(std::string_view player) const {
  const PlayerSession* s = session(player);
  // The pointer leads into the session and holds only until the form changes or the player leaves.
  return s && s->form ? &*s->form : nullptr;
}

bool Server::show_node_form(const std::string& player, Pos pos) {
  PlayerSession* s = session(player);
  if (!s) return false;
  const NodeMeta* meta = map_->find_meta(pos);
  if (!meta || meta->get_string("formspec").empty()) return false;
  std::string formname = "nodemeta:" + pos_text(pos);
  // Placeholders are filled in once, when the form is shown; later changes of the metadata do not
  // alter the open text.
  std::string text = fill_node_form(meta->get_string("formspec"), meta);
  // The position is stored with the form, and receive_fields() checks a submission against it.
  s->form = OpenForm{formname, text, pos};
  ++s->form_serial;
  push_event(player, PlayerEvent("form").with("formname", formname).with("text", text));
  return true;
}

bool Server::receive_fields(const std::string& player, const std::string& formname,
                            const FormFields& fields) {
  PlayerSession* s = session(player);
  if (!s) return false;
  ObjectRef obj = s->object;
  // Noted before any handler runs, to be compared at the end.
  uint64_t serial = s->form_serial;
  bool quit = fields.count("quit") != 0;

  if (formname.rfind("nodemeta:", 0) == 0) {
    // A node's own form: only from the player it was shown to, while within reach.
    auto pos = parse_node_pos(std::string_view(formname).substr(9));
    // "nodemeta:" is 9 characters long, so the rest of the name is the position. It must parse and
    // equal the node of the open form, so changing the name does not reach another node.
    if (!pos || !s->form || !s->form->node || *s->form->node != *pos) {
      log_.warning(player + " submitted a node form that is not open for them");
      return false;
    }
    // Checked on submission as well, because the player may have walked away since the form was
    // shown.
    if (eye_position(obj).distance(Vec3(*pos)) > interaction_range(obj)) {
      log_.warning(player + " submitted the node form at " + pos_to_string(*pos) +
                   " from out of reach");
      return false;
    }
    // Looks at the node as it is now: if it was replaced while the form was open, the new node's
    // handler gets the fields, or none if it has no handler.
    Node node = map_->get_node(*pos);
    const NodeDef* def = content_.find_node(node.name);
    if (def && def->on_receive_fields) {
      auto fn = def->on_receive_fields;
      guard(def->owner, [&] { fn(*pos, "", fields, obj); }, "on_receive_fields of " + node.name);
    }
  } else {
    // The inventory form ("") is always the player's own; other forms must be open.
    if (!formname.empty() && (!s->form || s->form->formname != formname)) {
      log_.warning(player + " submitted the form \"" + formname + "\" that is not open");
      return false;
    }
    // The hooks are asked in turn until one returns true, which takes the submission as its own.
    run_hooks_until_true(hooks_.player_receive_fields, "a form hook", obj, formname, fields);
  }
  // "quit" closes the form, unless a handler showed another one meanwhile.
  if (quit && !formname.empty())
    if ((s = session(player)) && s->form_serial == serial) s->form.reset();
  return true;
}

}  // namespace engine
