/*
 * Keeps a drawing as a sparse set of cells keyed by position, where a position never drawn or
 * since cleared has no entry. Shapes are all written through the bounds-checked set, so a later
 * piece replaces an earlier one and the order of drawing matters. The finished canvas can be
 * copied in a turned position or written out as region text, which is refused unless the drawing
 * reaches all six sides of its box.
 */
#include "tools/buildgen/canvas.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/record_text.h"
#include "engine/core/value.h"

namespace buildgen {

void Canvas::set(int x, int y, int z, const std::string& name, int param2) {
  if (x < 0 || y < 0 || z < 0 || x >= sx_ || y >= sy_ || z >= sz_)
    throw std::out_of_range("node " + name + " drawn outside the building at " +
                            std::to_string(x) + "," + std::to_string(y) + "," +
                            std::to_string(z));
  cells_[{x, y, z}] = Cell{name, param2};
}

// Unlike set, this has no bounds check: clearing an empty or outside position does nothing.
void Canvas::clear(int x, int y, int z) { cells_.erase({x, y, z}); }

void Canvas::fill(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& name,
                  int param2) {
  // Corners may come in either order, and both ends are included.
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
      for (int z = std::min(z0, z1); z <= std::max(z0, z1); ++z) set(x, y, z, name, param2);
}

void Canvas::clear_box(int x0, int y0, int z0, int x1, int y1, int z1) {
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
      for (int z = std::min(z0, z1); z <= std::max(z0, z1); ++z) clear(x, y, z);
}

// Four walls without floor, ceiling or inside; the corner columns are written twice with the same
// node.
void Canvas::ring(int x0, int z0, int x1, int z1, int y0, int y1, const std::string& name) {
  fill(x0, y0, z0, x1, y1, z0, name);
  fill(x0, y0, z1, x1, y1, z1, name);
  fill(x0, y0, z0, x0, y1, z1, name);
  fill(x1, y0, z0, x1, y1, z1, name);
}

// Null means empty or outside the box. The pointer refers to the stored cell, so it must not be
// used after that cell is cleared.
const Cell* Canvas::at(int x, int y, int z) const {
  auto it = cells_.find({x, y, z});
  return it == cells_.end() ? nullptr : &it->second;
}

Canvas Canvas::turned(int turns) const {
  // Brings negative turns into 0..3: -1 becomes 3.
  turns = ((turns % 4) + 4) % 4;
  Canvas out = *this;
  for (int t = 0; t < turns; ++t) {
    // (x, z) -> (z, sx - 1 - x): +z turns to +x, +x to -z.
    Canvas next(out.sz_, out.sy_, out.sx_);
    // An 18x5x6 canvas becomes 6x5x18, and its cell at x 0, z 5 moves to x 5, z 17.
    for (const auto& [p, cell] : out.cells_) {
      int param2 = cell.param2;
      // Wall-mounted facings 2..5 are +x, -x, +z, -z.
      static constexpr int kTurn[6] = {0, 1, 5, 4, 2, 3};
      // Facing 4 (+z) becomes 2 (+x). Any node with a param2 of 2 to 5 is treated as wall-mounted,
      // whatever its name.
      if (param2 >= 2 && param2 <= 5) param2 = kTurn[param2];
      next.set(p[2], p[1], out.sx_ - 1 - p[0], cell.name, param2);
    }
    out = std::move(next);
  }
  return out;
}

std::string Canvas::text() const {
  // Starting at -1 makes an empty drawing fail the check below.
  int hi[3] = {-1, -1, -1};
  for (const auto& [p, cell] : cells_)
    for (int a = 0; a < 3; ++a) hi[a] = std::max(hi[a], p[a]);
  bool low[3] = {false, false, false};
  for (const auto& [p, cell] : cells_)
    for (int a = 0; a < 3; ++a) low[a] = low[a] || p[a] == 0;
  // A box 5 wide needs cells at both x 0 and x 4; gaps in between are allowed.
  if (hi[0] != sx_ - 1 || hi[1] != sy_ - 1 || hi[2] != sz_ - 1 || !low[0] || !low[1] || !low[2])
    throw std::logic_error("the drawing does not fill its box of " + std::to_string(sx_) + "x" +
                           std::to_string(sy_) + "x" + std::to_string(sz_));

  std::string out = "5:return {";
  bool first = true;
  for (const auto& [p, cell] : cells_) {
    engine::Value e = engine::Value::table();
    e.set("x", int64_t(p[0]));
    e.set("y", int64_t(p[1]));
    e.set("z", int64_t(p[2]));
    e.set("name", cell.name);
    if (cell.param2 != 0) e.set("param2", int64_t(cell.param2));
    if (!first) out += ", ";
    first = false;
    out += engine::serialize_value(e);
  }
  out += "}";
  return out;
}

}  // namespace buildgen
