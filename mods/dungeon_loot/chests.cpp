// Chests in generated rooms: the seeds drawn from the world's noise, the room scan, where a
// chest goes and what it holds.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/mapgen/mapgen.h"
#include "engine/mapgen/noise.h"
#include "engine/server/placement.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/dungeon_loot/dungeon_loot.h"

namespace dungeon_loot {

namespace {

using engine::ItemStack;
using engine::Pos;

// Half the largest room: how far the scan looks for walls.
constexpr int SCAN_DISTANCE = 9;
// Rooms scanned per chunk at most, which keeps the cost of one chunk bounded.
constexpr size_t ROOMS_MAX = 8;

// `n` entries drawn from `list` without repeats, in the order of the draws.
template <class T>
std::vector<T> random_sample(engine::PcgRandom& rand, std::vector<T> list, size_t n) {
  std::vector<T> out;
  for (size_t i = 0; i < n && !list.empty(); ++i) {
    const size_t k = size_t(rand.range(1, int32_t(list.size()))) - 1;
    out.push_back(std::move(list[k]));
    list.erase(list.begin() + std::ptrdiff_t(k));
  }
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string DungeonLoot::dungeon_type_of(std::optional<std::string_view> biome_name) {
  if (!biome_name) return "normal";
  if (starts_with(*biome_name, "desert")) return "desert";
  if (starts_with(*biome_name, "sandstone_desert")) return "sandstone";
  if (starts_with(*biome_name, "icesheet")) return "ice";
  return "normal";
}

uint64_t DungeonLoot::seed_at(Pos pos) const {
  const engine::NoiseParams np(0, 1, {1, 1, 1}, 10115, 4, 0.5);
  const double v = server().mapgen().world_noise(np).get_3d(engine::Vec3(pos));
  const double scaled = std::floor(v * 2147483647.0);
  // The noise stays within a few units of 0, so the product fits 64 bits comfortably.
  return uint64_t(std::llabs(int64_t(std::isfinite(scaled) ? scaled : 0.0)));
}

Room DungeonLoot::find_walls(Pos cpos) const {
  const engine::Map& map = server().map();
  auto is_wall = [&](Pos p) {
    const engine::MapNode n = map.get_node_raw(p);
    return n.id != engine::CONTENT_AIR && n.id != engine::CONTENT_IGNORE;
  };
  // A half-size is set by the first wall found on its axis, then only shrinks.
  auto shrink = [](int& half, int value) { half = half != 0 ? std::min(half, value) : value; };

  Room room;
  int half_x = 0, half_z = 0;
  const Pos dirs[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Pos& dir : dirs) {
    for (int i = 1; i <= SCAN_DISTANCE; ++i) {
      const Pos p = cpos + dir * i;
      if (!is_wall(p)) continue;
      // A wall stands at least two nodes high over a floor in front of it (not a stair).
      const Pos front_below = p - Pos{dir.x, 1, dir.z};
      if (is_wall(front_below) && is_wall(p + Pos{0, 1, 0})) {
        room.walls.push_back(Wall{p, -dir});
        shrink(dir.z == 0 ? half_x : half_z, i - 1);
      }
      break;  // something stands in the way either way
    }
  }
  std::optional<std::string> biome;
  if (auto data = server().mapgen().get_biome_data(cpos))
    biome = server().mapgen().get_biome_name(data->biome);
  room.type = dungeon_type_of(biome ? std::optional<std::string_view>(*biome) : std::nullopt);
  room.size = {half_x * 2, half_z * 2};
  return room;
}

void DungeonLoot::populate_chest(Pos pos, engine::PcgRandom& rand, const std::string& dungeontype) {
  engine::ContentRegistry& content = server().content();
  std::vector<LootEntry> fitting = _internal_get_loot(pos.y, dungeontype);
  const size_t n = std::min(fitting.size(), size_t(STACKS_PER_CHEST_MAX));
  std::vector<ItemStack> items;
  for (const LootEntry& e : random_sample(rand, std::move(fitting), n)) {
    if (rand.range(0, 1000) / 1000.0 > e.chance) continue;
    const int amount = e.count ? rand.range(e.count->first, e.count->second) : 1;
    const engine::ItemDef* def = content.find_item(e.name);
    if (!def) {
      server().log().warning("Registered loot item " + e.name + " does not exist");
      continue;
    }
    if (def->tool_capabilities) {
      for (int k = 0; k < amount; ++k)
        items.emplace_back(e.name, 1, uint16_t(rand.range(13107, 49151)));
    } else if (def->stack_max == 1) {
      for (int k = 0; k < amount; ++k) items.emplace_back(e.name, 1);
    } else {
      items.emplace_back(e.name, amount);
    }
  }

  engine::Inventory& inv = server().map().get_meta(pos).inventory();
  const int size = inv.get_size("main");
  if (size <= 0) return;
  for (const ItemStack& stack : items) {
    const int slot = rand.range(1, size) - 1;
    if (inv.get_stack("main", slot).empty())
      inv.set_stack("main", slot, stack);
    else
      inv.add_item("main", stack, content);  // a stack that finds no room at all is left out
  }
}

void DungeonLoot::place_chests(const std::vector<Pos>& rooms) {
  if (rooms.empty()) return;
  engine::PcgRandom rand(seed_at(rooms.front()));

  std::vector<Room> candidates;
  for (size_t i = 0; i < rooms.size() && i < ROOMS_MAX; ++i) {
    Room room = find_walls(rooms[i]);
    if (std::min(room.size.first, room.size.second) >= 4 && room.walls.size() >= 3)
      candidates.push_back(std::move(room));
  }

  const int drawn = rand.range(CHESTS_MIN, CHESTS_MAX);
  const size_t count = std::min(size_t(std::max(drawn, 0)), candidates.size());
  for (const Room& room : random_sample(rand, std::move(candidates), count)) {
    const Wall& wall = room.walls[size_t(rand.range(1, int32_t(room.walls.size()))) - 1];
    // Along the wall: z for a wall facing along x, else x.
    const bool along_z = wall.facing.x != 0;
    const int size = along_z ? room.size.second : room.size.first;
    Pos pos = wall.pos + wall.facing;
    const int offset = rand.range(-(size / 2) + 1, size / 2 - 1);
    (along_z ? pos.z : pos.x) += offset;

    engine::Map& map = server().map();
    if (map.get_node(pos).name != "air") continue;
    const int facedir = engine::dir_to_facedir(engine::Vec3(-wall.facing));
    map.add_node(pos, engine::Node("default:chest", 0, uint8_t(facedir)));
    engine::PcgRandom chest_rand(seed_at(pos));
    populate_chest(pos, chest_rand, room.type);
  }
}

}  // namespace dungeon_loot
