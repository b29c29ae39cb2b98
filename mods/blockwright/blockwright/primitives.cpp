// Shapes of one node: box, sphere, dome, cylinder and cone, pyramid, spiral. Each is one
// bulk read and one bulk write onto an empty buffer, so only the shape's own positions
// change; the inside of a hollow shape and everything around it keep what they held.

#include <algorithm>
#include <cmath>

#include "engine/server/server.h"
#include "engine/world/voxel_manip.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright/detail.h"

namespace blockwright {

using namespace detail;
using engine::ContentId;

namespace {

// Assigns positions of a shape into an empty buffer and counts them.
struct ShapeWriter {
  const Manip& m;
  std::vector<ContentId>& data;
  ContentId id;
  // Each accepted put adds one, repeats included, so a shape's loops must visit a position only
  // once for the count to equal the nodes written.
  int64_t count = 0;

  void put(int64_t x, int64_t y, int64_t z) {
    // This test also makes the int32_t casts below lossless, since the box corners are 32-bit
    // positions. A dropped position is not counted.
    if (x < m.area.box.min.x || x > m.area.box.max.x || y < m.area.box.min.y ||
        y > m.area.box.max.y || z < m.area.box.min.z || z > m.area.box.max.z)
      return;  // never outside the loaded area
    data[m.area.index(int32_t(x), int32_t(y), int32_t(z))] = id;
    ++count;
  }
};

// Whether the offset lies in the ball of radius r (and on its shell when hollow).
bool in_ball(int64_t d, int64_t r, bool hollow) {
  // d is a squared distance. r * (r + 1) lies just under (r + 0.5) squared, so whole-number
  // arithmetic is enough. With r = 3 the ball takes d up to 12 and the shell takes 6 to 12. For r
  // of 0 or 1 the lower bound is 0, so hollow changes nothing.
  return d <= r * (r + 1) && (!hollow || d >= r * (r - 1));
}

}  // namespace

int64_t Blockwright::cube(Pos pos, int32_t width, int32_t height, int32_t length,
                          std::string_view node_name, bool hollow) {
  const ContentId id = node_id(node_name);
  if (width <= 0 || height <= 0 || length <= 0) return 0;
  // pos is the middle of the bottom layer. Halving rounds down: width 5 spans x - 2 to x + 2,
  // width 4 spans x - 2 to x + 1.
  const Pos base = to_pos(int64_t(pos.x) - width / 2, pos.y, int64_t(pos.z) - length / 2);
  Manip m = manip_helpers.init(base, to_pos(int64_t(base.x) + width, int64_t(base.y) + height,
                                            int64_t(base.z) + length));
  std::vector<ContentId> data = manip_helpers.get_empty_data(m.area);
  ShapeWriter w{m, data, id};
  for (int64_t z = 0; z < length; ++z)
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < width; ++x) {
        // All six faces stay closed: a hollow 3 by 3 by 3 box writes 26 nodes. A side of 2 or less
        // leaves no inside to skip.
        if (hollow && x != 0 && x != width - 1 && y != 0 && y != height - 1 && z != 0 &&
            z != length - 1)
          continue;
        w.put(base.x + x, base.y + y, base.z + z);
      }
  manip_helpers.finish(m, &data);
  return w.count;
}

int64_t Blockwright::sphere(Pos pos, int32_t radius, std::string_view node_name, bool hollow) {
  const ContentId id = node_id(node_name);
  // Radius 0 is valid and writes the single node at pos.
  if (radius < 0) return 0;
  Manip m = manip_helpers.init_radius(pos, radius);
  std::vector<ContentId> data = manip_helpers.get_empty_data(m.area);
  ShapeWriter w{m, data, id};
  const int64_t r = radius;
  for (int64_t z = -r; z <= r; ++z)
    for (int64_t y = -r; y <= r; ++y)
      for (int64_t x = -r; x <= r; ++x)
        if (in_ball(x * x + y * y + z * z, r, hollow)) w.put(pos.x + x, pos.y + y, pos.z + z);
  manip_helpers.finish(m, &data);
  return w.count;
}

int64_t Blockwright::dome(Pos pos, int32_t radius, std::string_view node_name, bool hollow) {
  const ContentId id = node_id(node_name);
  const int64_t r = std::abs(int64_t(radius));
  // The sign of radius picks the upper or lower half, and both halves include the layer at pos.y:
  // 3 gives offsets 0 to 3, -3 gives -3 to 0. A hollow dome has no floor, because that layer gets
  // only its ring.
  const int64_t y0 = radius >= 0 ? 0 : -r, y1 = radius >= 0 ? r : 0;
  Manip m = manip_helpers.init(to_pos(int64_t(pos.x) - r, int64_t(pos.y) + y0, int64_t(pos.z) - r),
                               to_pos(int64_t(pos.x) + r, int64_t(pos.y) + y1, int64_t(pos.z) + r));
  std::vector<ContentId> data = manip_helpers.get_empty_data(m.area);
  ShapeWriter w{m, data, id};
  for (int64_t z = -r; z <= r; ++z)
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = -r; x <= r; ++x)
        if (in_ball(x * x + y * y + z * z, r, hollow)) w.put(pos.x + x, pos.y + y, pos.z + z);
  manip_helpers.finish(m, &data);
  return w.count;
}

int64_t Blockwright::cylinder(Pos pos, std::string_view axis, int32_t length, int32_t radius1,
                              int32_t radius2, std::string_view node_name, bool hollow) {
  const int ax = axis_index(axis);
  const ContentId id = node_id(node_name);
  if (length == 0) return 0;
  int64_t len = length;
  int64_t r1 = radius1, r2 = radius2;
  Pos start = pos;
  // A negative length is turned into a positive run that ends just before pos: length -4 at
  // coordinate 10 fills 6 to 9. The radii are swapped so that radius1 still belongs to the end
  // near pos.
  if (len < 0) {
    len = -len;
    start = add_on(pos, ax, -len);
    std::swap(r1, r2);
  }
  auto [o1n, o2n] = get_axis_others(axis);
  const int o1 = axis_index(o1n), o2 = axis_index(o2n);
  Manip m = manip_helpers.init_axis_radius_length(start, axis, int32_t(std::max(r1, r2)),
                                                  to_coord(len));
  std::vector<ContentId> data = manip_helpers.get_empty_data(m.area);
  ShapeWriter w{m, data, id};
  for (int64_t i = 0; i < len; ++i) {
    // Using i + 1 makes the last layer reach r2 exactly, while the first is already one step away
    // from r1. Length 4 from radius 4 to 0 gives layers of 3, 2, 1, 0.
    const double exact = double(r1) + double(r2 - r1) * double(i + 1) / double(len);
    const int64_t r = int64_t(std::floor(exact + 0.5));
    // A taper that runs below zero loses only those layers; the others are still written.
    if (r < 0) continue;
    for (int64_t ia = -r; ia <= r; ++ia)
      for (int64_t ib = -r; ib <= r; ++ib) {
        // The ball test on two offsets gives a disc, or a ring when hollow, so a hollow cylinder
        // is a tube with open ends.
        if (!in_ball(ia * ia + ib * ib, r, hollow)) continue;
        int64_t c[3];
        c[ax] = get(start, ax) + i;
        c[o1] = get(start, o1) + ia;
        c[o2] = get(start, o2) + ib;
        w.put(c[0], c[1], c[2]);
      }
  }
  manip_helpers.finish(m, &data);
  return w.count;
}

int64_t Blockwright::cylinder(Pos pos, std::string_view axis, int32_t length, int32_t radius,
                              std::string_view node_name, bool hollow) {
  return cylinder(pos, axis, length, radius, radius, node_name, hollow);
}

int64_t Blockwright::pyramid(Pos pos, std::string_view axis, int32_t height,
                             std::string_view node_name, bool hollow) {
  const int ax = axis_index(axis);
  const ContentId id = node_id(node_name);
  if (height == 0) return 0;
  auto [o1n, o2n] = get_axis_others(axis);
  const int o1 = axis_index(o1n), o2 = axis_index(o2n);
  Manip m = manip_helpers.init_axis_radius(pos, axis, height);
  std::vector<ContentId> data = manip_helpers.get_empty_data(m.area);
  ShapeWriter w{m, data, id};
  const int64_t h = std::abs(int64_t(height));
  const int64_t dir = height > 0 ? 1 : -1;
  for (int64_t k = 0; k < h; ++k) {
    // Layers shrink by one on each side, from the base at pos to a single node: height 4 gives s =
    // 3, 2, 1, 0, or widths 7, 5, 3, 1.
    const int64_t s = h - 1 - k;
    for (int64_t ia = -s; ia <= s; ++ia)
      for (int64_t ib = -s; ib <= s; ++ib) {
        // The wall is two nodes thick, so the inner ring of one layer meets the outer ring of the
        // next and the steps leave no diagonal gaps.
        if (hollow && !(s - std::abs(ia) < 2 || s - std::abs(ib) < 2)) continue;
        int64_t c[3];
        c[ax] = get(pos, ax) + dir * k;
        c[o1] = get(pos, o1) + ia;
        c[o2] = get(pos, o2) + ib;
        w.put(c[0], c[1], c[2]);
      }
  }
  manip_helpers.finish(m, &data);
  return w.count;
}

int64_t Blockwright::spiral(Pos pos, int32_t length, int32_t height, int32_t spacer,
                            std::string_view node_name) {
  const ContentId id = node_id(node_name);
  // No caller passes a negative spacer or height; they make no spiral.
  if (height <= 0 || spacer < 0) return 0;
  const int64_t s = int64_t(spacer) + 1;
  // A length of zero or less gives n = 0, which leaves just the centre column.
  const int64_t n = length > 0 ? int64_t(length) / s : 0;
  // The columns reach ceil(n/2)*s toward higher x and z and floor(n/2)*s toward lower ones,
  // which can pass the nominal extent ceil(length/2): the loaded box covers both.
  const int64_t extent = length > 0 ? (int64_t(length) + 1) / 2 : 0;
  // With length 10 and spacer 1, s is 2 and n is 5: up is 6, past the extent of 5, while down
  // stays 5.
  const int64_t up = std::max(extent, (n + 1) / 2 * s), down = std::max(extent, n / 2 * s);
  Manip m = manip_helpers.init(
      to_pos(int64_t(pos.x) - down, pos.y, int64_t(pos.z) - down),
      to_pos(int64_t(pos.x) + up, int64_t(pos.y) + height, int64_t(pos.z) + up));
  std::vector<ContentId> data = manip_helpers.get_empty_data(m.area);
  ShapeWriter w{m, data, id};
  auto column = [&](int64_t x, int64_t z) {
    for (int64_t y = 0; y < height; ++y) w.put(x, pos.y + y, z);
  };
  int64_t x = pos.x, z = pos.z;
  // The centre is written here because the legs below move before they write, which also keeps
  // corners from being counted twice.
  column(x, z);
  for (int64_t k = 1; k <= 2 * n + 1; ++k) {
    const int64_t half = (k + 1) / 2;
    // Legs come in pairs, x then z, of s, s, 2s, 2s and so on, turning direction after each pair.
    // The last x leg is cut to n * s so that it closes the outer side without sticking out.
    const int64_t steps = k <= 2 * n ? half * s : n * s;
    const int64_t sign = half % 2 == 1 ? 1 : -1;
    for (int64_t i = 0; i < steps; ++i) {
      if (k % 2 == 1)
        x += sign;
      else
        z += sign;
      column(x, z);
    }
  }
  manip_helpers.finish(m, &data);
  return w.count;
}

}  // namespace blockwright
