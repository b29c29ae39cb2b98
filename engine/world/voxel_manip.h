#pragma once
// The voxel manipulator: reads a block-aligned box of the map into flat buffers, lets code
// change ids and params in memory, and writes them back in one pass. Writing skips entries
// holding "ignore", runs no node callbacks and leaves metadata and timers alone.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/world/voxel_area.h"

namespace engine {

class Map;

// The most nodes one read may cover (about 0.5 GB of buffers).
inline constexpr int64_t VOXEL_MANIP_MAX_VOLUME = int64_t(1) << 27;

// A read refused for covering more than VOXEL_MANIP_MAX_VOLUME nodes; `volume` is what it
// would have covered.
struct VoxelAreaTooLarge : std::length_error {
  explicit VoxelAreaTooLarge(int64_t volume);
  int64_t volume;
};

class VoxelManip {
 public:
  explicit VoxelManip(Map& map) : map_(map) {}

  // Reads the block-aligned box around p1 .. p2 (in any order); blocks not loaded are
  // loaded or generated. Positions that stay unavailable read "ignore". Returns the area read
  // (at least the asked box). The buffer is reused between reads.
  VoxelArea read_from_map(Pos p1, Pos p2);
  // The block-aligned box a read of p1 .. p2 covers (read_from_map refuses it when its
  // volume is beyond VOXEL_MANIP_MAX_VOLUME).
  static Box area_for(Pos p1, Pos p2);
  const VoxelArea& area() const { return buf_.area; }
  VoxelBuffer& buffer() { return buf_; }
  const VoxelBuffer& buffer() const { return buf_; }

  // Node at a position of the area ("ignore" outside it).
  MapNode get_node_at(Pos p) const;
  // Sets an entry; positions outside the area are ignored.
  void set_node_at(Pos p, MapNode n);

  // Writes the buffer back. With `light` the nodes whose light behaviour changed are relit,
  // nodes that carry light keep the map's light in param1 and nodes written that carry none
  // hold 0 there; without, param1 is written as given. Liquids written, replaced or changed
  // are queued either way.
  void write_to_map(bool light = true);
  // Relights the area last written (after write_to_map(false)) and queues its liquids.
  void update_map();
  // Relights the box p1 .. p2 of the map (the whole area when omitted) and copies the
  // resulting light into the buffer.
  void calc_lighting();
  void calc_lighting(Pos p1, Pos p2);

  // Content ids through the registry (CONTENT_IGNORE for names that are not nodes).
  ContentId get_content_id(std::string_view name) const;
  std::string get_name_from_content_id(ContentId id) const;

 private:
  Map& map_;
  VoxelBuffer buf_;
  bool written_ = false;
};

}  // namespace engine
