// Dungeons: a few rooms joined by corridors with stairs, walled by the biome's dungeon nodes,
// deep inside the ground of one chunk. They stay inside the chunk (away from its border by
// the work margins), so no neighbour ever has to know about them.

#include <algorithm>
#include <vector>

#include "engine/mapgen/chunk_generator.h"
#include "engine/mapgen/hash.h"
#include "engine/mapgen/mapgen.h"

namespace engine {
namespace {

using mapgen_detail::hash_pos;
using mapgen_detail::PosRng;

constexpr int ROOF_CLEARANCE = 6;  // rooms keep this many nodes of ground above them

struct Room {
  Pos centre;   // floor level, inside the room
  int hx, hz, height;
  Box outer() const {
    return {{centre.x - hx - 1, centre.y - 1, centre.z - hz - 1},
            {centre.x + hx + 1, centre.y + height, centre.z + hz + 1}};
  }
};

bool boxes_overlap(const Box& a, const Box& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

bool inside(const Box& outer, const Box& b) {
  return outer.contains(b.min) && outer.contains(b.max);
}

// The facing of a stair climbed while walking in direction d (+z 0, +x 1, -z 2, -x 3).
uint8_t facedir_of(Pos d) {
  if (d.z > 0) return 0;
  if (d.x > 0) return 1;
  if (d.z < 0) return 2;
  return 3;
}

}  // namespace

void ChunkGenerator::stage_dungeons(GenNotifications& notes) {
  PosRng rng(hash_pos(seed_ ^ 0xD0D6E0, chunk_.min.x, chunk_.min.y, chunk_.min.z));
  int count = std::max(0, rng.range(-1, 2));
  for (int i = 0; i < count; ++i) make_dungeon(rng.next(), notes);
}

void ChunkGenerator::make_dungeon(uint64_t seed, GenNotifications& notes) {
  PosRng rng(seed);
  Box area{{chunk_.min.x + margin_h_ + 1, chunk_.min.y + margin_below_ + 1, chunk_.min.z + margin_h_ + 1},
           {chunk_.max.x - margin_h_ - 1, chunk_.max.y - margin_above_ - 1, chunk_.max.z - margin_h_ - 1}};
  if (area.empty() || area.extent().x < 16 || area.extent().y < 8 || area.extent().z < 16) return;

  auto roof_ok = [&](int32_t x, int32_t z, int32_t top_y) {
    const TerrainColumn& col = cols_[column_index(x, z)];
    if (col.top_state == TerrainColumn::Top::Above) return true;
    if (col.top_state == TerrainColumn::Top::Below) return false;
    return top_y < col.top - ROOF_CLEARANCE;
  };
  auto is_liquid = [&](Pos p) { return is_liquid_[buf_.data[buf_.area.index(p)]] != 0; };

  // A start in solid ground.
  Pos start;
  bool found = false;
  for (int attempt = 0; attempt < 8 && !found; ++attempt) {
    Pos p{rng.range(area.min.x, area.max.x), rng.range(area.min.y, area.max.y),
          rng.range(area.min.z, area.max.z)};
    ContentId id = buf_.data[buf_.area.index(p)];
    if (ground_content_[id] && roof_ok(p.x, p.z, p.y + 6)) {
      start = p;
      found = true;
    }
  }
  if (!found) return;

  const ResolvedBiome& nodes = biome_nodes(biome_at(start.x, start.y, start.z));
  const ContentId wall = nodes.dungeon, alt = nodes.dungeon_alt, stair = nodes.dungeon_stair;
  const bool temple = nodes.dungeon_type == DungeonType::Desert;
  if (wall == CONTENT_IGNORE) return;
  auto wall_node = [&](Pos p) {
    if (alt != CONTENT_IGNORE && hash_pos(seed_ ^ 0xA175, p.x, p.y, p.z) % 10 < 3) return alt;
    return wall;
  };
  // Walls replace ground and air, never liquids or what is not ground.
  auto put_wall = [&](Pos p) {
    if (!buf_.area.contains(p)) return;
    size_t i = buf_.area.index(p);
    ContentId id = buf_.data[i];
    if (is_liquid_[id]) return;
    if (id != CONTENT_AIR && !ground_content_[id] && id != wall && id != alt) return;
    buf_.data[i] = wall_node(p);
    buf_.param2[i] = 0;
  };
  auto put_air = [&](Pos p) {
    size_t i = buf_.area.index(p);
    ContentId id = buf_.data[i];
    if (is_liquid_[id]) return;
    if (id != CONTENT_AIR && !ground_content_[id] && id != wall && id != alt && id != stair) return;
    buf_.data[i] = CONTENT_AIR;
    buf_.param2[i] = 0;
  };

  std::vector<Room> rooms;
  int room_count = temple ? rng.range(2, 4) : rng.range(2, 6);
  for (int r = 0; r < room_count; ++r) {
    Room room;
    room.hx = temple ? rng.range(3, 5) : rng.range(2, 4);
    room.hz = temple ? rng.range(3, 5) : rng.range(2, 4);
    room.height = temple ? rng.range(4, 6) : rng.range(3, 4);
    int dir = rng.range(0, 3);
    int gap = rng.range(4, 9);
    int dy = rng.range(-3, 3);
    if (rooms.empty()) {
      room.centre = start;
    } else {
      const Room& prev = rooms.back();
      Pos c = prev.centre;
      if (dir == 0) c.x += prev.hx + room.hx + gap;
      if (dir == 1) c.x -= prev.hx + room.hx + gap;
      if (dir == 2) c.z += prev.hz + room.hz + gap;
      if (dir == 3) c.z -= prev.hz + room.hz + gap;
      c.y += dy;
      room.centre = c;
    }
    Box outer = room.outer();
    if (!inside(area, outer)) continue;
    bool ok = true;
    for (const Room& o : rooms)
      if (boxes_overlap(o.outer(), outer)) ok = false;
    for (int32_t z = outer.min.z; ok && z <= outer.max.z; ++z)
      for (int32_t x = outer.min.x; ok && x <= outer.max.x; ++x) {
        if (!roof_ok(x, z, outer.max.y)) ok = false;
        for (int32_t y = outer.min.y; ok && y <= outer.max.y; ++y)
          if (is_liquid({x, y, z})) ok = false;
      }
    if (!ok) continue;

    // Shell, then the hollow.
    for (int32_t z = outer.min.z; z <= outer.max.z; ++z)
      for (int32_t y = outer.min.y; y <= outer.max.y; ++y)
        for (int32_t x = outer.min.x; x <= outer.max.x; ++x) {
          bool shell = x == outer.min.x || x == outer.max.x || y == outer.min.y ||
                       y == outer.max.y || z == outer.min.z || z == outer.max.z;
          if (shell) put_wall({x, y, z});
          else put_air({x, y, z});
        }

    if (!rooms.empty()) {
      // A corridor from a door of the previous room to a door of this one. Doors sit off the
      // rooms' centre lines, so that a look along a centre line meets a wall.
      const Room& a = rooms.back();
      const Room& b = room;
      Pos d = (dir == 0)   ? Pos{1, 0, 0}
              : (dir == 1) ? Pos{-1, 0, 0}
              : (dir == 2) ? Pos{0, 0, 1}
                           : Pos{0, 0, -1};
      auto door = [&](const Room& rm, Pos facing) {
        Pos p = rm.centre;
        bool along_x = facing.x != 0;
        int half = along_x ? rm.hz : rm.hx;
        int off = rng.range(1, std::max(1, half - 1)) * (rng.range(0, 1) ? 1 : -1);
        if (along_x) {
          p.x += facing.x * (rm.hx + 1);
          p.z += off;
        } else {
          p.z += facing.z * (rm.hz + 1);
          p.x += off;
        }
        return p;
      };
      Pos wa = door(a, d), wb = door(b, -d);
      // Walk from door a along d to the cell in front of door b's wall line, across to face
      // door b, then into it; every step may rise or fall by one (a stair).
      std::vector<Pos> path;
      Pos q = wa;
      path.push_back(q);
      const Pos target = wb;
      const Pos before = wb - d;
      auto step_towards = [&](Pos step) {
        Pos n = q + step;
        if (n.y < target.y) n.y += 1;
        else if (n.y > target.y) n.y -= 1;
        q = n;
        path.push_back(q);
      };
      auto axis = [](Pos p, bool x) { return x ? p.x : p.z; };
      bool along_x = d.x != 0;
      int guard = 0;
      while (axis(q, along_x) != axis(before, along_x) && guard++ < 256) step_towards(d);
      if (axis(q, !along_x) != axis(before, !along_x)) {
        Pos across = along_x ? Pos{0, 0, before.z > q.z ? 1 : -1} : Pos{before.x > q.x ? 1 : -1, 0, 0};
        while (axis(q, !along_x) != axis(before, !along_x) && guard++ < 512) step_towards(across);
      }
      while (q.y != target.y && guard++ < 600) {
        // Too steep for stairs: finish with a shaft.
        q.y += q.y < target.y ? 1 : -1;
        path.push_back(q);
      }
      q = target;
      path.push_back(q);
      bool corridor_ok = true;
      for (const Pos& p : path) {
        for (int32_t y = p.y - 1; y <= p.y + 3 && corridor_ok; ++y)
          for (int dz = -1; dz <= 1 && corridor_ok; ++dz)
            for (int dx = -1; dx <= 1 && corridor_ok; ++dx) {
              Pos n{p.x + dx, y, p.z + dz};
              if (!chunk_.contains(n) || is_liquid(n)) corridor_ok = false;
            }
        if (corridor_ok && !roof_ok(p.x, p.z, p.y + 3)) corridor_ok = false;
        if (!corridor_ok) break;
      }
      if (corridor_ok) {
        // Walls around every cell first, then the hollow and the stairs.
        for (const Pos& p : path)
          for (int32_t y = p.y - 1; y <= p.y + 2; ++y)
            for (int dz = -1; dz <= 1; ++dz)
              for (int dx = -1; dx <= 1; ++dx) {
                Pos n{p.x + dx, y, p.z + dz};
                if (buf_.data[buf_.area.index(n)] != CONTENT_AIR) put_wall(n);
              }
        for (size_t i = 0; i < path.size(); ++i) {
          const Pos& p = path[i];
          put_air(p);
          put_air(p + Pos{0, 1, 0});
          if (i + 1 < path.size()) {
            const Pos& n = path[i + 1];
            if (n.y > p.y) {
              put_air(p + Pos{0, 2, 0});  // headroom to step up
              Pos s{n.x, p.y, n.z};
              if (n.x == p.x && n.z == p.z) continue;
              size_t si = buf_.area.index(s);
              buf_.data[si] = stair != CONTENT_IGNORE ? stair : wall;
              buf_.param2[si] = stair != CONTENT_IGNORE ? facedir_of(Pos{n.x - p.x, 0, n.z - p.z}) : 0;
            } else if (n.y < p.y) {
              put_air(n + Pos{0, 2, 0});
              if (n.x == p.x && n.z == p.z) continue;
              Pos s{p.x, n.y, p.z};
              size_t si = buf_.area.index(s);
              buf_.data[si] = stair != CONTENT_IGNORE ? stair : wall;
              buf_.param2[si] = stair != CONTENT_IGNORE ? facedir_of(Pos{p.x - n.x, 0, p.z - n.z}) : 0;
            }
          }
        }
      }
    }
    rooms.push_back(room);
    if (temple) {
      if (setup_.notify_flags & GENNOTIFY_TEMPLE) notes.temple.push_back(room.centre);
    } else if (setup_.notify_flags & GENNOTIFY_DUNGEON) {
      notes.dungeon.push_back(room.centre);
    }
  }
}

}  // namespace engine
