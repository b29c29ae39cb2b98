#pragma once
// Movement of object bodies: velocity and acceleration integration, and for physical bodies
// the sweep of the collision box against the collision boxes of walkable nodes (node boxes
// of every kind, through the world's node box helpers; "ignore" counts as a solid cube so
// nothing falls out of loaded space) and against other objects' boxes, with stepping up by
// `stepheight`. Steps are split into pieces of at most 0.1 s, and each piece is swept
// continuously, so no time step tunnels through a wall.

#include <cstdint>
#include <vector>

#include "engine/content/types.h"

namespace engine {

class Map;

// One velocity change caused by a box in the way, in the order they happened.
struct Collision {
  enum class Type { Node, Object };
  enum class Axis { X, Y, Z };
  Type type = Type::Node;
  Axis axis = Axis::X;
  Pos node_pos;     // Type::Node
  ObjectId object;  // Type::Object
  Vec3 old_velocity;
  Vec3 new_velocity;
};

struct MoveResult {
  // Standing on a node or an object box at the end of the move.
  bool touching_ground = false;
  // Any box changed the velocity.
  bool collides = false;
  bool standing_on_object = false;
  std::vector<Collision> collisions;
};

// A moving body: position, velocity, acceleration and its collision box relative to the
// position.
struct Body {
  Vec3 pos;
  Vec3 velocity;
  Vec3 acceleration;
  Aabb box;
  double stepheight = 0;
};

// An object box the body may hit, in world coordinates.
struct ObjectObstacle {
  ObjectId id;
  Aabb box;
};

// Speeds are kept within this many nodes per second on each axis.
inline constexpr double MAX_OBJECT_SPEED = 500.0;
// The longest piece a time step is split into.
inline constexpr double MAX_PHYSICS_SUBSTEP = 0.1;

// Scratch buffers reused between moves (one per store; not shared between servers).
struct PhysicsScratch {
  struct Candidate {
    Aabb box;
    bool is_object = false;
    Pos node;
    ObjectId object;
  };
  std::vector<Candidate> candidates;
  std::vector<Aabb> node_boxes;
};

// Moves a physical body by `dtime`. `was_on_ground` (whether the body stood on something at
// the end of its previous move) allows stepping up at the start of this one. `objects` lists
// the object boxes to collide with (already filtered by the caller).
MoveResult move_body(const Map& map, Body& body, double dtime, bool was_on_ground,
                     const std::vector<ObjectObstacle>& objects, PhysicsScratch& scratch);

// Integrates a non-physical body: position by velocity and half the acceleration, velocity by
// acceleration.
void integrate_body(Body& body, double dtime);

}  // namespace engine
