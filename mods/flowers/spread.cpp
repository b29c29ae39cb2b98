// How flora spreads over open soil in good light, and mushrooms in the dark.

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/flowers/flowers.h"

namespace flowers {

namespace {

constexpr engine::Pos UP{0, 1, 0};
constexpr int SPREAD_LIGHT = 13;  // flora spreads from and onto places at least this bright
constexpr int MUSHROOM_DARK = 3;  // mushrooms need a noon light of at most this
constexpr double NOON = 0.5;

}  // namespace

void Flowers::spread_flower(engine::Pos pos, const engine::Node& node) {
  engine::Server& s = server();
  engine::Map& map = s.map();
  const engine::ContentRegistry& content = s.content();

  const std::string under = map.get_node(pos - UP).name;
  // Desert and silver sand turn flora into dry shrubs (the only way to get them there);
  // the grasses of the dunes on ordinary sand stay.
  if (content.get_item_group(under, "sand") == 1 && under != "default:sand") {
    map.set_node(pos, engine::Node("default:dry_shrub"));
    return;
  }
  if (content.get_item_group(under, "soil") == 0) return;

  const std::optional<int> light = map.get_node_light(pos, s.time_of_day());
  if (!light || *light < SPREAD_LIGHT) return;

  const engine::Pos p0 = pos - engine::Pos{4, 4, 4}, p1 = pos + engine::Pos{4, 4, 4};
  // More than three flora in the 9 x 9 x 9 cube (this one included) is crowded enough.
  if (map.find_nodes_in_area(p0, p1, {"group:flora"}).positions.size() > 3) return;

  const std::vector<engine::Pos> soils = map.find_nodes_in_area_under_air(p0, p1, {"group:soil"});
  const int num_soils = int(soils.size());
  for (int i = 0; i < std::min(3, num_soils); ++i) {
    const engine::Pos soil = soils[size_t(s.random().next(0, num_soils - 1))];
    const engine::Pos soil_above = soil + UP;
    const std::optional<int> above_light = map.get_node_light(soil_above, s.time_of_day());
    const std::string soil_name = map.get_node(soil).name;
    // Only onto the same surface the plant grows on; desert sand is soil but no ground for
    // flora.
    if (above_light && *above_light >= SPREAD_LIGHT && soil_name == under &&
        soil_name != "default:desert_sand")
      map.set_node(soil_above, engine::Node(node.name));
  }
}

void Flowers::spread_mushroom(engine::Pos pos, const engine::Node& node) {
  engine::Server& s = server();
  engine::Map& map = s.map();

  const std::optional<int> noon_light = map.get_node_light(pos, NOON);
  if (!noon_light) return;
  if (*noon_light > MUSHROOM_DARK) {
    // Too bright to spread; open daylight right now kills it.
    const std::optional<int> light = map.get_node_light(pos, s.time_of_day());
    if (light && *light == 15) map.remove_node(pos);
    return;
  }

  const std::vector<engine::Pos> spots = map.find_nodes_in_area_under_air(
      pos + engine::Pos{-1, -2, -1}, pos + engine::Pos{1, 1, 1}, {"group:soil", "group:tree"});
  if (spots.empty()) return;
  const engine::Pos spot = spots[size_t(s.random().next(0, int64_t(spots.size()) - 1))] + UP;
  const std::optional<int> spot_light = map.get_node_light(spot, NOON);
  if (spot_light && *spot_light <= MUSHROOM_DARK) map.set_node(spot, engine::Node(node.name));
}

}  // namespace flowers
