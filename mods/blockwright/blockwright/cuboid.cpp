// Arithmetic on a player's selection: grow, shrink, move one side, shift, and relative
// directions. The corners are changed where they are and never sorted; the callers redraw
// the markers afterwards.

#include "engine/objects/object_ref.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright/detail.h"

namespace blockwright {

using namespace detail;

namespace {

// The axis number of a text, or -1.
int axis_or_none(std::string_view axis) {
  // Gives -1 where axis_index would throw, so that the callers can answer with a message or an
  // empty result.
  return axis == "x" ? 0 : axis == "y" ? 1 : axis == "z" ? 2 : -1;
}

// p + v on one axis, clamped into the 32-bit range (amounts come from players).
Pos moved(Pos p, int axis, int64_t v) {
  Pos r = p;
  at(r, axis) = clamp_coord(int64_t(get(p, axis)) + v);
  return r;
}

}  // namespace

// Gives each corner the sign that leads away from the other, axis by axis: x of 2 and 7 gives -1
// and 1. Equal coordinates give 1 and -1, so a selection one node thick still grows to both sides.
std::optional<std::pair<Pos, Pos>> Blockwright::get_expansion_directions(std::optional<Pos> p1,
                                                                         std::optional<Pos> p2) {
  if (!p1 || !p2) return std::nullopt;
  Pos d1, d2;
  for (int i = 0; i < 3; ++i) {
    const bool first_smaller = get(*p1, i) < get(*p2, i);
    at(d1, i) = first_smaller ? -1 : 1;
    at(d2, i) = first_smaller ? 1 : -1;
  }
  return std::make_pair(d1, d2);
}

CuboidResult Blockwright::cuboid_volumetric_expand(const std::string& name, int32_t amount) {
  auto i1 = pos1.find(name);
  auto i2 = pos2.find(name);
  if (i1 == pos1.end() || i2 == pos2.end()) return {false, "Undefined cuboid"};
  // Both corners are known to exist here, so the result holds a value and is used below without a
  // check.
  auto dirs = get_expansion_directions(i1->second, i2->second);
  Pos a = i1->second, b = i2->second;
  for (int i = 0; i < 3; ++i) {
    // The directions were taken before the loop and stay fixed while the corners move. With x of 2
    // and 7, an amount of 3 gives -1 and 10, and a negative amount of -2 shrinks them to 4 and 5.
    a = moved(a, i, int64_t(amount) * get(dirs->first, i));
    b = moved(b, i, int64_t(amount) * get(dirs->second, i));
  }
  i1->second = a;
  i2->second = b;
  return {};
}

CuboidResult Blockwright::cuboid_linear_expand(const std::string& name, std::string_view axis,
                                               int direction, int32_t amount) {
  if (!pos1.count(name) || !pos2.count(name)) return {false, "undefined cuboid"};
  if (direction != 1 && direction != -1) return {false, "invalid marker"};
  const int ax = axis_or_none(axis);
  if (ax < 0) return {false, "invalid axis"};
  // The checks above cover each case in which marker_get_closest_to_axis returns nothing; dropping
  // one would dereference an empty optional.
  const int marker = *marker_get_closest_to_axis(name, axis, direction);
  Pos offset{0, 0, 0};
  // The amount counts outwards along the direction: with x of 2 and 7, direction -1 and amount 3
  // move the corner at 2 to -1. A negative amount pulls that side inwards.
  at(offset, ax) = clamp_coord(int64_t(amount) * direction);
  marker_move(name, marker, offset);
  return {};
}

CuboidResult Blockwright::cuboid_shift(const std::string& name, std::string_view axis,
                                       int32_t amount) {
  auto i1 = pos1.find(name);
  auto i2 = pos2.find(name);
  if (i1 == pos1.end() || i2 == pos2.end()) return {false, "undefined cuboid"};
  const int ax = axis_or_none(axis);
  if (ax < 0) return {false, "invalid axis"};
  // Each corner is clamped on its own, so the selection keeps its size unless one of them meets
  // the coordinate limit.
  i1->second = moved(i1->second, ax, amount);
  i2->second = moved(i2->second, ax, amount);
  return {};
}

bool Blockwright::marker_move(const std::string& name, int marker, Pos offset) {
  // Any marker but 1 picks pos2 here, but the range test on the next line returns before the table
  // is used.
  auto& table = marker == 1 ? pos1 : pos2;
  if (marker != 1 && marker != 2) return false;
  auto it = table.find(name);
  if (it == table.end()) return false;
  Pos p = it->second;
  for (int i = 0; i < 3; ++i) p = moved(p, i, get(offset, i));
  it->second = p;
  return true;
}

int Blockwright::marker_get_closest_to_player(const std::string& name) const {
  auto i1 = pos1.find(name);
  auto i2 = pos2.find(name);
  // With one corner set, that one is the answer; with neither set the result is 2, so it does not
  // prove that the corner exists.
  if (i1 == pos1.end()) return 2;
  if (i2 == pos2.end()) return 1;
  engine::ObjectRef player = server().get_player_by_name(name);
  engine::Vec3 at_player = player.valid() ? player.get_pos() : engine::Vec3{};
  const double d1 = at_player.distance(engine::Vec3(i1->second));
  const double d2 = at_player.distance(engine::Vec3(i2->second));
  // Equal distances go to marker 2.
  return d1 < d2 ? 1 : 2;
}

std::optional<int> Blockwright::marker_get_closest_to_axis(const std::string& name,
                                                           std::string_view axis,
                                                           int direction) const {
  if (direction != 1 && direction != -1) return std::nullopt;
  const int ax = axis_or_none(axis);
  if (ax < 0) return std::nullopt;
  auto i1 = pos1.find(name);
  auto i2 = pos2.find(name);
  if (i1 == pos1.end() || i2 == pos2.end()) return std::nullopt;
  // Multiplying by the direction turns "furthest that way" into "largest": x of 2 and 7 picks
  // marker 2 for direction 1, while for -1 it compares -2 with -7 and picks marker 1. 64 bits are
  // needed because the lowest coordinate has no 32-bit negative.
  const int64_t v1 = int64_t(get(i1->second, ax)) * direction;
  const int64_t v2 = int64_t(get(i2->second, ax)) * direction;
  return v1 > v2 ? 1 : 2;
}

std::optional<AxisSign> Blockwright::translate_direction(const std::string& name,
                                                         std::string_view word) const {
  // Up and down do not depend on the facing, so they are answered even when the player looks
  // steeply up or down.
  if (word == "up") return AxisSign{"y", 1};
  if (word == "down") return AxisSign{"y", -1};
  const AxisSign facing = player_axis(name);
  // A mostly vertical look gives no horizontal heading from which to derive front, back, left or
  // right.
  if (facing.axis == "y") return std::nullopt;
  const bool along_x = facing.axis == "x";
  const int s = facing.sign;
  if (word == "front") return AxisSign{facing.axis, s};
  if (word == "back") return AxisSign{facing.axis, -s};
  // The sign rule differs by axis: facing x, 1 has its left at z, 1, while facing z, 1 has it at
  // x, -1. Right is the opposite in each case.
  if (word == "left") return along_x ? AxisSign{"z", s} : AxisSign{"x", -s};
  if (word == "right") return along_x ? AxisSign{"z", -s} : AxisSign{"x", s};
  return std::nullopt;
}

}  // namespace blockwright
