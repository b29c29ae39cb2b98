#pragma once
// Orientation helpers for placing and turning nodes: the 24 facings of "facedir" nodes
// (4 * axis + rotation), the 4 of "4dir" nodes, the wall-mounted directions, yaw angles, and
// the exact point at which a player's line of sight meets a pointed face.
//
// Facing axes (where the node's top points): 0 up, 1 +z, 2 -z, 3 +x, 4 -x, 5 down. The
// direction of a facing is where the node's +z side points (its back; the front, -z at facing
// 0, is the opposite side).

#include "engine/content/types.h"
#include "engine/world/node_boxes.h"

namespace engine {

// The facing nearest a direction. Horizontal unless `is6d` and y dominates: x decides when
// |x| > |z| (1 for +x, 3 for -x), else z (0 for z >= 0, 2 for negative z).
int dir_to_facedir(Vec3 dir, bool is6d = false);
// facedir_to_dir() and wallmounted_to_dir(), the directions of a facing and of a wall-mounted
// value, come with engine/world/node_boxes.h (included here).
// Where the node's top points at a facing (24..31 count as facing 0).
Pos facedir_to_top(int facedir);

// The "4dir" value nearest a direction (the horizontal facing rule).
int dir_to_fourdir(Vec3 dir);
// The direction of a "4dir" value (bits above 3 are colour); always one of the four.
Pos fourdir_to_dir(int fourdir);

// The wall-mounted value of a direction: 0 up, 1 down, 2 +x, 3 -x, 4 +z, 5 -z (y wins only
// when it exceeds both horizontal parts).
int dir_to_wallmounted(Vec3 dir);

// Yaw in radians of a horizontal direction; yaw θ faces (-sin θ, 0, cos θ). 0 for a
// vertical or zero direction.
double dir_to_yaw(Vec3 dir);
Vec3 yaw_to_dir(double yaw);

// The point where a line of sight from `eye` along `look_dir` meets the pointed face of the
// pointed node. Falls back to the face's centre when the sight runs along the face, and to
// the node itself when `above` equals `under`.
Vec3 pointed_thing_to_face_pos(Vec3 eye, Vec3 look_dir, const PointedThing& pointed);
// The facing of a node lying on its side with its axis along horizontal facing `fdir` (top
// towards the placer), and of one standing upside down turned by `fdir`.
int wall_facedir(int fdir);
int ceiling_facedir(int fdir);

}  // namespace engine
