#pragma once
// The map: loaded map blocks keyed by block position, node access with the node callback
// rules, metadata, node timers, block activation and unloading, generation on demand,
// saving, light, liquids, periodic and load-time node callbacks, and area queries.
//
// Rules packages rely on:
// - A position that is not loaded reads as "ignore"; get_node and the queries never load.
// - set_node/add_node/remove_node load or generate the block, reset the node's metadata and
//   timer, then run the old node's on_destruct (before the change), its after_destruct and
//   the new node's on_construct (after it), then the neighbour-changed hook. Callbacks may
//   change any node, including this one: nothing is held across them. A change made by
//   on_destruct at its own position does not run that on_destruct again (and then the outer
//   call runs no after_destruct for the node already replaced); set_node calls nested more
//   than 200 deep inside node callbacks still set their nodes but run no callbacks (logged).
//   Exceptions from the callbacks reach the caller: one from on_destruct leaves the node as
//   it was, later ones come after the change.
// - swap_node keeps metadata and a running timer and runs nothing; bulk writes (voxel
//   manipulator, generation) run no callbacks and leave metadata and timers alone.
// - Light: space above that is not loaded (or not yet generated) counts as open sky for the
//   block below it; the column is relit when that space arrives.
// - Blocks that cannot be read (corrupt, or written by a newer format) are logged at
//   "error", stay untouched in the store and are never written: they read as "ignore" and
//   every write there fails.
//
// Orders: area results are sorted by z, then y, then x; active blocks are visited in the
// same order of their block positions; timers and callbacks in node index order.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/content/types.h"
#include "engine/core/random.h"
#include "engine/world/map_block.h"
#include "engine/world/node_meta.h"
#include "engine/world/voxel_area.h"

namespace engine {

class BlockStore;
class ContentRegistry;
class Log;
struct NodeDef;
class Map;

struct MapOptions {
  int active_block_range = 4;   // blocks (each axis) around every centre that are active
  double unload_timeout = 29;   // seconds an inactive loaded block stays before unloading
  int32_t map_limit = 31000;    // positions with a coordinate beyond +-map_limit are "ignore"
  // Nodes map generation may produce for one update_active_blocks: one chunk of 80 nodes a
  // side, which with its light takes about a server tick; the blocks still missing are
  // brought in by the next updates, nearest first.
  int64_t generation_budget = 80 * 80 * 80;
  uint64_t seed = 0;            // the generator of periodic-callback chances
};

// A handle to the metadata of the node at a position: every call looks the metadata up
// anew, so a handle stays safe across node changes (after set_node it sees the new, empty
// metadata).
class NodeMetaRef {
 public:
  NodeMetaRef(Map& map, Pos pos) : map_(&map), pos_(pos) {}
  Pos pos() const { return pos_; }
  const std::string& get_string(std::string_view key) const;
  void set_string(std::string_view key, std::string_view value);
  int64_t get_int(std::string_view key) const;
  void set_int(std::string_view key, int64_t value);
  double get_float(std::string_view key) const;
  void set_float(std::string_view key, double value);
  bool contains(std::string_view key) const;
  void remove(std::string_view key);
  void mark_as_private(std::string_view key, bool is_private = true);
  NodeMetaTable to_table() const;
  void from_table(NodeMetaTable table);
  // The node's inventory (created on first use). The reference is valid until the node at
  // this position next changes; the block is marked modified when it is taken.
  // Throws std::out_of_range where no block can be had (corrupt or beyond the map limit).
  Inventory& inventory();
  // The metadata, or nullptr when the node has none.
  const NodeMeta* get() const;

 private:
  Map* map_;
  Pos pos_;
};

// A handle to the timer of the node at a position (looked up anew on every call).
class NodeTimerRef {
 public:
  NodeTimerRef(Map& map, Pos pos) : map_(&map), pos_(pos) {}
  // Starts (or restarts) with `timeout` seconds; 0 fires at the next timer pass.
  void start(double timeout);
  void set(double timeout, double elapsed);
  void stop();
  bool is_started() const;
  double get_timeout() const;  // 0 when stopped
  double get_elapsed() const;  // 0 when stopped

 private:
  Map* map_;
  Pos pos_;
};

// Positions found in an area (sorted by z, y, x) and the count of each matching node name
// (every name the filter matched, 0 when none was found).
struct AreaNodes {
  std::vector<Pos> positions;
  std::map<std::string, int, std::less<>> counts;
};

// Object hits a ray cast adds to the node hits: (distance from `from`, hit) pairs.
using RayObjectHits =
    std::function<void(Vec3 from, Vec3 to, std::vector<std::pair<double, PointedThing>>& out)>;

class Map {
 public:
  Map(ContentRegistry& content, Log& log, BlockStore* store, MapOptions options = {});
  ~Map();
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  ContentRegistry& content() { return content_; }
  const ContentRegistry& content() const { return content_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  const MapOptions& options() const { return options_; }
  // True when the position lies inside the map limits.
  bool is_valid_position(Pos p) const {
    const int32_t l = options_.map_limit;
    return p.x >= -l && p.x <= l && p.y >= -l && p.y <= l && p.z >= -l && p.z <= l;
  }

  // ---- Nodes ----
  Node get_node(Pos p) const;                      // "ignore" when not loaded
  std::optional<Node> get_node_or_nil(Pos p) const;  // nothing when not loaded
  __attribute__((always_inline)) MapNode get_node_raw(Pos p) const {  // CONTENT_IGNORE when not loaded
    if (!is_valid_position(p)) return {CONTENT_IGNORE, 0, 0};
    const MapBlock* b = find_block(block_pos(p));
    if (!b) return {CONTENT_IGNORE, 0, 0};
    return b->get(MapBlock::index_of(p));
  }
  const NodeDef& get_node_def(Pos p) const;        // the definition of the node there
  // Sets the node with the callback rules above; false when the name is not a registered
  // node, the position is outside the map or its block cannot be had.
  bool set_node(Pos p, const Node& node);
  bool set_node(Pos p, MapNode node);
  bool add_node(Pos p, const Node& node) { return set_node(p, node); }
  // Replaces the node keeping its metadata and timer; runs no callbacks.
  bool swap_node(Pos p, const Node& node);
  bool swap_node(Pos p, MapNode node);
  // set_node with "air".
  bool remove_node(Pos p);
  // set_node at each position (callbacks run for each); returns how many were set.
  int bulk_set_node(const std::vector<Pos>& positions, const Node& node);

  // Names and ids. Unregistered names met in stored blocks keep their own name (they act as
  // "unknown" nodes) so saving the block again keeps them.
  std::string node_name(ContentId id) const;
  // The id of a registered node name (aliases resolved) or of a kept unknown name;
  // CONTENT_IGNORE when neither.
  ContentId content_id(std::string_view name) const;
  const NodeDef& node_def(ContentId id) const;
  Node to_node(MapNode n) const { return {node_name(n.id), n.param1, n.param2}; }

  // ---- Metadata ----
  NodeMetaRef get_meta(Pos p) { return NodeMetaRef(*this, p); }
  const NodeMeta* find_meta(Pos p) const;  // nullptr when none or not loaded
  // The metadata for writing, created when missing (the block is loaded or generated and
  // marked modified); nullptr when no block can be had.
  NodeMeta* meta_for_write(Pos p);
  NodeMetaSnapshot meta_snapshot(Pos p) const;
  // Positions in the box holding metadata (loaded blocks only), sorted by z, y, x.
  std::vector<Pos> find_nodes_with_meta(Pos p1, Pos p2) const;

  // ---- Node timers ----
  NodeTimerRef get_node_timer(Pos p) { return NodeTimerRef(*this, p); }
  std::optional<NodeTimer> find_timer(Pos p) const;
  bool set_timer(Pos p, NodeTimer timer);  // false when no block can be had
  void stop_timer(Pos p);
  // Advances the timers of active blocks and runs on_timer for those that are due.
  void step_node_timers(double dtime);

  // ---- Blocks ----
  // A loaded, generated block, or nullptr.
  MapBlock* get_block(Pos blockpos);
  const MapBlock* get_block(Pos blockpos) const;
  // Loads a stored block if needed; never generates. nullptr when not available.
  MapBlock* load_block(Pos blockpos);
  // Loads, or generates through the chunk generator (an air block when none is set).
  // nullptr for an unreadable block or one beyond the map limits.
  MapBlock* emerge_block(Pos blockpos);
  // Emerges every block of the node box; `progress` (optional) is told each block, the
  // number still to come and whether it could be had. Returns false when any failed.
  bool emerge_area(Pos p1, Pos p2,
                   const std::function<void(Pos blockpos, int remaining, bool ok)>& progress = {});
  // Block kept unreadable in the store (never overwritten).
  bool is_block_unreadable(Pos blockpos) const;
  bool is_block_active(Pos blockpos) const { return active_.count(blockpos) != 0; }
  const std::set<Pos>& active_blocks() const { return active_; }
  std::vector<Pos> loaded_blocks() const;  // sorted
  size_t loaded_block_count() const { return blocks_.size(); }
  // Removes the blocks of the block box from memory and from the store.
  void delete_blocks(Pos blockpos1, Pos blockpos2);

  // Generation: called with a block position that is needed, neither loaded nor stored.
  // The generator fills its chunk and hands it over with write_generated.
  void set_chunk_generator(std::function<void(Map&, Pos blockpos)> generator);
  // Hands over generated nodes: the blocks of the buffer area that lie wholly inside
  // `chunk` (a node box; the whole buffer area when omitted) become generated blocks (entries
  // holding "ignore" become air, except where an earlier chunk already wrote into a not yet
  // generated block: those nodes are kept). Entries outside `chunk` that are not "ignore" are
  // written into existing blocks, or kept in not-yet-generated blocks until those generate.
  // Then light is computed and liquids are queued. No node callbacks run.
  void write_generated(const VoxelBuffer& buf);
  void write_generated(const VoxelBuffer& buf, Box chunk);
  // Fills the buffer from blocks that exist (loading stored ones, never generating);
  // "ignore" elsewhere. For generators that look at their neighbours.
  void read_existing(VoxelBuffer& buf);

  // ---- Activation, unloading, saving ----
  // Blocks that became generated since the map was made (by any path).
  uint64_t generated_block_count() const { return generated_blocks_; }
  // The server's game time in seconds (block timestamps and activation times use it).
  void set_game_time(double seconds) { game_time_ = seconds; }
  double game_time() const { return game_time_; }
  // Makes the blocks within active_block_range of the centres (node positions, usually the
  // players) and the forceloaded blocks the active set: new ones are emerged and activated
  // (timestamp, objects hook, load-time callbacks, due timers, periodic-callback catch-up),
  // blocks leaving it are deactivated (objects hook). Blocks are emerged nearest to a centre
  // first (forceloaded ones before all); once generation has produced generation_budget
  // nodes only blocks that need no generation are still brought in, the others wait for the
  // next update. They are activated in the order of their block positions. Then unloads
  // inactive blocks idle longer than unload_timeout (saving them first). `dtime` ages the
  // idle blocks.
  void update_active_blocks(const std::vector<Vec3>& centres, double dtime);
  // Makes the blocks within active_block_range of one centre active at once, as the next
  // update_active_blocks would (emerged and activated where they are not yet), leaving the
  // rest of the active set alone: a player who just arrived acts on a world that is there.
  void activate_around(Vec3 centre);
  // Loads or generates one block and makes it active at once; nullptr where no block can be
  // had. The next update_active_blocks keeps it only when it lies in its area.
  MapBlock* activate_block_now(Pos blockpos);
  // Keeps a block active without a player near (counted: each call needs a free).
  void forceload_block(Pos blockpos);
  void forceload_free_block(Pos blockpos);
  std::vector<Pos> forceloaded_blocks() const;
  // Writes the blocks whose modified state is Needed; returns how many were written.
  int save_dirty();
  // Writes every modified block (also those only to be written at unload).
  int save_all();

  // Hooks for the objects layer.
  std::function<void(Pos blockpos, double dtime_s)> on_block_activated;  // after loading
  std::function<void(Pos blockpos)> on_block_deactivating;  // before leaving the active set
  std::function<void(Pos pos)> on_neighbour_changed;  // a node changed at pos (set/remove,
                                                       // liquid flow)
  std::function<int(Pos blockpos)> count_active_objects;  // for periodic callbacks
  RayObjectHits ray_objects;                               // objects joining ray casts
  // Hooks for what players see change: one node written (set, swap, remove, liquid flow;
  // with what it holds now), and nodes of a generated block written in bulk (voxel
  // manipulator writes, generation reaching into a neighbour: once per block and write).
  std::function<void(Pos pos, MapNode node)> on_node_written;
  std::function<void(Pos blockpos)> on_block_written;

  // ---- Periodic and load-time node callbacks ----
  // Runs the periodic callbacks that are due over the active blocks.
  void step_abms(double dtime);

  // ---- Liquids ----
  // Processes up to `max_nodes` queued liquid positions (one pass); returns how many.
  int step_liquids(int max_nodes = 10000);
  void queue_liquid(Pos p);
  size_t liquid_queue_size() const { return liquid_queue_.size(); }
  // Queues the liquid nodes in the box that may flow.
  void queue_liquids_in(const Box& box);

  // ---- Light ----
  // Light at a position for a time of day (0 and 1 midnight, 0.5 noon): the day light at
  // noon, the night light (light sources only) at midnight, a smooth blend between; at least
  // the node's own light_source. Nothing when not loaded.
  std::optional<int> get_node_light(Pos p, double time_of_day) const;
  // The sunlight part only, scaled the same way.
  std::optional<int> get_natural_light(Pos p, double time_of_day) const;
  // Light from light sources only.
  std::optional<int> get_artificial_light(Pos p) const;
  // The share of day light at a time of day: 1 from 6:30 to 17:30, 0 from 19:30 to 4:30,
  // a smoothstep between.
  static double daynight_ratio(double time_of_day);
  // Recomputes light in the box (and wherever it changes because of it); nodes of the box
  // that carry no light get 0 in param1.
  void update_lighting(Pos p1, Pos p2);

  // ---- Area queries (loaded blocks only) ----
  // The nearest matching node: shells of growing cube radius (0 only with search_center),
  // within a shell by distance, ties by z, y, x. `names` takes names and "group:x".
  std::optional<Pos> find_node_near(Pos center, int radius, const std::vector<std::string>& names,
                                    bool search_center = false) const;
  // Throws std::length_error for boxes of more than 4096000 nodes.
  AreaNodes find_nodes_in_area(Pos p1, Pos p2, const std::vector<std::string>& names) const;
  // Matching nodes with "air" directly above.
  std::vector<Pos> find_nodes_in_area_under_air(Pos p1, Pos p2,
                                                const std::vector<std::string>& names) const;
  // Ids matched by names and "group:x" entries ("air", "ignore" and kept unknown names too).
  std::vector<bool> content_filter(const std::vector<std::string>& names) const;
  // True when every node the segment passes through is air; otherwise the first blocking
  // position goes to `blocking`.
  bool line_of_sight(Vec3 p1, Vec3 p2, Pos* blocking = nullptr) const;

  // Content tables are rebuilt from the registry whenever it changed; this forces it (for
  // definitions changed in place through the registry's mutable access).
  void invalidate_content_tables();

  // Serialisation of one block (used by the map for the store; public for tools and tests).
  std::string serialize_block(const MapBlock& block) const;
  // nullptr with `error` set when the bytes are corrupt or from a newer format.
  std::unique_ptr<MapBlock> deserialize_block(Pos blockpos, std::string_view bytes,
                                              std::string* error);

  // ---- Internal (used by VoxelManip, Raycast and the node box helpers) ----
  struct Tables;
  const Tables& tables() const;
  // Sets every entry of `buf` (its area must be set) from the loaded generated blocks,
  // "ignore" elsewhere.
  void copy_to_buffer(VoxelBuffer& buf) const;
  // Writes every non-ignore entry of `buf` into existing blocks (no callbacks; metadata and
  // timers kept); relights what changed when `light`; queues the liquids written, replaced or
  // changed.
  void write_from_buffer(const VoxelBuffer& buf, bool light);
  // The box of the entries of `buf` whose writing would change how light behaves there
  // (empty when none would).
  Box light_changes(const VoxelBuffer& buf) const;

 private:
  friend class NodeMetaRef;
  friend class NodeTimerRef;
  friend class VoxelManip;

  // The block index in front of the hash map: a direct-mapped table by block position (each
  // entry knows whether its block is generated, so a read does not touch the block's header)
  // and the last generated block found. Entries follow every insertion, replacement, removal
  // and generation of a block.
  struct BlockCache {
    Pos pos{INT32_MIN, INT32_MIN, INT32_MIN};
    MapBlock* block = nullptr;
    bool generated = false;
  };
  static constexpr size_t kBlockCacheSize = 4096;
  static size_t cache_slot(Pos bp) {
    return (uint32_t(bp.x) * 73856093u ^ uint32_t(bp.y) * 19349663u ^ uint32_t(bp.z) * 83492791u) &
           (kBlockCacheSize - 1);
  }
  // Loaded and generated blocks only.
  __attribute__((always_inline)) MapBlock* find_block(Pos blockpos) const {
    if (blockpos == last_.pos) return last_.block;
    const BlockCache& c = cache_[cache_slot(blockpos)];
    if (c.block && c.pos == blockpos) {
      if (!c.generated) return nullptr;
      last_ = c;
      return c.block;
    }
    return find_block_slow(blockpos);
  }
  MapBlock* find_block_slow(Pos blockpos) const;
  MapBlock* find_any_block(Pos blockpos) const;  // also not yet generated ones
  void forget_cached(Pos blockpos);              // after a block's entry changed
  MapBlock* block_for_write(Pos p);          // emerges; nullptr when unavailable
  bool block_in_map(Pos blockpos) const;     // some node of the block is inside the limits
  std::unique_ptr<MapBlock> read_stored(Pos blockpos, bool* unreadable);
  MapBlock* insert_block(std::unique_ptr<MapBlock> block);
  void erase_block(Pos blockpos);
  void generate(Pos blockpos);
  void finish_generation(MapBlock& block);
  bool set_node_impl(Pos p, MapNode n, bool run_callbacks, bool keep_meta);
  // Queues the liquids that a node change at p (in block b, from `old_node`) may set moving.
  void queue_liquids_around(const MapBlock& b, Pos p, MapNode old_node);
  ContentId unknown_name_id(const std::string& name);

  // Activation.
  void activate_block(MapBlock& block);
  void deactivate_block(Pos blockpos);
  // Counts the block at `bp` (loaded as `block`, or not loaded) among the active ones.
  void set_active(Pos bp, MapBlock* block);
  void unload_idle(double dtime);
  // Starts the block's idle time at the idle clock (it was active or written just now).
  void reset_idle(MapBlock& b);
  void save_blocks(bool all);
  void run_block_timers(Pos blockpos, double dtime);
  void run_lbms(Pos blockpos, double dtime_s);
  // chance_of: per registered periodic callback its 1-in-N for this run, 0 = not run.
  // The content ids that one of the periodic callbacks due in a run names: marked by id,
  // and listed.
  struct DueIds {
    std::vector<uint8_t> by_id;
    std::vector<ContentId> ids;
  };
  DueIds abm_due_ids(const std::vector<int>& chance_of) const;
  // Runs the callbacks with a chance in `chance_of` (0: not due) on one block's nodes.
  void run_abms_on_block(Pos blockpos, const std::vector<int>& chance_of, const DueIds& due);

  // Light (map_light.cpp).
 public:
  struct LightWork;  // the flood's reusable buffers
 private:
  uint8_t effective_light(MapNode n) const;  // day | night << 4 a node gives off / holds
  // Relights `area`; `old_shell` holds the light its outermost nodes had before the change
  // (effective light, in for_each_shell_node order). With `clear_dark`, nodes that carry no
  // light get 0 in param1 (elsewhere their param1 is left as it is).
  void relight(const Box& area, const std::vector<uint8_t>& old_shell, bool clear_dark = false);
  void relight_node(Pos p, MapNode old_node);
  void capture_shell_light(const Box& area, std::vector<uint8_t>& out) const;
  LightWork& light_work();

  // Liquids.
  void process_liquid(Pos p);

  // Periodic callbacks.
  void build_callback_tables();

  ContentRegistry& content_;
  Log& log_;
  BlockStore* store_;
  MapOptions options_;
  Random random_;
  double game_time_ = 0;

  std::unordered_map<Pos, std::unique_ptr<MapBlock>, PosHash> blocks_;
  std::unordered_set<Pos, PosHash> unreadable_;
  mutable std::array<BlockCache, kBlockCacheSize> cache_{};
  mutable BlockCache last_;  // holds a generated block or nothing
  size_t erase_epoch_ = 0;  // bumped whenever a block leaves memory

  std::set<Pos> active_;
  std::vector<std::pair<Pos, int64_t>> want_buffer_;  // update_active_blocks' wanted blocks
  // The seconds unload_idle has aged the blocks by, and each wait of an inactive block for its
  // unloading (the clock when it began, the block), in the order they began.
  double idle_clock_ = 0;
  std::deque<std::pair<double, Pos>> idle_waits_;
  std::map<Pos, int> forceloaded_;
  std::function<void(Map&, Pos)> generator_;
  int generating_ = 0;  // >0 while the generator runs: missing blocks are not generated then
  uint64_t generated_blocks_ = 0;  // blocks finished by generation, for the generation budget

  static constexpr int kMaxCallbackDepth = 200;
  int callback_depth_ = 0;                     // set_node calls nested in node callbacks
  std::unordered_set<Pos, PosHash> destructing_;  // positions whose on_destruct is running

  std::unordered_map<std::string, ContentId> unknown_ids_;  // names kept from stored blocks
  std::unordered_map<ContentId, std::string> unknown_names_;
  ContentId next_unknown_id_ = 0xFFFE;

  std::unique_ptr<LightWork> light_work_;
  mutable std::unique_ptr<Tables> tables_;
  mutable size_t tables_key_[3] = {0, 0, 0};

  std::deque<Pos> liquid_queue_;
  std::unordered_set<Pos, PosHash> liquid_queued_;
  std::vector<Pos> deferred_liquids_;  // viscous liquids waiting for their pass
  uint64_t liquid_pass_ = 0;

  std::vector<double> abm_timers_;  // per registered periodic callback
};

}  // namespace engine
