/*
 * Joins a chunk generator to a live map and moves schematics between map and memory in both
 * directions. The installed hook generates into one shared buffer, writes the chunk to the map and
 * then runs the caller's callback. Placing onto the map settles the rotation, works out the box it
 * covers, loads that box into a voxel manipulator, fills it and writes it back. Capturing first
 * copies a box of nodes into a schematic and then lays the probabilities over it.
 */
#include "engine/mapgen/map_ops.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "engine/content/registry.h"
#include "engine/mapgen/hash.h"
#include "engine/mapgen/mapgen.h"
#include "engine/world/map.h"
#include "engine/world/voxel_manip.h"

namespace engine {
namespace {

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Clamps before the narrowing cast, which alone would turn 256 into 0, the value for "never
// placed".
uint8_t clamp_prob(int p) { return uint8_t(std::clamp(p, 0, 255)); }

// A concrete rotation for "random", drawn from the placement's seed.
Rotation concrete_rotation(Rotation r, uint64_t seed) {
  if (r != Rotation::Random) return r;
  // Both ends of the range count, so this draws one of four values; the same seed gives the same
  // rotation again.
  return Rotation(mapgen_detail::PosRng(seed ^ 0x907A7E).range(0, 3));
}

// The box a placement with a concrete rotation covers.
Box placement_box(Pos pos, Pos size, Rotation r, uint32_t flags) {
  // Quarter turns swap the x and z sides: a 5x3x2 schematic at R90 covers 2x3x5. Centred on x at
  // 10, its minimum moves by 2 / 2 to 9 and the inclusive box spans x 9 to 10.
  Pos rs = (r == Rotation::R90 || r == Rotation::R270) ? Pos{size.z, size.y, size.x} : size;
  Pos min = pos;
  if (flags & SCHEM_PLACE_CENTER_X) min.x -= rs.x / 2;
  if (flags & SCHEM_PLACE_CENTER_Y) min.y -= rs.y / 2;
  if (flags & SCHEM_PLACE_CENTER_Z) min.z -= rs.z / 2;
  return {min, min + rs - Pos{1, 1, 1}};
}

// The empty deleter leaves ownership with the caller, so the pointer must not be kept beyond the
// life of `s`. The callers here use it in a local PreparedSchematic.
std::shared_ptr<const Schematic> borrow(const Schematic& s) {
  return std::shared_ptr<const Schematic>(&s, [](const Schematic*) {});
}

}  // namespace

void install_chunk_generator(Map& map, Mapgen& mapgen, OnChunkGenerated on_generated) {
  if (!mapgen.prepared()) mapgen.prepare(map.content());
  // Held by shared_ptr so that copies of the hook share one buffer, which is reused from chunk to
  // chunk.
  auto buf = std::make_shared<VoxelBuffer>();
  map.set_chunk_generator([&mapgen, hook = std::move(on_generated), buf](Map& m, Pos blockpos) {
    GenerationResult result = mapgen.generate(mapgen.chunk_minp_of_block(blockpos), *buf);
    // Written before the callback runs, so that the callback finds the new nodes in the map.
    m.write_generated(*buf, result.chunk);
    if (hook) hook(m, result);
  });
}

bool emerge_area(Map& map, Pos p1, Pos p2,
                 const std::function<void(Pos, EmergeAction, int)>& callback) {
  int32_t limit = map.options().map_limit;
  auto clamp = [&](Pos p) {
    return Pos{std::clamp(p.x, -limit, limit), std::clamp(p.y, -limit, limit),
               std::clamp(p.z, -limit, limit)};
  };
  Box nb = Box::sorted(clamp(p1), clamp(p2));
  Box bb(block_of(nb.min), block_of(nb.max));
  // Counted in 64 bits, since a large area can hold more blocks than an int; the callback gets the
  // count capped at INT32_MAX. For three blocks it hears 2, 1, 0.
  int64_t remaining = bb.volume();
  bool all = true;
  for (int32_t z = bb.min.z; z <= bb.max.z; ++z)
    for (int32_t y = bb.min.y; y <= bb.max.y; ++y)
      for (int32_t x = bb.min.x; x <= bb.max.x; ++x) {
        Pos bp{x, y, z};
        EmergeAction action;
        // Each source is tried when the one before had nothing, so loaded or stored blocks are not
        // generated again. An errored block changes the final answer but does not stop the walk.
        if (map.get_block(bp)) action = EmergeAction::FromMemory;
        else if (map.load_block(bp)) action = EmergeAction::FromDisk;
        else if (map.emerge_block(bp)) action = EmergeAction::Generated;
        else action = EmergeAction::Errored;
        if (action == EmergeAction::Errored) all = false;
        --remaining;
        if (callback) callback(bp, action, int(std::min<int64_t>(remaining, INT32_MAX)));
      }
  return all;
}

bool place_schematic_on_vmanip(VoxelManip& vm, const ContentRegistry& content, Pos pos,
                               const Schematic& schematic, const SchematicPlaceOptions& o) {
  if (schematic.empty()) return false;
  PreparedSchematic prepared(borrow(schematic), o.replacements, content);
  prepared.place(vm.buffer(), pos, concrete_rotation(o.rotation, o.random_seed), o.force_placement,
                 o.flags, o.random_seed);
  return true;
}

bool place_schematic(Map& map, Pos pos, const Schematic& schematic,
                     const SchematicPlaceOptions& o, std::string* error) {
  if (schematic.empty()) return fail(error, "empty schematic");
  // Settled once, before the box is computed: a random quarter turn swaps the sides, and the
  // loaded box must match the rotation placed.
  Rotation r = concrete_rotation(o.rotation, o.random_seed);
  Box box = placement_box(pos, schematic.size(), r, o.flags);
  VoxelManip vm(map);
  vm.read_from_map(box.min, box.max);
  PreparedSchematic prepared(borrow(schematic), o.replacements, map.content(), &map.log());
  prepared.place(vm.buffer(), pos, r, o.force_placement, o.flags, o.random_seed);
  vm.write_to_map(true);
  return true;
}

bool place_schematic_file(Map& map, Pos pos, const std::filesystem::path& path,
                          const SchematicPlaceOptions& o, std::string* error) {
  auto s = Schematic::read_file(path, error);
  if (!s) return false;
  return place_schematic(map, pos, *s, o, error);
}

std::optional<Schematic> schematic_from_map(const Map& map, Pos p1, Pos p2,
                                            const std::vector<SchematicProbability>& probabilities,
                                            const std::vector<SchematicSliceProbability>& slices,
                                            std::string* error) {
  Box box = Box::sorted(p1, p2);
  Pos e = box.extent();
  // Checked before the schematic is built, so an oversized request ends here with an error.
  if (int64_t(e.x) > SCHEMATIC_MAX_SIDE || int64_t(e.y) > SCHEMATIC_MAX_SIDE ||
      int64_t(e.z) > SCHEMATIC_MAX_SIDE || box.volume() > SCHEMATIC_MAX_VOLUME) {
    fail(error, "area too large for a schematic");
    return std::nullopt;
  }
  try {
    Schematic s(e);
    for (int32_t z = 0; z < e.z; ++z)
      for (int32_t y = 0; y < e.y; ++y)
        for (int32_t x = 0; x < e.x; ++x) {
          MapNode n = map.get_node_raw(box.min + Pos{x, y, z});
          const std::string name = n.id == CONTENT_IGNORE ? std::string("ignore") : map.node_name(n.id);
          // Cells start as always placed; the listed probabilities replace that below, so this
          // loop has to come first.
          s.set(x, y, z, name, SCHEMATIC_PROB_ALWAYS, n.param2);
        }
    for (const auto& p : probabilities) {
      if (!box.contains(p.pos)) continue;
      // Probabilities come in map positions, cells count from the box's minimum: with the minimum
      // at (10, 0, 5), position (12, 1, 5) is cell (2, 1, 0). The cell's name, param2 and force
      // flag are passed back unchanged.
      Pos l = p.pos - box.min;
      const SchematicCell& c = s.cell(l.x, l.y, l.z);
      s.set(l.x, l.y, l.z, s.names()[c.name], clamp_prob(p.prob), c.param2, c.force_place);
    }
    for (const auto& sl : slices) s.set_yslice_prob(sl.ypos, clamp_prob(sl.prob));
    return s;
  } catch (const std::invalid_argument& ex) {
    fail(error, ex.what());
    return std::nullopt;
  }
}

bool create_schematic(const Map& map, Pos p1, Pos p2,
                      const std::vector<SchematicProbability>& probabilities,
                      const std::filesystem::path& path,
                      const std::vector<SchematicSliceProbability>& slices, std::string* error) {
  auto s = schematic_from_map(map, p1, p2, probabilities, slices, error);
  if (!s) return false;
  return s->write_file(path, error);
}

}  // namespace engine
