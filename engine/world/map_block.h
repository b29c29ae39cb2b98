#pragma once
// A map block: 16 x 16 x 16 nodes in flat arrays (x fastest, then y, then z), with the
// metadata and timers of its nodes, the entities stored in it and its state flags.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/content/types.h"
#include "engine/world/node_meta.h"
#include "engine/world/static_object.h"

namespace engine {

inline constexpr int kBlockVolume = kBlockSize * kBlockSize * kBlockSize;
static_assert(kBlockSize == 16, "block_pos shifts by 4");

// block_of by arithmetic shifts (floor division by 16 without dividing): for hot paths.
constexpr Pos block_pos(Pos p) { return {p.x >> 4, p.y >> 4, p.z >> 4}; }

// A running node timer: fires when `elapsed` reaches `timeout`.
struct NodeTimer {
  double timeout = 0;
  double elapsed = 0;
  bool operator==(const NodeTimer&) const = default;
};

// How urgently a block must be written back to the store.
enum class BlockModified : uint8_t {
  Clean,     // the stored copy is current
  AtUnload,  // small changes (timestamps, timer progress): written at unload and save_all
  Needed,    // node, metadata or object changes: written at the next save_dirty
};

class MapBlock {
 public:
  explicit MapBlock(Pos blockpos = {}) : pos(blockpos) {}

  // Index of a node inside the block from its offset (0 .. 15 per axis).
  static constexpr int index(int x, int y, int z) { return (z * kBlockSize + y) * kBlockSize + x; }
  // Index of a node from its world position (the caller makes sure it is in this block).
  static constexpr int index_of(Pos p) {
    return index(p.x & (kBlockSize - 1), p.y & (kBlockSize - 1), p.z & (kBlockSize - 1));
  }
  // World position of a node index in this block.
  Pos node_pos(int i) const {
    return block_origin(pos) + Pos{i % kBlockSize, (i / kBlockSize) % kBlockSize, i / (kBlockSize * kBlockSize)};
  }

  MapNode get(int i) const { return {content[i], param1[i], param2[i]}; }
  void set(int i, MapNode n) {
    content[i] = n.id;
    param1[i] = n.param1;
    param2[i] = n.param2;
  }
  void mark_modified(BlockModified m = BlockModified::Needed) {
    if (m > modified) modified = m;
  }

  Pos pos;                                     // block position
  std::array<ContentId, kBlockVolume> content{};  // all air at first
  std::array<uint8_t, kBlockVolume> param1{};     // light: day in the low nibble, night high
  std::array<uint8_t, kBlockVolume> param2{};
  std::map<uint16_t, NodeMeta> meta;           // by node index
  std::map<uint16_t, NodeTimer> timers;        // by node index
  std::vector<StaticObject> static_objects;    // entities stored while the block is inactive

  // Generated: the generator (or a blank fill) has made the block. A block that is not
  // generated only holds what neighbouring chunks wrote into it ("ignore" elsewhere).
  bool generated = false;
  bool lighting_done = false;
  // Names of the load-time callbacks already applied to this block (sorted).
  std::vector<std::string> applied_lbms;
  // Game time (seconds) when the block was last active; negative = never active.
  double timestamp = -1;
  BlockModified modified = BlockModified::Clean;
  // The map's idle clock when the block was last active or written: unloading counts its
  // idle seconds from here (Map::reset_idle).
  double idle_since = 0;
  // The idle clock of the block's latest wait in the map's unloading queue (none yet: -1), so
  // that a block written many times in one step waits once.
  double idle_wait = -1;
  // The map counts the block among its active ones (kept by the map; the set of active
  // positions is what counts, this mirrors it for the block's own scans).
  bool active = false;
};

}  // namespace engine
