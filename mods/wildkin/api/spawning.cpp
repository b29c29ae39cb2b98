// Spawn rules and biome groups: the nine biome groups sorted from the registered biomes once
// all packages have loaded, the spawn rules of the area, generation-time and node-scanning
// spawners, and the song bird's spawn hook that finds or places its nest.

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/mapgen/biome.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/server.h"
#include "engine/world/map.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

namespace {

constexpr const char* NEST = "wildkin:nest_song_bird";

using Biomes = std::shared_ptr<std::vector<std::string>>;

Biomes list_of(const std::map<std::string, BiomeGroup, std::less<>>& groups,
               std::string_view group) {
  auto it = groups.find(group);
  return it == groups.end() ? std::make_shared<std::vector<std::string>>() : it->second.biomes;
}

std::shared_ptr<std::vector<std::string>> nodes(std::vector<std::string> names) {
  return std::make_shared<std::vector<std::string>>(std::move(names));
}

engine::Pos node_pos(engine::Vec3 p) {
  return {int32_t(std::floor(p.x + 0.5)), int32_t(std::floor(p.y + 0.5)),
          int32_t(std::floor(p.z + 0.5))};
}

// A biome's lowest and highest heights: its box when it has one, else its height band.
double lowest_height(const engine::BiomeDef& b) { return b.min_pos ? b.min_pos->y : b.y_min; }
double highest_height(const engine::BiomeDef& b) { return b.max_pos ? b.max_pos->y : b.y_max; }

bool joins(const engine::BiomeDef& b, const BiomeGroup& g) {
  if (b.name.find(g.name_kw) == std::string::npos) return false;
  if (b.node_top.find(g.turf_kw) == std::string::npos) return false;
  const double heat = b.heat_point.value_or(0);
  const double humidity = b.humidity_point.value_or(50);
  if (heat < g.min_heat || heat > g.max_heat) return false;
  if (humidity < g.min_humidity || humidity > g.max_humidity) return false;
  if (g.min_height && lowest_height(b) < *g.min_height) return false;
  if (g.max_height && highest_height(b) > *g.max_height) return false;
  return true;
}

}  // namespace

void Wildkin::register_biome_group(const std::string& name, BiomeGroup def) {
  def.biomes = std::make_shared<std::vector<std::string>>();
  registered_biome_groups[name] = std::move(def);
}

// At load: registers the nine groups (temperate, urban, grassland, boreal, ocean, swamp,
// tropical, cave, common) in that order.
void Wildkin::register_biome_groups() {
  auto group = [](std::string name_kw, std::string turf_kw, double min_heat, double max_heat,
                  double min_humidity, double max_humidity,
                  std::optional<double> min_height = std::nullopt,
                  std::optional<double> max_height = std::nullopt) {
    BiomeGroup g;
    g.name_kw = std::move(name_kw);
    g.turf_kw = std::move(turf_kw);
    g.min_heat = min_heat;
    g.max_heat = max_heat;
    g.min_humidity = min_humidity;
    g.max_humidity = max_humidity;
    g.min_height = min_height;
    g.max_height = max_height;
    return g;
  };
  register_biome_group("temperate", group("", "grass", 45, 70, 0, 50));
  register_biome_group("urban", group("", "grass", 0, 100, 0, 100));
  register_biome_group("grassland", group("", "grass", 45, 90, 0, 80));
  register_biome_group("boreal", group("", "litter", 10, 55, 0, 80));
  register_biome_group("ocean", group("ocean", "", 0, 100, 0, 100, std::nullopt, 0));
  register_biome_group("swamp", group("", "", 55, 90, 55, 90, -20, 10));
  register_biome_group("tropical", group("", "litter", 70, 90, 65, 90));
  register_biome_group("cave", group("under", "", 0, 100, 0, 100, std::nullopt, 5));
  register_biome_group("common", group("", "", 25, 75, 20, 80, 1));
}

// Once all packages have loaded, before anything else of this package: puts every
// registered biome into the groups whose keywords and bounds it meets.
void Wildkin::group_biomes() {
  for (auto& [name, g] : registered_biome_groups) g.biomes->clear();
  for (const engine::BiomeDef& b : server().mapgen().registered_biomes())
    for (auto& [name, g] : registered_biome_groups)
      if (joins(b, g)) g.biomes->push_back(b.name);
}

// At load, only when `spawn_mobs` is on: the spawn rules and the bird's on-spawn hook.
void Wildkin::load_spawn_rules() {
  movari::Movari& mv = movari();
  const auto& groups = registered_biome_groups;
  // Filled once the groups are (fill_spawn_biome_lists); the rules hold these very lists.
  chicken_spawn_biomes = std::make_shared<std::vector<std::string>>();
  pig_spawn_biomes = std::make_shared<std::vector<std::string>>();

  // ---- Area and generation-time spawners ----
  auto rule = [](int chance, int min_group, int max_group, Biomes biomes, bool on_gen = true) {
    movari::SpawnDef d;
    d.chance = chance;
    d.min_group = min_group;
    d.max_group = max_group;
    d.biomes = std::move(biomes);
    d.spawn_on_gen = on_gen;
    return d;
  };

  movari::SpawnDef bat = rule(2, 3, 5, list_of(groups, "cave"));
  bat.min_height = -512;
  bat.max_height = 0;
  bat.min_light = 0;
  bat.nodes = nodes({"air", "ignore"});
  bat.spawn_in_nodes = true;
  mv.register_mob_spawn("wildkin:bat", std::move(bat));
  mv.register_mob_spawn("wildkin:chicken", rule(3, 3, 5, chicken_spawn_biomes));
  mv.register_mob_spawn("wildkin:cow", rule(3, 3, 4, list_of(groups, "grassland")));
  mv.register_mob_spawn("wildkin:fox", rule(4, 1, 2, list_of(groups, "boreal")));
  mv.register_mob_spawn("wildkin:horse", rule(3, 4, 5, list_of(groups, "grassland")));
  mv.register_mob_spawn("wildkin:pig", rule(3, 2, 4, pig_spawn_biomes));
  mv.register_mob_spawn("wildkin:reindeer", rule(4, 6, 12, list_of(groups, "boreal"), false));
  mv.register_mob_spawn("wildkin:sheep", rule(3, 3, 6, list_of(groups, "grassland")));
  mv.register_mob_spawn("wildkin:turkey", rule(2, 3, 4, list_of(groups, "boreal")));
  mv.register_mob_spawn("wildkin:wolf", rule(3, 2, 3, list_of(groups, "boreal")));
  movari::SpawnDef fish = rule(3, 8, 12, nullptr);
  fish.min_height = -128;
  fish.max_height = 256;
  fish.nodes = nodes({"default:water_source"});
  fish.spawn_cluster = true;
  fish.spawn_in_nodes = true;
  mv.register_mob_spawn("wildkin:tropical_fish", std::move(fish));

  // ---- Node-scanning spawners ----
  auto abm = [](int chance, double interval, int min_height, int max_height, int min_group,
                int max_group, std::vector<std::string> on) {
    movari::AbmSpawnDef d;
    d.chance = chance;
    d.interval = interval;
    d.min_height = min_height;
    d.max_height = max_height;
    d.min_group = min_group;
    d.max_group = max_group;
    d.nodes = std::move(on);
    d.neighbors = {"air"};
    return d;
  };
  movari::AbmSpawnDef rat = abm(2000, 30, -1, 1024, 1, 3, {"group:crop"});
  rat.spawn_in_nodes = true;
  mv.register_abm_spawn("wildkin:rat", std::move(rat));
  movari::AbmSpawnDef owl = abm(30000, 60, 3, 1024, 1, 1, {"group:leaves"});
  owl.spawn_cap = 1;
  mv.register_abm_spawn("wildkin:owl", std::move(owl));
  movari::AbmSpawnDef cave_bat = abm(10000, 30, -31000, 1, 3, 5, {"group:stone"});
  cave_bat.min_light = 0;
  cave_bat.spawn_cap = 6;
  mv.register_abm_spawn("wildkin:bat", std::move(cave_bat));
  movari::AbmSpawnDef bird = abm(15000, 60, 1, 1024, 12, 16, {"group:leaves"});
  bird.min_light = 0;
  bird.spawn_cap = 12;
  mv.register_abm_spawn("wildkin:bird", std::move(bird));
  movari::AbmSpawnDef frog = abm(7500, 60, -1, 8, 2, 4, {"group:soil"});
  frog.min_light = 0;
  frog.neighbors = {"group:water"};
  mv.register_abm_spawn("wildkin:frog", std::move(frog));

  mv.register_on_spawn("wildkin:bird",
                       [this](movari::Mob& mob, engine::Vec3 pos) { settle_bird(mob, pos); });
}

void Wildkin::settle_bird(movari::Mob& mob, engine::Vec3 spawn_pos) {
  engine::Map& map = server().map();
  const engine::Pos p = node_pos(spawn_pos);
  auto make_home = [&](engine::Pos at) {
    const engine::Vec3 home(at);
    mob.memorize("home_position",
                 engine::Value::record({{"x", home.x}, {"y", home.y}, {"z", home.z}}));
    state(mob).home_position = home;
  };
  // Without a registered nest node there is nothing to find or place.
  const bool nest_known = server().content().find_node(NEST) != nullptr;

  if (nest_known) {
    const engine::Pos r{12, 12, 12};
    const std::vector<engine::Pos> nests = map.find_nodes_in_area_under_air(p - r, p + r, {NEST});
    if (!nests.empty()) {
      make_home(nests.front());
      return;
    }
  }
  if (map.get_node(p).name == "air") {
    if (nest_known && map.set_node(p, engine::Node(NEST))) make_home(p);
    return;
  }
  const std::vector<engine::Pos> leaves = map.find_nodes_in_area_under_air(
      p - engine::Pos{3, 3, 3}, p + engine::Pos{3, 7, 3}, {"group:leaves"});
  if (leaves.empty() || !nest_known) return;
  const engine::Pos above = leaves.front() + engine::Pos{0, 1, 0};
  if (map.set_node(above, engine::Node(NEST))) make_home(above);
}

// Once all packages have loaded, after the grouping and only when the rules were loaded:
// the chicken's and the pig's merged biome lists.
void Wildkin::fill_spawn_biome_lists() {
  auto merge = [this](const Biomes& into, std::string_view first, std::string_view second) {
    if (!into) return;
    into->clear();
    for (std::string_view g : {first, second}) {
      const Biomes from = list_of(registered_biome_groups, g);
      into->insert(into->end(), from->begin(), from->end());
    }
  };
  merge(chicken_spawn_biomes, "grassland", "tropical");
  merge(pig_spawn_biomes, "temperate", "boreal");
}

}  // namespace wildkin
