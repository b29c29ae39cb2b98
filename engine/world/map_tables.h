#pragma once
// Per-content-id tables the map's hot paths read (private to engine/world).

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/content/node_callbacks.h"
#include "engine/world/map.h"

namespace engine {

enum LiquidKind : uint8_t { kLiquidNone = 0, kLiquidSource = 1, kLiquidFlowing = 2 };

struct Map::Tables {
  static constexpr size_t N = 65536;
  ContentId max_id = 0;
  // Light: carries = light is kept in param1 and passed on (paramtype "light" or
  // sunlight_propagates); sun = sunlight passes straight down undiminished.
  std::vector<uint8_t> carries, sun, source;
  // The same in one byte per id for the bulk paths: kClassCarries, kClassSun, kClassLiquid
  // and the light source in the high nibble (map_light.h).
  std::vector<uint8_t> cls;
  std::vector<uint8_t> walkable, pointable, floodable;
  // Liquids.
  std::vector<uint8_t> liquid, range, viscosity, renewable;
  std::vector<ContentId> liquid_source, liquid_flowing;

  // Connected node boxes: the ids each connecting node connects to.
  std::unordered_map<ContentId, std::vector<bool>> connects;

  struct Abm {
    const AbmDef* def = nullptr;
    std::vector<bool> neighbours, without;
    bool has_neighbours = false, has_without = false;
  };
  std::vector<Abm> abms;
  std::vector<std::vector<int>> abms_for_id;  // by id up to max_id

  struct Lbm {
    const LbmDef* def = nullptr;
  };
  std::vector<Lbm> lbms;
  std::vector<std::vector<int>> lbms_for_id;  // by id up to max_id
  std::vector<std::string> lbm_names;          // names of the run-once ones, sorted
};

}  // namespace engine
