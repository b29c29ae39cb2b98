/*
 * Keeps the loaded map blocks and serves node, metadata, timer and activation work on them, backed
 * by an optional store. A block is sought in memory, then in the store, then from the generator;
 * emerge_block is the path that tries all three. Node writes meet in set_node_impl, which
 * destructs the old node, writes, relights, queues liquids and then runs the remaining callbacks.
 * Callbacks may change or drop blocks, so code that needs a block after one looks it up again. On
 * each step update_active_blocks swaps the active set, brings in a bounded number of new blocks,
 * and finally saves and drops idle ones.
 */
#include "engine/world/map.h"

#include <algorithm>
#include <stdexcept>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/world/block_store.h"
#include "engine/world/map_light.h"
#include "engine/world/map_tables.h"

namespace engine {

namespace {

std::string pos_text(Pos p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
}

const std::string kEmptyString;

}  // namespace

Map::Map(ContentRegistry& content, Log& log, BlockStore* store, MapOptions options)
    : content_(content), log_(log), store_(store), options_(options), random_(options.seed) {}

Map::~Map() = default;


// ---------------------------------------------------------------------------------------
// Content tables

void Map::invalidate_content_tables() { tables_.reset(); }

// Builds the per-id lookup tables on first use and keeps them until the key changes or
// invalidate_content_tables drops them. The key is the registry's generation plus the counts of
// periodic and load-time callbacks. A rebuild destroys the old tables, so a returned reference
// must not be held across anything that can register content.
const Map::Tables& Map::tables() const {
  // Before the freeze definitions may still change: rebuild when the registry did.
  const size_t key[3] = {size_t(content_.generation()), content_.abms().size(), content_.lbms().size()};
  if (tables_ && std::equal(key, key + 3, tables_key_)) return *tables_;
  std::copy(key, key + 3, tables_key_);
  auto t = std::make_unique<Tables>();
  const size_t N = Tables::N;
  t->max_id = content_.max_content_id();
  t->carries.assign(N, 0);
  t->sun.assign(N, 0);
  t->source.assign(N, 0);
  t->walkable.assign(N, 0);
  t->pointable.assign(N, 0);
  t->floodable.assign(N, 0);
  t->liquid.assign(N, kLiquidNone);
  t->range.assign(N, 8);
  t->viscosity.assign(N, 0);
  t->renewable.assign(N, 0);
  // CONTENT_IGNORE here means that no such liquid form is known.
  t->liquid_source.assign(N, CONTENT_IGNORE);
  t->liquid_flowing.assign(N, CONTENT_IGNORE);
  auto fill = [&](size_t id, const NodeDef& d) {
    t->sun[id] = d.sunlight_propagates;
    // Sunlight passing implies carrying light, but not the reverse: a node with paramtype "light"
    // can hold light and still stop direct sun.
    t->carries[id] = d.sunlight_propagates || d.paramtype == "light";
    t->source[id] = uint8_t(std::clamp(d.light_source, 0, 14));
    t->walkable[id] = d.walkable;
    t->pointable[id] = d.pointable;
    t->floodable[id] = d.floodable;
    if (d.liquidtype == "source" || d.liquidtype == "flowing") {
      // A liquid that names no usable alternative of its own kind stands for itself, so a source
      // always has a source id and a flowing node a flowing id. The other kind may stay
      // CONTENT_IGNORE.
      ContentId src = CONTENT_IGNORE, flo = CONTENT_IGNORE;
      if (!d.liquid_alternative_source.empty())
        content_.try_get_content_id(content_.resolve_alias(d.liquid_alternative_source), src);
      if (!d.liquid_alternative_flowing.empty())
        content_.try_get_content_id(content_.resolve_alias(d.liquid_alternative_flowing), flo);
      bool is_source = d.liquidtype == "source";
      if (is_source && src == CONTENT_IGNORE) src = ContentId(id);
      if (!is_source && flo == CONTENT_IGNORE) flo = ContentId(id);
      t->liquid[id] = is_source ? kLiquidSource : kLiquidFlowing;
      t->liquid_source[id] = src;
      t->liquid_flowing[id] = flo;
      t->range[id] = uint8_t(std::clamp(d.liquid_range, 0, 8));
      t->viscosity[id] = uint8_t(std::clamp(d.liquid_viscosity, 0, 255));
      t->renewable[id] = d.liquid_renewable;
    }
  };
  const NodeDef& unknown = content_.node_def(CONTENT_UNKNOWN);
  // Ids above the registered range, which include those unknown_name_id hands out, take the
  // definition of the unknown node, so these tables can be read for them without a range check.
  for (size_t id = 0; id < N; ++id) fill(id, id <= t->max_id ? content_.node_def(ContentId(id)) : unknown);
  // Air and ignore behave the same whatever their definitions say.
  t->carries[CONTENT_AIR] = t->sun[CONTENT_AIR] = 1;
  t->source[CONTENT_AIR] = 0;
  t->walkable[CONTENT_AIR] = t->pointable[CONTENT_AIR] = 0;
  t->floodable[CONTENT_AIR] = 1;
  t->liquid[CONTENT_AIR] = kLiquidNone;
  t->carries[CONTENT_IGNORE] = t->sun[CONTENT_IGNORE] = t->source[CONTENT_IGNORE] = 0;
  t->pointable[CONTENT_IGNORE] = t->floodable[CONTENT_IGNORE] = 0;
  // Ignore is the odd one out: it blocks movement like a walkable node, yet can be neither pointed
  // at nor flooded.
  t->walkable[CONTENT_IGNORE] = 1;
  t->liquid[CONTENT_IGNORE] = kLiquidNone;

  // The class byte packs what the hot paths test together, so it has to be filled after the air
  // and ignore overrides above. The light source sits in the upper four bits, which is why it was
  // clamped: 14 << 4 is 224 and still fits a byte.
  t->cls.assign(N, 0);
  for (size_t id = 0; id < N; ++id)
    t->cls[id] = uint8_t((t->carries[id] ? kClassCarries : 0) | (t->sun[id] ? kClassSun : 0) |
                         (t->liquid[id] != kLiquidNone ? kClassLiquid : 0) | (t->source[id] << 4));

  for (size_t id = 0; id <= t->max_id; ++id) {
    const NodeDef& d = content_.node_def(ContentId(id));
    // Only nodes that connect to something get an entry, so a reader must cope with a missing id.
    // content_filter does not use the tables, so calling it during the build cannot recurse.
    if (!d.connects_to.empty()) t->connects.emplace(ContentId(id), content_filter(d.connects_to));
  }

  // Periodic callbacks.
  const auto& abms = content_.abms();
  // These lists reach only to max_id, unlike the arrays of N entries above: an id from
  // unknown_name_id lies past their end and must be checked before indexing.
  t->abms_for_id.assign(size_t(t->max_id) + 1, {});
  for (size_t k = 0; k < abms.size(); ++k) {
    const AbmDef& def = *abms[k];
    Tables::Abm a;
    a.def = &def;
    std::vector<bool> match = content_filter(def.nodenames);
    // The flag separates "no neighbour condition" from a condition whose names match nothing; the
    // filter alone would be all false in the second case and empty in the first.
    a.has_neighbours = !def.neighbors.empty();
    if (a.has_neighbours) a.neighbours = content_filter(def.neighbors);
    a.has_without = !def.without_neighbors.empty();
    if (a.has_without) a.without = content_filter(def.without_neighbors);
    // The number stored is the callback's index in t->abms, which is filled in the same order, so
    // the list for an id is ascending in registration order.
    for (size_t id = 0; id <= t->max_id; ++id)
      if (match[id]) t->abms_for_id[id].push_back(int(k));
    t->abms.push_back(std::move(a));
  }
  // Load-time callbacks.
  const auto& lbms = content_.lbms();
  t->lbms_for_id.assign(size_t(t->max_id) + 1, {});
  for (size_t k = 0; k < lbms.size(); ++k) {
    const LbmDef& def = *lbms[k];
    std::vector<bool> match = content_filter(def.nodenames);
    for (size_t id = 0; id <= t->max_id; ++id)
      if (match[id]) t->lbms_for_id[id].push_back(int(k));
    t->lbms.push_back({&def});
    // Only callbacks that run once per block are named here. finish_generation copies the list
    // into new blocks as already applied.
    if (!def.run_at_every_load) t->lbm_names.push_back(def.name);
  }
  // Sorting comes first because std::unique drops only adjacent duplicates.
  std::sort(t->lbm_names.begin(), t->lbm_names.end());
  t->lbm_names.erase(std::unique(t->lbm_names.begin(), t->lbm_names.end()), t->lbm_names.end());
  tables_ = std::move(t);
  return *tables_;
}

// Turns a list of node names, aliases and groups into one flag per content id. An empty list, or
// names that nobody knows, gives a filter that matches nothing.
std::vector<bool> Map::content_filter(const std::vector<std::string>& names) const {
  std::vector<bool> out(Tables::N, false);
  for (const std::string& name : names) {
    if (name.rfind("group:", 0) == 0) {
      // "group:a,b" asks for every one of the groups; the registry answers it.
      for (ContentId id : content_.content_ids_of({name})) out[id] = true;
      continue;
    }
    ContentId id = content_id(name);
    // content_id answers CONTENT_IGNORE for a name it cannot find. Without this test a misspelt
    // name would match ignore nodes; only the literal "ignore" may.
    if (id != CONTENT_IGNORE || name == "ignore") out[id] = true;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Names

std::string Map::node_name(ContentId id) const {
  // Unregistered names are looked up first, so a node loaded under such a name gives that name
  // back instead of whatever the registry says for its id.
  auto it = unknown_names_.find(id);
  if (it != unknown_names_.end()) return it->second;
  return content_.get_name(id);
}

// Resolves the three built-in names, then aliases and registered nodes, then the unregistered
// names met so far. Failure is reported as CONTENT_IGNORE, which looks the same as asking for
// "ignore"; the setters by name therefore refuse both.
ContentId Map::content_id(std::string_view name) const {
  if (name == "air") return CONTENT_AIR;
  if (name == "ignore") return CONTENT_IGNORE;
  if (name == "unknown") return CONTENT_UNKNOWN;
  ContentId id;
  std::string resolved = content_.resolve_alias(name);
  if (content_.try_get_content_id(resolved, id)) return id;
  auto it = unknown_ids_.find(resolved);
  if (it != unknown_ids_.end()) return it->second;
  return CONTENT_IGNORE;
}

const NodeDef& Map::node_def(ContentId id) const { return content_.node_def(id); }

// Gives an unregistered node name an id of its own so that the name survives in memory. Ids are
// taken downwards towards the registered ones; when the two meet, further names share
// CONTENT_UNKNOWN and are not remembered. A name met again returns its first id, so the warning
// appears once per name.
ContentId Map::unknown_name_id(const std::string& name) {
  auto it = unknown_ids_.find(name);
  if (it != unknown_ids_.end()) return it->second;
  if (next_unknown_id_ <= content_.max_content_id()) return CONTENT_UNKNOWN;  // id space spent
  ContentId id = next_unknown_id_--;
  unknown_ids_.emplace(name, id);
  unknown_names_.emplace(id, name);
  log_.warning("map holds nodes of the unregistered name \"" + name + "\"; they are kept as unknown nodes");
  return id;
}

// ---------------------------------------------------------------------------------------
// Blocks

MapBlock* Map::find_any_block(Pos bp) const {
  // Each position maps to one cache slot that other positions can share, so the stored position
  // must be compared and a miss simply overwrites the slot. The block pointer is tested too, since
  // an empty slot also holds some position. Blocks that are not generated yet are returned as
  // well, and absent blocks are not cached.
  BlockCache& c = cache_[cache_slot(bp)];
  if (c.block && c.pos == bp) return c.block;
  auto it = blocks_.find(bp);
  if (it == blocks_.end()) return nullptr;
  c.pos = bp;
  c.block = it->second.get();
  c.generated = c.block->generated;
  return c.block;
}

MapBlock* Map::find_block_slow(Pos bp) const {
  MapBlock* b = find_any_block(bp);
  if (!b || !b->generated) return nullptr;
  // The call above has just hit or filled this slot, so it is known to describe bp and can be
  // copied as the last block used.
  last_ = cache_[cache_slot(bp)];
  return b;
}

// Clears both cached copies of a block. It must run before the block is freed and whenever its
// generated flag changes, because the caches hold a raw pointer and a copy of that flag.
void Map::forget_cached(Pos bp) {
  BlockCache& c = cache_[cache_slot(bp)];
  if (c.pos == bp) c = BlockCache{};
  if (last_.pos == bp) last_ = BlockCache{};
}

MapBlock* Map::get_block(Pos bp) { return find_block(bp); }
const MapBlock* Map::get_block(Pos bp) const { return find_block(bp); }

bool Map::is_block_unreadable(Pos bp) const { return unreadable_.count(bp) != 0; }

std::vector<Pos> Map::loaded_blocks() const {
  std::vector<Pos> out;
  for (const auto& [p, b] : blocks_)
    if (b->generated) out.push_back(p);
  // Sorted so that callers do not depend on the iteration order of blocks_.
  std::sort(out.begin(), out.end());
  return out;
}

// Takes ownership and destroys any block held at the same position, so older pointers to that one
// dangle afterwards.
MapBlock* Map::insert_block(std::unique_ptr<MapBlock> block) {
  Pos bp = block->pos;
  MapBlock* raw = block.get();
  forget_cached(bp);  // a block it replaces may be cached
  // A position can be active while its block is not loaded. The flag has to be set before
  // reset_idle, which would otherwise queue an active block for unloading.
  raw->active = active_.count(bp) != 0;
  blocks_[bp] = std::move(block);
  cache_[cache_slot(bp)] = {bp, raw, raw->generated};
  reset_idle(*raw);
  return raw;
}

// Drops the block without saving it; unsaved changes are gone, so unload_idle writes first. The
// epoch rises with each call, which lets a caller see that block pointers may have gone stale.
void Map::erase_block(Pos bp) {
  forget_cached(bp);
  blocks_.erase(bp);
  ++erase_epoch_;
}

// A null result has two meanings: with *unreadable false there is no store or nothing was stored,
// and generating is fine; with it true the bytes exist but cannot be parsed.
std::unique_ptr<MapBlock> Map::read_stored(Pos bp, bool* unreadable) {
  *unreadable = false;
  if (!store_) return nullptr;
  std::optional<std::string> bytes = store_->load(bp);
  if (!bytes) return nullptr;
  std::string error;
  std::unique_ptr<MapBlock> b = deserialize_block(bp, *bytes, &error);
  if (!b) {
    log_.error("map block " + pos_text(bp) + " cannot be read (" + error +
               "); it is left untouched in the store and not used");
    // From here on load_block and emerge_block refuse the position, so no freshly generated block
    // can be saved over the damaged bytes.
    unreadable_.insert(bp);
    *unreadable = true;
    return nullptr;
  }
  // It matches the store at this point, so unloading it unchanged costs no write.
  b->modified = BlockModified::Clean;
  return b;
}

// With a limit of 100, block 6 covers nodes 96 to 111 and is usable, block 7 starts at 112 and is
// not. On the other side block -7 covers -112 to -97 and is still usable.
bool Map::block_in_map(Pos bp) const {
  // A block is usable when any of its nodes lies inside the limits.
  const int32_t limit = options_.map_limit;
  auto ok = [&](int32_t c) {
    const int64_t lo = int64_t(c) * kBlockSize, hi = lo + kBlockSize - 1;  // any block position
    return hi >= -limit && lo <= limit;
  };
  return ok(bp.x) && ok(bp.y) && ok(bp.z);
}

// Brings a block in from memory or the store but never generates. A stored block that was not
// generated yet is kept in memory, though the caller gets null for it.
MapBlock* Map::load_block(Pos bp) {
  if (!block_in_map(bp) || unreadable_.count(bp)) return nullptr;
  if (MapBlock* b = find_any_block(bp)) return b->generated ? b : nullptr;
  bool unreadable = false;
  std::unique_ptr<MapBlock> sb = read_stored(bp, &unreadable);
  if (!sb) return nullptr;
  MapBlock* b = insert_block(std::move(sb));
  return b->generated ? b : nullptr;
}

// Like load_block, but makes the block when it does not exist. Null remains possible: outside the
// limits, for unreadable blocks, and for blocks not yet generated while a generator is running.
MapBlock* Map::emerge_block(Pos bp) {
  if (!block_in_map(bp) || unreadable_.count(bp)) return nullptr;
  MapBlock* b = find_any_block(bp);
  if (b && b->generated) return b;
  // A partly filled block in memory skips the store, since reading the stored one would replace it
  // and lose what neighbours wrote into it.
  if (!b) {
    bool unreadable = false;
    std::unique_ptr<MapBlock> sb = read_stored(bp, &unreadable);
    if (unreadable) return nullptr;
    if (sb) {
      b = insert_block(std::move(sb));
      if (b->generated) return b;
    }
  }
  // A generator looking around its chunk never sets off another generation.
  if (generating_ > 0) return nullptr;
  generate(bp);
  // The generator works on the map itself and may have inserted or replaced this block, so the
  // earlier pointer is not used again.
  b = find_any_block(bp);
  if (b && b->generated) return b;
  // Nothing made it: the block becomes air (what a not yet generated block already holds
  // from its neighbours is kept).
  if (!b) b = insert_block(std::make_unique<MapBlock>(bp));
  for (int i = 0; i < kBlockVolume; ++i)
    if (b->content[i] == CONTENT_IGNORE) b->set(i, MapNode{CONTENT_AIR, 0, 0});
  // Marks the block generated before relighting, as find_block answers null for blocks that are
  // not.
  finish_generation(*b);
  // Until now the whole block counted as open sky.
  Box box(block_origin(bp), block_origin(bp) + Pos{15, 15, 15});
  relight(box, std::vector<uint8_t>(shell_volume(box), 0x0F));
  return find_block(bp);
}

// Turns a filled block into a usable one. The count it raises is what update_active_blocks
// measures its generation budget by.
void Map::finish_generation(MapBlock& b) {
  ++generated_blocks_;
  b.generated = true;
  // The cache slot holds a copy of the old flag and would keep hiding the block.
  forget_cached(b.pos);
  // A fresh block counts as having had the run-once load callbacks, which are meant for older
  // blocks.
  b.applied_lbms = tables().lbm_names;
  b.mark_modified(BlockModified::Needed);
  reset_idle(b);
}

// While the counter is above zero, emerge_block does not start another generation. A failing
// generator is logged and not passed on, so the caller continues and emerge_block fills the gaps
// with air.
void Map::generate(Pos bp) {
  if (!generator_) return;
  ++generating_;
  try {
    generator_(*this, bp);
  } catch (const std::exception& e) {
    log_.error("map generation of block " + pos_text(bp) + " failed: " + e.what());
  }
  --generating_;
}

void Map::set_chunk_generator(std::function<void(Map&, Pos)> generator) {
  generator_ = std::move(generator);
}

// Takes node positions in any corner order and emerges every block the box touches. A failed block
// is reported and makes the result false, but the rest are still tried. For corners (0,0,0) and
// (16,0,0) two blocks are touched, and progress sees 1 and then 0 remaining.
bool Map::emerge_area(Pos p1, Pos p2, const std::function<void(Pos, int, bool)>& progress) {
  Box nb = Box::sorted(p1, p2);
  Box bb(block_pos(nb.min), block_pos(nb.max));
  int remaining = int(std::min<int64_t>(bb.volume(), INT32_MAX));
  bool all = true;
  for (int32_t z = bb.min.z; z <= bb.max.z; ++z)
    for (int32_t y = bb.min.y; y <= bb.max.y; ++y)
      for (int32_t x = bb.min.x; x <= bb.max.x; ++x) {
        bool ok = emerge_block({x, y, z}) != nullptr;
        all = all && ok;
        --remaining;
        if (progress) progress({x, y, z}, remaining, ok);
      }
  return all;
}

// The common entry for changes: it may load or generate the block, and postpones its unloading.
// Null means that the position is out of bounds or no usable block can be had, so callers must
// give up the write.
MapBlock* Map::block_for_write(Pos p) {
  if (!is_valid_position(p)) return nullptr;
  MapBlock* b = emerge_block(block_pos(p));
  if (b) reset_idle(*b);
  return b;
}

// Takes block positions, not node positions. Changes in loaded blocks are discarded, and a deleted
// block will be generated anew when next needed.
void Map::delete_blocks(Pos bp1, Pos bp2) {
  Box bb = Box::sorted(bp1, bp2);
  // Gathered first because deactivation runs a callback and erasing changes blocks_, either of
  // which would upset a loop over it. Deactivation precedes erasing so that the callback still
  // finds the block.
  std::vector<Pos> loaded;
  for (const auto& [p, b] : blocks_)
    if (bb.contains(p)) loaded.push_back(p);
  std::sort(loaded.begin(), loaded.end());
  for (Pos p : loaded) {
    if (active_.count(p)) deactivate_block(p);
    erase_block(p);
  }
  if (store_) {
    // Small boxes position by position; large ones through the store's list.
    if (bb.volume() <= 4096) {
      for (int32_t z = bb.min.z; z <= bb.max.z; ++z)
        for (int32_t y = bb.min.y; y <= bb.max.y; ++y)
          for (int32_t x = bb.min.x; x <= bb.max.x; ++x) store_->remove({x, y, z});
    } else {
      for (Pos p : store_->list())
        if (bb.contains(p)) store_->remove(p);
    }
  }
  // With the damaged bytes removed, these positions may be generated again.
  for (auto it = unreadable_.begin(); it != unreadable_.end();)
    it = bb.contains(*it) ? unreadable_.erase(it) : std::next(it);
}

// ---------------------------------------------------------------------------------------
// Nodes

Node Map::get_node(Pos p) const { return to_node(get_node_raw(p)); }

const NodeDef& Map::get_node_def(Pos p) const { return node_def(get_node_raw(p).id); }

// Neither loads nor generates: nullopt means out of bounds or no generated block in memory.
std::optional<Node> Map::get_node_or_nil(Pos p) const {
  if (!is_valid_position(p)) return std::nullopt;
  const MapBlock* b = find_block(block_pos(p));
  if (!b) return std::nullopt;
  return to_node(b->get(MapBlock::index_of(p)));
}

bool Map::set_node(Pos p, const Node& node) {
  ContentId id = content_id(node.name);
  if (id == CONTENT_IGNORE) {
    log_.error("set_node: \"" + node.name + "\" is not a registered node; " + pos_text(p) +
               " is left as it was");
    return false;
  }
  return set_node_impl(p, {id, node.param1, node.param2}, true, false);
}

bool Map::set_node(Pos p, MapNode node) { return set_node_impl(p, node, true, false); }

// Changes the node in place: no node callbacks run, and its metadata and timer stay, unlike with
// set_node.
bool Map::swap_node(Pos p, const Node& node) {
  ContentId id = content_id(node.name);
  if (id == CONTENT_IGNORE) {
    log_.error("swap_node: \"" + node.name + "\" is not a registered node; " + pos_text(p) +
               " is left as it was");
    return false;
  }
  return set_node_impl(p, {id, node.param1, node.param2}, false, true);
}

bool Map::swap_node(Pos p, MapNode node) { return set_node_impl(p, node, false, true); }

bool Map::remove_node(Pos p) { return set_node_impl(p, {CONTENT_AIR, 0, 0}, true, false); }

// Looks the name up once for the whole list. The result counts successful writes, so a position
// listed twice is set twice and counted twice, and positions that fail are passed over.
int Map::bulk_set_node(const std::vector<Pos>& positions, const Node& node) {
  ContentId id = content_id(node.name);
  if (id == CONTENT_IGNORE) {
    log_.error("bulk_set_node: \"" + node.name + "\" is not a registered node");
    return 0;
  }
  int n = 0;
  for (Pos p : positions) n += set_node_impl(p, {id, node.param1, node.param2}, true, false);
  return n;
}

// All node changes by position end here. False means nothing was written by this call, though
// on_destruct may already have run if the block cannot be had afterwards.
bool Map::set_node_impl(Pos p, MapNode n, bool run_callbacks, bool keep_meta) {
  if (n.id == CONTENT_IGNORE) return false;
  MapBlock* b = block_for_write(p);
  if (!b) return false;
  if (run_callbacks && callback_depth_ >= kMaxCallbackDepth) {
    // Callbacks that keep setting nodes from their callbacks would never end: past this depth
    // nodes are still set, their callbacks no longer run.
    log_.error("node callbacks nest deeper than " + std::to_string(kMaxCallbackDepth) + " at " +
               pos_text(p) + "; setting the node without callbacks");
    run_callbacks = false;
  }
  const int i = MapBlock::index_of(p);
  // Kept from before any callback, because after_destruct is handed the node as it was then.
  const MapNode before = b->get(i);
  // Lowers the depth on every way out, including the early return and exceptions thrown by
  // callbacks.
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  };
  std::optional<Depth> depth;
  if (run_callbacks) {
    depth.emplace(callback_depth_);
    const NodeDef& old_def = node_def(before.id);
    // A node being destructed is not destructed again by a change made from its own callback.
    if (old_def.on_destruct && !destructing_.count(p)) {
      destructing_.insert(p);
      try {
        old_def.on_destruct(p);
      } catch (...) {
        // The mark must go even when the callback throws, or later changes at this position would
        // skip on_destruct.
        destructing_.erase(p);
        throw;
      }
      destructing_.erase(p);
      // The callback may have changed anything, even unloaded blocks: look again.
      b = block_for_write(p);
      if (!b) return false;
    }
  }
  // Read again because on_destruct may have written here; light and liquids must be compared with
  // what is really being replaced.
  const MapNode cur = b->get(i);
  // When on_destruct replaced the node itself, that change already finished the old node.
  const bool old_still_there = cur.id == before.id;
  const Tables& t = tables();
  MapNode w = n;
  // A node that takes light the way the one before it did keeps its light and changes none
  // around it; otherwise the light is computed below.
  const bool same_light = ((t.cls[w.id] ^ t.cls[cur.id]) & kClassLightBits) == 0;
  // In a node that carries light param1 is the light, so the caller's value is ignored: over a
  // node of the same light class with param1 5, the new one gets 5. A node that carries none keeps
  // the param1 it was given.
  if (t.carries[w.id]) w.param1 = same_light ? cur.param1 : 0;
  b->set(i, w);
  if (!keep_meta) {
    if (!b->meta.empty()) b->meta.erase(uint16_t(i));
    if (!b->timers.empty()) b->timers.erase(uint16_t(i));
  }
  b->mark_modified();
  if (!same_light) {
    relight_node(p, cur);
    b = find_block(block_pos(p));  // the same block: relighting loads and drops none
  }
  queue_liquids_around(*b, p, cur);
  // Passes the node read back from the block, since its param1 may differ from the caller's after
  // relighting.
  if (on_node_written) on_node_written(p, b->get(i));
  if (run_callbacks) {
    const NodeDef& old_def = node_def(before.id);
    if (old_def.after_destruct && old_still_there) old_def.after_destruct(p, to_node(before));
    const NodeDef& new_def = node_def(n.id);
    if (new_def.on_construct) new_def.on_construct(p);
    if (on_neighbour_changed) on_neighbour_changed(p);
  }
  return true;
}

// Queues the changed node if liquid is or was there or could flow in, and each of the six
// neighbours that is liquid, since their flow may now differ.
void Map::queue_liquids_around(const MapBlock& b, Pos p, MapNode old_node) {
  const Tables& t = tables();
  const uint8_t* cls = t.cls.data();
  const int i = MapBlock::index_of(p);
  const ContentId now = b.content[i];
  if (((cls[now] | cls[old_node.id]) & kClassLiquid) || t.floodable[now]) queue_liquid(p);
  // Neighbours inside the same block are read directly.
  const int x = p.x & 15, y = p.y & 15, z = p.z & 15;
  const bool inner[6] = {x < 15, x > 0, y < 15, y > 0, z < 15, z > 0};
  // Index steps for +x, -x, +y, -y, +z and -z, in the order of inner. The inner test matters: at x
  // 15, y 2, z 0 the index is 47, and 48 would be (0,3,0), not the +x neighbour, which lies in the
  // next block.
  const int step[6] = {1, -1, 16, -16, 256, -256};
  for (int d = 0; d < 6; ++d) {
    const ContentId id = inner[d] ? b.content[i + step[d]] : get_node_raw(p + kSixDirs[d]).id;
    if (cls[id] & kClassLiquid) queue_liquid(p + kSixDirs[d]);
  }
}

// ---------------------------------------------------------------------------------------
// Metadata

const NodeMeta* Map::find_meta(Pos p) const {
  // The pointer returned below belongs to the block and goes stale when the entry or the block is
  // removed.
  if (!is_valid_position(p)) return nullptr;
  const MapBlock* b = find_block(block_pos(p));
  if (!b) return nullptr;
  auto it = b->meta.find(uint16_t(MapBlock::index_of(p)));
  return it == b->meta.end() ? nullptr : &it->second;
}

// Creates an empty entry if there is none, and marks the block modified up front because the
// caller writes through the pointer later.
NodeMeta* Map::meta_for_write(Pos p) {
  MapBlock* b = block_for_write(p);
  if (!b) return nullptr;
  b->mark_modified();
  return &b->meta[uint16_t(MapBlock::index_of(p))];
}

NodeMetaSnapshot Map::meta_snapshot(Pos p) const {
  const NodeMeta* m = find_meta(p);
  return m ? NodeMetaSnapshot(*m) : NodeMetaSnapshot();
}

static const NodeMeta& empty_meta() {
  static const NodeMeta kEmpty;  // immutable
  return kEmpty;
}

// The reference points into the stored metadata or at a shared empty string, so copy it before
// changing the metadata or letting the block go.
const std::string& NodeMetaRef::get_string(std::string_view key) const {
  const NodeMeta* m = map_->find_meta(pos_);
  return m ? m->get_string(key) : kEmptyString;
}
void NodeMetaRef::set_string(std::string_view key, std::string_view value) {
  // Clearing a field that cannot exist would otherwise create metadata, mark the block modified
  // and perhaps even generate it.
  if (value.empty() && !map_->find_meta(pos_)) return;
  if (NodeMeta* m = map_->meta_for_write(pos_)) m->set_string(key, value);
}
int64_t NodeMetaRef::get_int(std::string_view key) const { return text_field_int(get_string(key)); }
void NodeMetaRef::set_int(std::string_view key, int64_t value) {
  if (NodeMeta* m = map_->meta_for_write(pos_)) m->set_int(key, value);
}
double NodeMetaRef::get_float(std::string_view key) const {
  return text_field_float(get_string(key));
}
void NodeMetaRef::set_float(std::string_view key, double value) {
  if (NodeMeta* m = map_->meta_for_write(pos_)) m->set_float(key, value);
}
bool NodeMetaRef::contains(std::string_view key) const {
  const NodeMeta* m = map_->find_meta(pos_);
  return m && m->contains(key);
}
void NodeMetaRef::remove(std::string_view key) {
  if (!map_->find_meta(pos_)) return;
  if (NodeMeta* m = map_->meta_for_write(pos_)) m->remove(key);
}
void NodeMetaRef::mark_as_private(std::string_view key, bool is_private) {
  if (NodeMeta* m = map_->meta_for_write(pos_)) m->mark_as_private(key, is_private);
}
NodeMetaTable NodeMetaRef::to_table() const {
  const NodeMeta* m = map_->find_meta(pos_);
  return (m ? *m : empty_meta()).to_table();
}
void NodeMetaRef::from_table(NodeMetaTable table) {
  if (NodeMeta* m = map_->meta_for_write(pos_)) m->from_table(std::move(table));
}
Inventory& NodeMetaRef::inventory() {
  // Asking for the inventory counts as a write, even if it is only read. A reference cannot be
  // null, hence the exception when there is no block.
  NodeMeta* m = map_->meta_for_write(pos_);
  if (!m) throw std::out_of_range("no map block can be had at " + pos_text(pos_));
  return m->inventory();
}
const NodeMeta* NodeMetaRef::get() const { return map_->find_meta(pos_); }

std::vector<Pos> Map::find_nodes_with_meta(Pos p1, Pos p2) const {
  Box box = Box::sorted(p1, p2);
  std::vector<Pos> out;
  Box bb(block_pos(box.min), block_pos(box.max));
  // Walks whichever is smaller: a box of 10 by 10 by 10 blocks with 200 loaded goes through the
  // 200, not through 1000 lookups. Only generated blocks in memory are searched either way.
  if (bb.volume() > int64_t(blocks_.size())) {
    for (const auto& [bp, b] : blocks_) {
      if (!b->generated || !bb.contains(bp)) continue;
      for (const auto& [i, m] : b->meta) {
        Pos p = b->node_pos(i);
        // meta_for_write can leave empty entries behind, which do not count as metadata.
        if (box.contains(p) && !m.empty()) out.push_back(p);
      }
    }
  } else {
    for (int32_t z = bb.min.z; z <= bb.max.z; ++z)
      for (int32_t y = bb.min.y; y <= bb.max.y; ++y)
        for (int32_t x = bb.min.x; x <= bb.max.x; ++x) {
          const MapBlock* b = find_block({x, y, z});
          if (!b) continue;
          for (const auto& [i, m] : b->meta) {
            Pos p = b->node_pos(i);
            if (box.contains(p) && !m.empty()) out.push_back(p);
          }
        }
  }
  // Gives both walks the same order of results.
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------------------
// Timers

std::optional<NodeTimer> Map::find_timer(Pos p) const {
  if (!is_valid_position(p)) return std::nullopt;
  const MapBlock* b = find_block(block_pos(p));
  if (!b) return std::nullopt;
  auto it = b->timers.find(uint16_t(MapBlock::index_of(p)));
  if (it == b->timers.end()) return std::nullopt;
  return it->second;
}

bool Map::set_timer(Pos p, NodeTimer timer) {
  MapBlock* b = block_for_write(p);
  if (!b) return false;
  b->timers[uint16_t(MapBlock::index_of(p))] = timer;
  b->mark_modified();
  return true;
}

// Looks only at blocks in memory, so stopping a timer never loads or generates one.
void Map::stop_timer(Pos p) {
  if (!is_valid_position(p)) return;
  MapBlock* b = find_block(block_pos(p));
  if (!b) return;
  if (b->timers.erase(uint16_t(MapBlock::index_of(p)))) b->mark_modified();
}

void NodeTimerRef::start(double timeout) { map_->set_timer(pos_, {timeout, 0}); }
void NodeTimerRef::set(double timeout, double elapsed) { map_->set_timer(pos_, {timeout, elapsed}); }
void NodeTimerRef::stop() { map_->stop_timer(pos_); }
bool NodeTimerRef::is_started() const { return map_->find_timer(pos_).has_value(); }
double NodeTimerRef::get_timeout() const {
  auto t = map_->find_timer(pos_);
  return t ? t->timeout : 0;
}
double NodeTimerRef::get_elapsed() const {
  auto t = map_->find_timer(pos_);
  return t ? t->elapsed : 0;
}

// ---------------------------------------------------------------------------------------
// Activation, unloading, saving

void Map::forceload_block(Pos bp) { ++forceloaded_[bp]; }

void Map::forceload_free_block(Pos bp) {
  auto it = forceloaded_.find(bp);
  if (it == forceloaded_.end()) return;
  // Requests are counted: after two forceload_block calls, one release leaves the block held. The
  // change takes effect at the next update_active_blocks.
  if (--it->second <= 0) forceloaded_.erase(it);
}

std::vector<Pos> Map::forceloaded_blocks() const {
  std::vector<Pos> out;
  for (const auto& [p, n] : forceloaded_) out.push_back(p);
  return out;
}

// Runs one step of activation: works out the wanted blocks, deactivates those no longer wanted,
// brings in missing ones, activates them, stamps all active ones and then unloads idle ones.
void Map::update_active_blocks(const std::vector<Vec3>& centres, double dtime) {
  // Each wanted block with its squared distance in blocks to the nearest centre, sorted by
  // position with one entry per block (forceloaded blocks count as nearest of all).
  std::vector<std::pair<Pos, int64_t>>& want = want_buffer_;
  want.clear();
  const int r = std::max(0, options_.active_block_range);
  for (Vec3 c : centres) {
    Pos bp = block_pos(to_node_pos(c));
    for (int dz = -r; dz <= r; ++dz)
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          Pos q = bp + Pos{dx, dy, dz};
          if (!block_in_map(q)) continue;
          // With a range of 2 each centre asks for a cube of 125 blocks, its corners at distance
          // 12. Overlapping centres add the same block several times.
          want.emplace_back(q, int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz);
        }
  }
  // A distance of -1 sorts ahead of the 0 of a centre's own block, so forceloaded blocks are
  // brought in first.
  for (const auto& [p, n] : forceloaded_)
    if (block_in_map(p)) want.emplace_back(p, -1);
  std::sort(want.begin(), want.end());  // by position, then the nearest first
  want.erase(std::unique(want.begin(), want.end(),
                         [](const auto& a, const auto& b) { return a.first == b.first; }),
             want.end());
  auto wanted = [&](Pos p) {
    auto it = std::lower_bound(want.begin(), want.end(), p,
                               [](const auto& e, Pos q) { return e.first < q; });
    return it != want.end() && it->first == p;
  };

  // Collected first, since deactivate_block erases from active_.
  std::vector<Pos> leaving;
  for (Pos p : active_)
    if (!wanted(p)) leaving.push_back(p);
  for (Pos p : leaving) deactivate_block(p);

  // Bring the new blocks in, nearest first: generation stops once it has produced the
  // budget's nodes (after at least one block), so that a player moving fast through
  // ungenerated space costs each step a bounded amount; the rest comes on later steps.
  std::vector<std::pair<int64_t, Pos>> missing;
  for (const auto& [p, d] : want)
    if (!active_.count(p)) missing.emplace_back(d, p);
  // The stable sort keeps equally distant blocks in order of position.
  std::stable_sort(missing.begin(), missing.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Whole blocks only: for blocks of 4096 nodes a budget of 10000 allows 2, and any budget below
  // 4096 still allows 1.
  const uint64_t budget_blocks =
      uint64_t(std::max<int64_t>(1, options_.generation_budget / kBlockVolume));
  const uint64_t generated_before = generated_blocks_;
  std::vector<Pos> arrived;
  for (const auto& [d, p] : missing) {
    // One emerge can finish several blocks, so the total may overshoot. Once it is spent, blocks
    // in memory or in the store are still taken in, as load_block generates nothing.
    const bool spent = generated_blocks_ - generated_before >= budget_blocks;
    if (spent ? load_block(p) : emerge_block(p)) arrived.push_back(p);
  }
  // Activation in the order of block positions, as blocks were always activated.
  std::sort(arrived.begin(), arrived.end());
  for (Pos p : arrived) {
    MapBlock* b = find_block(p);
    // Callbacks of a block activated earlier in this loop may have dropped this one or activated
    // it already.
    if (!b || active_.count(p)) continue;
    set_active(p, b);
    activate_block(*b);
  }
  // The stamp records when a block was last active, from which activate_block derives the time
  // away. It is marked AtUnload so that the stamp alone does not make save_dirty write every
  // active block.
  for (Pos p : active_) {
    if (MapBlock* b = find_block(p)) {
      b->timestamp = game_time_;
      reset_idle(*b);
      b->mark_modified(BlockModified::AtUnload);
    }
  }
  // Comes last, when the active flags are up to date, so a block just activated is not dropped.
  unload_idle(dtime);
}

// The block may be null: the position alone becomes active, and insert_block sets the flag when
// the block arrives.
void Map::set_active(Pos bp, MapBlock* block) {
  active_.insert(bp);
  if (block) block->active = true;
}

// Activates the surroundings at once, without the generation budget, and deactivates nothing.
void Map::activate_around(Vec3 centre) {
  const int r = std::max(0, options_.active_block_range);
  const Pos bp = block_pos(to_node_pos(centre));
  // In the order of block positions, as update_active_blocks takes them in.
  for (int dz = -r; dz <= r; ++dz)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        Pos q = bp + Pos{dx, dy, dz};
        if (block_in_map(q)) activate_block_now(q);
      }
}

MapBlock* Map::activate_block_now(Pos bp) {
  if (active_.count(bp)) return find_block(bp);
  MapBlock* b = emerge_block(bp);
  if (!b) return nullptr;
  set_active(bp, b);
  activate_block(*b);
  // Looked up again because the activation callbacks may have dropped or replaced the block.
  return find_block(bp);
}

// Catches a block up on the time it was away. Callers put it into active_ first, so callbacks
// already see it as active. The reference may dangle after the first callback, so everything from
// the timers on goes by bp and checks that the block still exists.
void Map::activate_block(MapBlock& block) {
  const Pos bp = block.pos;
  double dtime_s = 0;
  // A negative timestamp, or one not earlier than now, counts as no time away and skips all
  // catch-up.
  if (block.timestamp >= 0 && game_time_ > block.timestamp) dtime_s = game_time_ - block.timestamp;
  block.timestamp = game_time_;
  reset_idle(block);
  block.mark_modified(BlockModified::AtUnload);
  // Timers first, so that timers started by the load-time callbacks below do not count
  // the time the block was away.
  if (dtime_s > 0) run_block_timers(bp, dtime_s);
  if (on_block_activated && find_block(bp)) on_block_activated(bp, dtime_s);
  if (find_block(bp)) run_lbms(bp, dtime_s);
  if (dtime_s > 0 && find_block(bp)) {
    // Catch-up of periodic callbacks: one run with the chance raised by the missed runs.
    const Tables& t = tables();
    // Callbacks that take no part keep a chance of 0.
    std::vector<int> chance_of(t.abms.size(), 0);
    bool any = false;
    for (size_t k = 0; k < t.abms.size(); ++k) {
      const AbmDef& d = *t.abms[k].def;
      if (!d.catch_up || d.interval <= 0) continue;
      double missed = std::floor(dtime_s / d.interval);
      if (missed < 1) continue;
      // With an interval of 10, a chance of 50 and 100 seconds away, 10 runs were missed and the
      // single run uses 1 in 5. After 1000 seconds the division gives 0, which is raised to 1, a
      // certain run.
      chance_of[k] = std::max(1, int(std::max(1, d.chance) / missed));
      any = true;
    }
    if (any) run_abms_on_block(bp, chance_of, abm_due_ids(chance_of));
  }
}

void Map::deactivate_block(Pos bp) {
  // Called while the block is still in active_. It may drop the block, so the pointer is fetched
  // afterwards.
  if (on_block_deactivating) on_block_deactivating(bp);
  active_.erase(bp);
  if (MapBlock* b = find_any_block(bp)) {
    b->active = false;
    // Must follow the clearing of the flag, because reset_idle queues a wait for inactive blocks
    // only.
    reset_idle(*b);
    if (b->generated) {
      b->timestamp = game_time_;
      b->mark_modified(BlockModified::AtUnload);
    }
  }
}

void Map::reset_idle(MapBlock& b) {
  // Moving this time voids earlier waits of the block, as unload_idle compares it with the time
  // stored in the wait. Nothing has to be searched for or removed from the queue.
  b.idle_since = idle_clock_;
  // An inactive block starts a wait (one a step: the clock moves only between steps); an
  // active one starts its wait when it leaves.
  if (store_ && !b.active && b.idle_wait != idle_clock_) {
    b.idle_wait = idle_clock_;
    idle_waits_.emplace_back(idle_clock_, b.pos);
  }
}

void Map::unload_idle(double dtime) {
  if (!store_) return;  // nothing would keep them
  idle_clock_ += dtime;
  // The waits in the order they began: the ones begun long enough ago are looked at, and a
  // wait counts only while its block is loaded, inactive and idle since the wait began.
  std::vector<Pos> going;
  // The clock does not run backwards in normal steps, so the front is the oldest wait and the loop
  // can stop at the first one that is too young.
  while (!idle_waits_.empty() && idle_clock_ - idle_waits_.front().first > options_.unload_timeout) {
    const auto [since, p] = idle_waits_.front();
    idle_waits_.pop_front();
    const MapBlock* b = find_any_block(p);
    // With a timeout of 30, a block left at 10 and touched at 20 has two waits. The first is taken
    // up after 40 and ignored, since idle_since is now 20; the second unloads it after 50.
    if (b && !b->active && b->idle_since == since) going.push_back(p);
  }
  if (going.empty()) return;
  std::sort(going.begin(), going.end());
  going.erase(std::unique(going.begin(), going.end()), going.end());
  std::vector<std::pair<Pos, std::string>> batch;
  for (Pos p : going) {
    const MapBlock& b = *blocks_.at(p);
    if (b.modified != BlockModified::Clean) batch.emplace_back(p, serialize_block(b));
  }
  // Saved before anything is erased, so if the store throws, the blocks are still in memory.
  if (!batch.empty()) store_->save(std::move(batch));
  for (Pos p : going) erase_block(p);
}

// Without all, only blocks marked Needed are written; with it, also those whose changes could wait
// until unloading. Blocks stay loaded either way.
void Map::save_blocks(bool all) {
  if (!store_) return;
  std::vector<Pos> which;
  for (const auto& [p, b] : blocks_)
    if (b->modified == BlockModified::Needed || (all && b->modified != BlockModified::Clean))
      which.push_back(p);
  std::sort(which.begin(), which.end());
  std::vector<std::pair<Pos, std::string>> batch;
  batch.reserve(which.size());
  for (Pos p : which) batch.emplace_back(p, serialize_block(*blocks_.at(p)));
  if (!batch.empty()) store_->save(std::move(batch));
  // Cleared only after the store has taken the batch, so a save that throws leaves the blocks
  // marked for another try.
  for (Pos p : which) blocks_.at(p)->modified = BlockModified::Clean;
}

int Map::save_dirty() {
  if (!store_) return 0;
  // Counted beforehand, because save_blocks resets the marks it would count.
  int n = 0;
  for (const auto& [p, b] : blocks_) n += b->modified == BlockModified::Needed;
  save_blocks(false);
  return n;
}

// Also writes blocks marked AtUnload, such as those with just a new timestamp, so its count can
// exceed that of save_dirty.
int Map::save_all() {
  if (!store_) return 0;
  int n = 0;
  for (const auto& [p, b] : blocks_) n += b->modified != BlockModified::Clean;
  save_blocks(true);
  return n;
}

}  // namespace engine
