#pragma once
// Small value types shared by definitions, the world and the server.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/geometry.h"

namespace engine {

class ObjectRef;  // a handle to a player or entity (engine/objects/object_ref.h)

// Dense per-node-name id used by the map and every hot path.
using ContentId = uint16_t;
inline constexpr ContentId CONTENT_AIR = 0;
inline constexpr ContentId CONTENT_IGNORE = 1;
inline constexpr ContentId CONTENT_UNKNOWN = 2;
inline constexpr ContentId CONTENT_FIRST_FREE = 3;  // the first id given to a registered node

// A node as packages see it: its name and its two parameter bytes.
struct Node {
  std::string name;
  uint8_t param1 = 0;
  uint8_t param2 = 0;

  Node() = default;
  Node(std::string n, uint8_t p1 = 0, uint8_t p2 = 0) : name(std::move(n)), param1(p1), param2(p2) {}
  Node(const char* n, uint8_t p1 = 0, uint8_t p2 = 0) : name(n), param1(p1), param2(p2) {}
  bool operator==(const Node&) const = default;
};

// A node as the map stores it.
struct MapNode {
  ContentId id = CONTENT_AIR;
  uint8_t param1 = 0;
  uint8_t param2 = 0;
  bool operator==(const MapNode&) const = default;
};

// Named whole-number ratings ("cracky" = 3). Absent groups rate 0.
using Groups = std::map<std::string, int, std::less<>>;

inline int group_rating(const Groups& groups, std::string_view name) {
  auto it = groups.find(name);
  return it == groups.end() ? 0 : it->second;
}

// A sound by name (file name without extension; empty plays nothing) and gain.
struct SimpleSound {
  std::string name;
  double gain = 1.0;
  double pitch = 1.0;
  double fade = 0.0;
  bool operator==(const SimpleSound&) const = default;
};

// The sounds a node plays. An absent entry means the engine's own choice; an entry with an
// empty name is a deliberate silence.
struct NodeSounds {
  std::optional<SimpleSound> footstep, dig, dug, place, place_failed, fall;
  bool operator==(const NodeSounds&) const = default;
};

// Sounds of an item: `breaks` when a tool wears out, `eat` when eaten, `punch_use`.
struct ItemSounds {
  std::optional<SimpleSound> breaks, eat, punch_use, punch_use_air;
};

// Generational id of an object (player or entity); never reused while a handle may see it.
struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 = no object
  constexpr bool valid() const { return generation != 0; }
  constexpr bool operator==(const ObjectId&) const = default;
  constexpr bool operator<(const ObjectId& o) const {
    return index != o.index ? index < o.index : generation < o.generation;
  }
};

// What a player or ray points at.
struct PointedThing {
  enum class Type { Nothing, Node, Object };
  Type type = Type::Nothing;
  Pos under;                  // the pointed node
  Pos above;                  // the neighbour on the pointed face's side
  ObjectId object;            // Type::Object
  Vec3 intersection_point;    // where the ray entered the box
  Pos intersection_normal;    // the face's outward direction
  int box_id = 0;

  static PointedThing node(Pos under, Pos above) {
    PointedThing p;
    p.type = Type::Node;
    p.under = under;
    p.above = above;
    p.intersection_normal = above - under;
    return p;
  }
  static PointedThing of_object(ObjectId id) {
    PointedThing p;
    p.type = Type::Object;
    p.object = id;
    return p;
  }
  bool is_node() const { return type == Type::Node; }
  bool is_object() const { return type == Type::Object; }
  bool is_nothing() const { return type == Type::Nothing; }
};

// Fields of a submitted form, by field name.
using FormFields = std::map<std::string, std::string>;

// A colour with alpha, as definitions write it (post_effect_color, nametag_color).
struct Color {
  uint8_t a = 255, r = 255, g = 255, b = 255;
  bool operator==(const Color&) const = default;
};

}  // namespace engine
