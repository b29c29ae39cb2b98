#pragma once
// An entity stored in its map block while the block is not active: its name, its static data
// and where it was.

#include <string>

#include "engine/core/geometry.h"

namespace engine {

struct StaticObject {
  std::string name;       // the entity's registered name
  std::string data;       // what the entity's get_staticdata() returned
  Vec3 pos;
  Vec3 velocity;
  double yaw = 0;
  int hp = 0;
  bool operator==(const StaticObject&) const = default;
};

}  // namespace engine
