#include "engine/server/placement.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

constexpr Pos kPlusZ{0, 0, 1}, kPlusX{1, 0, 0}, kMinusZ{0, 0, -1}, kMinusX{-1, 0, 0},
    kDown{0, -1, 0}, kUp{0, 1, 0};

constexpr std::array<Pos, 6> kAxisTop{kUp, kPlusZ, kMinusZ, kPlusX, kMinusX, kDown};

constexpr std::array<Pos, 4> kFourdirDir{kPlusZ, kPlusX, kMinusZ, kMinusX};

int horizontal_facing(Vec3 dir) {
  if (std::abs(dir.x) > std::abs(dir.z)) return dir.x < 0 ? 3 : 1;
  return dir.z < 0 ? 2 : 0;
}

double component(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void set_component(Vec3& v, int axis, double value) {
  (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

}  // namespace

int dir_to_facedir(Vec3 dir, bool is6d) {
  if (is6d && std::abs(dir.y) > std::abs(dir.x) && std::abs(dir.y) > std::abs(dir.z)) {
    // Seen from above the back points down and the top along the horizontal look; seen from
    // below the back points up and the top against it.
    bool x_wins = std::abs(dir.x) > std::abs(dir.z);
    if (dir.y < 0) {
      if (x_wins) return dir.x < 0 ? 19 : 13;
      return dir.z < 0 ? 10 : 4;
    }
    if (x_wins) return dir.x < 0 ? 15 : 17;
    return dir.z < 0 ? 6 : 8;
  }
  return horizontal_facing(dir);
}

Pos facedir_to_top(int facedir) {
  int f = facedir & 31;
  return kAxisTop[size_t(f < 24 ? f / 4 : 0)];
}

int dir_to_fourdir(Vec3 dir) { return horizontal_facing(dir); }

Pos fourdir_to_dir(int fourdir) { return kFourdirDir[size_t(fourdir & 3)]; }

int dir_to_wallmounted(Vec3 dir) {
  if (std::abs(dir.y) > std::max(std::abs(dir.x), std::abs(dir.z))) return dir.y < 0 ? 1 : 0;
  if (std::abs(dir.x) > std::abs(dir.z)) return dir.x < 0 ? 3 : 2;
  return dir.z < 0 ? 5 : 4;
}

double dir_to_yaw(Vec3 dir) {
  if (dir.x == 0 && dir.z == 0) return 0;
  return std::atan2(-dir.x, dir.z);
}

Vec3 yaw_to_dir(double yaw) { return {-std::sin(yaw), 0, std::cos(yaw)}; }

Vec3 pointed_thing_to_face_pos(Vec3 eye, Vec3 look_dir, const PointedThing& pointed) {
  Pos off = pointed.above - pointed.under;
  // A player standing inside the pointed node points at no face.
  if (off == Pos{}) return Vec3(pointed.under);
  // The face's normal axis (the first axis set, should `above` not be a face neighbour) and
  // the face plane's coordinate on it.
  int axis = off.x != 0 ? 0 : off.y != 0 ? 1 : 2;
  double plane = component(Vec3(pointed.under), axis) + 0.5 * component(Vec3(off), axis);
  double along = component(look_dir, axis);
  if (along == 0) {
    Vec3 centre = Vec3(pointed.under);
    set_component(centre, axis, plane);
    return centre;
  }
  double t = (plane - component(eye, axis)) / along;
  Vec3 hit = eye + look_dir * t;
  set_component(hit, axis, plane);
  return hit;
}

int wall_facedir(int fdir) {
  constexpr std::array<int, 4> kWall{9, 18, 7, 12};
  return kWall[size_t(fdir & 3)];
}

int ceiling_facedir(int fdir) {
  constexpr std::array<int, 4> kCeiling{20, 23, 22, 21};
  return kCeiling[size_t(fdir & 3)];
}

}  // namespace engine
