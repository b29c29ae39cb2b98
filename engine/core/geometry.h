#pragma once
// Positions, vectors and boxes of the voxel world.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace engine {

// Node arithmetic is defined for every input. Sums and differences wrap around at the ends
// of the 32-bit range (as cheap as plain adds, which the node loops need): every map lies far
// inside that range, so a position outside the map plus a face or a short offset stays
// outside it, and positions from outside are refused beyond the map before any arithmetic.
// Scaling (block origins from block positions) saturates instead, so that no block position,
// however far out, lands an origin inside the map.
constexpr int32_t wrap_i32(uint32_t v) { return int32_t(v); }  // modular since C++20
constexpr int32_t saturate_i32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// A node position: whole numbers in node units.
struct Pos {
  int32_t x = 0, y = 0, z = 0;

  constexpr Pos() = default;
  constexpr Pos(int32_t x_, int32_t y_, int32_t z_) : x(x_), y(y_), z(z_) {}

  constexpr Pos operator+(Pos o) const {
    return {wrap_i32(uint32_t(x) + uint32_t(o.x)), wrap_i32(uint32_t(y) + uint32_t(o.y)),
            wrap_i32(uint32_t(z) + uint32_t(o.z))};
  }
  constexpr Pos operator-(Pos o) const {
    return {wrap_i32(uint32_t(x) - uint32_t(o.x)), wrap_i32(uint32_t(y) - uint32_t(o.y)),
            wrap_i32(uint32_t(z) - uint32_t(o.z))};
  }
  constexpr Pos operator-() const { return Pos{} - *this; }
  constexpr Pos operator*(int32_t k) const {
    return {saturate_i32(int64_t(x) * k), saturate_i32(int64_t(y) * k),
            saturate_i32(int64_t(z) * k)};
  }
  constexpr Pos& operator+=(Pos o) { return *this = *this + o; }
  constexpr Pos& operator-=(Pos o) { return *this = *this - o; }
  constexpr bool operator==(const Pos&) const = default;
  // Lexicographic by z, then y, then x: the order in which area walks visit positions.
  constexpr bool operator<(const Pos& o) const {
    if (z != o.z) return z < o.z;
    if (y != o.y) return y < o.y;
    return x < o.x;
  }
};

// An object position or any real-valued vector.
struct Vec3 {
  double x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  constexpr explicit Vec3(Pos p) : x(p.x), y(p.y), z(p.z) {}

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(double k) const { return {x * k, y * k, z * k}; }
  constexpr Vec3 operator/(double k) const { return {x / k, y / k, z / k}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vec3& operator*=(double k) { x *= k; y *= k; z *= k; return *this; }
  constexpr bool operator==(const Vec3&) const = default;

  constexpr double dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vec3 cross(Vec3 o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  double length() const { return std::sqrt(dot(*this)); }
  constexpr double length_sq() const { return dot(*this); }
  double distance(Vec3 o) const { return (*this - o).length(); }
  // The unit vector in this direction; the zero vector stays zero.
  Vec3 normalize() const {
    double l = length();
    return l == 0 ? Vec3{} : *this / l;
  }
};

constexpr Vec3 operator*(double k, Vec3 v) { return v * k; }

// Rounding of real coordinates to node positions. Two rules are in use and they differ at
// negative halves: half away from zero (-0.5 -> -1) and floor(x + 0.5) (-0.5 -> 0).
inline double round_half_away(double v) { return std::round(v); }
inline double round_floor_half(double v) { return std::floor(v + 0.5); }

// A rounded real coordinate as a node coordinate: held to the 32-bit range, and NaN (no
// position at all) at its lowest end, outside every map.
inline int32_t to_node_coord(double rounded) {
  if (!(rounded >= double(INT32_MIN))) return INT32_MIN;  // also NaN
  if (rounded >= double(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(rounded);
}

// The node that contains a real position (floor(x + 0.5) per axis, the node grid's rule).
// Defined for every input: beyond the 32-bit range it saturates (see to_node_coord).
inline Pos to_node_pos(Vec3 v) {
  return {to_node_coord(round_floor_half(v.x)), to_node_coord(round_floor_half(v.y)),
          to_node_coord(round_floor_half(v.z))};
}
// Half away from zero per axis (the rounding of a vector's `round`).
inline Vec3 round_vec(Vec3 v) {
  return {round_half_away(v.x), round_half_away(v.y), round_half_away(v.z)};
}
inline Vec3 floor_vec(Vec3 v) { return {std::floor(v.x), std::floor(v.y), std::floor(v.z)}; }

// A box of node positions, both corners included.
struct Box {
  Pos min, max;

  constexpr Box() = default;
  constexpr Box(Pos a, Pos b) : min(a), max(b) {}
  // The box between two corners given in any order.
  static constexpr Box sorted(Pos a, Pos b) {
    return {{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z},
            {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z}};
  }
  constexpr bool contains(Pos p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
           p.z <= max.z;
  }
  constexpr bool empty() const { return max.x < min.x || max.y < min.y || max.z < min.z; }
  // Number of positions, in 64 bits so that large boxes do not overflow.
  constexpr int64_t volume() const {
    if (empty()) return 0;
    // Each side in 64 bits (a side spans up to 2^32 positions); the product saturates.
    const uint64_t sx = uint64_t(int64_t(max.x) - min.x + 1), sy = uint64_t(int64_t(max.y) - min.y + 1),
                   sz = uint64_t(int64_t(max.z) - min.z + 1);
    constexpr uint64_t kMax = uint64_t(INT64_MAX);
    if (sx > kMax / sy) return INT64_MAX;
    const uint64_t xy = sx * sy;
    if (xy > kMax / sz) return INT64_MAX;
    return int64_t(xy * sz);
  }
  // Side lengths. Index arithmetic calls this per node, so it is plain modular arithmetic: a
  // side longer than 2^31 (no box that is ever filled) wraps; volume() gives such sizes.
  constexpr Pos extent() const { return max - min + Pos{1, 1, 1}; }
  constexpr bool operator==(const Box&) const = default;
};

// A real-valued axis-aligned box (collision and selection boxes, object areas).
struct Aabb {
  Vec3 min, max;

  constexpr Aabb() = default;
  constexpr Aabb(Vec3 a, Vec3 b) : min(a), max(b) {}
  constexpr Aabb(double x1, double y1, double z1, double x2, double y2, double z2)
      : min(x1, y1, z1), max(x2, y2, z2) {}
  // The same box with its corners put in order.
  constexpr Aabb repaired() const {
    return {{min.x < max.x ? min.x : max.x, min.y < max.y ? min.y : max.y,
             min.z < max.z ? min.z : max.z},
            {min.x > max.x ? min.x : max.x, min.y > max.y ? min.y : max.y,
             min.z > max.z ? min.z : max.z}};
  }
  constexpr Aabb offset(Vec3 v) const { return {min + v, max + v}; }
  constexpr bool contains(Vec3 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
           p.z <= max.z;
  }
  constexpr bool intersects(const Aabb& o) const {
    return min.x < o.max.x && max.x > o.min.x && min.y < o.max.y && max.y > o.min.y &&
           min.z < o.max.z && max.z > o.min.z;
  }
  constexpr bool operator==(const Aabb&) const = default;
};

// The six faces of a node, as the console protocol names them (+x -x +y -y +z -z).
enum class Face : uint8_t { PosX, NegX, PosY, NegY, PosZ, NegZ };

constexpr Pos face_dir(Face f) {
  switch (f) {
    case Face::PosX: return {1, 0, 0};
    case Face::NegX: return {-1, 0, 0};
    case Face::PosY: return {0, 1, 0};
    case Face::NegY: return {0, -1, 0};
    case Face::PosZ: return {0, 0, 1};
    case Face::NegZ: return {0, 0, -1};
  }
  return {};
}

// The six neighbours in a fixed order: +x, -x, +y, -y, +z, -z.
inline constexpr std::array<Pos, 6> kSixDirs{
    Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 1, 0}, Pos{0, -1, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}};

// Map block of a node position (16 nodes a side) and the node's offset inside it.
inline constexpr int kBlockSize = 16;
constexpr int32_t floor_div(int32_t a, int32_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
constexpr Pos block_of(Pos p) {
  return {floor_div(p.x, kBlockSize), floor_div(p.y, kBlockSize), floor_div(p.z, kBlockSize)};
}
constexpr Pos block_origin(Pos blockpos) { return blockpos * kBlockSize; }

// 64-bit mixing hash of a position, for hash maps keyed by Pos.
struct PosHash {
  size_t operator()(const Pos& p) const noexcept {
    uint64_t h = (uint64_t(uint32_t(p.x)) * 0x9E3779B97F4A7C15ULL) ^
                 (uint64_t(uint32_t(p.y)) * 0xC2B2AE3D27D4EB4FULL) ^
                 (uint64_t(uint32_t(p.z)) * 0x165667B19E3779F9ULL);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    return size_t(h);
  }
};

}  // namespace engine

template <>
struct std::hash<engine::Pos> {
  size_t operator()(const engine::Pos& p) const noexcept { return engine::PosHash{}(p); }
};
