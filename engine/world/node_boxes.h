#pragma once
// Collision and selection boxes of a node in world coordinates: regular, fixed, wallmounted
// (by param2), leveled (by param2), connected (toward neighbours named in connects_to, as
// their connect_sides allow, those sides turned with the neighbour's facing) and turned by
// the facedir/4dir rotation of param2.

#include <vector>

#include "engine/content/types.h"

namespace engine {

class Map;
struct NodeDef;
struct NodeBox;

// The boxes a body collides with at `p`: nothing for a node that is not walkable; a full
// node box where nothing is loaded ("ignore"), so that bodies do not fall out of the world.
void collision_boxes(const Map& map, Pos p, std::vector<Aabb>& out);
// The boxes a ray or a player's pointer hits at `p` (whether the node is pointable is the
// caller's question); nothing for air, "ignore" or where nothing is loaded.
void selection_boxes(const Map& map, Pos p, std::vector<Aabb>& out);
// The boxes of `box` for a node `n` of definition `def` at `p`, in world coordinates.
// `map` supplies the neighbours of connected boxes (may be nullptr: nothing connects).
void node_box_boxes(const Map* map, const NodeBox& box, const NodeDef& def, MapNode n, Pos p,
                    std::vector<Aabb>& out);

// The six facings of wallmounted param2 values 0 .. 5: +y (ceiling), -y (floor), +x, -x,
// +z, -z: the side of the node it is attached to; 6 and 7 are the turned ceiling and floor
// mountings. Bits above 7 are colour and ignored.
Pos wallmounted_to_dir(uint8_t param2);
// The direction the node's +z side points to for a facedir param2 (0 .. 23). Bits above 31
// are colour and ignored; the unused values 24 .. 31 count as facing 0.
Pos facedir_to_dir(uint8_t param2);
// Turns a vector in node coordinates by a facedir param2 (0 .. 23).
Vec3 rotate_by_facedir(Vec3 v, uint8_t facedir);

}  // namespace engine
