// Decoration placement: squares aligned with the chunk grid, placements drawn per square
// from a generator seeded by the square, each placement's own choices from one seeded by
// its surface position.

#include <algorithm>
#include <cmath>

#include "engine/mapgen/chunk_generator.h"
#include "engine/mapgen/hash.h"

namespace engine {
namespace {

using mapgen_detail::hash_pos;
using mapgen_detail::PosRng;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<DecorationType> parse_decoration_type(std::string_view t) {
  if (t == "simple") return DecorationType::Simple;
  if (t == "schematic") return DecorationType::Schematic;
  return std::nullopt;
}

// Splits at commas and ORs the bit of each known word, so order and repeats don't matter and empty
// pieces match nothing: "all_floors, ,force_placement" gives 16 | 8 = 24.
uint32_t parse_decoration_flags(std::string_view text) {
  uint32_t flags = 0;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view w = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (w == "place_center_x") flags |= DECO_PLACE_CENTER_X;
    else if (w == "place_center_y") flags |= DECO_PLACE_CENTER_Y;
    else if (w == "place_center_z") flags |= DECO_PLACE_CENTER_Z;
    else if (w == "force_placement") flags |= DECO_FORCE_PLACEMENT;
    else if (w == "all_floors") flags |= DECO_ALL_FLOORS;
    else if (w == "all_ceilings") flags |= DECO_ALL_CEILINGS;
  }
  return flags;
}

void ChunkGenerator::stage_decorations(GenNotifications& notes) {
  // The order counts: each decoration sees the nodes that earlier ones left in the buffer.
  for (const auto& d : decorations_) place_decoration(d, notes);
}

void ChunkGenerator::place_decoration(const ResolvedDecoration& deco, GenNotifications& notes) {
  const DecorationDef& d = deco.def;
  const int side = d.sidelen;
  // Squares line up with the chunk grid (chunks start half a chunk below the origin).
  const int32_t origin = -(setup_.settings.chunksize / 2) * 16;
  // Squares that only partly overlap the work box are included. Rounding down matters left of the
  // origin: with chunksize 5 the origin is -32, so x = -35 at side 8 gives square -1 (from -40),
  // where truncation would give 0 and miss it.
  int32_t sx0 = floor_div(work_.min.x - origin, side), sx1 = floor_div(work_.max.x - origin, side);
  int32_t sz0 = floor_div(work_.min.z - origin, side), sz1 = floor_div(work_.max.z - origin, side);
  bool floors = d.flags & DECO_ALL_FLOORS, ceilings = d.flags & DECO_ALL_CEILINGS;
  const double area = double(side) * side;
  std::vector<Pos>* list = nullptr;

  for (int32_t sz = sz0; sz <= sz1; ++sz) {
    for (int32_t sx = sx0; sx <= sx1; ++sx) {
      int32_t x0 = origin + sx * side, z0 = origin + sz * side;
      double density = d.fill_ratio;
      if (d.noise_params)
        density = noise_2d(*d.noise_params, deco.noise_seed, x0 + side / 2, z0 + side / 2);
      double expected = density * area;
      // Written as a negation so that a NaN density is skipped along with zero and negative noise.
      if (!(expected > 0)) continue;
      // Seeded by the square's corner, not its index: chunk sizes differ in where they start
      // counting squares, never in where the squares are.
      PosRng rng(hash_pos(deco.salt, x0, side, z0));
      // The fraction becomes a chance of one more placement: side 8 at ratio 0.02 expects 1.28, so
      // one is placed and a second follows 28% of the time. The cap is one per column on average,
      // though draws may repeat a column.
      int count = int(std::min(expected, area));
      if (count < area && rng.fraction() < expected - std::floor(expected)) ++count;
      for (int k = 0; k < count; ++k) {
        // Both coordinates are drawn before the bounds test, so a skipped column uses up the same
        // random numbers and the later placements match in every chunk that covers this square.
        int32_t x = x0 + rng.range(0, side - 1), z = z0 + rng.range(0, side - 1);
        if (x < work_.min.x || x > work_.max.x || z < work_.min.z || z > work_.max.z) continue;
        auto placed_at = [&](Pos surface) {
          // Placements in the margin are still built but not reported, since their surface node
          // lies outside this chunk.
          if (!deco.notify || !chunk_.contains(surface)) return;
          if (!list) list = &notes.decoration[deco.id];
          list->push_back(surface);
        };
        if (floors || ceilings) {
          // One node is kept free at each end because the loop reads the nodes directly above and
          // below.
          int32_t lo = std::max(work_.min.y + 1, d.y_min), hi = std::min(work_.max.y - 1, d.y_max);
          for (int32_t y = hi; y >= lo; --y) {
            size_t i = buf_.area.index(x, y, z);
            size_t ys = size_t(buf_.area.ystride());
            if (!deco.place_on[buf_.data[i]]) continue;
            if (floors && buf_.data[i + ys] == CONTENT_AIR &&
                try_decoration_at(deco, {x, y, z}, false))
              placed_at({x, y, z});
            if (ceilings && buf_.data[i - ys] == CONTENT_AIR &&
                try_decoration_at(deco, {x, y, z}, true))
              placed_at({x, y, z});
          }
        } else {
          int32_t y;
          // Here the y range is left to try_decoration_at.
          if (surface_of(x, z, y) && try_decoration_at(deco, {x, y, z}, false)) placed_at({x, y, z});
        }
      }
    }
  }
}

// Counts matches in two rings of eight, at the surface level and one step towards the open side
// (down for a ceiling). Nodes outside the work box count as no match.
bool ChunkGenerator::spawn_by_ok(const ResolvedDecoration& deco, Pos s, bool ceiling) const {
  int found = 0;
  int dy = ceiling ? -1 : 1;
  for (int level = 0; level < 2; ++level) {
    int32_t y = s.y + level * dy;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dz == 0) continue;
        Pos p{s.x + dx, y, s.z + dz};
        if (!work_.contains(p)) continue;
        if (deco.spawn_by[buf_.data[buf_.area.index(p)]]) ++found;
      }
  }
  return found >= deco.def.num_spawn_by;
}

// Runs all tests before the first write. True means at least one node was set for a simple
// decoration, but only that the schematic was handed to place() for the other kind.
bool ChunkGenerator::try_decoration_at(const ResolvedDecoration& deco, Pos s, bool ceiling) {
  const DecorationDef& d = deco.def;
  if (s.y < d.y_min || s.y > d.y_max || !work_.contains(s)) return false;
  size_t si = buf_.area.index(s);
  if (!deco.place_on[buf_.data[si]]) return false;
  if (!deco.biomes.empty()) {
    BiomeId b = biome_at(s.x, s.y, s.z);
    if (b >= deco.biomes.size() || !deco.biomes[b]) return false;
  }
  if (d.num_spawn_by >= 0 && !spawn_by_ok(deco, s, ceiling)) return false;
  // Seeded by position, so the number of draws made here never shifts the square's own sequence.
  PosRng rng(hash_pos(deco.salt ^ 0x9A11, s.x, s.y, s.z));
  bool force = d.flags & DECO_FORCE_PLACEMENT;
  int dir = ceiling ? -1 : 1;
  if (d.deco_type == DecorationType::Simple) {
    ContentId node = deco.nodes[size_t(rng.range(0, int32_t(deco.nodes.size()) - 1))];
    int h = d.height_max > d.height ? rng.range(d.height, d.height_max) : d.height;
    int p2 = d.param2_max > d.param2 ? rng.range(d.param2, d.param2_max) : d.param2;
    Pos q = s;
    // From a surface at y = 10 with offset 1, a floor column starts at 12 and a ceiling column at
    // 8.
    q.y += dir * (1 + d.place_offset_y);
    bool placed = false;
    for (int i = 0; i < h; ++i, q.y += dir) {
      if (!work_.contains(q)) break;
      size_t qi = buf_.area.index(q);
      if (!force && buf_.data[qi] != CONTENT_AIR) break;
      buf_.data[qi] = node;
      buf_.param2[qi] = uint8_t(std::clamp(p2, 0, 255));
      placed = true;
    }
    return placed;
  }
  Pos pos = s;
  int sy = deco.schematic.size().y;
  // Lines up the top layer with the ceiling node: 4 layers under y = 20 with offset 0 start at 17
  // and fill 17 to 20.
  if (ceiling) pos.y = s.y - (sy - 1) - d.place_offset_y;
  else pos.y = s.y + d.place_offset_y;
  deco.schematic.place(buf_, pos, d.rotation, force,
                       d.flags & (DECO_PLACE_CENTER_X | DECO_PLACE_CENTER_Y | DECO_PLACE_CENTER_Z),
                       rng.next());
  return true;
}

}  // namespace engine
